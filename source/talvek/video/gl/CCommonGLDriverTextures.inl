// The texture operations of CCommonGLDriver: binding through the per-unit cache, sampler
// settings, uploads from images (plain, block-compressed, with stored or generated levels) and
// the native PVR and DDS files. Included by CCommonGLDriver.inl only.
#pragma once

#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/io/IReadFile.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/gl/CGLTexture.h"
#include "talvek/video/gl/detail/NativeTextureFiles.h"
#include "talvek/video/pixel_format.h"

namespace talvek {
namespace video {
namespace detail {
namespace gldriver {

constexpr GLenum TextureFilterMap[] = {GL_NEAREST,
                                       GL_LINEAR,
                                       GL_NEAREST_MIPMAP_NEAREST,
                                       GL_LINEAR_MIPMAP_NEAREST,
                                       GL_NEAREST_MIPMAP_LINEAR,
                                       GL_LINEAR_MIPMAP_LINEAR};
// ES 2.0 values; the fixed-function driver maps 4 to mirrored repeat.
constexpr GLenum TextureWrapModeMap[] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                                         GL_CLAMP_TO_EDGE, GL_REPEAT};

// Engine pixel format -> GL internal format, format, data type; 0 where GL has no value. The
// extension column names the extension an entry needs (EGLE_COUNT: none).
struct SGLFormat {
    GLenum InternalFormat;
    GLenum Format;
    GLenum DataType;
    E_GL_EXTENSION InternalFormatNeeds;
    E_GL_EXTENSION FormatNeeds;
    E_GL_EXTENSION DataTypeNeeds;
};
constexpr E_GL_EXTENSION ANY = EGLE_COUNT;
constexpr SGLFormat GLFormatMap[] = {
    {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, ANY, ANY, ANY},
    {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_SHORT, ANY, ANY, ANY},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, ANY, ANY, ANY},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, ANY, ANY, ANY},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, ANY, ANY, ANY},
    {GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_SHORT_4_4_4_4_REV_EXT, ANY, ANY, EGLE_EXT_read_format_bgra},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, ANY, ANY, ANY},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV_EXT, ANY, ANY, EGLE_EXT_read_format_bgra},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, ANY, ANY, ANY},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, ANY, ANY, ANY},
    {GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_BYTE, ANY, ANY, EGLE_EXT_read_format_bgra},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, ANY, ANY, ANY},
    {GL_RGBA, GL_RGBA, 0, ANY, ANY, ANY},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RGB, 0, ANY, ANY, ANY},
    {0, GL_RGBA, 0, ANY, ANY, ANY},
    {0, GL_RGBA, 0, ANY, ANY, ANY},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, 0, ANY, ANY, ANY},
    {GL_ATC_RGB_AMD, GL_RGB, 0, ANY, ANY, ANY},
    {GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, GL_RGBA, 0, ANY, ANY, ANY},
    {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, GL_RGBA, 0, ANY, ANY, ANY},
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_RGB, 0, ANY, ANY, ANY},
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GL_RGBA, 0, ANY, ANY, ANY},
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_RGB, 0, ANY, ANY, ANY},
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_RGBA, 0, ANY, ANY, ANY},
    {0, GL_RGB, 0, ANY, ANY, ANY},
    {0, GL_RGBA, 0, ANY, ANY, ANY},
    {0, GL_RGB, GL_FLOAT, ANY, ANY, ANY},
    // GL ES 2.0 takes float texels as the unsized GL_RGBA with GL_FLOAT data (the skinning
    // palette texture); without the extension the upload would fail.
    {GL_RGBA, GL_RGBA, GL_FLOAT, EGLE_OES_texture_float, ANY, ANY},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT16, 0, ANY, ANY, ANY},
    {GL_DEPTH_COMPONENT24_OES, GL_DEPTH_COMPONENT24_OES, 0, EGLE_OES_depth24, EGLE_OES_depth24,
     ANY},
    {GL_DEPTH_COMPONENT32_OES, GL_DEPTH_COMPONENT32_OES, 0, EGLE_OES_depth32, EGLE_OES_depth32,
     ANY},
    {GL_DEPTH24_STENCIL8_OES, GL_DEPTH_STENCIL_OES, GL_UNSIGNED_INT_24_8_OES,
     EGLE_OES_packed_depth_stencil, EGLE_OES_packed_depth_stencil, EGLE_OES_packed_depth_stencil},
    {0, 0, 0, ANY, ANY, ANY},
    {0, 0, 0, ANY, ANY, ANY},
    {GL_STENCIL_INDEX8, 0, GL_UNSIGNED_BYTE, ANY, ANY, ANY},
};
static_assert(sizeof(GLFormatMap) / sizeof(GLFormatMap[0]) == ECF_UNKNOWN,
              "one GL format entry per engine pixel format");

inline unsigned halved(unsigned side)
{
    return side < 2 ? side : side / 2;
}

// The levels after level 0: each halves both sides of the one before, down to 1 x 1.
inline unsigned mipLevelCount(unsigned width, unsigned height)
{
    unsigned count = 0;
    for (; width > 1 || height > 1; ++count) {
        width = halved(width);
        height = halved(height);
    }
    return count;
}

}  // namespace gldriver
}  // namespace detail

template <class D, class F>
GLenum CCommonGLDriver<D, F>::mappedFormat(E_COLOR_FORMAT format,
                                           GLenum detail::gldriver::SGLFormat::*value,
                                           E_GL_EXTENSION detail::gldriver::SGLFormat::*needs) const
{
    if (unsigned(format) >= ECF_UNKNOWN)
        return 0;
    const detail::gldriver::SGLFormat& entry = detail::gldriver::GLFormatMap[format];
    if (entry.*needs != detail::gldriver::ANY && !hasExtension(entry.*needs))
        return 0;
    return entry.*value;
}

template <class D, class F>
GLenum CCommonGLDriver<D, F>::getGLInternalFormat(E_COLOR_FORMAT format, bool) const
{
    using detail::gldriver::SGLFormat;
    return mappedFormat(format, &SGLFormat::InternalFormat, &SGLFormat::InternalFormatNeeds);
}

template <class D, class F> GLenum CCommonGLDriver<D, F>::getGLFormat(E_COLOR_FORMAT format) const
{
    using detail::gldriver::SGLFormat;
    return mappedFormat(format, &SGLFormat::Format, &SGLFormat::FormatNeeds);
}

template <class D, class F> GLenum CCommonGLDriver<D, F>::getGLDataType(E_COLOR_FORMAT format) const
{
    using detail::gldriver::SGLFormat;
    return mappedFormat(format, &SGLFormat::DataType, &SGLFormat::DataTypeNeeds);
}

template <class D, class F> bool CCommonGLDriver<D, F>::uploadsAsItIs(E_COLOR_FORMAT format) const
{
    // A compressed upload takes the internal format only.
    return self().getGLInternalFormat(format, false) != 0 &&
           (pixel_format::isCompressed(format) ||
            (self().getGLFormat(format) != 0 && self().getGLDataType(format) != 0));
}

template <class D, class F>
bool CCommonGLDriver<D, F>::hasTextureUpload(E_COLOR_FORMAT format) const
{
    return uploadsAsItIs(getOptimalTextureColorFormat(format));
}

template <class D, class F>
bool CCommonGLDriver<D, F>::checkUpload(const char* where, E_COLOR_FORMAT format, const char* name)
{
    if (uploadsAsItIs(format))
        return true;
    os::logFailure(where, "pixel format %d has no upload on this driver: %s", int(format),
                   name ? name : "");
    return false;
}

// ---- Binding ----------------------------------------------------------------------------------

template <class D, class F>
bool CCommonGLDriver<D, F>::mapWrapMode(unsigned mode, GLenum& out) const
{
    return detail::gldriver::mapValue(detail::gldriver::TextureWrapModeMap, mode, out);
}

template <class D, class F> void CCommonGLDriver<D, F>::setActiveTexture(unsigned unit)
{
    if (unit == m_commonShadow.ActiveTextureUnit)
        return;
    detail::gl().glActiveTexture(GL_TEXTURE0 + unit);
    m_commonShadow.ActiveTextureUnit = unit;
}

template <class D, class F> bool CCommonGLDriver<D, F>::setTexture(unsigned unit, ITexture* texture)
{
    if (unit >= m_textureUnitCount)
        return false;
    // Only CGLTexture objects reach the cache: the type test below refuses every other kind.
    if (texture != m_boundTextures[unit]) {
        if (!texture) {
            m_boundTextures[unit] = nullptr;
            return true;
        }
        if ((unsigned(texture->getDriverType()) & unsigned(getDriverType())) == 0) {
            m_boundTextures[unit] = nullptr;
            os::Printer::log("Fatal Error: Tried to set a texture not owned by this driver.",
                             ELL_ERROR);
            return false;
        }
        CGLTexture* glTexture = static_cast<CGLTexture*>(texture);
        m_boundTextures[unit] = glTexture;
        ++m_textureBindings;
        setActiveTexture(unit);
        bindTexture(glTexture);
    } else if (texture && (texture->getState() & ITexture::ETS_ALL_CHANGED) != 0) {
        setActiveTexture(unit);
        updateTextureParameters(static_cast<CGLTexture*>(texture));
    }
    return true;
}

template <class D, class F> void CCommonGLDriver<D, F>::bindTexture(CGLTexture* texture)
{
    detail::gl().glBindTexture(GL_TEXTURE_2D, texture->getGLName());
    if ((texture->getState() & ITexture::ETS_ALL_CHANGED) != 0)
        updateTextureParameters(texture);
}

template <class D, class F> void CCommonGLDriver<D, F>::updateTextureParameters(CGLTexture* texture)
{
    using namespace detail::gldriver;
    GLenum value;
    auto& gl = detail::gl();
    const std::uint16_t changed = texture->getState();
    if ((changed & ITexture::ETS_MIN_FILTER_CHANGED) &&
        mapValue(TextureFilterMap, texture->getMinFilter(), value))
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(value));
    if ((changed & ITexture::ETS_MAG_FILTER_CHANGED) &&
        mapValue(TextureFilterMap, texture->getMagFilter(), value))
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(value));
    if ((changed & ITexture::ETS_WRAP_U_CHANGED) && self().mapWrapMode(texture->getWrapU(), value))
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(value));
    if ((changed & ITexture::ETS_WRAP_V_CHANGED) && self().mapWrapMode(texture->getWrapV(), value))
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(value));
    if ((changed & ITexture::ETS_ANISOTROPY_CHANGED) && (m_featureBits & 0x20000))
        gl.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                           std::min(texture->getMaxAnisotropy(), m_maxAnisotropy));
    texture->clearChangedState();
}

template <class D, class F> void CCommonGLDriver<D, F>::deleteTextureObject(CGLTexture* texture)
{
    GLuint name = texture->getGLName();
    if (name != CGLTexture::NO_GL_NAME && name != CGLTexture::RELEASED_GL_NAME)
        detail::gl().glDeleteTextures(1, &name);
    forgetBoundTexture(texture);
}

// ---- Textures from images ---------------------------------------------------------------------

template <class D, class F>
boost::intrusive_ptr<ITexture>
CCommonGLDriver<D, F>::createTexture(const boost::intrusive_ptr<CImage>& image, const char* name,
                                     bool keepImage)
{
    return createTexture(name, image, keepImage);
}

template <class D, class F>
boost::intrusive_ptr<CGLTexture>
CCommonGLDriver<D, F>::createTexture(const char* name, const boost::intrusive_ptr<CImage>& image,
                                     bool keepImage)
{
    // The texture keeps, and uploads, the image in the format it converts it to.
    if (image && !checkUpload("CCommonGLDriver::createTexture",
                              getOptimalTextureColorFormat(image->getColorFormat()), name))
        return nullptr;
    boost::intrusive_ptr<CGLTexture> texture(
        new (memory::EMH_DEFAULT) CGLTexture(name, image, m_defaultPixelFormat, this));
    if (!image)
        return texture;
    texture->setState(ITexture::ETS_HAS_MIPMAPS, (m_options & EDO_MIPMAPS) != 0);
    texture->setMinFilter(ITexture::FILTER_LINEAR);
    texture->setMagFilter(ITexture::FILTER_LINEAR);
    createTextureInternal({texture.get(), nullptr, keepImage});
    return texture;
}

template <class D, class F>
void CCommonGLDriver<D, F>::createTextureInternal(const STextureData& data)
{
    generateTextureName(data.Texture);
    copyTexture(data.Texture, true);
    if (!data.KeepImage)
        data.Texture->releaseImage();
}

template <class D, class F>
void CCommonGLDriver<D, F>::copyTexture(CGLTexture* texture, bool newUpload)
{
    auto& gl = detail::gl();
    // A texture a lost context or a refused reload left without GL object would otherwise bind
    // name 0 and write its pixels into GL's default texture.
    if (texture->getGLName() == CGLTexture::NO_GL_NAME || texture->isReleased()) {
        os::logFailure("CCommonGLDriver::copyTexture", "%s has no GL object to upload to",
                       texture->getName().c_str());
        return;
    }
    const boost::intrusive_ptr<CImage>& image = texture->getImage();
    // createTexture refuses such images, so none is ever registered with the texture manager;
    // but a registered texture reloads from its file after a lost context, and the file may now
    // hold one. The texture is then left without GL object: the reload stops there, rather than
    // set sampler values on whatever the active unit holds.
    if (image && !checkUpload("CCommonGLDriver::copyTexture", image->getColorFormat(),
                              texture->getName().c_str())) {
        texture->unload();
        return;
    }
    const unsigned uploadUnit = getLastTextureUnit();
    setTexture(uploadUnit, texture);
    if (!image) {
        os::Printer::log("No image for OpenGL texture to upload", ELL_ERROR);
        return;
    }
    const E_COLOR_FORMAT format = image->getColorFormat();
    const GLenum internalFormat = self().getGLInternalFormat(format, false);
    const GLenum glFormat = self().getGLFormat(format);
    const GLenum dataType = self().getGLDataType(format);
    texture->setGLFormats(internalFormat, glFormat, dataType);
    setActiveTexture(uploadUnit);
    const core::dimension2d<int>& size = image->getDimension();

    if (pixel_format::isCompressed(format)) {
        gl.glCompressedTexImage2D(
            GL_TEXTURE_2D, 0, internalFormat, size.Width, size.Height, 0,
            GLsizei(pixel_format::computeSizeInBytes(format, size.Width, size.Height)),
            image->getData());
        void** levels = image->getMipMapsData();
        if (levels && levels[0]) {
            unsigned width = unsigned(size.Width), height = unsigned(size.Height);
            int level = 1;
            for (; levels[level - 1]; ++level) {
                width = detail::gldriver::halved(width);
                height = detail::gldriver::halved(height);
                char line[80];
                std::snprintf(line, sizeof(line), "  Level=%d, width=%d, height=%d       ", level,
                              int(width), int(height));
                os::Printer::print(line);
                gl.glCompressedTexImage2D(
                    GL_TEXTURE_2D, level, internalFormat, GLsizei(width), GLsizei(height), 0,
                    GLsizei(pixel_format::computeSizeInBytes(format, width, height)),
                    levels[level - 1]);
            }
            texture->setMinFilter(3);
            texture->setMaxMipLevel(float(level - 1));
        } else {
            texture->setMinFilter(ITexture::FILTER_LINEAR);
            texture->setState(ITexture::ETS_HAS_MIPMAPS, false);
        }
        return;
    }

    // Rows of an odd-width alpha image are not 4-byte aligned.
    const bool byteRows = image->getPitch() % 4 != 0;
    if (byteRows)
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (newUpload) {
        texture->setMinFilter(texture->hasState(ITexture::ETS_HAS_MIPMAPS) ? 3 : 1);
        texture->setMagFilter(ITexture::FILTER_LINEAR);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), size.Width, size.Height, 0,
                        glFormat, dataType, image->getData());
    } else {
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.Width, size.Height, glFormat, dataType,
                           image->getData());
    }
    self().onTextureUploaded();
    if (newUpload ? texture->hasState(ITexture::ETS_HAS_MIPMAPS)
                  : texture->getRegenerateMipMapsAfterUpload())
        regenerateTextureMipmapLevels(texture);
    if (byteRows)
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

template <class D, class F>
void CCommonGLDriver<D, F>::regenerateTextureMipmapLevels(CGLTexture* texture)
{
    const boost::intrusive_ptr<CImage>& image = texture->getImage();
    if (!texture->hasState(ITexture::ETS_HAS_MIPMAPS) || !image)
        return;
    unsigned width = unsigned(image->getDimension().Width);
    unsigned height = unsigned(image->getDimension().Height);
    if (width <= 1 && height <= 1)
        return;
    auto& gl = detail::gl();
    const unsigned levels = detail::gldriver::mipLevelCount(width, height);
    void** stored = image->getMipMapsData();
    unsigned carried = 0;
    while (stored && carried < levels && stored[carried])
        ++carried;
    if ((m_featureBits & 0x4) && carried == 0) {
        gl.glGenerateMipmap(GL_TEXTURE_2D);
        texture->setMaxMipLevel(float(levels));
        return;
    }
    const E_COLOR_FORMAT format = image->getColorFormat();
    // The levels the image does not carry are scaled from it, which not every format allows.
    // Such a texture goes without levels, sampled from level 0 alone, rather than upload memory
    // that nothing wrote.
    if (carried < levels && !image->canScaleTo(format)) {
        os::logFailure("CCommonGLDriver::regenerateTextureMipmapLevels",
                       "pixel format %d has no mip levels made in software: %s", int(format),
                       texture->getName().c_str());
        texture->setMinFilter(ITexture::FILTER_LINEAR);
        texture->setState(ITexture::ETS_HAS_MIPMAPS, false);
        return;
    }
    const std::uint32_t blockSize = image->getImageDataSizeInBytes();
    // One scratch block of the full image size holds every smaller level, back to back.
    auto* scratch = static_cast<std::uint8_t*>(core::allocProcessBuffer(int(blockSize)));
    if (!scratch) {
        os::logFailure("CCommonGLDriver::regenerateTextureMipmapLevels",
                       "no scratch memory for %u bytes", unsigned(blockSize));
        return;
    }
    const std::uint32_t bytesPerPixel = pixel_format::getBytesPerPixel(format);
    // Levels are packed rows. copyTexture already unpacks byte by byte when level 0's rows are
    // not 4-byte aligned; smaller levels can need it where level 0 does not (2 x 2 alpha, 6 x 6
    // RGB).
    bool byteRows = image->getPitch() % 4 != 0;
    bool byteRowsSetHere = false;
    std::size_t offset = 0;
    bool scaled = false;
    int level = 0;
    while (width > 1 || height > 1) {
        width = detail::gldriver::halved(width);
        height = detail::gldriver::halved(height);
        ++level;
        const void* pixels = scratch + offset;
        if (unsigned(level) <= carried) {
            pixels = stored[level - 1];
        } else if (!scaled) {
            // The first level the image does not carry: the image makes its whole chain at once.
            scaled = true;
            if (!image->copyToScalingMipChain(scratch, blockSize, format)) {
                --level;
                break;
            }
        }
        if (!byteRows && height > 1 && width * bytesPerPixel % 4 != 0) {
            gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            byteRows = byteRowsSetHere = true;
        }
        gl.glTexImage2D(GL_TEXTURE_2D, level, GLint(texture->getGLInternalFormat()), GLsizei(width),
                        GLsizei(height), 0, texture->getGLFormat(), texture->getGLDataType(),
                        pixels);
        offset += std::size_t(width) * height * bytesPerPixel;
    }
    if (byteRowsSetHere)
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    core::releaseProcessBuffer(scratch);
    texture->setMaxMipLevel(float(level));
}

// ---- Native textures --------------------------------------------------------------------------

template <class D, class F>
boost::intrusive_ptr<ITexture>
CCommonGLDriver<D, F>::createDeviceDependentNativeTextureFromFile(io::IReadFile* file,
                                                                  const char* name, bool)
{
    return createNativeTexture(file, name);
}

template <class D, class F>
boost::intrusive_ptr<CGLTexture> CCommonGLDriver<D, F>::createNativeTexture(io::IReadFile* file,
                                                                            const char* name)
{
    boost::intrusive_ptr<CGLTexture> texture(
        new (memory::EMH_DEFAULT) CGLTexture(name, nullptr, m_defaultPixelFormat, this));
    texture->setMinFilter(0);
    texture->setMagFilter(0);
    if (m_featureBits & 0x20000)
        texture->setMaxAnisotropy(1.0f);
    texture->setWrapU(0);
    texture->setWrapV(0);
    if (m_options & EDO_MIPMAPS)
        texture->setState(ITexture::ETS_HAS_MIPMAPS, true);
    createNativeTextureInternal({texture.get(), file, false});
    return texture;
}

template <class D, class F>
void CCommonGLDriver<D, F>::createNativeTextureInternal(const STextureData& data)
{
    if (!data.File)
        return;
    std::uint8_t container[detail::BTEX_CONTAINER_SIZE];
    const int read = data.File->read(container, sizeof(container));
    if (read != int(sizeof(container)) || !detail::isBTEXContainer(container, sizeof(container)))
        return;
    CGLTexture* texture = data.Texture;
    setActiveTexture(getLastTextureUnit());
    core::dimension2d<int> size = texture->getOriginalSize();
    int internalFormat = int(texture->getGLInternalFormat());
    int format = int(texture->getGLFormat());
    int dataType = int(texture->getGLDataType());
    unsigned mipCount = 0;
    const std::uint32_t name = loadPVRTexture(data.File, size, internalFormat, format, dataType,
                                              mipCount, detail::BTEX_CONTAINER_SIZE);
    texture->setGLName(name);
    texture->setOriginalSize(size);
    texture->setGLFormats(std::uint32_t(internalFormat), std::uint32_t(format),
                          std::uint32_t(dataType));
    if (mipCount < 2 && texture->hasState(ITexture::ETS_HAS_MIPMAPS))
        texture->setState(ITexture::ETS_HAS_MIPMAPS, false);
    else if (mipCount >= 1)
        texture->setMaxMipLevel(float(mipCount - 1));
    if (name == 0)
        return;
    texture->setMagFilter(ITexture::FILTER_LINEAR);
    texture->setMinFilter(texture->hasState(ITexture::ETS_HAS_MIPMAPS) ? 3 : 1);
    updateTextureParameters(texture);
    self().onTextureUploaded();
    rebindLastUnitTexture();
}

template <class D, class F>
std::uint32_t CCommonGLDriver<D, F>::loadPVRTexture(io::IReadFile* file,
                                                    core::dimension2d<int>& size,
                                                    int& internalFormat, int& format, int& dataType,
                                                    unsigned& mipCount, unsigned bytesAlreadyRead)
{
    return detail::loadPVRTexture(file, size, internalFormat, format, dataType, mipCount,
                                  bytesAlreadyRead);
}

template <class D, class F>
std::uint32_t CCommonGLDriver<D, F>::loadATCTexture(io::IReadFile* file, core::dimension2d<int>&,
                                                    int& internalFormat, int&, int&,
                                                    unsigned& mipCount, unsigned)
{
    return detail::loadATCTexture(file, internalFormat, mipCount);
}

}  // namespace video
}  // namespace talvek
