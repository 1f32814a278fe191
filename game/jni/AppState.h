// The process-wide flags that the JNI entries, the app layer, the host calls and the frame share,
// and the host screens' language codes. Renderer thread unless stated.
#pragma once

#include <atomic>

namespace talvek {
class IDevice;
}
class Application;

#define APP_EXPORT extern "C" __attribute__((visibility("default")))

// 0 while a frame's device run and update execute, 1 otherwise; read by the host from its own
// thread (Game.nativeCanInterrupt), hence atomic.
extern std::atomic<int> mTimeCallbackFinished;
extern int s_manufacture;
extern int s_windowWidth;
extern int s_windowHeight;
extern float m_AccX;
extern float m_AccY;
extern float m_AccZ;
extern int m_IsSlideEnable;
extern int m_IsSlideChange;
extern int m_IsRightTouchPad;
extern int m_isInZeq;

// The application and the device appInit made; null before (and when no device could be made).
extern Application* app;
extern talvek::IDevice* device;
extern int g_appAlive;
extern int g_appPaused;
// Frames to wait before the resume work.
extern int m_timerForResume;
// 1 after the renderer was initialised again: the GL context was lost.
extern int mbOGLLostContext;
// The texture manager's reload cursor after a context loss; -1 when every texture is back.
extern int countTexture;
extern int iNumberOfTexture;
extern int m_OriX;
extern float m_OriY;
extern int m_OriZ;
// Set by the splash state once the menu scene is loaded; touches and keys wait for it.
extern int initialized;
extern int isNotMove;
extern int isPressConfirm;
extern int g_lockPressed;
extern int NeedResetControl;
extern int mTouchTime;

// The promotion screen's language code of the string table's current language.
APP_EXPORT int getZeqLanguage();
// The community screen's language code of a game language.
int getTrvLiveLanguage(int language);
