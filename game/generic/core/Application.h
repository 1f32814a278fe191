// The application shell: owns the engine device and the input objects, receives the engine's
// events, runs one frame per host render call, pauses and resumes the game, draws the start-up
// background while textures reload after a GL context loss, and offers small services (resource
// paths, viewport size, language, screen orientation, movie requests, the host's spinner). The
// game class derives from it; there is one instance (s_instance). Renderer thread only.
#pragma once

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "generic/core/CPXLMoviePlayer.h"
#include "generic/core/IntBackground.h"
#include "generic/io/Accelerometer/AccelerometerBase.h"
#include "generic/io/FileSystem/FileSystemBase.h"
#include "generic/io/TouchScreen/TouchScreenWin32.h"
#include "generic/texts/CFontMgr.h"
#include "generic/texts/StringMgr.h"
#include "generic/texts/TypeLanguage.h"
#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/IEventReceiver.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace video {
class IVideoDriver;
}
}  // namespace talvek

// What the frame, the pause and the services use of the game's own parts (gameplay world, HUD,
// states, settings, sound manager, screen effects, fonts). The game class supplies them; the
// defaults stand for parts that do not exist (no world, no state, no sound manager).
class ApplicationParts {
public:
    virtual ~ApplicationParts() = default;

    // The world manager's time scale; 1 without a world.
    virtual float WorldTimeScale() { return 1.0f; }
    // The gameplay world is paused by an in-game menu.
    virtual bool IsWorldPaused() { return false; }
    // The main menu has finished (touches of the slide controls wait for it).
    virtual bool IsMainMenuFinished() { return false; }
    // Resets the touch state of the gameplay HUD's attack widget, when it has one.
    virtual void ResetAttackTouch() {}

    // Null without a current state.
    virtual const char* CurrentStateName() { return nullptr; }
    virtual void PauseCurrentState() {}
    virtual void ResumeCurrentState() {}

    // The settings allow the screen to turn.
    virtual bool CanAutoRotate() { return true; }
    virtual void SetSettingsLanguage(int) {}
    virtual void LoadFonts(TypeLanguage) {}

    virtual void CreateFadeOut() {}
    virtual void UpdateFadeOut(float) {}
    // The effect manager's update and render: its proxy draws the 3D scene.
    virtual void UpdateAndRenderEffects(int) {}

    virtual bool HasSoundManager() { return false; }
    virtual float GetMasterVolume() { return 0; }
    virtual void SetMasterVolume(float) {}
    virtual void DeactivateSoundContext() {}
    virtual void ActivateSoundContext() {}
    // Resumes every sound of the groups of the mask (-1: all) with a 0.1 s fade.
    virtual void ResumeAllSounds(int) {}
    virtual void UpdateSound(int) {}
    // The gain (0 to 1) of the sound groups of the mask: the settings' volumes.
    virtual void SetGroupGain(int, float) {}
};

// Process-wide values of the shell.
extern unsigned m_startGame;
// The master volume saved at the pause (0: none saved).
extern float masterVolume;
extern bool isVideoFinish;
extern bool needRePlayMovie;
extern bool movieLoaded;
extern bool s_bReturnFromVideo;
extern bool s_bReturnFromLoadMap;
extern bool fromPause;
extern bool g_isResetHightligh;
// 0 normal, 1 splash logo, 2 main menu, 3 loading, 7 busy spinner.
extern int g_nScreenState;
extern bool g_noClear;
extern int g_clearColor;
extern bool InIGM;
extern bool m_enableSkip;
// A movie request waits to be handed to the host after the frame.
extern bool m_bIsPlayMovie;
constexpr int kMovieNameSize = 128;
extern char m_pMovieName[kMovieNameSize];

enum ScreenState { SCREEN_NORMAL = 0, SCREEN_SPLASH = 1, SCREEN_MAIN_MENU = 2, SCREEN_BUSY = 7 };

class Application : public talvek::IEventReceiver,
                    public CPXLMoviePlayerNotifier,
                    public ITouchScreenOwner {
public:
    static constexpr int kDefaultScreenWidth = 480;
    static constexpr int kDefaultScreenHeight = 320;

    Application();
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* s_instance;
    // Once per process: the game object.
    static Application* CreateInstance();

    // Hands every event to the touch screen; false without one.
    bool onEvent(const talvek::SEvent& event) override;
    // Creates the touch screen and the accelerometer, then Init.
    void InitWin32(talvek::IDevice* device, int argc, char** argv);
    // Holds a reference on the device, keeps its driver and becomes its event receiver.
    virtual void Init(talvek::IDevice* device);
    virtual void Quit() {}
    void OnMovieStateChange(CPXLMoviePlayer* player, EPXLMoviePlayerState state) override;
    bool OnAutorotateToInterfaceOrientation(CPXLMoviePlayer*, EOrientationType) override
    {
        return true;
    }
    virtual void _Draw(int ms);
    virtual void Draw2D() {}
    virtual void _Update(int) {}
    // False: no clear colour.
    virtual bool GetClearColor(talvek::video::SColor&) { return false; }
    virtual void LoadLanguage(TypeLanguage language);
    virtual bool ChangeLanguage(int language);

    // One frame: timing, drawing, input and sound updates, game update.
    void Update();
    void Pause();
    // Only after a Pause.
    void Resume();
    void ResetTiming();
    static void LoadingRefreshCallback();
    virtual void _LoadingRefreshCallback() {}

    // The data root, "/" and the relative path, in a buffer the next call overwrites; empty
    // (logged) for a path that is refused or does not fit.
    const char* GetResourcePath(const char* relative);
    // The phone's language when the game has it (1 to 5, 8 to 11), else 0.
    static int GetDeviceLanguage();

    bool IsPaused() const override { return m_paused; }
    int GetOrientation() const override;
    int GetViewPortWidth() const override;
    int GetViewPortHeight() const override;
    void SetCursor(float x, float y) override;
    int GetScreenWidth() const { return m_screenWidth; }
    int GetScreenHeight() const { return m_screenHeight; }
    void SetScreenSize(int width, int height);
    void SetOrientation(int orientation);

    // Records a movie for the host; a path of kMovieNameSize bytes or more is refused (logged).
    void PlayMovie(const char* path, bool flag, bool enableSkip);
    // Shows or hides the host's busy spinner.
    void PXL_DisplayIndicator(bool show, bool, bool);
    // The maker's social page in the host's browser.
    static void PXL_EnterTwitter(int);
    static constexpr const char* kSocialPageAddress = "https://www.torvanel.com/social";
    // Hooks of other platforms; nothing to do here.
    static void PXL_SetStatusBarHidden(bool) {}
    static void PXL_checkUserMusic() {}
    static void PXL_showiPodPlaylistText(const char*, int) {}
    static void PXL_hideiPodPlaylistText() {}
    static void PXL_updateiPodPlaylistPos(int, int) {}
    static void NotifyTrophy(int) {}
    static bool useHighResTexture() { return true; }

    // The start-up background of the texture reload after a context loss.
    void DrawIntBackground(int unloaded, int reloaded, bool complete);
    void DeinitIntBackground();

    // The game's platform file system (save files among others); null until InitWin32.
    FileSystemBase* GetFileSystem() const { return m_fileSystem.get(); }
    talvek::IDevice* GetDevice() const { return m_device.get(); }
    talvek::video::IVideoDriver* GetVideoDriver() const { return m_driver; }
    TouchScreenWin32* GetTouchScreen() const { return m_touchScreen.get(); }
    AccelerometerBase* GetAccelerometer() const { return m_accelerometer.get(); }
    int GetFrameTime() const { return m_frameTime; }
    float GetCursorX() const { return m_cursorX; }
    float GetCursorY() const { return m_cursorY; }
    bool IsCheatMode() const { return m_cheatMode; }
    void SetCheatMode(bool on) { m_cheatMode = on; }

    // The game's parts (not owned); null restores the defaults.
    void SetParts(ApplicationParts* parts);
    ApplicationParts& Parts() const { return *m_parts; }

private:
    bool sameLanguage(int language) const;

    boost::intrusive_ptr<talvek::IDevice> m_device;
    std::unique_ptr<FileSystemBase> m_fileSystem;
    std::unique_ptr<TouchScreenWin32> m_touchScreen;
    std::unique_ptr<AccelerometerBase> m_accelerometer;
    talvek::video::IVideoDriver* m_driver = nullptr;
    unsigned m_lastTime = 0;
    int m_screenWidth = kDefaultScreenWidth;
    int m_screenHeight = kDefaultScreenHeight;
    char m_pathBuffer[talvek::APP_PATH_SIZE] = "";
    IntBackground m_background;
    int m_orientation = 0;
    StringMgr m_strings;
    CFontMgr m_fonts;
    float m_cursorX = 0;
    float m_cursorY = 0;
    int m_frameTime = 0;
    bool m_paused = false;
    bool m_cheatMode = false;
    std::unique_ptr<CPXLMoviePlayer> m_moviePlayer;
    ApplicationParts* m_parts;
};
