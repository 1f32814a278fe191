// The app layer between the host's JNI entry points and the game: the process-wide flags the
// entries and the frame share, the data root, and small plain exports. Renderer thread unless
// stated.
#pragma once

#include <atomic>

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

// The data root when the environment names none.
constexpr const char* kDefaultDataRoot = "/sdcard/torvanel/games/TarvoKEDR";
// Environment variable that names another data root (a desktop host, the tests).
constexpr const char* kDataRootVariable = "MIRETHALON_DATA_ROOT";

// Fills the data root (m_gAppPath): MIRETHALON_DATA_ROOT when set and short enough, else the
// default, followed by "/"; logs it. A root that does not fit is logged and the default used.
void initPath();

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
