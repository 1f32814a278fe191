// libjpeg's system-dependent memory layer (the functions of its jmemsys.h), so that every block
// libjpeg takes, for decoding and encoding alike, comes from the engine's C allocation functions.
// libjpeg calls these through its own exported names; the definitions here take their place
// wherever libjpeg is loaded after the engine (always the case for the game library and the
// engine's programs). Everything is kept in memory: no backing store is ever asked for.
#include "talvek/video/JpegMemory.h"

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "talvek/memory/talvek_malloc.h"

const int talvek::video::detail::kJpegMemoryLayer = 62;

#define TALVEK_JPEG_MEMORY_EXPORT extern "C" __attribute__((visibility("default")))

TALVEK_JPEG_MEMORY_EXPORT void* jpeg_get_small(j_common_ptr, size_t size)
{
    return talvek_malloc(size);
}

TALVEK_JPEG_MEMORY_EXPORT void jpeg_free_small(j_common_ptr, void* object, size_t)
{
    talvek_free(object);
}

TALVEK_JPEG_MEMORY_EXPORT void* jpeg_get_large(j_common_ptr, size_t size)
{
    return talvek_malloc(size);
}

TALVEK_JPEG_MEMORY_EXPORT void jpeg_free_large(j_common_ptr, void* object, size_t)
{
    talvek_free(object);
}

// All that is asked for, unless a limit was set on the decompressor or compressor.
TALVEK_JPEG_MEMORY_EXPORT size_t jpeg_mem_available(j_common_ptr info, size_t,
                                                    size_t maxBytesNeeded, size_t alreadyAllocated)
{
    const long limit = info->mem->max_memory_to_use;
    if (limit <= 0)
        return maxBytesNeeded;
    return size_t(limit) > alreadyAllocated ? size_t(limit) - alreadyAllocated : 0;
}

// No limit of the engine's own.
TALVEK_JPEG_MEMORY_EXPORT long jpeg_mem_init(j_common_ptr)
{
    return 0;
}

TALVEK_JPEG_MEMORY_EXPORT void jpeg_mem_term(j_common_ptr) {}
