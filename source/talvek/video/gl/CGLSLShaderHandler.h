// The shader side of the OpenGL ES 2.0 driver: decides from the GL and GLSL versions whether the
// driver can run, and keeps the GLSL version. Part of its driver; renderer thread only.
#pragma once

namespace talvek {
namespace video {

class IShaderManager;

class CGLSLShaderHandler {
public:
    // False for a GL version below 2.00 (glVersion is the version x 100), which makes the device
    // fall back to OpenGL ES 1.1, and for a GLSL version below 1.00. Otherwise reads the GLSL
    // version from GL_SHADING_LANGUAGE_VERSION (the number around its first '.', up to the next
    // blank), keeps it x 100 (rounded: "1.20" is 120), logs it and the shader binary formats, and
    // returns true. Needs a current GL context.
    bool doVersionCheck(unsigned glVersion);
    // Nothing to set up.
    bool initShaderHandler(IShaderManager*) { return true; }

    // The GLSL version x 100; 0 until the version check.
    unsigned getVersion() const { return m_version; }

    // The number a GL_SHADING_LANGUAGE_VERSION text gives, x 100 and rounded; 0 for a text
    // without a number.
    static unsigned parseVersion(const char* text);

private:
    unsigned m_version = 0;
};

}  // namespace video
}  // namespace talvek
