/*
 * Puts a tagged header in front of each block handed out by the engine hooks and by the program's
 * replaced operator new, so that one release routine, freeBlock, serves both families. The tag
 * read there decides whether the block leaves the live counts, which only successful TalvekAlloc
 * calls enter. Failure injection sits in front of the hooks alone; plain new does not consult it.
 * Counters and failure settings are process-wide atomics, so scopes that overlap see each other's
 * allocations and share one failure setting.
 */
#include "testsupport/talvek/TestTalvekAlloc.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "talvek/TalvekAlloc.h"

namespace {

// Every block of this file carries a header in front of the caller's bytes: a tag that tells
// counted hook blocks from plain operator new blocks (and catches a block freed the wrong way or
// twice), and the requested size. Its size keeps malloc's alignment for the payload.
struct alignas(alignof(std::max_align_t)) SHeader {
    std::uint32_t tag;
    std::size_t size;
};

constexpr std::uint32_t kHookTag = 0x54414C56;   // "TALV"
constexpr std::uint32_t kPlainTag = 0x504C4E57;  // "PLNW"
constexpr std::uint32_t kFreedTag = 0x46524545;  // "FREE"

// Relaxed order is enough because each counter stands alone and none of them publishes other
// memory. A reader may therefore see a block counted before its bytes.
std::atomic<long> g_blocks{0};
std::atomic<long long> g_bytes{0};
std::atomic<long long> g_allocations{0};
std::atomic<int> g_failures{0};
std::atomic<int> g_successesBeforeFailures{0};

void* allocateBlock(std::size_t size, std::uint32_t tag)
{
    // Without this check a huge size would wrap in the addition below and malloc would return a
    // block smaller than asked for.
    if (size > SIZE_MAX - sizeof(SHeader))
        return nullptr;
    SHeader* header = static_cast<SHeader*>(std::malloc(sizeof(SHeader) + size));
    if (!header)
        return nullptr;
    header->tag = tag;
    header->size = size;
    // The caller gets the address just past the header; freeBlock steps back by one header to find
    // it again.
    return header + 1;
}

[[noreturn]] void badFree(const char* what, void* p)
{
    std::fprintf(stderr, "TestTalvekAlloc: %s %p\n", what, p);
    std::abort();
}

// Frees a block of either kind; hook blocks leave the counts.
void freeBlock(void* p)
{
    if (!p)
        return;
    SHeader* header = static_cast<SHeader*>(p) - 1;
    if (header->tag == kHookTag) {
        g_blocks.fetch_sub(1, std::memory_order_relaxed);
        g_bytes.fetch_sub(static_cast<long long>(header->size), std::memory_order_relaxed);
    } else if (header->tag == kFreedTag) {
        badFree("block freed twice:", p);
    } else if (header->tag != kPlainTag) {
        badFree("not a block of the allocation hooks:", p);
    }
    header->tag = kFreedTag;
    std::free(header);
}

// Spends one skip if there are any, otherwise one pending failure. After failNextTalvekAllocs(2,
// 1) the first call succeeds, the second and third fail, and the fourth succeeds.
bool takeFailure()
{
    int skip = g_successesBeforeFailures.load(std::memory_order_relaxed);
    while (skip > 0) {
        // A failed exchange reloads `skip`, so the loop ends either by taking exactly one or by
        // seeing that other threads used them up.
        if (g_successesBeforeFailures.compare_exchange_weak(skip, skip - 1,
                                                            std::memory_order_relaxed))
            return false;
    }
    int pending = g_failures.load(std::memory_order_relaxed);
    while (pending > 0) {
        if (g_failures.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

// This library is built without exceptions; a test program out of memory stops here.
void* plainNew(std::size_t size)
{
    void* p = allocateBlock(size == 0 ? 1 : size, kPlainTag);
    if (!p) {
        std::fprintf(stderr, "TestTalvekAlloc: operator new of %zu bytes failed\n", size);
        std::abort();
    }
    return p;
}

}  // namespace

void* TalvekAlloc(std::size_t size, talvek::memory::E_MEMORY_HINT)
{
    // Decided before any memory is taken, so an injected failure leaves all three counts as they
    // were.
    if (takeFailure())
        return nullptr;
    void* p = allocateBlock(size, kHookTag);
    if (p) {
        g_blocks.fetch_add(1, std::memory_order_relaxed);
        g_bytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    return p;
}

void* TalvekAlloc(std::size_t size, talvek::memory::E_MEMORY_HINT hint, int, const char*, int)
{
    return TalvekAlloc(size, hint);
}

void TalvekFree(void* p)
{
    freeBlock(p);
}

void* operator new(std::size_t size)
{
    return plainNew(size);
}

void* operator new[](std::size_t size)
{
    return plainNew(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Reports failure as null, as nothrow callers expect, where plainNew would abort.
    return allocateBlock(size == 0 ? 1 : size, kPlainTag);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateBlock(size == 0 ? 1 : size, kPlainTag);
}

void operator delete(void* p) noexcept
{
    freeBlock(p);
}

void operator delete[](void* p) noexcept
{
    freeBlock(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    // The size argument is not needed: the header holds the requested one.
    freeBlock(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    freeBlock(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    freeBlock(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    freeBlock(p);
}

namespace testsupport {

TalvekAllocCounts talvekAllocCounts()
{
    return {g_blocks.load(std::memory_order_relaxed), g_bytes.load(std::memory_order_relaxed),
            g_allocations.load(std::memory_order_relaxed)};
}

void failNextTalvekAllocs(int count, int skip)
{
    // A negative count becomes 0, and a skip is kept only along with failures to follow it.
    g_failures.store(count < 0 ? 0 : count, std::memory_order_relaxed);
    g_successesBeforeFailures.store(count > 0 && skip > 0 ? skip : 0, std::memory_order_relaxed);
}

TalvekAllocScope::TalvekAllocScope() : m_start(talvekAllocCounts()) {}

TalvekAllocScope::~TalvekAllocScope()
{
    failNextTalvekAllocs(0);
}

long TalvekAllocScope::leakedBlocks() const
{
    // Negative when blocks older than the scope were freed during it.
    return talvekAllocCounts().blocks - m_start.blocks;
}

long long TalvekAllocScope::leakedBytes() const
{
    return talvekAllocCounts().bytes - m_start.bytes;
}

long long TalvekAllocScope::allocationsSince() const
{
    return talvekAllocCounts().allocations - m_start.allocations;
}

}  // namespace testsupport
