// Status and saving: which changes reach the world's object-state buffer (status changes, flags
// asked to report, positions of objects that keep theirs), which never do (generated ids,
// unchanged statuses, silent flags), the status time taken from the world manager's game time,
// and the status word's upper bytes kept.
#include "gameplay/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/testsupport/GameLog.h"
#include "game/testsupport/GameObjectWithId.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/ObjectDataSavingManager.h"
#include "gameplay/WorldManager.h"
#include "testsupport/LogCapture.h"

namespace {

// Drives one object per test against a world built for that test and reads the raw save buffer
// back, so a change counts as saved when its bytes stand in the object's record. The helpers look
// the record up by object id on each call instead of holding a pointer into the buffer. In a
// record the size stands at byte 4, the flags at byte 12 and, when there is one, the position from
// byte 16.
class GameObjectStatus : public ::testing::Test {
protected:
    ObjectDataSavingManager& saver() { return world.GetGameObjectManager()->GetSavingManager(); }
    int savedFlags(int id)
    {
        const int offset = saver().GetRecordOffset(id);
        int flags = 0;
        std::memcpy(&flags, saver().GetBuffer() + offset + 12, 4);
        return offset < 0 ? -1 : flags;
    }
    int recordSize(int id)
    {
        const int offset = saver().GetRecordOffset(id);
        int size = 0;
        std::memcpy(&size, saver().GetBuffer() + offset + 4, 4);
        return offset < 0 ? -1 : size;
    }

    WorldManager world;
    testsupport::LogCapture log;
};

TEST_F(GameObjectStatus, AStatusChangeIsSavedWithTheGameTime)
{
    // Game time is the sum of the world's updates, 40 + 25 = 65, and a status change stamps that
    // sum on the object. The log is cleared afterwards so that the exact comparison below sees the
    // lines of SetStatus alone.
    gametest::WithId<> lever(world, 12);
    world.Update(40);
    world.Update(25);
    ASSERT_EQ(world.GetGameTime(), 65);
    log.clear();
    lever.SetStatus(1);
    EXPECT_EQ(lever.GetStatus(), 1);
    EXPECT_EQ(lever.GetStatusTime(), 65);
    EXPECT_EQ(saver().GetObjectStatus(12), 1);
    EXPECT_EQ(lever.GetSaveSlot(),
              reinterpret_cast<const char*>(saver().GetBuffer() + saver().GetRecordOffset(12)));
    EXPECT_EQ(gamelog::lines(log),
              std::vector<std::string>{"require object save memory, pointer is 0 "});

    // The same status again changes nothing, not even the time.
    world.Update(10);
    // SetFlags changes the object without telling the buffer, so 0x20 shows up in the record with
    // the next real status change. Game time is 75 by now, which makes a wrongly refreshed status
    // time visible.
    lever.SetFlags(0x20);
    lever.SetStatus(1);
    EXPECT_EQ(lever.GetStatusTime(), 65);
    EXPECT_EQ(savedFlags(12), 0) << "not flushed";

    // Three changes, one record at the offset of the first.
    lever.SetStatus(2);
    lever.SetStatus(3);
    EXPECT_EQ(lever.GetStatusTime(), 75);
    EXPECT_EQ(saver().GetRecordCount(), 1);
    EXPECT_EQ(saver().GetRecordOffset(12), 0);
    EXPECT_EQ(saver().GetObjectStatus(12), 3);
    EXPECT_EQ(savedFlags(12), 0x20);
}

TEST_F(GameObjectStatus, SetStatusReplacesOnlyTheLowByte)
{
    gametest::WithId<> object(world, 3);
    // Restoring sets the whole word, which is how the upper byte 0x12 gets there. SetStatus then
    // swaps the low byte: 0x1234 with 5 gives 0x1205, and -1 gives 0x12FF.
    object.OnRestoreFromSaveStatus(0x1234);
    EXPECT_EQ(object.GetStatus(), 0x1234);
    object.SetStatus(5);
    EXPECT_EQ(object.GetStatus(), 0x1205);
    EXPECT_EQ(saver().GetObjectStatus(3), 0x1205);
    object.SetStatus(0x105);  // only its low byte is kept
    EXPECT_EQ(object.GetStatus(), 0x1205);
    object.SetStatus(-1);
    EXPECT_EQ(object.GetStatus(), 0x12FF);
}

TEST_F(GameObjectStatus, FlagsReportOnlyWhenAsked)
{
    gametest::WithId<> object(world, 4);
    object.SetFlag(0x10, true, false);
    EXPECT_EQ(object.GetFlags(), 0x10);
    EXPECT_EQ(saver().GetRecordOffset(4), -1);
    // A reporting call writes the whole flags word, so the silent 0x10 from before goes along:
    // 0x10 | 0x2 = 0x12.
    object.SetFlag(0x2, true, true);
    EXPECT_EQ(savedFlags(4), 0x12);
    object.SetFlag(0x10, false, true);
    EXPECT_EQ(object.GetFlags(), 0x2);
    EXPECT_EQ(savedFlags(4), 0x2);
}

TEST_F(GameObjectStatus, PositionsAreSavedForObjectsThatKeepThem)
{
    gametest::WithId<> box(world, 3);
    box.SetFlags(0x4000);
    box.SetPosition({1, 2, 3});
    // 16 bytes of fixed fields plus three floats make 28; the record of an object without flag
    // 0x4000 ends at 16.
    ASSERT_EQ(recordSize(3), 28);
    float saved[3];
    std::memcpy(saved, saver().GetBuffer() + saver().GetRecordOffset(3) + 16, sizeof saved);
    EXPECT_EQ(saved[0], 1);
    EXPECT_EQ(saved[1], 2);
    EXPECT_EQ(saved[2], 3);
    box.SetInteriorPosition({7, 8, 9}, false);
    std::memcpy(saved, saver().GetBuffer() + saver().GetRecordOffset(3) + 16, sizeof saved);
    EXPECT_EQ(saved[0], 1) << "not reported";
    box.ForceSetPosition({4, 5, 6});
    std::memcpy(saved, saver().GetBuffer() + saver().GetRecordOffset(3) + 16, sizeof saved);
    EXPECT_EQ(saved[2], 6);

    gametest::WithId<> plain(world, 5);
    plain.SetPosition({1, 2, 3});
    EXPECT_EQ(saver().GetRecordOffset(5), -1) << "no flag 0x4000: positions are not reported";
    plain.SetStatus(1);
    EXPECT_EQ(recordSize(5), 16);
}

TEST_F(GameObjectStatus, GeneratedIdsNeverReachTheBuffer)
{
    // 10000 itself already counts as generated. Flag 0x4000 is set so that the position, too,
    // would be saved if the id allowed it.
    for (int id : {10000, 10001, 2000000}) {
        gametest::WithId<> object(world, id);
        object.SetFlags(0x4000);
        object.SetStatus(1);
        object.SetFlag(0x2, true, true);
        object.SetPosition({1, 1, 1});
        object.FlushInnerDataToSavingManager();
        EXPECT_EQ(object.GetStatus(), 1);
        EXPECT_EQ(object.GetSaveSlot(), nullptr);
    }
    EXPECT_EQ(saver().GetRecordCount(), 0);
    EXPECT_EQ(saver().GetUsed(), 0);
}

TEST_F(GameObjectStatus, AFlushFirstLetsTheObjectPutItsOwnDataInTheStatus)
{
    class Lamp : public gametest::WithId<> {
    public:
        using WithId::WithId;
        // The flush has to call this before it copies the status word; in the other order the
        // buffer would hold 1 instead of 1 | 0x300 = 0x301.
        void SaveCustomDataToStatus() override { m_status |= 0x300; }
    };
    Lamp lamp(world, 9);
    lamp.SetStatus(1);
    EXPECT_EQ(saver().GetObjectStatus(9), 0x301);
}

}  // namespace
