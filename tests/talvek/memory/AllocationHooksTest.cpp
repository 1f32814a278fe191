/*
 * Checks that hinted new, the C entry points and the engine's strings and allocator all get their
 * memory through the TalvekAlloc hooks. Each test opens a TalvekAllocScope before it allocates and
 * reads from it the blocks and bytes still held, so everything allocated has to be released before
 * the closing check for zero.
 */
#include <gtest/gtest.h>

#include <vector>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/SAllocator.h"
#include "talvek/core/stringc.h"
#include "talvek/memory/talvek_malloc.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using talvek::memory::EMH_DEFAULT;
using testsupport::TalvekAllocScope;

struct SProbe {
    explicit SProbe(int v) : value(v) {}
    int value;
    char padding[20];
};

TEST(AllocationHooks, HintedNewGoesThroughTheHookAndPlainDeleteGivesItBack)
{
    TalvekAllocScope scope;
    SProbe* probe = new (EMH_DEFAULT) SProbe(7);
    EXPECT_EQ(probe->value, 7);
    EXPECT_EQ(scope.leakedBlocks(), 1);
    EXPECT_EQ(scope.leakedBytes(), static_cast<long long>(sizeof(SProbe)));
    delete probe;
    EXPECT_EQ(scope.leakedBlocks(), 0);

    // int needs no destructor, so the array form stores no element count in front and the bytes
    // are exactly 10 * sizeof(int).
    int* array = new (EMH_DEFAULT, 0, __FILE__, __LINE__) int[10];
    EXPECT_EQ(scope.leakedBytes(), static_cast<long long>(10 * sizeof(int)));
    delete[] array;
    EXPECT_EQ(scope.leakedBlocks(), 0);
    // Counts allocations made, not blocks held: it stays at 2 though both are freed.
    EXPECT_EQ(scope.allocationsSince(), 2);
}

TEST(AllocationHooks, CEntryPointsUseTheHooks)
{
    TalvekAllocScope scope;
    void* a = engine_malloc(12);
    void* b = talvek_malloc(30);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // 12 + 30: the sizes asked for, without any overhead.
    EXPECT_EQ(scope.leakedBytes(), 42);
    engine_free(a);
    talvek_free(b);
    EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(AllocationHooks, EngineStringsAndContainersAllocateThroughTheHooks)
{
    TalvekAllocScope scope;
    {
        talvek::core::stringc text(100, 'x');
        talvek::core::stringw wide(100, u'y');
        std::vector<int, talvek::core::SAllocator<int>> numbers(50, 1);
        EXPECT_EQ(scope.leakedBlocks(), 3);
        // 100 chars and a terminator, 101 two-byte units, and 50 four-byte ints. It is a lower
        // bound, so spare capacity is allowed.
        EXPECT_GE(scope.leakedBytes(), 101 + 202 + 200);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(AllocationHooks, AnAllocatorRequestBeyondTheAddressSpaceFailsWithoutTruncation)
{
    TalvekAllocScope scope;
    talvek::core::SAllocator<double> allocator;
    // One element too many must give null. The count of 0 shows that the request was refused
    // before the hook, not passed on with a wrapped byte size.
    EXPECT_EQ(allocator.allocate(allocator.max_size() + 1), nullptr);
    EXPECT_EQ(scope.allocationsSince(), 0);
}

TEST(AllocationHooks, FailureInjectionMakesTheNextHookAllocationFail)
{
    TalvekAllocScope scope;
    // Only one failure is armed, so the second request of the same size succeeds.
    testsupport::failNextTalvekAllocs(1);
    EXPECT_EQ(TalvekAlloc(16, EMH_DEFAULT), nullptr);
    void* p = TalvekAlloc(16, EMH_DEFAULT);
    EXPECT_NE(p, nullptr);
    TalvekFree(p);
    EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
