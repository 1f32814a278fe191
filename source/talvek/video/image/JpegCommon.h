// What the JPEG loader and writer share over libjpeg (interface version 62).
//
// Errors: libjpeg reports a fatal error by calling its error manager's error_exit, which by
// default ends the process. SJpegErrorManager replaces it with a long jump back to the codec that
// set `jump` with setjmp; the codec then destroys its libjpeg object and fails. The function that
// calls setjmp must hold no object with a destructor across the libjpeg calls, and the locals it
// changes after setjmp and reads after the jump must be volatile.
//
// Memory: libjpeg takes all its memory from its system-dependent memory layer (jpeg_get_small,
// jpeg_get_large and their frees). JpegCommon.cpp defines that layer over talvek_malloc and
// talvek_free, so every libjpeg allocation goes through the engine's hooks; being the process's
// definitions, they also serve any other libjpeg user in the process. No backing store is used:
// virtual arrays live in memory.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace talvek {
namespace video {

struct SJpegErrorManager {
    jpeg_error_mgr pub;  // first, so that libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
};

// Fills `manager` from jpeg_std_error, with error_exit replaced by a call of output_message
// followed by the long jump to manager.jump. `outputMessage` replaces output_message (which also
// receives libjpeg's warnings); null drops every message. Returns the part for cinfo.err.
jpeg_error_mgr* initJpegErrorManager(SJpegErrorManager& manager,
                                     void (*outputMessage)(j_common_ptr cinfo));

}  // namespace video
}  // namespace talvek
