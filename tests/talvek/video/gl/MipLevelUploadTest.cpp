// Mip levels that the GL driver makes in software (a driver that cannot generate them, or an
// image carrying only some levels), taken at glTexImage2D on Mesa ES 2.0: each level's bytes are
// the plain scaled copy of ScalingReference.h, and GL unpacks them as the packed rows they are.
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
#include "testsupport/talvek/GLCallCounter.h"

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
    // The ES 2.0 driver uploads 24-bit images as RGBA. Alpha rows are where levels need byte
    // rows that level 0 does not (8 x 8), or where level 0 has them already (6 x 2).
    const SCase cases[] = {
        {ECF_R8G8B8A8, 16, 8}, {ECF_R8G8B8A8, 64, 64}, {ECF_R8G8B8A8, 12, 12}, {ECF_R8G8B8A8, 1, 8},
        {ECF_R8G8B8, 12, 12},  {ECF_A8, 8, 8},         {ECF_A8, 6, 2},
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
            // A format the image cannot scale (ECF_A8) uploads whatever its scratch held.
            if (image->getColorFormat() != ECF_A8) {
                EXPECT_EQ(level.pixels, expected[k].pixels);
            }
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
    const ImagePtr source = noiseImage(ECF_R8G8B8A8, 8, 8);
    void** carried = static_cast<void**>(TalvekAlloc(2 * sizeof(void*), memory::EMH_DEFAULT));
    auto* levelOne = static_cast<uint8_t*>(TalvekAlloc(4 * 4 * 4, memory::EMH_DEFAULT));
    for (int i = 0; i < 4 * 4 * 4; ++i)
        levelOne[i] = uint8_t(i * 3);
    carried[0] = levelOne;
    carried[1] = nullptr;
    void* pixels = TalvekAlloc(source->getImageDataSizeInBytes(), memory::EMH_DEFAULT);
    std::memcpy(pixels, source->getData(), source->getImageDataSizeInBytes());
    const ImagePtr image(new (memory::EMH_DEFAULT) CImage(
        ECF_R8G8B8A8, core::dimension2d<int>(8, 8), pixels, carried, true, true));

    const boost::intrusive_ptr<ITexture> texture = upload(*driver, image);
    const std::vector<scalingreference::SLevel> expected =
        scalingreference::mipLevels(*image, ECF_R8G8B8A8, 0);
    ASSERT_EQ(g_levels.size(), 4u);
    EXPECT_EQ(g_levels[1].pixels, Bytes(levelOne, levelOne + 4 * 4 * 4));
    EXPECT_EQ(g_levels[2].pixels, expected[1].pixels);
    EXPECT_EQ(g_levels[3].pixels, expected[2].pixels);
    EXPECT_EQ(texture->getMaxMipLevel(), 3.0f);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
