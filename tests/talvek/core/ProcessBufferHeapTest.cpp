/*
 * Tests the heap class behind process buffers on private instances, down to the words it writes
 * around each block. Blocks are stacked upwards in one arena, and each carries its length in words
 * in a head and a tail, positive while allocated and negative once free. Releasing merges free
 * neighbours, and the top drops only when the highest block goes. The tests read those words
 * directly and use the available memory as a measure of where the top stands. Further cases cover
 * requests the arena cannot serve, resizing, dumping and bad pointers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/core/SProcessBufferAllocator.h"
#include "talvek/core/detail/CProcessBufferHeap.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using talvek::core::detail::CProcessBufferHeap;
using testsupport::LogCapture;
using testsupport::ScopedEngineLogger;
using testsupport::TalvekAllocScope;

constexpr int kHeapBytes = 65536;
// Block lengths are multiples of this many words: 1 on a 32-bit build, 2 on a 64-bit one.
constexpr int kGranule = static_cast<int>(CProcessBufferHeap::kGranuleWords);

// Words a block of `size` bytes takes: head, payload words, tail, kept to whole granules so that
// payloads stay aligned for pointers (3 words for one byte on a 32-bit build, 4 on a 64-bit one).
int blockWords(int size)
{
    // For 10 bytes: 13 / 4 gives 3 payload words, plus 2 makes 5, which becomes 6 with a granule
    // of 2.
    const int words = (size + 3) / 4 + 2;
    return (words + kGranule - 1) / kGranule * kGranule;
}

// The word just before the payload, whose sign tells an allocated block from a free one.
std::int32_t head(const void* p)
{
    return static_cast<const std::int32_t*>(p)[-1];
}

// The tail word of a block whose head holds `length` (either sign).
std::int32_t tail(const void* p, std::int32_t length)
{
    const std::int32_t n = length < 0 ? -length : length;
    // The head sits at index -1, so a block of n words ends at index n - 2. With n = 4 the payload
    // is p[0] and p[1], and the tail is p[2].
    return static_cast<const std::int32_t*>(p)[n - 2];
}

std::string dumpLine(const void* p, int bytes)
{
    char line[64];
    std::snprintf(line, sizeof(line), "0x%08lx: %8d",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)), bytes);
    return line;
}

class ProcessBufferHeapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(heap.setSize(kHeapBytes, false), 0); }

    // Falls by the full block length, head and tail included, when the top rises, and does not
    // change when a block below the top is released.
    int freeBytes() const { return heap.getAvailableMemory(); }

    TalvekAllocScope allocations;  // declared first: checked after the heap is gone
    ScopedEngineLogger logger;
    CProcessBufferHeap heap;
};

TEST_F(ProcessBufferHeapTest, EmptyHeapOffersItsSizeLessOneHeadAndTail)
{
    EXPECT_EQ(heap.getSize(), kHeapBytes);
    EXPECT_EQ(heap.getAvailableMemory(), 65528);
    // 65528 bytes are 16382 payload words; with head and tail that is 16384 words, exactly the
    // arena.
    void* whole = heap.allocate(65528);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(heap.isAllocatedArenaBlock(whole));
    // A full arena reports -8, not 0, because room for one more head and tail is always deducted.
    // Code that reads this value must expect it to be negative.
    EXPECT_EQ(heap.getAvailableMemory(), -8);
    heap.release(whole);
    EXPECT_EQ(heap.getAvailableMemory(), 65528);
}

TEST_F(ProcessBufferHeapTest, BlocksCarryTheirLengthInHeadAndTail)
{
    struct SCase {
        int size;
        int words32;  // on a 32-bit build
    };
    // 9 bytes need 3 payload words and so 5 in all; 0 bytes still take the head and tail. On a
    // 64-bit build odd totals go up by one, such as 27 to 28 for 100 bytes.
    const SCase cases[] = {{0, 2}, {1, 3}, {4, 3}, {5, 4}, {8, 4}, {9, 5}, {100, 27}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.size);
        const int before = freeBytes();
        // Not released inside the loop, so each case is stacked on the one before and the
        // difference in free bytes is its own length.
        void* p = heap.allocate(c.size);
        ASSERT_NE(p, nullptr);
        const int words = blockWords(c.size);
        if (kGranule == 1) {
            EXPECT_EQ(words, c.words32);
        }
        EXPECT_EQ(head(p), words);
        EXPECT_EQ(tail(p, words), words);
        EXPECT_EQ(before - freeBytes(), words * 4);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(void*), 0u);
    }
}

TEST_F(ProcessBufferHeapTest, ZeroBytesStillGiveADistinctValidAddress)
{
    void* a = heap.allocate(0);
    void* b = heap.allocate(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Even an empty block owns a head and a tail, which keeps two payload addresses at least 8
    // bytes apart.
    EXPECT_NE(a, b);
    heap.release(b);
    heap.release(a);
    EXPECT_EQ(freeBytes(), 65528);
}

TEST_F(ProcessBufferHeapTest, ReleasingBelowTheTopLeavesItUntilTheTopBlockGoes)
{
    void* a = heap.allocate(10);
    void* b = heap.allocate(20);
    const int afterBoth = freeBytes();
    heap.release(a);
    // The top still stands above b, so the space of a is marked free but not yet counted as
    // available.
    EXPECT_EQ(freeBytes(), afterBoth);
    EXPECT_EQ(head(a), -blockWords(10));
    // Both ends must turn negative: a block released later on the right looks at this tail to find
    // out whether it can merge to the left.
    EXPECT_EQ(tail(a, head(a)), -blockWords(10));
    heap.release(b);
    EXPECT_EQ(freeBytes(), 65528);
}

TEST_F(ProcessBufferHeapTest, FreeNeighboursMergeIntoOneBlock)
{
    void* a = heap.allocate(10);
    void* b = heap.allocate(20);
    void* c = heap.allocate(30);
    // Keeps the top above the other three, so that their releases merge blocks instead of lowering
    // the top.
    void* d = heap.allocate(40);
    const int na = blockWords(10), nb = blockWords(20), nc = blockWords(30);

    heap.release(b);  // left neighbour allocated: stays alone
    EXPECT_EQ(head(b), -nb);
    heap.release(a);  // merges with the free right neighbour b
    // The merged block starts at a and spans both, 5 + 7 = 12 words on a 32-bit build or 6 + 8 =
    // 14 on a 64-bit one.
    EXPECT_EQ(head(a), -(na + nb));
    EXPECT_EQ(tail(a, na + nb), -(na + nb));
    heap.release(c);  // merges with the free a+b on its left
    EXPECT_EQ(head(a), -(na + nb + nc));
    EXPECT_EQ(tail(a, na + nb + nc), -(na + nb + nc));
    // Only d is still allocated; the dump must step over the merged block by its new length to
    // reach it.
    EXPECT_EQ(heap.dump(nullptr, talvek::ELL_INFORMATION), 1);

    heap.release(d);  // the top retracts over d and the one free block below it
    EXPECT_EQ(freeBytes(), 65528);
    EXPECT_EQ(heap.dump(nullptr, talvek::ELL_INFORMATION), 0);
}

TEST_F(ProcessBufferHeapTest, EveryReleaseOrderRetractsToTheHighestLiveBlock)
{
    const int sizes[] = {12, 0, 7, 33, 64};
    // Must start sorted, as next_permutation stops after the last ordering; from here the loop
    // covers all 120.
    std::vector<int> order = {0, 1, 2, 3, 4};
    do {
        std::vector<void*> blocks;
        std::vector<int> tops;  // free bytes with blocks 0..i allocated
        for (int size : sizes) {
            blocks.push_back(heap.allocate(size));
            // tops[i] is the amount left when block i is the highest one, which is what the heap
            // must return to whenever that holds again.
            tops.push_back(freeBytes());
        }
        std::vector<bool> live(blocks.size(), true);
        for (int index : order) {
            heap.release(blocks[index]);
            live[index] = false;
            int highest = -1;
            for (int i = 0; i < static_cast<int>(live.size()); ++i)
                if (live[i])
                    highest = i;
            // Releasing block 3 first changes nothing, since block 4 is still the highest;
            // releasing 4 next must drop the top past both, to tops[2].
            const int expected = highest < 0 ? 65528 : tops[highest];
            ASSERT_EQ(freeBytes(), expected);
            ASSERT_EQ(heap.dump(nullptr, talvek::ELL_INFORMATION),
                      static_cast<int>(std::count(live.begin(), live.end(), true)));
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(ProcessBufferHeapTest, AFullHeapFailsOrFallsBackToTheAllocatorByTheExcessFlag)
{
    // Takes 16252 words, or 65008 bytes, and leaves 520 available, too few for the 1000 requested
    // below.
    void* filler = heap.allocate(65000);
    ASSERT_NE(filler, nullptr);
    const int before = freeBytes();

    heap.setExcessEnabled(false);
    EXPECT_EQ(heap.allocate(1000), nullptr);

    heap.setExcessEnabled(true);
    // Opened after the arena exists, so it counts nothing but the fallback block.
    const TalvekAllocScope excess;
    void* big = heap.allocate(1000);
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(heap.isAllocatedArenaBlock(big));
    EXPECT_EQ(excess.leakedBlocks(), 1);
    EXPECT_EQ(freeBytes(), before);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % alignof(void*), 0u);

    heap.release(big);  // recognised by its address, the arena is not touched
    EXPECT_EQ(excess.leakedBlocks(), 0);
    EXPECT_EQ(freeBytes(), before);
    EXPECT_EQ(head(filler), blockWords(65000));
    heap.release(filler);
}

TEST_F(ProcessBufferHeapTest, AHeapWithoutArenaSendsEveryRequestToTheExcessRule)
{
    CProcessBufferHeap empty;
    EXPECT_EQ(empty.getSize(), 0);
    // The same subtraction as for a full arena, here 0 - 8.
    EXPECT_EQ(empty.getAvailableMemory(), -8);
    empty.setExcessEnabled(false);
    EXPECT_EQ(empty.allocate(1), nullptr);
    empty.setExcessEnabled(true);
    void* p = empty.allocate(1);
    ASSERT_NE(p, nullptr);
    empty.release(p);
}

TEST_F(ProcessBufferHeapTest, TheLazySizeBuildsTheArenaOnFirstUse)
{
    CProcessBufferHeap lazy;
    // Only notes the size; the allocation below is what has to build the arena.
    lazy.setLazySize(1024);
    void* p = lazy.allocate(16);
    EXPECT_EQ(lazy.getSize(), 1024);
    EXPECT_TRUE(lazy.isAllocatedArenaBlock(p));
    lazy.release(p);
}

TEST_F(ProcessBufferHeapTest, SetSizeReportsDoneRefusedAndFailed)
{
    void* p = heap.allocate(100);
    const int before = freeBytes();

    EXPECT_EQ(heap.setSize(kHeapBytes, false), 0);  // same size: nothing to do, blocks kept
    EXPECT_EQ(freeBytes(), before);
    EXPECT_EQ(head(p), blockWords(100));

    EXPECT_EQ(heap.setSize(1024, false), 1);  // blocks allocated
    EXPECT_EQ(heap.getSize(), kHeapBytes);

    heap.release(p);
    // The block had to go first, otherwise the call would be refused with 1 before any allocation
    // was tried.
    testsupport::failNextTalvekAllocs(1);
    EXPECT_EQ(heap.setSize(1024, false), 2);
    // A failed resize does not keep the old arena: the heap is left without one until a later call
    // succeeds.
    EXPECT_EQ(heap.getSize(), 0);

    EXPECT_EQ(heap.setSize(1024, false), 0);
    EXPECT_EQ(heap.getSize(), 1024);
    // Size 0 is a valid request that removes the arena.
    EXPECT_EQ(heap.setSize(0, false), 0);
    EXPECT_EQ(heap.getSize(), 0);
}

TEST_F(ProcessBufferHeapTest, ForcedResizeDropsAllocatedBlocks)
{
    // The address is dropped on purpose, since the forced resize takes the block's memory away
    // with the old arena.
    heap.allocate(100);
    EXPECT_EQ(heap.setSize(2048, true), 0);
    EXPECT_EQ(heap.getSize(), 2048);
    EXPECT_EQ(heap.getAvailableMemory(), 2040);
}

TEST_F(ProcessBufferHeapTest, DumpLogsEveryAllocatedBlockAndSkipsFreeOnes)
{
    void* a = heap.allocate(10);
    void* b = heap.allocate(0);
    void* c = heap.allocate(64);
    // b lies between two allocated blocks, so it stays in the arena as a free block that the dump
    // has to skip.
    heap.release(b);
    LogCapture capture;
    EXPECT_EQ(heap.dump(logger.logger(), talvek::ELL_ERROR), 2);
    // Lines come in address order and show payload capacity, not the requested size: the 10 bytes
    // of a appear as 12 on a 32-bit build and 16 on a 64-bit one.
    const std::vector<std::string> expected = {dumpLine(a, (blockWords(10) - 2) * 4),
                                               dumpLine(c, 64)};
    EXPECT_EQ(capture.texts(), expected);
    for (const testsupport::LogRecord& record : capture.records()) {
        EXPECT_EQ(record.priority, 4);
        EXPECT_EQ(record.tag, "Torvanel");
    }
    heap.release(c);
    heap.release(a);
}

TEST_F(ProcessBufferHeapTest, DumpWithoutLoggerOnlyCounts)
{
    heap.allocate(1);
    LogCapture capture;
    EXPECT_EQ(heap.dump(nullptr, talvek::ELL_ERROR), 1);
    EXPECT_EQ(capture.count(), 0u);
}

TEST_F(ProcessBufferHeapTest, ReleasingWhatTheHeapDidNotHandOutIsLoggedAndHarmless)
{
    void* a = heap.allocate(16);
    void* b = heap.allocate(16);
    const int before = freeBytes();
    int local = 0;
    std::vector<char> elsewhere(64);
    // One word into a's payload: within the arena, but not the start of a block.
    char* inside = static_cast<char*>(a) + 4;
    // b's address plus its whole block would be the next payload; 8 bytes further lies in unused
    // space above the top.
    char* aboveTop = static_cast<char*>(b) + blockWords(16) * 4 + 8;

    LogCapture capture;
    heap.release(nullptr);
    EXPECT_EQ(capture.count(), 0u);
    // Addresses outside the arena get a different message from those that lie in it without being
    // an allocated block.
    for (void* bad : {static_cast<void*>(&local), static_cast<void*>(elsewhere.data())}) {
        capture.clear();
        heap.release(bad);
        char line[96];
        std::snprintf(line, sizeof(line), "releaseProcessBuffer: %p is not a process buffer", bad);
        EXPECT_EQ(capture.texts(), std::vector<std::string>{line});
    }
    for (void* bad : {static_cast<void*>(inside), static_cast<void*>(aboveTop)}) {
        capture.clear();
        heap.release(bad);
        char line[96];
        std::snprintf(line, sizeof(line),
                      "releaseProcessBuffer: %p is not an allocated process buffer", bad);
        EXPECT_EQ(capture.texts(), std::vector<std::string>{line});
    }
    EXPECT_EQ(freeBytes(), before);
    EXPECT_EQ(head(a), blockWords(16));

    heap.release(a);
    capture.clear();
    // b still holds the top up, so a's negative head remains in place and shows that the block is
    // already free.
    heap.release(a);  // twice
    EXPECT_EQ(capture.count(), 1u);
    EXPECT_EQ(head(a), -blockWords(16));
    heap.release(b);
    EXPECT_EQ(freeBytes(), 65528);
}

TEST_F(ProcessBufferHeapTest, SizesNear4GiBFailCleanly)
{
    LogCapture capture;
    // In 32-bit unsigned arithmetic 0xFFFFFFFF + 3 wraps to 2, so rounding up to words would yield
    // a tiny block instead of a failure.
    EXPECT_EQ(heap.allocate(-1), nullptr);  // 0xFFFFFFFF as an unsigned count
    EXPECT_EQ(heap.allocate(INT_MIN), nullptr);
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"allocProcessBuffer: invalid size -1",
                                                         "allocProcessBuffer: invalid size "
                                                         "-2147483648"}));
    heap.setExcessEnabled(false);
    // A positive size passes as valid but exceeds the arena, so it takes the usual path through
    // the excess flag.
    EXPECT_EQ(heap.allocate(INT_MAX), nullptr);
    heap.setExcessEnabled(true);
    testsupport::failNextTalvekAllocs(1);
    EXPECT_EQ(heap.allocate(INT_MAX), nullptr);  // the allocator cannot serve it either

    capture.clear();
    EXPECT_EQ(heap.setSize(-5, false), 2);
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{"setProcessBufferHeapSize: invalid size -5"});
    // A negative size is turned down before the arena is touched, unlike the failed allocation in
    // the resize test, which also returns 2 but loses it.
    EXPECT_EQ(heap.getSize(), kHeapBytes);
    EXPECT_EQ(freeBytes(), 65528);
}

}  // namespace
