// The GL entry points the common GL driver calls where the two OpenGL ES versions name them
// apart, for the OpenGL ES 2.0 driver: the core names. Carries no data.
#pragma once

#include "talvek/video/gl/detail/GLEntryPoints.h"

namespace talvek {
namespace video {
namespace detail {

struct CProgrammableGLFunctionPointerSet : SGLBufferMapping {
#define TALVEK_GL_PROGRAMMABLE_FORWARD(ret, name, params, args)                                    \
    static ret name params                                                                         \
    {                                                                                              \
        return gl().name args;                                                                     \
    }
    TALVEK_GL_SUFFIXED_ENTRY_POINTS(TALVEK_GL_PROGRAMMABLE_FORWARD, )
#undef TALVEK_GL_PROGRAMMABLE_FORWARD
};

}  // namespace detail
}  // namespace video
}  // namespace talvek
