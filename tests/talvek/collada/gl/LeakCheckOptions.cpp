// On this glibc, after the kit scene's GL ES 2.0 frames, LeakSanitizer's scan of the main
// thread's dynamic thread-local storage reads a record it cannot parse and its tracer crashes at
// exit, after every test has passed. This program's leak check leaves thread-local storage out;
// what it then cannot see are the C library's own blocks held there or by the dynamic loader:
// the loader's scope list, and the last dlerror's message.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options()
{
    return "use_tls=0";
}

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:add_to_global_resize\nleak:_dlerror_run\nleak:_dl_exception_create\n";
}
