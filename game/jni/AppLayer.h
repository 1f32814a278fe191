// The app layer between the host's JNI entry points and the game: start-up, the frame, the
// lifecycle, input, the data root and small plain exports. Renderer thread unless stated.
#pragma once

#include "jni/AppState.h"
#include "talvek/video/EDriverType.h"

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
// A touch the game makes itself, at a point of an 800 x 480 screen: scaled to the screen size
// the game was started with and posted to the device as a host touch is, not through appOnTouch,
// which the porting layer wraps and would rescale a second time. Clears isNotMove like a host
// touch; nothing before the game is initialised or for an unknown action.
void InjectTouch(int action, int x, int y, int pointer);
// The host reports the right touch pad in use (its pointer is 0 or more).
bool IsRightTouchPadInUse();
APP_EXPORT void appOnKeyDown(int key);
APP_EXPORT void appOnKeyUp(int key);
APP_EXPORT void appOnOrientation(int x, float y, int z);
APP_EXPORT void notifyTouchPadPress(int x, int y, int pointer);
APP_EXPORT void notifyTouchPadMoved(int x, int y, int pointer);
APP_EXPORT void notifyTouchPadReleased(int x, int y, int pointer);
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
