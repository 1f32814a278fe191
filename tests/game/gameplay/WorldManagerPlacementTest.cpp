// Where the world manager puts the hero, on the kit's test level: entering the chapter by the
// saved checkpoint, transports to another world, within a world and to another chapter, world
// switches to worlds already loaded, and unloading worlds around him.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "game/gameplay/WorldManagerTestSupport.h"
#include "gameplay/CameraManager.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/PhysicalMap.h"
#include "gameplay/World.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/MainCharacter.h"
#include "generic/sys/GameSettings.h"

namespace {

using databuild::records::Node;
using vector3df = talvek::core::vector3d<float>;

// The tests run a real WorldManager on level data and read the outcome from the hero's position,
// the loaded worlds, the camera's recorded calls and the log. The fixture loads the queued worlds,
// stores the checkpoint and lets InitToWorld place the hero. A test then asks for a move, through
// transportMC or by writing the manager's switch and countdown fields, and runs Update where the
// work is deferred. The active Gameplay and the saved checkpoint are shared by the whole process,
// so the fixture borrows both and hands them back.
int count(const std::vector<std::string>& calls, const std::string& call)
{
    int n = 0;
    // The comparison adds 0 or 1, so whole strings have to match: "Update" would not count "Update
    // 33".
    for (const std::string& c : calls)
        n += c == call;
    return n;
}

// A test may call enter several times. Each call replaces the manager, so copy the values you need
// from the old level, such as a position, before entering again.
class WorldManagerPlacement : public gameplaytest::LevelFixture {
protected:
    // The initializer reads the old instance pointer before the body overwrites it; the destructor
    // needs that value.
    WorldManagerPlacement() : m_previousPlay(Gameplay::s_instance)
    {
        Gameplay::s_instance = &play;
        m_previousCheckpoint = GameSettings::GetInstance()->GetSpawnPoint();
    }
    ~WorldManagerPlacement() override
    {
        // The manager goes first, while Gameplay::s_instance still points at this fixture's state.
        // Left to the member destructors, it would go after the pointer had been put back.
        manager.reset();
        GameSettings::GetInstance()->SetSpawnPoint(m_previousCheckpoint);
        Gameplay::s_instance = m_previousPlay;
    }

    // A manager of the level with the queued worlds loaded and the hero entered into `world`
    // by the checkpoint.
    MainCharacter* enter(int world, int checkpoint, std::vector<int> queue)
    {
        // The new manager is built before the assignment destroys the old one. Until the SetWorld
        // call below, play can still hold the old manager's address, so keep the two statements
        // together.
        manager = std::make_unique<WorldManager>(databuild::kLevelWorldListId,
                                                 databuild::kLevelRoomMapId);
        play.SetWorld(manager.get());
        loadAll(std::move(queue));
        // InitToWorld is given the world alone, so the checkpoint has to be in the settings before
        // that call.
        GameSettings::GetInstance()->SetSpawnPoint(checkpoint);
        manager->InitToWorld(world);
        return manager->GetMainCharacter();
    }
    // Loads just the world he enters, so objects of the other world cannot be found.
    MainCharacter* enter(int world, int checkpoint) { return enter(world, checkpoint, {world}); }

    void loadAll(std::vector<int> queue)
    {
        manager->m_loadQueue = std::move(queue);
        float progress = 0;
        // Repeats the load task until it returns true. The cap ends the loop if that never
        // happens, so a stuck load shows up in the test's later checks instead of hanging the run.
        for (int calls = 0; calls < 1000 && !manager->RunLoopLoadTask(progress); ++calls) {
        }
    }

    // Gives null for an id that no loaded world supplies, which the tests use to tell whether a
    // world's objects are present.
    GameObject* object(int id) const
    {
        return manager->GetGameObjectManager()->GetGameObjectByID(id);
    }
    std::vector<std::string> cameraCalls() const { return manager->GetCameraManager()->GetCalls(); }

    // The hero stands at the object's feet, facing its way.
    void expectAt(const MainCharacter& hero, int id) const
    {
        GameObject* target = object(id);
        // A failed ASSERT leaves this helper, not the calling test, which goes on with its next
        // statement.
        ASSERT_NE(target, nullptr) << id;
        const vector3df foot = target->GetFootPosition();
        EXPECT_FLOAT_EQ(hero.GetPosition().X, foot.X) << id;
        EXPECT_FLOAT_EQ(hero.GetPosition().Y, foot.Y) << id;
        EXPECT_FLOAT_EQ(hero.GetPosition().Z, foot.Z) << id;
        // Of the rotation, just the turn about Y is compared.
        EXPECT_FLOAT_EQ(hero.GetRotation().Y, target->GetRotation().Y) << id;
    }
    // For a place that belongs to no object. The heading is not checked here.
    static void expectAt(const MainCharacter& hero, const vector3df& position)
    {
        EXPECT_FLOAT_EQ(hero.GetPosition().X, position.X);
        EXPECT_FLOAT_EQ(hero.GetPosition().Y, position.Y);
        EXPECT_FLOAT_EQ(hero.GetPosition().Z, position.Z);
    }

    // Declared before the manager, so it is constructed earlier and destroyed later.
    Gameplay play;
    // Null until enter runs or a test builds a manager itself.
    std::unique_ptr<WorldManager> manager;

private:
    Gameplay* m_previousPlay;
    int m_previousCheckpoint = 0;
};

TEST_F(WorldManagerPlacement, TheHeroEntersByTheSavedCheckpoint)
{
    // Where the metatype puts him: a checkpoint that keeps it.
    MainCharacter* reference = enter(0, -1);
    ASSERT_NE(reference, nullptr);
    // Copied, because the loop below enters again and replaces the manager this hero came from.
    const vector3df metatypePosition = reference->GetPosition();
    ASSERT_NE(object(databuild::kLevelStartA), nullptr);
    // If the metatype's place and the start point were the same, the cases below could not tell
    // which of the two was used.
    ASSERT_NE(metatypePosition, object(databuild::kLevelStartA)->GetFootPosition());

    struct Case {
        int checkpoint;
        // The object he stands at; 0: where his metatype put him.
        int at;
    };
    // Checkpoint 0 leads to the start point and the id of a loaded object to that object. An
    // unknown id, a negative value or an object of an unloaded world leaves him where he was
    // created.
    const std::vector<Case> cases = {
        {0, databuild::kLevelStartA},
        {databuild::kLevelGoblin, databuild::kLevelGoblin},
        {databuild::kLevelBox, databuild::kLevelBox},
        {99, 0},
        {-1, 0},
        {INT_MIN, 0},
        // An object of the other world, not loaded.
        {databuild::kLevelStartB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkpoint);
        // A new manager for each case, so the counts of 1 checked below belong to this entry
        // alone.
        MainCharacter* hero = enter(0, c.checkpoint);
        ASSERT_NE(hero, nullptr);
        EXPECT_EQ(hero->GetType(), GameObject::kTypeHero);
        EXPECT_EQ(hero->GetWorldId(), 0);
        // The hero is registered with the object manager under his own id, like the level's
        // objects.
        EXPECT_EQ(object(hero->GetId()), hero);
        if (c.at)
            expectAt(*hero, c.at);
        else
            expectAt(*hero, metatypePosition);
        // The hero's camera is set up as the last camera call of the entry, and once, whether or
        // not the checkpoint moved him.
        EXPECT_EQ(cameraCalls().back(), "InitMCCam");
        EXPECT_EQ(count(cameraCalls(), "InitMCCam"), 1);
        EXPECT_EQ(manager->GetWorld(0)->GetCurrentCount(), 1);
        EXPECT_EQ(manager->GetWorld(0)->GetMusicCount(), 1);
        // The world's clear colour became the state's.
        EXPECT_EQ(play.GetClearColor().getRed(), 10u);
        EXPECT_EQ(play.GetClearColor().getGreen(), 20u);
        EXPECT_EQ(play.GetClearColor().getBlue(), 30u);
    }
}

TEST_F(WorldManagerPlacement, WithoutAStartPointTheHeroKeepsHisMetatypePosition)
{
    databuild::Level data = databuild::testLevel();
    // The test relies on the start point being the first entry of the list. If testLevel orders
    // its entries differently, this line has to follow.
    data.listA.entries.erase(data.listA.entries.begin());
    ASSERT_TRUE(level.write(data));
    // The position is copied within this statement, before the next enter replaces the manager.
    const vector3df metatypePosition = enter(0, -1)->GetPosition();
    MainCharacter* hero = enter(0, 0);
    ASSERT_NE(hero, nullptr);
    expectAt(*hero, metatypePosition);
    EXPECT_EQ(count(cameraCalls(), "InitMCCam"), 1);
}

TEST_F(WorldManagerPlacement, TheFirstStartPointInListOrderWins)
{
    // World 1 is loaded first (the back of the queue), so its start point leads the list.
    MainCharacter* hero = enter(0, 0, {0, 1});
    ASSERT_NE(hero, nullptr);
    // He entered world 0 but stands at world 1's start point: the search covers the objects of
    // every loaded world, not just those of the world he enters.
    expectAt(*hero, databuild::kLevelStartB);
}

TEST_F(WorldManagerPlacement, ATransportToAnotherWorldLoadsItAtTheEndOfTheUpdate)
{
    MainCharacter* hero = enter(0, 0);
    ASSERT_NE(hero, nullptr);
    const int heroId = hero->GetId();
    // -1 as the chapter keeps the current one. The call records the request and starts the hero's
    // transport delay; the world itself is loaded by the next Update.
    manager->transportMC(-1, 1, databuild::kLevelStartB, true);
    EXPECT_TRUE(manager->m_transportPending);
    EXPECT_EQ(hero->GetTransportTimer(), MainCharacter::kTransportDelay);
    EXPECT_TRUE(hero->GetTransportEffect());
    EXPECT_EQ(manager->GetWorld(1), nullptr);

    // Drops the calls made while entering, so the list compared below holds this update's calls
    // alone.
    manager->GetCameraManager()->ClearCalls();
    testsupport::LogCapture log;
    manager->Update(33);
    EXPECT_FALSE(manager->m_transportPending);
    // -1 is the idle value of both the countdown and the switch target, so later updates have
    // nothing left to do.
    EXPECT_EQ(manager->m_deferredLoadCountdown, -1);
    EXPECT_EQ(manager->m_switchTargetWorld, -1);
    ASSERT_NE(manager->GetWorld(1), nullptr);
    EXPECT_EQ(manager->GetWorld(0), nullptr);
    EXPECT_TRUE(log.contains("--------WorldManager::UnloadWorld() world 0!"));
    // World 0's objects went with it; the hero stayed and moved.
    EXPECT_EQ(object(databuild::kLevelGoblin), nullptr);
    EXPECT_EQ(manager->GetMainCharacter(), hero);
    EXPECT_EQ(object(heroId), hero);
    EXPECT_EQ(hero->GetWorldId(), 1);
    expectAt(*hero, databuild::kLevelStartB);
    // The order matters: the camera gets its frame, world 0's camera data goes, world 1 sets the
    // far plane on becoming current, and last the hero's camera starts from his new place.
    EXPECT_EQ(cameraCalls(), (std::vector<std::string>{"Update 33", "RemoveCamera 0",
                                                       "SetCamFar 10000", "InitMCCam"}));
    EXPECT_EQ(manager->GetWorld(1)->GetCurrentCount(), 1);
    EXPECT_EQ(play.GetClearColor().getRed(), 40u);
}

TEST_F(WorldManagerPlacement, ATransportToAnObjectThatIsNotThereLeavesTheHeroInPlace)
{
    MainCharacter* hero = enter(0, 0);
    ASSERT_NE(hero, nullptr);
    const vector3df before = hero->GetPosition();
    manager->transportMC(-1, 1, 999, false);
    manager->GetCameraManager()->ClearCalls();
    manager->Update(33);
    // The world switch still takes place. The missing object costs him just the move and the
    // camera restart, so his world id becomes 1 at his old coordinates.
    EXPECT_EQ(hero->GetWorldId(), 1);
    expectAt(*hero, before);
    EXPECT_EQ(count(cameraCalls(), "InitMCCam"), 0);
}

TEST_F(WorldManagerPlacement, ATransportWithinTheWorldPlacesTheHeroAtOnce)
{
    struct Case {
        int world;
        int object;
        bool effect;
        // 0: no move.
        int at;
    };
    // World 0 and -1 both mean the world he is in. Object -1, an unknown id and an object of the
    // unloaded world 1 are all refused.
    const std::vector<Case> cases = {
        {0, databuild::kLevelBox, false, databuild::kLevelBox},
        {-1, databuild::kLevelGoblin, true, databuild::kLevelGoblin},
        {-1, -1, true, 0},
        {0, 999, true, 0},
        {-1, databuild::kLevelStartB, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        MainCharacter* hero = enter(0, 0);
        ASSERT_NE(hero, nullptr);
        manager->GetCameraManager()->ClearCalls();
        manager->transportMC(-1, c.world, c.object, c.effect);
        // Nothing is deferred within a world: the checks below hold without an Update.
        EXPECT_FALSE(manager->m_transportPending);
        if (c.at) {
            expectAt(*hero, c.at);
            EXPECT_EQ(cameraCalls(), std::vector<std::string>{"InitMCCam"});
            EXPECT_EQ(hero->GetTransportTimer(), MainCharacter::kTransportDelay);
            EXPECT_EQ(hero->GetTransportEffect(), c.effect);
        } else {
            // Checkpoint 0 put him at this start point, so standing there still means he was not
            // moved.
            expectAt(*hero, databuild::kLevelStartA);
            EXPECT_TRUE(cameraCalls().empty());
            // A refused move does not start the transport delay either.
            EXPECT_EQ(hero->GetTransportTimer(), 0);
        }
    }
}

TEST_F(WorldManagerPlacement, AnotherChapterIsTheGameplayStatesToLoad)
{
    MainCharacter* hero = enter(0, 0);
    ASSERT_NE(hero, nullptr);
    // Fixes the current chapter, so that 2 below is another chapter and 0 is the same one.
    play.SetChapter(0);
    manager->transportMC(2, 1, databuild::kLevelStartB, true);
    // The manager passes the chapter, world and object on to the gameplay state and leaves its own
    // pending flag alone, yet the hero's delay and effect start as for a transport between worlds.
    EXPECT_EQ(play.GetChapterChangeCount(), 1);
    EXPECT_EQ(play.GetChapterChange().chapter, 2);
    EXPECT_EQ(play.GetChapterChange().worldId, 1);
    EXPECT_EQ(play.GetChapterChange().objectId, databuild::kLevelStartB);
    EXPECT_EQ(hero->GetTransportTimer(), MainCharacter::kTransportDelay);
    EXPECT_TRUE(hero->GetTransportEffect());
    EXPECT_FALSE(manager->m_transportPending);

    // The current chapter is no chapter change: the world transport goes on.
    manager->transportMC(0, 1, databuild::kLevelStartB, false);
    EXPECT_EQ(play.GetChapterChangeCount(), 1);
    EXPECT_TRUE(manager->m_transportPending);
    // The second call replaces the effect flag that the first one had set.
    EXPECT_FALSE(hero->GetTransportEffect());
}

TEST_F(WorldManagerPlacement, AWorldOutsideTheListIsNoTransport)
{
    // The level lists worlds 0 and 1, so 2 is the first index past the end. -5 shows that -1 is
    // the one negative value taken as the current world.
    for (int world : {2, 29, 30, -5, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(world);
        MainCharacter* hero = enter(0, 0);
        ASSERT_NE(hero, nullptr);
        testsupport::LogCapture log;
        manager->transportMC(-1, world, databuild::kLevelStartB, true);
        EXPECT_FALSE(manager->m_transportPending);
        EXPECT_EQ(hero->GetTransportTimer(), 0);
        EXPECT_EQ(gamelog::lines(log),
                  std::vector<std::string>{"WorldManager::transportMC: world " +
                                           std::to_string(world) + " is not in the world list"});
        // An update after the refusal must find nothing to carry out: world 0 stays loaded and the
        // hero stays in it.
        manager->Update(33);
        EXPECT_NE(manager->GetWorld(0), nullptr);
        EXPECT_EQ(hero->GetWorldId(), 0);
    }
}

// Both worlds are neighbours and loaded: the transport's target is loaded already, and the
// hero still arrives.
TEST_F(WorldManagerPlacement, ATransportToALoadedWorldStillMovesTheHero)
{
    databuild::Level data = databuild::testLevel();
    // Each world names the other as its neighbour, so moving to world 1 keeps world 0 loaded.
    data.rooms.nodes = {Node{0, {1}}, Node{1, {0}}};
    ASSERT_TRUE(level.write(data));
    MainCharacter* hero = enter(0, 0, {0, 1});
    ASSERT_NE(hero, nullptr);
    // With the queue {0, 1} he already entered at world 1's start point. Unless he is moved away
    // first, the position check below would pass without any transport.
    hero->InitPosition(vector3df(1000, 0, 1000), vector3df(0, 0, 0));
    manager->transportMC(-1, 1, databuild::kLevelStartB, false);
    testsupport::LogCapture log;
    manager->Update(33);
    EXPECT_NE(manager->GetWorld(0), nullptr);
    EXPECT_NE(manager->GetWorld(1), nullptr);
    EXPECT_FALSE(log.containsFragment("UnloadWorld"));
    EXPECT_FALSE(log.containsFragment("LoadWorld"));
    EXPECT_EQ(hero->GetWorldId(), 1);
    expectAt(*hero, databuild::kLevelStartB);
    // He entered through world 0, so this one count comes from the transport.
    EXPECT_EQ(manager->GetWorld(1)->GetCurrentCount(), 1);
    EXPECT_EQ(manager->m_switchTargetWorld, -1);
    EXPECT_TRUE(manager->m_loadQueue.empty());
}

// A world switcher's request: the hero is told his new world and the target world is streamed
// in with its neighbours on the next frame.
TEST_F(WorldManagerPlacement, AWorldSwitchersRequestRunsAFrameLater)
{
    databuild::Level data = databuild::testLevel();
    // World 1 names neighbour 29, which the list does not have. World 0 is no neighbour of world
    // 1, so it has to go.
    data.rooms.nodes = {Node{0, {}}, Node{1, {29}}};
    ASSERT_TRUE(level.write(data));
    worldtest::ScopedApplication application;
    MainCharacter* hero = enter(0, 0);
    ASSERT_NE(hero, nullptr);
    const vector3df before = hero->GetPosition();
    // From here to the countdown the test makes the request by hand: the hero's world id, the
    // queue, the switch target and the delay.
    hero->SetWorldId(1);
    manager->QueueWorldWithNeighbours(1);
    manager->m_switchTargetWorld = 1;
    manager->m_switchTargetObject = -1;
    // The first update takes the countdown from 1 to 0 and loads nothing. The second finds 0, runs
    // the load and leaves -1.
    manager->m_deferredLoadCountdown = 1;
    manager->Update(33);
    EXPECT_EQ(manager->GetWorld(1), nullptr);
    testsupport::LogCapture log;
    manager->Update(33);
    ASSERT_NE(manager->GetWorld(1), nullptr);
    EXPECT_EQ(manager->GetWorld(0), nullptr);
    // The unknown neighbour is logged and skipped, and the rest of the queue still loads.
    EXPECT_TRUE(log.contains("WorldManager::RunLoopLoadTask: world 29 is not in the world list"));
    EXPECT_EQ(manager->GetMainCharacter(), hero);
    // No target object: he keeps his place, and the world is current.
    expectAt(*hero, before);
    EXPECT_EQ(manager->GetWorld(1)->GetCurrentCount(), 1);
    EXPECT_FALSE(application.spinnerShown());
}

TEST_F(WorldManagerPlacement, ADeferredLoadSwapsTheWorldsAroundTheHero)
{
    worldtest::ScopedApplication application;
    MainCharacter* hero = enter(0, 0);
    ASSERT_NE(hero, nullptr);
    // Only the queue and the countdown are set, with no switch target, so this exercises the
    // exchange of worlds without a move of the hero.
    manager->m_loadQueue = {1};
    manager->m_deferredLoadCountdown = 1;
    manager->Update(33);
    // World 0's objects are still there after the first update, which just counts down.
    EXPECT_NE(object(databuild::kLevelGoblin), nullptr);
    testsupport::LogCapture log;
    manager->Update(33);
    EXPECT_EQ(manager->GetWorld(0), nullptr);
    ASSERT_NE(manager->GetWorld(1), nullptr);
    EXPECT_TRUE(log.contains("--------WorldManager::UnloadWorld() world 0!"));
    for (int id : {databuild::kLevelStartA, databuild::kLevelGoblin, databuild::kLevelBox})
        EXPECT_EQ(object(id), nullptr) << id;
    EXPECT_NE(object(databuild::kLevelStartB), nullptr);
    EXPECT_NE(object(databuild::kLevelObjectB), nullptr);
    EXPECT_EQ(manager->GetMainCharacter(), hero);
    // He outlives the unloading of the world he entered and can still be found by his id.
    EXPECT_EQ(object(hero->GetId()), hero);
    EXPECT_FALSE(application.spinnerShown());
}

TEST_F(WorldManagerPlacement, UnloadingAWorldTakesItsPartsAndKeepsTheHero)
{
    databuild::Level data = databuild::testLevel();
    // The number of ids in these lists, 2, 1, 1 and 2, is what the model, track and animation
    // counts below must show.
    data.worlds.worlds[0].floors = {5, 6};
    data.worlds.worlds[0].cameraFloors = {7};
    data.worlds.worlds[0].cameraTracks = {8};
    data.worlds.worlds[0].cameraAnimations = {9, 10};
    ASSERT_TRUE(level.write(data));
    MainCharacter* hero = enter(0, 0);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(manager->GetPhysicalMap()->GetModelCount(0), 2);
    EXPECT_EQ(manager->GetCameraPhysicalMap()->GetModelCount(0), 1);
    EXPECT_EQ(manager->GetCameraManager()->GetTrackCount(0), 1);
    EXPECT_EQ(manager->GetCameraManager()->GetAnimCount(0), 2);

    testsupport::LogCapture log;
    // World 1 is in the list but not loaded; the other ids are outside it. Deleting any of them
    // does nothing and logs nothing.
    for (int id : {-1, 1, 30, INT_MAX})
        manager->DeleteWorld(id);
    EXPECT_EQ(log.count(), 0u);

    manager->DeleteWorld(0);
    EXPECT_EQ(gamelog::lines(log),
              std::vector<std::string>{"--------WorldManager::UnloadWorld() world 0!"});
    EXPECT_EQ(manager->GetWorld(0), nullptr);
    EXPECT_EQ(object(databuild::kLevelGoblin), nullptr);
    EXPECT_EQ(object(databuild::kLevelStartA), nullptr);
    EXPECT_EQ(manager->GetPhysicalMap()->GetModelCount(0), 0);
    EXPECT_EQ(manager->GetCameraPhysicalMap()->GetModelCount(0), 0);
    EXPECT_EQ(manager->GetCameraManager()->GetTrackCount(0), 0);
    EXPECT_EQ(manager->GetCameraManager()->GetAnimCount(0), 0);
    EXPECT_EQ(manager->GetMainCharacter(), hero);
    EXPECT_EQ(object(hero->GetId()), hero);
    // Unloading does not touch his world id, which goes on naming a world that is no longer
    // loaded.
    EXPECT_EQ(hero->GetWorldId(), 0);

    // The world comes back whole.
    loadAll({0});
    EXPECT_NE(object(databuild::kLevelGoblin), nullptr);
    // 2 and not 4: the unload removed the old models, so the reload does not add to them.
    EXPECT_EQ(manager->GetPhysicalMap()->GetModelCount(0), 2);
}

TEST_F(WorldManagerPlacement, ObjectsByNameGoToTheCallersArray)
{
    enter(0, 0);
    // Zeroed, so that found[2] being null below proves nothing was written past the two hits.
    GameObject* found[4] = {};
    // Both the count and the next free index. Calls do not reset it: a hit is stored at found[n]
    // and raises n, and a miss leaves both as they were.
    int n = 0;
    EXPECT_EQ(manager->GetGameObjectByName(found, n, ""), nullptr);
    EXPECT_EQ(manager->GetGameObjectByName(found, n, nullptr), nullptr);
    EXPECT_EQ(manager->GetGameObjectByName(found, n, "Nobody"), nullptr);
    EXPECT_EQ(n, 0);
    GameObject* goblin = manager->GetGameObjectByName(found, n, databuild::kLevelGoblinName);
    ASSERT_NE(goblin, nullptr);
    EXPECT_EQ(goblin->GetId(), databuild::kLevelGoblin);
    EXPECT_EQ(manager->GetGameObjectByName(found, n, "Box_01"), object(databuild::kLevelBox));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(found[0], goblin);
    EXPECT_EQ(found[1], object(databuild::kLevelBox));
    EXPECT_EQ(found[2], nullptr);
    // Names compare exactly.
    EXPECT_EQ(manager->GetGameObjectByName(found, n, "goblin_01"), nullptr);
    EXPECT_EQ(n, 2);
}

TEST_F(WorldManagerPlacement, WithoutAHeroSwitchesAndTransportsMoveNobody)
{
    // Built without enter, so InitToWorld does not run and the manager has no hero.
    manager =
        std::make_unique<WorldManager>(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    loadAll({0});
    manager->m_switchTargetWorld = 0;
    manager->m_switchTargetObject = databuild::kLevelStartA;
    // Called directly instead of through Update. The world still becomes current, as the count
    // below shows, although there is nobody to place.
    manager->SwitchToWorldID();
    manager->transportMC(-1, 1, databuild::kLevelStartB, true);
    // A transport without a hero is dropped at once, even though world 1 is in the list.
    EXPECT_FALSE(manager->m_transportPending);
    EXPECT_EQ(manager->GetWorld(0)->GetCurrentCount(), 1);
    EXPECT_EQ(count(cameraCalls(), "InitMCCam"), 0);
}

}  // namespace
