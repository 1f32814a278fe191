// The one Java VM of a test process: OpenJDK started in-process with -Xcheck:jni, a 32 MB heap
// and the project's Java stand-ins on the class path. Everything the VM prints passes through a
// hook, so that a test can fail on the VM's JNI warnings. The VM is never destroyed; tests stop
// every thread of their own that uses it first.
#pragma once

#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The VM, started on first use; null where no VM can run here (the reason is printed once).
JavaVM* javaVm();
// The calling thread's environment (the thread that started the VM, or an attached one).
JNIEnv* javaEnv();
// Why javaVm() is null.
std::string javaVmUnavailableReason();

// What the VM printed since the last call.
std::string takeJavaVmOutput();
// True when the text holds a JNI check warning or a fatal error of the VM.
bool hasJniComplaint(const std::string& output);

// Static fields and methods of a class of the class path (slashes in the name).
int getStaticInt(const char* className, const char* field);
void setStaticInt(const char* className, const char* field, int value);
long long getStaticLong(const char* className, const char* field);
bool getStaticBoolean(const char* className, const char* field);
void setStaticBoolean(const char* className, const char* field, bool value);
std::vector<int> getStaticIntArray(const char* className, const char* field);
void callStaticVoid(const char* className, const char* method);
std::vector<uint8_t> callStaticBytes(const char* className, const char* method);
// A static ()Ljava/lang/String; method's answer as UTF-8 ("" for null).
std::string callStaticString(const char* className, const char* method);
// Loads a shared library by its full path through the class's static load(String), which calls
// System.load: the library then belongs to that class's loader, so the natives of the classes of
// the class path bind to it (a System.load straight from JNI has no calling class). Its
// JNI_OnLoad runs.
void loadLibrary(const char* className, const char* path);

}  // namespace testsupport

// Skips the running test where no VM can run.
#define REQUIRE_JAVA_VM()                                                                          \
    do {                                                                                           \
        if (!::testsupport::javaVm())                                                              \
            GTEST_SKIP() << ::testsupport::javaVmUnavailableReason();                              \
    } while (0)
