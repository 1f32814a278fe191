#include "HeadlessEgl.h"

#include <EGL/eglext.h>
#include <cstdlib>

namespace platform {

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
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            initError = "eglGetPlatformDisplayEXT missing";
        } else {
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

}  // namespace platform
