/*
 * Runs the game on the host's calls. InitWin32 makes the input objects and Init ties the device to
 * this instance; after that each Update measures the frame, draws it through _Draw, lets input and
 * sound catch up and ends in the virtual _Update. Pause and Resume form a pair steered by the
 * process-wide flags below, which movie requests and the spinner set so that the current state is
 * left alone. What belongs to the game itself is reached through m_parts, which is never null.
 */
#include "generic/core/Application.h"

#include <cstdlib>
#include <cstring>

#include "driver/DriverAndroid.h"
#include "generic/core/SysLog.h"
#include "generic/io/FileSystem/FileSystemLinux.h"
#include "generic/res/ResourcePath.h"
#include "jni/AppState.h"
#include "jni/HostCalls.h"
#include "talvek/ITimer.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/os/Timer.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IVideoDriver.h"

unsigned m_startGame = 0;
float masterVolume = 0;
bool isVideoFinish = true;
bool needRePlayMovie = false;
bool movieLoaded = false;
bool s_bReturnFromVideo = false;
bool s_bReturnFromLoadMap = false;
bool fromPause = false;
bool g_isResetHightligh = false;
int g_nScreenState = SCREEN_NORMAL;
bool g_noClear = true;
int g_clearColor = 1;
bool InIGM = false;
bool m_enableSkip = false;
bool m_bIsPlayMovie = false;
char m_pMovieName[kMovieNameSize] = "";

Application* Application::s_instance = nullptr;

namespace {

constexpr unsigned kSecondsBetweenTouchResets = 3600;
// Frame times of 0 and above this are taken as this (a stall or a clock that did not move).
constexpr unsigned kLongestFrame = 100;
// The texture-creation flag the game clears at start.
constexpr std::uint32_t kTextureFlagCleared = 1;
// The string the spinner shows.
constexpr int kSpinnerTextId = 0x30020;
constexpr int kAllSoundGroups = -1;

// Stands in whenever no parts are set, so the calls through m_parts need no null check.
ApplicationParts s_noParts;

unsigned systemSeconds()
{
    // The cast may drop high bits; callers use only unsigned differences of these values, which
    // survive a wrap.
    return static_cast<unsigned>(talvek::os::Timer::getMicroSeconds() / 1000000);
}

bool isTurningState(const char* name)
{
    return name && (!std::strcmp(name, "MainMenu") || !std::strcmp(name, "Splash") ||
                    !std::strcmp(name, "Loading"));
}

}  // namespace

Application::Application() : m_strings(0), m_parts(&s_noParts)
{
    s_instance = this;
}

Application::~Application()
{
    // The movie player holds this object as its notifier, so it goes first.
    m_moviePlayer.reset();
    // Fonts hold textures and materials of the driver, which goes with the device.
    m_fonts.ReleaseFonts();
    m_touchScreen.reset();
    m_accelerometer.reset();
    // The device can outlive this object if others hold references, so it must not keep a pointer
    // to a dead receiver. Another receiver set in the meantime is left in place.
    if (m_device && m_device->getEventReceiver() == this)
        m_device->setEventReceiver(nullptr);
    m_device.reset();
    talvek::core::setProcessBufferHeapSize(0);
    if (s_instance == this)
        s_instance = nullptr;
}

bool Application::onEvent(const talvek::SEvent& event)
{
    return m_touchScreen && m_touchScreen->onEvent(event);
}

void Application::InitWin32(talvek::IDevice* device, int, char**)
{
    isVideoFinish = true;
    // The input objects exist before Init registers this object as event receiver, so the first
    // event already finds a touch screen.
    m_fileSystem.reset(new FileSystemLinux);
    m_touchScreen.reset(new TouchScreenWin32(this));
    m_accelerometer.reset(new AccelerometerIPhone);
    Init(device);
}

void Application::Init(talvek::IDevice* device)
{
    sys::println("Application::Init...");
    SonvelSetDataThreshold(1.0);
    if (!device) {
        sys::println("Application::Init: no device");
        return;
    }
    m_device = device;
    m_driver = device->getVideoDriver();
    if (m_driver && m_driver->getTextureManager()) {
        talvek::video::CTextureManager* textures = m_driver->getTextureManager();
        textures->setFlags(textures->getFlags() & ~kTextureFlagCleared);
    }
    device->setEventReceiver(this);
    // This must come after m_device is set and before srand48: it reads the device's timer into
    // m_lastTime, which is the seed.
    ResetTiming();
    m_startGame = systemSeconds();
    m_parts->CreateFadeOut();
    srand48(m_lastTime);
    if (m_driver)
        m_driver->setCullFaceEnable(true);
}

// _Draw runs before the input update and _Update, so a touch handled here shows in the next frame
// at the earliest.
void Application::Update()
{
    const unsigned nowSeconds = systemSeconds();
    if (nowSeconds - m_startGame >= kSecondsBetweenTouchResets) {
        sys::println("[App] Reset Attack icon touch info....");
        m_parts->ResetAttackTouch();
        if (m_touchScreen)
            m_touchScreen->Reset();
        m_startGame = nowSeconds;
    }

    const unsigned now = m_device && m_device->getTimer() ? m_device->getTimer()->getTime() : 0;
    unsigned dt = now - m_lastTime;
    m_lastTime = now;
    // The unsigned subtraction tests both ends at once: a dt of 0 wraps to the largest value and
    // becomes 100, 101 gives 100 and becomes 100, while 16 gives 15 and stays 16. Without a timer
    // every frame therefore counts as 100 ms.
    if (dt - 1 >= kLongestFrame)
        dt = kLongestFrame;
    const int ms = static_cast<int>(dt);

    // Only drawing and GetFrameTime see the world's time scale: at 0.5 a 40 ms frame is drawn as
    // 20 ms, while sound and _Update still get 40.
    m_frameTime = ms;
    const float scale = m_parts->WorldTimeScale();
    if (scale != 1.0f)
        m_frameTime = static_cast<int>(static_cast<float>(ms) * scale);
    _Draw(m_frameTime);

    if (m_touchScreen)
        m_touchScreen->update(static_cast<int>(now));
    if (m_accelerometer)
        m_accelerometer->update(static_cast<int>(now));
    if (m_parts->HasSoundManager())
        m_parts->UpdateSound(ms);
    _Update(ms);
}

void Application::_Draw(int ms)
{
    if (!m_parts->IsWorldPaused())
        m_parts->UpdateFadeOut(static_cast<float>(ms));
    if (!m_driver)
        return;
    talvek::video::SColor colour;
    if (GetClearColor(colour)) {
        // The colour from GetClearColor is used only while g_noClear is true; otherwise
        // g_clearColor picks one of two fixed colours. When GetClearColor answers false, the scene
        // begins without clearing.
        if (g_noClear)
            m_driver->setClearColor(colour);
        else if (g_clearColor == 1)
            m_driver->setClearColor(talvek::video::SColor(107, 194, 255, 0));
        else
            m_driver->setClearColor(talvek::video::SColor(136, 72, 58, 0));
        m_driver->beginScene();
        m_driver->clearBuffers(3);
    } else {
        m_driver->beginScene();
    }
    m_parts->UpdateAndRenderEffects(ms);
    // The 2D pass comes after the effects, which draw the 3D scene, so that Draw2D paints over it.
    m_driver->beginScene2D();
    Draw2D();
    m_driver->endScene2D();
    m_driver->endScene();
}

void Application::Pause()
{
    sys::println("[Application] Game Pause .... ");
    fromPause = true;
    if (m_parts->HasSoundManager()) {
        // Only a volume above 0 is saved. A second Pause that reads back the 0 set here keeps the
        // earlier value, say 0.8, for Resume.
        const float volume = m_parts->GetMasterVolume();
        if (volume > 0)
            masterVolume = volume;
        m_parts->SetMasterVolume(0);
    }
    m_paused = true;
    if (m_parts->HasSoundManager())
        m_parts->DeactivateSoundContext();
    if (isVideoFinish) {
        // A state is not paused while the spinner shows or after a movie request; Resume has
        // matching tests and does not resume it then.
        if (g_nScreenState != SCREEN_BUSY && !s_bReturnFromVideo)
            m_parts->PauseCurrentState();
        if (m_touchScreen) {
            m_touchScreen->ClearKeyPresses();
            m_touchScreen->ClearFunctionKey();
            m_touchScreen->Reset();
        }
        // The GL context may be gone by the time the game resumes, so the background's object
        // names are dropped and it builds itself again when next drawn.
        m_background.ForgetContext();
    }
}

void Application::Resume()
{
    if (!m_paused)
        return;
    g_lockPressed = 0;
    g_isResetHightligh = true;
    if (m_touchScreen) {
        m_touchScreen->ClearFunctionKey();
        m_touchScreen->ClearKeyPresses();
    }
    sys::println("[Application] Game Resume .... ");
    if (m_parts->HasSoundManager())
        m_parts->SetMasterVolume(masterVolume > 0 ? masterVolume : m_parts->GetMasterVolume());
    m_paused = false;
    if (m_parts->HasSoundManager())
        m_parts->ActivateSoundContext();
    if (isVideoFinish) {
        // The state is not resumed when there is none, after a movie, or after the spinner unless
        // the GL context was lost. Both flags are used up here, so the next pause and resume treat
        // the state normally.
        if (!m_parts->CurrentStateName() || (s_bReturnFromLoadMap && mbOGLLostContext != 1) ||
            s_bReturnFromVideo) {
            s_bReturnFromLoadMap = false;
            s_bReturnFromVideo = false;
        } else {
            sys::println("State resume.............");
            m_parts->ResumeCurrentState();
        }
        if (!InIGM && m_parts->HasSoundManager())
            m_parts->ResumeAllSounds(kAllSoundGroups);
    } else if (needRePlayMovie) {
        needRePlayMovie = false;
        if (m_moviePlayer)
            m_moviePlayer->PlayNotifiedMovie();
    }
}

void Application::ResetTiming()
{
    // Call this after a long gap outside Update, so that the next frame time counts from now.
    m_lastTime = m_device && m_device->getTimer() ? m_device->getTimer()->getTime() : 0;
}

void Application::LoadingRefreshCallback()
{
    if (s_instance)
        s_instance->_LoadingRefreshCallback();
}

bool Application::sameLanguage(int language) const
{
    return language == m_strings.getCurrentLanguage();
}

void Application::LoadLanguage(TypeLanguage language)
{
    if (sameLanguage(language))
        return;
    // The strings switch before the fonts load. Asking for the current language returns above and
    // loads nothing.
    m_strings.SetLanguage(language);
    m_parts->LoadFonts(language);
}

bool Application::ChangeLanguage(int language)
{
    if (sameLanguage(language))
        return false;
    // A language without names is refused before anything changes, so strings, fonts and settings
    // stay in step.
    if (!GetLanguageNames(language)) {
        sys::println("Application::ChangeLanguage: no language %d", language);
        return false;
    }
    LoadLanguage(static_cast<TypeLanguage>(language));
    m_parts->SetSettingsLanguage(language);
    return true;
}

const char* Application::GetResourcePath(const char* relative)
{
    ResourcePath(relative, m_pathBuffer, sizeof m_pathBuffer);
    return m_pathBuffer;
}

int Application::GetDeviceLanguage()
{
    const int language = nativeGetPhoneLanguage();
    return (language >= 1 && language <= 5) || (language >= 8 && language <= 11) ? language : 0;
}

int Application::GetOrientation() const
{
    // While m_IsSlideEnable is set, the answer is 0 whatever m_orientation holds.
    return m_IsSlideEnable ? 0 : m_orientation;
}

int Application::GetViewPortWidth() const
{
    return m_driver ? m_driver->getViewport().getWidth() : 0;
}

int Application::GetViewPortHeight() const
{
    return m_driver ? m_driver->getViewport().getHeight() : 0;
}

void Application::SetCursor(float x, float y)
{
    m_cursorX = x;
    m_cursorY = y;
}

void Application::SetScreenSize(int width, int height)
{
    m_screenWidth = width;
    m_screenHeight = height;
}

void Application::SetOrientation(int orientation)
{
    if (m_IsSlideEnable)
        orientation = 0;
    if (!m_parts->CanAutoRotate())
        return;
    // The screen turns only in the three named states or while InIGM is set. A request at another
    // time is dropped, not kept for later.
    if (!isTurningState(m_parts->CurrentStateName()) && !InIGM)
        return;
    m_orientation = orientation;
    if (!m_driver)
        return;
    // Every value but 0 means a half turn. The 3D and the 2D projection must get the same one, or
    // the two layers would disagree.
    const talvek::video::E_ORTHO_ORIENTATION turned =
        orientation == 0 ? talvek::video::EOO_0 : talvek::video::EOO_180;
    m_driver->setOrientation3D(turned);
    m_driver->setOrthoOrientation(turned);
}

void Application::PlayMovie(const char* path, bool flag, bool enableSkip)
{
    // The length test leaves room for the closing zero that strcpy writes: 127 characters fit, 128
    // do not.
    if (!path || std::strlen(path) >= sizeof m_pMovieName) {
        sys::println("Application::PlayMovie: refused a movie path of %zu bytes (at most %zu)",
                     path ? std::strlen(path) : 0, sizeof m_pMovieName - 1);
        return;
    }
    m_enableSkip = enableSkip;
    m_bIsPlayMovie = true;
    std::strcpy(m_pMovieName, path);
    // Set before the player is told, because NotifyMovie calls OnMovieStateChange before it
    // returns. The flag makes the next Pause and Resume pass over the current state.
    s_bReturnFromVideo = true;
    if (!m_moviePlayer)
        m_moviePlayer.reset(new CPXLMoviePlayer(this, nullptr));
    m_moviePlayer->NotifyMovie(path, flag, false);
    movieLoaded = false;
}

void Application::OnMovieStateChange(CPXLMoviePlayer* player, EPXLMoviePlayerState state)
{
    switch (state) {
    case EPXL_MOVIE_LOADED:
        movieLoaded = true;
        break;
    case EPXL_MOVIE_READY:
        if (!m_paused) {
            if (player)
                player->PlayNotifiedMovie();
        } else if (!movieLoaded) {
            needRePlayMovie = true;
        }
        break;
    case EPXL_MOVIE_FINISHED:
    case EPXL_MOVIE_STOPPED:
        isVideoFinish = true;
        break;
    }
}

void Application::PXL_DisplayIndicator(bool show, bool, bool)
{
    if (show) {
        g_nScreenState = SCREEN_BUSY;
        // With this flag the next Resume skips the state, just as Pause does while the screen
        // state is SCREEN_BUSY.
        s_bReturnFromLoadMap = true;
        ShowSpinner(m_strings.GetString(kSpinnerTextId));
    } else {
        g_nScreenState = SCREEN_NORMAL;
        DismissSpinner();
    }
}

void Application::PXL_EnterTwitter(int)
{
    nativeOpenBrowser(kSocialPageAddress);
}

void Application::DrawIntBackground(int unloaded, int reloaded, bool complete)
{
    const bool splash = g_nScreenState == SCREEN_SPLASH;
    // Without a driver the viewport stays all zero.
    IntBackground::Frame frame{};
    if (m_driver) {
        const talvek::core::rect<int>& viewport = m_driver->getViewport();
        frame.viewportX = viewport.UpperLeftCorner.X;
        frame.viewportY = viewport.UpperLeftCorner.Y;
        frame.viewportWidth = viewport.getWidth();
        frame.viewportHeight = viewport.getHeight();
    }
    frame.orientation = GetOrientation();
    frame.splashShowing = splash;
    frame.unloaded = unloaded;
    frame.reloaded = reloaded;
    frame.complete = complete;
    m_background.DrawIntBackground(frame);
    // The background's raw GL calls went past the driver: its record of the GL state (the clear
    // colour first of all) is sent again, so that the next frame draws as the driver believes.
    if (m_driver)
        m_driver->restoreShadowState();
}

void Application::DeinitIntBackground()
{
    m_background.DeinitDrawIntBackground(g_nScreenState == SCREEN_SPLASH);
}

void Application::SetParts(ApplicationParts* parts)
{
    m_parts = parts ? parts : &s_noParts;
}
