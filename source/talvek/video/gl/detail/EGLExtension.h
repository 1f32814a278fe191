// The GL extensions the engine knows. A value is the extension's bit in a GL driver's extension
// bit set; the names are the texts GL_EXTENSIONS lists.
#pragma once

#include <cstdint>

#include "talvek/video/gl/detail/EGLExtensionList.h"

namespace talvek {
namespace video {

enum E_GL_EXTENSION : std::uint16_t {
#define TALVEK_GL_EXTENSION_VALUE(suffix) EGLE_##suffix,
    TALVEK_GL_EXTENSIONS(TALVEK_GL_EXTENSION_VALUE)
#undef TALVEK_GL_EXTENSION_VALUE
        EGLE_COUNT,
    // What the lookup answers for a name it does not know.
    EGLE_UNKNOWN = 0xFFFF
};

// The names in value order, closed by a null entry; the pointer argument only selects the
// overload.
const char* const* getStringsInternal(E_GL_EXTENSION*);

// The extension named `name` (compared byte-wise), EGLE_UNKNOWN for none or a null name.
E_GL_EXTENSION getGLExtensionValue(const char* name);

}  // namespace video
}  // namespace talvek
