// heapsort and binary_search.
#include "talvek/core/heapsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "talvek/core/SAllocator.h"
#include "talvek/core/binarySearch.h"

using talvek::core::binary_search;
using talvek::core::heapsort;

namespace {

// Orders by key only, so that equal keys with different tags show the sort is not stable
// without making the comparison with std::sort depend on it.
struct SKeyed {
    // The only member the comparison reads: {5, 0} and {5, 2} are equal to the sort, and tag never
    // decides an order.
    int key;
    int tag;
    bool operator<(const SKeyed& other) const { return key < other.key; }
};

TEST(heapsortTest, MatchesStdSort)
{
    std::mt19937 random(1234);
    // Sizes 0 and 1 leave nothing to reorder. Range 3 draws from just seven values, -3 to 3, so
    // sizes from 8 up must hold duplicates, while range 1000000 gives mostly distinct ones.
    for (int size : {0, 1, 2, 3, 4, 5, 7, 8, 16, 31, 100, 1000}) {
        for (int range : {3, 1000000}) {
            std::vector<int> values(static_cast<size_t>(size));
            std::uniform_int_distribution<int> pick(-range, range);
            for (int& v : values) {
                v = pick(random);
            }
            std::vector<int> expected = values;
            std::sort(expected.begin(), expected.end());
            heapsort(values.data(), size);
            EXPECT_EQ(values, expected) << "size " << size << ", range " << range;
        }
    }
}

TEST(heapsortTest, SortedAndReversedInput)
{
    std::vector<int> ascending(50);
    for (int i = 0; i < 50; ++i) {
        ascending[static_cast<size_t>(i)] = i;
    }
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> sorted = ascending;
    heapsort(sorted.data(), 50);
    EXPECT_EQ(sorted, ascending);
    heapsort(descending.data(), 50);
    EXPECT_EQ(descending, ascending);
}

TEST(heapsortTest, UsesOnlyOperatorLess)
{
    // 5 and 1 both appear twice. The check below asks for key order alone, because the tags of
    // equal keys may come out either way.
    std::vector<SKeyed> values = {{5, 0}, {1, 1}, {5, 2}, {3, 3}, {1, 4}, {9, 5}};
    heapsort(values.data(), static_cast<int>(values.size()));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST(heapsortTest, HeapsinkOnAOneBasedView)
{
    // The one-based heap 1..5 held in storage[1..5]; element 1 sinks below its larger child.
    int storage[6] = {-1, 1, 9, 4, 7, 8};
    // The last argument is one past the final index, 5. The 1 swaps with 9 at index 2, then with 8
    // at index 5, where it has no children. Index 0 lies outside the heap and must keep its -1.
    talvek::core::heapsink(storage, 1, 6);
    EXPECT_EQ(storage[0], -1);
    EXPECT_EQ(storage[1], 9);
    EXPECT_EQ(storage[2], 8);
    EXPECT_EQ(storage[5], 1);
}

TEST(binarySearchTest, FindsEverySortedElementAndNothingElse)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> pick(0, 500);
    std::vector<int, talvek::core::SAllocator<int>> values;
    for (int i = 0; i < 200; ++i) {
        // Doubling makes each value even, from 0 to 1000, so an odd probe can never be present.
        values.push_back(pick(random) * 2);
    }
    // The search relies on ascending order, so the sort has to come first.
    heapsort(values.data(), static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        const int found = binary_search(values, values[i]);
        // This has to stop the test on a miss: -1 cast to size_t would index far outside the
        // vector.
        ASSERT_GE(found, 0);
        EXPECT_EQ(values[static_cast<size_t>(found)], values[i]);
        // The first of equal elements.
        EXPECT_TRUE(found == 0 || values[static_cast<size_t>(found) - 1] < values[i]);
    }
    // -1 and 1001 fall outside the range of values, the others between possible neighbours.
    for (int odd : {-1, 1, 3, 501, 999, 1001}) {
        EXPECT_EQ(binary_search(values, odd), -1) << odd;
    }
}

TEST(binarySearchTest, EmptyAndEnds)
{
    const std::vector<int> empty;
    EXPECT_EQ(binary_search(empty, 3), -1);
    const std::vector<int> values = {2, 4, 6};
    EXPECT_EQ(binary_search(values, 2), 0);
    EXPECT_EQ(binary_search(values, 6), 2);
    EXPECT_EQ(binary_search(values, 7), -1);
    EXPECT_EQ(binary_search(values, 1), -1);
}

}  // namespace
