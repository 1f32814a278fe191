// The OpenGL ES 1.1 (fixed-function) video driver: the common GL driver template with the
// fixed-function layer on top. The device makes it through createOpenGLES1Driver only when the
// OpenGL ES 2.0 driver cannot be made. Renderer thread only.
#pragma once

#include "talvek/video/CFixedGLDriver.h"

namespace talvek {
namespace video {

class COpenGLESDriver : public CFixedGLDriver<COpenGLESDriver> {
public:
    explicit COpenGLESDriver(IDevice* device) : CFixedGLDriver<COpenGLESDriver>(device) {}
    ~COpenGLESDriver() override;

    E_DRIVER_TYPE getDriverType() const override { return EDT_OGLES1; }
    // The host swaps the buffers: only clears those of the mask.
    bool swapBuffers(int mask) override;

    // The GL texture operations.
    boost::intrusive_ptr<ITexture> createTexture(const boost::intrusive_ptr<CImage>& image,
                                                 const char* name, bool keepImage) override;
    boost::intrusive_ptr<ITexture>
    createDeviceDependentNativeTextureFromFile(io::IReadFile* file, const char* name,
                                               bool keepImage) override;
    std::uint32_t loadPVRTexture(io::IReadFile* file, core::dimension2d<int>& size,
                                 int& internalFormat, int& format, int& dataType,
                                 unsigned& mipCount, unsigned bytesAlreadyRead) override;
    std::uint32_t loadATCTexture(io::IReadFile* file, core::dimension2d<int>& size,
                                 int& internalFormat, int& format, int& dataType,
                                 unsigned& mipCount, unsigned bytesAlreadyRead) override;
    void updateTextureParameters(CGLTexture* texture) override;
    void copyTexture(CGLTexture* texture, bool newUpload) override;
    void deleteTextureObject(CGLTexture* texture) override;
};

// Makes GL upload the texture bound on the active unit now rather than at its first use, by
// drawing one point with it that leaves the colour buffer unchanged. Every client array, buffer
// binding, pointer, enable and blend factor is left as it was found.
void forceCommitToVRAM();

}  // namespace video
}  // namespace talvek
