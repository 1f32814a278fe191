// The process's headless EGL display: Mesa's surfaceless platform, initialised once. GL ES 2.0
// contexts made on it report "OpenGL ES 2.0" (as a phone would) through
// MESA_GLES_VERSION_OVERRIDE.
#pragma once

#include <EGL/egl.h>
#include <string>

namespace platform {

// The display, or EGL_NO_DISPLAY with the reason in error. Never terminated: eglTerminate would
// kill every context of the process.
EGLDisplay headlessEglDisplay(std::string& error);

}  // namespace platform
