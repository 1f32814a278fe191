/*
 * Serves the engine's allocations from malloc with the block's size stored in front, so that
 * SonvelFree can lower the byte count without being told the size. The counters and the failure
 * budget are process-wide atomics shared by the hooks and the functions that read or set them.
 */
#include "testsupport/sonvel/SonvelAllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/SonvelAlloc.h"

namespace {

std::atomic<long> g_liveBlocks{0};
std::atomic<long> g_liveBytes{0};
std::atomic<long> g_allocations{0};
// Allocations still allowed to succeed; negative = no limit.
std::atomic<long> g_successesLeft{-1};

// Each block carries its size in front, aligned for any type.
constexpr size_t kHeader = alignof(std::max_align_t);

bool mayAllocate()
{
    long left = g_successesLeft.load();
    while (left >= 0) {
        if (left == 0)
            return false;
        // A failed exchange reloads left, so two threads cannot spend the same success: with 1
        // left, one takes it and the other then sees 0.
        if (g_successesLeft.compare_exchange_weak(left, left - 1))
            return true;
    }
    return true;
}

}  // namespace

void* SonvelAlloc(unsigned int size)
{
    ++g_allocations;
    if (!mayAllocate())
        return nullptr;
    unsigned char* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof(size));
    ++g_liveBlocks;
    g_liveBytes += size;
    // The caller's pointer lies kHeader bytes into the malloc block, and SonvelFree must step back
    // by the same amount.
    return block + kHeader;
}

void SonvelFree(void* block)
{
    if (!block)
        return;
    unsigned char* start = static_cast<unsigned char*>(block) - kHeader;
    unsigned int size;
    std::memcpy(&size, start, sizeof(size));
    --g_liveBlocks;
    g_liveBytes -= size;
    std::free(start);
}

namespace testsupport {

long sonvelLiveBlocks()
{
    return g_liveBlocks.load();
}

long sonvelLiveBytes()
{
    return g_liveBytes.load();
}

long sonvelAllocationCount()
{
    return g_allocations.load();
}

void sonvelFailAfter(long successes)
{
    g_successesLeft = successes < 0 ? -1 : successes;
}

void sonvelStopFailing()
{
    g_successesLeft = -1;
}

SonvelAllocationCheck::SonvelAllocationCheck() : m_liveAtStart(sonvelLiveBlocks()) {}

long SonvelAllocationCheck::leaked() const
{
    return sonvelLiveBlocks() - m_liveAtStart;
}

}  // namespace testsupport
