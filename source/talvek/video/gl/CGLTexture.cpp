/*
 * Holds a texture's pixels on the CPU side together with its GL name and formats, and hands every
 * GL action to the driver. A write runs from lock, through the caller's edits of the kept image,
 * to unlock, which has the driver copy that image up. The GL name doubles as state: none, a live
 * object, or released. The driver pointer may be null from the start or become null in
 * detachFromDriver, so each use tests it first.
 */
#include "talvek/video/gl/CGLTexture.h"

#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"
#include "talvek/video/gl/CCommonGLDriverBase.h"
#include "talvek/video/gl/detail/GLHeaders.h"

namespace talvek {
namespace video {

CGLTexture::CGLTexture(const char* name, const boost::intrusive_ptr<CImage>& image,
                       std::uint32_t glFormat, CCommonGLDriverBase* driver)
    : ITexture(name, nullptr), m_driver(driver), m_glInternalFormat(GL_RGBA), m_glFormat(glFormat),
      m_glDataType(GL_UNSIGNED_BYTE)
{
    if (m_driver)
        m_driver->attachTexture(this);
    if (image)
        takeImage(image);
    setMaxAnisotropy(1.0f);
}

CGLTexture::~CGLTexture()
{
    if (!m_driver)
        return;
    // The released marker is no GL object's name, so it must not reach the deletion. Deleting
    // comes before detaching, while the driver still knows the texture.
    if (!isReleased())
        m_driver->deleteTextureObject(this);
    m_driver->detachTexture(this);
}

void CGLTexture::takeImage(const boost::intrusive_ptr<CImage>& image)
{
    // A null image leaves the earlier pixels and size as they were; an empty one overwrites the
    // size and drops the kept image.
    if (!image) {
        os::Printer::log("No image for OpenGL texture.", ELL_ERROR);
        return;
    }
    m_originalSize = image->getDimension();
    if (m_originalSize.Width == 0 || m_originalSize.Height == 0) {
        os::Printer::log("Invalid size of image for OpenGL Texture.", ELL_ERROR);
        m_image.reset();
        return;
    }
    const E_COLOR_FORMAT format =
        m_driver ? m_driver->getOptimalTextureColorFormat(image->getColorFormat())
                 : image->getColorFormat();
    // With equal formats the caller's image itself is shared, so later writes through lock show up
    // in it too; only a conversion makes a separate image.
    if (format == image->getColorFormat())
        m_image = image;
    else
        m_image = new (memory::EMH_DEFAULT) CImage(format, image);
}

void* CGLTexture::lock(bool readOnly)
{
    // Read-only sticks until the next unlock: lock(true) followed by lock(false) still uploads
    // nothing.
    m_readOnlyLock = m_readOnlyLock || readOnly;
    if (!m_image) {
        // Float texels stay floats: an image of bytes would be a quarter of their size.
        const E_COLOR_FORMAT format = m_glFormat == GL_ALPHA ? ECF_A8
                                      : m_glDataType == GL_FLOAT && m_glFormat == GL_RGBA
                                          ? ECF_RGBA32F
                                          : ECF_R8G8B8A8;
        m_image = new (memory::EMH_DEFAULT) CImage(format, m_originalSize);
        // A new image's bytes are undefined; a caller that writes only part of it must not
        // upload leftovers of the heap.
        if (m_image->getData())
            std::memset(m_image->getData(), 0, m_image->getImageDataSizeInBytes());
    }
    return m_image->getData();
}

void CGLTexture::unlock()
{
    if (!m_readOnlyLock && m_driver && !isReleased())
        m_driver->copyTexture(this, false);
    m_readOnlyLock = false;
}

core::dimension2d<int> CGLTexture::getSize() const
{
    return m_image ? m_image->getDimension() : m_originalSize;
}

unsigned CGLTexture::getPitch() const
{
    return m_image ? m_image->getPitch() : 0;
}

E_COLOR_FORMAT CGLTexture::getColorFormat() const
{
    // The data type decides within a format: GL_RGB with GL_UNSIGNED_SHORT_5_6_5 gives ECF_R5G6B5,
    // while GL_RGBA with GL_FLOAT gives ECF_UNKNOWN.
    switch (m_glInternalFormat) {
    case GL_RGB:
        if (m_glDataType == GL_UNSIGNED_SHORT_5_6_5)
            return ECF_R5G6B5;
        return m_glDataType == GL_UNSIGNED_BYTE ? ECF_R8G8B8 : ECF_UNKNOWN;
    case GL_RGBA:
        if (m_glDataType == GL_UNSIGNED_SHORT_5_5_5_1)
            return ECF_R5G5B5A1;
        return m_glDataType == GL_UNSIGNED_BYTE ? ECF_R8G8B8A8 : ECF_UNKNOWN;
    case GL_ALPHA:
        return ECF_A8;
    default:
        return ECF_UNKNOWN;
    }
}

void CGLTexture::unload()
{
    // A released texture has nothing left to delete.
    if (m_glName == NO_GL_NAME || isReleased())
        return;
    if (m_driver)
        m_driver->deleteTextureObject(this);
    m_glName = NO_GL_NAME;
}

void CGLTexture::releaseDriverSpecificResources()
{
    if (isReleased())
        return;
    if (m_driver)
        m_driver->deleteTextureObject(this);
    // Unlike NO_GL_NAME, this marker also stops unlock from uploading, until setGLName gives a new
    // name.
    m_glName = RELEASED_GL_NAME;
}

void CGLTexture::detachFromDriver()
{
    if (m_driver)
        m_driver->detachTexture(this);
    // With the pointer null the destructor returns early and does not detach a second time.
    m_driver = nullptr;
}

}  // namespace video
}  // namespace talvek
