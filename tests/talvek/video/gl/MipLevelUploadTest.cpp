// Mip levels that the GL driver makes in software (a driver that cannot generate them, or an
// image carrying only some levels), taken at glTexImage2D on Mesa ES 2.0: each level's bytes are
// the plain scaled copy of ScalingReference.h or the level the image carries, and GL unpacks them
// as the packed rows they are. A format the image cannot scale gets no levels at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../image/ScalingReference.h"
#include "GLDriverTestSupport.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/video/gl/CGLTexture.h"
#include "talvek/video/image/CImage.h"
#include "talvek/video/pixel_format.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using talvek::video::detail::gl;
using Bytes = std::vector<uint8_t>;
using ImagePtr = boost::intrusive_ptr<CImage>;
using TexImage2D = decltype(gl().glTexImage2D);

struct SUploadedLevel {
    GLint level;
    GLsizei width, height;
    GLint alignment;  // GL_UNPACK_ALIGNMENT at the call
    size_t rowBytes;  // of packed rows
    Bytes pixels;     // the packed rows of the level
};

std::vector<SUploadedLevel> g_levels;

// Bytes a pixel of a GL format and type takes.
size_t glBytesPerPixel(GLenum format, GLenum type)
{
    if (type != GL_UNSIGNED_BYTE)
        return 2;  // the packed 16-bit types
    switch (format) {
    case GL_RGBA:
        return 4;
    case GL_RGB:
        return 3;
    case GL_LUMINANCE_ALPHA:
        return 2;
    default:
        return 1;
    }
}

void GL_APIENTRY recordTexImage(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                GLsizei height, GLint border, GLenum format, GLenum type,
                                const void* pixels)
{
    GLint alignment = 0;
    gl().glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    const size_t size = size_t(width) * height * glBytesPerPixel(format, type);
    g_levels.push_back({level, width, height, alignment,
                        size_t(width) * glBytesPerPixel(format, type),
                        bytes ? Bytes(bytes, bytes + size) : Bytes()});
    testsupport::GLEntryOverride<TexImage2D>::original()(target, level, internalFormat, width,
                                                         height, border, format, type, pixels);
}

ImagePtr noiseImage(E_COLOR_FORMAT format, int width, int height)
{
    ImagePtr image(new (memory::EMH_DEFAULT) CImage(format, core::dimension2d<int>(width, height)));
    auto* data = static_cast<uint8_t*>(image->getData());
    for (uint32_t i = 0; i < image->getImageDataSizeInBytes(); ++i) {
        data[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    }
    return image;
}

// The image itself, or a copy that carries its first `count` levels (returned in `carried`).
ImagePtr carryingLevels(const ImagePtr& source, unsigned count, std::vector<Bytes>& carried)
{
    carried.clear();
    if (count == 0)
        return source;
    const E_COLOR_FORMAT format = source->getColorFormat();
    const uint32_t bytesPerPixel = pixel_format::getBytesPerPixel(format);
    void** levels =
        static_cast<void**>(TalvekAlloc((count + 1) * sizeof(void*), memory::EMH_DEFAULT));
    unsigned width = unsigned(source->getDimension().Width);
    unsigned height = unsigned(source->getDimension().Height);
    for (unsigned k = 1; k <= count; ++k) {
        width = width < 2 ? width : width / 2;
        height = height < 2 ? height : height / 2;
        Bytes level(size_t(width) * height * bytesPerPixel);
        for (uint32_t i = 0; i < level.size(); ++i)
            level[i] = uint8_t(i * 3 + (k - 1) * 40);
        levels[k - 1] = TalvekAlloc(level.size(), memory::EMH_DEFAULT);
        std::memcpy(levels[k - 1], level.data(), level.size());
        carried.push_back(std::move(level));
    }
    levels[count] = nullptr;
    void* pixels = TalvekAlloc(source->getImageDataSizeInBytes(), memory::EMH_DEFAULT);
    std::memcpy(pixels, source->getData(), source->getImageDataSizeInBytes());
    return ImagePtr(new (memory::EMH_DEFAULT)
                        CImage(format, source->getDimension(), pixels, levels, true, true));
}

// Uploads the image as a mip-mapped texture, recording every glTexImage2D.
boost::intrusive_ptr<ITexture> upload(gldrivertest::CES2DriverUnderTest& driver,
                                      const ImagePtr& image)
{
    g_levels.clear();
    testsupport::GLEntryOverride<TexImage2D> record(gl().glTexImage2D, recordTexImage);
    return driver.createTexture(image, "levels", true);
}

// GL reads row r of a level at r × (row bytes rounded up to the unpack alignment).
void expectPackedRows(const SUploadedLevel& level)
{
    EXPECT_TRUE(level.height <= 1 || level.rowBytes % size_t(level.alignment) == 0)
        << "level " << level.level << " has rows of " << level.rowBytes
        << " bytes, unpacked at an alignment of " << level.alignment;
}

TEST(MipLevelUpload, LevelsMadeInSoftwareAreTheScaledCopiesOfTheImage)
{
    REQUIRE_GL_DRIVER(context, driver);
    // A driver without glGenerateMipmap makes its levels itself.
    driver->m_featureBits &= ~0x4u;
    struct SCase {
        E_COLOR_FORMAT format;
        int width, height;
    };
    // The ES 2.0 driver uploads 24-bit images as RGBA.
    const SCase cases[] = {
        {ECF_R8G8B8A8, 16, 8}, {ECF_R8G8B8A8, 64, 64}, {ECF_R8G8B8A8, 12, 12},
        {ECF_R8G8B8A8, 1, 8},  {ECF_R8G8B8, 12, 12},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " made in format " +
                     std::to_string(c.format));
        const boost::intrusive_ptr<ITexture> texture =
            upload(*driver, noiseImage(c.format, c.width, c.height));
        const ImagePtr& image = texture->getImage();
        ASSERT_TRUE(image);
        const std::vector<scalingreference::SLevel> expected =
            scalingreference::mipLevels(*image, image->getColorFormat(), 0);
        ASSERT_EQ(g_levels.size(), expected.size() + 1);
        EXPECT_EQ(texture->getMaxMipLevel(), float(expected.size()));
        for (size_t k = 0; k < expected.size(); ++k) {
            const SUploadedLevel& level = g_levels[k + 1];
            SCOPED_TRACE("level " + std::to_string(level.level));
            EXPECT_EQ(level.level, GLint(k + 1));
            EXPECT_EQ(level.width, GLsizei(expected[k].width));
            EXPECT_EQ(level.height, GLsizei(expected[k].height));
            EXPECT_EQ(level.pixels, expected[k].pixels);
            expectPackedRows(level);
        }
        EXPECT_EQ(gldrivertest::glInteger(GL_UNPACK_ALIGNMENT), 4);
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST(MipLevelUpload, LevelsAnImageLacksAreScaledAfterTheOnesItCarries)
{
    REQUIRE_GL_DRIVER(context, driver);
    // An 8 × 8 image carrying level 1 only: levels 2 and 3 come from the image.
    std::vector<Bytes> carried;
    const ImagePtr image = carryingLevels(noiseImage(ECF_R8G8B8A8, 8, 8), 1, carried);

    const boost::intrusive_ptr<ITexture> texture = upload(*driver, image);
    const std::vector<scalingreference::SLevel> expected =
        scalingreference::mipLevels(*image, ECF_R8G8B8A8, 0);
    ASSERT_EQ(g_levels.size(), 4u);
    EXPECT_EQ(g_levels[1].pixels, carried[0]);
    EXPECT_EQ(g_levels[2].pixels, expected[1].pixels);
    EXPECT_EQ(g_levels[3].pixels, expected[2].pixels);
    EXPECT_EQ(texture->getMaxMipLevel(), 3.0f);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

struct SAlphaCase {
    int width, height;
    unsigned carried;  // levels the image carries
};

std::string describe(const SAlphaCase& c)
{
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " carrying " +
           std::to_string(c.carried) + " levels";
}

TEST(MipLevelUpload, AlphaLevelsAnImageCarriesAreUploadedAsItsPackedRows)
{
    REQUIRE_GL_DRIVER(context, driver);
    // Levels need byte rows that level 0 does not (8 x 8: 2 x 2), or level 0 has them already
    // (6 x 2).
    const SAlphaCase cases[] = {{8, 8, 3}, {6, 2, 2}};
    for (const SAlphaCase& c : cases) {
        SCOPED_TRACE(describe(c));
        std::vector<Bytes> carried;
        const boost::intrusive_ptr<ITexture> texture = upload(
            *driver, carryingLevels(noiseImage(ECF_A8, c.width, c.height), c.carried, carried));
        ASSERT_EQ(g_levels.size(), c.carried + 1);
        for (unsigned k = 1; k <= c.carried; ++k) {
            SCOPED_TRACE("level " + std::to_string(k));
            EXPECT_EQ(g_levels[k].level, GLint(k));
            EXPECT_EQ(g_levels[k].pixels, carried[k - 1]);
            expectPackedRows(g_levels[k]);
        }
        EXPECT_EQ(texture->getMaxMipLevel(), float(c.carried));
        EXPECT_TRUE(texture->hasState(ITexture::ETS_HAS_MIPMAPS));
        EXPECT_EQ(gldrivertest::glInteger(GL_UNPACK_ALIGNMENT), 4);
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST(MipLevelUpload, AFormatTheImageCannotScaleGoesWithoutLevels)
{
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GL_DRIVER(context, driver);
    driver->m_featureBits &= ~0x4u;
    // Whatever the image carries, the levels after it would have to be scaled.
    const SAlphaCase cases[] = {{8, 8, 0}, {6, 2, 0}, {8, 8, 1}, {16, 4, 3}};
    for (const SAlphaCase& c : cases) {
        SCOPED_TRACE(describe(c));
        std::vector<Bytes> carried;
        const ImagePtr image =
            carryingLevels(noiseImage(ECF_A8, c.width, c.height), c.carried, carried);
        testsupport::LogCapture log;
        const boost::intrusive_ptr<ITexture> texture = upload(*driver, image);
        ASSERT_TRUE(texture);
        EXPECT_EQ(log.texts(), std::vector<std::string>{
                                   "CCommonGLDriver::regenerateTextureMipmapLevels: pixel format 2 "
                                   "has no mip levels made in software: levels"});
        // Level 0 alone reaches GL.
        ASSERT_EQ(g_levels.size(), 1u);
        EXPECT_EQ(g_levels[0].level, 0);
        EXPECT_FALSE(texture->hasState(ITexture::ETS_HAS_MIPMAPS));
        EXPECT_EQ(texture->getMinFilter(), ITexture::FILTER_LINEAR);
        EXPECT_EQ(texture->getMaxMipLevel(), 0.0f);
        // Sampled without levels, the texture is complete with its one level.
        ASSERT_TRUE(driver->setTexture(0, texture.get()));
        EXPECT_EQ(gldrivertest::glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
        GLint minFilter = 0;
        gl().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_EQ(gldrivertest::glInteger(GL_UNPACK_ALIGNMENT), 4);
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    }
}

}  // namespace
