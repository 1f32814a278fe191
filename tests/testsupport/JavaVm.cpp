/*
 * Starts one Java VM per process on first use and gives tests plain C++ access to static Java
 * members. The helpers share a path: take the calling thread's environment, find the class, look
 * up the member by name and signature, use it, then drop the local references. They use the
 * environment at once, so a test must first make sure that the VM runs and that its thread is
 * attached. What the VM prints is collected under a mutex until takeJavaVmOutput fetches it.
 */
#include "testsupport/JavaVm.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>

// The sanitizers ask these at start-up. HotSpot takes SIGSEGV for its own checks and keeps
// per-process state for the whole run; its synchronisation is invisible to ThreadSanitizer.
// Only the VM's library is excused: leaks and races of ours are still reported.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "handle_segv=0:detect_leaks=1";
}

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libjvm.so\n";
}

// called_from_lib makes ThreadSanitizer ignore the intercepted calls that the VM's library makes,
// and race drops the reports with a frame in that library.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "called_from_lib:libjvm.so\nrace:libjvm.so\n";
}

namespace testsupport {
namespace {

// Guards g_output, because the VM can print from its own threads while a test takes the text.
std::mutex g_outputMutex;
std::string g_output;

#ifdef TESTSUPPORT_CLASS_PATH
jint JNICALL printHook(FILE* stream, const char* format, va_list args)
{
    char text[4096];
    va_list copy;
    // vsnprintf uses up the list it is given, so it works on a copy and the caller's args stay
    // intact.
    va_copy(copy, args);
    const int n = std::vsnprintf(text, sizeof(text), format, copy);
    va_end(copy);
    // The text still goes to the stream the VM chose, so the test log shows it as well. The lock
    // is taken only afterwards, so that slow output does not hold it.
    std::fputs(text, stream ? stream : stderr);
    std::lock_guard<std::mutex> lock(g_outputMutex);
    g_output += text;
    return n;
}
#endif

struct VmState {
    JavaVM* vm = nullptr;
    std::string reason;
};

VmState& state()
{
    // A function-local static is initialised exactly once, even when several threads arrive
    // together. A failed start is kept too: later calls get the same null VM and reason, without
    // another attempt.
    static VmState vm = [] {
        VmState made;
#ifndef TESTSUPPORT_CLASS_PATH
        made.reason = "no Java VM on this target";
#else
        // Must outlive JNI_CreateJavaVM, since the option below only points into this string.
        std::string classPath = std::string("-Djava.class.path=") + TESTSUPPORT_CLASS_PATH;
        // The "vfprintf" entry passes its hook in the second member, extraInfo; the other options
        // are plain text and leave that null.
        JavaVMOption options[] = {
            {const_cast<char*>("-Xcheck:jni"), nullptr},
            {const_cast<char*>("-Xmx32m"), nullptr},
            {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
            {const_cast<char*>("-XX:-UsePerfData"), nullptr},
            {const_cast<char*>(classPath.c_str()), nullptr},
            {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&printHook)},
        };
        JavaVMInitArgs args;
        args.version = JNI_VERSION_1_8;
        args.nOptions = sizeof(options) / sizeof(options[0]);
        args.options = options;
        // An option the VM does not know makes the creation fail instead of being passed over.
        args.ignoreUnrecognized = JNI_FALSE;
        JNIEnv* env = nullptr;
        if (JNI_CreateJavaVM(&made.vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
            // javaVm() reports failure by a null pointer alone, so nothing the failed call may
            // have stored is kept.
            made.vm = nullptr;
            made.reason = "JNI_CreateJavaVM failed";
        }
#endif
        if (!made.vm)
            std::fprintf(stderr, "no Java VM: %s\n", made.reason.c_str());
        return made;
    }();
    return vm;
}

jclass findClass(JNIEnv* env, const char* name)
{
    // When no Java method is on the calling thread's stack, FindClass searches with the system
    // class loader, which is the one that reads java.class.path. Names therefore take slashes, as
    // in java/lang/String.
    jclass cls = env->FindClass(name);
    if (!cls)
        throw std::runtime_error(std::string("class not found: ") + name);
    return cls;
}

// A Java exception from a helper call fails the test that made it.
void check(JNIEnv* env, const char* what)
{
    if (!env->ExceptionCheck())
        return;
    env->ExceptionDescribe();
    // Most JNI calls are not allowed while an exception is pending, so it is cleared before the
    // C++ exception leaves; otherwise the next helper call would run into it.
    env->ExceptionClear();
    throw std::runtime_error(std::string("Java exception in ") + what);
}

jfieldID staticField(JNIEnv* env, jclass cls, const char* field, const char* signature)
{
    jfieldID id = env->GetStaticFieldID(cls, field, signature);
    if (!id)
        throw std::runtime_error(std::string("static field not found: ") + field);
    return id;
}

}  // namespace

JavaVM* javaVm()
{
    return state().vm;
}

std::string javaVmUnavailableReason()
{
    return state().reason;
}

JNIEnv* javaEnv()
{
    JNIEnv* env = nullptr;
    // GetEnv does not attach a thread: on one the VM does not know it reports an error, and the
    // result is null.
    if (!javaVm() || javaVm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2) != JNI_OK)
        return nullptr;
    return env;
}

std::string takeJavaVmOutput()
{
    std::lock_guard<std::mutex> lock(g_outputMutex);
    std::string out;
    // The swap hands over the text and leaves the buffer empty in one step under the lock, so that
    // no line is lost or returned twice.
    out.swap(g_output);
    return out;
}

bool hasJniComplaint(const std::string& output)
{
    return output.find("WARNING in native method") != std::string::npos ||
           output.find("WARNING: JNI local refs") != std::string::npos ||
           output.find("FATAL ERROR") != std::string::npos;
}

int getStaticInt(const char* className, const char* field)
{
    JNIEnv* env = javaEnv();
    jclass cls = findClass(env, className);
    const int value = env->GetStaticIntField(cls, staticField(env, cls, field, "I"));
    // A native thread that never returns to Java has no frame whose end would free its local
    // references, so each helper deletes its own; otherwise they would pile up over a test run.
    env->DeleteLocalRef(cls);
    return value;
}

void setStaticInt(const char* className, const char* field, int value)
{
    JNIEnv* env = javaEnv();
    jclass cls = findClass(env, className);
    env->SetStaticIntField(cls, staticField(env, cls, field, "I"), value);
    env->DeleteLocalRef(cls);
}

long long getStaticLong(const char* className, const char* field)
{
    JNIEnv* env = javaEnv();
    jclass cls = findClass(env, className);
    // J is the JNI signature letter for long, as L begins a class name.
    const long long value = env->GetStaticLongField(cls, staticField(env, cls, field, "J"));
    env->DeleteLocalRef(cls);
    return value;
}

bool getStaticBoolean(const char* className, const char* field)
{
    JNIEnv* env = javaEnv();
    jclass cls = findClass(env, className);
    const bool value = env->GetStaticBooleanField(cls, staticField(env, cls, field, "Z"));
    env->DeleteLocalRef(cls);
    return value;
}

void setStaticBoolean(const char* className, const char* field, bool value)
{
    JNIEnv* env = javaEnv();
    jclass cls = findClass(env, className);
    env->SetStaticBooleanField(cls, staticField(env, cls, field, "Z"),
                               value ? JNI_TRUE : JNI_FALSE);
    env->DeleteLocalRef(cls);
}

std::vector<int> getStaticIntArray(const char* className, const char* field)
{
    JNIEnv* env = javaEnv();
    jclass cls = findClass(env, className);
    auto array =
        static_cast<jintArray>(env->GetStaticObjectField(cls, staticField(env, cls, field, "[I")));
    // The vector is sized from the Java array first, since GetIntArrayRegion copies into memory
    // the caller owns; no pinned array has to be released afterwards.
    std::vector<int> values(static_cast<size_t>(env->GetArrayLength(array)));
    env->GetIntArrayRegion(array, 0, static_cast<jsize>(values.size()),
                           reinterpret_cast<jint*>(values.data()));
    env->DeleteLocalRef(array);
    env->DeleteLocalRef(cls);
    return values;
}

void callStaticVoid(const char* className, const char* method)
{
    JNIEnv* env = javaEnv();
    jclass cls = findClass(env, className);
    env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, method, "()V"));
    check(env, method);
    env->DeleteLocalRef(cls);
}

std::vector<uint8_t> callStaticBytes(const char* className, const char* method)
{
    JNIEnv* env = javaEnv();
    jclass cls = findClass(env, className);
    auto array = static_cast<jbyteArray>(
        env->CallStaticObjectMethod(cls, env->GetStaticMethodID(cls, method, "()[B")));
    // Has to come before the array is used: after an exception the returned reference means
    // nothing.
    check(env, method);
    std::vector<uint8_t> bytes(static_cast<size_t>(env->GetArrayLength(array)));
    env->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                            reinterpret_cast<jbyte*>(bytes.data()));
    env->DeleteLocalRef(array);
    env->DeleteLocalRef(cls);
    return bytes;
}

void loadLibrary(const char* className, const char* path)
{
    JNIEnv* env = javaEnv();
    jclass cls = findClass(env, className);
    jstring name = env->NewStringUTF(path);
    env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, "load", "(Ljava/lang/String;)V"),
                              name);
    // DeleteLocalRef is among the few JNI calls allowed with an exception pending, so both
    // references are freed before check can throw.
    env->DeleteLocalRef(name);
    env->DeleteLocalRef(cls);
    check(env, "load");
}

std::string callStaticString(const char* className, const char* method)
{
    JNIEnv* env = javaEnv();
    jclass cls = findClass(env, className);
    auto string = static_cast<jstring>(env->CallStaticObjectMethod(
        cls, env->GetStaticMethodID(cls, method, "()Ljava/lang/String;")));
    check(env, method);
    std::string text;
    if (string) {
        // From UTF-16, so that characters outside the basic plane come out as UTF-8 proper
        // (the VM's own UTF form would encode them as two surrogates).
        const jsize length = env->GetStringLength(string);
        std::u16string units(static_cast<size_t>(length), u'\0');
        env->GetStringRegion(string, 0, length, reinterpret_cast<jchar*>(&units[0]));
        for (size_t i = 0; i < units.size(); ++i) {
            char32_t code = units[i];
            // A high surrogate joins with the unit after it, and ++i steps over that second unit.
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate in last
            // place has no partner and is encoded by itself as three bytes.
            if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size())
                code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
            // The first byte tells the length and each following byte carries six bits: U+00E9
            // becomes C3 A9, U+20AC becomes E2 82 AC and U+1F600 becomes F0 9F 98 80.
            if (code < 0x80) {
                text += static_cast<char>(code);
            } else if (code < 0x800) {
                text += static_cast<char>(0xC0 | (code >> 6));
                text += static_cast<char>(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                text += static_cast<char>(0xE0 | (code >> 12));
                text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                text += static_cast<char>(0xF0 | (code >> 18));
                text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (code & 0x3F));
            }
        }
        env->DeleteLocalRef(string);
    }
    env->DeleteLocalRef(cls);
    return text;
}

}  // namespace testsupport
