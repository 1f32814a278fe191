// The intrusive object list and its id table: links at the ends, look-ups by id with objects of
// one id and one chain, ownership of the objects, and the walks.
#include "gameplay/GameObjectList.h"

#include <gtest/gtest.h>

#include <memory>

#include "ObjectListTestSupport.h"
#include "gameplay/IterationCondition.h"

namespace {

using objectlisttest::idsOf;
using objectlisttest::make;
using objectlisttest::ObjectTraits;
using objectlisttest::RecordingObject;

// Each test gets its own empty list. The world is declared before the list, so the list is
// destroyed first, while the world its objects were made with still exists. The list deletes
// whatever it still holds at the end. A test that removes an object and does not add it back must
// delete it itself.
class GameObjectListTest : public ::testing::Test {
protected:
    GameObject* add(int id, const char* name = nullptr)
    {
        GameObject* object = make(world, ObjectTraits{0, id, name});
        list.Add(object);
        return object;
    }

    WorldManager world;
    GameObjectList list;
};

TEST_F(GameObjectListTest, RemovingTheOnlyObjectLeavesHeadAndTailNull)
{
    GameObject* only = add(4);
    EXPECT_EQ(list.GetHead(), only);
    EXPECT_EQ(list.GetTail(), only);
    EXPECT_EQ(list.Remove(only), nullptr);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.Size(), 0);
    // The id table has to drop the object together with the links, or this look-up would return an
    // object that is no longer listed.
    EXPECT_EQ(list.GetGameObjectByID(4), nullptr);
    // Unlinked whole: it can be listed again.
    list.Add(only);
    EXPECT_EQ(idsOf(list), std::vector<int>{4});
    EXPECT_EQ(list.GetGameObjectByID(4), only);
}

TEST_F(GameObjectListTest, RemoveRelinksTheNeighboursAndReturnsTheFollower)
{
    GameObject* first = add(1);
    GameObject* second = add(2);
    GameObject* third = add(3);
    // Remove returns the object that followed the removed one, so a caller can carry on a walk
    // from it. Here that is 3; for the tail it is null.
    EXPECT_EQ(list.Remove(second), third);
    EXPECT_EQ(idsOf(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.Remove(third), nullptr);
    EXPECT_EQ(list.GetTail(), first);
    EXPECT_EQ(list.GetNext(first), nullptr);
    list.Add(second);
    list.Add(third);
    EXPECT_EQ(list.Remove(first), second);
    EXPECT_EQ(list.GetHead(), second);
    EXPECT_EQ(idsOf(list), (std::vector<int>{2, 3}));
    // Only first is still outside the list here. second and third were added back and go with the
    // fixture's list.
    delete first;
}

TEST_F(GameObjectListTest, InsertAfterMovesTheTailOnlyBehindTheTail)
{
    GameObject* first = add(1);
    GameObject* last = add(3);
    GameObject* middle = make(world, ObjectTraits{0, 2});
    // The new object comes first and the listed one it goes behind second. 2 goes between 1 and 3,
    // so the tail stays 3.
    list.InsertAfter(middle, first);
    EXPECT_EQ(idsOf(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.GetTail(), last);
    GameObject* behind = make(world, ObjectTraits{0, 4});
    list.InsertAfter(behind, last);
    EXPECT_EQ(list.GetTail(), behind);
    EXPECT_EQ(list.GetGameObjectByID(2), middle);
    EXPECT_EQ(list.GetGameObjectByID(4), behind);
    // Not behind a listed object, or already listed: nothing changes.
    GameObject* stray = make(world, ObjectTraits{0, 5});
    list.InsertAfter(stray, nullptr);
    list.InsertAfter(middle, last);
    EXPECT_EQ(idsOf(list), (std::vector<int>{1, 2, 3, 4}));
    // Both refused calls left the list as it was, so stray never became the list's to delete.
    delete stray;
}

TEST_F(GameObjectListTest, AnIdFindsTheFirstAddedOfItUntilThatOneIsRemoved)
{
    // 5 and 37 share a chain.
    GameObject* a = add(5, "a");
    GameObject* b = add(5, "b");
    GameObject* c = add(37, "c");
    GameObject* d = add(5, "d");
    EXPECT_EQ(list.Size(), 4);
    EXPECT_EQ(list.GetGameObjectByID(5), a);
    EXPECT_EQ(list.GetGameObjectByID(37), c);
    list.Remove(a);
    EXPECT_EQ(list.GetGameObjectByID(5), b);
    // c shares the chain with the objects of id 5, so unlinking it must leave b and d reachable
    // behind it.
    list.Remove(c);
    EXPECT_EQ(list.GetGameObjectByID(37), nullptr);
    EXPECT_EQ(list.GetGameObjectByID(5), b);
    // Added again, a is now the latest of its id.
    list.Add(a);
    // The objects of id 5 now stand in the order b, d, a. Removing b therefore uncovers d, and
    // removing d uncovers a.
    list.Remove(b);
    EXPECT_EQ(list.GetGameObjectByID(5), d);
    list.Remove(d);
    EXPECT_EQ(list.GetGameObjectByID(5), a);
    delete b;
    delete c;
    delete d;
}

TEST_F(GameObjectListTest, IdsOfOneChainStayApart)
{
    // 0, 32, 64 and 96 differ by multiples of 32 and share one chain; 1 and 33 share another. A
    // look-up has to compare the whole id, not just pick the chain.
    const int ids[] = {0, 32, 64, 96, 1, 33};
    GameObject* objects[6];
    for (int i = 0; i < 6; ++i)
        objects[i] = add(ids[i]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list.GetGameObjectByID(ids[i]), objects[i]) << ids[i];
    list.Remove(objects[2]);
    delete objects[2];
    EXPECT_EQ(list.GetGameObjectByID(64), nullptr);
    EXPECT_EQ(list.GetGameObjectByID(32), objects[1]);
    EXPECT_EQ(list.GetGameObjectByID(96), objects[3]);
    EXPECT_EQ(list.GetGameObjectByID(128), nullptr);
    // Negative ids must be looked up without harm too: in C++ a plain -1 % 32 is -1, which is no
    // valid table index.
    EXPECT_EQ(list.GetGameObjectByID(-32), nullptr);
    EXPECT_EQ(list.GetGameObjectByID(-1), nullptr);
}

TEST_F(GameObjectListTest, ObjectsNotInTheListAreLeftAlone)
{
    GameObject* listed = add(1);
    // The list never takes this object, so the unique_ptr stays its only owner.
    std::unique_ptr<GameObject> stray(make(world, ObjectTraits{0, 2}));
    EXPECT_EQ(list.Remove(stray.get()), nullptr);
    EXPECT_EQ(list.Remove(nullptr), nullptr);
    list.Add(nullptr);
    list.Add(listed);
    EXPECT_EQ(idsOf(list), std::vector<int>{1});
    EXPECT_EQ(list.GetGameObjectByID(2), nullptr);
}

TEST_F(GameObjectListTest, ClearAndTheDestructorDeleteEveryObject)
{
    // The counter is static and shared by all tests, so the checks compare against its value at
    // the start.
    const int before = RecordingObject::s_alive;
    {
        GameObjectList owner;
        for (int id = 0; id < 5; ++id)
            owner.Add(make(world, ObjectTraits{0, id}));
        EXPECT_EQ(RecordingObject::s_alive, before + 5);
        owner.Clear();
        EXPECT_EQ(RecordingObject::s_alive, before);
        EXPECT_EQ(owner.GetHead(), nullptr);
        EXPECT_EQ(owner.GetGameObjectByID(3), nullptr);
        // The list is usable after Clear. This last object is left in it for the destructor at the
        // end of the scope.
        owner.Add(make(world, ObjectTraits{0, 9}));
    }
    EXPECT_EQ(RecordingObject::s_alive, before);
}

TEST_F(GameObjectListTest, FillListStoresUpToMaxAndSaysWhetherMoreRemain)
{
    add(1, "Bat_1");
    add(2, "Rat");
    add(3, "bat_2");
    add(4, "BAT");
    // Three of the four names match, since the prefix ignores case: ids 1, 3 and 4. With room for
    // 2 the result is false because 4 is left over; with room for 3 it is true although the array
    // is exactly full.
    const IterationConditionPrefix bats("bat");
    const struct {
        int Max;
        bool Complete;
        std::vector<int> Ids;
    } cases[] = {
        {-1, false, {}},      {0, false, {}},        {2, false, {1, 3}},
        {3, true, {1, 3, 4}}, {10, true, {1, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Max);
        GameObject* out[10] = {};
        // A start value no call should leave behind: the count must be written as 0 even for a
        // maximum of -1 or 0.
        int count = -7;
        EXPECT_EQ(list.FillList(&bats, c.Max, out, count), c.Complete);
        ASSERT_EQ(count, static_cast<int>(c.Ids.size()));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(out[i]->GetId(), c.Ids[i]);
        int counted = -7;
        // Without an output array the call only counts, with the same limit and the same result.
        EXPECT_EQ(list.FillList(&bats, c.Max, nullptr, counted), c.Complete);
        EXPECT_EQ(counted, count);
    }
    int all = 0;
    EXPECT_TRUE(list.FillList(nullptr, 10, nullptr, all));
    EXPECT_EQ(all, 4);
}

TEST_F(GameObjectListTest, ForEachVisitsInListOrderAndTheVisitedMayLeave)
{
    for (int id = 1; id <= 5; ++id)
        add(id, id % 2 ? "odd" : "even");
    struct Visit : ForEachFunction {
        void operator()(GameObject& object, int unused) override
        {
            EXPECT_EQ(unused, 0);
            ids.push_back(object.GetId());
            // The object unlinks and deletes itself during its own visit, so ForEach must have
            // fetched the follower before the call. Visits to 4 and 5 show that it did.
            if (list && object.GetId() == 3) {
                list->Remove(&object);
                delete &object;
            }
        }
        std::vector<int> ids;
        GameObjectList* list = nullptr;
    };
    Visit every;
    every.list = &list;
    list.ForEach(every);
    EXPECT_EQ(every.ids, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(idsOf(list), (std::vector<int>{1, 2, 4, 5}));
    // This visitor's list stays null, so it removes nothing. Object 3 is already gone, which
    // leaves 1 and 5 as the odd ones.
    Visit odd;
    const IterationConditionName condition("odd");
    list.ForEachIf(odd, &condition);
    EXPECT_EQ(odd.ids, (std::vector<int>{1, 5}));
}

TEST_F(GameObjectListTest, NameLookUpsWithoutANameFindNothing)
{
    // The unnamed object stands first, so each search by name has to pass over a null name before
    // it reaches the goblin.
    add(1, nullptr);
    add(2, "Goblin_01");
    EXPECT_EQ(list.GetGameObjectByName(nullptr), nullptr);
    EXPECT_EQ(list.GetGameObjectByPrefix(nullptr), nullptr);
    EXPECT_EQ(list.GetRandomGameObjectByPrefix(nullptr), nullptr);
    // A full name must match in case, while a prefix need not: "GOB" finds the same object below.
    EXPECT_EQ(list.GetGameObjectByName("goblin_01"), nullptr);
    EXPECT_EQ(list.GetGameObjectByName("Goblin_01")->GetId(), 2);
    EXPECT_EQ(list.GetGameObjectByPrefix("GOB")->GetId(), 2);
    EXPECT_EQ(list.GetGameObjectByPrefix("")->GetId(), 2);
    EXPECT_EQ(list.GetGameObjectByType(0)->GetId(), 1);
    EXPECT_EQ(list.GetGameObjectByType(3), nullptr);
    EXPECT_EQ(list.GetFirst(nullptr)->GetId(), 1);
}

TEST_F(GameObjectListTest, ARandomPickAmongOneObjectIsThatObject)
{
    add(1, "Rat");
    GameObject* only = add(2, "Bat_1");
    // With a single match the pick may not depend on the seed, and the rat listed ahead of it must
    // not count as a candidate.
    for (long seed : {0L, 1L, 12345L}) {
        srand48(seed);
        for (int pick = 0; pick < 5; ++pick)
            EXPECT_EQ(list.GetRandomGameObjectByPrefix("bat"), only);
    }
    EXPECT_EQ(list.GetRandomGameObjectByPrefix("cat"), nullptr);
}

}  // namespace
