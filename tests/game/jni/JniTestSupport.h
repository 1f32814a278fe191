// The device-free JNI entries as the host calls them, on the test process's Java VM with the
// host stand-ins on its class path. Each test ends with no pending exception and no JNI warning.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "testsupport/JavaVm.h"
#include "testsupport/LogCapture.h"

// Builds a JNI export name, in which underscores stand for the separators of package, class and
// method. ZQM(Game_nativeInit) becomes
// Java_com_torvanel_android_QVRN_TarvoKEDR_ZQM_Game_nativeInit, and TrvUtils_Device names the
// class Device in the package TrvUtils.
#define ZQM(name) Java_com_torvanel_android_QVRN_TarvoKEDR_ZQM_##name
extern "C" {
// C linkage carries no parameter types, so a declaration that disagrees with its definition still
// links. Change both together.
void ZQM(TrvUtils_Device_nativeInit)(JNIEnv*, jclass);
void ZQM(Game_nativeInit)(JNIEnv*, jclass);
void ZQM(TrvMediaPlayer_nativeInit)(JNIEnv*, jclass);
void ZQM(MediaPlaylist_nativeInit)(JNIEnv*, jclass);
void ZQM(GameRenderer_nativeResize)(JNIEnv*, jclass, jint, jint);
void ZQM(Game_nativeAccelerator)(JNIEnv*, jclass, jfloat, jfloat, jfloat);
jint ZQM(Game_nativeCanInterrupt)(JNIEnv*, jclass);
void ZQM(Game_nativeIsSlideChange)(JNIEnv*, jclass, jint);
void ZQM(Game_nativeIsSlideEnable)(JNIEnv*, jclass, jint);
void ZQM(Game_nativeIsRightTouchPad)(JNIEnv*, jclass, jint);
jboolean ZQM(Game_processTouchpadAsPointer)(JNIEnv*, jclass, jobject, jobject, jboolean);
jint ZQM(TrvMediaPlayer_nativeGetTotalSounds)(JNIEnv*, jclass);
jint ZQM(TrvMediaPlayer_nativeGetTotalMusics)(JNIEnv*, jclass);
void ZQM(TrvMediaPlayer_nativeSetStopOnSound)(JNIEnv*, jclass, jint);
void ZQM(TrvMediaPlayer_nativeSetStopOnMusic)(JNIEnv*, jclass, jint);
}

namespace jnitest {

// The slash form of the package, as FindClass expects it; the trailing slash lets a class name be
// appended directly.
constexpr const char* kPackage = "com/torvanel/android/QVRN/TarvoKEDR/ZQM/";

inline std::string hostClass(const char* name)
{
    return std::string(kPackage) + name;
}

// What the host stand-ins recorded since the last call, one call a line.
inline std::string takeCalls()
{
    return testsupport::callStaticString(hostClass("Recorder").c_str(), "take");
}

// Gives a test the environment of its thread, the four host classes and a log capture, and checks
// on leaving that JNI was used cleanly. The classes are looked up but not bound: a test that needs
// the wrappers calls initAll().
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip returns from SetUp with env still null, and TearDown and derived fixtures use
        // that as the sign that nothing was set up.
        if (!testsupport::javaVm())
            GTEST_SKIP() << testsupport::javaVmUnavailableReason();
        env = testsupport::javaEnv();
        // The accessors below use fixed indices, so this order must stay as it is.
        for (const char* name : {"Game", "TrvMediaPlayer", "MediaPlaylist", "TrvUtils/Device"})
            classes.push_back(static_cast<jclass>(env->FindClass(hostClass(name).c_str())));
        for (jclass cls : classes)
            ASSERT_NE(cls, nullptr);
        testsupport::setStaticBoolean(hostClass("Recorder").c_str(), "throwing", false);
        // Calls and VM output left by an earlier test are read and dropped here, so that they are
        // not charged to this one.
        takeCalls();
        testsupport::takeJavaVmOutput();
    }
    void TearDown() override
    {
        if (!env)
            return;
        // Checked before the JNI calls below, which a pending exception would disturb.
        EXPECT_FALSE(env->ExceptionCheck());
        testsupport::setStaticBoolean(hostClass("Recorder").c_str(), "throwing", false);
        const std::string output = testsupport::takeJavaVmOutput();
        EXPECT_FALSE(testsupport::hasJniComplaint(output)) << output;
        for (jclass cls : classes)
            env->DeleteLocalRef(cls);
    }
    // The host's start-up order.
    void initAll()
    {
        ZQM(TrvUtils_Device_nativeInit)(env, device());
        ZQM(Game_nativeInit)(env, game());
        ZQM(TrvMediaPlayer_nativeInit)(env, mediaPlayer());
        ZQM(MediaPlaylist_nativeInit)(env, playlist());
    }
    jclass game() const { return classes[0]; }
    jclass mediaPlayer() const { return classes[1]; }
    jclass playlist() const { return classes[2]; }
    jclass device() const { return classes[3]; }

    JNIEnv* env = nullptr;
    // Local references, valid on the thread that ran SetUp and deleted in TearDown.
    std::vector<jclass> classes;
    testsupport::LogCapture log;
};

}  // namespace jnitest
