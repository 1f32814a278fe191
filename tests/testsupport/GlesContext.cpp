/*
 * Builds a test GL context on a headless pbuffer and reads back what was drawn. The constructor
 * turns the options into pbuffer settings and records the outcome as a status, which later
 * failures can only lower to Failed. GL functions are looked up by name at run time, so the GLES2
 * header supplies only types and constants. The pixel readers share readRegion, which reads from
 * whichever context is current.
 */
#include "testsupport/GlesContext.h"

#include <GLES2/gl2.h>

namespace testsupport {

GlesContext::GlesContext(const GlesContextOptions& options) : m_options(options)
{
    platform::HeadlessPbufferOptions pbuffer;
    pbuffer.clientVersion = options.version == GlesVersion::ES2 ? 2 : 1;
    pbuffer.width = options.width;
    pbuffer.height = options.height;
    pbuffer.colorBits = options.colorBits;
    pbuffer.depthBits = options.depthBits;
    pbuffer.stencilBits = options.stencilBits;
    // A missing display tells a machine without EGL, where REQUIRE_GLES_CONTEXT may skip, from a
    // context that could not be made, which fails the test.
    if (m_pbuffer.create(pbuffer))
        m_status = Status::Ready;
    else
        m_status = m_pbuffer.display() == EGL_NO_DISPLAY ? Status::NoDisplay : Status::Failed;
}

bool GlesContext::failedUnless(bool done)
{
    if (!done)
        m_status = Status::Failed;
    return done;
}

bool GlesContext::makeCurrent()
{
    return failedUnless(m_pbuffer.makeCurrent());
}

bool GlesContext::loseContext()
{
    // A context that is not Ready is left untouched, since && stops before the pbuffer call.
    return m_status == Status::Ready && failedUnless(m_pbuffer.loseContext());
}

void* GlesContext::proc(const char* name) const
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

std::string GlesContext::glString(unsigned int name) const
{
    auto getString = reinterpret_cast<const GLubyte* (*)(GLenum)>(proc("glGetString"));
    const GLubyte* text = getString ? getString(name) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

void GlesContext::readRegion(int x, int y, int width, int height, uint8_t* rgba) const
{
    using ReadPixels = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    auto finish = reinterpret_cast<void (*)()>(proc("glFinish"));
    auto readPixelsFn = reinterpret_cast<ReadPixels>(proc("glReadPixels"));
    finish();
    readPixelsFn(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

std::vector<uint8_t> GlesContext::readPixels() const
{
    // Four bytes per pixel: 800 x 480 takes 1536000.
    std::vector<uint8_t> pixels(static_cast<size_t>(m_options.width) * m_options.height * 4);
    readRegion(0, 0, m_options.width, m_options.height, pixels.data());
    return pixels;
}

uint32_t GlesContext::pixel(int x, int y) const
{
    uint8_t rgba[4] = {};
    readRegion(x, y, 1, 1, rgba);
    // Red ends up in the top byte: 11 22 33 FF gives 0x112233FF.
    return (uint32_t(rgba[0]) << 24) | (uint32_t(rgba[1]) << 16) | (uint32_t(rgba[2]) << 8) |
           rgba[3];
}

}  // namespace testsupport
