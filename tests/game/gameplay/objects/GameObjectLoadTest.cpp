// A game object takes its common fields from a level record as the kit writes it and the game's
// reader reads it: ids (generated ones shared by every world), name, flags, the swapped scale,
// angles in radians, the quest gate that holds the 3D data back, the script automaton.
#include "gameplay/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "databuild/Level.h"
#include "game/gameplay/objects/ObjectTestSupport.h"
#include "game/testsupport/GameLog.h"
#include "game/testsupport/LevelFixture.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/Character.h"
#include "gameplay/objects/MainCharacter.h"
#include "gameplay/objects/SceneObject.h"
#include "testsupport/LogCapture.h"

namespace {

using objecttest::basic;
using objecttest::readRecord;

constexpr float kDeg = 3.14159265358979323846f / 180.0f;

class GameObjectLoad : public ::testing::Test {
protected:
    // The id counter is static and outlives each test and its world. Without this reset the
    // generated ids would depend on which tests ran before.
    void SetUp() override { GameObject::CustomGameObjectId = GameObject::kFirstGeneratedId; }

    WorldManager world;
};

TEST_F(GameObjectLoad, TakesEveryCommonFieldOfTheRecord)
{
    // Nearly every field gets a value of its own, so two fields swapped between the kit's writer,
    // the game's reader and Load would show up as a wrong number.
    databuild::records::Basic kit = basic(0, 42, "Lever_03");
    kit.animatorRes = 77;
    kit.collisionResponse = 2;
    kit.flags = 0x4012;
    kit.meshRes = 88;
    kit.speed = 350;
    kit.position = {10, -20, 30};
    kit.pushLevel = 3;
    kit.radius = 40;
    kit.hideEffect = 12;
    kit.rotation = {90, 180, -45};
    kit.scale = {100, 50, 200};
    kit.orientedBox = 5;
    kit.cullDistance = 7000;
    // Load moves the name out of the record even though the record is const, so a record can name
    // one object only. The other tests read a fresh record for each object.
    const auto record = readRecord<Structs::GameObjectBasic>(kit);

    testsupport::LogCapture log;
    GameObject object(0, nullptr, world, 3);
    ASSERT_TRUE(object.Load(record));

    // The mesh resource is not in the data: its scene object has no root.
    EXPECT_EQ(gamelog::lines(log).front(), "Loading game object: Lever_03...");
    EXPECT_TRUE(log.contains("SceneObject::LoadSharedResFile: no resource 88"));
    EXPECT_EQ(object.GetId(), 42);
    EXPECT_EQ(object.GetType(), 0);
    EXPECT_EQ(object.GetWorldId(), 3);
    EXPECT_STREQ(object.GetName(), "Lever_03");
    EXPECT_EQ(record.name.Get(), nullptr) << "the object took the name";
    EXPECT_EQ(object.GetRecordFlags(), 0x4012);
    // With no quest gate the working flags equal the record's flags, bit 0x10 included; the gated
    // cases further down show the two drifting apart.
    EXPECT_EQ(object.GetFlags(), 0x4012);
    EXPECT_EQ(object.GetCullDistance(), 7000);
    EXPECT_EQ(object.GetRadius(), 40);
    EXPECT_TRUE(object.GetDrawObb());
    EXPECT_TRUE(object.IsPositionDirty());
    for (const auto* p :
         {&object.GetPosition(), &object.GetInitialPosition(), &object.GetLastPosition()}) {
        EXPECT_EQ(p->X, 10);
        EXPECT_EQ(p->Y, -20);
        EXPECT_EQ(p->Z, 30);
    }
    // Percentages (100, 50, 200) in x, z, y order.
    EXPECT_FLOAT_EQ(object.GetScale().X, 1);
    EXPECT_FLOAT_EQ(object.GetScale().Y, 2);
    EXPECT_FLOAT_EQ(object.GetScale().Z, 0.5f);
    for (const auto* r : {&object.GetRotation(), &object.GetInitialRotation()}) {
        EXPECT_FLOAT_EQ(r->X, 90 * kDeg);
        EXPECT_FLOAT_EQ(r->Y, 180 * kDeg);
        EXPECT_FLOAT_EQ(r->Z, -45 * kDeg);
    }
    EXPECT_EQ(object.GetPushLevel(), 3);
    EXPECT_EQ(object.GetHideEffectId(), 12);
    EXPECT_EQ(object.GetMeshResId(), 88);
    EXPECT_EQ(object.GetAnimatorResId(), 77);
    EXPECT_EQ(object.GetCollisionResponse(), 2);
    EXPECT_EQ(object.GetQuestIndex(), -1);
    EXPECT_EQ(object.GetQuestFrom(), -1);
    EXPECT_EQ(object.GetQuestTo(), -1);
    // The record's one speed value fills both the base limit and the current limit, so later
    // changes to the current one can be measured against the base.
    EXPECT_EQ(object.GetBaseMaxSpeed(), 350);
    EXPECT_EQ(object.GetMaxSpeed(), 350);
    // Mesh-less: the 3D data gave it a height of two radii and a local box, but no scene node.
    ASSERT_NE(object.GetSceneObject(), nullptr);
    EXPECT_EQ(object.GetSceneObject()->GetSceneNode(), nullptr);
    EXPECT_FLOAT_EQ(object.GetHeight(), 80);
    EXPECT_EQ(object.GetAutomat(), nullptr);
    EXPECT_EQ(object.GetStatus(), 0);
    EXPECT_EQ(object.GetMetatype(), -1);
    EXPECT_EQ(object.GetLifeTime(), -1);
}

TEST_F(GameObjectLoad, StartValuesBeforeAnyRecord)
{
    // Only the constructor has run. Most id-like fields start at -1 because 0 is a valid id, and
    // the type comes from the constructor argument, not from a record.
    GameObject object(7, nullptr, world, 1);
    EXPECT_EQ(object.GetId(), -1);
    EXPECT_EQ(object.GetType(), 7);
    EXPECT_EQ(object.GetName(), nullptr);
    EXPECT_EQ(object.GetCullDistance(), 5000);
    EXPECT_EQ(object.GetLifeTime(), -1);
    EXPECT_EQ(object.GetMetatype(), -1);
    EXPECT_EQ(object.GetEnvMapId(), -1);
    EXPECT_EQ(object.GetMeshResId(), -1);
    EXPECT_EQ(object.GetAnimatorResId(), -1);
    EXPECT_EQ(object.GetHideEffectId(), -1);
    EXPECT_EQ(object.GetQuestIndex(), -1);
    EXPECT_EQ(object.GetSaveSlot(), nullptr);
    EXPECT_EQ(object.GetTriggerCondition(), nullptr);
    EXPECT_EQ(object.GetSpawner(), nullptr);
    EXPECT_FALSE(object.HasParent());
    for (int slot = 0; slot < GameObject::kSubObjectSlots; ++slot)
        EXPECT_EQ(object.GetSubObjectId(slot), -1);
    EXPECT_FLOAT_EQ(object.GetMaxMoveSlope(), 0.3f);
    EXPECT_TRUE(object.ShouldCollide(nullptr));
    EXPECT_FALSE(object.OnHorse());
    EXPECT_EQ(object.AsCharacter(), nullptr);
    // Not loaded: no id of the world, nothing to save.
    EXPECT_FALSE(object.IsNeedSave());
}

TEST_F(GameObjectLoad, NegativeIdsTakeConsecutiveGeneratedIdsAcrossWorlds)
{
    const auto first = readRecord<Structs::GameObjectBasic>(basic(0, -1, "a"));
    // Any negative id asks for a generated one; its value does not matter, so -7 gets the next
    // number just as -1 does.
    const auto second = readRecord<Structs::GameObjectBasic>(basic(0, -7, "b"));
    const auto third = readRecord<Structs::GameObjectBasic>(basic(0, -1, "c"));
    // The last argument is the world id. The objects differ in it and still draw from one counter,
    // and they draw in Load, not on construction: 10000, 10001, 10002 in the order of the calls
    // below.
    GameObject a(0, nullptr, world, 0), b(0, nullptr, world, 1), c(0, nullptr, world, 2);
    a.Load(first);
    b.Load(second);
    c.Load(third);
    EXPECT_EQ(a.GetId(), 10000);
    EXPECT_EQ(b.GetId(), 10001);
    EXPECT_EQ(c.GetId(), 10002);
    EXPECT_EQ(GameObject::CustomGameObjectId, 10003);
    for (const GameObject* object : {&a, &b, &c})
        EXPECT_FALSE(object->IsNeedSave());

    // At the last int the counter stays rather than turning negative.
    GameObject::CustomGameObjectId = INT_MAX;
    GameObject d(0, nullptr, world, 0), e(0, nullptr, world, 0);
    d.Load(readRecord<Structs::GameObjectBasic>(basic(0, -1)));
    e.Load(readRecord<Structs::GameObjectBasic>(basic(0, -1)));
    EXPECT_EQ(d.GetId(), INT_MAX);
    EXPECT_EQ(e.GetId(), INT_MAX);
}

TEST_F(GameObjectLoad, SavedObjectsAreThoseBelowTheGeneratedIds)
{
    const struct {
        int id;
        bool saved;
    } cases[] = {{0, true}, {1, true}, {9999, true}, {10000, false}, {123456, false}};
    for (const auto& c : cases) {
        GameObject object(0, nullptr, world, 0);
        object.Load(readRecord<Structs::GameObjectBasic>(basic(0, c.id)));
        EXPECT_EQ(object.IsNeedSave(), c.saved) << c.id;
    }
}

TEST_F(GameObjectLoad, AQuestGateHoldsThe3DDataBackAndTheObjectIsNotSolid)
{
    const struct {
        const char* what;
        int questIndex;
        int questFrom;
        // Either the index or the range start is enough to gate, and a start of 0 counts because
        // only -1 means none. The range end is 4 in every case, also the ungated one, so the end
        // alone does not gate.
        bool gated;
    } cases[] = {
        {"no quest", -1, -1, false},
        {"a quest index", 2, -1, true},
        {"a range start", -1, 0, true},
        {"both", 1, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        databuild::records::Basic kit = basic(0, 5);
        kit.flags = 0x12;
        kit.radius = 10;
        kit.questIndex = c.questIndex;
        kit.questFrom = c.questFrom;
        kit.questTo = 4;
        GameObject object(0, nullptr, world, 0);
        object.Load(readRecord<Structs::GameObjectBasic>(kit));
        EXPECT_EQ(object.GetRecordFlags(), 0x12);
        // The gate takes bit 0x10 out of the working flags, 0x12 to 0x2, while the record flags
        // keep it, so the object's original state can still be read.
        EXPECT_EQ(object.GetFlags(), c.gated ? 0x2 : 0x12);
        // The height is two radii, 2 * 10 = 20, and is set along with the 3D data. A gated object
        // has not got that data yet, so its height and local box are still zero.
        EXPECT_FLOAT_EQ(object.GetHeight(), c.gated ? 0.0f : 20.0f);
        // The box array holds the minimum corner in entries 0 to 2 and the maximum in 3 to 5, so
        // this is the maximum X, equal to the radius at a scale of 100 percent.
        EXPECT_FLOAT_EQ(object.GetLocalBox()[3], c.gated ? 0.0f : 10.0f);
        EXPECT_EQ(object.GetQuestIndex(), c.questIndex);
        EXPECT_EQ(object.GetQuestFrom(), c.questFrom);
        EXPECT_EQ(object.GetQuestTo(), 4);
    }
}

TEST_F(GameObjectLoad, AGraphGivesTheObjectAnAutomatonAndANamelessRecordNoName)
{
    databuild::records::Basic kit = basic(0, 9, "");
    kit.graph = {3210};
    GameObject scripted(0, nullptr, world, 0);
    scripted.Load(readRecord<Structs::GameObjectBasic>(kit));
    EXPECT_NE(scripted.GetAutomat(), nullptr);
    // An empty name in the record becomes a null pointer, not an empty string, so callers of
    // GetName have to check for null. With no name to look up, the metatype stays -1.
    EXPECT_EQ(scripted.GetName(), nullptr);
    EXPECT_EQ(scripted.GetMetatype(), -1);
}

TEST_F(GameObjectLoad, CharactersAndTheHeroTakeTheirOwnParts)
{
    databuild::records::MainCharacter kit;
    // The common fields sit inside the character part, which sits inside the hero's record. One
    // call of Load on the hero has to fill all three levels, and the checks below read from each.
    kit.character.basic = basic(11, 1, "Hero");
    kit.character.hp = 30;
    kit.character.maxHp = 50;
    kit.character.bodyKind = 9;
    kit.character.sightRange = 1200;
    kit.speedF = 1;
    kit.speedH = 5;
    const auto record = readRecord<Structs::MainCharacter>(kit);
    MainCharacter hero(11, nullptr, world, 0);
    ASSERT_TRUE(hero.Load(record));
    EXPECT_EQ(hero.GetId(), 1);
    EXPECT_STREQ(hero.GetName(), "Hero");
    EXPECT_EQ(hero.GetHP(), 30);
    EXPECT_EQ(hero.GetMaxHP(), 50);
    EXPECT_EQ(hero.GetBodyKind(), 9);
    EXPECT_EQ(hero.GetSightRange(), 1200);
    EXPECT_EQ(hero.GetAbilityMask(), 2);
    EXPECT_EQ(hero.GetTransportTimer(), 0);
    EXPECT_FALSE(hero.GetTransportEffect());
    EXPECT_EQ(hero.AsCharacter(), &hero);
    EXPECT_EQ(hero.GetGroupId(0), 1) << "a character heads its own group";
    // Group members are kept as ids and looked up in the world. This hero lives on the stack and
    // was never added to the manager, so its own id 1 finds nothing, although GetGroupId still
    // returns it.
    EXPECT_EQ(hero.GetSubChar(0), nullptr) << "not in the world's list";
    // Unused places in the group (1, 7) and indexes such as -1 and 8 must both give null, not a
    // read outside the group.
    for (int index : {-1, 1, 7, 8})
        EXPECT_EQ(hero.GetSubChar(index), nullptr) << index;

    // Flag 0x8000 from data makes no character of a plain object.
    databuild::records::Basic plainKit = basic(0, 2);
    plainKit.flags = 0x8002;
    GameObject plain(0, nullptr, world, 0);
    plain.Load(readRecord<Structs::GameObjectBasic>(plainKit));
    EXPECT_EQ(plain.AsCharacter(), nullptr);
}

TEST_F(GameObjectLoad, TheMetatypeIsFoundFromTheNameOnFirstUse)
{
    gameplaytest::LevelRoot level;
    ASSERT_TRUE(level.ok()) << level.error();
    // Made after the data root: its metatype bytes go back to the file manager before it goes.
    WorldManager chapter;
    ASSERT_TRUE(chapter.GetGameObjectManager()->LoadMetatypes(databuild::kLevelMetatypeTableId));
    testsupport::LogCapture quiet;
    const struct {
        const char* name;
        int metatype;
    } cases[] = {
        {"Hero_7", databuild::kLevelHeroMetatype},
        {"Hero", databuild::kLevelHeroMetatype},
        {"Nobody_1", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject object(0, nullptr, chapter, 0);
        object.Load(readRecord<Structs::GameObjectBasic>(basic(0, 4, c.name)));
        EXPECT_EQ(object.GetMetatype(), c.metatype);
    }
    // A metatype given by the manager stands.
    GameObject spawned(0, nullptr, chapter, 0);
    spawned.Load(readRecord<Structs::GameObjectBasic>(basic(0, 4, "Hero_MC")));
    // Set before the first GetMetatype call. The name "Hero_MC" is of the kind that leads to the
    // hero's metatype, so reading 12 shows that the lookup does not replace a value already given.
    spawned.SetMetatype(12);
    EXPECT_EQ(spawned.GetMetatype(), 12);
}

}  // namespace
