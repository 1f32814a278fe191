// Counting allocation hooks for engine tests. TalvekAlloc and TalvekFree keep a count of live
// blocks and bytes, so that a test can assert that the engine frees what it allocates, and can be
// told to fail the next allocations (to reach "allocation failed" paths).
//
// This library also replaces the program's global operator new and delete with the same block
// format (uncounted), so that an engine object made with the hinted `new (hint) T` may be
// destroyed with a plain `delete`, as in the game library. Everything else (GoogleTest, the C++
// library) keeps working unchanged on top of malloc.
// The library also defines the data root `m_gAppPath` (AppPath.cpp). Thread-safe.
#pragma once

#include <cstddef>

namespace testsupport {

struct TalvekAllocCounts {
    long blocks;            // live blocks from TalvekAlloc
    long long bytes;        // their requested bytes
    long long allocations;  // TalvekAlloc calls that succeeded, ever
};

TalvekAllocCounts talvekAllocCounts();

// After `skip` more successful calls, the next `count` TalvekAlloc calls return null (count 0
// switches it off).
void failNextTalvekAllocs(int count = 1, int skip = 0);

// Remembers the counts at construction; `leakedBlocks`/`leakedBytes` give what is still live of
// what was allocated since. Also clears any pending failure at destruction.
class TalvekAllocScope {
public:
    TalvekAllocScope();
    ~TalvekAllocScope();
    TalvekAllocScope(const TalvekAllocScope&) = delete;
    TalvekAllocScope& operator=(const TalvekAllocScope&) = delete;

    long leakedBlocks() const;
    long long leakedBytes() const;
    long long allocationsSince() const;

private:
    TalvekAllocCounts m_start;
};

}  // namespace testsupport
