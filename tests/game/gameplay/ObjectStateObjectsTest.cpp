// Objects and their saved state: one record an object, made at its first change and updated in
// place; no record for generated ids; the position kept only when the object had flag 0x4000 at
// its first change; a full buffer refusing new records but updating old ones; and a chapter's
// state saved through the settings, read by the independent Python reader, and given back to
// the objects of a new manager (status, flags, position), also as the manager loads a list.
#include "gameplay/ObjectDataSavingManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "databuild/Level.h"
#include "game/gameplay/ObjectStateTestSupport.h"
#include "game/testsupport/GameLog.h"
#include "game/testsupport/GameObjectWithId.h"
#include "game/testsupport/LevelFixture.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Structs.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "generic/sys/GameSettings.h"
#include "testsupport/LogCapture.h"

namespace {

using vector3df = talvek::core::vector3d<float>;

// Decides the size of an object's record: 28 bytes with this flag (four ints, then three floats
// for the position), 16 without it. The value is 0x4000, so it shows up as 16384 in the decimal
// output of the reader below.
constexpr int kSavePosition = ObjectDataSavingManager::kSavePositionFlag;

// An object of that id, as if loaded with those flags at that position, in the world's list
// (which owns it).
GameObject* addObject(WorldManager& world, int id, int flags = 0, vector3df position = {})
{
    // The setup calls here must not count as changes. The full-buffer test expects a single
    // refusal line for its box, and the restore test expects the used size to stay at 60 while
    // objects are added, so a helper that reported its flags or position would break both.
    auto* object = new gametest::WithId<GameObject>(world, id);
    object->SetFlags(flags);
    object->SetInteriorPosition(position, false);
    object->SetLastPosition(position);
    world.GetGameObjectManager()->Add(object);
    return object;
}

// An object loaded from a record of a negative id, which takes a generated one.
GameObject* addSpawned(WorldManager& world, int flags)
{
    // The record lives only for this call. The id of -1 makes Load pick a generated id, which the
    // caller reads back with GetId() because it can't be known beforehand.
    Structs::GameObjectBasic record;
    record.id = -1;
    record.flags = flags;
    record.questIndex = -1;
    record.questFrom = -1;
    auto* object = new GameObject(0, nullptr, world, 0);
    object->Load(record);
    world.GetGameObjectManager()->Add(object);
    return object;
}

ObjectDataSavingManager& stateOf(WorldManager& world)
{
    return world.GetGameObjectManager()->GetSavingManager();
}

// Reads four bytes, lowest first, so the result doesn't depend on the host's byte order or on the
// offset's alignment. Each byte is widened to unsigned before the shift, since shifting a top byte
// of 0x80 or more as an int would overflow. Bytes 12 01 00 00 give 0x112. Within a record the id
// is at +0, the size at +4, the status at +8, the flags at +12 and the position at +16, +20 and
// +24.
int intAt(const ObjectDataSavingManager& state, int offset)
{
    const unsigned char* p = state.GetBuffer() + offset;
    return static_cast<int>(static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8 |
                            static_cast<unsigned>(p[2]) << 16 | static_cast<unsigned>(p[3]) << 24);
}

float floatAt(const ObjectDataSavingManager& state, int offset)
{
    const int bits = intAt(state, offset);
    float value;
    // Copies the bits instead of converting the number; a pointer cast would break the aliasing
    // rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The line logged when a new record is made, with the offset at which that record starts. The
// trailing space is part of the expected text, as the lines are compared whole.
std::string requireLine(int offset)
{
    return "require object save memory, pointer is " + std::to_string(offset) + " ";
}

TEST(ObjectStateObjects, AnObjectKeepsOneRecordFromItsFirstChange)
{
    WorldManager world;
    testsupport::LogCapture log;
    GameObject* first = addObject(world, 7);
    GameObject* lever = addObject(world, 5, 0x12);
    first->SetStatus(1);
    lever->SetStatus(1);
    lever->SetStatus(2);
    lever->SetStatus(3);
    const ObjectDataSavingManager& state = stateOf(world);
    // Four status changes give only two lines: the lever's second and third change reuse its
    // record. That record starts at 16 because the first object's record takes 16 bytes.
    EXPECT_EQ(gamelog::lines(log), (std::vector<std::string>{requireLine(0), requireLine(16)}));
    EXPECT_EQ(state.GetUsed(), 32);
    EXPECT_EQ(state.GetRecordOffset(5), 16);
    // The slot is a raw pointer into the manager's own buffer, so it holds only as long as that
    // buffer stays in place.
    EXPECT_EQ(lever->GetSaveSlot(), reinterpret_cast<const char*>(state.GetBuffer() + 16));
    EXPECT_EQ(intAt(state, 16), 5);
    EXPECT_EQ(intAt(state, 20), 16);
    EXPECT_EQ(intAt(state, 24), 3);
    EXPECT_EQ(intAt(state, 28), 0x12);
    EXPECT_EQ(state.GetObjectStatus(5), 3);
    // Flags reported later land in the same record.
    lever->SetFlag(0x100, true, true);
    // 0x12 from the first change plus the new 0x100 gives 0x112, and the used size stays at 32.
    EXPECT_EQ(intAt(state, 28), 0x112);
    EXPECT_EQ(state.GetUsed(), 32);
}

TEST(ObjectStateObjects, GeneratedIdsAreNeverSaved)
{
    WorldManager world;
    GameObject* spawned = addSpawned(world, kSavePosition);
    // 10000 is the lowest id that this test treats as generated. The full-buffer test saves an
    // object with id 2001, so ids in that range must still get records.
    GameObject* high = addObject(world, 10000);
    ASSERT_GE(spawned->GetId(), 10000);
    spawned->SetStatus(4);
    // The spawned object has the position flag and changes both status and flags, so neither kind
    // of change may open a record for it.
    spawned->SetFlag(0x8, true, true);
    high->SetStatus(2);
    // Handed in directly, too.
    stateOf(world).OnObjectInnerDataChange(high, &high->GetSaveSlot());
    EXPECT_EQ(stateOf(world).GetUsed(), 0);
    EXPECT_EQ(stateOf(world).GetRecordCount(), 0);
    // A refused object's slot stays null, even after its address was passed to the manager
    // directly.
    EXPECT_EQ(high->GetSaveSlot(), nullptr);
    EXPECT_EQ(spawned->GetSaveSlot(), nullptr);
}

TEST(ObjectStateObjects, ThePositionIsKeptWhenTheFlagCameFirst)
{
    WorldManager world;
    GameObject* box = addObject(world, 3, kSavePosition, {1, 60, -2});
    GameObject* late = addObject(world, 4, 0, {5, 6, 7});
    box->SetStatus(1);
    late->SetStatus(1);
    const ObjectDataSavingManager& state = stateOf(world);
    // The box has the flag at its first change and gets 28 bytes; the other object's record
    // therefore starts at 28, with its size at 32, its status at 36 and its flags at 40.
    EXPECT_EQ(intAt(state, 4), 28);
    EXPECT_EQ(floatAt(state, 16), 1.0f);
    EXPECT_EQ(floatAt(state, 20), 60.0f);
    EXPECT_EQ(floatAt(state, 24), -2.0f);
    EXPECT_EQ(state.GetRecordOffset(4), 28);
    EXPECT_EQ(intAt(state, 32), 16);

    // A push moves the box, and its record follows.
    box->SetPosition({-3.5f, 61, 8.25f});
    // The move alone updates the record; no status change is needed to write it.
    EXPECT_EQ(floatAt(state, 16), -3.5f);
    EXPECT_EQ(floatAt(state, 24), 8.25f);

    // The flag gained late is saved, but the record has no room for the position.
    late->SetFlag(kSavePosition, true, true);
    late->SetPosition({9, 9, 9});
    // The size chosen at the first change is kept. A position for this record would begin at 28 +
    // 16 = 44, which is exactly where the next new record would go, so writing it would spill into
    // space the record doesn't own.
    EXPECT_EQ(intAt(state, 32), 16);
    EXPECT_EQ(intAt(state, 40), kSavePosition);
    EXPECT_EQ(state.GetUsed(), 44);
    // The record behind it is untouched.
    EXPECT_EQ(intAt(state, 44), 0);
}

TEST(ObjectStateObjects, AFullBufferRefusesNewRecordsOnly)
{
    WorldManager world;
    std::vector<GameObject*> objects;
    // 1023 records of 16 bytes fill 16368 of the 16384 bytes, which leaves room for one more small
    // record.
    for (int id = 1; id <= 1023; ++id) {
        objects.push_back(addObject(world, id));
        objects.back()->SetStatus(1);
    }
    ObjectDataSavingManager& state = stateOf(world);
    ASSERT_EQ(state.GetUsed(), 16368);

    // Created after the filling loop, so the lines of those 1023 records aren't among the expected
    // ones.
    testsupport::LogCapture log;
    // 28 bytes do not fit in the 16 left; 16 do, ending at the buffer's end.
    GameObject* box = addObject(world, 2000, kSavePosition);
    box->SetStatus(1);
    GameObject* last = addObject(world, 2001);
    last->SetStatus(1);
    GameObject* refused = addObject(world, 2002);
    refused->SetStatus(1);
    EXPECT_EQ(gamelog::lines(log),
              (std::vector<std::string>{
                  "ObjectDataSavingManager::OnObjectInnerDataChange: buffer full, object 2000 is "
                  "not saved",
                  requireLine(16368),
                  "ObjectDataSavingManager::OnObjectInnerDataChange: buffer full, object 2002 is "
                  "not saved"}));
    // The refused 28-byte record used up nothing, otherwise object 2001 would no longer have
    // fitted.
    EXPECT_EQ(state.GetUsed(), ObjectDataSavingManager::kBufferSize);
    EXPECT_EQ(box->GetSaveSlot(), nullptr);
    EXPECT_EQ(refused->GetSaveSlot(), nullptr);
    EXPECT_EQ(state.GetObjectStatus(2002), 0);
    EXPECT_EQ(state.GetObjectStatus(2001), 1);

    // Object 1 has the record at offset 0, so its status is the int at byte 8. Updating it needs
    // no free space.
    objects.front()->SetStatus(9);
    EXPECT_EQ(state.GetObjectStatus(1), 9);
    EXPECT_EQ(intAt(state, 8), 9);
}

TEST(ObjectStateObjects, ASlotThatIsNotTheObjectsRecordIsNotWrittenThrough)
{
    WorldManager world, other;
    // In the first world a's record is at 0 and b's at 16; the stranger's is at 0 of the other
    // world's buffer.
    GameObject* a = addObject(world, 11);
    GameObject* b = addObject(world, 12);
    GameObject* stranger = addObject(other, 13);
    a->SetStatus(1);
    b->SetStatus(1);
    stranger->SetStatus(1);
    // b's slot names a's record, then the other manager's buffer.
    testsupport::LogCapture log;
    // GetSaveSlot() returns a reference, which lets the test redirect the slot. The manager must
    // check that the slot leads to the object's own record before writing, or b's status would
    // overwrite a's.
    b->GetSaveSlot() = a->GetSaveSlot();
    b->SetStatus(2);
    b->GetSaveSlot() = stranger->GetSaveSlot();
    b->SetStatus(3);
    // Each mismatch is logged and then answered with a new record for b, at 32 and then at 48, not
    // by going back to the one at 16. Looking up id 12 afterwards gives the newest status, 3.
    EXPECT_EQ(gamelog::lines(log),
              (std::vector<std::string>{
                  "ObjectDataSavingManager::OnObjectInnerDataChange: save slot of object 12 is "
                  "not its record",
                  requireLine(32),
                  "ObjectDataSavingManager::OnObjectInnerDataChange: save slot of object 12 is "
                  "not its record",
                  requireLine(48)}));
    EXPECT_EQ(stateOf(world).GetObjectStatus(11), 1);
    EXPECT_EQ(stateOf(world).GetObjectStatus(12), 3);
    EXPECT_EQ(stateOf(other).GetObjectStatus(13), 1);
}

// Works on the process-wide settings object, so it is reset both before and after each test;
// otherwise the saved chapter set here would carry over into other tests.
class ObjectStateSave : public gameplaytest::LevelFixture {
protected:
    ObjectStateSave()
    {
        settings().Reset();
        settings().SetSavedChapter(2);
    }
    ~ObjectStateSave() override { settings().Reset(); }

    static GameSettings& settings() { return *GameSettings::GetInstance(); }
    std::string savePath() const { return settings().GetObjectStateName(); }
};

TEST_F(ObjectStateSave, ANewManagerRestoresStatusFlagsAndPosition)
{
    {
        WorldManager world;
        GameObject* box = addObject(world, 3, kSavePosition, {0, 60, 0});
        GameObject* lever = addObject(world, 8, 0x12);
        GameObject* late = addObject(world, 9, 0, {4, 4, 4});
        box->SetPosition({10.5f, 60, -30});
        box->SetStatus(2);
        lever->SetStatus(0x7F);
        lever->SetFlag(0x1, true, true);
        late->SetStatus(1);
        late->SetFlag(kSavePosition, true, true);
        late->SetPosition({5, 5, 5});
        ASSERT_TRUE(settings().SaveObjectState(world.GetGameObjectManager()));
    }
    // Offsets follow from the sizes: 28, then 28 + 16 = 44, and 60 in use. The lever's flags are
    // 0x12 with 0x1 added, 0x13 or 19. Object 9 has flag 16384 but a 16-byte record, so its
    // position is null.
    EXPECT_EQ(gameplaytest::readGameData("objectstate", savePath()),
              "{\"version\":39,\"used\":60,\"records\":["
              "{\"at\":0,\"id\":3,\"size\":28,\"status\":2,\"flags\":16384,"
              "\"position\":[10.5,60.0,-30.0]},"
              "{\"at\":28,\"id\":8,\"size\":16,\"status\":127,\"flags\":19,\"position\":null},"
              "{\"at\":44,\"id\":9,\"size\":16,\"status\":1,\"flags\":16384,\"position\":null}],"
              "\"end\":null}\n");

    WorldManager world;
    ASSERT_TRUE(settings().LoadObjectState(world.GetGameObjectManager()));
    ObjectDataSavingManager& state = stateOf(world);
    EXPECT_EQ(state.GetUsed(), 60);
    // RecordFlags and Loaded are what the object has before restoring; Status, Flags and Position
    // are what it must have afterwards. Saved flags replace the loaded ones, as with object 8,
    // which goes from 0x12 to 0x13.
    const struct {
        int Id;
        int RecordFlags;
        vector3df Loaded;
        int Status;
        int Flags;
        vector3df Position;
    } cases[] = {
        {3, kSavePosition, {0, 60, 0}, 2, kSavePosition, {10.5f, 60, -30}},
        {8, 0x12, {1, 2, 3}, 0x7F, 0x13, {1, 2, 3}},
        // Flag 0x4000 restored, but no saved position to go with it.
        {9, 0, {4, 4, 4}, 1, kSavePosition, {4, 4, 4}},
        // No record: as loaded.
        {10, 0x4, {7, 7, 7}, 0, 0x4, {7, 7, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        GameObject* object = addObject(world, c.Id, c.RecordFlags, c.Loaded);
        // Has to come after addObject, which sets flags and positions itself and would overwrite
        // the restored ones.
        state.InitObjectInnerDataFromSaveFile(object);
        EXPECT_EQ(object->GetStatus(), c.Status);
        EXPECT_EQ(object->GetFlags(), c.Flags);
        EXPECT_EQ(object->GetPosition(), c.Position);
        EXPECT_EQ(object->GetLastPosition(), c.Position);
        const int offset = state.GetRecordOffset(c.Id);
        // Restoring also points the slot at the record in the new manager's buffer. Object 10 has
        // no record, and its slot stays null.
        EXPECT_EQ(object->GetSaveSlot(),
                  offset < 0 ? nullptr : reinterpret_cast<const char*>(state.GetBuffer() + offset));
    }
    // Further changes go to the restored records; nothing new is made.
    world.GetGameObjectManager()->GetObjectRespawnedById(8, nullptr)->SetStatus(3);
    EXPECT_EQ(state.GetObjectStatus(8), 3);
    EXPECT_EQ(state.GetUsed(), 60);
}

TEST_F(ObjectStateSave, TheBoxOfALoadedListComesBackWhereItWasPushed)
{
    {
        WorldManager world;
        GameObjectManager& objects = *world.GetGameObjectManager();
        ASSERT_GT(objects.Load(databuild::kLevelListAId, 0), 0);
        GameObject* box = objects.GetObjectRespawnedById(databuild::kLevelBox, nullptr);
        ASSERT_NE(box, nullptr);
        box->SetPosition({250, 60, -125});
        box->SetStatus(6);
        ASSERT_TRUE(settings().SaveObjectState(&objects));
    }
    WorldManager world;
    GameObjectManager& objects = *world.GetGameObjectManager();
    // The state must be loaded before the list: objects.Load applies the saved records while it
    // creates the objects, and this test makes no restoring call of its own.
    ASSERT_TRUE(settings().LoadObjectState(&objects));
    ASSERT_GT(objects.Load(databuild::kLevelListAId, 0), 0);
    GameObject* box = objects.GetObjectRespawnedById(databuild::kLevelBox, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetStatus(), 6);
    EXPECT_EQ(box->GetPosition(), vector3df(250, 60, -125));
    // The box needs this flag from the list's data; without it at the first change, the record
    // would have had no room for the position checked above.
    EXPECT_EQ(box->GetFlags() & kSavePosition, kSavePosition);
}

TEST_F(ObjectStateSave, WithoutAFileOfTheVersionTheStateStaysAsItWas)
{
    WorldManager world;
    GameObjectManager* objects = world.GetGameObjectManager();
    // Puts a record straight into the manager without a file, so that there is something a failed
    // load could wrongly clear.
    ASSERT_TRUE(objectstate::load(objects->GetSavingManager(), objectstate::record(4, 16, 2, 0)));
    EXPECT_FALSE(settings().LoadObjectState(objects));
    // A file of version 38 is refused whole.
    std::string file;
    objectstate::appendInt(file, 38);
    file += objectstate::record(5, 16, 1, 0);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(savePath(), std::ios::binary) << file;
    EXPECT_FALSE(settings().LoadObjectState(objects));
    // A successful load replaces what the manager held, but a refused one must leave record 4 in
    // place and index nothing from the file.
    EXPECT_EQ(objects->GetSavingManager().GetObjectStatus(4), 2);
    EXPECT_EQ(objects->GetSavingManager().GetRecordOffset(5), -1);
    EXPECT_FALSE(settings().LoadObjectState(nullptr));
    EXPECT_FALSE(settings().SaveObjectState(nullptr));
}

TEST(ObjectStateObjects, ASavedPositionThatIsNotANumberIsNotApplied)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    WorldManager world;
    // One bad coordinate is enough to reject a position: NaN in X for object 3, infinity in Y for
    // object 4. Both are reported with the same wording.
    ASSERT_TRUE(objectstate::load(
        stateOf(world), objectstate::record(3, 28, 5, kSavePosition, nan, 0, 0) +
                            objectstate::record(4, 28, 5, kSavePosition, 1, INFINITY, 0)));
    testsupport::LogCapture log;
    for (int id : {3, 4}) {
        GameObject* object = addObject(world, id, kSavePosition, {8, 8, 8});
        stateOf(world).InitObjectInnerDataFromSaveFile(object);
        EXPECT_EQ(object->GetPosition(), vector3df(8, 8, 8));
        // Only the position is dropped; the status from the same record is still applied.
        EXPECT_EQ(object->GetStatus(), 5);
    }
    EXPECT_EQ(gamelog::lines(log),
              (std::vector<std::string>{
                  "ObjectDataSavingManager::InitObjectInnerDataFromSaveFile: saved position of "
                  "object 3 is not a number",
                  "ObjectDataSavingManager::InitObjectInnerDataFromSaveFile: saved position of "
                  "object 4 is not a number"}));
}

}  // namespace
