// The per-frame update's early steps and its plain move: the life timer that ends
// an object, the first update that only counts, the elapsed time, the script automaton stepping
// its states (the test level's goblin graph), the hero-less world that stops early, inactive and
// waiting objects, the plain move by speed and push, and the trigger condition an object owns.
#include "gameplay/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Video/FadeOutManager.h"
#include "databuild/Level.h"
#include "game/gameplay/objects/ObjectTestSupport.h"
#include "game/testsupport/GameLog.h"
#include "game/testsupport/GameObjectWithId.h"
#include "game/testsupport/LevelFixture.h"
#include "gameplay/TriggerCondition.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/MainCharacter.h"
#include "gameplay/objects/SceneObject.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace {

// Runs single objects through Update and checks how far each call got, using the update count, the
// elapsed time and the position as marks. The hero is opt-in through withHero, because a world
// without one ends the update before the move, while the life timer and the automaton still run.
// The hero is built on the world and, being declared after it, is destroyed before it, so TearDown
// takes him out of the world first; otherwise the world would be left with a pointer to a dead
// object.
class GameObjectUpdate : public ::testing::Test {
protected:
    void withHero() { world.SetMainCharacter(&hero); }
    void TearDown() override { world.SetMainCharacter(nullptr); }

    WorldManager world;
    gametest::WithId<MainCharacter> hero{world, 1, GameObject::kTypeHero};
    testsupport::LogCapture quiet;
};

TEST_F(GameObjectUpdate, TheLifeTimerEndsTheObject)
{
    // The timer is charged before the update is counted, so the count tells whether a call passed
    // it. With 100 ms, steps of 60 and 40 land on 0 and both count, while 60 and 50 would give
    // -10, which is stored as 0 and ends the second call early. In the last case 5 - INT_MAX still
    // fits an int; without the stop at 0 a second subtraction would overflow.
    const struct {
        const char* what;
        int life;
        std::vector<int> steps;
        int left;
        bool destroy;
        int updates;
    } cases[] = {
        {"unlimited", -1, {1000, 1000}, -1, false, 2},
        {"counting down", 100, {30, 30}, 40, false, 2},
        {"reaching 0 exactly still updates", 100, {60, 40}, 0, true, 2},
        {"falling below 0 stops at 0 without updating", 100, {60, 50}, 0, true, 1},
        {"already 0", 0, {10}, 0, true, 0},
        {"huge steps do not wrap", 5, {INT_MAX, INT_MAX}, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gametest::WithId<> object(world, 5);
        object.SetLifeTime(c.life);
        for (int ms : c.steps)
            object.Update(ms);
        EXPECT_EQ(object.GetLifeTime(), c.left);
        EXPECT_EQ(object.NeedToDestroy(), c.destroy);
        EXPECT_EQ(object.GetUpdateCount(), c.updates);
    }
}

TEST_F(GameObjectUpdate, AnObjectThatGoesTakesItsFadeOutAlong)
{
    FadeOutManager& fades = *FadeOutManager::GetInstance();
    const auto node = testsupport::adopt(new talvek::scene::CEmptySceneNode(-1));
    // Both fades run on the same node, so the object has to find its own by id; removing by node
    // would take the other one as well.
    const int kept = fades.addFadeOutElement(node.get(), 1000);
    const int mine = fades.addFadeOutElement(node.get(), 1000);
    gametest::WithId<> object(world, 5);
    object.SetFadeOutId(mine);
    EXPECT_FALSE(object.NeedToDestroy());
    EXPECT_EQ(fades.getElements().size(), 2u);
    object.SetLifeTime(0);
    // NeedToDestroy is more than a query: once the life time is 0 it also removes the object's
    // fade and resets the stored id to -1.
    EXPECT_TRUE(object.NeedToDestroy());
    EXPECT_EQ(object.GetFadeOutId(), -1);
    ASSERT_EQ(fades.getElements().size(), 1u);
    EXPECT_EQ(fades.getElements()[0]->getId(), kept);
    // The manager is a singleton that outlives the test, so the remaining fade would otherwise
    // still be there for the next one.
    FadeOutManager::DestroyInstance();
}

TEST_F(GameObjectUpdate, TheFirstUpdateOnlyCounts)
{
    // Without a hero the second update would stop before the move, and the position would stay at
    // 1.
    withHero();
    gametest::WithId<> object(world, 5);
    object.SetFlags(GameObject::FLAG_ACTIVE);
    object.SetSpeed({100, 0, 0});
    object.SetInteriorPosition({1, 2, 3}, false);
    object.SetPosition({1, 2, 3});
    object.Update(50);
    EXPECT_EQ(object.GetUpdateCount(), 1);
    EXPECT_EQ(object.GetElapsed(), 0);
    EXPECT_TRUE(object.IsPositionDirty());
    EXPECT_FLOAT_EQ(object.GetPosition().X, 1);

    // The second call moves the object by 100 units per second for 0.05 s, from 1 to 6, and clears
    // the dirty mark that the first call left set.
    object.Update(50);
    EXPECT_EQ(object.GetUpdateCount(), 2);
    EXPECT_EQ(object.GetElapsed(), 50);
    EXPECT_FALSE(object.IsPositionDirty());
    // Moved by its speed for 50 ms; the last position is where it was.
    EXPECT_FLOAT_EQ(object.GetPosition().X, 6);
    EXPECT_FLOAT_EQ(object.GetLastPosition().X, 1);
    EXPECT_FLOAT_EQ(object.GetCachedRealPosition().X, 6);
}

TEST_F(GameObjectUpdate, WhatStopsTheUpdateEarly)
{
    // The elapsed column tells how early the update stopped. A closed quest gate ends it before
    // the elapsed time is stored, so that stays 0; the missing hero, the inactive flag and the
    // wait come later and leave 20. The object that gets through moves 100 * 0.02 = 2.
    const struct {
        const char* what;
        bool hero;
        int flags;
        int wait;
        int questIndex;
        float x;
        int elapsed;
    } cases[] = {
        {"a world without hero", false, GameObject::FLAG_ACTIVE, 0, -1, 0, 20},
        {"an inactive object", true, 0, 0, -1, 0, 20},
        {"a waiting object", true, GameObject::FLAG_ACTIVE, 50, -1, 0, 20},
        {"an object gated by a quest (none are loaded)", true, GameObject::FLAG_ACTIVE, 0, 3, 0, 0},
        {"an active object moves", true, GameObject::FLAG_ACTIVE, 0, -1, 2, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world.SetMainCharacter(c.hero ? &hero : nullptr);
        // Flags and quest index go in through a loaded record, the way level data reaches an
        // object.
        databuild::records::Basic kit = objecttest::basic(0, 8);
        kit.flags = c.flags;
        kit.questIndex = c.questIndex;
        GameObject object(0, nullptr, world, 0);
        object.Load(objecttest::readRecord<Structs::GameObjectBasic>(kit));
        // Uses up the first update, which merely counts, so that the 20 ms call is the one under
        // test.
        object.Update(0);
        object.SetSpeed({100, 0, 0});
        object.SetWaitTime(c.wait);
        object.Update(20);
        EXPECT_FLOAT_EQ(object.GetPosition().X, c.x);
        EXPECT_EQ(object.GetElapsed(), c.elapsed);
    }

    // A push is added once, then cleared.
    withHero();
    gametest::WithId<> pushed(world, 9);
    pushed.SetFlags(GameObject::FLAG_ACTIVE);
    pushed.Update(0);
    // A push is a distance and not a speed: 7 is added whole in a 10 ms step, and the second step
    // adds nothing more.
    pushed.SetForceSpeed({0, 0, 7});
    pushed.Update(10);
    pushed.Update(10);
    EXPECT_FLOAT_EQ(pushed.GetPosition().Z, 7);
    EXPECT_FLOAT_EQ(pushed.GetForceSpeed().Z, 0);
}

TEST_F(GameObjectUpdate, InactiveObjectsHideTheirNode)
{
    withHero();
    auto node = testsupport::adopt(new testsupport::scene::CTestNode(nullptr, "shown"));
    gametest::WithId<> object(world, 5);
    object.SetSceneObject(new SceneObject(node.get()));
    // Two calls are needed, since the first one counts and returns before it touches the node.
    object.Update(10);
    object.Update(10);
    EXPECT_FALSE(node->isVisible());
    object.SetFlag(GameObject::FLAG_ACTIVE, true, false);
    object.Update(10);
    EXPECT_TRUE(node->isVisible());
    object.SetSpeed({0, 100, 0});
    object.Update(10);
    EXPECT_FLOAT_EQ(node->getPosition().Y, 1) << "the node follows the move";
}

TEST_F(GameObjectUpdate, TheAutomatonStepsTheGoblinsStates)
{
    gameplaytest::LevelRoot level;
    ASSERT_TRUE(level.ok()) << level.error();
    // The record names the graph by id and Load builds the automaton from it, which is why the
    // level has to be in place before the goblin is loaded. No hero is set here: the states step
    // before the update stops for want of one.
    databuild::records::Basic kit = objecttest::basic(10, 2, "Goblin_01");
    kit.graph = {databuild::kLevelGoblinGraphId};
    GameObject goblin(10, nullptr, world, 0);
    goblin.Load(objecttest::readRecord<Structs::GameObjectBasic>(kit));
    ASSERT_NE(goblin.GetAutomat(), nullptr);
    ASSERT_EQ(goblin.GetAutomat()->GetStateCount(), 2);

    goblin.Update(33);
    EXPECT_FALSE(goblin.GetAutomat()->IsEntered()) << "the first update only counts";
    std::vector<std::string> names;
    std::vector<int> switches;
    // 59 further frames make 1947 ms. A state lasts 16 frames, as 15 give 495 ms and 16 give 528,
    // so the changes come about frames 1, 17, 33 and 49, and the next would fall past the end.
    for (int frame = 1; frame < 60; ++frame) {
        goblin.Update(33);
        const StateAutomat::State* state = goblin.GetAutomat()->GetCurrentState();
        ASSERT_NE(state, nullptr);
        const std::string name = state->m_data.name ? state->m_data.name : "";
        // Notes a name when it differs from the previous one, so a state that runs for many frames
        // is listed once per visit.
        if (names.empty() || names.back() != name) {
            names.push_back(name);
            switches.push_back(frame);
        }
    }
    // Rest and Prowl swap once a state has run 500 ms (16 frames of 33 ms).
    EXPECT_EQ(names, (std::vector<std::string>{"Rest", "Prowl", "Rest", "Prowl"}));
    ASSERT_EQ(switches.size(), 4u);
    // One frame of slack either way around the 16, so the check doesn't depend on the frame in
    // which a new state starts its clock.
    for (std::size_t i = 1; i < switches.size(); ++i) {
        EXPECT_GE(switches[i] - switches[i - 1], 15);
        EXPECT_LE(switches[i] - switches[i - 1], 17);
    }
}

TEST_F(GameObjectUpdate, TheObjectOwnsItsTriggerCondition)
{
    gametest::WithId<> object(world, 5);
    testsupport::LogCapture log;
    object.SetTriggerCondition(4, 1, "12,13,14");
    TriggerCondition* first = object.GetTriggerCondition();
    ASSERT_NE(first, nullptr);
    // A second call replaces the first condition, so the older pointer is not used from here on.
    // The null list is logged as empty text.
    object.SetTriggerCondition(12, 0, nullptr);
    EXPECT_NE(object.GetTriggerCondition(), nullptr);
    EXPECT_EQ(gamelog::lines(log), (std::vector<std::string>{"Set trigger condition 4, 1, 12,13,14",
                                                             "Set trigger condition 12, 0, "}));
    // Kind 12 with an empty list is triggered; the object deletes it with itself.
    EXPECT_TRUE(object.GetTriggerCondition()->IsTriggered(&object));
}

}  // namespace
