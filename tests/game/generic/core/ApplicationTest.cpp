/*
 * Drives the application shell frame by frame on a null device and checks what it asks of the
 * game. A fake set of game parts answers from fields the test sets and records the calls it gets,
 * while a subclass of the application records the times passed to drawing and updating. The
 * fixture first resets the process-wide variables, then creates the device, hands over the parts
 * and initialises the application. Tests then set the device timer, run a frame or send an event,
 * and compare the recorded lists, often clearing them in between. The last test does without
 * device and parts.
 */
#include "generic/core/Application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jni/AppLayer.h"
#include "talvek/IDevice.h"
#include "talvek/ITimer.h"
#include "talvek/os/Timer.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/LogCapture.h"

namespace {

// The game's parts as the shell sees them, with answers the test sets and the calls recorded.
struct FakeParts : ApplicationParts {
    // The answers are read from the fields at each call, so a test can change one between two
    // frames or between a pause and its resume.
    float WorldTimeScale() override { return timeScale; }
    bool IsWorldPaused() override { return worldPaused; }
    // State and sound calls go into one list, which lets a test check their order across both
    // kinds.
    void ResetAttackTouch() override { calls.push_back("ResetAttackTouch"); }
    const char* CurrentStateName() override { return stateName; }
    void PauseCurrentState() override { calls.push_back("PauseCurrentState"); }
    void ResumeCurrentState() override { calls.push_back("ResumeCurrentState"); }
    bool CanAutoRotate() override { return canAutoRotate; }
    void SetSettingsLanguage(int language) override { settingsLanguage = language; }
    void LoadFonts(TypeLanguage language) override { fontsLanguage = language; }
    void UpdateFadeOut(float ms) override { fadeOutMs.push_back(ms); }
    bool HasSoundManager() override { return soundManager; }
    float GetMasterVolume() override { return volume; }
    void SetMasterVolume(float value) override
    {
        // The value is stored as well as recorded, so GetMasterVolume returns what the shell last
        // set. The text has six decimals, as in "SetMasterVolume 0.000000".
        volume = value;
        calls.push_back("SetMasterVolume " + std::to_string(value));
    }
    void DeactivateSoundContext() override { calls.push_back("DeactivateSoundContext"); }
    void ActivateSoundContext() override { calls.push_back("ActivateSoundContext"); }
    void ResumeAllSounds(int groups) override
    {
        calls.push_back("ResumeAllSounds " + std::to_string(groups));
    }
    // Sound and fade-out times have lists of their own. Being made during frames, they would
    // otherwise mix into the calls that tests compare as a whole.
    void UpdateSound(int ms) override { soundMs.push_back(ms); }

    float timeScale = 1.0f;
    bool worldPaused = false;
    const char* stateName = nullptr;
    bool canAutoRotate = true;
    int settingsLanguage = -1;
    int fontsLanguage = -1;
    // Sound is off unless a test turns it on, so tests about the state alone see no volume or
    // context calls.
    bool soundManager = false;
    float volume = 0;
    std::vector<std::string> calls;
    std::vector<float> fadeOutMs;
    std::vector<int> soundMs;
};

class TestApp : public Application {
public:
    void _Draw(int ms) override
    {
        drawMs.push_back(ms);
        // The base drawing still runs after the time is noted, unlike _Update below, which only
        // records and keeps the real update out of these tests.
        Application::_Draw(ms);
    }
    void _Update(int ms) override { updateMs.push_back(ms); }
    void _LoadingRefreshCallback() override { ++loadingRefreshes; }

    std::vector<int> drawMs;
    std::vector<int> updateMs;
    int loadingRefreshes = 0;
};

// A shell on the null device, as appInit makes it, with the process-wide values at their start.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These variables outlive a test, so without the reset a flag left by one, such as a
        // pending movie replay, would change the next.
        m_startGame = 0;
        masterVolume = 0;
        isVideoFinish = true;
        needRePlayMovie = s_bReturnFromVideo = s_bReturnFromLoadMap = false;
        g_nScreenState = SCREEN_NORMAL;
        g_noClear = true;
        g_clearColor = 1;
        InIGM = false;
        m_bIsPlayMovie = false;
        m_IsSlideEnable = 0;
        device = talvek::createDevice(talvek::video::EDT_NULL, {800, 480}, 16, false, false, false,
                                      nullptr);
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // the device before dropping it.
        ASSERT_NE(device, nullptr);
        // The parts go in before the initialisation, so that whatever it asks of the game already
        // reaches the fake.
        application.SetParts(&parts);
        application.InitWin32(device, 0, nullptr);
        // Messages from the start-up are dropped, so log checks see only what the test itself
        // caused.
        log.clear();
    }
    void TearDown() override
    {
        if (device)
            device->drop();
    }
    // The device timer stands at `ms` when the frame starts.
    void frameAt(unsigned ms)
    {
        // The time is absolute. The shell sees the difference from the frame before, so two calls
        // are needed for a known step: 1000 and then 1040 make 40 ms.
        device->getTimer()->setTime(ms);
        application.Update();
    }
    talvek::video::IVideoDriver* driver() const { return device->getVideoDriver(); }

    testsupport::LogCapture log;
    talvek::IDevice* device = nullptr;
    // Declared before the application, the parts are destroyed after it, so the pointer given to
    // SetParts stays valid for the application's whole life.
    FakeParts parts;
    TestApp application;
};

TEST_F(ApplicationTest, InitTakesTheDeviceAndBecomesItsReceiver)
{
    EXPECT_EQ(Application::s_instance, &application);
    EXPECT_EQ(application.GetDevice(), device);
    EXPECT_EQ(application.GetVideoDriver(), driver());
    EXPECT_EQ(device->getEventReceiver(), &application);
    EXPECT_EQ(driver()->getTextureManager()->getFlags() & 1u, 0u);
    EXPECT_NE(application.GetTouchScreen(), nullptr);
    EXPECT_NE(application.GetAccelerometer(), nullptr);
    EXPECT_TRUE(isVideoFinish);
}

TEST_F(ApplicationTest, FrameTimeIsTheTimerStepWithStallsAndStandstillsAsOneHundred)
{
    // Steps from 1 to 100 pass unchanged. A step of 0 becomes 100, as does anything above 100, so
    // a stall never reaches the game as one long frame.
    struct Case {
        unsigned step;
        int frame;
    } const cases[] = {{250, 100}, {0, 100}, {40, 40}, {1, 1}, {99, 99}, {100, 100}, {101, 100}};
    unsigned now = 1000;
    // This frame only sets the starting time; its own step is not checked.
    frameAt(now);
    for (const Case& c : cases) {
        now += c.step;
        application.drawMs.clear();
        application.updateMs.clear();
        frameAt(now);
        EXPECT_EQ(application.drawMs, std::vector<int>{c.frame}) << "step " << c.step;
        EXPECT_EQ(application.updateMs, std::vector<int>{c.frame}) << "step " << c.step;
        EXPECT_EQ(application.GetFrameTime(), c.frame);
    }
}

TEST_F(ApplicationTest, TheWorldTimeScaleSlowsDrawingOnly)
{
    parts.timeScale = 0.5f;
    parts.soundManager = true;
    frameAt(1000);
    application.drawMs.clear();
    application.updateMs.clear();
    parts.soundMs.clear();
    parts.fadeOutMs.clear();
    // The step is 40 ms. Drawing and the fade-out get 40 * 0.5 = 20, while sound and the update
    // keep the full 40.
    frameAt(1040);
    EXPECT_EQ(application.drawMs, std::vector<int>{20});
    EXPECT_EQ(parts.fadeOutMs, std::vector<float>{20.0f});
    EXPECT_EQ(parts.soundMs, std::vector<int>{40});
    EXPECT_EQ(application.updateMs, std::vector<int>{40});
}

TEST_F(ApplicationTest, WithoutASoundManagerNoSoundIsUpdated)
{
    frameAt(1000);
    frameAt(1040);
    EXPECT_TRUE(parts.soundMs.empty());
}

TEST_F(ApplicationTest, AWorldPausedByAMenuStopsTheFadeOut)
{
    parts.worldPaused = true;
    frameAt(1000);
    EXPECT_TRUE(parts.fadeOutMs.empty());
    // The pause holds back the fade-out alone; the frame is still drawn.
    EXPECT_EQ(application.drawMs.size(), 1u);
}

TEST_F(ApplicationTest, TouchesAreResetOnceAnHour)
{
    // The clock is brought from microseconds to whole seconds, the unit in which m_startGame is
    // kept.
    const unsigned now = static_cast<unsigned>(talvek::os::Timer::getMicroSeconds() / 1000000);
    // A minute short of the hour: the clock may tick between reading it here and in the frame,
    // and under an emulator by more than a second.
    m_startGame = now - 3540;
    frameAt(1000);
    EXPECT_FALSE(log.contains("[App] Reset Attack icon touch info...."));
    m_startGame = now - 3600;
    frameAt(1040);
    // The frame before moved m_startGame to the current time, so this one must not reset the
    // touches again.
    frameAt(1080);
    EXPECT_EQ(parts.calls, std::vector<std::string>{"ResetAttackTouch"});
    EXPECT_TRUE(log.contains("[App] Reset Attack icon touch info...."));
    EXPECT_GE(m_startGame, now);
    // One second is allowed for a tick of the clock since it was read. If m_startGame were smaller
    // than now, the unsigned difference would wrap to a huge number and fail here as well.
    EXPECT_LE(m_startGame - now, 1u);
}

TEST_F(ApplicationTest, OrientationTurnsOnlyInMenusAndWhenAllowed)
{
    // A turn needs a menu state or an open in-game menu, the permission to rotate, and slide
    // controls switched off. "Gameplay" alone is refused, but with the in-game menu open it turns.
    // The last case asks for 0 and so stays there.
    struct Case {
        const char* state;
        bool inGameMenu;
        bool canRotate;
        int slide;
        int asked;
        int expected;
    } const cases[] = {
        {"MainMenu", false, true, 0, 1, 1},  {"Splash", false, true, 0, 1, 1},
        {"Loading", false, true, 0, 1, 1},   {"Gameplay", false, true, 0, 1, 0},
        {"Gameplay", true, true, 0, 1, 1},   {nullptr, false, true, 0, 1, 0},
        {"MainMenu", false, false, 0, 1, 0}, {"MainMenu", false, true, 1, 1, 0},
        {"MainMenu", false, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        application.SetOrientation(0);
        parts.stateName = "MainMenu";
        parts.canAutoRotate = true;
        m_IsSlideEnable = 0;
        InIGM = false;
        // The settings left by the case before may have refused the first call, so the orientation
        // is put back to 0 again once turning is allowed.
        application.SetOrientation(0);

        parts.stateName = c.state;
        InIGM = c.inGameMenu;
        parts.canAutoRotate = c.canRotate;
        m_IsSlideEnable = c.slide;
        application.SetOrientation(c.asked);
        // GetOrientation answers 0 while the slide controls are on. Without switching them off
        // first, the slide case would pass even if SetOrientation had turned the screen.
        m_IsSlideEnable = 0;
        EXPECT_EQ(application.GetOrientation(), c.expected) << (c.state ? c.state : "no state");
    }
}

TEST_F(ApplicationTest, SlideControlsReportTheNormalOrientation)
{
    parts.stateName = "MainMenu";
    application.SetOrientation(1);
    // The slide controls hide the orientation only from the reader: the stored 1 comes back as
    // soon as they are off.
    m_IsSlideEnable = 1;
    EXPECT_EQ(application.GetOrientation(), 0);
    m_IsSlideEnable = 0;
    EXPECT_EQ(application.GetOrientation(), 1);
}

TEST_F(ApplicationTest, PauseSavesTheMasterVolumeAndResumeRestoresIt)
{
    parts.soundManager = true;
    parts.stateName = "Gameplay";
    // The second round uses another volume, so a value saved once and never renewed would be
    // caught.
    for (float volume : {1.0f, 0.5f}) {
        parts.calls.clear();
        parts.volume = volume;
        application.Pause();
        EXPECT_TRUE(application.IsPaused());
        EXPECT_EQ(parts.volume, 0.0f);
        EXPECT_EQ(masterVolume, volume);
        // The volume must be read and saved before it is set to 0, and the sound is silenced
        // before its context goes. Resuming brings back volume, context and state in that order,
        // and lets the sounds run last.
        EXPECT_EQ(parts.calls,
                  (std::vector<std::string>{"SetMasterVolume 0.000000", "DeactivateSoundContext",
                                            "PauseCurrentState"}));
        parts.calls.clear();
        application.Resume();
        EXPECT_FALSE(application.IsPaused());
        EXPECT_EQ(parts.volume, volume);
        EXPECT_EQ(parts.calls,
                  (std::vector<std::string>{"SetMasterVolume " + std::to_string(volume),
                                            "ActivateSoundContext", "ResumeCurrentState",
                                            "ResumeAllSounds -1"}));
    }
    EXPECT_TRUE(log.contains("[Application] Game Pause .... "));
    EXPECT_TRUE(log.contains("[Application] Game Resume .... "));
    EXPECT_TRUE(log.contains("State resume............."));
}

TEST_F(ApplicationTest, SoundsStayPausedWhileAnInGameMenuIsOpen)
{
    parts.soundManager = true;
    parts.stateName = "Gameplay";
    parts.volume = 1.0f;
    application.Pause();
    parts.calls.clear();
    // The menu opens between pause and resume. The list below differs from a plain resume only in
    // lacking the final ResumeAllSounds.
    InIGM = true;
    application.Resume();
    EXPECT_EQ(parts.calls,
              (std::vector<std::string>{"SetMasterVolume 1.000000", "ActivateSoundContext",
                                        "ResumeCurrentState"}));
}

TEST_F(ApplicationTest, ResumeWithoutPauseDoesNothing)
{
    parts.soundManager = true;
    parts.stateName = "Gameplay";
    // The application was never paused, so the call must return before it logs or touches the
    // volume.
    application.Resume();
    EXPECT_TRUE(parts.calls.empty());
    EXPECT_FALSE(log.contains("[Application] Game Resume .... "));
}

TEST_F(ApplicationTest, TheStateIsNotPausedUnderTheSpinnerNorResumedAfterAVideo)
{
    parts.stateName = "Gameplay";
    g_nScreenState = SCREEN_BUSY;
    application.Pause();
    EXPECT_TRUE(parts.calls.empty());
    g_nScreenState = SCREEN_NORMAL;
    s_bReturnFromVideo = true;
    application.Resume();
    EXPECT_TRUE(parts.calls.empty());
    // The resume uses the flag up, so it holds back the state for one resume only.
    EXPECT_FALSE(s_bReturnFromVideo);
    EXPECT_FALSE(log.contains("State resume............."));
}

TEST_F(ApplicationTest, PauseClearsTheTouchScreensKeys)
{
    talvek::SEvent key;
    key.EventType = talvek::EET_KEY_INPUT_EVENT;
    key.KeyInput = {4, true};
    application.onEvent(key);
    // The key must be seen as down first, or the check after the pause would prove nothing.
    ASSERT_TRUE(application.GetTouchScreen()->GetKeyPress(TouchScreenBase::KEY_PRESS_BACK));
    application.Pause();
    EXPECT_FALSE(application.GetTouchScreen()->GetKeyPress(TouchScreenBase::KEY_PRESS_BACK));
}

TEST_F(ApplicationTest, AMovieRequestWaitsForTheHostAndFinishesAtOnce)
{
    // The fixture starts with this set to true, so it is cleared here to show that PlayMovie
    // itself sets it.
    isVideoFinish = false;
    application.PlayMovie("data/movies/intro.mp4", true, true);
    EXPECT_TRUE(m_bIsPlayMovie);
    EXPECT_STREQ(m_pMovieName, "data/movies/intro.mp4");
    EXPECT_TRUE(m_enableSkip);
    EXPECT_TRUE(s_bReturnFromVideo);
    EXPECT_TRUE(isVideoFinish) << "the in-engine player stops at once";
    EXPECT_FALSE(movieLoaded);
}

TEST_F(ApplicationTest, AMovieReadyDuringThePauseReplaysAtTheResume)
{
    application.PlayMovie("data/movies/intro.mp4", false, false);
    // The player finishes at once, so the flag is put back by hand to stand for a movie still
    // running when the pause comes.
    isVideoFinish = false;
    parts.stateName = "Gameplay";
    application.Pause();
    EXPECT_TRUE(parts.calls.empty()) << "a playing movie keeps the state as it is";
    // A movie that becomes ready while the application is paused is only marked. The resume then
    // plays it again and clears the mark.
    application.OnMovieStateChange(nullptr, EPXL_MOVIE_READY);
    EXPECT_TRUE(needRePlayMovie);
    application.Resume();
    EXPECT_FALSE(needRePlayMovie);
    EXPECT_TRUE(isVideoFinish) << "the replayed movie stops at once";
    EXPECT_TRUE(parts.calls.empty()) << "nothing else resumes";
}

TEST_F(ApplicationTest, ALoadedMovieIsNotReplayed)
{
    application.PlayMovie("data/movies/intro.mp4", false, false);
    isVideoFinish = false;
    application.Pause();
    application.OnMovieStateChange(nullptr, EPXL_MOVIE_LOADED);
    EXPECT_TRUE(movieLoaded);
    // The same event asked for a replay in the test before. Here the loaded event came first, so
    // the movie needs none.
    application.OnMovieStateChange(nullptr, EPXL_MOVIE_READY);
    EXPECT_FALSE(needRePlayMovie);
    application.OnMovieStateChange(nullptr, EPXL_MOVIE_FINISHED);
    EXPECT_TRUE(isVideoFinish);
}

TEST_F(ApplicationTest, AMoviePathThatDoesNotFitIsRefused)
{
    std::strcpy(m_pMovieName, "earlier.mp4");
    // 127 characters are the longest accepted; one more must be refused whole and not cut short.
    const std::string longest(127, 'm');
    application.PlayMovie(longest.c_str(), false, false);
    EXPECT_EQ(m_pMovieName, longest);
    // The flag is cleared after the accepted request, so a refused one that still started a movie
    // would show.
    m_bIsPlayMovie = false;
    const std::string tooLong(128, 'n');
    application.PlayMovie(tooLong.c_str(), false, false);
    application.PlayMovie(nullptr, false, false);
    EXPECT_FALSE(m_bIsPlayMovie);
    EXPECT_EQ(m_pMovieName, longest);
    EXPECT_TRUE(
        log.contains("Application::PlayMovie: refused a movie path of 128 bytes (at most 127)"));
    EXPECT_TRUE(
        log.contains("Application::PlayMovie: refused a movie path of 0 bytes (at most 127)"));
}

TEST_F(ApplicationTest, ALanguageChangeLoadsTextsAndFontsOnce)
{
    EXPECT_TRUE(application.ChangeLanguage(LANGUAGE_DE));
    EXPECT_EQ(parts.settingsLanguage, LANGUAGE_DE);
    EXPECT_EQ(parts.fontsLanguage, LANGUAGE_DE);
    EXPECT_EQ(StringMgr::Get()->getCurrentLanguage(), LANGUAGE_DE);
    // Both are set back to -1, so any further load for the language already in use would show,
    // whether through ChangeLanguage or LoadLanguage.
    parts.settingsLanguage = parts.fontsLanguage = -1;
    EXPECT_FALSE(application.ChangeLanguage(LANGUAGE_DE));
    application.LoadLanguage(LANGUAGE_DE);
    EXPECT_EQ(parts.settingsLanguage, -1);
    EXPECT_EQ(parts.fontsLanguage, -1);
    for (int outside : {-1, 12, 1000}) {
        EXPECT_FALSE(application.ChangeLanguage(outside));
        EXPECT_TRUE(
            log.contains("Application::ChangeLanguage: no language " + std::to_string(outside)));
    }
    EXPECT_EQ(parts.settingsLanguage, -1);
}

TEST_F(ApplicationTest, ResourcePathsJoinTheDataRoot)
{
    std::strcpy(m_gAppPath, "/data/root/");
    // The join adds a slash of its own, so a root that already ends in one gives two.
    EXPECT_STREQ(application.GetResourcePath("data/BackgroundInt.vht"),
                 "/data/root//data/BackgroundInt.vht");
    const std::string tooLong(600, 'p');
    // A path too long for the result gives an empty string and not a shortened path that could
    // name another file.
    EXPECT_STREQ(application.GetResourcePath(tooLong.c_str()), "");
    EXPECT_STREQ(application.GetResourcePath(nullptr), "");
}

TEST_F(ApplicationTest, TheViewportIsTheDrivers)
{
    EXPECT_EQ(application.GetViewPortWidth(), 800);
    EXPECT_EQ(application.GetViewPortHeight(), 480);
    // The screen size stays at the class's constants, while the viewport follows the 800 by 480
    // device.
    EXPECT_EQ(application.GetScreenWidth(), Application::kDefaultScreenWidth);
    EXPECT_EQ(application.GetScreenHeight(), Application::kDefaultScreenHeight);
}

TEST_F(ApplicationTest, LongLoadsRefreshThroughTheInstance)
{
    // The callback is static and reaches the object through s_instance, which the initialisation
    // set to this application.
    Application::LoadingRefreshCallback();
    Application::LoadingRefreshCallback();
    EXPECT_EQ(application.loadingRefreshes, 2);
}

TEST(ApplicationWithoutDevice, UpdatesAndAnswersWithoutCrashing)
{
    TestApp application;
    // Without a device there is no timer, video driver or touch screen, and no parts are set
    // either, so the calls that follow must each cope without them.
    application.Init(nullptr);
    application.Update();
    application.Update();
    application.SetOrientation(1);
    application.Pause();
    application.Resume();
    EXPECT_EQ(application.GetViewPortWidth(), 0);
    talvek::SEvent touch;
    touch.EventType = talvek::EET_POINTER_INPUT_EVENT;
    touch.PointerInput = {0, 10, 10, talvek::EPIE_PRESSED};
    EXPECT_FALSE(application.onEvent(touch)) << "no touch screen";
    // With no timer to measure a step, both frames get the 100 ms that a standstill gets.
    EXPECT_EQ(application.drawMs, (std::vector<int>{100, 100}));
}

}  // namespace
