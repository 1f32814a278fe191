// The JNI entry points that drive the application and the engine device (renderer, surface view,
// input), and the library's load entry. Every native is static: the second argument is the class.
#include <jni.h>

#include "driver/DriverAndroid.h"
#include "jni/AppLayer.h"
#include "jni/HostCalls.h"
#include "jni/JniEntry.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
    SonvelSetJavaVM(vm);
    return JNI_VERSION_1_4;
}

// The first call starts the game; a later one means the GL context was made anew, and the next
// frames reload the textures. The reload also runs when the host did not pause first. Hooked by
// its exported name, hence a real function.
ENTRY(__attribute__((noinline)) void, GameRenderer_nativeInit)
(JNIEnv* env, jclass, jint manufacturer, jint width, jint height)
{
    mEnv = env;
    if (!g_appAlive) {
        g_appPaused = 0;
        appInit(manufacturer, width, height);
        g_appAlive = 1;
        mbOGLLostContext = 0;
    } else {
        mbOGLLostContext = 1;
        countTexture = 0;
        m_timerForResume = 1;
    }
}

ENTRY(void, GameRenderer_nativeRender)(JNIEnv*, jclass)
{
    appUpdate();
}

ENTRY(void, GameRenderer_nativeDone)(JNIEnv*, jclass)
{
    appDestroy();
}

ENTRY(void, GameGLSurfaceView_nativePause)(JNIEnv*, jclass)
{
    appPause();
}

ENTRY(void, GameGLSurfaceView_nativeResume)(JNIEnv*, jclass)
{
    appResume();
}

ENTRY(void, GameGLSurfaceView_nativeOnTouch)
(JNIEnv*, jclass, jint action, jint x, jint y, jint pointer)
{
    appOnTouch(action, x, y, pointer);
}

ENTRY(void, Game_nativeOnTouchGame)(JNIEnv*, jclass, jint action, jint x, jint y, jint pointer)
{
    appOnTouch(action, x, y, pointer);
}

ENTRY(void, Game_nativeOnKeyDown)(JNIEnv*, jclass, jint key)
{
    appOnKeyDown(key);
}

ENTRY(void, Game_nativeOnKeyUp)(JNIEnv*, jclass, jint key)
{
    appOnKeyUp(key);
}

ENTRY(void, Game_nativeTouchPadPressed)(JNIEnv*, jclass, jint x, jint y, jint pointer)
{
    notifyTouchPadPress(x, y, pointer);
    mTouchTime = OS_GetTime();
}

ENTRY(void, Game_nativeTouchPadMoved)(JNIEnv*, jclass, jint x, jint y, jint pointer)
{
    notifyTouchPadMoved(x, y, pointer);
}

ENTRY(void, Game_nativeTouchPadReleased)(JNIEnv*, jclass, jint x, jint y, jint pointer)
{
    notifyTouchPadReleased(x, y, pointer);
}

ENTRY(void, Game_nativeOrientation)(JNIEnv*, jclass, jint x, jfloat y, jint z)
{
    appOnOrientation(x, y, z);
}
