/*
 * Forwards both pairs of C functions to the same two engine hooks, so a block from either
 * allocator may go to either free function.
 */
#include "talvek/memory/talvek_malloc.h"

#include "talvek/TalvekAlloc.h"

extern "C" {

void* engine_malloc(size_t size)
{
    return TalvekAlloc(size, talvek::memory::EMH_DEFAULT);
}

void* talvek_malloc(size_t size)
{
    return TalvekAlloc(size, talvek::memory::EMH_DEFAULT);
}

void engine_free(void* p)
{
    TalvekFree(p);
}

void talvek_free(void* p)
{
    TalvekFree(p);
}

}  // extern "C"
