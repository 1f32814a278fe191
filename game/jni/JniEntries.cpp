// The JNI entry points of the host classes of package com.torvanel.android.QVRN.TarvoKEDR.ZQM
// that need neither the engine device nor the application. Every native is static: the second
// argument is the class.
#include <GLES2/gl2.h>
#include <jni.h>

#include "generic/core/SysLog.h"
#include "jni/AppLayer.h"
#include "jni/HostCalls.h"
#include "jni/JniEntry.h"

namespace {

// Clears a pending exception after a JNI call of processTouchpadAsPointer; true when there was
// one.
bool raised(JNIEnv* env, const char* what)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionClear();
    sys::println("processTouchpadAsPointer: %s raised a Java exception (cleared)", what);
    return true;
}

}  // namespace

// The device-utility class of the sub-package TrvUtils: the first init the host calls.
ENTRY(void, TrvUtils_Device_nativeInit)(JNIEnv* env, jclass cls)
{
    mEnv = env;
    InitDeviceClass(env, cls);
}

ENTRY(void, Game_nativeInit)(JNIEnv* env, jclass cls)
{
    InitGameCalls(env, cls);
}

ENTRY(void, TrvMediaPlayer_nativeInit)(JNIEnv* env, jclass cls)
{
    InitMediaPlayerCalls(env, cls);
}

ENTRY(void, MediaPlaylist_nativeInit)(JNIEnv* env, jclass cls)
{
    InitPlaylistCalls(env, cls);
}

// Hooked by its exported name, hence a real function.
ENTRY(__attribute__((noinline)) void, GameRenderer_nativeResize)
(JNIEnv*, jclass, jint width, jint height)
{
    s_windowWidth = width;
    s_windowHeight = height;
    glViewport(0, 0, width, height);
}

ENTRY(void, Game_nativeAccelerator)(JNIEnv*, jclass, jfloat x, jfloat y, jfloat z)
{
    appOnAccelerator(x, y, z);
}

ENTRY(jint, Game_nativeCanInterrupt)(JNIEnv*, jclass)
{
    return mTimeCallbackFinished.load();
}

ENTRY(void, Game_nativeIsSlideChange)(JNIEnv*, jclass, jint value)
{
    m_IsSlideChange = value;
}

ENTRY(void, Game_nativeIsSlideEnable)(JNIEnv*, jclass, jint value)
{
    m_IsSlideEnable = value;
}

ENTRY(void, Game_nativeIsRightTouchPad)(JNIEnv*, jclass, jint value)
{
    m_IsRightTouchPad = value;
}

// Asks the host's view root to deliver position events of the touch pad as pointer events.
ENTRY(jboolean, Game_processTouchpadAsPointer)
(JNIEnv* env, jclass, jobject, jobject viewRoot, jboolean enable)
{
    if (!viewRoot)
        return JNI_FALSE;
    jclass viewRootClass = env->FindClass("android/view/ViewRoot");
    if (raised(env, "FindClass") || !viewRootClass)
        return JNI_FALSE;
    jmethodID method = env->GetMethodID(viewRootClass, "setProcessPositionEvents", "(Z)V");
    jboolean done = JNI_FALSE;
    if (!raised(env, "GetMethodID") && method && env->IsInstanceOf(viewRoot, viewRootClass)) {
        env->CallVoidMethod(viewRoot, method, enable);
        done = raised(env, "setProcessPositionEvents") ? JNI_FALSE : JNI_TRUE;
    }
    env->DeleteLocalRef(viewRootClass);
    return done;
}

ENTRY(jint, TrvMediaPlayer_nativeGetTotalSounds)(JNIEnv*, jclass)
{
    return appGetTotalSounds();
}

ENTRY(jint, TrvMediaPlayer_nativeGetTotalMusics)(JNIEnv*, jclass)
{
    return appGetTotalMusics();
}

ENTRY(void, TrvMediaPlayer_nativeSetStopOnSound)(JNIEnv*, jclass, jint id)
{
    nativeStopSound(id);
}

ENTRY(void, TrvMediaPlayer_nativeSetStopOnMusic)(JNIEnv*, jclass, jint id)
{
    nativeStopMusic(id);
}
