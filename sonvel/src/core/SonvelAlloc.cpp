/*
 * Bridges C callers and element counts to the game's allocation hooks.
 */
#include "core/SonvelAlloc.h"

#include <climits>

extern "C" void* SonvelAlloc_c(unsigned int size, const char* file, const char* function, int line)
{
    return SonvelAlloc(size, file, function, line);
}

extern "C" void SonvelFree_c(void* p)
{
    SonvelFree(p);
}

namespace sonvel {

void* AllocArray(size_t count, size_t size)
{
    // The zero test guards the division, which checks the limit without forming the product.
    if (size != 0 && count > UINT_MAX / size)
        return nullptr;
    return SonvelAlloc(static_cast<unsigned int>(count * size));
}

}  // namespace sonvel
