/*
 * Serves requests by bumping a top pointer through a word arena, and falls back to individually
 * allocated, linked blocks when the arena cannot fit them. A release first asks whether the
 * address lies in the arena: if so, the block's head and tail words are checked and negated,
 * otherwise the excess list is searched. Every release leaves the top block allocated or the arena
 * empty, and both the resize check and the merging rely on that. Resizing replaces only the arena
 * and does not touch excess blocks.
 */
#include "talvek/core/detail/CProcessBufferHeap.h"

#include <cassert>
#include <cstdio>

#include "talvek/ILogger.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace core {
namespace detail {

namespace {

using Word = std::int32_t;
constexpr std::size_t kGranuleWords = CProcessBufferHeap::kGranuleWords;
// Head and tail.
constexpr std::size_t kOverheadWords = 2;

std::size_t roundUpToGranule(std::size_t words)
{
    // With a two-word granule, 5 words become 6.
    return (words + kGranuleWords - 1) / kGranuleWords * kGranuleWords;
}

}  // namespace

CProcessBufferHeap::~CProcessBufferHeap()
{
    freeArena();
    freeExcessBlocks();
}

void* CProcessBufferHeap::allocate(int size)
{
    // A failed build is not fatal here: all arena pointers stay null, zero words are free, and the
    // request goes on to the excess path.
    if (!m_arena && m_lazySize != 0)
        setSize(m_lazySize, false);
    if (size < 0) {
        os::logFailure("allocProcessBuffer", "invalid size %d", size);
        return nullptr;
    }
    // Ten bytes take 3 payload words plus 2 overhead, 5 in all, rounded to 6 with a two-word
    // granule. Zero bytes still take a block, so the result is a distinct, releasable pointer.
    const std::size_t words = roundUpToGranule(
        (static_cast<std::size_t>(size) + kWordBytes - 1) / kWordBytes + kOverheadWords);
    if (words > static_cast<std::size_t>(m_end - m_top))
        return m_excessEnabled ? allocateExcess(size) : nullptr;

    Word* head = m_top;
    m_top += words;
    head[0] = static_cast<Word>(words);
    m_top[-1] = static_cast<Word>(words);
    return head + 1;
}

void CProcessBufferHeap::release(void* p)
{
    if (!p)
        return;
    if (!containsWord(p)) {
        if (!releaseExcess(p))
            os::logFailure("releaseProcessBuffer", "%p is not a process buffer", p);
        return;
    }
    // Catches a second release too: the old head is negative or lies at or above the top until
    // that memory is handed out again.
    if (!isAllocatedArenaBlock(p)) {
        os::logFailure("releaseProcessBuffer", "%p is not an allocated process buffer", p);
        return;
    }

    Word* head = static_cast<Word*>(p) - 1;
    Word length = head[0];
    Word* tail = head + length - 1;
    head[0] = -length;
    tail[0] = -length;

    // The topmost block is free: retract over it, and over the one free block that can lie
    // directly below it (free neighbours are always merged, so there is never a second).
    if (m_top[-1] < 0) {
        m_top += m_top[-1];
        // On an emptied arena this reads the guard word, 0, and stops.
        if (m_top[-1] < 0)
            m_top += m_top[-1];
        return;
    }

    // The guard word in front of the first block is 0, so the left test stops there.
    const Word left = head[-1];
    if (left < 0) {
        // Adding the negative length steps back to the left block's head: length 4 beside a left
        // of -6 gives one free block of 10 words.
        head += left;
        length -= left;
        head[0] = -length;
        tail[0] = -length;
    }
    // The block is not topmost here, so the word after its tail is the head of a real neighbour.
    const Word right = tail[1];
    if (right < 0) {
        tail -= right;
        length -= right;
        head[0] = -length;
        tail[0] = -length;
    }
}

int CProcessBufferHeap::setSize(int bytes, bool force)
{
    if (bytes < 0) {
        os::logFailure("setProcessBufferHeapSize", "invalid size %d", bytes);
        return ESSR_ALLOCATION_FAILED;
    }
    const std::size_t words = (static_cast<std::size_t>(bytes) + kWordBytes - 1) / kWordBytes;
    if (m_arena) {
        if (words == static_cast<std::size_t>(m_end - m_begin))
            return ESSR_DONE;
        // The top retracts over free blocks, so a top above the beginning means at least one block
        // is still allocated.
        if (m_top > m_begin && !force)
            return ESSR_BLOCKS_ALLOCATED;
        // The old arena goes before the new one is requested, so a failed allocation leaves the
        // heap with no arena.
        freeArena();
    }
    if (words == 0)
        return ESSR_DONE;

    m_arena = static_cast<Word*>(TalvekAlloc((words + 1) * kWordBytes, memory::EMH_DEFAULT));
    if (!m_arena)
        return ESSR_ALLOCATION_FAILED;
    // The first head sits one word in, so its payload starts on a pointer boundary.
    assert(reinterpret_cast<std::uintptr_t>(m_arena) % (kGranuleWords * kWordBytes) == 0);
    m_arena[0] = 0;
    m_begin = m_arena + 1;
    m_top = m_begin;
    m_end = m_begin + words;
    return ESSR_DONE;
}

int CProcessBufferHeap::getSize() const
{
    // Excludes the guard word and reflects rounding: a request for 10 bytes reports 12.
    return static_cast<int>((m_end - m_begin) * kWordBytes);
}

int CProcessBufferHeap::getAvailableMemory() const
{
    const std::size_t freeWords = static_cast<std::size_t>(m_end - m_top);
    // A leftover partial granule cannot hold a block: with two-word granules, 7 free words count
    // as 6, giving 24 - 8 = 16 bytes.
    const std::size_t usable = freeWords / kGranuleWords * kGranuleWords;
    return static_cast<int>(usable * kWordBytes) - static_cast<int>(kOverheadWords * kWordBytes);
}

int CProcessBufferHeap::dump(ILogger* logger, ELOG_LEVEL level) const
{
    int allocated = 0;
    // Walks head to head through the arena only; excess blocks are neither listed nor counted.
    for (const Word* block = m_begin; block < m_top;) {
        const Word length = block[0];
        if (length == 0)
            break;  // a damaged arena; never loop
        if (length > 0) {
            ++allocated;
            if (logger) {
                char line[1024];
                std::snprintf(
                    line, sizeof(line), "0x%08lx: %8d",
                    static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(block + 1)),
                    static_cast<int>((length - kOverheadWords) * kWordBytes));
                logger->log(line, level);
            }
            block += length;
        } else {
            block -= length;
        }
    }
    return allocated;
}

bool CProcessBufferHeap::isAllocatedArenaBlock(const void* p) const
{
    if (!containsWord(p))
        return false;
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
    // Checked before the head is read, so that read is always of an aligned word.
    if (address % (kGranuleWords * kWordBytes) != 0)
        return false;
    const Word* head = static_cast<const Word*>(p) - 1;
    if (head < m_begin || head >= m_top)
        return false;
    const Word length = head[0];
    // Bounding the length by the top keeps the tail read below inside the used words.
    if (length < static_cast<Word>(kOverheadWords) || length > m_top - head)
        return false;
    return head[length - 1] == length;
}

void* CProcessBufferHeap::allocateExcess(int size)
{
    SExcessBlock* block = static_cast<SExcessBlock*>(
        TalvekAlloc(sizeof(SExcessBlock) + static_cast<std::size_t>(size), memory::EMH_DEFAULT));
    if (!block)
        return nullptr;
    // Newest first, so last-in, first-out releases find their block at the front.
    block->previous = nullptr;
    block->next = m_excessBlocks;
    if (m_excessBlocks)
        m_excessBlocks->previous = block;
    m_excessBlocks = block;
    return block + 1;
}

bool CProcessBufferHeap::releaseExcess(void* p)
{
    // Compared by address only: a foreign pointer is never read.
    for (SExcessBlock* block = m_excessBlocks; block; block = block->next) {
        if (static_cast<void*>(block + 1) != p)
            continue;
        if (block->previous)
            block->previous->next = block->next;
        else
            m_excessBlocks = block->next;
        if (block->next)
            block->next->previous = block->previous;
        TalvekFree(block);
        return true;
    }
    return false;
}

void CProcessBufferHeap::freeArena()
{
    TalvekFree(m_arena);
    // Cleared together, because a null beginning is what makes containsWord reject every address.
    m_arena = m_begin = m_end = m_top = nullptr;
}

void CProcessBufferHeap::freeExcessBlocks()
{
    while (m_excessBlocks) {
        SExcessBlock* next = m_excessBlocks->next;
        TalvekFree(m_excessBlocks);
        m_excessBlocks = next;
    }
}

bool CProcessBufferHeap::containsWord(const void* p) const
{
    // Compared as integers: the pointer may belong to any other object.
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
    return m_begin && address >= reinterpret_cast<std::uintptr_t>(m_begin) &&
           address < reinterpret_cast<std::uintptr_t>(m_end);
}

}  // namespace detail
}  // namespace core
}  // namespace talvek
