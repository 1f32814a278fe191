#include "talvek/video/image/JpegCommon.h"

#include <jerror.h>

#include "talvek/memory/talvek_malloc.h"

namespace talvek {
namespace video {

namespace {

[[noreturn]] void exitByJump(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<SJpegErrorManager*>(cinfo->err)->jump, 1);
}

void dropMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* initJpegErrorManager(SJpegErrorManager& manager,
                                     void (*outputMessage)(j_common_ptr cinfo))
{
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = exitByJump;
    manager.pub.output_message = outputMessage ? outputMessage : dropMessage;
    return &manager.pub;
}

}  // namespace video
}  // namespace talvek

// libjpeg's memory layer. libjpeg calls these through the dynamic symbol table, so the
// definitions here take the place of the library's own; they must stay visible outside the
// engine's shared library.
#define TALVEK_JPEG_MEMORY_LAYER extern "C" __attribute__((visibility("default")))

TALVEK_JPEG_MEMORY_LAYER void* jpeg_get_small(j_common_ptr, size_t sizeOfObject)
{
    return talvek_malloc(sizeOfObject);
}

TALVEK_JPEG_MEMORY_LAYER void jpeg_free_small(j_common_ptr, void* object, size_t)
{
    talvek_free(object);
}

TALVEK_JPEG_MEMORY_LAYER void* jpeg_get_large(j_common_ptr, size_t sizeOfObject)
{
    return talvek_malloc(sizeOfObject);
}

TALVEK_JPEG_MEMORY_LAYER void jpeg_free_large(j_common_ptr, void* object, size_t)
{
    talvek_free(object);
}

// Room for virtual arrays: all they ask for, unless the caller set a limit in max_memory_to_use.
TALVEK_JPEG_MEMORY_LAYER size_t jpeg_mem_available(j_common_ptr cinfo, size_t,
                                                   size_t maxBytesNeeded, size_t alreadyAllocated)
{
    const long limit = cinfo->mem->max_memory_to_use;
    if (limit <= 0) {
        return maxBytesNeeded;
    }
    const size_t cap = static_cast<size_t>(limit);
    return cap > alreadyAllocated ? cap - alreadyAllocated : 0;
}

// Only reached under a caller's memory limit: there are no temporary files.
TALVEK_JPEG_MEMORY_LAYER void jpeg_open_backing_store(j_common_ptr cinfo, void*, long)
{
    ERREXIT(cinfo, JERR_NO_BACKING_STORE);
}

// No default limit.
TALVEK_JPEG_MEMORY_LAYER long jpeg_mem_init(j_common_ptr)
{
    return 0;
}

TALVEK_JPEG_MEMORY_LAYER void jpeg_mem_term(j_common_ptr) {}
