// A headless OpenGL ES context for tests: EGL on Mesa's surfaceless platform with a pbuffer,
// made current on the calling thread. GL ES 2.0 contexts report "OpenGL ES 2.0" (as a phone
// would) through MESA_GLES_VERSION_OVERRIDE; GL ES 1.1 contexts are plain common-profile ones.
//
// Use REQUIRE_GLES_CONTEXT in a test: it skips the test only when no EGL display can be had
// (and fails it instead when TALVEK_REQUIRE_GL is set, as the test script does), and fails it
// when a display exists but the context cannot be made.
#pragma once

#include <EGL/egl.h>
#include <cstdint>
#include <string>
#include <vector>

#include "HeadlessEgl.h"
#include "testsupport/Tools.h"

namespace testsupport {

enum class GlesVersion { ES1, ES2 };

struct GlesContextOptions {
    GlesVersion version = GlesVersion::ES2;
    int width = 800;
    int height = 480;
    int colorBits = 32;   // 32: RGBA 8888, 16: RGB 565
    int depthBits = 16;   // at least; Mesa pairs stencil only with 24-bit depth
    int stencilBits = 8;  // at least
};

class GlesContext {
public:
    enum class Status { Ready, NoDisplay, Failed };

    explicit GlesContext(const GlesContextOptions& options = GlesContextOptions());
    GlesContext(const GlesContext&) = delete;
    GlesContext& operator=(const GlesContext&) = delete;

    Status status() const { return m_status; }
    const std::string& error() const { return m_pbuffer.error(); }
    const GlesContextOptions& options() const { return m_options; }

    // Makes the context current on the calling thread.
    bool makeCurrent();
    // Destroys the context and its surface and makes a new one, as a phone does when the app
    // goes to the background: every GL object of the old context is gone.
    bool loseContext();

    // A GL or EGL entry point (core or extension).
    void* proc(const char* name) const;
    // glGetString of the current context ("" when null).
    std::string glString(unsigned int name) const;
    // The colour buffer as RGBA bytes, bottom row first (as glReadPixels gives it).
    std::vector<uint8_t> readPixels() const;
    // One pixel as 0xRRGGBBAA, (0, 0) the bottom-left corner.
    uint32_t pixel(int x, int y) const;

    EGLDisplay display() const { return m_pbuffer.display(); }
    EGLContext context() const { return m_pbuffer.context(); }
    EGLSurface surface() const { return m_pbuffer.surface(); }
    EGLConfig config() const { return m_pbuffer.config(); }

private:
    // Done, else the context is failed.
    bool failedUnless(bool done);
    void readRegion(int x, int y, int width, int height, uint8_t* rgba) const;

    GlesContextOptions m_options;
    Status m_status = Status::Failed;
    platform::HeadlessPbuffer m_pbuffer;
};

}  // namespace testsupport

#define REQUIRE_GLES_CONTEXT(var, ...)                                                             \
    testsupport::GlesContext var{__VA_ARGS__};                                                     \
    if (var.status() == testsupport::GlesContext::Status::NoDisplay) {                             \
        if (testsupport::glRequired())                                                             \
            FAIL() << "GL is required but no EGL display: " << var.error();                        \
        GTEST_SKIP() << "no EGL display: " << var.error();                                         \
    }                                                                                              \
    ASSERT_EQ(var.status(), testsupport::GlesContext::Status::Ready) << var.error()
