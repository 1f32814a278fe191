// The object manager on kit-written data: the test level's object lists (realigned past a short
// entry, an unknown type reported, generated ids shared by the worlds and never saved, saved
// state applied as objects load), the metatype table (look-ups by name and type, objects built
// and spawned from it, indices outside it), the script's relative ids, and unloading a world.
#include "gameplay/GameObjectManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ObjectListTestSupport.h"
#include "databuild/GameRecords.h"
#include "databuild/Level.h"
#include "game/testsupport/GameLog.h"
#include "game/testsupport/LevelFixture.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/Character.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/MainCharacter.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"

namespace {

namespace records = databuild::records;
using objectlisttest::idsOf;
using objectlisttest::managerLines;

// Resources written beside the test level by the tests that need them: the small metatype table
// here, the rooms and the door below.
constexpr int kTableRes = 4101;
constexpr int kRoomsRes = 4102;

// Collects the types in list order, so a comparison checks the order of loading as well as the
// objects.
std::vector<int> typesOf(const GameObjectList& list)
{
    std::vector<int> types;
    for (GameObject* object = list.GetHead(); object; object = GameObjectList::GetNext(object))
        types.push_back(object->GetType());
    return types;
}

// An id of -1 asks for a generated one when the object is built; other ids are kept as given.
records::Basic basic(int type, int id, const char* name)
{
    records::Basic record;
    record.header.type = type;
    record.header.id = id;
    record.header.name = name;
    return record;
}

// A small table: type -1 first, names sharing prefixes, an unknown type, a record too short for
// its reader, an unnamed one, an item and a hero.
records::EntryList smallTable()
{
    // The position in this table is the metatype index the tests use: 0 is the skipped entry, 1 to
    // 5 Goblin_big, Goblin_small, Gob, Start and Strange, 6 the short record, 7 the unnamed one, 8
    // the potion and 9 the hero. Inserting an entry anywhere but at the end shifts the expected
    // numbers.
    records::EntryList table;
    // Stands first and shares the "Goblin" part on purpose: if look-ups by name did not pass over
    // type -1, they would answer 0 instead of 1.
    records::Header skipped;
    skipped.type = -1;
    skipped.name = "Goblin_x";
    records::Character small;
    small.basic = basic(10, -1, "Goblin_small");
    // Read back through GetHP later, which shows that the character's own fields are read and not
    // only the basic ones.
    small.hp = 30;
    small.bodyKind = 1;
    // A type that the manager does not build as a game object, though look-ups by name and by type
    // still find it.
    records::Item potion;
    potion.header.type = 31;
    potion.header.id = 55;
    potion.header.name = "Potion_1";
    records::MainCharacter hero;
    hero.character.basic = basic(11, -1, "Hero");
    table.entries = {skipped,
                     basic(0, 50, "Goblin_big"),
                     small,
                     basic(0, 51, "Gob"),
                     basic(1, 52, "Start"),
                     basic(6, 53, "Strange"),
                     records::Entry::raw({0, 0, 0, 0, 1, 0, 0, 0}),
                     basic(0, 54, ""),
                     potion,
                     hero};
    return table;
}

class GameObjectManagerTest : public gameplaytest::LevelFixture {
protected:
    // The world's own manager, so that what the world knows, such as its main character, and the
    // object list belong together.
    GameObjectManager& objects() { return *world.GetGameObjectManager(); }
    GameObject* byId(int id) { return objects().GetGameObjectByID(id); }

    // A new world for each test, but the counter for generated ids is static and runs on, so tests
    // measure it from its value at their start.
    WorldManager world;
};

TEST_F(GameObjectManagerTest, ListABuildsItsObjectsAndRealignsPastTheShortEntry)
{
    testsupport::LogCapture log;
    // Taken before the load: the entries without an id get this value and the next one, whatever
    // earlier tests have used up.
    const int first = GameObject::CustomGameObjectId;
    EXPECT_GE(first, GameObject::kFirstGeneratedId);
    // Eight counts the objects built. The short entry and the one of unknown type are passed over
    // and not included.
    EXPECT_EQ(objects().Load(databuild::kLevelListAId, 0), 8);
    // The objects stand in the order of their entries. The short entry comes right after the two
    // generated ids, and the block, pusher and pushed objects behind it are still found.
    EXPECT_EQ(idsOf(objects()),
              (std::vector<int>{1, 2, 3, first, first + 1, databuild::kLevelBlock,
                                databuild::kLevelPusher, databuild::kLevelPushed}));
    EXPECT_EQ(typesOf(objects()), (std::vector<int>{1, 10, 12, 0, 0, 0, 0, 0}));
    EXPECT_EQ(managerLines(log),
              (std::vector<std::string>{
                  "GameObjectManager::Load: entry 5 of resource 4092 does not fit its 8 bytes",
                  "WARNING: unused parameters were defined",
                  // The entry behind the short one is read from its own first byte.
                  "Unknown object type: 6",
                  "WARNING: unused parameters were defined",
              }));
    GameObject* goblin = byId(databuild::kLevelGoblin);
    ASSERT_NE(goblin, nullptr);
    EXPECT_STREQ(goblin->GetName(), databuild::kLevelGoblinName);
    EXPECT_NE(goblin->AsCharacter(), nullptr);
    // Looks at the flags as the record gave them.
    EXPECT_EQ(byId(databuild::kLevelBox)->GetRecordFlags(), databuild::kLevelBoxFlags);
    EXPECT_EQ(byId(databuild::kLevelStartA)->GetPosition().Y, databuild::kLevelStartY);
    EXPECT_EQ(byId(databuild::kLevelStartA)->AsCharacter(), nullptr);
    // The second argument of Load is the world the objects belong to, and it must be set on each
    // of them.
    for (GameObject* object = objects().GetHead(); object; object = GameObjectList::GetNext(object))
        EXPECT_EQ(object->GetWorldId(), 0);
    // Just two ids were drawn: neither the entries with ids nor the two that were dropped may move
    // the counter.
    EXPECT_EQ(GameObject::CustomGameObjectId, first + 2);
    EXPECT_TRUE(objects().GetRoomList().empty());
    EXPECT_TRUE(objects().GetDoorList().empty());
}

TEST_F(GameObjectManagerTest, GeneratedIdsCountOnAcrossWorldsAndAreNeverSaved)
{
    // This local hides the fixture's member of the same name, which is why the write goes through
    // this->level.
    databuild::Level level = databuild::testLevel();
    // Gives list B an entry without an id, so that both worlds draw from the counter.
    level.listB.entries.push_back(basic(0, -1, "Rock_c"));
    ASSERT_TRUE(this->level.write(level)) << this->level.error();
    const int first = GameObject::CustomGameObjectId;
    EXPECT_EQ(objects().Load(databuild::kLevelListAId, 0), 8);
    // World 1 must go on at first + 2. Starting again at first would give two objects the same id,
    // and a look-up by id could not tell them apart.
    EXPECT_EQ(objects().Load(databuild::kLevelListBId, 1), 3);
    EXPECT_EQ(idsOf(objects()), (std::vector<int>{1, 2, 3, first, first + 1, databuild::kLevelBlock,
                                                  databuild::kLevelPusher, databuild::kLevelPushed,
                                                  6, 7, first + 2}));
    GameObject* rock = byId(first + 2);
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->GetWorldId(), 1);
    EXPECT_FALSE(rock->IsNeedSave());
    ObjectDataSavingManager& saver = objects().GetSavingManager();
    // Kept to show that changing generated objects adds nothing to the saved data, not even bytes
    // without a record.
    const int used = saver.GetUsed();
    rock->SetStatus(4);
    byId(first)->SetFlag(0x40, true, true);
    // A generated id depends on what was loaded before, so a record under it could meet a
    // different object in a later session.
    EXPECT_EQ(saver.GetRecordOffset(first + 2), -1);
    EXPECT_EQ(saver.GetRecordOffset(first), -1);
    EXPECT_EQ(saver.GetUsed(), used);
    // The counter-check: the same SetStatus call on an object with its own id does leave a record.
    byId(databuild::kLevelBox)->SetStatus(4);
    EXPECT_NE(saver.GetRecordOffset(databuild::kLevelBox), -1);
}

TEST_F(GameObjectManagerTest, SavedStateIsAppliedAsTheObjectsLoad)
{
    records::ObjectStateBody body;
    // Status 5, these flags and a position for the box. The goblin's entry leaves the position
    // empty, so only its status and flags are checked.
    body.states.push_back({databuild::kLevelBox, 5, 0x4016, std::array<float, 3>{7, 8, 9}, {}});
    body.states.push_back({databuild::kLevelGoblin, 2, 0x801A, {}, {}});
    std::vector<uint8_t> bytes = records::writeObjectStateBody(body);
    BufferStream stream(1, static_cast<int>(bytes.size()), bytes.data());
    // The byte order must match that of the written body, or the ids and flags would be read
    // wrongly.
    DataStream data(stream, DataStream::ENDIAN_LITTLE);
    // Has to come before Load, since the saved state is applied to each object while it is being
    // loaded.
    objects().GetSavingManager().LoadFromFile(data);
    ASSERT_EQ(objects().Load(databuild::kLevelListAId, 0), 8);
    GameObject* box = byId(databuild::kLevelBox);
    EXPECT_EQ(box->GetStatus(), 5);
    EXPECT_EQ(box->GetFlags(), 0x4016);
    EXPECT_EQ(box->GetPosition(), (GameObject::vector3df{7, 8, 9}));
    GameObject* goblin = byId(databuild::kLevelGoblin);
    EXPECT_EQ(goblin->GetStatus(), 2);
    EXPECT_EQ(goblin->GetFlags(), 0x801A);
    // An object with no saved entry keeps the status it loads with.
    EXPECT_EQ(byId(databuild::kLevelStartA)->GetStatus(), 0);
}

TEST_F(GameObjectManagerTest, MetatypeNamesMatchTheirPartBeforeTheUnderscoreInTableOrder)
{
    ASSERT_TRUE(level.write(
        databuild::testLevel(),
        {gameplaytest::resource(kTableRes, records::writeMetatypeTable(smallTable()))}));
    ASSERT_TRUE(objects().LoadMetatypes(kTableRes));
    EXPECT_EQ(objects().GetMetatypeCount(), 10);
    // A name much longer than any in the table and without an underscore, so it is compared at
    // full length and must match nothing.
    const std::string longName(200, 'G');
    // The asked name is cut at its underscore, and the first entry whose name begins with that
    // part wins. "Gob_5" becomes "Gob", which Goblin_big at 1 begins with, so the exact "Gob" at 3
    // is not reached. "_x" and "" leave an empty part that fits any name, giving 1. Case matters:
    // "goblin_1" finds nothing.
    const struct {
        const char* Name;
        int Metatype;
    } cases[] = {
        {"Goblin_01", 1},  // 0 has type -1: found by index, never by name
        {"Goblin_x", 1},  {"Gob_5", 1},     {"Gob", 1},    {"goblin_1", -1},       {"Start", 4},
        {"Start_X", 4},   {"Strange_1", 5}, {"Potion", 8}, {"Hero_MC", 9},         {"Filler_3", -1},
        {nullptr, -1},    {"_x", 1},        {"", 1},       {longName.c_str(), -1},
    };
    for (const auto& c : cases) {
        // Null is one of the names, so the trace needs a text in its place.
        SCOPED_TRACE(c.Name ? c.Name : "null");
        EXPECT_EQ(objects().GetMetatypeFromName(c.Name), c.Metatype);
    }

    const char* name = objects().GetMetatypeName(1);
    ASSERT_NE(name, nullptr);
    int length;
    // The name is stored as a four-byte length followed by its characters. The pointer leads into
    // raw record bytes that need not be aligned for an int, hence the copy.
    std::memcpy(&length, name, 4);
    EXPECT_EQ(length, 10);
    // The string is built from the stored length, as nothing promises a closing zero after the
    // characters.
    EXPECT_EQ(std::string(name + 4, 10), "Goblin_big");
    testsupport::LogCapture log;
    // The record is in the table but ends before a name, so the answer is null with a different
    // line from that for an index outside the table.
    EXPECT_EQ(objects().GetMetatypeName(6), nullptr);
    EXPECT_EQ(objects().GetMetatypeName(-1), nullptr);
    EXPECT_EQ(objects().GetMetatypeName(10), nullptr);
    EXPECT_EQ(managerLines(log),
              (std::vector<std::string>{
                  "GameObjectManager::GetMetatypeName: metatype 6 has no name inside its 8 bytes",
                  "GameObjectManager::GetMetatypeName: metatype -1 is outside the table of 10",
                  "GameObjectManager::GetMetatypeName: metatype 10 is outside the table of 10",
              }));

    // The type is read without building anything: index 6 counts as type 0 although its record is
    // too short for an object, and type -1 lists entry 0, which look-ups by name pass over.
    const struct {
        int Type;
        std::vector<int> Metatypes;
    } types[] = {{0, {1, 3, 6, 7}}, {10, {2}}, {-1, {0}}, {31, {8}}, {99, {}}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.Type);
        // Without a buffer the call only counts, which lets a caller size its array first.
        EXPECT_EQ(objects().GetMetatypeListByType(t.Type, nullptr),
                  static_cast<int>(t.Metatypes.size()));
        // Twelve slots for a table of ten, filled with a value that is no index, so an index that
        // was counted but not written would show up in the comparison.
        std::vector<int> out(12, -7);
        EXPECT_EQ(objects().GetMetatypeListByType(t.Type, out.data()),
                  static_cast<int>(t.Metatypes.size()));
        // Drops the slots behind the answer. For type 0 the first four stay and must be 1, 3, 6,
        // 7.
        out.resize(t.Metatypes.size());
        EXPECT_EQ(out, t.Metatypes);
    }
}

TEST_F(GameObjectManagerTest, ObjectsComeFromMetatypesByTheirTypeAndIndicesOutsideGiveNone)
{
    ASSERT_TRUE(level.write(
        databuild::testLevel(),
        {gameplaytest::resource(kTableRes, records::writeMetatypeTable(smallTable()))}));
    ASSERT_TRUE(objects().LoadMetatypes(kTableRes));
    GameObject* made = objects().CreateGameObjectFromMetatype(2, 1, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), 10);
    EXPECT_NE(made->AsCharacter(), nullptr);
    EXPECT_EQ(made->AsCharacter()->GetHP(), 30);
    EXPECT_EQ(made->GetMetatype(), 2);
    EXPECT_EQ(made->GetWorldId(), 1);
    // The record's id is -1, so building from a metatype draws a generated id just as loading a
    // list does.
    EXPECT_GE(made->GetId(), GameObject::kFirstGeneratedId);
    // Creating does not list the object, so the caller owns it and deletes it below. Spawning,
    // next, does list it.
    EXPECT_EQ(objects().Size(), 0);
    delete made;

    GameObject* spawned = objects().SpawnGameObject(1, 0, nullptr);
    ASSERT_NE(spawned, nullptr);
    // The third argument becomes the new object's spawner.
    GameObject* child = objects().SpawnGameObject(9, 0, spawned);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetType(), 11);
    EXPECT_EQ(child->GetSpawner(), spawned);
    EXPECT_EQ(child->GetMetatype(), 9);
    // The first object keeps the id 50 from its record, while the hero's record has none and gets
    // a generated one.
    EXPECT_EQ(idsOf(objects()), (std::vector<int>{50, child->GetId()}));
    EXPECT_EQ(spawned->GetMetatype(), 1);

    testsupport::LogCapture log;
    // The first four indices lie in the table but give no object: an unknown type, type -1, a
    // record that is too short and an item. The other four lie outside, with both int limits among
    // them.
    for (int index : {5, 0, 6, 8, -1, 10, INT_MAX, INT_MIN})
        EXPECT_EQ(objects().CreateGameObjectFromMetatype(index, 0, nullptr), nullptr) << index;
    // Spawning goes through the same creation, so the line it logs names
    // CreateGameObjectFromMetatype.
    EXPECT_EQ(objects().SpawnGameObject(-1, 0, nullptr), nullptr);
    // None of the failed calls may leave anything in the list: only the two objects spawned above
    // remain.
    EXPECT_EQ(objects().Size(), 2);
    EXPECT_EQ(managerLines(log),
              (std::vector<std::string>{
                  "Unknown object type: 6",
                  "Unknown object type: -1",
                  "GameObjectManager::CreateGameObjectFromMetatype: metatype 6 does not fit its 8 "
                  "bytes",
                  "Unknown object type: 31",
                  "GameObjectManager::CreateGameObjectFromMetatype: metatype -1 is outside the "
                  "table of 10",
                  "GameObjectManager::CreateGameObjectFromMetatype: metatype 10 is outside the "
                  "table of 10",
                  "GameObjectManager::CreateGameObjectFromMetatype: metatype 2147483647 is "
                  "outside the table of 10",
                  "GameObjectManager::CreateGameObjectFromMetatype: metatype -2147483648 is "
                  "outside the table of 10",
                  "GameObjectManager::CreateGameObjectFromMetatype: metatype -1 is outside the "
                  "table of 10",
              }));
    // Starts at -1 so that the 0 below proves the call wrote the size even though it answers null.
    int size = -1;
    EXPECT_EQ(objects().GetMetatypeRecord(-1, &size), nullptr);
    EXPECT_EQ(size, 0);
    // The raw record can be had even where no object can be built from it, so a caller must heed
    // the size.
    ASSERT_NE(objects().GetMetatypeRecord(6, &size), nullptr);
    EXPECT_EQ(size, 8);

    // Attacks, quests, conditions and items are not built here.
    EXPECT_EQ(objects().CreateAttackObjectFromMetatype(1), nullptr);
    EXPECT_EQ(objects().CreateQuestFromMetatype(0, 1), nullptr);
    EXPECT_EQ(objects().CreateQuestConditionFromMetatype(nullptr, 0, 1), nullptr);
    EXPECT_FALSE(objects().CreateItemObjectFromMetatype(8, nullptr));
}

TEST_F(GameObjectManagerTest, ALoadedTableReplacesTheLastAndAMissingOneLeavesNone)
{
    ASSERT_TRUE(objects().LoadMetatypes(databuild::kLevelMetatypeTableId));
    EXPECT_EQ(objects().GetMetatypeCount(), databuild::kLevelFillerCount + 1);
    EXPECT_EQ(objects().GetMetatypeFromName("Hero_MC"), databuild::kLevelHeroMetatype);
    // The fillers have type -1, as the count below shows, so their names are never matched.
    EXPECT_EQ(objects().GetMetatypeFromName("Filler_3"), -1);
    EXPECT_EQ(objects().GetMetatypeListByType(11, nullptr), 1);
    EXPECT_EQ(objects().GetMetatypeListByType(-1, nullptr), databuild::kLevelFillerCount);
    testsupport::LogCapture log;
    // A failed load also drops the table that was there: the count falls to 0 and the hero's name,
    // found a moment ago, is gone. Callers cannot go on with the old table.
    EXPECT_FALSE(objects().LoadMetatypes(4200));
    EXPECT_EQ(objects().GetMetatypeCount(), 0);
    EXPECT_EQ(objects().GetMetatypeFromName("Hero_MC"), -1);
    EXPECT_EQ(managerLines(log),
              std::vector<std::string>{"GameObjectManager::LoadMetatypes: resource 4200 cannot be "
                                       "loaded"});
}

TEST_F(GameObjectManagerTest, ScriptIdsNameSelfTheHeroSubCharactersAndObjects)
{
    // Loaded first because the hero is spawned from this table.
    ASSERT_TRUE(objects().LoadMetatypes(databuild::kLevelMetatypeTableId));
    ASSERT_EQ(objects().Load(databuild::kLevelListAId, 0), 8);
    GameObject* hero = objects().SpawnGameObject(databuild::kLevelHeroMetatype, 0, nullptr);
    ASSERT_NE(hero, nullptr);
    // The cast is made only if the object is a character. Otherwise the world gets no hero and the
    // case for -2 fails.
    world.SetMainCharacter(hero->AsCharacter() ? static_cast<MainCharacter*>(hero) : nullptr);
    GameObject* goblin = byId(databuild::kLevelGoblin);
    GameObject* box = byId(databuild::kLevelBox);
    GameObject* start = byId(databuild::kLevelStartA);
    Character* boss = goblin->AsCharacter();
    ASSERT_NE(boss, nullptr);
    // Sub-characters are named from -3 downwards, so slot = -3 - id: slot 0 is -3, slot 1 is -4
    // and slot 7 is -10. A slot holds an object's id, so the box may stand in one without being a
    // character.
    boss->SetGroupId(0, databuild::kLevelGoblin);
    boss->SetGroupId(1, databuild::kLevelBox);
    // No loaded object has the id 99, so the slot is taken but leads to nothing.
    boss->SetGroupId(7, 99);
    // Character flags on an object that is no character.
    start->SetFlag(0x8000, true, false);
    // Ids of 0 and above are looked up directly and ignore Self. Of the negative ones, -1 and the
    // sub-characters need a Self, while -2 asks the world. The eight slots end at -10, so -11 and
    // INT_MIN must give null and not index past them.
    const struct {
        const char* Name;
        int Id;
        GameObject* Self;
        GameObject* Found;
    } cases[] = {
        {"self", -1, goblin, goblin},
        {"no self", -1, nullptr, nullptr},
        {"the hero", -2, nullptr, hero},
        {"sub-character 0", -3, goblin, goblin},
        {"sub-character 1", -4, goblin, box},
        {"a free group slot", -5, goblin, nullptr},
        {"a group id that is gone", -10, goblin, nullptr},
        {"no character", -3, start, nullptr},
        {"no self for a sub-character", -4, nullptr, nullptr},
        {"past the sub-characters", -11, goblin, nullptr},
        {"far below", INT_MIN, goblin, nullptr},
        {"an object", 2, nullptr, goblin},
        {"another", 3, start, box},
        {"an unknown id", 99, goblin, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(objects().GetObjectRespawnedById(c.Id, c.Self), c.Found);
    }
    // Without its character flag the goblin names no sub-characters.
    goblin->SetFlag(0x8000, false, false);
    // Together with the case for the start object this shows that both are needed: the flag alone
    // does not make a character, and a character without the flag has no sub-characters.
    EXPECT_EQ(objects().GetObjectRespawnedById(-4, goblin), nullptr);
    world.SetMainCharacter(nullptr);
    // The hero is asked of the world at each call, so clearing it there takes effect at once,
    // whatever Self is.
    EXPECT_EQ(objects().GetObjectRespawnedById(-2, goblin), nullptr);
}

TEST_F(GameObjectManagerTest, UnloadingAWorldKeepsTheHeroAndEmptiesRoomsAndDoors)
{
    records::EntryList rooms;
    records::TriggerZone doorZone;
    doorZone.basic = basic(23, 61, "Door_1");
    records::Door door;
    door.zone = doorZone;
    // Types 22 and 23 are the ones that also enter the room list and the door list, besides the
    // list of all objects.
    rooms.entries = {basic(22, 60, "Room_1"), door, basic(22, 62, "Room_2")};
    ASSERT_TRUE(level.write(databuild::testLevel(),
                            {gameplaytest::resource(kRoomsRes, records::writeObjectList(rooms))}));
    ASSERT_TRUE(objects().LoadMetatypes(databuild::kLevelMetatypeTableId));
    ASSERT_EQ(objects().Load(databuild::kLevelListAId, 0), 8);
    ASSERT_EQ(objects().Load(databuild::kLevelListBId, 1), 2);
    ASSERT_EQ(objects().Load(kRoomsRes, 1), 3);
    // The hero is spawned in world 0, the first one unloaded below, so it stays because it is the
    // hero and not because of its world.
    GameObject* hero = objects().SpawnGameObject(databuild::kLevelHeroMetatype, 0, nullptr);
    ASSERT_NE(hero, nullptr);
    // Checked before the cast on the next line, which is valid only for this type.
    ASSERT_EQ(hero->GetType(), GameObject::kTypeHero);
    world.SetMainCharacter(static_cast<MainCharacter*>(hero));
    ASSERT_EQ(objects().GetRoomList().size(), 2u);
    EXPECT_EQ(objects().GetRoomList()[1]->GetId(), 62);
    ASSERT_EQ(objects().GetDoorList().size(), 1u);
    EXPECT_EQ(objects().GetDoorList()[0]->GetId(), 61);

    objects().RemoveWorldObjects(0);
    // Only world 1's objects and the hero are left, in their old order. The rooms and the door are
    // still objects here, though their own lists are emptied.
    EXPECT_EQ(idsOf(objects()), (std::vector<int>{6, 7, 60, 61, 62, hero->GetId()}));
    // The world's pointer must still lead to a living object after the unload.
    EXPECT_EQ(world.GetMainCharacter(), hero);
    EXPECT_EQ(byId(databuild::kLevelGoblin), nullptr);
    // Both lists are emptied whole, whatever world their objects belong to.
    EXPECT_TRUE(objects().GetRoomList().empty());
    EXPECT_TRUE(objects().GetDoorList().empty());

    objects().RemoveWorldObjects(1);
    // Now the rooms, the door and list B's objects go as well.
    EXPECT_EQ(idsOf(objects()), std::vector<int>{hero->GetId()});
    // Unloading world 0 again finds nothing but the hero, which must stay this time too.
    objects().RemoveWorldObjects(0);
    EXPECT_EQ(objects().Size(), 1);
}

TEST_F(GameObjectManagerTest, RemovedRoomsAndDoorsLeaveTheirLists)
{
    records::EntryList rooms;
    records::Door door;
    door.zone.basic = basic(23, 61, "Door_1");
    rooms.entries = {basic(22, 60, "Room_1"), door, basic(22, 62, "Room_2")};
    ASSERT_TRUE(level.write(databuild::testLevel(),
                            {gameplaytest::resource(kRoomsRes, records::writeObjectList(rooms))}));
    // World 3 has no other objects, so the three entries are all this manager holds.
    ASSERT_EQ(objects().Load(kRoomsRes, 3), 3);
    // Both pointers are fetched while the ids can still be looked up, and both are needed for the
    // deletes below.
    GameObject* room = byId(60);
    GameObject* doorObject = byId(61);
    // Takes the object out of the lists but does not destroy it. It must come before the delete,
    // or the room list would keep a pointer to freed memory.
    objects().Remove(room);
    objects().Remove(doorObject);
    delete room;
    delete doorObject;
    // Only the removed room left the list. The other one moves up to index 0.
    ASSERT_EQ(objects().GetRoomList().size(), 1u);
    EXPECT_EQ(objects().GetRoomList()[0]->GetId(), 62);
    EXPECT_TRUE(objects().GetDoorList().empty());
}

}  // namespace
