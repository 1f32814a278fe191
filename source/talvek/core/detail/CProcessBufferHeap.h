// The process-buffer heap: one pre-allocated arena of 32-bit words handed out from its top like a
// stack, for short-lived scratch memory. The engine uses one instance behind the functions of
// talvek/core/ProcessBufferHeap.h; tests build their own.
//
// Block format inside the arena (signed 32-bit words):
//   head     block length n in words, head and tail included; positive while allocated, -n once
//            released
//   payload  the caller's bytes, rounded up to whole words; the caller's pointer is its first word
//   tail     the same value as the head
// A guard word of 0 in front of the first block makes that block's left neighbour look allocated.
// Payloads are aligned for pointers: block lengths are kept to a multiple of kGranuleWords, and the
// first head sits one word past a pointer-aligned address.
//
// Releasing marks the block free, merges it with free neighbours and, when it is the topmost,
// moves the top down over it (and over the one free block that can lie below it). Free blocks in
// the middle are not reused: scratch memory is taken and given back in last-in, first-out order.
//
// A request larger than the free words is served by TalvekAlloc when excess is enabled (such
// blocks are kept in a list so that a release recognises them), else fails with null.
// Releasing null does nothing; releasing any other pointer the heap did not hand out logs one
// line and changes nothing. Not thread-safe: renderer thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "talvek/ELOG_LEVEL.h"

namespace talvek {

class ILogger;

namespace core {
namespace detail {

class CProcessBufferHeap {
public:
    // Results of setSize.
    enum E_SET_SIZE_RESULT { ESSR_DONE = 0, ESSR_BLOCKS_ALLOCATED = 1, ESSR_ALLOCATION_FAILED = 2 };

    static constexpr std::size_t kWordBytes = sizeof(std::int32_t);
    static constexpr std::size_t kGranuleWords = alignof(void*) > kWordBytes
                                                     ? alignof(void*) / kWordBytes
                                                     : 1;

    constexpr CProcessBufferHeap() = default;
    // Frees the arena and every excess block without a word; the engine's own instance reports
    // blocks still allocated before it goes (see ProcessBufferHeap.cpp).
    ~CProcessBufferHeap();
    CProcessBufferHeap(const CProcessBufferHeap&) = delete;
    CProcessBufferHeap& operator=(const CProcessBufferHeap&) = delete;

    // Null when the heap is full and excess is disabled, or for a negative size.
    void* allocate(int size);
    void release(void* p);

    // Resizes the arena. Refused (ESSR_BLOCKS_ALLOCATED) while blocks are allocated unless forced;
    // a negative size is refused as ESSR_ALLOCATION_FAILED and leaves the heap as it was.
    int setSize(int bytes, bool force);
    // The arena's usable bytes.
    int getSize() const;
    // The largest request the arena can still serve: the free bytes above the top, in whole
    // blocks, minus a head and a tail; negative when not even an empty block fits.
    int getAvailableMemory() const;

    bool isExcessEnabled() const { return m_excessEnabled; }
    void setExcessEnabled(bool enabled) { m_excessEnabled = enabled; }

    // The size a heap without arena takes on its first allocation (0: none).
    void setLazySize(int bytes) { m_lazySize = bytes; }

    // Hands one line per allocated block ("0x%08lx: %8d": payload address, payload bytes) to the
    // logger (when given) and returns the number of allocated blocks.
    int dump(ILogger* logger, ELOG_LEVEL level) const;

    // True when p is the payload of a block that is allocated in the arena.
    bool isAllocatedArenaBlock(const void* p) const;

private:
    // Excess blocks carry this in front of the caller's bytes.
    struct alignas(alignof(std::max_align_t)) SExcessBlock {
        SExcessBlock* previous;
        SExcessBlock* next;
    };

    void* allocateExcess(int size);
    bool releaseExcess(void* p);
    void freeArena();
    void freeExcessBlocks();
    bool containsWord(const void* p) const;

    std::int32_t* m_arena = nullptr;  // guard word, then the usable words
    std::int32_t* m_begin = nullptr;
    std::int32_t* m_end = nullptr;
    std::int32_t* m_top = nullptr;
    SExcessBlock* m_excessBlocks = nullptr;
    int m_lazySize = 0;
    bool m_excessEnabled = true;
};

}  // namespace detail
}  // namespace core
}  // namespace talvek
