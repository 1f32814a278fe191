/*
 * Turns the host's lifecycle and input calls into work on the shared app and device pointers,
 * which appInit fills. appResume only clears the pause flag and arms m_timerForResume; appUpdate
 * counts it down and then runs resumeFrame, which spreads a texture reload over several frames
 * when the GL context was lost. Touches and keys are posted to the device as engine events, but
 * not before initialized is set, while touch pad calls go straight to the application's touch
 * screen.
 */
#include "jni/AppLayer.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "jni/HostCalls.h"
#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/SEvent.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IVideoDriver.h"

namespace {
constexpr int kManufacturerHtc = 3;
// Reported as the number of sounds and of musics alike.
constexpr int kSoundSlots = 1500;
constexpr int kWindowBits = 16;
// The screen the game's own touch points are given on.
constexpr long long kInjectedWidth = 800;
constexpr long long kInjectedHeight = 480;

enum HostAction { HOST_ACTION_UP = 0, HOST_ACTION_DOWN = 1, HOST_ACTION_MOVE = 2 };
enum HostKey {
    KEY_CONFIRM = 23,
    KEY_RESET_102 = 102,
    KEY_RESET_103 = 103,
    KEY_LOCK = 225,
    KEY_227 = 227,
};

talvek::video::E_DRIVER_TYPE s_driverType = talvek::video::EDT_OGLES_BEST;

talvek::video::CTextureManager* textureManager()
{
    talvek::video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
    return driver ? driver->getTextureManager() : nullptr;
}

// The resume work one frame after the host's resume; after a context loss, one texture a frame
// under the start-up background until all are back.
void resumeFrame()
{
    // With the context intact no texture has to be reloaded, so the game resumes in this one
    // frame.
    if (mbOGLLostContext != 1) {
        app->Resume();
        return;
    }
    talvek::video::CTextureManager* textures = textureManager();
    // A cursor of 0, set by GameRenderer_nativeInit, marks the first reload frame: the textures
    // are unloaded and counted once, and the count serves as the total of the progress drawing.
    if (countTexture == 0) {
        iNumberOfTexture = textures ? static_cast<int>(textures->unloadAllTexture()) : 0;
        app->Update();
    }
    if (textures)
        textures->loadAllTexture(countTexture);
    else
        countTexture = -1;
    // Without a texture manager the cursor is set to -1 above, so the reload ends in its first
    // frame.
    if (countTexture == -1) {
        sys::println("[appUpdate] Context was lost. Re-init all textures...");
        device->reinitDriver();
        app->DrawIntBackground(iNumberOfTexture, iNumberOfTexture, true);
        app->Resume();
        // Cleared only after the last texture, since this flag is what brings the frames in
        // between back to the reload.
        mbOGLLostContext = 0;
        app->DeinitIntBackground();
    } else {
        app->DrawIntBackground(iNumberOfTexture, countTexture, false);
        // Arms the timer again, so the next appUpdate loads one more texture instead of running a
        // normal frame.
        m_timerForResume = 1;
    }
}

// The pointer event of a host touch action; false for an action the game ignores.
bool pointerKind(int action, talvek::EPOINTER_INPUT_EVENT& kind)
{
    switch (action) {
    case HOST_ACTION_DOWN:
        kind = talvek::EPIE_PRESSED;
        return true;
    case HOST_ACTION_MOVE:
        kind = talvek::EPIE_MOVED;
        return true;
    case HOST_ACTION_UP:
        kind = talvek::EPIE_RELEASED;
        return true;
    default:
        return false;
    }
}

// Needs a device; both callers check for one first.
void postPointer(int pointer, int x, int y, talvek::EPOINTER_INPUT_EVENT kind)
{
    talvek::SEvent event;
    event.EventType = talvek::EET_POINTER_INPUT_EVENT;
    event.PointerInput = {pointer, x, y, kind};
    device->postEventFromUser(event);
}

// Checks the device itself, because the key handlers do not.
void postKey(int key, bool pressed)
{
    if (!device)
        return;
    talvek::SEvent event;
    event.EventType = talvek::EET_KEY_INPUT_EVENT;
    event.KeyInput = {key, pressed};
    device->postEventFromUser(event);
}

TouchScreenWin32* touchScreen()
{
    return app ? app->GetTouchScreen() : nullptr;
}

void resetControls()
{
    if (TouchScreenWin32* touches = touchScreen()) {
        touches->ClearKeyPresses();
        touches->Reset();
    }
}

}  // namespace

// Has an effect only before appInit creates the device; an existing device keeps its driver.
void SetAppDriverType(talvek::video::E_DRIVER_TYPE type)
{
    s_driverType = type;
}

talvek::IDevice* appInit(int manufacturer, int width, int height)
{
    s_manufacture = manufacturer;
    s_windowWidth = width;
    s_windowHeight = height;
    // Runs before the application and the device are created, so that the data root is already
    // filled when they start.
    initPath();
    app = Application::CreateInstance();
    if (!device)
        device = talvek::createDevice(s_driverType, talvek::core::dimension2d<int>(width, height),
                                      kWindowBits, false, false, false, nullptr);
    else
        sys::println("appInit: the device exists already; kept");
    // Without an application there is nothing to connect, but the device is still handed back.
    if (!app)
        return device;
    app->SetScreenSize(width, height);
    if (device)
        app->InitWin32(device, 0, nullptr);
    else
        sys::println("appInit: no device (driver type %u); the game does not run",
                     static_cast<unsigned>(s_driverType));
    return device;
}

int appUpdate()
{
    if (!g_appAlive || g_appPaused || !app || !device)
        return 0;
    if (m_timerForResume > 0) {
        // Set to 1, the timer reaches 0 here and the resume work runs in this very call; a value
        // of 2 would let one frame pass first.
        if (--m_timerForResume > 0)
            return 1;
        resumeFrame();
        device->run();
        return 1;
    }
    // Brackets the device run and the update for the host's thread. Resume frames return above and
    // leave the flag at 1.
    mTimeCallbackFinished = 0;
    if (device->run())
        app->Update();
    mTimeCallbackFinished = 1;
    // A requested movie starts only after the frame has ended and the flag is back at 1. The
    // request is cleared before the call, so it plays once.
    if (m_bIsPlayMovie) {
        m_bIsPlayMovie = false;
        nativePlayVideo(m_pMovieName);
    }
    return 1;
}

void appDestroy()
{
    if (app)
        app->Quit();
}

void appPause()
{
    sys::println("[appPause] Pause state: %d...", g_appPaused);
    // A second pause in a row is ignored, so the application is paused once for each resume.
    if (g_appPaused)
        return;
    g_appPaused = 1;
    if (app)
        app->Pause();
}

void appResume()
{
    sys::println("[appResume] App state: %d...", g_appPaused);
    // Cleared even when the game was not paused; the nativelaunchZeq calls set it.
    m_isInZeq = 0;
    if (!g_appPaused)
        return;
    g_appPaused = 0;
    // The application is not resumed here but in the next appUpdate, which may first have textures
    // to reload.
    m_timerForResume = 1;
}

void appOnTouch(int action, int x, int y, int pointer)
{
    sys::println("x %d, Y %d", x, y);
    // Cleared before the checks, so even a touch that is dropped below counts.
    isNotMove = 0;
    if (!initialized || !device || !app)
        return;
    // With the slide enabled and the right touch pad in use, screen touches pass only while
    // IsMainMenuFinished holds and the world is not paused.
    if (m_IsSlideEnable != 0 && m_IsRightTouchPad >= 0 &&
        !(app->Parts().IsMainMenuFinished() && !app->Parts().IsWorldPaused()))
        return;
    talvek::EPOINTER_INPUT_EVENT kind;
    if (!pointerKind(action, kind))
        return;
    if (action == HOST_ACTION_DOWN)
        sys::println("flag = %d", action);
    postPointer(pointer, x, y, kind);
}

void InjectTouch(int action, int x, int y, int pointer)
{
    isNotMove = 0;
    if (!initialized || !device || !app)
        return;
    talvek::EPOINTER_INPUT_EVENT kind;
    if (!pointerKind(action, kind))
        return;
    // 64-bit products: a started size and a point from data stay exact and cannot overflow.
    const long long width = app->GetScreenWidth();
    const long long height = app->GetScreenHeight();
    // Started at 1280 x 720, the point 400, 240 becomes 640, 360. The division drops fractions.
    postPointer(pointer, static_cast<int>(x * width / kInjectedWidth),
                static_cast<int>(y * height / kInjectedHeight), kind);
}

bool IsRightTouchPadInUse()
{
    return m_IsRightTouchPad >= 0;
}

void appOnKeyDown(int key)
{
    // A pending reset is used up by the first of these keys, before the press itself is handled,
    // so old key and touch states are gone when it arrives.
    if ((key == KEY_227 || key == KEY_RESET_102 || key == KEY_RESET_103) && NeedResetControl == 1) {
        NeedResetControl = 0;
        resetControls();
    }
    sys::println("DOWN  %d ", key);
    isNotMove = 0;
    // Recorded before the initialized check, so the confirm key is tracked even while key events
    // are still held back.
    if (key == KEY_CONFIRM) {
        isNotMove = 1;
        isPressConfirm = 1;
    }
    if (!initialized)
        return;
    // Only noted in g_lockPressed; the press is not posted to the device.
    if (key == KEY_LOCK) {
        g_lockPressed = 1;
        return;
    }
    postKey(key, true);
}

void appOnKeyUp(int key)
{
    sys::println("UP %d ", key);
    // On release just this key and confirm use up a pending reset, while codes 102 and 103 do so
    // on press only.
    if (key == KEY_227 && NeedResetControl == 1) {
        NeedResetControl = 0;
        resetControls();
    } else if (key == KEY_CONFIRM) {
        if (NeedResetControl == 1) {
            NeedResetControl = 0;
            isNotMove = 0;
            if (TouchScreenWin32* touches = touchScreen())
                touches->SetFunctionKeyMirror(TouchScreenBase::FK_KEY227, false);
            resetControls();
        }
        isPressConfirm = 0;
    }
    if (initialized)
        postKey(key, false);
}

void appOnOrientation(int x, float y, int z)
{
    m_OriX = x;
    m_OriY = y;
    m_OriZ = z;
    if (!app)
        return;
    // The limits are exclusive and values between the two bands change nothing: 90 selects 1, 270
    // selects 0, and 180 keeps the current orientation.
    if (y > 30 && y < 150)
        app->SetOrientation(1);
    if (y > 210 && y < 330)
        app->SetOrientation(0);
}

void notifyTouchPadPress(int x, int y, int pointer)
{
    // The pointer number travels in the bits of a void* as a mere identifier; it is not an address
    // and must not be dereferenced.
    if (TouchScreenWin32* touches = touchScreen())
        touches->OnTouchPadDown(x, y, reinterpret_cast<void*>(static_cast<intptr_t>(pointer)));
}

void notifyTouchPadMoved(int x, int y, int pointer)
{
    if (TouchScreenWin32* touches = touchScreen())
        touches->OnTouchPadMoved(x, y, reinterpret_cast<void*>(static_cast<intptr_t>(pointer)));
}

void notifyTouchPadReleased(int x, int y, int pointer)
{
    if (TouchScreenWin32* touches = touchScreen())
        touches->OnTouchPadUp(x, y, reinterpret_cast<void*>(static_cast<intptr_t>(pointer)));
}

void initPath()
{
    const char* root = std::getenv(kDataRootVariable);
    if (root && *root) {
        const size_t length = std::strlen(root);
        // The test for an empty root above makes the last character readable.
        const bool slash = root[length - 1] == '/';
        // Strictly less, to leave room for the terminating null: "/data" needs 6 bytes with its
        // slash and so a buffer of at least 7.
        if (length + (slash ? 0 : 1) < sizeof m_gAppPath) {
            std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s%s", root, slash ? "" : "/");
        } else {
            sys::println("initPath: %s is %zu bytes, longer than a data root may be; using %s",
                         kDataRootVariable, length, kDefaultDataRoot);
            // A null root selects the default below, for a root that is too long as for one that
            // is missing.
            root = nullptr;
        }
    } else {
        root = nullptr;
    }
    if (!root)
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", kDefaultDataRoot);
    sys::println("%s", m_gAppPath);
}

void appDebugLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    sys::vprint(format, arguments);
    va_end(arguments);
}

void appOnAccelerator(float x, float y, float z)
{
    m_AccX = x / 20;
    m_AccY = y / 20;
    m_AccZ = z / 20;
}

int appGetTotalSounds()
{
    return kSoundSlots;
}

int appGetTotalMusics()
{
    return kSoundSlots;
}

int isHtcDevice()
{
    return s_manufacture == kManufacturerHtc;
}

int nativeRemoveLocalMP()
{
    return isHtcDevice();
}

int OS_GetTime()
{
    timeval now;
    gettimeofday(&now, nullptr);
    // Kept to 32 bits on purpose: callers compare differences.
    const unsigned long long ms = static_cast<unsigned long long>(now.tv_sec) * 1000u +
                                  static_cast<unsigned long long>(now.tv_usec) / 1000u;
    // The result repeats every 2^32 ms, about 49.7 days, and can be negative, so a single value
    // says nothing about the date.
    return static_cast<int>(static_cast<unsigned>(ms));
}

const char* nativeGetVersion()
{
    return "1.0.6";
}
