// The OpenGL ES 1.1 (fixed-function) video driver: the common GL driver template with the
// fixed-function layer on top. The device makes it through createOpenGLES1Driver only when the
// OpenGL ES 2.0 driver cannot be made. Renderer thread only.
#pragma once

#include "talvek/video/gl/CFixedGLDriver.h"

namespace talvek {
namespace video {

class COpenGLESDriver : public CFixedGLDriver<COpenGLESDriver> {
public:
    explicit COpenGLESDriver(IDevice* device) : CFixedGLDriver<COpenGLESDriver>(device) {}
    ~COpenGLESDriver() override;

    E_DRIVER_TYPE getDriverType() const override { return EDT_OGLES1; }
    // The host swaps the buffers: only clears those of the mask.
    bool swapBuffers(int mask) override;

    // Only the uncompressed PVR types: the PVRTC ones are refused before any GL call.
    std::uint32_t loadPVRTexture(io::IReadFile* file, core::dimension2d<int>& size,
                                 int& internalFormat, int& format, int& dataType,
                                 unsigned& mipCount, unsigned bytesAlreadyRead) override;
};

}  // namespace video
}  // namespace talvek
