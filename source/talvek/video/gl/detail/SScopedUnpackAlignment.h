// Byte-packed pixel rows for the uploads of one scope: GL_UNPACK_ALIGNMENT becomes 1 while the
// object lives (only when it is not 1 already) and gets its previous value back after. Rows whose
// pitch is no multiple of 4 (8-bit images of odd width, 24-bit levels) would otherwise be read
// with padding GL assumes but the data does not have. Needs a current GL context; renderer thread.
#pragma once

#include "talvek/video/gl/detail/GLEntryPoints.h"

namespace talvek {
namespace video {
namespace detail {

class SScopedUnpackAlignment {
public:
    SScopedUnpackAlignment()
    {
        gl().glGetIntegerv(GL_UNPACK_ALIGNMENT, &m_previous);
        if (m_previous != 1)
            gl().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~SScopedUnpackAlignment()
    {
        if (m_previous != 1)
            gl().glPixelStorei(GL_UNPACK_ALIGNMENT, m_previous);
    }
    SScopedUnpackAlignment(const SScopedUnpackAlignment&) = delete;
    SScopedUnpackAlignment& operator=(const SScopedUnpackAlignment&) = delete;

private:
    GLint m_previous = 1;
};

}  // namespace detail
}  // namespace video
}  // namespace talvek
