// The game's allocation hooks behind every engine allocation. The game places all engine memory on
// the C heap and ignores the hint and the debug arguments.
#include "talvek/TalvekAlloc.h"

#include <cstdlib>

void* TalvekAlloc(std::size_t size, talvek::memory::E_MEMORY_HINT)
{
    return std::malloc(size);
}

void* TalvekAlloc(std::size_t size, talvek::memory::E_MEMORY_HINT, int, const char*, int)
{
    return std::malloc(size);
}

void TalvekFree(void* p)
{
    std::free(p);
}
