#include "talvek/video/gl/detail/EGLExtension.h"

#include <cstring>

#include "talvek/video/detail/nameTable.h"

namespace talvek {
namespace video {

namespace {

const char* const GLExtensionNames[] = {
#define TALVEK_GL_EXTENSION_NAME(suffix) "GL_" #suffix,
    TALVEK_GL_EXTENSIONS(TALVEK_GL_EXTENSION_NAME)
#undef TALVEK_GL_EXTENSION_NAME
        nullptr};

}  // namespace

TALVEK_NAME_TABLE(E_GL_EXTENSION, EGLE_COUNT, GLExtensionNames)

E_GL_EXTENSION getGLExtensionValue(const char* name)
{
    if (!name)
        return EGLE_UNKNOWN;
    // Runs once per name of the extension string, at driver initialisation only.
    for (unsigned i = 0; i < EGLE_COUNT; ++i)
        if (std::strcmp(GLExtensionNames[i], name) == 0)
            return static_cast<E_GL_EXTENSION>(i);
    return EGLE_UNKNOWN;
}

}  // namespace video
}  // namespace talvek
