// Textures on the OpenGL ES 1.1 driver: uploads made at once with one invisible point, wrap 4 as
// mirrored repeat, PVRTC files and images of formats GL ES 1.1 cannot take refused before any GL
// call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Gles1TestSupport.h"
#include "talvek/io/CMemoryReadFile.h"
#include "talvek/video/image/CImage.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace gles1test {
namespace {

// Makes a 2 x 2 image of opaque red. R8G8B8A8 is the format that goes to GL without conversion, so
// the tests that use it see a plain upload.
boost::intrusive_ptr<CImage> redImage()
{
    boost::intrusive_ptr<CImage> image(new (memory::EMH_DEFAULT)
                                           CImage(ECF_R8G8B8A8, core::dimension2d<int>(2, 2)));
    unsigned char* pixels = static_cast<unsigned char*>(image->getData());
    for (int i = 0; i < 4; ++i) {
        // Each pixel takes four bytes in red, green, blue, alpha order, and the rows follow each
        // other without padding, so pixel 3 starts at byte 12.
        pixels[4 * i] = 255;
        pixels[4 * i + 1] = 0;
        pixels[4 * i + 2] = 0;
        pixels[4 * i + 3] = 255;
    }
    return image;
}

TEST(Gles1Textures, AnUploadDrawsOneInvisiblePointAndLeavesTheScreen)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    const auto before = context.readPixels();
    // Counting starts after the driver is ready, so the one upload and the one draw both belong to
    // createTexture.
    testsupport::GLCallCounter counter;
    const boost::intrusive_ptr<ITexture> texture = driver->createTexture(redImage(), "red", false);
    ASSERT_TRUE(texture);
    EXPECT_EQ(counter.count("glTexImage2D"), 1u);
    EXPECT_EQ(counter.count("glDrawArrays"), 1u);
    EXPECT_EQ(context.readPixels(), before);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Gles1Textures, WrapFourIsMirroredRepeat)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    const boost::intrusive_ptr<ITexture> texture = driver->createTexture(redImage(), "red", false);
    ASSERT_TRUE(texture);
    // U and V get different modes, so a driver that swaps them or uses one for both fails.
    texture->setWrapU(4);
    texture->setWrapV(1);
    ASSERT_TRUE(driver->setTexture(0, texture.get()));
    // glGetTexParameteriv reads the texture bound to the active unit, so unit 0 has to be active
    // before the wrap modes are queried.
    driver->setActiveTexture(0);
    GLint s = 0, t = 0;
    gl().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    gl().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
    EXPECT_EQ(s, 0x8370 /* GL_MIRRORED_REPEAT */);
    EXPECT_EQ(t, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Gles1Textures, PvrtcFilesAreRefusedBeforeAnyGlCall)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    testsupport::ScopedEngineLogger logger;
    for (std::uint8_t type : {24, 25}) {
        // The file is a bare header of 52 bytes that begins with its own size. Byte 16 selects the
        // pixel type, and no texels follow, so the refusal has to come from the header alone.
        std::uint8_t header[52] = {52};
        header[16] = type;
        auto file =
            testsupport::adopt(new io::CMemoryReadFile(header, sizeof(header), "pvrtc.pvr", false));
        core::dimension2d<int> size(1, 1);
        int internalFormat = 0, format = 0, dataType = 0;
        unsigned mipCount = 0;
        // The log and the call counter are new for each type, so the exact comparisons below see
        // the messages and calls of one load only.
        testsupport::LogCapture log;
        testsupport::GLCallCounter counter;
        EXPECT_EQ(
            driver->loadPVRTexture(file.get(), size, internalFormat, format, dataType, mipCount, 8),
            0u);
        EXPECT_EQ(counter.total(), 0u) << int(type);
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{
                      "COpenGLESDriver::loadPVRTexture: PVRTC textures are not supported: "
                      "pvrtc.pvr"})
            << int(type);
        // A refused file is left at its start, so the caller can still read it from the beginning.
        EXPECT_EQ(file->getPos(), 0);
    }
}

TEST(Gles1Textures, ImagesWithoutAGlEs11UploadAreRefusedBeforeAnyGlCall)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    testsupport::ScopedEngineLogger logger;
    // The PVRTC formats have no GL ES 1.1 value; a depth image would be sent without a type.
    for (E_COLOR_FORMAT format :
         {ECF_PVRTC2_RGB, ECF_PVRTC2_RGBA, ECF_PVRTC4_RGB, ECF_PVRTC4_RGBA, ECF_D16}) {
        const std::string label = "format " + std::to_string(format);
        boost::intrusive_ptr<CImage> image(new (memory::EMH_DEFAULT)
                                               CImage(format, core::dimension2d<int>(8, 8)));
        // Pixel data does exist, so the refusal below is down to the format and not to an empty
        // image.
        ASSERT_TRUE(image->getData()) << label;
        testsupport::LogCapture log;
        testsupport::GLCallCounter counter;
        EXPECT_EQ(driver->createTexture(image, "stone", false), nullptr) << label;
        EXPECT_EQ(counter.total(), 0u) << label;
        EXPECT_EQ(log.texts(), std::vector<std::string>{"CCommonGLDriver::createTexture: pixel "
                                                        "format " +
                                                        std::to_string(format) +
                                                        " has no upload on this driver: stone"})
            << label;
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR)) << label;
    }
    // The formats it has still upload.
    EXPECT_NE(driver->createTexture(redImage(), "red", false), nullptr);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

// What reached GL for level 0 of an upload; the uploads themselves do not reach GL.
struct SUpload {
    GLint InternalFormat;
    GLenum Format;
    GLenum Type;
    bool Compressed;
};
// Global because GL entry points are plain functions that cannot carry a captured list. It has to
// be cleared before each upload that is to be examined.
std::vector<SUpload> g_uploads;

// Takes the place of glTexImage2D, so the signature and calling convention have to match it
// exactly.
void GL_APIENTRY recordTexImage(GLenum, GLint level, GLint internalFormat, GLsizei, GLsizei, GLint,
                                GLenum format, GLenum type, const void*)
{
    // Further mipmap levels are skipped, so an image that is sent gives one record however many
    // levels it has.
    if (level == 0)
        g_uploads.push_back(SUpload{internalFormat, format, type, false});
}

// A compressed upload has no format or type argument, so both are recorded as 0. The flag keeps
// that apart from a plain upload that passed zeros.
void GL_APIENTRY recordCompressedTexImage(GLenum, GLint level, GLenum internalFormat, GLsizei,
                                          GLsizei, GLint, GLsizei, const void*)
{
    if (level == 0)
        g_uploads.push_back(SUpload{GLint(internalFormat), 0, 0, true});
}

// For each format the driver's three mapping functions are checked first, then what an actual
// upload hands to GL. The two can differ: R5G6B5 maps to GL_RGB with 5_6_5 texels, yet its image
// arrives as RGBA bytes because it is converted first.
TEST(Gles1Textures, PixelFormatsMapAndReachGlAsGlEs11HasThem)
{
    // GL lists extensions separated by spaces, so each name ends with one.
    constexpr const char* bgra = "GL_EXT_read_format_bgra ";
    constexpr const char* framebuffers = "GL_OES_framebuffer_object ";
    struct Case {
        E_COLOR_FORMAT Format;
        const char* Extensions;
        // The driver's internal format, format and type for the pixel format.
        GLint InternalFormat;
        GLenum GLFormat;
        GLenum Type;
        // How an image of the format reaches glTexImage2D or glCompressedTexImage2D: as it is,
        // or made R8G8B8A8 first.
        bool Compressed;
        bool MadeRGBA8;
    };
    // Where ES 2.0 differs: BGRA sources always name GL_BGRA_EXT there, D16 is sent without
    // frame-buffer objects, S8 is GL_STENCIL_INDEX8 and the PVRTC formats have their GL values.
    const Case cases[] = {
        {ECF_R8G8B8A8, "", GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, false, false},
        {ECF_A8, "", GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, false, false},
        {ECF_R5G6B5, "", GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, true},
        {ECF_A8R8G8B8, "", GL_RGBA, 0, 0, false, true},
        {ECF_A8R8G8B8, bgra, GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_BYTE, false, true},
        {ECF_A4R4G4B4, "", GL_RGBA, 0, 0, false, true},
        {ECF_A4R4G4B4, bgra, GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_SHORT_4_4_4_4_REV_EXT, false, true},
        {ECF_A1R5G5B5, "", GL_RGBA, GL_RGBA, 0, false, true},
        {ECF_A1R5G5B5, bgra, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV_EXT, false, true},
        {ECF_S8, framebuffers, 0, 0, GL_UNSIGNED_BYTE, false, true},
        {ECF_D16, "", 0, 0, 0, false, false},
        {ECF_D16, framebuffers, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT16, 0, false, false},
        {ECF_DXT1, "", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RGB, 0, true, false},
        {ECF_PVRTC2_RGB, "", 0, GL_RGB, 0, true, false},
        {ECF_PVRTC2_RGBA, "", 0, GL_RGBA, 0, true, false},
        {ECF_PVRTC4_RGB, "", 0, GL_RGB, 0, true, false},
        {ECF_PVRTC4_RGBA, "", 0, GL_RGBA, 0, true, false},
        // Four-float texels stay an ES 2.0 upload.
        {ECF_RGBA32F, "GL_OES_texture_float ", 0, GL_RGBA, GL_FLOAT, false, false},
    };
    // The shared macro is not used here, because it makes a single driver. Each case needs its
    // own, created under its own extension string, while the context is shared by all.
    gldrivertest::SEngineScope engine;
    REQUIRE_GLES_CONTEXT(context, es1Options());
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.Format) + " with \"" + c.Extensions + "\"");
        // Has to be set before the driver is made, since the replaced glGetString is in place only
        // during makeDriver.
        g_fakeExtensions = c.Extensions;
        boost::intrusive_ptr<CGles1Driver> driver;
        {
            testsupport::GLEntryOverride<GetString> extensions(gl().glGetString, fakeExtensions);
            driver = makeDriver();
        }
        ASSERT_TRUE(driver);
        EXPECT_EQ(GLint(driver->getGLInternalFormat(c.Format, false)), c.InternalFormat);
        EXPECT_EQ(driver->getGLFormat(c.Format), c.GLFormat);
        EXPECT_EQ(driver->getGLDataType(c.Format), c.Type);

        boost::intrusive_ptr<CImage> image(new (memory::EMH_DEFAULT)
                                               CImage(c.Format, core::dimension2d<int>(8, 8)));
        ASSERT_TRUE(image->getData());
        g_uploads.clear();
        {
            // The recorders are in place only while the texture is created. Both are needed, since
            // the format decides which of the two entry points is called.
            testsupport::GLEntryOverride<decltype(gl().glTexImage2D)> plain(gl().glTexImage2D,
                                                                            recordTexImage);
            testsupport::GLEntryOverride<decltype(gl().glCompressedTexImage2D)> compressed(
                gl().glCompressedTexImage2D, recordCompressedTexImage);
            driver->createTexture(image, "format", false);
        }
        // Conversion is looked at first, because a converted image goes out as RGBA bytes whatever
        // its own mapping says. Otherwise a compressed format needs only its internal format, and
        // a plain one all three values.
        const SUpload sent = c.MadeRGBA8    ? SUpload{GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, false}
                             : c.Compressed ? SUpload{c.InternalFormat, 0, 0, true}
                                            : SUpload{c.InternalFormat, c.GLFormat, c.Type, false};
        // An upload that would pass GL a 0 is refused before GL sees it.
        const bool refused =
            sent.InternalFormat == 0 || (!sent.Compressed && (sent.Format == 0 || sent.Type == 0));
        // A8R8G8B8 without the BGRA extension maps to format 0 but still uploads, as it is
        // converted. DXT1 has type 0 and uploads too, because compressed calls take no type. D16
        // has type 0, is neither converted nor compressed, and is refused with or without
        // frame-buffer objects.
        EXPECT_EQ(driver->hasTextureUpload(c.Format), !refused);
        if (refused) {
            EXPECT_TRUE(g_uploads.empty());
            continue;
        }
        // An assertion that ends the test, because the checks after it index the first record.
        ASSERT_EQ(g_uploads.size(), 1u);
        EXPECT_EQ(g_uploads[0].InternalFormat, sent.InternalFormat);
        EXPECT_EQ(g_uploads[0].Format, sent.Format);
        EXPECT_EQ(g_uploads[0].Type, sent.Type);
        EXPECT_EQ(g_uploads[0].Compressed, sent.Compressed);
        // Whatever GL was left with by uploads it never saw.
        while (gl().glGetError() != GL_NO_ERROR) {
        }
    }
}

}  // namespace
}  // namespace gles1test
