// One world of the chapter as the world manager loads it: five load steps, its objects with the
// second, its floors and camera data handed to their owners, and its settings when it becomes
// current.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gameplay/WorldManagerTestSupport.h"
#include "gameplay/CameraManager.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/PhysicalMap.h"
#include "gameplay/Structs.h"
#include "gameplay/World.h"
#include "gameplay/WorldManager.h"

namespace {

// These tests build a World directly on a manager's descriptor and drive it by hand, without the
// manager's load queue. LoadMap does one step per call and hands the results to the manager's
// object manager, physical map and camera manager, where the tests look for them. SetCurrentWorld
// then passes the descriptor's settings on to the active Gameplay and the camera. Level data has
// to be written before the manager is constructed, since the descriptors come from it.
class WorldManagerWorld : public gameplaytest::LevelFixture {};

TEST_F(WorldManagerWorld, FiveStepsLoadAWorldAndASixthDoesNothing)
{
    databuild::Level data = databuild::testLevel();
    data.worlds.worlds[0].floors = {11};
    data.worlds.worlds[0].cameraTracks = {12, 13};
    data.worlds.worlds[0].environmentMap = 77;
    ASSERT_TRUE(level.write(data));
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    // This World is the test's own, not one the manager loaded. Declared after the manager, it is
    // destroyed before it.
    World world(&manager, *manager.GetWorldDescriptor(0), 0);
    EXPECT_EQ(world.GetEnvironmentMap(), 77);

    // The log lines expected from each call, indexed by step. The fifth call logs nothing of its
    // own and just completes the load.
    const std::vector<std::vector<std::string>> lines = {
        {"--------LoadWorld() world 0!", "World loading: graphical maps"},
        {"World loading: game objects"},
        {"World loading: physical maps", "World loading: camera physical maps"},
        {"World loading: camera tracks", "World loading: camera anims"},
        {},
    };
    for (int step = 0; step < World::kLoadSteps; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(world.GetLoadStep(), step);
        EXPECT_FALSE(world.IsLoadComplete());
        testsupport::LogCapture log;
        const bool done = world.LoadMap();
        // True comes from the call that finishes the load, here the one made at step 4.
        EXPECT_EQ(done, step == World::kLoadSteps - 1);
        // The object list's own warnings are the object manager's.
        std::vector<std::string> own;
        // rfind with position 0 can match at the start alone, so this keeps the lines that begin
        // with either prefix.
        for (const std::string& line : gamelog::lines(log))
            if (line.rfind("World", 0) == 0 || line.rfind("--------", 0) == 0)
                own.push_back(line);
        EXPECT_EQ(own, lines[static_cast<size_t>(step)]);
        // Steps count from 0 and the checks run after the call, so the objects are there from step
        // 1, the floor from step 2 and both tracks from step 3.
        const bool objects = step >= 1;
        EXPECT_EQ(manager.GetGameObjectManager()->GetGameObjectByID(databuild::kLevelGoblin) !=
                      nullptr,
                  objects);
        EXPECT_EQ(manager.GetPhysicalMap()->GetModelCount(0), step >= 2 ? 1 : 0);
        EXPECT_EQ(manager.GetCameraManager()->GetTrackCount(0), step >= 3 ? 2 : 0);
    }
    EXPECT_TRUE(world.IsLoadComplete());
    testsupport::LogCapture log;
    // False here does not mean unfinished. A loop that waits for true must stop at the first one
    // or ask IsLoadComplete.
    EXPECT_FALSE(world.LoadMap());
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(world.GetLoadStep(), World::kLoadSteps);
    // The tracks arrive in descriptor order, each with the id of its world.
    EXPECT_EQ(manager.GetCameraManager()->GetCalls(),
              (std::vector<std::string>{"AddCameraTrack 12 0", "AddCameraTrack 13 0"}));
}

TEST_F(WorldManagerWorld, BecomingCurrentSetsTheClearColourAndTheCamera)
{
    databuild::Level data = databuild::testLevel();
    data.worlds.worlds[1].cameraFar = 7000;
    data.worlds.worlds[1].cameraNear = 50;
    data.worlds.worlds[1].clearAlpha = 128;
    ASSERT_TRUE(level.write(data));
    Gameplay* previous = Gameplay::s_instance;
    Gameplay play;
    // SetCurrentWorld writes the clear colour to this instance, so it has to be in place before
    // the call.
    Gameplay::s_instance = &play;
    {
        // The inner scope destroys the world and the manager before the previous Gameplay is put
        // back.
        WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
        World world(&manager, *manager.GetWorldDescriptor(1), 1);
        testsupport::LogCapture log;
        // The argument decides about the music: with false the music count stays 0, with true it
        // rises to 1.
        world.SetCurrentWorld(false);
        EXPECT_EQ(gamelog::lines(log),
                  (std::vector<std::string>{"[World] Setting for current world...",
                                            "[World] Sky Default... "}));
        // The alpha of 128 written above arrives together with world 1's colour.
        EXPECT_EQ(play.GetClearColor(), talvek::video::SColor(40, 50, 60, 128));
        EXPECT_EQ(manager.GetCameraManager()->GetCamFar(), 7000.0f);
        // The near plane stays the camera's own.
        EXPECT_EQ(manager.GetCameraManager()->GetCamNear(), CameraManager::kNear);
        EXPECT_EQ(world.GetMusicCount(), 0);
        world.SetCurrentWorld(true);
        EXPECT_EQ(world.GetMusicCount(), 1);
        // Both calls count, with or without music.
        EXPECT_EQ(world.GetCurrentCount(), 2);
    }
    Gameplay::s_instance = previous;
}

}  // namespace
