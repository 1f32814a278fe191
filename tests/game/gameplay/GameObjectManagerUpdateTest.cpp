// The per-frame walk of the object manager: list order, objects that ask to be destroyed going
// when the walk reaches them (not updated again), objects added during the walk updated in it,
// and objects removed during the walk (the visited one, the next one, a whole world) skipped
// without the walk losing its place.
#include "gameplay/GameObjectManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "ObjectListTestSupport.h"
#include "game/testsupport/GameLog.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/MainCharacter.h"

namespace {

using objectlisttest::idsOf;
using objectlisttest::ObjectTraits;
using objectlisttest::RecordingObject;

// Tests hook onUpdate on chosen objects to change the list mid-walk, then compare the ids recorded
// by the walk with the ids left in the list.
class GameObjectManagerUpdate : public ::testing::Test {
protected:
    // Objects 1 to count, in list order, in world 0 (odd ids) and 1 (even ids).
    void fill(int count)
    {
        for (int id = 1; id <= count; ++id)
            objects().Add(object(id, id % 2 ? 0 : 1));
    }
    // Only makes the object, which records its updates in the vector passed here; the caller still
    // has to put it in the list.
    RecordingObject* object(int id, int worldId = 0)
    {
        return objectlisttest::make(world, ObjectTraits{0, id, nullptr, 0x2, worldId}, &updates);
    }
    RecordingObject* at(int id)
    {
        // The downcast holds only for objects made through object(), so a MainCharacter must not
        // be fetched this way.
        return static_cast<RecordingObject*>(objects().GetGameObjectByID(id));
    }
    std::vector<int> walk(int ms = 16)
    {
        updates.clear();
        objects().UpdateGameObjects(ms);
        return updates;
    }
    GameObjectManager& objects() { return *world.GetGameObjectManager(); }

    // Declared before world and so destroyed after it, because the recording objects are given its
    // address.
    std::vector<int> updates;
    WorldManager world;
};

TEST_F(GameObjectManagerUpdate, EveryObjectIsUpdatedOnceInListOrder)
{
    fill(4);
    objects().InsertAfter(object(9), at(2));
    EXPECT_EQ(walk(), (std::vector<int>{1, 2, 9, 3, 4}));
    objects().Update(16);
    EXPECT_EQ(at(9)->GetUpdateCount(), 2);
}

TEST_F(GameObjectManagerUpdate, AnObjectThatAsksToGoIsDeletedWhenTheNextWalkReachesIt)
{
    fill(3);
    // Counted after fill, so the drop by one at the end shows that object 2 was destroyed and not
    // merely unlinked.
    const int alive = RecordingObject::s_alive;
    at(2)->onUpdate = [](RecordingObject& self) { self.SetLifeTime(0); };
    EXPECT_EQ(walk(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(idsOf(objects()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(walk(), (std::vector<int>{1, 3}));
    EXPECT_EQ(idsOf(objects()), (std::vector<int>{1, 3}));
    EXPECT_EQ(RecordingObject::s_alive, alive - 1);
}

TEST_F(GameObjectManagerUpdate, ALifeThatRunsOutGoesAtTheNextWalk)
{
    fill(2);
    at(1)->SetLifeTime(20);
    // Of the 20 ms, 4 are left after this walk and none after the next, which still updates the
    // object; the third deletes it instead.
    EXPECT_EQ(walk(16), (std::vector<int>{1, 2}));
    EXPECT_EQ(walk(16), (std::vector<int>{1, 2}));
    EXPECT_EQ(walk(16), std::vector<int>{2});
    EXPECT_EQ(idsOf(objects()), std::vector<int>{2});
}

TEST_F(GameObjectManagerUpdate, AnObjectSetToGoBeforeTheWalkReachesItIsNotUpdated)
{
    fill(3);
    // Object 1 comes before 3, so the same walk meets 3 with its life already at zero.
    at(1)->onUpdate = [this](RecordingObject&) {
        if (RecordingObject* third = at(3))
            third->SetLifeTime(0);
    };
    EXPECT_EQ(walk(), (std::vector<int>{1, 2}));
    EXPECT_EQ(idsOf(objects()), (std::vector<int>{1, 2}));
}

TEST_F(GameObjectManagerUpdate, ObjectsAddedDuringTheWalkAreUpdatedInIt)
{
    fill(3);
    at(1)->onUpdate = [this](RecordingObject& self) {
        // Keeps the second walk from adding 10 and 11 again.
        if (!at(10)) {
            // 10 goes behind the tail and 11 right after the visited object, so 11 is met next and
            // 10 after 3; 12, added at 3, lands behind 10.
            objects().Add(object(10));
            objects().InsertAfter(object(11), &self);
        }
    };
    at(3)->onUpdate = [this](RecordingObject&) {
        if (!at(12))
            objects().Add(object(12));
    };
    EXPECT_EQ(walk(), (std::vector<int>{1, 11, 2, 3, 10, 12}));
    EXPECT_EQ(walk(), (std::vector<int>{1, 11, 2, 3, 10, 12}));
}

TEST_F(GameObjectManagerUpdate, TheVisitedObjectMayLeaveTheListDuringItsUpdate)
{
    fill(3);
    RecordingObject* second = at(2);
    // Remove unlinks without deleting, so second stays usable and is added again below.
    second->onUpdate = [this](RecordingObject& self) { objects().Remove(&self); };
    EXPECT_EQ(walk(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(idsOf(objects()), (std::vector<int>{1, 3}));
    second->onUpdate = nullptr;
    // Taken back behind the tail as the last visited object leaves.
    bool moved = false;
    at(3)->onUpdate = [this, second, &moved](RecordingObject& self) {
        // Object 3 is met a second time at the new tail; the flag keeps it from repeating the
        // move.
        if (moved)
            return;
        moved = true;
        objects().Remove(&self);
        objects().Add(second);
        objects().Add(&self);
    };
    EXPECT_EQ(walk(), (std::vector<int>{1, 3, 2, 3}));
    EXPECT_EQ(idsOf(objects()), (std::vector<int>{1, 2, 3}));
}

TEST_F(GameObjectManagerUpdate, ObjectsDeletedDuringAnUpdateAreSkipped)
{
    fill(5);
    at(2)->onUpdate = [this](RecordingObject&) {
        if (RecordingObject* next = at(3)) {
            objects().Remove(next);
            delete next;
        }
    };
    EXPECT_EQ(walk(), (std::vector<int>{1, 2, 4, 5}));
    // A whole world unloaded from an update: the walk goes on with what is left.
    at(2)->onUpdate = [this](RecordingObject&) { objects().RemoveWorldObjects(0); };
    // World 0 holds the odd ids: 1 has had its update, 3 is already deleted and 5 goes before its
    // turn, which leaves 4.
    EXPECT_EQ(walk(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(idsOf(objects()), (std::vector<int>{2, 4}));
}

TEST_F(GameObjectManagerUpdate, AWalkStartedFromAnUpdateIsRefused)
{
    fill(2);
    // The inner call is turned away, so the outer walk still reaches 2 and records each id once.
    at(1)->onUpdate = [this](RecordingObject&) { objects().UpdateGameObjects(5); };
    testsupport::LogCapture log;
    EXPECT_EQ(walk(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(
        log.contains("GameObjectManager::UpdateGameObjects: called during its own walk; ignored"));
}

TEST_F(GameObjectManagerUpdate, AHeroThatGoesIsNoLongerTheWorldsHero)
{
    fill(1);
    MainCharacter* hero = new MainCharacter(GameObject::kTypeHero, nullptr, world, 0);
    Structs::GameObjectBasic record;
    objectlisttest::fill(record, ObjectTraits{GameObject::kTypeHero, 20, "Hero_MC"});
    hero->Load(record);
    objects().Add(hero);
    world.SetMainCharacter(hero);
    hero->SetLifeTime(0);
    // The hero is no RecordingObject and cannot appear in updates; his going shows in the list and
    // in the world's cleared pointer.
    EXPECT_EQ(walk(), std::vector<int>{1});
    EXPECT_EQ(world.GetMainCharacter(), nullptr);
    EXPECT_EQ(idsOf(objects()), std::vector<int>{1});
}

TEST_F(GameObjectManagerUpdate, AnEmptyListWalksNothing)
{
    EXPECT_TRUE(walk().empty());
}

}  // namespace
