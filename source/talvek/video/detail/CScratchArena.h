// Scratch memory for one piece of load-time building (a material renderer under construction):
// blocks are cut from the top of process-buffer chunks and never given back one by one; reset()
// gives every chunk back, the newest first, so that the process-buffer heap's top retracts over
// them. A chunk is taken only when the current one is full, each at least twice the size of the
// one before, so a build costs a chunk or two instead of an allocation per record.
//
// The arena constructs and destroys nothing: whoever places an object here runs its destructor
// before the reset. Blocks are aligned for pointers, as process buffers are. A chunk that cannot
// be had gives null (the process-buffer heap's excess setting decides when that happens).
// Renderer thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace talvek {
namespace video {
namespace detail {

class CScratchArena {
public:
    static constexpr std::size_t ALIGNMENT = alignof(void*);

    explicit CScratchArena(std::size_t firstChunkBytes) : m_firstChunkBytes(firstChunkBytes) {}
    ~CScratchArena() { reset(); }
    CScratchArena(const CScratchArena&) = delete;
    CScratchArena& operator=(const CScratchArena&) = delete;

    // `bytes` of uninitialised memory; null when no chunk can be had (and possibly for 0 bytes).
    void* allocate(std::size_t bytes)
    {
        bytes = (bytes + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
        if (bytes <= static_cast<std::size_t>(m_end - m_top)) {
            void* block = m_top;
            m_top += bytes;
            return block;
        }
        return allocateInNewChunk(bytes);
    }

    // Room for `count` objects of T, not constructed; null when no chunk can be had or the byte
    // count overflows.
    template <class T> T* allocateArray(std::size_t count)
    {
        static_assert(alignof(T) <= ALIGNMENT, "arena blocks are aligned for pointers only");
        if (count > SIZE_MAX / 2 / sizeof(T))
            return nullptr;
        return static_cast<T*>(allocate(count * sizeof(T)));
    }

    // Gives every chunk back; the arena can be used again afterwards.
    void reset();

private:
    struct SChunk {
        SChunk* Previous;
    };

    void* allocateInNewChunk(std::size_t bytes);

    const std::size_t m_firstChunkBytes;
    SChunk* m_chunk = nullptr;
    unsigned char* m_top = nullptr;
    unsigned char* m_end = nullptr;
    std::size_t m_nextChunkBytes = 0;
};

// A growing array in an arena, for the records of one build: growth takes a block twice as
// large and moves the elements over (the old block stays in the arena until its reset). The
// owner calls destroy() before the arena is reset. Element addresses change when it grows.
template <class T> class SScratchArray {
public:
    SScratchArray() = default;
    SScratchArray(const SScratchArray&) = delete;
    SScratchArray& operator=(const SScratchArray&) = delete;

    std::uint32_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() const { return m_data; }
    T* begin() const { return m_data; }
    T* end() const { return m_data + m_size; }
    T& operator[](std::uint32_t i) const { return m_data[i]; }
    T& back() const { return m_data[m_size - 1]; }

    // The new last element, made from the arguments; null, with nothing changed, when the arena
    // has no room for the larger block.
    template <class... A> T* emplace_back(CScratchArena& arena, A&&... arguments)
    {
        if (m_size == m_capacity && !grow(arena))
            return nullptr;
        return new (m_data + m_size++) T{std::forward<A>(arguments)...};
    }

    // Destroys the elements; the storage stays the arena's.
    void destroy()
    {
        if (!std::is_trivially_destructible<T>::value)
            for (std::uint32_t i = 0; i < m_size; ++i)
                m_data[i].~T();
        m_size = 0;
    }

private:
    bool grow(CScratchArena& arena)
    {
        const std::uint32_t capacity = m_capacity != 0 ? m_capacity * 2 : 4;
        if (capacity < m_capacity)
            return false;
        T* data = arena.allocateArray<T>(capacity);
        if (!data)
            return false;
        for (std::uint32_t i = 0; i < m_size; ++i) {
            new (data + i) T(std::move(m_data[i]));
            m_data[i].~T();
        }
        m_data = data;
        m_capacity = capacity;
        return true;
    }

    T* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
};

}  // namespace detail
}  // namespace video
}  // namespace talvek
