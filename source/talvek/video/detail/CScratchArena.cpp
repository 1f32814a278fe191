/*
 * Takes new chunks when the current one cannot hold a block, and releases them all; the chunks
 * form a list through a link at the start of each.
 */
#include "talvek/video/detail/CScratchArena.h"

#include <climits>

#include "talvek/core/ProcessBufferHeap.h"

namespace talvek {
namespace video {
namespace detail {

void* CScratchArena::allocateInNewChunk(std::size_t bytes)
{
    // The chunk's link sits in front of its blocks, padded so that they stay aligned.
    constexpr std::size_t header = (sizeof(SChunk) + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
    std::size_t size = m_nextChunkBytes != 0 ? m_nextChunkBytes : m_firstChunkBytes;
    // With a first size of 1024 and 3000 bytes wanted, this tries 2048, then settles on 4096. The
    // bound keeps the size within the int that allocProcessBuffer takes.
    while (size < header + bytes && size <= INT_MAX / 2)
        size *= 2;
    if (size < header + bytes || size > INT_MAX)
        return nullptr;
    void* storage = core::allocProcessBuffer(static_cast<int>(size));
    if (!storage)
        return nullptr;
    SChunk* chunk = static_cast<SChunk*>(storage);
    chunk->Previous = m_chunk;
    m_chunk = chunk;
    unsigned char* base = static_cast<unsigned char*>(storage);
    m_top = base + header + bytes;
    m_end = base + size;
    m_nextChunkBytes = size <= INT_MAX / 2 ? size * 2 : size;
    return base + header;
}

void CScratchArena::reset()
{
    while (m_chunk) {
        // Read before the release, because the link lies inside the chunk being released.
        SChunk* previous = m_chunk->Previous;
        core::releaseProcessBuffer(m_chunk);
        m_chunk = previous;
    }
    m_top = m_end = nullptr;
    m_nextChunkBytes = 0;
}

}  // namespace detail
}  // namespace video
}  // namespace talvek
