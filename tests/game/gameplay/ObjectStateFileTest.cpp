// The object-state body as the saving manager takes it from a file: records indexed where they
// lie, the later of two records of an id winning, and bad bodies (sizes other than 16 and 28, a
// record cut by the end, a body past the buffer) stopping the walk with a line, the records
// before the fault kept and saved again as they were.
#include "gameplay/ObjectDataSavingManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/gameplay/ObjectStateTestSupport.h"
#include "game/testsupport/GameLog.h"

namespace {

using objectstate::load;
using objectstate::record;
using objectstate::saved;

std::string repeated(int count, int firstId)
{
    std::string body;
    for (int i = 0; i < count; ++i)
        body += record(firstId + i, 16, i, 0);
    return body;
}

TEST(ObjectStateFile, BodiesIndexTheirRecords)
{
    const std::string good =
        record(5, 16, 1, 0x12) + record(-7, 28, 0x1FF, 0x4000, 1, 2, 3) + record(9, 16, 3, 0);
    const std::string tooLong = repeated(1250, 100);
    const struct {
        const char* Name;
        std::string Body;
        bool Whole;
        int Used;
        // Ids and the offsets their records are found at.
        std::vector<std::pair<int, int>> Offsets;
        std::vector<std::string> Lines;
    } cases[] = {
        {"an empty body", "", true, 0, {}, {}},
        {"three records", good, true, 60, {{5, 0}, {-7, 16}, {9, 44}, {6, -1}}, {}},
        {"the later record of an id", good + record(5, 16, 8, 0), true, 76, {{5, 60}, {9, 44}}, {}},
        {"a full buffer", repeated(1024, 1), true, 16384, {{1, 0}, {1024, 16368}}, {}},
        {"size 0",
         good.substr(0, 16) + record(4, 0, 1, 0) + good,
         false,
         16,
         {{5, 0}, {4, -1}, {9, -1}},
         {"ObjectDataSavingManager::LoadFromFile: record of size 0 at byte 16"}},
        {"size -4",
         record(4, -4, 1, 0) + good,
         false,
         0,
         {{4, -1}, {5, -1}},
         {"ObjectDataSavingManager::LoadFromFile: record of size -4 at byte 0"}},
        {"size 17",
         good + record(4, 17, 1, 0) + good,
         false,
         60,
         {{9, 44}, {4, -1}},
         {"ObjectDataSavingManager::LoadFromFile: record of size 17 at byte 60"}},
        {"a 28-byte record cut by the end",
         good + record(4, 28, 1, 0x4000).substr(0, 20),
         false,
         60,
         {{9, 44}, {4, -1}},
         {"ObjectDataSavingManager::LoadFromFile: truncated record at byte 60"}},
        {"a record header cut by the end",
         good + std::string(7, '\x01'),
         false,
         60,
         {{9, 44}},
         {"ObjectDataSavingManager::LoadFromFile: truncated record at byte 60"}},
        {"a 20,000-byte body",
         tooLong,
         false,
         16384,
         {{100, 0}, {1123, 16368}, {1124, -1}, {1349, -1}},
         {"ObjectDataSavingManager::LoadFromFile: body longer than 16384 bytes, the rest is not "
          "read"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ObjectDataSavingManager state;
        testsupport::LogCapture log;
        EXPECT_EQ(load(state, c.Body), c.Whole);
        EXPECT_EQ(gamelog::lines(log), c.Lines);
        EXPECT_EQ(state.GetUsed(), c.Used);
        for (const auto& [id, offset] : c.Offsets)
            EXPECT_EQ(state.GetRecordOffset(id), offset) << "id " << id;
        // What was indexed is saved again byte for byte; what was not is gone.
        EXPECT_EQ(saved(state), c.Body.substr(0, static_cast<size_t>(c.Used)));
    }
}

TEST(ObjectStateFile, SavedStatusWordsReadBackWhole)
{
    ObjectDataSavingManager state;
    ASSERT_TRUE(load(state, record(3, 16, 0x12345601, 7) + record(4, 28, -2, 0x4000, 9, 8, 7) +
                                record(3, 16, 0x280, 0)));
    EXPECT_EQ(state.GetObjectStatus(3), 0x280);
    EXPECT_EQ(state.GetObjectStatus(4), -2);
    // No record reads as a saved status of 0.
    EXPECT_EQ(state.GetObjectStatus(5), 0);
    EXPECT_EQ(state.GetRecordCount(), 2);
}

TEST(ObjectStateFile, ALoadReplacesWhatTheManagerHeld)
{
    ObjectDataSavingManager state;
    ASSERT_TRUE(load(state, repeated(3, 10)));
    ASSERT_TRUE(load(state, record(20, 16, 4, 0)));
    EXPECT_EQ(state.GetRecordOffset(10), -1);
    EXPECT_EQ(state.GetObjectStatus(20), 4);
    EXPECT_EQ(state.GetUsed(), 16);
    // The bytes behind the records in use are clear again for new records.
    for (int i = 16; i < ObjectDataSavingManager::kBufferSize; ++i)
        ASSERT_EQ(state.GetBuffer()[i], 0) << "byte " << i;
}

}  // namespace
