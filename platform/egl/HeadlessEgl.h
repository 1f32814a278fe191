// The process's headless EGL display: Mesa's surfaceless platform, initialised once. GL ES 2.0
// contexts made on it report "OpenGL ES 2.0" (as a phone would) through
// MESA_GLES_VERSION_OVERRIDE. On it, a pbuffer with a GL ES context, made current on the calling
// thread, for the tests, the first-frame program and the desktop host.
#pragma once

#include <EGL/egl.h>
#include <string>

namespace platform {

// The display, or EGL_NO_DISPLAY with the reason in error. Never terminated: eglTerminate would
// kill every context of the process.
EGLDisplay headlessEglDisplay(std::string& error);

struct HeadlessPbufferOptions {
    int clientVersion = 2;  // 1: GL ES 1.1, 2: GL ES 2.0
    int width = 800;
    int height = 480;
    int colorBits = 32;   // 32: RGBA 8888, 16: RGB 565
    int depthBits = 16;   // at least; Mesa pairs stencil only with 24-bit depth
    int stencilBits = 0;  // at least
};

// A pbuffer surface and its GL ES context on the headless display. Destroying it (or the object)
// leaves no context current on the calling thread.
class HeadlessPbuffer {
public:
    HeadlessPbuffer() = default;
    ~HeadlessPbuffer() { destroy(); }
    HeadlessPbuffer(const HeadlessPbuffer&) = delete;
    HeadlessPbuffer& operator=(const HeadlessPbuffer&) = delete;

    // The config of exactly the colour bits asked and the smallest depth and stencil of at least
    // those asked, its surface and context, made current. False with the reason in error();
    // display() then tells whether there was a display at all.
    bool create(const HeadlessPbufferOptions& options);
    bool makeCurrent();
    // Destroys the context and its surface and makes new ones, as a phone does when the app goes
    // to the background: every GL object of the old context is gone.
    bool loseContext();
    void destroy();

    const std::string& error() const { return m_error; }
    EGLDisplay display() const { return m_display; }
    EGLConfig config() const { return m_config; }
    EGLContext context() const { return m_context; }
    EGLSurface surface() const { return m_surface; }

private:
    bool chooseConfig();
    bool createSurfaceAndContext();
    bool fail(const std::string& why);

    HeadlessPbufferOptions m_options;
    std::string m_error;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLConfig m_config = nullptr;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
};

}  // namespace platform
