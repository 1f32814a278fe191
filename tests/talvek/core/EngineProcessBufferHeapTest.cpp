/*
 * Exercises the engine-wide process buffer heap through its free functions, along with the
 * allocator, the shared buffers and the scoped flag built on top of it. The fixture builds a 64 KB
 * arena before a test body and frees it afterwards. Arena and excess flag are global state, so
 * tests compare the available memory with the value of an empty arena, 65528, to prove that their
 * blocks came back. The process exit case stays outside the fixture and does its setup in a child
 * process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "talvek/CLogger.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/core/SProcessBufferAllocator.h"
#include "talvek/core/SSharedProcessBuffer.h"
#include "testsupport/Emulation.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

namespace core = talvek::core;
using testsupport::LogCapture;
using testsupport::ScopedEngineLogger;
using testsupport::TalvekAllocScope;

// Rebuilds the line the heap logs for one block, the address and then the payload bytes padded to
// eight places, so that expected texts can be compared exactly.
std::string dumpLine(const void* p, int bytes)
{
    char line[64];
    std::snprintf(line, sizeof(line), "0x%08lx: %8d",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)), bytes);
    return line;
}

// The engine's own heap, as its init step builds it; freed again after each test.
class EngineProcessBufferHeapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::processBufferHeapInit(true);
        ASSERT_EQ(core::getProcessBufferHeapSize(), 65536);
    }
    void TearDown() override
    {
        // The excess flag outlives a test and some tests switch it off, so it goes back on before
        // the next one.
        core::setProcessBufferHeapExcessEnabled(true);
        // Some tests have already made the exit call themselves, so a second one must be accepted
        // and leave the size at 0.
        core::processBufferHeapInit(false);
        EXPECT_EQ(core::getProcessBufferHeapSize(), 0);
    }

    // Constructed before SetUp runs, so the arena counts as outstanding for as long as it exists.
    TalvekAllocScope allocations;
    ScopedEngineLogger logger;
};

TEST_F(EngineProcessBufferHeapTest, TheInitStepBuildsA64KBArenaAndFreesItAgain)
{
    // 65536 less 8: the head and tail words of one block, 4 bytes each, are already taken off.
    EXPECT_EQ(core::getProcessBufferHeapAvailableMemory(), 65528);
    EXPECT_EQ(allocations.leakedBytes(), 65536 + 4);  // the guard word too
    core::processBufferHeapInit(false);
    EXPECT_EQ(core::getProcessBufferHeapSize(), 0);
    EXPECT_EQ(allocations.leakedBlocks(), 0);
}

TEST_F(EngineProcessBufferHeapTest, SetSizeOfTheEngineHeapReturnsItsThreeResults)
{
    void* block = core::allocProcessBuffer(32);
    // Asking for the current size succeeds even with a block allocated; only a real change is
    // refused, as the next call shows.
    EXPECT_EQ(core::setProcessBufferHeapSize(65536), 0);
    EXPECT_EQ(core::setProcessBufferHeapSize(1024), 1);
    core::releaseProcessBuffer(block);
    testsupport::failNextTalvekAllocs(1);
    EXPECT_EQ(core::setProcessBufferHeapSize(1024), 2);
    // The failed call left no arena behind, so this one has to build it anew.
    EXPECT_EQ(core::setProcessBufferHeapSize(65536), 0);
}

TEST_F(EngineProcessBufferHeapTest, TheLastExitReportsAndFreesBlocksStillAllocated)
{
    // Both sizes are multiples of 8, so the logged payload equals the request on 32-bit and 64-bit
    // builds alike: 40 bytes are 10 payload words plus head and tail, 12 words in all.
    void* a = core::allocProcessBuffer(40);
    void* b = core::allocProcessBuffer(8);
    LogCapture capture;
    core::processBufferHeapInit(false);
    const std::vector<std::string> expected = {
        "Freeing process buffer heap would fail due to the following allocated blocks:",
        dumpLine(a, 40), dumpLine(b, 8), "Freeing anyways (at Talvek exit)"};
    EXPECT_EQ(capture.texts(), expected);
    EXPECT_EQ(core::getProcessBufferHeapSize(), 0);
    EXPECT_EQ(allocations.leakedBlocks(), 0);
}

TEST_F(EngineProcessBufferHeapTest, DumpGoesToTheGivenLoggerAtTheGivenLevel)
{
    void* block = core::allocProcessBuffer(4);
    LogCapture capture;
    logger.logger()->setLogLevel(talvek::ELL_WARNING);
    // The return value counts allocated blocks whether or not the logger lets their lines through.
    EXPECT_EQ(core::dumpProcessBufferAllocations(logger.logger(), talvek::ELL_INFORMATION), 1);
    EXPECT_EQ(capture.count(), 0u);  // filtered by the logger's level
    EXPECT_EQ(core::dumpProcessBufferAllocations(logger.logger(), talvek::ELL_WARNING), 1);
    // Four bytes take one payload word, or two on a 64-bit build (blocks keep payloads aligned).
    const int payload = sizeof(void*) == 8 ? 8 : 4;
    EXPECT_EQ(capture.texts(), std::vector<std::string>{dumpLine(block, payload)});
    core::releaseProcessBuffer(block);
}

TEST_F(EngineProcessBufferHeapTest, ScopedExcessRestoresThePreviousSetting)
{
    core::setProcessBufferHeapExcessEnabled(false);
    {
        core::SScopedEnableProcessBufferHeapExcess excess;
        EXPECT_TRUE(core::isProcessBufferHeapExcessEnabled());
        // 100000 bytes exceed the whole arena, so the excess flag alone decides whether this
        // succeeds.
        void* big = core::allocProcessBuffer(100000);
        EXPECT_NE(big, nullptr);
        core::releaseProcessBuffer(big);
        {
            core::SScopedEnableProcessBufferHeapExcess off(false);
            EXPECT_EQ(core::allocProcessBuffer(100000), nullptr);
        }
        // The inner scope put back the true it had found, not the false set at the start of the
        // test.
        EXPECT_TRUE(core::isProcessBufferHeapExcessEnabled());
    }
    EXPECT_FALSE(core::isProcessBufferHeapExcessEnabled());
}

TEST_F(EngineProcessBufferHeapTest, ContainersOnProcessBuffersGiveEverythingBack)
{
    {
        std::map<int, void*, std::less<int>,
                 core::SProcessBufferAllocator<std::pair<const int, void*>>>
            table;
        // 37 and 200 share no factor, so the keys 0 to 199 come up once each, in scattered order.
        for (int i = 0; i < 200; ++i)
            table[(i * 37) % 200] = &table;
        // Drops the 67 multiples of 3 from 0 to 198, which leaves 133 entries and releases nodes
        // out of allocation order.
        for (int i = 0; i < 200; i += 3)
            table.erase(i);
        EXPECT_EQ(table.size(), 133u);
        EXPECT_LT(core::getProcessBufferHeapAvailableMemory(), 65528);
    }
    EXPECT_EQ(core::getProcessBufferHeapAvailableMemory(), 65528);
}

TEST_F(EngineProcessBufferHeapTest, SharedProcessBuffersLiveUntilTheLastHandleGoes)
{
    {
        core::SSharedProcessBuffer first;
        ASSERT_TRUE(first.reset(100));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first.get()) % alignof(void*), 0u);
        core::SSharedProcessBuffer second = first;
        EXPECT_EQ(second.get(), first.get());
        // Gives up this handle only; the block stays allocated because second still refers to it.
        first.reset(0);
        EXPECT_FALSE(first);
        EXPECT_LT(core::getProcessBufferHeapAvailableMemory(), 65528);
        // Assigning the now empty handle drops the last reference, so the block returns here and
        // not at the end of the scope.
        second = first;
        EXPECT_EQ(core::getProcessBufferHeapAvailableMemory(), 65528);

        core::SSharedProcessArray<float> values;
        ASSERT_TRUE(values.reset(16));
        EXPECT_EQ(values.size(), 16);
        EXPECT_EQ(values[15], 0.0f);
        core::SSharedProcessArray<float> copy = values;
        values.reset(0);
        EXPECT_EQ(copy[0], 0.0f);
    }
    EXPECT_EQ(core::getProcessBufferHeapAvailableMemory(), 65528);
}

TEST_F(EngineProcessBufferHeapTest, SharedProcessBuffersReportFailure)
{
    core::setProcessBufferHeapExcessEnabled(false);
    core::SSharedProcessBuffer buffer;
    // Larger than the arena and with excess off, so neither source can serve it.
    EXPECT_FALSE(buffer.reset(70000));
    EXPECT_FALSE(buffer);
    LogCapture capture;
    EXPECT_FALSE(buffer.reset(INT_MAX));
    core::SSharedProcessArray<double> values;
    // INT_MAX / 4 is 536870911; at 8 bytes per double that makes 4294967288 bytes, which no longer
    // fits an int although the count does.
    EXPECT_FALSE(values.reset(INT_MAX / 4));
    EXPECT_EQ(values.size(), 0);
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"SSharedProcessBuffer::reset: length too large",
                                        "SSharedProcessArray::reset: count too large"}));
}

// A logger in static storage that is never destroyed, so that it can still log while the process
// ends.
talvek::CLogger* immortalLogger()
{
    alignas(talvek::CLogger) static unsigned char storage[sizeof(talvek::CLogger)];
    // Only the pointer is a static object, so no CLogger destructor is registered to run at exit.
    static talvek::CLogger* logger = new (storage) talvek::CLogger(nullptr);
    return logger;
}

TEST(EngineProcessBufferHeapDeathTest, ProcessExitReportsBlocksStillAllocated)
{
    GTEST_FLAG_SET(death_test_style, testsupport::kDeathTestStyle);
    // The statement runs in a child process, so the logger and heap set up here do not reach the
    // other tests. The block is left allocated on purpose: std::exit destroys static objects, and
    // the heap's report has to appear after the "block" line printed just before.
    EXPECT_EXIT(
        {
            talvek::os::Printer::Logger = immortalLogger();
            core::processBufferHeapInit(true);
            void* block = core::allocProcessBuffer(16);
            std::fprintf(stderr, "block %s\n", dumpLine(block, 16).c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "block (0x[0-9a-f]+:  +16)\n.*I/Torvanel: Destroying process buffer heap with allocated "
        "blocks:\n.*I/Torvanel: 0x[0-9a-f]+:  +16");
}

}  // namespace
