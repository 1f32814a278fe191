/*
 * Pairs each hinted form of new with a delete that returns the block to the same allocator.
 */
#include "talvek/TalvekAlloc.h"

void* operator new(std::size_t size, talvek::memory::E_MEMORY_HINT hint)
{
    return TalvekAlloc(size, hint);
}

void* operator new[](std::size_t size, talvek::memory::E_MEMORY_HINT hint)
{
    return TalvekAlloc(size, hint);
}

void* operator new(std::size_t size, talvek::memory::E_MEMORY_HINT hint, int flags,
                   const char* file, int line)
{
    return TalvekAlloc(size, hint, flags, file, line);
}

void* operator new[](std::size_t size, talvek::memory::E_MEMORY_HINT hint, int flags,
                     const char* file, int line)
{
    return TalvekAlloc(size, hint, flags, file, line);
}

// The hint is unused, since TalvekFree needs only the address. It stays in the signature because
// the compiler finds this delete by matching the parameters after the first with those of the new
// form, so change both together.
void operator delete(void* p, talvek::memory::E_MEMORY_HINT) noexcept
{
    TalvekFree(p);
}

void operator delete[](void* p, talvek::memory::E_MEMORY_HINT) noexcept
{
    TalvekFree(p);
}

void operator delete(void* p, talvek::memory::E_MEMORY_HINT, int, const char*, int) noexcept
{
    TalvekFree(p);
}

void operator delete[](void* p, talvek::memory::E_MEMORY_HINT, int, const char*, int) noexcept
{
    TalvekFree(p);
}
