// The OpenGL ES 2.0 driver the device creates first; createOpenGLES2Driver gives null when the
// context is below GL ES 2.00 or GLSL 1.00, and the device then falls back to OpenGL ES 1.1.
// Renderer thread only.
#pragma once

#include "talvek/video/gl/CGLSLShaderHandler.h"
#include "talvek/video/gl/CProgrammableGLDriver.h"

namespace talvek {
namespace video {

class COpenGLES2Driver : public CProgrammableGLDriver<CGLSLShaderHandler> {
public:
    static constexpr E_DRIVER_TYPE DRIVER_TYPE = static_cast<E_DRIVER_TYPE>(8);

    explicit COpenGLES2Driver(IDevice* device);
    // Textures, shaders and buffers give their GL objects up before the bases go.
    ~COpenGLES2Driver() override;

    E_DRIVER_TYPE getDriverType() const override { return DRIVER_TYPE; }
    // The host swaps the buffers of its surface.
    bool swapBuffers(int) override { return false; }
};

}  // namespace video
}  // namespace talvek
