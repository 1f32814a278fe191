/*
 * Makes an off-screen OpenGL ES context through EGL, with no window system. One surfaceless
 * display is opened per process and shared by the HeadlessPbuffer objects, each of which picks a
 * config, makes a pbuffer surface and a context, and makes them current. Creation stops at the
 * first step that fails and leaves the reason in m_error. Losing the context destroys surface and
 * context but keeps display, config and options, so that an equal pair can be made at once.
 */
#include "HeadlessEgl.h"

#include <EGL/eglext.h>
#include <cstdlib>
#include <vector>

namespace platform {

// The first call decides for the whole process: a failure is remembered like a success, and later
// calls return the same display and text without trying again. On success error is set to an empty
// string.
EGLDisplay headlessEglDisplay(std::string& error)
{
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string initError;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // Mesa reads the override once, when the display is initialised: set after that, or only
        // for some contexts, it is lost for every later one.
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
        // An extension function has to be looked up at run time before it can be called.
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            initError = "eglGetPlatformDisplayEXT missing";
        } else {
            // Kept apart from display until eglInitialize succeeds, so callers never get a display
            // that is not initialised.
            EGLDisplay candidate =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            EGLint major = 0, minor = 0;
            if (candidate == EGL_NO_DISPLAY)
                initError = "no surfaceless EGL display";
            else if (!eglInitialize(candidate, &major, &minor))
                initError = "eglInitialize failed";
            else
                display = candidate;
        }
    }
    error = initError;
    return display;
}

bool HeadlessPbuffer::fail(const std::string& why)
{
    m_error = why + " (EGL error 0x" + std::to_string(eglGetError()) + ")";
    return false;
}

bool HeadlessPbuffer::create(const HeadlessPbufferOptions& options)
{
    // Lets create be called again on the same object; it must run before m_display and the options
    // are replaced.
    destroy();
    m_options = options;
    // chooseConfig takes null to mean that nothing has matched yet, so an earlier config must not
    // remain.
    m_config = nullptr;
    m_display = headlessEglDisplay(m_error);
    if (m_display == EGL_NO_DISPLAY)
        return false;
    return chooseConfig() && createSurfaceAndContext();
}

bool HeadlessPbuffer::chooseConfig()
{
    const EGLint wanted[] = {
        EGL_SURFACE_TYPE,
        EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE,
        m_options.clientVersion == 2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES_BIT,
        EGL_DEPTH_SIZE,
        m_options.depthBits,
        EGL_STENCIL_SIZE,
        m_options.stencilBits,
        EGL_NONE,
    };
    EGLint count = 0;
    // This call only counts the matches; the one below fetches them.
    if (!eglChooseConfig(m_display, wanted, nullptr, 0, &count) || count == 0)
        return fail("no pbuffer config for this GL ES version");
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglChooseConfig(m_display, wanted, configs.data(), count, &count);

    // Mesa may list deeper colour configs (10/10/10) first: colour sizes must match exactly.
    // It offers stencil only with a 24-bit depth buffer, so depth and stencil take the smallest
    // sizes of at least those asked.
    const EGLint red = m_options.colorBits == 16 ? 5 : 8;
    // Any colorBits other than 16 means 8 bits for every channel, alpha included, so 24 also looks
    // for 8/8/8/8.
    const EGLint green = m_options.colorBits == 16 ? 6 : 8;
    const EGLint blue = m_options.colorBits == 16 ? 5 : 8;
    const EGLint alpha = m_options.colorBits == 16 ? 0 : 8;
    EGLint bestDepth = 0, bestStencil = 0;
    for (EGLConfig config : configs) {
        EGLint r, g, b, a, d, s;
        eglGetConfigAttrib(m_display, config, EGL_RED_SIZE, &r);
        eglGetConfigAttrib(m_display, config, EGL_GREEN_SIZE, &g);
        eglGetConfigAttrib(m_display, config, EGL_BLUE_SIZE, &b);
        eglGetConfigAttrib(m_display, config, EGL_ALPHA_SIZE, &a);
        eglGetConfigAttrib(m_display, config, EGL_DEPTH_SIZE, &d);
        eglGetConfigAttrib(m_display, config, EGL_STENCIL_SIZE, &s);
        if (r != red || g != green || b != blue || a != alpha)
            continue;
        // Depth decides and stencil breaks ties. Of depth/stencil 24/8, 24/0 and 16/0 in that
        // order, the first is taken as a start, 24/0 replaces it on the tie, and 16/0 wins on
        // depth. Testing m_config first keeps the starting zeros from being compared as real
        // sizes.
        if (!m_config || d < bestDepth || (d == bestDepth && s < bestStencil)) {
            m_config = config;
            bestDepth = d;
            bestStencil = s;
        }
    }
    if (m_config)
        return true;
    return fail("no config with exactly " + std::to_string(m_options.colorBits) +
                "-bit colour, depth " + std::to_string(m_options.depthBits) + ", stencil " +
                std::to_string(m_options.stencilBits));
}

// Needs the config from chooseConfig. If a later step fails, what was already made stays in the
// members, where destroy finds it.
bool HeadlessPbuffer::createSurfaceAndContext()
{
    // The bound API is a per-thread setting that eglCreateContext goes by, so it is set before
    // each creation.
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return fail("eglBindAPI failed");
    const EGLint surfaceAttributes[] = {EGL_WIDTH, m_options.width, EGL_HEIGHT, m_options.height,
                                        EGL_NONE};
    m_surface = eglCreatePbufferSurface(m_display, m_config, surfaceAttributes);
    if (m_surface == EGL_NO_SURFACE)
        return fail("eglCreatePbufferSurface failed");
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, m_options.clientVersion,
                                        EGL_NONE};
    m_context = eglCreateContext(m_display, m_config, EGL_NO_CONTEXT, contextAttributes);
    if (m_context == EGL_NO_CONTEXT)
        return fail("eglCreateContext failed");
    return makeCurrent();
}

// Acts on the calling thread, so it has to be called on the one that will issue the GL calls.
bool HeadlessPbuffer::makeCurrent()
{
    if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context))
        return fail("eglMakeCurrent failed");
    return true;
}

// The new context shares nothing with the old one, so textures, buffers and programs are gone and
// must be loaded again. False also when there was no context to lose.
bool HeadlessPbuffer::loseContext()
{
    if (m_context == EGL_NO_CONTEXT)
        return false;
    destroy();
    return createSurfaceAndContext();
}

void HeadlessPbuffer::destroy()
{
    if (m_display == EGL_NO_DISPLAY)
        return;
    // EGL puts off destroying a context or surface that is still current, so both are released
    // first.
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context != EGL_NO_CONTEXT)
        eglDestroyContext(m_display, m_context);
    if (m_surface != EGL_NO_SURFACE)
        eglDestroySurface(m_display, m_surface);
    // Cleared so that a second destroy finds nothing to free. The display is left initialised,
    // because other pbuffers share it and loseContext goes on using it.
    m_context = EGL_NO_CONTEXT;
    m_surface = EGL_NO_SURFACE;
}

}  // namespace platform
