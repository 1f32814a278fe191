// On this glibc, after the kit scene's GL ES 2.0 frames, LeakSanitizer's scan of the main
// thread's dynamic thread-local storage reads a record it cannot parse and its tracer crashes at
// exit, after every test has passed. This program's leak check leaves thread-local storage out;
// the one block it then misses is the dynamic loader's own scope list, which stays for the
// process's life.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options()
{
    return "use_tls=0";
}

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:add_to_global_resize\n";
}
