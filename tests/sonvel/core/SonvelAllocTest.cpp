/*
 * Checks that the allocation entry points reach one counted hook and that their blocks go back
 * through it. A check object at the top of each test compares allocations with frees, so it has to
 * exist before the first allocation. A failure object then makes the hook run dry to exercise the
 * null path.
 */
#include "core/SonvelAlloc.h"

#include <gtest/gtest.h>

#include <climits>

#include "testsupport/sonvel/SonvelAllocCounter.h"

namespace {

TEST(SonvelAlloc, EveryFormEndsInTheHookAndFreesThroughIt)
{
    testsupport::SonvelAllocationCheck check;
    const long before = testsupport::sonvelAllocationCount();
    void* plain = SonvelAlloc(10);
    void* hinted = SonvelAlloc(20, sonvel::SONVEL_MEM_HINT_NONE);
    void* located = SonvelAlloc(30, "file.cpp", "function", 7);
    void* both = SonvelAlloc(40, sonvel::SONVEL_MEM_HINT_NONE, "file.cpp", "function", 7);
    void* fromC = SonvelAlloc_c(50, "file.c", "function", 9);
    EXPECT_EQ(testsupport::sonvelAllocationCount() - before, 5);
    EXPECT_EQ(check.leaked(), 5);
    for (void* block : {plain, hinted, located, both, fromC})
        ASSERT_NE(block, nullptr);
    SonvelFree(plain);
    SonvelFree(hinted);
    SonvelFree(located);
    SonvelFree(both);
    SonvelFree_c(fromC);
    SonvelFree(nullptr);
    SonvelFree_c(nullptr);
    EXPECT_TRUE(check.balanced());
}

TEST(SonvelAlloc, ArraysThatDoNotFitTheHookAreRefused)
{
    testsupport::SonvelAllocationCheck check;
    // 2^31 x 4 is 2^33 bytes and UINT_MAX x 2 is also beyond an unsigned int; a 32-bit product
    // would wrap to 0 for the first.
    EXPECT_EQ(sonvel::AllocArray(size_t(1) << 31, 4), nullptr);
    EXPECT_EQ(sonvel::AllocArray(UINT_MAX, 2), nullptr);
    void* fits = sonvel::AllocArray(100, 4);
    EXPECT_NE(fits, nullptr);
    SonvelFree(fits);
    EXPECT_TRUE(check.balanced());
}

struct Counted {
    explicit Counted(int& alive) : m_alive(alive) { ++m_alive; }
    ~Counted() { --m_alive; }
    // Refers to the test's own counter, so the count can still be read once the object is gone.
    int& m_alive;
};

TEST(SonvelAlloc, NewAndDeleteConstructInHookBlocks)
{
    testsupport::SonvelAllocationCheck check;
    int alive = 0;
    Counted* object = sonvel::New<Counted>(alive);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(check.leaked(), 1);
    sonvel::Delete(object);
    EXPECT_EQ(alive, 0);
    sonvel::Delete<Counted>(nullptr);
    EXPECT_TRUE(check.balanced());

    // No allocation succeeds from here on, so New returns null and must not run the constructor,
    // which would raise alive.
    testsupport::SonvelAllocationFailure noMemory(0);
    EXPECT_EQ(sonvel::New<Counted>(alive), nullptr);
    EXPECT_EQ(alive, 0);
}

}  // namespace
