/*
 * Compares Randomizer with a precomputed table, then checks that reset restarts it and that its
 * values stay in range. The generator's whole state is the static seed, shared by all tests, so
 * each test resets it or sets it before drawing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "talvek/os/Randomizer.h"
#include "testsupport/Tools.h"

namespace {

using talvek::os::Randomizer;

// Made by make_randomizer_table.py from the generator's definition in unbounded integers.
std::vector<int> expectedValues()
{
    // Reading ends at the first thing that is not a number. A file that does not open gives an
    // empty list, which the caller's size check turns into a failure.
    std::ifstream table(testsupport::testSourceDir() +
                        "/talvek/os/data/randomizer_after_reset.txt");
    std::vector<int> values;
    long long value = 0;
    while (table >> value)
        values.push_back(static_cast<int>(value));
    return values;
}

TEST(Randomizer, FollowsTheGeneratorAfterReset)
{
    const std::vector<int> expected = expectedValues();
    ASSERT_EQ(expected.size(), 1000u);
    ASSERT_EQ(expected[0], 632802407);
    Randomizer::reset();
    EXPECT_EQ(Randomizer::seed, 0x0F0F0F0F);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(Randomizer::rand(), expected[i]) << "value " << i;
    // The seed is the value last returned.
    EXPECT_EQ(Randomizer::seed, expected.back());
}

TEST(Randomizer, ResetRestartsTheSequence)
{
    Randomizer::reset();
    const int first = Randomizer::rand();
    const int second = Randomizer::rand();
    Randomizer::rand();
    Randomizer::reset();
    EXPECT_EQ(Randomizer::rand(), first);
    EXPECT_EQ(Randomizer::rand(), second);
    EXPECT_EQ(first, 632802407);
    EXPECT_EQ(second, 1669591634);
    // The third draw, which the first pass made but did not keep.
    EXPECT_EQ(Randomizer::rand(), 1237959964);
}

TEST(Randomizer, StaysInsideItsRangeFromAnySeed)
{
    // Seeds at the edges of the range, where the 32-bit evaluation would overflow without care.
    for (int seed : {1, 52773, 52774, 2147483398, 2147483647}) {
        Randomizer::seed = seed;
        for (int i = 0; i < 1000; ++i) {
            const int value = Randomizer::rand();
            ASSERT_GT(value, 0);
            ASSERT_LT(value, 2147483399);
        }
    }
    // Leaves the shared seed in its start state for whatever runs next.
    Randomizer::reset();
}

}  // namespace
