// The entries that start and drive the game, as the host calls them on the real VM: start-up,
// frames, pause and resume, the texture reload after a lost GL context, movie requests, input
// posting and orientation. The device is the null driver's, so that the entries' order is seen
// apart from GL (tests/game/gles runs the game on the GL ES 2.0 driver); the game's data root
// holds the kit's top-level state graph, whose states are stand-ins.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "JniTestSupport.h"
#include "generic/core/Application.h"
#include "generic/texts/StringMgr.h"
#include "jni/AppLayer.h"
#include "jni/HostCalls.h"
#include "menus/Hud/HudStructs.h"
#include "menus/Hud/HudWidget.h"
#include "menus/Hud/MenuGlobals.h"
#include "states/StandInState.h"
#include "talvek/IDevice.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/GlesContext.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

extern "C" {
jint JNI_OnLoad(JavaVM*, void*);
// The last two numbers are the screen's width and height: 0, 800, 480 starts a game of 800 x 480.
void ZQM(GameRenderer_nativeInit)(JNIEnv*, jclass, jint, jint, jint);
void ZQM(GameRenderer_nativeRender)(JNIEnv*, jclass);
void ZQM(GameRenderer_nativeDone)(JNIEnv*, jclass);
void ZQM(GameGLSurfaceView_nativePause)(JNIEnv*, jclass);
void ZQM(GameGLSurfaceView_nativeResume)(JNIEnv*, jclass);
void ZQM(GameGLSurfaceView_nativeOnTouch)(JNIEnv*, jclass, jint, jint, jint, jint);
void ZQM(Game_nativeOnTouchGame)(JNIEnv*, jclass, jint, jint, jint, jint);
void ZQM(Game_nativeOnKeyDown)(JNIEnv*, jclass, jint);
void ZQM(Game_nativeOnKeyUp)(JNIEnv*, jclass, jint);
void ZQM(Game_nativeTouchPadPressed)(JNIEnv*, jclass, jint, jint, jint);
void ZQM(Game_nativeTouchPadMoved)(JNIEnv*, jclass, jint, jint, jint);
void ZQM(Game_nativeTouchPadReleased)(JNIEnv*, jclass, jint, jint, jint);
void ZQM(Game_nativeOrientation)(JNIEnv*, jclass, jint, jfloat, jint);
}

namespace {

using jnitest::takeCalls;

// Android's KEYCODE_BACK.
constexpr int kKeyBack = 4;
// Compared as a whole line by count(), so it must match the logged text exactly.
const char* const kContextLostLine = "[appUpdate] Context was lost. Re-init all textures...";

// The game's parts as far as a frame shows them: the frames drawn, and whether the host could
// interrupt while one ran.
struct FrameParts : ApplicationParts {
    void UpdateAndRenderEffects(int) override
    {
        ++frames;
        // Asked from inside the frame, which is the one moment when the answer should be 0.
        interruptibleInFrame = ZQM(Game_nativeCanInterrupt)(env, nullptr);
    }
    const char* CurrentStateName() override { return "Gameplay"; }
    void ResumeCurrentState() override { ++stateResumes; }

    // Must belong to the thread that runs the frame; the test with a renderer thread exchanges it
    // for that reason.
    JNIEnv* env = nullptr;
    int frames = 0;
    int stateResumes = 0;
    // Starts at neither 0 nor 1, so a frame that never ran cannot pass for an answer.
    jint interruptibleInFrame = -1;
};

// The host has started the game (once per process, as on a phone) on the null device; each
// test begins between frames, not paused, with no context loss pending.
class RunningGameTest : public jnitest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // A skip in the base SetUp returns to this function and does not end it, so the missing
        // environment has to be noticed here.
        if (!env)
            return;
        initAll();
        // Has to be set before the renderer init below, which creates the device from it.
        SetAppDriverType(talvek::video::EDT_NULL);
        // The game outlives the fixture, so just the first test of a process builds the data root
        // and starts it; later ones find it alive.
        if (!g_appAlive) {
            ASSERT_EQ(testsupport::runCommand(std::string(DATABUILD_TOOL) + " gameroot " +
                                              testsupport::shellQuote(gameRoot().path())),
                      0);
            // The start-up takes its data root from this variable. It is removed right after, so
            // that it does not leak into tests that expect the default path.
            setenv(kDataRootVariable, gameRoot().path().c_str(), 1);
            ZQM(GameRenderer_nativeInit)(env, nullptr, 0, 800, 480);
            unsetenv(kDataRootVariable);
            // The first frame loads the settings and enters the game's first state; the tests
            // begin after it.
            if (::device)
                ZQM(GameRenderer_nativeRender)(env, nullptr);
        }
        ASSERT_NE(app, nullptr);
        if (!::device)
            GTEST_SKIP() << "an earlier test of this process started the game without a device";
        // These globals outlive a test. Whatever the previous one left in them, such as a pending
        // resume or a half-done texture reload, would change what the next frame does.
        g_appPaused = 0;
        m_timerForResume = 0;
        mbOGLLostContext = 0;
        countTexture = 0;
        initialized = 0;
        NeedResetControl = 0;
        m_IsSlideEnable = 0;
        m_IsRightTouchPad = 0;
        InIGM = false;
        parts.env = env;
        // The game now points into this fixture, so TearDown has to take the parts away before the
        // fixture is destroyed.
        app->SetParts(&parts);
        if (app->IsPaused())
            app->Resume();
        // The log, the queued touches and the recorded calls are emptied last, so that the
        // preparation above leaves no trace in what a test counts.
        log.clear();
        touches().Reset();
        takeCalls();
    }
    void TearDown() override
    {
        if (app)
            app->SetParts(nullptr);
        HostTest::TearDown();
    }
    // Calls the render entry once and returns how often the game was updated in it: 1 for a normal
    // frame, 0 for one spent on a pause, a resume or the reload of a texture.
    int render()
    {
        const int frames = parts.frames;
        ZQM(GameRenderer_nativeRender)(env, nullptr);
        return parts.frames - frames;
    }
    int count(const std::string& line) const
    {
        int n = 0;
        for (const std::string& text : log.texts())
            n += text == line;
        return n;
    }
    TouchScreenWin32& touches() const { return *app->GetTouchScreen(); }
    // The data root of the process's game: the kit's top-level state graph alone.
    static const testsupport::TempDir& gameRoot()
    {
        // Static because the game started once for the process keeps its data root; a directory
        // owned by one fixture would vanish under the later tests.
        static const testsupport::TempDir root;
        return root;
    }
    static int registeredTextures()
    {
        return static_cast<int>(
            ::device->getVideoDriver()->getTextureManager()->getTextures().size());
    }

    FrameParts parts;
};

// Uses no fixture, since the running game's fixture would start the game. A started game is not
// taken down again in this process, so the test skips itself when it comes too late.
TEST(GameBeforeStart, FramesInputAndPauseDoNothing)
{
    REQUIRE_JAVA_VM();
    if (g_appAlive)
        GTEST_SKIP() << "the game started earlier in this process";
    JNIEnv* env = testsupport::javaEnv();
    // Drops the VM's earlier output, so that the search for JNI complaints at the end covers these
    // entries alone.
    testsupport::takeJavaVmOutput();
    EXPECT_EQ(appUpdate(), 0);
    ZQM(GameRenderer_nativeRender)(env, nullptr);
    ZQM(GameGLSurfaceView_nativePause)(env, nullptr);
    ZQM(GameGLSurfaceView_nativeResume)(env, nullptr);
    ZQM(Game_nativeOnTouchGame)(env, nullptr, 1, 10, 10, 0);
    ZQM(Game_nativeOnKeyDown)(env, nullptr, kKeyBack);
    ZQM(Game_nativeOnKeyUp)(env, nullptr, kKeyBack);
    ZQM(Game_nativeTouchPadPressed)(env, nullptr, 1, 2, 3);
    ZQM(Game_nativeTouchPadMoved)(env, nullptr, 1, 2, 3);
    ZQM(Game_nativeTouchPadReleased)(env, nullptr, 1, 2, 3);
    ZQM(Game_nativeOrientation)(env, nullptr, 0, 100.0f, 0);
    ZQM(GameRenderer_nativeDone)(env, nullptr);
    EXPECT_EQ(appUpdate(), 0);
    EXPECT_EQ(app, nullptr);
    EXPECT_EQ(::device, nullptr);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_FALSE(testsupport::hasJniComplaint(testsupport::takeJavaVmOutput()));
}

// Covers the state between not started and running: the application object exists and the game
// counts as alive, but there is no device. Frames and input have to check for the device itself.
TEST(GameBeforeStart, WithoutADeviceTheGameStaysStill)
{
    REQUIRE_JAVA_VM();
    if (g_appAlive)
        GTEST_SKIP() << "the game started earlier in this process";
    JNIEnv* env = testsupport::javaEnv();
    testsupport::LogCapture log;
    // The GL ES driver asked for by default does not exist yet here: no device.
    ZQM(GameRenderer_nativeInit)(env, nullptr, 0, 800, 480);
    EXPECT_TRUE(log.contains("appInit: no device (driver type 1); the game does not run"));
    // Alive even though creating the device failed, so a further init takes the path of a running
    // game instead of starting again.
    EXPECT_EQ(g_appAlive, 1);
    EXPECT_EQ(::device, nullptr);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetScreenWidth(), 800);
    EXPECT_EQ(appUpdate(), 0);
    // Pretends that the menu is loaded. Otherwise the input would be dropped for that reason and
    // would never meet the missing device.
    initialized = 1;
    appOnTouch(1, 10, 10, 0);
    appOnKeyDown(kKeyBack);
    appOnKeyUp(kKeyBack);
    notifyTouchPadPress(1, 2, 3);
    // The second init asks for a reload of textures that no device holds; the frames after it must
    // still do nothing.
    ZQM(GameRenderer_nativeInit)(env, nullptr, 0, 800, 480);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(appUpdate(), 0);
    initialized = 0;
    EXPECT_FALSE(env->ExceptionCheck());
    // Later tests of this process start the game again, on the null device.
    g_appAlive = 0;
}

TEST_F(RunningGameTest, StartUpMakesTheGameOnTheDevice)
{
    EXPECT_EQ(app, Application::s_instance);
    EXPECT_EQ(app->GetDevice(), ::device);
    EXPECT_EQ(::device->getEventReceiver(), app);
    EXPECT_EQ(app->GetScreenWidth(), 800);
    EXPECT_EQ(app->GetScreenHeight(), 480);
    EXPECT_EQ(s_windowWidth, 800);
    EXPECT_EQ(s_windowHeight, 480);
    // The environment of the thread that called the renderer init is kept in this global.
    EXPECT_EQ(mEnv, env);
    // The stand-in state asks for its textures, but the null driver makes none.
    EXPECT_EQ(registeredTextures(), 0);
    talvek::video::SColor clear;
    EXPECT_TRUE(app->GetClearColor(clear));
    EXPECT_EQ(clear.color, StandInState::kClearColour);
}

TEST_F(RunningGameTest, AFrameRunsTheGameAndTheHostMayInterruptOnlyBetweenFrames)
{
    EXPECT_EQ(ZQM(Game_nativeCanInterrupt)(env, game()), 1);
    EXPECT_EQ(render(), 1);
    EXPECT_EQ(parts.interruptibleInFrame, 0);
    EXPECT_EQ(ZQM(Game_nativeCanInterrupt)(env, game()), 1);
    // appUpdate answers 1 for a frame that ran and 0 for one that did not.
    EXPECT_EQ(appUpdate(), 1);
}

TEST_F(RunningGameTest, PausedFramesDoNothingAndTheFirstAfterResumeOnlyResumes)
{
    ZQM(GameGLSurfaceView_nativePause)(env, nullptr);
    // The line shows the state found on entry, before it is changed: 0 for the first pause, 1 for
    // the second.
    EXPECT_TRUE(log.contains("[appPause] Pause state: 0..."));
    EXPECT_TRUE(app->IsPaused());
    ZQM(GameGLSurfaceView_nativePause)(env, nullptr);
    EXPECT_TRUE(log.contains("[appPause] Pause state: 1..."));
    // The second pause reaches the log line of the entry but does not pause the application again.
    EXPECT_EQ(count("[Application] Game Pause .... "), 1);
    EXPECT_EQ(appUpdate(), 0);
    EXPECT_EQ(render(), 0);

    // Set by hand to show that the resume clears it.
    m_isInZeq = 1;
    ZQM(GameGLSurfaceView_nativeResume)(env, nullptr);
    EXPECT_TRUE(log.contains("[appResume] App state: 1..."));
    EXPECT_EQ(m_isInZeq, 0);
    // The entry merely schedules the resume. The next frame carries it out and draws nothing, and
    // the frame after that is the first to update the game.
    EXPECT_EQ(m_timerForResume, 1);
    EXPECT_TRUE(app->IsPaused()) << "the resume work waits for the next frame";
    EXPECT_EQ(render(), 0);
    EXPECT_FALSE(app->IsPaused());
    EXPECT_EQ(parts.stateResumes, 1);
    EXPECT_TRUE(log.contains("[Application] Game Resume .... "));
    EXPECT_EQ(render(), 1);
}

TEST_F(RunningGameTest, AResumeWithoutPauseChangesNothing)
{
    ZQM(GameGLSurfaceView_nativeResume)(env, nullptr);
    // The resume schedules its work only after a pause. A timer started here would cost the game a
    // frame, and the next line shows that it does not.
    EXPECT_EQ(m_timerForResume, 0);
    EXPECT_EQ(render(), 1);
}

// After a second renderer init the frames unload every texture, reload one a frame and resume
// on the frame after the last: one frame more than there are textures (none on the null driver).
TEST_F(RunningGameTest, ALostContextReloadsOneTextureAFrameThenResumes)
{
    const int textures = registeredTextures();
    ZQM(GameGLSurfaceView_nativePause)(env, nullptr);
    ZQM(GameRenderer_nativeInit)(env, nullptr, 0, 800, 480);
    // The second init just marks the context as lost and rewinds the counter; the textures are
    // dealt with by the frames that follow.
    EXPECT_EQ(mbOGLLostContext, 1);
    EXPECT_EQ(countTexture, 0);
    ZQM(GameGLSurfaceView_nativeResume)(env, nullptr);

    EXPECT_EQ(render(), 1) << "the frame of the unload updates the game once";
    EXPECT_EQ(iNumberOfTexture, textures);
    int frames = 1;
    // With two textures, the unload frame leaves the counter at 1, the loop runs for counters 1
    // and 2, and frames ends at 3. With none, as on the null driver, the first frame does
    // everything and the loop is not entered. The bound on frames keeps a recovery that never ends
    // from hanging the test.
    while (mbOGLLostContext == 1 && frames <= textures) {
        EXPECT_EQ(countTexture, frames);
        EXPECT_EQ(render(), 0);
        ++frames;
    }
    EXPECT_EQ(frames, textures + 1);
    EXPECT_EQ(mbOGLLostContext, 0);
    // -1 marks that no reload is running, in contrast to the 0 that the init sets to begin one.
    EXPECT_EQ(countTexture, -1);
    EXPECT_EQ(count(kContextLostLine), 1);
    EXPECT_FALSE(app->IsPaused());
    EXPECT_EQ(parts.stateResumes, 1);
    EXPECT_EQ(render(), 1);
    // Still one, so the frame after the recovery has not started it again.
    EXPECT_EQ(count(kContextLostLine), 1);
}

TEST_F(RunningGameTest, ALostContextWithoutPauseRecoversToo)
{
    ZQM(GameRenderer_nativeInit)(env, nullptr, 0, 800, 480);
    // Here the init itself schedules the resume, since no pause and resume of the host will do so.
    EXPECT_EQ(m_timerForResume, 1);
    int frames = 0;
    // Without textures the condition 0 <= 0 lets one frame run, which gives the expected 0 + 1.
    while (mbOGLLostContext == 1 && frames <= registeredTextures()) {
        render();
        ++frames;
    }
    EXPECT_EQ(mbOGLLostContext, 0);
    EXPECT_EQ(frames, registeredTextures() + 1);
    EXPECT_EQ(count(kContextLostLine), 1);
    EXPECT_EQ(parts.stateResumes, 0) << "nothing was paused";
    EXPECT_EQ(render(), 1);
}

// With fewer than 50 textures unloaded the background is only a transparent black clear (the
// picture itself is the background's own test); its program builds and is released after.
TEST_F(RunningGameTest, TheStartUpBackgroundClearsWhileFewTexturesReload)
{
    // The device is the null driver's, but the background draws with GL directly and therefore
    // needs a real context.
    REQUIRE_GLES_CONTEXT(gl);
    ZQM(GameRenderer_nativeResize)(env, nullptr, 800, 480);
    // White first, so that the transparent black expected later cannot be mistaken for a buffer
    // that nobody cleared.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(gl.pixel(400, 300), 0xFFFFFFFFu);
    ZQM(GameRenderer_nativeInit)(env, nullptr, 0, 800, 480);
    while (mbOGLLostContext == 1)
        render();
    // All four channels are 0, alpha included.
    EXPECT_EQ(gl.pixel(400, 300), 0u);
    EXPECT_EQ(count(kContextLostLine), 1);
    EXPECT_FALSE(log.contains("IntBackground: the shaders do not build"));
    // Still current, so GL only marks it.
    GLint program = 0;
    // GL keeps a deleted program until it is no longer in use. The current program can therefore
    // still be queried, and its delete status shows that the release was asked for.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    ASSERT_NE(program, 0);
    GLint deleted = GL_FALSE;
    glGetProgramiv(static_cast<GLuint>(program), GL_DELETE_STATUS, &deleted);
    EXPECT_EQ(deleted, GL_TRUE) << "the background's program is deleted";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RunningGameTest, AMovieRequestReachesTheHostAfterTheFrame)
{
    app->PlayMovie("data/movie/intro.mp4", false, true);
    // PlayMovie just stores the request; the call to the host comes with the next frame.
    EXPECT_EQ(takeCalls(), "");
    render();
    EXPECT_EQ(takeCalls(), "main: playVideo(data/movie/intro.mp4)");
    // The request is used up by that frame, so the one after it does not start the movie again.
    EXPECT_FALSE(m_bIsPlayMovie);
    render();
    EXPECT_EQ(takeCalls(), "");
}

// As the host runs it: the class inits on the main thread, the renderer on "GLThread"; the
// game's calls into Java from a frame run on the renderer thread's own environment.
TEST_F(RunningGameTest, TheRendererRunsOnItsOwnThread)
{
    // Requested on the main thread but carried out by a frame on the other one, so the thread name
    // in the record shows whose environment made the call.
    app->PlayMovie("data/movie/outro.mp4", false, false);
    std::thread renderer([this] {
        JNIEnv* glEnv = nullptr;
        JavaVMAttachArgs arguments{JNI_VERSION_1_4, const_cast<char*>("GLThread"), nullptr};
        ASSERT_EQ(testsupport::javaVm()->AttachCurrentThread(reinterpret_cast<void**>(&glEnv),
                                                             &arguments),
                  JNI_OK);
        ZQM(GameRenderer_nativeResize)(glEnv, nullptr, 854, 480);
        // The frame calls an entry with parts.env, and the main thread's environment must not be
        // used here.
        parts.env = glEnv;
        ZQM(GameRenderer_nativeRender)(glEnv, nullptr);
        EXPECT_FALSE(glEnv->ExceptionCheck());
        testsupport::javaVm()->DetachCurrentThread();
    });
    renderer.join();
    // glEnv became invalid with the detach, so the main thread's environment goes back before
    // anything else uses the parts.
    parts.env = env;
    EXPECT_EQ(parts.frames, 1);
    EXPECT_EQ(parts.interruptibleInFrame, 0);
    EXPECT_EQ(ZQM(Game_nativeCanInterrupt)(env, game()), 1);
    EXPECT_EQ(takeCalls(), "GLThread: playVideo(data/movie/outro.mp4)");
    EXPECT_EQ(s_windowWidth, 854);
    // The main thread's calls must still go through its own environment after the renderer has
    // made calls of its own.
    nativeSendAppBackground();
    EXPECT_EQ(takeCalls(), "main: sendAppToBackground()");
}

TEST_F(RunningGameTest, TouchesBecomePointerEventsOnceTheMenuIsLoaded)
{
    // The entry logs the touch before it decides to drop it, so the log line alone does not prove
    // that the game received it.
    ZQM(Game_nativeOnTouchGame)(env, nullptr, 1, 100, 200, 3);
    EXPECT_TRUE(log.contains("x 100, Y 200"));
    EXPECT_EQ(touches().QueuedEvents(), 0) << "dropped before the menu";
    // In these tests this global stands for the loaded menu; touches and keys reach the touch
    // screen once it is 1.
    initialized = 1;
    // Pressed, moved and released touches of any pointer reach the game's touch screen.
    struct Case {
        // 0, 1 and 2 are the actions that become events; 3, -1 and 5 are refused without a trace
        // in the queue.
        int action;
        // Taken as it comes: negative and very large numbers are queued like small ones.
        int pointer;
        bool posted;
    } const cases[] = {
        {1, 3, true},       {2, 3, true},  {0, 3, true},   {1, -7, true},
        {2, 1 << 30, true}, {3, 0, false}, {-1, 0, false}, {5, 0, false},
    };
    for (const Case& c : cases) {
        log.clear();
        const int queued = touches().QueuedEvents();
        ZQM(GameGLSurfaceView_nativeOnTouch)(env, nullptr, c.action, 100, 200, c.pointer);
        EXPECT_EQ(touches().QueuedEvents() - queued, c.posted ? 1 : 0) << c.action;
        EXPECT_EQ(log.contains("flag = 1"), c.action == 1) << c.action;
    }
    touches().Reset();
}

TEST_F(RunningGameTest, SlideControlsHoldTouchesUntilTheMainMenuHasFinished)
{
    initialized = 1;
    // With this at 1, a value of 0 in m_IsRightTouchPad holds the touch back and -1 lets it
    // through, although the menu counts as loaded in both cases.
    m_IsSlideEnable = 1;
    m_IsRightTouchPad = 0;
    appOnTouch(1, 5, 6, 0);
    EXPECT_EQ(touches().QueuedEvents(), 0);
    m_IsRightTouchPad = -1;
    appOnTouch(1, 5, 6, 0);
    EXPECT_EQ(touches().QueuedEvents(), 1);
    touches().Reset();
}

TEST_F(RunningGameTest, KeysReachTheTouchScreenOnceTheMenuIsLoaded)
{
    ZQM(Game_nativeOnKeyDown)(env, nullptr, kKeyBack);
    // As with touches, the key is logged even when it is then dropped.
    EXPECT_TRUE(log.contains("DOWN  4 "));
    EXPECT_FALSE(touches().GetKeyPress(TouchScreenBase::KEY_PRESS_BACK));
    initialized = 1;
    ZQM(Game_nativeOnKeyDown)(env, nullptr, kKeyBack);
    EXPECT_TRUE(touches().GetKeyPress(TouchScreenBase::KEY_PRESS_BACK));
    ZQM(Game_nativeOnKeyUp)(env, nullptr, kKeyBack);
    EXPECT_TRUE(log.contains("UP 4 "));
    // Numbers below, inside and far above the usual key codes; a code the game does not know must
    // be ignored on press and on release.
    for (int unknown : {-1, 0, 9999, 1 << 20}) {
        ZQM(Game_nativeOnKeyDown)(env, nullptr, unknown);
        ZQM(Game_nativeOnKeyUp)(env, nullptr, unknown);
    }
    touches().ClearKeyPresses();
}

TEST_F(RunningGameTest, TheLockKeyOnlySetsItsFlag)
{
    initialized = 1;
    g_lockPressed = 0;
    appOnKeyDown(225);
    EXPECT_EQ(g_lockPressed, 1);
    // The press ends at its flag and does not reach the touch screen, even though the menu is
    // loaded.
    EXPECT_FALSE(touches().IsAnyKey());
    ZQM(GameGLSurfaceView_nativePause)(env, nullptr);
    ZQM(GameGLSurfaceView_nativeResume)(env, nullptr);
    // The flag is cleared by the resume work, which runs in this frame and not in the resume
    // entry.
    render();
    EXPECT_EQ(g_lockPressed, 0) << "cleared by the resume";
}

TEST_F(RunningGameTest, TheConfirmKeyAndResetControl)
{
    // Key 23, Android's KEYCODE_DPAD_CENTER. Its flags are kept even before the menu is loaded, as
    // initialized is still 0 here.
    appOnKeyDown(23);
    EXPECT_EQ(isNotMove, 1);
    EXPECT_EQ(isPressConfirm, 1);
    // The touch itself is dropped before the menu, yet it still ends the centre key's state.
    appOnTouch(1, 1, 1, 0);
    EXPECT_EQ(isNotMove, 0);
    appOnKeyUp(23);
    EXPECT_EQ(isPressConfirm, 0);

    initialized = 1;
    // These keys reset the controls on their press, whereas the confirm key further down waits for
    // its release.
    for (int key : {227, 102, 103}) {
        // Back is held down first, so that the reset has a key state to clear.
        appOnKeyDown(kKeyBack);
        ASSERT_TRUE(touches().GetKeyPress(TouchScreenBase::KEY_PRESS_BACK));
        NeedResetControl = 1;
        appOnKeyDown(key);
        EXPECT_EQ(NeedResetControl, 0) << key;
        EXPECT_FALSE(touches().GetKeyPress(TouchScreenBase::KEY_PRESS_BACK)) << key;
        appOnKeyUp(key);
    }
    appOnKeyDown(kKeyBack);
    NeedResetControl = 1;
    // The flag must survive the press of the centre key; the release below clears it together with
    // the held keys.
    appOnKeyDown(23);
    EXPECT_EQ(NeedResetControl, 1) << "a confirm press does not reset";
    appOnKeyUp(23);
    EXPECT_EQ(NeedResetControl, 0);
    EXPECT_EQ(isNotMove, 0);
    EXPECT_FALSE(touches().GetKeyPress(TouchScreenBase::KEY_PRESS_BACK));
}

TEST_F(RunningGameTest, OrientationReportsAskForATurnInTheirRanges)
{
    // The reports are tested with this flag set, the condition under which the turns below are
    // asked for.
    InIGM = true;
    struct Case {
        // The limits themselves do not turn: from 0, the values 31 and 100 give 1 but 30 and 150
        // change nothing; from 1, the values 270 and 329 give 0 but 210 and 330 change nothing.
        float y;
        int from;
        int to;
    } const cases[] = {{100, 0, 1}, {31, 0, 1},  {270, 1, 0}, {329, 1, 0},
                       {30, 0, 0},  {30, 1, 1},  {150, 0, 0}, {150, 1, 1},
                       {210, 0, 0}, {210, 1, 1}, {330, 0, 0}, {330, 1, 1}};
    for (const Case& c : cases) {
        app->SetOrientation(c.from);
        ZQM(Game_nativeOrientation)(env, nullptr, 7, c.y, 9);
        EXPECT_EQ(app->GetOrientation(), c.to) << c.y << " from " << c.from;
        // The report is stored unchanged in all cases, whether or not it leads to a turn.
        EXPECT_EQ(m_OriX, 7);
        EXPECT_EQ(m_OriY, c.y);
        EXPECT_EQ(m_OriZ, 9);
    }
    app->SetOrientation(0);
}

TEST_F(RunningGameTest, TouchPadEntriesReachTheTouchScreen)
{
    const int before = OS_GetTime();
    ZQM(Game_nativeTouchPadPressed)(env, nullptr, 10, 20, 1);
    // The press stamps mTouchTime with the same clock as OS_GetTime. A difference from 0 to 1000
    // ms shows a new stamp without relying on an exact time.
    EXPECT_GE(mTouchTime - before, 0);
    EXPECT_LE(mTouchTime - before, 1000);
    ZQM(Game_nativeTouchPadMoved)(env, nullptr, 11, 21, 1);
    ZQM(Game_nativeTouchPadReleased)(env, nullptr, 11, 21, 1);
    // The release of a pointer that was never pressed, at a place far off the screen, must be
    // harmless.
    ZQM(Game_nativeTouchPadReleased)(env, nullptr, -5, 1 << 30, 12345);
    touches().Reset();
}

TEST_F(RunningGameTest, LanguageCodesOfThePromotionAndCommunityScreens)
{
    // Indexed by the game's language number, as the loop shows: language 9 gives code 7, and
    // languages without a code give 0. A new language needs an entry here and in the table below,
    // or the loops read past the end.
    const int zeq[] = {0, 1, 2, 3, 4, 5, 6, 0, 8, 7, 0, 0};
    for (int language = 0; language < kLanguageCount; ++language) {
        app->LoadLanguage(static_cast<TypeLanguage>(language));
        EXPECT_EQ(getZeqLanguage(), zeq[language]) << language;
        nativelaunchZeq();
        EXPECT_EQ(takeCalls(), "main: launchZeq(" + std::to_string(zeq[language]) + ")");
        // The launch marks the screen as open; cleared by hand so that the next round proves it
        // anew.
        EXPECT_EQ(m_isInZeq, 1);
        m_isInZeq = 0;
    }
    nativelaunchZeq_Ostrel();
    EXPECT_EQ(takeCalls(), "main: launchZeq_Ostrel(0)");
    // Differs from the first table at language 9, which has no code here and gives 0.
    const int live[] = {0, 1, 2, 3, 4, 5, 6, 0, 8, 0, 0, 0};
    for (int language = 0; language < kLanguageCount; ++language)
        EXPECT_EQ(getTrvLiveLanguage(language), live[language]) << language;
    // Numbers outside the table are answered with 0 instead of being used as an index.
    EXPECT_EQ(getTrvLiveLanguage(-1), 0);
    EXPECT_EQ(getTrvLiveLanguage(100), 0);
    m_isInZeq = 1;
    // The flag is cleared even though the game was not paused, so this part of the resume does not
    // depend on a pause.
    appResume();
    EXPECT_EQ(m_isInZeq, 0);
}

TEST_F(RunningGameTest, ThePhonesLanguageCountsWhenTheGameHasIt)
{
    const char* const gameClass = "com/torvanel/android/QVRN/TarvoKEDR/ZQM/Game";
    // One step beyond both ends of the known numbers. The gaps 0, 6, 7 and 12 fall back to 0 just
    // as -1 does.
    for (int phone = -1; phone <= 12; ++phone) {
        testsupport::setStaticInt(gameClass, "phoneLanguage", phone);
        const bool known = (phone >= 1 && phone <= 5) || (phone >= 8 && phone <= 11);
        EXPECT_EQ(Application::GetDeviceLanguage(), known ? phone : 0) << phone;
    }
    testsupport::setStaticInt(gameClass, "phoneLanguage", 0);
    takeCalls();
}

TEST_F(RunningGameTest, TheSpinnerGoesToTheHost)
{
    app->PXL_DisplayIndicator(true, false, false);
    EXPECT_EQ(g_nScreenState, SCREEN_BUSY);
    // Showing the spinner also raises this flag; hiding it does not lower it, so the test does so
    // at its end.
    EXPECT_TRUE(s_bReturnFromLoadMap);
    app->PXL_DisplayIndicator(false, false, false);
    EXPECT_EQ(g_nScreenState, SCREEN_NORMAL);
    // Without string tables the spinner has no text, and no text skips the call.
    EXPECT_EQ(takeCalls(), "main: DismissSpinner()");
    s_bReturnFromLoadMap = false;
}

TEST_F(RunningGameTest, TheSocialPageOpensInTheHostsBrowser)
{
    Application::PXL_EnterTwitter(0);
    // Compared with the game's own constant, so the address can change without a change here.
    EXPECT_EQ(takeCalls(),
              std::string("main: openBrowser(") + Application::kSocialPageAddress + ")");
}

TEST_F(RunningGameTest, LoadHandsTheVmToTheAudioEngine)
{
    // 0x00010004 is JNI_VERSION_1_4, the version the library asks the VM for.
    EXPECT_EQ(JNI_OnLoad(testsupport::javaVm(), nullptr), 0x00010004);
    EXPECT_TRUE(log.containsFragment("Got javaVM : "));
}

TEST_F(RunningGameTest, DoneQuitsTheGameAndKeepsItsObjects)
{
    ZQM(GameRenderer_nativeDone)(env, nullptr);
    EXPECT_NE(app, nullptr);
    EXPECT_NE(::device, nullptr);
    // Since the objects stay, a frame that arrives after the quit still runs normally.
    EXPECT_EQ(render(), 1);
}

// Three hundred frames of entries in a scrambled order with null, empty and hostile arguments,
// a second init now and then, and a host that throws from every method half of the time.
TEST_F(RunningGameTest, ScrambledEntriesOverThreeHundredFramesStayQuiet)
{
    initialized = 1;
    // A fixed seed makes the order the same in each run, so a failure at a given frame can be
    // repeated.
    unsigned seed = 12345;
    auto next = [&seed] {
        // The unsigned product wraps by definition; with a signed seed the overflow would be
        // undefined.
        seed = seed * 1103515245u + 12345u;
        // Takes 15 of the upper bits, 0 to 32767, because the low bits of such a generator repeat
        // after short periods.
        return (seed >> 16) & 0x7FFF;
    };
    for (int frame = 0; frame < 300; ++frame) {
        // Odd frames throw and even ones do not, so entries also meet the state that a throwing
        // frame left behind.
        testsupport::setStaticBoolean(jnitest::hostClass("Recorder").c_str(), "throwing",
                                      frame % 2 == 1);
        // Moves the range to -16384 to 16383, so negative arguments are as common as positive
        // ones.
        const int value = static_cast<int>(next()) - 0x4000;
        // 12 and 13 have no case and give a frame without an entry before it.
        switch (next() % 14) {
        case 0:
            ZQM(GameRenderer_nativeInit)(env, nullptr, value, value, value);
            break;
        case 1:
            ZQM(GameGLSurfaceView_nativePause)(env, nullptr);
            break;
        case 2:
            ZQM(GameGLSurfaceView_nativeResume)(env, nullptr);
            break;
        case 3:
            // The remainder keeps its sign, so the action runs from -3 to 3 and covers valid and
            // refused ones.
            ZQM(GameGLSurfaceView_nativeOnTouch)(env, nullptr, value % 4, value, -value, value);
            break;
        case 4:
            ZQM(Game_nativeOnKeyDown)(env, nullptr, value);
            break;
        case 5:
            // Keeps the number between -299 and 299, where the keys with a meaning are; the press
            // above uses the full range.
            ZQM(Game_nativeOnKeyUp)(env, nullptr, value % 300);
            break;
        case 6:
            ZQM(Game_nativeTouchPadPressed)(env, nullptr, value, value, value);
            break;
        case 7:
            ZQM(Game_nativeOrientation)(env, nullptr, value, static_cast<float>(value), value);
            break;
        case 8:
            // An odd value asks for an empty path, an even one for a movie name.
            app->PlayMovie(value % 2 ? "" : "data/x.mp4", false, false);
            break;
        case 9:
            ZQM(GameRenderer_nativeDone)(env, nullptr);
            break;
        case 10:
            // A null class is refused and leaves the earlier bindings in place, so later frames
            // can still call the host.
            ZQM(Game_nativeInit)(env, nullptr);
            break;
        case 11:
            ZQM(Game_nativeTouchPadReleased)(env, nullptr, value, value, value);
            break;
        default:
            break;
        }
        ZQM(GameRenderer_nativeRender)(env, nullptr);
        // Stops at the first frame that leaves an exception, since later ones would only report
        // its effects.
        ASSERT_FALSE(env->ExceptionCheck()) << "frame " << frame;
    }
    testsupport::setStaticBoolean(jnitest::hostClass("Recorder").c_str(), "throwing", false);
    initAll();
    g_appPaused = 0;
    // The loop may end in the middle of a reload or before a due resume. Frames run until both are
    // done, with the pause lifted first because a paused frame would make no progress.
    while (mbOGLLostContext == 1 || m_timerForResume > 0)
        render();
    touches().ClearKeyPresses();
    touches().Reset();
    takeCalls();
}

}  // namespace

// The game's own touches are points of an 800 x 480 screen: scaled to the size the game was
// started with and posted to the device without the exported entry (which the porting layer
// wraps and would scale again), clearing the centre key's flag as a host touch does.
TEST_F(RunningGameTest, InjectedTouchesAreScaledAndPostedThroughTheGamesOwnPath)
{
    initialized = 1;
    struct Case {
        int startedW, startedH;
        // The point 790, 347 is scaled to the started size and then mapped with 480/800 and
        // 320/480. At 800 x 480 that is 790 * 0.6 = 474 and 347 * 2/3 = 231.3, cut to 231. At 1600
        // x 960 it is first 1580, 694 and then 948 and 462.
        short x, y;  // the touch screen's record over the 800 x 480 viewport
    } const cases[] = {
        {800, 480, 474, 231},
        {400, 240, 237, 115},
        {1600, 960, 948, 462},
    };
    int now = 5000;
    for (const Case& c : cases) {
        app->SetScreenSize(c.startedW, c.startedH);
        // Set beforehand, so that the clearing by the injected touch can be seen.
        isNotMove = 1;
        log.clear();
        InjectTouch(1, 790, 347, 5);
        EXPECT_EQ(isNotMove, 0);
        EXPECT_FALSE(log.contains("x 790, Y 347")) << "not through appOnTouch";
        ASSERT_EQ(touches().QueuedEvents(), 1);
        // The queued event becomes a touch point during this update; the time moves on by 16 with
        // each case and never runs backwards.
        touches().update(now += 16);
        const TouchScreenBase::_TouchPointInfo* point = touches().getTouchPointInfo(5);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->x, c.x) << c.startedW;
        EXPECT_EQ(point->y, c.y) << c.startedW;
        touches().Reset();
    }
    // The application outlives the test, so the size it was started with is put back.
    app->SetScreenSize(800, 480);
    InjectTouch(7, 1, 1, 5);
    EXPECT_EQ(touches().QueuedEvents(), 0) << "an unknown action";
    initialized = 0;
    InjectTouch(1, 1, 1, 5);
    EXPECT_EQ(touches().QueuedEvents(), 0) << "nothing before the menu is loaded";
}

// During gameplay the centre key stands in for a touch of the visible push button: one touch a
// key press, logged as the game logs it.
TEST_F(RunningGameTest, ThePushButtonsCentreKeyTouchIsInjectedOnceAPress)
{
    initialized = 1;
    // The usual parts with two answers changed, so that the widget finds itself in gameplay with a
    // finished main menu and a pause that the cases can switch.
    struct GameplayParts : FrameParts {
        bool IsMainMenuFinished() override { return true; }
        bool IsWorldPaused() override { return paused; }
        bool paused = false;
    } gameplay;
    gameplay.env = env;
    // The game keeps a pointer to this local object; the fixture's parts are put back below,
    // before it goes out of scope.
    app->SetParts(&gameplay);
    Structs::HudWidgetPure descriptor;
    descriptor.name.Reset(strdup("button_pushBox"));
    descriptor.visible = true;
    descriptor.active = true;
    HudWidget push(0, nullptr);
    push.Load(descriptor);
    struct Case {
        bool paused;
        bool visible;
        // 1 stands for a press of the centre key that no touch has used up yet.
        int key;  // isNotMove
        // The button has to be visible, the world running and the key pressed; each of the last
        // three cases takes away one of these conditions.
        int touches;
    } const cases[] = {
        {false, true, 1, 1},
        {false, true, 0, 0},
        {true, true, 1, 0},
        {false, false, 1, 0},
    };
    for (const Case& c : cases) {
        gameplay.paused = c.paused;
        push.SetVisible(c.visible);
        isNotMove = c.key;
        NeedResetControl = 0;
        log.clear();
        // Updated twice for one press: the first update injects the touch, which clears isNotMove,
        // so the second finds no press and adds nothing.
        push.Update(16);
        push.Update(16);
        EXPECT_EQ(touches().QueuedEvents(), c.touches) << c.paused << c.visible << c.key;
        EXPECT_EQ(count("appOnTouch(1,790,347,5)"), c.touches);
        // Each injected touch also asks for a reset of the controls, so the flag equals the number
        // of touches, 0 or 1.
        EXPECT_EQ(NeedResetControl, c.touches);
        touches().Reset();
    }
    checkPushBox = 0;
    isNotMove = 0;
    NeedResetControl = 0;
    app->SetParts(&parts);
    initialized = 0;
}
