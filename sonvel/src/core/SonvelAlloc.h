// Allocation entry points of the audio engine. Every allocation of the engine ends in the game's
// hook SonvelAlloc(unsigned int) and every block goes back through SonvelFree; the game (or a
// test) supplies those two, the other forms only forward. Any thread may allocate.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace sonvel {

// Memory hint of the allocation forms; every call site passes 0 and the hook ignores it.
enum SonvelMemHint { SONVEL_MEM_HINT_NONE = 0 };

}  // namespace sonvel

// Supplied by the game: a block of at least size bytes from the C heap, or null when none is
// left.
void* SonvelAlloc(unsigned int size);
// Supplied by the game: returns a block of any form to the C heap; null is accepted.
void SonvelFree(void* block);

inline void* SonvelAlloc(unsigned int size, sonvel::SonvelMemHint)
{
    return SonvelAlloc(size);
}

inline void* SonvelAlloc(unsigned int size, const char*, const char*, int)
{
    return SonvelAlloc(size);
}

inline void* SonvelAlloc(unsigned int size, sonvel::SonvelMemHint, const char*, const char*, int)
{
    return SonvelAlloc(size);
}

// Plain C entry points for C code compiled into or linked with the engine.
extern "C" {
__attribute__((visibility("default"))) void* SonvelAlloc_c(unsigned int size, const char* file,
                                                           const char* function, int line);
__attribute__((visibility("default"))) void SonvelFree_c(void* p);
}

namespace sonvel {

// A block of count elements of size bytes, or null when the product does not fit the hook's
// 32-bit size (so a size read from a file can never wrap into a small block).
void* AllocArray(size_t count, size_t size);

// Constructs a T in a block from the hook; null when the block could not be had.
template <typename T, typename... Args> T* New(Args&&... args)
{
    void* block = SonvelAlloc(static_cast<unsigned int>(sizeof(T)));
    if (!block)
        return nullptr;
    return new (block) T(std::forward<Args>(args)...);
}

// Destroys a T made by New and frees its block; null is ignored.
template <typename T> void Delete(T* object)
{
    if (!object)
        return;
    object->~T();
    SonvelFree(object);
}

}  // namespace sonvel
