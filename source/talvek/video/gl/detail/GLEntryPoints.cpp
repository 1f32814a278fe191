/*
 * Keeps one table of OpenGL ES function pointers and fills it by name through EGL; gl() hands out
 * the table without loading it, so loadGLEntryPoints must run before the first GL call.
 */
#include "talvek/video/gl/detail/GLEntryPoints.h"

#include <EGL/egl.h>

namespace talvek {
namespace video {
namespace detail {

const char* const kGLEntryPointNames[kGLEntryPointCount] = {
#define TALVEK_GL_ENTRY_NAME(ret, name, params, args) #name,
    TALVEK_GL_ENTRY_POINTS(TALVEK_GL_ENTRY_NAME)
#undef TALVEK_GL_ENTRY_NAME
};

SGLEntryPoints& gl()
{
    static SGLEntryPoints table;
    return table;
}

namespace {

bool resolveAll()
{
    SGLEntryPoints& table = gl();
// The row's own name is the lookup string, and the cast restores the type of its slot.
#define TALVEK_GL_ENTRY_RESOLVE(ret, name, params, args)                                           \
    table.name = reinterpret_cast<ret(GL_APIENTRY*) params>(eglGetProcAddress(#name));
    TALVEK_GL_ENTRY_POINTS(TALVEK_GL_ENTRY_RESOLVE)
#undef TALVEK_GL_ENTRY_RESOLVE
    return table.glGetString && table.glGetError && table.glGetIntegerv;
}

}  // namespace

bool loadGLEntryPoints()
{
    // The initialiser runs once, so a false result is kept as well and no later call tries again.
    static const bool resolved = resolveAll();
    return resolved;
}

}  // namespace detail
}  // namespace video
}  // namespace talvek
