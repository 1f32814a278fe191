// The texture object both GL drivers make: an ITexture with its GL name and GL formats. It makes
// no GL call itself; every GL action goes through the driver that made it, and only while that
// driver lives (the driver's teardown detaches it).
//
// Handed out in intrusive pointers (no reference at construction). Renderer thread only.
#pragma once

#include <cstdint>

#include "talvek/video/ITexture.h"

namespace talvek {
namespace video {

class CCommonGLDriverBase;

class CGLTexture : public ITexture {
public:
    // No GL object; after releaseDriverSpecificResources the driver's resources are gone.
    static constexpr std::uint32_t NO_GL_NAME = 0;
    static constexpr std::uint32_t RELEASED_GL_NAME = 0xFFFFFFFFu;
    static constexpr E_DRIVER_TYPE DRIVER_TYPE = static_cast<E_DRIVER_TYPE>(127);

    // Takes the image's pixels when there is one (in the format the driver prefers).
    CGLTexture(const char* name, const boost::intrusive_ptr<CImage>& image, std::uint32_t glFormat,
               CCommonGLDriverBase* driver);
    ~CGLTexture() override;
    CGLTexture(const CGLTexture&) = delete;
    CGLTexture& operator=(const CGLTexture&) = delete;

    // The kept image's pixels; without one a new image of the original size (zero-filled) is
    // kept. GL contents are never read back.
    void* lock(bool readOnly) override;
    // Uploads what a writing lock changed.
    void unlock() override;
    core::dimension2d<int> getOriginalSize() const override { return m_originalSize; }
    core::dimension2d<int> getSize() const override;
    E_DRIVER_TYPE getDriverType() const override { return DRIVER_TYPE; }
    // From the GL internal format and data type.
    E_COLOR_FORMAT getColorFormat() const override;
    unsigned getPitch() const override;
    void regenerateMipMapLevels() override {}
    void unload() override;
    void releaseDriverSpecificResources() override;

    // The image becomes the texture's pixels and original size, converted to the driver's
    // optimal format; logged and nothing kept without an image or with an empty one.
    void takeImage(const boost::intrusive_ptr<CImage>& image);
    // Drops the kept image (after an upload, when images are not kept).
    void releaseImage() { m_image.reset(); }
    // The driver is going: no call reaches it any more.
    void detachFromDriver();

    CCommonGLDriverBase* getDriver() const { return m_driver; }
    std::uint32_t getGLName() const { return m_glName; }
    void setGLName(std::uint32_t name) { m_glName = name; }
    bool isReleased() const { return m_glName == RELEASED_GL_NAME; }
    void setOriginalSize(const core::dimension2d<int>& size) { m_originalSize = size; }
    std::uint32_t getGLInternalFormat() const { return m_glInternalFormat; }
    std::uint32_t getGLFormat() const { return m_glFormat; }
    std::uint32_t getGLDataType() const { return m_glDataType; }
    void setGLFormats(std::uint32_t internalFormat, std::uint32_t format, std::uint32_t dataType)
    {
        m_glInternalFormat = internalFormat;
        m_glFormat = format;
        m_glDataType = dataType;
    }
    bool getRegenerateMipMapsAfterUpload() const { return m_regenerateMipMapsAfterUpload; }
    void setRegenerateMipMapsAfterUpload(bool on) { m_regenerateMipMapsAfterUpload = on; }
    bool isLockedReadOnly() const { return m_readOnlyLock; }

private:
    CCommonGLDriverBase* m_driver;
    core::dimension2d<int> m_originalSize;
    std::uint32_t m_glName = NO_GL_NAME;
    std::uint32_t m_glInternalFormat;
    std::uint32_t m_glFormat;
    std::uint32_t m_glDataType;
    bool m_regenerateMipMapsAfterUpload = false;
    bool m_readOnlyLock = false;
};

}  // namespace video
}  // namespace talvek
