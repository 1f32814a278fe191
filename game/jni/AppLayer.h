// The app layer between the host's JNI entry points and the game: the process-wide flags the
// entries and the frame share, the data root, and small plain exports. Renderer thread unless
// stated.
#pragma once

#include <atomic>

#include "talvek/video/EDriverType.h"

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

// The driver appInit asks the device for: the best GL ES driver, or the null driver where a test
// runs the app layer without GL.
void SetAppDriverType(talvek::video::E_DRIVER_TYPE type);

// The data root when the environment names none.
constexpr const char* kDefaultDataRoot = "/sdcard/torvanel/games/TarvoKEDR";
// Environment variable that names another data root (a desktop host, the tests).
constexpr const char* kDataRootVariable = "MIRETHALON_DATA_ROOT";

// Fills the data root (m_gAppPath): MIRETHALON_DATA_ROOT when set and short enough, else the
// default, followed by "/"; logs it. A root that does not fit is logged and the default used.
void initPath();

// Start-up on the renderer thread: the application, then the device; returns the device.
APP_EXPORT talvek::IDevice* appInit(int manufacturer, int width, int height);
// One frame; 0 when the game is not alive or paused, else 1.
APP_EXPORT int appUpdate();
APP_EXPORT void appDestroy();
APP_EXPORT void appPause();
APP_EXPORT void appResume();
// Host touch actions 1 (down), 2 (move), 0 (up) become engine pointer events. Hooked by its
// exported name, hence a real function.
APP_EXPORT __attribute__((noinline)) void appOnTouch(int action, int x, int y, int pointer);
APP_EXPORT void appOnKeyDown(int key);
APP_EXPORT void appOnKeyUp(int key);
APP_EXPORT void appOnOrientation(int x, float y, int z);
APP_EXPORT void notifyTouchPadPress(int x, int y, int pointer);
APP_EXPORT void notifyTouchPadMoved(int x, int y, int pointer);
APP_EXPORT void notifyTouchPadReleased(int x, int y, int pointer);
// The promotion screen's language code of the string table's current language.
APP_EXPORT int getZeqLanguage();
// The community screen's language code of a game language.
int getTrvLiveLanguage(int language);
APP_EXPORT void appDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
APP_EXPORT void appOnAccelerator(float x, float y, float z);
APP_EXPORT int appGetTotalSounds();
APP_EXPORT int appGetTotalMusics();
// Manufacturer code 3: the HTC family.
APP_EXPORT int isHtcDevice();
APP_EXPORT int nativeRemoveLocalMP();
// Wall-clock milliseconds, in 32 bits.
APP_EXPORT int OS_GetTime();
APP_EXPORT const char* nativeGetVersion();
