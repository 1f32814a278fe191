// The game's allocation hooks behind every engine allocation, and the data root. The game places
// all engine memory on the C heap and ignores the hint and the debug arguments.
#include "talvek/TalvekAlloc.h"

#include <cstdlib>

#include "talvek/AppPath.h"

char m_gAppPath[talvek::APP_PATH_SIZE] = "";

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
