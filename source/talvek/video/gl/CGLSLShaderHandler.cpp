/*
 * Decides whether the GL context can run the shader driver and records its GLSL version. The GL
 * version is tested first, then the version text is parsed into a number x 100, and only an
 * accepted context gets its version and binary formats logged.
 */
#include "talvek/video/gl/CGLSLShaderHandler.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "talvek/core/SAllocator.h"
#include "talvek/core/fast_atof.h"
#include "talvek/core/stringc.h"
#include "talvek/os/Printer.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"

namespace talvek {
namespace video {

using detail::gl;

// In "OpenGL ES GLSL ES 3.10 build" the copy starts at the 3 and stops at the blank: "3.10"
// becomes 3.1 and then 310. Without a blank it runs to the end of the text.
unsigned CGLSLShaderHandler::parseVersion(const char* text)
{
    if (!text)
        return 0;
    // "OpenGL ES GLSL ES 1.00 (build 7)": the one digit before the first '.' and what follows
    // up to a blank.
    const char* dot = std::strchr(text, '.');
    core::stringc number;
    if (dot && dot != text) {
        const char* end = std::strchr(dot, ' ');
        number.assign(dot - 1, end ? end : dot + std::strlen(dot));
    } else {
        number = text;
    }
    float value = 0.0f;
    core::fast_atof_move(number.c_str(), value);
    // A float does not hold 1.2 exactly: truncating its tenths gave 103 for "1.20".
    const float scaled = std::round(value * 100.0f);
    // 4294967040 is the greatest float below 2^32; the bounds keep the conversion to unsigned
    // defined, and NaN fails them and gives 0.
    return scaled > 0.0f && scaled < 4294967040.0f ? unsigned(scaled) : 0;
}

bool CGLSLShaderHandler::doVersionCheck(unsigned glVersion)
{
    if (glVersion < 200)
        return false;
    const char* text = reinterpret_cast<const char*>(gl().glGetString(GL_SHADING_LANGUAGE_VERSION));
    m_version = parseVersion(text);
    // A null text parses to 0 and leaves here, so the logging below has a text to print.
    if (m_version < 100)
        return false;
    os::Printer::log("    GLSL|ES version", text, ELL_INFORMATION);
    GLint count = 0;
    gl().glGetIntegerv(GL_NUM_SHADER_BINARY_FORMATS, &count);
    char line[16];
    std::snprintf(line, sizeof(line), "%d", count);
    os::Printer::log("    GLSL|ES number of binary shader format supported", line, ELL_INFORMATION);
    if (count > 0) {
        // GL writes one integer per format, so the buffer needs the count queried above.
        std::vector<GLint, core::SAllocator<GLint>> formats(std::size_t(count), 0);
        gl().glGetIntegerv(GL_SHADER_BINARY_FORMATS, formats.data());
        for (GLint format : formats) {
            std::snprintf(line, sizeof(line), "%d", format);
            os::Printer::log("     - Shader binary format", line, ELL_INFORMATION);
        }
    }
    return true;
}

}  // namespace video
}  // namespace talvek
