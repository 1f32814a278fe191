// The reference count at the head of a variable-size block that holds a T and its arrays
// (materials, material renderers, vertex streams). Such blocks have no virtual table: the last
// release runs T's destructor and frees the block with the engine's operator delete. Held through
// boost::intrusive_ptr; the count starts at 0, so the first pointer takes the first reference.
// Not atomic: renderer thread only.
#pragma once

#include <cassert>
#include <cstdint>
#include <new>

namespace talvek {

template <typename T> class ISharedMemoryBlockHeader {
public:
    std::int32_t getReferenceCount() const { return m_referenceCount; }

protected:
    ISharedMemoryBlockHeader() = default;
    // A copy is a new block without references; assignment keeps the count.
    ISharedMemoryBlockHeader(const ISharedMemoryBlockHeader&) {}
    ISharedMemoryBlockHeader& operator=(const ISharedMemoryBlockHeader&) { return *this; }
    ~ISharedMemoryBlockHeader() = default;

private:
    template <typename U> friend void intrusive_ptr_add_ref(const ISharedMemoryBlockHeader<U>*);
    template <typename U> friend void intrusive_ptr_release(const ISharedMemoryBlockHeader<U>*);

    mutable std::int32_t m_referenceCount = 0;
};

template <typename T> void intrusive_ptr_add_ref(const ISharedMemoryBlockHeader<T>* block)
{
    ++block->m_referenceCount;
}

template <typename T> void intrusive_ptr_release(const ISharedMemoryBlockHeader<T>* block)
{
    assert(block->m_referenceCount > 0 && "release of a block without references");
    if (--block->m_referenceCount != 0)
        return;
    T* object = const_cast<T*>(static_cast<const T*>(block));
    object->~T();
    operator delete(static_cast<void*>(object));
}

}  // namespace talvek
