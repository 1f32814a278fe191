// The frame update of the world manager: the slow-motion ramp, the scaled time the worlds, the
// objects and the camera see, the game time, the deferred load countdown and the spinner it
// shows, and the application's drawing time scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/gameplay/WorldManagerTestSupport.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "gameplay/CameraManager.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/World.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "generic/core/Application.h"

namespace {

struct RampStep {
    int dt;
    int leftAfter;
    float scaleAfter;
    // The time the worlds, objects and camera see in that update.
    int scaled;
};

struct RampCase {
    const char* name;
    int left;
    float scale;
    std::vector<RampStep> steps;
};

TEST(WorldManagerSlowMotion, TheScaleRampsBackOverTheLast300Ms)
{
    const std::vector<RampCase> cases = {
        // The scale holds until 300 ms are left, then rises linearly and is 1 at 0.
        {"BossSlow",
         5000,
         0.1f,
         {{100, 4900, 0.1f, 10},
          {4599, 301, 0.1f, 459},
          {1, 300, 0.1f, 0},
          {150, 150, 0.55f, 82},
          {149, 1, 0.997f, 148},
          {1, 0, 1.0f, 1},
          {33, 0, 1.0f, 33}}},
        // An update longer than the time left ends it at once.
        {"Overshoot", 200, 0.1f, {{500, -300, 1.0f, 500}, {20, -300, 1.0f, 20}}},
        // Only the ramp's share of the last 300 ms counts, whatever the scale was.
        {"RampFromAnyScale", 400, 0.5f, {{100, 300, 0.1f, 10}, {300, 0, 1.0f, 300}}},
        // A scale set without time left stays as it is.
        {"ScaleWithoutTime", 0, 0.25f, {{40, 0, 0.25f, 10}, {40, 0, 0.25f, 10}}},
        {"NoSlowMotion", 0, 1.0f, {{33, 0, 1.0f, 33}, {0, 0, 1.0f, 0}}},
        {"NegativeLeftIsNone", -5, 0.5f, {{10, -5, 0.5f, 5}}},
    };
    for (const RampCase& c : cases) {
        SCOPED_TRACE(c.name);
        WorldManager manager;
        manager.m_slowMotionTimeLeft = c.left;
        manager.m_timeScale = c.scale;
        int gameTime = 0;
        for (const RampStep& step : c.steps) {
            manager.GetCameraManager()->ClearCalls();
            manager.Update(step.dt);
            gameTime += step.scaled;
            EXPECT_EQ(manager.m_slowMotionTimeLeft, step.leftAfter) << step.dt;
            EXPECT_NEAR(manager.m_timeScale, step.scaleAfter, 1e-6f) << step.dt;
            EXPECT_EQ(manager.GetGameTime(), gameTime) << step.dt;
            EXPECT_EQ(manager.GetCameraManager()->GetCalls(),
                      std::vector<std::string>{"Update " + std::to_string(step.scaled)})
                << step.dt;
        }
    }
}

TEST(WorldManagerSlowMotion, TheEndIsExactlyOne)
{
    WorldManager manager;
    manager.m_slowMotionTimeLeft = 5000;
    manager.m_timeScale = 0.1f;
    for (int frame = 0; frame < 5000 / 7 + 1; ++frame)
        manager.Update(7);
    EXPECT_EQ(manager.m_timeScale, 1.0f);
    EXPECT_LE(manager.m_slowMotionTimeLeft, 0);
}

class WorldManagerUpdate : public gameplaytest::LevelFixture {
protected:
    void SetUp() override
    {
        gameplaytest::LevelFixture::SetUp();
        ASSERT_TRUE(level.write(worldtest::emptyWorlds(4)));
    }

    static void loadAll(WorldManager& manager, std::vector<int> queue)
    {
        manager.m_loadQueue = std::move(queue);
        float progress = 0;
        for (int calls = 0; calls < 1000 && !manager.RunLoopLoadTask(progress); ++calls) {
        }
    }
};

TEST_F(WorldManagerUpdate, LoadedWorldsCountEveryUpdate)
{
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    loadAll(manager, {1, 3});
    manager.m_timeScale = 0.5f;
    for (int frame = 0; frame < 3; ++frame)
        manager.Update(33);
    EXPECT_EQ(manager.GetWorld(1)->GetUpdateCount(), 3);
    EXPECT_EQ(manager.GetWorld(3)->GetUpdateCount(), 3);
    EXPECT_EQ(manager.GetWorld(0), nullptr);
    // 33 x 0.5 truncated, three times.
    EXPECT_EQ(manager.GetGameTime(), 48);
}

TEST_F(WorldManagerUpdate, ADeferredLoadWaitsItsFramesAndDismissesTheSpinner)
{
    worldtest::ScopedApplication application;
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    loadAll(manager, {0});
    manager.m_loadQueue = {2, 1};
    manager.m_deferredLoadCountdown = 1;

    manager.Update(33);
    EXPECT_EQ(manager.m_deferredLoadCountdown, 0);
    EXPECT_EQ(manager.GetWorld(1), nullptr);
    EXPECT_FALSE(application.spinnerShown());

    testsupport::LogCapture log;
    manager.Update(33);
    EXPECT_EQ(manager.m_deferredLoadCountdown, -1);
    EXPECT_NE(manager.GetWorld(1), nullptr);
    EXPECT_NE(manager.GetWorld(2), nullptr);
    EXPECT_EQ(manager.GetWorld(0), nullptr);
    EXPECT_TRUE(log.contains("--------WorldManager::UnloadWorld() world 0!"));
    // The spinner was shown for the load and is gone after it.
    EXPECT_TRUE(s_bReturnFromLoadMap);
    EXPECT_FALSE(application.spinnerShown());

    log.clear();
    manager.Update(33);
    EXPECT_EQ(log.count(), 0u);
}

// The worlds asked for are there already: nothing completes a load, and still the spinner goes.
TEST_F(WorldManagerUpdate, ADeferredLoadOfLoadedWorldsDismissesTheSpinner)
{
    worldtest::ScopedApplication application;
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    loadAll(manager, {0, 1});
    for (const std::vector<int>& queue :
         {std::vector<int>{0, 1}, std::vector<int>{1}, std::vector<int>{}}) {
        SCOPED_TRACE(worldtest::idText(queue));
        manager.m_loadQueue = queue;
        manager.m_deferredLoadCountdown = 0;
        manager.Update(16);
        EXPECT_FALSE(application.spinnerShown());
        EXPECT_EQ(manager.m_deferredLoadCountdown, -1);
    }
}

// The test level's goblin counts its life down by the time the objects are given.
TEST_F(WorldManagerUpdate, ObjectsSeeTheScaledTime)
{
    ASSERT_TRUE(level.write(databuild::testLevel()));
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    loadAll(manager, {0});
    GameObject* goblin = manager.GetGameObjectManager()->GetGameObjectByID(databuild::kLevelGoblin);
    ASSERT_NE(goblin, nullptr);
    goblin->SetLifeTime(1000);
    manager.m_timeScale = 0.5f;
    for (int frame = 0; frame < 10; ++frame)
        manager.Update(33);
    EXPECT_EQ(goblin->GetLifeTime(), 1000 - 10 * 16);
    EXPECT_EQ(goblin->GetUpdateCount(), 10);
    EXPECT_EQ(manager.GetGameTime(), 160);
}

TEST(WorldManagerCamera, TheCameraShakesOnlyAtTheNormalTimeScale)
{
    WorldManager manager;
    CameraManager& camera = *manager.GetCameraManager();
    camera.ShakeCamera(-1, -1, -1);
    camera.ShakeCamera(500, 100, 5);
    camera.StopShakeCamera();
    EXPECT_EQ(camera.GetShakeTimeLeft(), 0);
    manager.m_timeScale = 0.1f;
    manager.m_slowMotionTimeLeft = 100;
    camera.ShakeCamera(-1, -1, -1);
    EXPECT_EQ(camera.GetShakeTimeLeft(), 0);
    // The slow motion ends within this update, so the camera sees the whole 100 ms.
    manager.Update(100);
    camera.ShakeCamera(300, -1, 7);
    EXPECT_EQ(camera.GetShakeTimeLeft(), 300);
    EXPECT_EQ(camera.GetShakeSpeed(), 200.0f);
    EXPECT_EQ(camera.GetShakeAmplitude(), 7.0f);
    EXPECT_EQ(camera.GetCalls(),
              (std::vector<std::string>{"ShakeCamera 200 200 10", "ShakeCamera 500 100 5",
                                        "StopShakeCamera", "Update 100", "ShakeCamera 300 200 7"}));
}

TEST(WorldManagerTimeScale, TheApplicationDrawsWithTheCurrentWorldsScale)
{
    Application* previousApp = Application::s_instance;
    Application::s_instance = nullptr;
    Application* game = Application::CreateInstance();
    Gameplay* previous = Gameplay::s_instance;
    Gameplay play;
    Gameplay::s_instance = &play;
    EXPECT_EQ(game->Parts().WorldTimeScale(), 1.0f);
    {
        WorldManager manager;
        play.SetWorld(&manager);
        manager.m_timeScale = 0.1f;
        EXPECT_EQ(game->Parts().WorldTimeScale(), 0.1f);
        manager.m_slowMotionTimeLeft = 10;
        manager.Update(10);
        EXPECT_EQ(game->Parts().WorldTimeScale(), 1.0f);
        play.SetWorld(nullptr);
    }
    EXPECT_EQ(game->Parts().WorldTimeScale(), 1.0f);
    Gameplay::s_instance = previous;
    delete game;
    Application::s_instance = previousApp;
}

}  // namespace

namespace {

TEST(WorldManagerSpinner, TheLoadingSpinnerDrawsAFrameOfItsOwn)
{
    REQUIRE_GAME_2D(screen, 800, 480, game2dtest::Driver::Null);
    screen.log.clear();
    DrawLoadingSpinner();
    DrawLoadingSpinner();
    // Without "evil.tga" among the resources nothing shows, and the frames still end.
    const std::vector<std::string> texts = screen.log.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "drawing spin"), 2);
}

TEST(WorldManagerSpinner, WithoutAnApplicationNothingIsDrawn)
{
    Application* previous = Application::s_instance;
    Application::s_instance = nullptr;
    testsupport::LogCapture log;
    DrawLoadingSpinner();
    EXPECT_FALSE(log.contains("drawing spin"));
    Application::s_instance = previous;
}

}  // namespace
