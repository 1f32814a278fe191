/*
 * Wraps malloc and free so that ExitingAllocator's containers end the process instead of throwing
 * when memory runs out.
 */
#include "porting/OutOfMemory.h"

#include <cstdlib>

#include "porting/PellamLog.h"

namespace pellam {

void* allocateOrExit(size_t bytes)
{
    void* pointer = std::malloc(bytes ? bytes : 1);
    if (!pointer) {
        logDebug("Out of memory\n");
        std::exit(1);
    }
    return pointer;
}

void freeAllocation(void* pointer)
{
    std::free(pointer);
}

}  // namespace pellam
