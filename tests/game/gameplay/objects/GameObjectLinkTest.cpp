// Sub-object links over objects of a world's list: slots, parents, moves between parents, the
// elevator's refusal, the eight-slot limit, cycles, unlinking (one, all, gone children), object
// id 0 kept apart from a free slot and from "no parent", the carried move, and Reset.
#include "gameplay/objects/GameObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/testsupport/GameLog.h"
#include "game/testsupport/GameObjectWithId.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/MainCharacter.h"
#include "testsupport/LogCapture.h"

namespace {

// Objects are addressed by id in the world's list, and the slots hold ids rather than pointers.
// That is why a test can delete a linked child through destroy() and then check how the carrier
// copes with an id that no longer leads to an object.
class GameObjectLinks : public ::testing::Test {
public:
    // An object of the world's list (the list owns it), named after its id.
    template <class T = GameObject> gametest::WithId<T>* add(int id, int type = 0)
    {
        auto* object = new gametest::WithId<T>(world, id, type);
        object->Named(("O" + std::to_string(id)).c_str());
        world.GetGameObjectManager()->Add(object);
        return object;
    }
    void destroy(GameObject* object)
    {
        // The object leaves the list before it is deleted; otherwise the list, which owns its
        // entries, would keep a dangling pointer and the manager could still find the id.
        world.GetGameObjectManager()->Remove(object);
        delete object;
    }
    // The ids in the eight slots, -1 for free ones.
    static std::vector<int> slots(const GameObject& object)
    {
        std::vector<int> ids;
        for (int slot = 0; slot < GameObject::kSubObjectSlots; ++slot)
            ids.push_back(object.GetSubObjectId(slot));
        return ids;
    }
    static std::vector<int> slotsOf(std::vector<int> used)
    {
        // Pads the expected ids with -1 up to the slot count, so {11} becomes 11 and seven free
        // slots. A hole in the middle has to be written out, as in {-1, 6}.
        used.resize(GameObject::kSubObjectSlots, -1);
        return used;
    }

    WorldManager world;
};

TEST_F(GameObjectLinks, LinkCases)
{
    struct Case {
        const char* what;
        // The steps get the vector by reference, so a case that destroys an object can put null in
        // its place and the checks and the clean-up then pass over it.
        std::function<void(GameObjectLinks&, std::vector<GameObject*>&)> run;
        // Expected slots of objects 0, 1, 2 of the case and their parents (-1 none).
        std::vector<int> slots0, slots1, slots2;
        int parent0, parent1, parent2;
        // The log lines expected from the case, complete and in order; a refused link or unlink
        // shows up here as a missing line.
        std::vector<std::string> lines;
    };
    // Takes positions in the case's vector, not ids: link(o, 0, 1) puts object 11 below object 10.
    const auto link = [](std::vector<GameObject*>& o, int parent, int child) {
        o[parent]->LinkSubObj(o[child]);
    };
    const Case cases[] = {
        {"a child takes the first free slot",
         [&](GameObjectLinks&, std::vector<GameObject*>& o) { link(o, 0, 1); },
         {11},
         {},
         {},
         -1,
         10,
         -1,
         {"---- [O11] linked to [O10]"}},
        {"linking twice links once",
         [&](GameObjectLinks&, std::vector<GameObject*>& o) {
             link(o, 0, 1);
             link(o, 0, 1);
         },
         {11},
         {},
         {},
         -1,
         10,
         -1,
         {"---- [O11] linked to [O10]"}},
        {"a child moved to a new parent leaves the old one first",
         [&](GameObjectLinks&, std::vector<GameObject*>& o) {
             link(o, 0, 2);
             // The new parent takes the child over by itself: the unlink line from object 10 comes
             // before the link line to object 11, so the child is at no time in the slots of two
             // parents.
             link(o, 1, 2);
         },
         {},
         {12},
         {},
         -1,
         -1,
         11,
         {"---- [O12] linked to [O10]", "---- [O12] unlinked to [O10]",
          "---- [O12] linked to [O11]"}},
        {"a freed slot is taken again first",
         [&](GameObjectLinks&, std::vector<GameObject*>& o) {
             link(o, 0, 1);
             link(o, 0, 2);
             // Frees slot 0 while object 12 keeps slot 1. The next link fills the hole, giving
             // {11, 12}; appending would have given {-1, 12, 11}.
             o[0]->UnlinkSubObj(o[1], false);
             link(o, 0, 1);
         },
         {11, 12},
         {},
         {},
         -1,
         10,
         10,
         {"---- [O11] linked to [O10]", "---- [O12] linked to [O10]",
          "---- [O11] unlinked to [O10]", "---- [O11] linked to [O10]"}},
        {"a carrier is never linked below what it carries",
         [&](GameObjectLinks&, std::vector<GameObject*>& o) {
             link(o, 0, 1);
             link(o, 1, 2);
             // Object 10 already carries 11, which carries 12, so this link would close a loop and
             // a walk through parents or children would not end. It is refused without a log line,
             // as is the link of object 11 to itself below.
             link(o, 2, 0);
             link(o, 1, 1);
         },
         {11},
         {12},
         {},
         -1,
         10,
         11,
         {"---- [O11] linked to [O10]", "---- [O12] linked to [O11]"}},
        {"unlinking a child of another does nothing",
         [&](GameObjectLinks&, std::vector<GameObject*>& o) {
             link(o, 0, 1);
             // Object 12 is not the parent of object 11, so the link to object 10 must stay. The
             // null arguments after it must be ignored by both calls too.
             o[2]->UnlinkSubObj(o[1], true);
             o[0]->UnlinkSubObj(nullptr, true);
             o[0]->LinkSubObj(nullptr);
         },
         {11},
         {},
         {},
         -1,
         10,
         -1,
         {"---- [O11] linked to [O10]"}},
        {"unlink all frees every slot",
         [&](GameObjectLinks&, std::vector<GameObject*>& o) {
             link(o, 0, 1);
             link(o, 0, 2);
             o[0]->UnlinkAllSubObj();
         },
         {},
         {},
         {},
         -1,
         -1,
         -1,
         {"---- [O11] linked to [O10]", "---- [O12] linked to [O10]",
          "---- [O11] unlinked to [O10]", "---- [O12] unlinked to [O10]"}},
        {"a gone child's slot is freed by unlink all",
         [&](GameObjectLinks& t, std::vector<GameObject*>& o) {
             link(o, 0, 1);
             link(o, 0, 2);
             // Slot 0 of object 10 still holds id 11 after this. UnlinkAllSubObj has to free that
             // slot although the id finds no object; with no child to name, it logs only the line
             // for object 12.
             t.destroy(o[1]);
             o[1] = nullptr;
             o[0]->UnlinkAllSubObj();
         },
         {},
         {},
         {},
         -1,
         -1,
         -1,
         {"---- [O11] linked to [O10]", "---- [O12] linked to [O10]",
          "---- [O12] unlinked to [O10]"}},
        {"Reset unlinks every child",
         [&](GameObjectLinks&, std::vector<GameObject*>& o) {
             link(o, 0, 1);
             o[0]->Reset(true);
         },
         {},
         {},
         {},
         -1,
         -1,
         -1,
         {"---- [O11] linked to [O10]", "---- [O11] unlinked to [O10]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<GameObject*> objects = {add(10), add(11), add(12)};
        // The capture starts after the three objects are made, so the comparison sees just what
        // the case's own steps print.
        testsupport::LogCapture log;
        c.run(*this, objects);
        EXPECT_EQ(gamelog::lines(log), c.lines);
        const std::vector<int>* expectedSlots[] = {&c.slots0, &c.slots1, &c.slots2};
        const int parents[] = {c.parent0, c.parent1, c.parent2};
        for (int i = 0; i < 3; ++i) {
            if (!objects[i])
                continue;
            EXPECT_EQ(slots(*objects[i]), slotsOf(*expectedSlots[i])) << "object " << i;
            GameObject* parent = objects[i]->GetParentObj();
            EXPECT_EQ(parent ? parent->GetId() : -1, parents[i]) << "object " << i;
            // Checked apart from the parent pointer, because GetParentObj also depends on finding
            // the parent in the world's list, while HasParent is the object's own view of being
            // linked.
            EXPECT_EQ(objects[i]->HasParent(), parents[i] != -1) << "object " << i;
        }
        // All cases run in one world and use ids 10 to 12 again, so each case has to clear its
        // objects out before the next adds the same ids.
        for (GameObject* object : objects)
            if (object)
                destroy(object);
    }
}

TEST_F(GameObjectLinks, EightSlotsAtMostAndAnElevatorTakesNoOnesChild)
{
    GameObject* carrier = add(1);
    std::vector<GameObject*> children;
    // Nine children, ids 100 to 108, for eight slots: the last one finds no free slot and must
    // stay without a parent.
    for (int id = 100; id < 109; ++id)
        children.push_back(add(id));
    testsupport::LogCapture quiet;
    for (GameObject* child : children)
        carrier->LinkSubObj(child);
    EXPECT_EQ(slots(*carrier), (std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107}));
    EXPECT_FALSE(children[8]->HasParent());
    EXPECT_TRUE(carrier->IsSubObj(children[7]));
    EXPECT_FALSE(carrier->IsSubObj(children[8]));

    GameObject* elevator = add(2, GameObject::kTypeElevator);
    // An ordinary carrier would take the child over from its old parent; an elevator leaves a
    // child that already has one. Child 108 has none, so the elevator accepts it further down.
    elevator->LinkSubObj(children[0]);
    EXPECT_EQ(children[0]->GetParentObj(), carrier) << "the elevator left it where it rides";
    elevator->LinkSubObj(children[8]);
    EXPECT_EQ(children[8]->GetParentObj(), elevator);
}

TEST_F(GameObjectLinks, ObjectIdZeroIsLinkableAndNoParentIsNotObjectZero)
{
    GameObject* zero = add(0);
    GameObject* carrier = add(5);
    GameObject* loose = add(6);
    testsupport::LogCapture quiet;
    // Object 0 exists, yet an object without parent names none.
    EXPECT_EQ(loose->GetParentObj(), nullptr);
    // The parent id reads 0 when there is no parent, which is also the id of a real object here.
    // Only HasParent or GetParentObj can tell the two apart.
    EXPECT_EQ(loose->GetParentId(), 0);
    EXPECT_FALSE(carrier->IsSubObj(zero)) << "a free slot holds no id";

    carrier->LinkSubObj(zero);
    EXPECT_EQ(slots(*carrier), slotsOf({0}));
    EXPECT_TRUE(carrier->IsSubObj(zero));
    EXPECT_EQ(zero->GetParentObj(), carrier);
    carrier->LinkSubObj(loose);
    EXPECT_EQ(slots(*carrier), slotsOf({0, 6})) << "object 0's slot is not free";

    // Object 0 carries too.
    zero->LinkSubObj(add(7));
    EXPECT_EQ(world.GetGameObjectManager()->GetGameObjectByID(7)->GetParentObj(), zero);

    carrier->UnlinkSubObj(zero, false);
    // Unlinking leaves a hole and does not shift the later children: object 6 stays in slot 1.
    EXPECT_EQ(slots(*carrier), slotsOf({-1, 6}));
    EXPECT_FALSE(zero->HasParent());
    EXPECT_EQ(zero->GetParentObj(), nullptr);
}

TEST_F(GameObjectLinks, UnlinkingRefreshesOrMarksThePositions)
{
    GameObject* carrier = add(1);
    GameObject* child = add(2);
    testsupport::LogCapture quiet;
    carrier->ForceSetPosition({5, 6, 7});
    carrier->Update(0);  // the first update only counts
    carrier->LinkSubObj(child);
    EXPECT_TRUE(carrier->IsPositionDirty());
    carrier->SetInteriorPosition({50, 60, 70}, false);
    // With true the carrier's real position is refreshed during the unlink, so the cached X is 50
    // from the interior position and no longer 5. With false, further down, the carrier is only
    // marked dirty.
    carrier->UnlinkSubObj(child, true);
    EXPECT_TRUE(child->IsPositionDirty());
    EXPECT_FLOAT_EQ(carrier->GetCachedRealPosition().X, 50) << "kept: refreshed at once";
    carrier->LinkSubObj(child);
    carrier->UnlinkSubObj(child, false);
    EXPECT_TRUE(carrier->IsPositionDirty());
}

TEST_F(GameObjectLinks, CarriersPushTheirChildrenElevatorsMoveThem)
{
    GameObject* carrier = add(1);
    GameObject* rider = add(2);
    GameObject* passenger = add(3);
    GameObject* elevator = add(4, GameObject::kTypeElevator);
    GameObject* standing = add(5);
    testsupport::LogCapture quiet;
    carrier->LinkSubObj(rider);
    rider->LinkSubObj(passenger);
    elevator->LinkSubObj(standing);
    standing->ForceSetPosition({1, 1, 1});

    // The move goes down the whole chain as force speed: rider and passenger each get 10, and
    // positions stay as they are. An elevator instead shifts the position itself, 1 + 5 = 6, and
    // adds no force speed.
    carrier->UpdateSubObj({10, 0, 0});
    EXPECT_FLOAT_EQ(rider->GetForceSpeed().X, 10);
    EXPECT_FLOAT_EQ(passenger->GetForceSpeed().X, 10) << "the carrier's move reaches it once";
    EXPECT_FLOAT_EQ(rider->GetPosition().X, 0);

    elevator->UpdateSubObj({0, 5, 0});
    EXPECT_FLOAT_EQ(standing->GetPosition().Y, 6);
    EXPECT_FLOAT_EQ(standing->GetForceSpeed().Y, 0);

    // A gone child is skipped.
    destroy(rider);
    carrier->UpdateSubObj({1, 0, 0});
    // The passenger hung below the destroyed rider, so the carrier's move no longer reaches it:
    // the value stays 10 instead of growing to 11.
    EXPECT_FLOAT_EQ(passenger->GetForceSpeed().X, 10);
}

TEST_F(GameObjectLinks, ResetClearsSpeedAndFlagsAndTheHerosInvulnerability)
{
    auto* hero = add<MainCharacter>(1, GameObject::kTypeHero);
    world.SetMainCharacter(hero);
    GameObject* object = add(2);
    hero->SetFlags(0x80000 | 0x2);
    object->SetFlags(0xFFFFF);
    object->SetSpeed({1, 2, 3});
    object->Reset(false);
    // Reset clears just the bits in 0x2700, which leaves 0xFD8FF. Bit 0x80000 stays on the object
    // itself, yet the same call takes it from the world's main character, whose flags fall to 0x2.
    EXPECT_EQ(object->GetFlags(), 0xFFFFF & ~0x2700);
    EXPECT_FLOAT_EQ(object->GetSpeed().getLength(), 0);
    EXPECT_EQ(hero->GetFlags(), 0x2);
    world.SetMainCharacter(nullptr);
}

}  // namespace
