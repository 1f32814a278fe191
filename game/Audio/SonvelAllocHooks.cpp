// The game's allocation hooks for the audio engine: straight to the C heap.
#include <cstdlib>

#include "core/SonvelAlloc.h"

void* SonvelAlloc(unsigned int size)
{
    return std::malloc(size);
}

void SonvelFree(void* block)
{
    std::free(block);
}
