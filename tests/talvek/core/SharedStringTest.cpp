/*
 * Exercises strings that share one counted record per distinct text, kept in a heap that exists
 * while the engine runs. The fixture starts the engine before each test, stops it afterwards
 * unless the test has done so, and then checks that no block is left. Tests reach the records in
 * two ways: SSharedString counts its reference, while SData::get finds or creates a record and
 * leaves the count alone. The later tests cover a failed allocation, a string that outlives the
 * engine, and interning with no engine at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/core/SSharedString.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using talvek::core::SSharedString;
using SData = talvek::core::SSharedString::SData;
using testsupport::LogCapture;
using testsupport::ScopedEngineLogger;
using testsupport::TalvekAllocScope;

// The engine running (its init steps build the shared string heap), with a logger installed.
// Everything allocated from the first init on is freed by the last exit.
class SharedStringTest : public ::testing::Test {
protected:
    // The assert keeps the test body from running without a heap.
    void SetUp() override { ASSERT_TRUE(talvek::init()); }
    void TearDown() override
    {
        // A test that calls exit itself clears this flag, so that the one init is matched by one
        // exit.
        if (running) {
            EXPECT_TRUE(talvek::exit());
        }
        // Has to follow the exit, because the engine holds blocks until then.
        EXPECT_EQ(allocations.leakedBlocks(), 0);
    }

    // As a member it exists before SetUp runs, so its count includes what init allocates.
    const TalvekAllocScope allocations;
    ScopedEngineLogger logger;
    bool running = true;
};

TEST_F(SharedStringTest, NullAndEmptyTextsHaveNoRecord)
{
    // Opened after init, so it counts only what this test allocates.
    const TalvekAllocScope afterInit;
    EXPECT_EQ(SData::get("", true), nullptr);
    EXPECT_EQ(SData::get(nullptr, true), nullptr);
    const SSharedString empty("");
    EXPECT_TRUE(empty.empty());
    // With no record to point into, c_str() gives null and not "", which matters to callers that
    // pass it on to C functions.
    EXPECT_EQ(empty.c_str(), nullptr);
    EXPECT_EQ(empty, SSharedString());
    EXPECT_EQ(afterInit.allocationsSince(), 0);
}

TEST_F(SharedStringTest, EqualTextsShareOneRecordUntilTheLastGoes)
{
    // Two copies of the text at different addresses, beyond any 32-bit word on a 64-bit build.
    const std::string first = "diffuseTexture";
    const std::string second = first;
    // If both texts had one address, the sharing below could come from comparing pointers instead
    // of characters.
    ASSERT_NE(first.c_str(), second.c_str());
    {
        const SSharedString a(first.c_str());
        const SSharedString b(second.c_str());
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.getData(), b.getData());
        EXPECT_EQ(a.getData()->ReferenceCount, 2);
        EXPECT_STREQ(a.c_str(), "diffuseTexture");
        // The record has its own copy of the text, so it does not depend on the caller's buffer.
        EXPECT_NE(a.c_str(), first.c_str());
        EXPECT_EQ(SData::get("diffuseTexture", false), a.getData());
    }
    // Both strings are gone, so the count reached zero and the record left the heap.
    EXPECT_EQ(SData::get("diffuseTexture", false), nullptr);
}

TEST_F(SharedStringTest, CopiesAndAssignmentsKeepTheCount)
{
    SSharedString a("alpha");
    SSharedString b = a;
    EXPECT_EQ(a.getData()->ReferenceCount, 2);
    // Taking a new text gives up the shared record, so the count of "alpha" falls from 2 to 1.
    b = "beta";
    EXPECT_EQ(a.getData()->ReferenceCount, 1);
    EXPECT_STREQ(b.c_str(), "beta");
    b = a;
    EXPECT_EQ(a.getData()->ReferenceCount, 2);
    // Self-assignment must take as many references as it drops.
    b = b;
    EXPECT_EQ(a.getData()->ReferenceCount, 2);
    // The move hands b's reference to c, so the count stays 2, now for a and c.
    SSharedString c = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(a.getData()->ReferenceCount, 2);
    EXPECT_EQ(SData::get("beta", false), nullptr);
}

TEST_F(SharedStringTest, GetWithoutCreateOnlyFinds)
{
    const TalvekAllocScope afterInit;
    EXPECT_EQ(SData::get("absent", false), nullptr);
    EXPECT_EQ(afterInit.allocationsSince(), 0);
    SData* created = SData::get("present", true);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->ReferenceCount, 0);  // counting is left to the caller
    EXPECT_EQ(SData::get("present", true), created);
    EXPECT_EQ(SData::get("present", false), created);
    // No string ever counted this record, so the test has to release it by hand.
    SData::release(created);
    EXPECT_EQ(SData::get("present", false), nullptr);
}

TEST_F(SharedStringTest, RecordsHoldCountAndTextInAtLeastEightBytes)
{
    // max(length + 5, 8) bytes per record, besides the set's node. The set's buckets come with
    // the first string.
    const SSharedString first("first");
    for (const char* text : {"a", "abc", "abcd", "a longer parameter name"}) {
        const TalvekAllocScope scope;
        SSharedString shared(text);
        // For "a" the sum is 1 + 5 = 6, raised to 8; "abc" gives exactly 8, and "abcd" with 9 is
        // the first above the minimum.
        const long long record = std::max<long long>(std::strlen(text) + 5, 8);
        EXPECT_EQ(scope.leakedBlocks(), 2);
        // At least, not exactly, because the set's node is in the total as well.
        EXPECT_GE(scope.leakedBytes(), record);
        const TalvekAllocScope recordOnly;
        SSharedString again(text);
        // The second string finds the existing record, so nothing is allocated.
        EXPECT_EQ(recordOnly.allocationsSince(), 0);
    }
}

TEST_F(SharedStringTest, ManyTextsStayDistinctAndFindable)
{
    // As the vector grows it relocates its strings, which must carry their references along.
    std::vector<SSharedString> strings;
    for (int i = 0; i < 2000; ++i)
        strings.emplace_back(("name" + std::to_string(i)).c_str());
    for (int i = 0; i < 2000; ++i) {
        const std::string text = "name" + std::to_string(i);
        ASSERT_EQ(SData::get(text.c_str(), false), strings[i].getData());
        ASSERT_STREQ(strings[i].c_str(), text.c_str());
    }
    strings.clear();
    EXPECT_EQ(SData::get("name7", false), nullptr);
}

TEST_F(SharedStringTest, MapsKeyedBySharedStringsOrderByText)
{
    std::map<SSharedString, int> byName;
    byName[SSharedString("gamma")] = 3;
    byName[SSharedString("alpha")] = 1;
    byName[SSharedString("beta")] = 2;
    std::vector<std::string> order;
    for (const auto& entry : byName)
        order.push_back(entry.first.c_str());
    // The keys sort by their characters, whatever the order in which the texts were interned.
    EXPECT_EQ(order, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(byName.at(SSharedString("beta")), 2);
}

TEST_F(SharedStringTest, AFailedRecordAllocationLeavesTheHeapUnchanged)
{
    const SSharedString first("first");  // brings the set's buckets
    LogCapture capture;
    testsupport::failNextTalvekAllocs(1, 1);  // the set's node succeeds, the record fails
    const SSharedString failed("unlucky");
    EXPECT_TRUE(failed.empty());
    // The node was already in the set when the record failed. It must be gone again, or this
    // search would meet a node without a record.
    EXPECT_EQ(SData::get("unlucky", false), nullptr);
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{"SSharedString: out of memory for: unlucky"});
    // The failure leaves no lasting mark: the same text can be interned once memory is available.
    const SSharedString later("unlucky");
    EXPECT_STREQ(later.c_str(), "unlucky");
}

TEST_F(SharedStringTest, AStringLeakedAtTheLastExitIsReportedAndKeepsItsRecord)
{
    LogCapture capture;
    {
        SSharedString survivor("survivor");
        // A string still alive does not make exit fail; it only causes a log line.
        EXPECT_TRUE(talvek::exit());
        running = false;
        EXPECT_EQ(capture.texts(),
                  std::vector<std::string>{"Shared string objects not properly cleaned up"});
        EXPECT_EQ(capture.records()[0].priority, 4);
        EXPECT_EQ(capture.records()[0].tag, "Torvanel");
        // Reads the text after the heap is gone, so the record must not be freed with the heap.
        EXPECT_STREQ(survivor.c_str(), "survivor");
    }  // freed by its last string, with no heap left
}

TEST_F(SharedStringTest, TheCleanLastExitSaysNothing)
{
    LogCapture capture;
    EXPECT_TRUE(talvek::exit());
    running = false;
    EXPECT_EQ(capture.count(), 0u);
}

// Does without the fixture, which would start the engine, and so sets up its own scope and logger.
TEST(SharedStringWithoutEngineTest, InterningWithoutTheHeapFailsWithALine)
{
    const TalvekAllocScope allocations;
    ScopedEngineLogger logger;
    LogCapture capture;
    const SSharedString orphan("orphan");
    EXPECT_TRUE(orphan.empty());
    // A search without create also gives null, but adds no line: the only one below comes from the
    // constructor.
    EXPECT_EQ(SData::get("orphan", false), nullptr);
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{
                  "SSharedString: no shared string heap (talvek::init not called): orphan"});
    EXPECT_EQ(allocations.leakedBlocks(), 0);
}

}  // namespace
