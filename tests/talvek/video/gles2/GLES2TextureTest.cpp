// The texture operations of the GL driver on Mesa ES 2.0: uploads from images (read back through
// a frame buffer), mip levels, the per-unit binding cache, sampler settings and native PVR files;
// images of formats the driver cannot upload refused before any GL call, directly, through the
// texture manager and at a reload after a lost context.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../nativetex/NativeTextureTestSupport.h"
#include "GLES2DriverTestSupport.h"
#include "talvek/IDevice.h"
#include "talvek/video/CTextureManager.h"
#include "testsupport/talvek/CTestTexture.h"
#include "testsupport/talvek/GLCallCounter.h"

using namespace gles2test;
using gldrivertest::fakeExtensions;
using gldrivertest::g_fakeExtensions;
using gldrivertest::GetString;
using testsupport::GLCallCounter;

namespace {

// The full-size level of a GL texture as RGBA bytes, bottom row first.
std::vector<std::uint8_t> readTexture(GLuint name, int width, int height)
{
    // ES 2.0 has no call that reads a texture back, so the texture is attached to a temporary
    // frame buffer and read with glReadPixels. At four bytes a texel, rows of any width meet GL's
    // default pack alignment of 4.
    GLuint framebuffer = 0;
    gl().glGenFramebuffers(1, &framebuffer);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    std::vector<std::uint8_t> pixels(std::size_t(width * height * 4));
    // On an incomplete frame buffer nothing is read and the vector keeps its zeros, so a caller
    // comparing with non-zero pixels fails there.
    if (gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        gl().glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Binding goes back to frame buffer 0, not to whatever was bound before: a caller with its own
    // frame buffer must bind it again.
    gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl().glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

// An unchecked downcast, valid only for textures a GL driver made; a CTestTexture must not be
// passed. The result holds no reference, so the intrusive pointer has to outlive it.
CGLTexture* glTexture(const boost::intrusive_ptr<ITexture>& texture)
{
    return static_cast<CGLTexture*>(texture.get());
}

// GL answers for the active unit only, so two results can be compared only if the same unit was
// active both times.
GLint boundTexture()
{
    return glInteger(GL_TEXTURE_BINDING_2D);
}

// The fixture supplies the directory and the helpers that make PVR and DDS data. Tests that need
// neither, and that build their driver by hand, use plain TEST under another suite name.
class GLES2Texture : public nativetex::NativeTextureTest {};

// The line of a refused upload.
std::string noUpload(const char* where, E_COLOR_FORMAT format, const std::string& name)
{
    // The format appears as its enum number. The tests compare whole log lines, so this wording
    // has to change together with the driver's message.
    return std::string(where) + ": pixel format " + std::to_string(format) +
           " has no upload on this driver: " + name;
}

}  // namespace

// The image is kept (the last argument of createTexture), so the test can look at what it was
// converted to as well as at the GL formats recorded in the texture.
TEST_F(GLES2Texture, SixteenBitImagesUploadAs32BitRGBA)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    driver->setOption(EDO_MIPMAPS, false);
    for (E_COLOR_FORMAT format : {ECF_R5G6B5, ECF_A1R5G5B5}) {
        boost::intrusive_ptr<CImage> image(new CImage(format, core::dimension2d<int>(4, 2)));
        image->fill(SColor(255, 0, 0, 255));
        boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "16", true);
        CGLTexture* gltexture = glTexture(texture);
        // Name 0 stands for a texture without a GL object; the checks after it would say little
        // about such a texture, hence the assertion.
        ASSERT_NE(gltexture->getGLName(), 0u);
        EXPECT_EQ(texture->getImage()->getColorFormat(), ECF_R8G8B8A8) << format;
        EXPECT_EQ(gltexture->getGLInternalFormat(), GLenum(GL_RGBA)) << format;
        EXPECT_EQ(gltexture->getGLFormat(), GLenum(GL_RGBA)) << format;
        EXPECT_EQ(gltexture->getGLDataType(), GLenum(GL_UNSIGNED_BYTE)) << format;
    }
    // GL holds an error until it is asked for, so one query after the loop covers the uploads of
    // both formats.
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLES2Texture, AnImageUploadsAndReadsBack)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    driver->setOption(EDO_MIPMAPS, false);
    for (E_COLOR_FORMAT format : {ECF_A1R5G5B5, ECF_R5G6B5}) {
        SCOPED_TRACE(format);
        boost::intrusive_ptr<CImage> image(new CImage(format, core::dimension2d<int>(4, 2)));
        image->fill(SColor(255, 0, 0, 255));
        // A second colour beside the red shows up swapped channels or texels, which a single fill
        // colour could hide in part. SColor takes red, green, blue, alpha.
        image->setPixel(1, 0, SColor(0, 0, 255, 255));
        // What reaches GL is the engine's own conversion to 32-bit RGBA.
        const boost::intrusive_ptr<CImage> rgba(new CImage(ECF_R8G8B8A8, image));
        // This points into the data of rgba, which lives to the end of the loop body.
        const auto* expected = static_cast<const std::uint8_t*>(rgba->getData());
        boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "16-bit", false);
        CGLTexture* gltexture = glTexture(texture);
        ASSERT_NE(gltexture->getGLName(), 0u);
        // The image is released after the upload unless kept.
        EXPECT_FALSE(texture->getImage());
        // Uploads go through the last unit and leave the texture recorded there.
        EXPECT_EQ(driver->getBoundTexture(driver->getLastTextureUnit()), gltexture);
        // Row 0 of the image is the first row sent and GL reads back its first row first, so the
        // two compare without a flip. The 8 bytes compared are two texels of 4 bytes: the red one
        // and the blue one.
        const std::vector<std::uint8_t> pixels = readTexture(gltexture->getGLName(), 4, 2);
        EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 8),
                  std::vector<std::uint8_t>(expected, expected + 8));
        // Full red is 31 in both formats, but the engine's conversions differ: A1R5G5B5 widens it
        // to 255, while R5G6B5 gives 248, which is 31 << 3. The numbers pin that difference, so a
        // change to either conversion shows here.
        EXPECT_EQ(pixels[0], format == ECF_A1R5G5B5 ? 255 : 248);
    }
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

// The longer side sets the number of levels: 16x4 shrinks through 8x2, 4x1 and 2x1 to 1x1, so the
// highest level is 4, the base being level 0.
TEST_F(GLES2Texture, MipMapsAreGeneratedOnceUpToTheHighestLevel)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    boost::intrusive_ptr<CImage> image(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(16, 4)));
    image->fill(SColor(10, 20, 30, 255));
    // Counting starts once the driver exists, so the GL calls of its set-up are not in the
    // numbers.
    GLCallCounter counter;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "mips", false);
    EXPECT_EQ(counter.count("glGenerateMipmap"), 1u);
    // Only the base level is sent from the image; GL makes the smaller ones itself in the single
    // glGenerateMipmap call.
    EXPECT_EQ(counter.count("glTexImage2D"), 1u);
    EXPECT_TRUE(texture->hasState(ITexture::ETS_HAS_MIPMAPS));
    EXPECT_EQ(texture->getMaxMipLevel(), 4.0f);
    EXPECT_EQ(texture->getMinFilter(), 3);
    // The new filter goes to GL with the next binding.
    ASSERT_TRUE(driver->setTexture(0, texture.get()));
    // glGetTexParameteriv reads whatever texture is bound to the active unit, so the binding is
    // checked before the filter is asked for.
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), GLint(glTexture(texture)->getGLName()));
    // Zero is no mipmap filter, so a query that fails to write cannot pass the check. The engine's
    // filter 3 is expected to arrive as GL_LINEAR_MIPMAP_NEAREST.
    GLint filter = 0;
    gl().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_NEAREST);
}

// Mip maps stay switched on here: a side of 1 gives highest level 0, so there is nothing to
// generate although the option asks for it.
TEST_F(GLES2Texture, AOneByOneMipMappedImageMakesNoLevel)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    boost::intrusive_ptr<CImage> image(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(1, 1)));
    image->fill(SColor(1, 2, 3, 4));
    GLCallCounter counter;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "dot", false);
    EXPECT_EQ(counter.count("glGenerateMipmap"), 0u);
    EXPECT_EQ(counter.count("glTexImage2D"), 1u);
    EXPECT_EQ(texture->getMaxMipLevel(), 0.0f);
}

// A row of this image is 3 bytes. With GL's default unpack alignment of 4, the second row would be
// read from byte 4 instead of byte 3, shifting it and running past the 6 bytes of data.
TEST_F(GLES2Texture, OddWidthAlphaRowsUploadBytePackedAndTheAlignmentIsRestored)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    driver->setOption(EDO_MIPMAPS, false);
    boost::intrusive_ptr<CImage> image(new CImage(ECF_A8, core::dimension2d<int>(3, 2)));
    auto* bytes = static_cast<std::uint8_t*>(image->getData());
    // The six values run from 40 to 240, so each still fits in a byte and no two are alike.
    for (int i = 0; i < 6; ++i)
        bytes[i] = std::uint8_t(40 * (i + 1));
    GLCallCounter counter;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "alpha", true);
    // One call sets the byte alignment and one puts it back. Without the second, the setting would
    // stay in the context and apply to later uploads.
    EXPECT_EQ(counter.count("glPixelStorei"), 2u);
    EXPECT_EQ(glInteger(GL_UNPACK_ALIGNMENT), 4);
    EXPECT_EQ(glTexture(texture)->getGLFormat(), GLenum(GL_ALPHA));
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

// The counts are cumulative until reset, so a repeated setTexture that does nothing leaves them as
// they were. The steps build on each other: each relies on unit 0 still being active and holding
// the texture.
TEST_F(GLES2Texture, TheUnitCacheBindsOnceAndSendsOnlyChangedSettings)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    boost::intrusive_ptr<CImage> image(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(2, 2)));
    boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "cached", false);
    GLCallCounter counter;
    EXPECT_TRUE(driver->setTexture(0, texture.get()));
    // The filter the upload chose goes with the first binding.
    EXPECT_EQ(counter.count("glTexParameteri"), 1u);
    // The unit's entry already names this texture and no setting is pending, so both counts stay
    // at 1.
    EXPECT_TRUE(driver->setTexture(0, texture.get()));
    EXPECT_EQ(counter.count("glBindTexture"), 1u);
    EXPECT_EQ(counter.count("glTexParameteri"), 1u);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);

    // Changing a setting only marks it in the texture's state; GL hears of it at the next
    // setTexture.
    texture->setWrapU(1);
    counter.reset();
    EXPECT_TRUE(driver->setTexture(0, texture.get()));
    // The whole list of calls is compared, which also shows that neither glActiveTexture nor
    // glBindTexture is repeated for a texture already on the active unit.
    EXPECT_EQ(counter.calls(), (std::vector<std::string>{"glTexParameteri"}));
    // The change marks have to be cleared once sent, or every later setTexture would send the same
    // settings again.
    EXPECT_EQ(texture->getState() & ITexture::ETS_ALL_CHANGED, 0);
    GLint wrap = 0;
    gl().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);

    // A null texture only forgets the entry.
    counter.reset();
    EXPECT_TRUE(driver->setTexture(0, nullptr));
    // As no call is made, GL itself still has the texture bound to unit 0; only the driver's
    // record says the unit is empty.
    EXPECT_EQ(counter.total(), 0u);
    EXPECT_EQ(driver->getBoundTexture(0), nullptr);
}

TEST_F(GLES2Texture, AUnitPastTheDriversUnitsAndAForeignTextureAreRefused)
{
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GLES2_DRIVER(context, driver);
    boost::intrusive_ptr<CImage> image(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(2, 2)));
    boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "own", false);
    EXPECT_EQ(driver->getTextureUnitCount(), 4u);
    // Units count from 0, so with four of them the valid ones are 0 to 3, and 4 is the first
    // refused.
    EXPECT_FALSE(driver->setTexture(4, texture.get()));

    // The unit held the driver's own texture: the refused one clears its entry.
    ASSERT_TRUE(driver->setTexture(1, texture.get()));
    boost::intrusive_ptr<testsupport::CTestTexture> foreign(new testsupport::CTestTexture("null"));
    {
        // The block ends this log capture and this counter before the next counter starts, so the
        // refusal and the binding after it are counted apart.
        testsupport::LogCapture log;
        GLCallCounter counter;
        EXPECT_FALSE(driver->setTexture(1, foreign.get()));
        EXPECT_EQ(counter.total(), 0u);
        EXPECT_EQ(log.texts(),
                  (std::vector<std::string>{
                      "Fatal Error: Tried to set a texture not owned by this driver."}));
    }
    EXPECT_EQ(driver->getBoundTexture(1), nullptr);
    GLCallCounter counter;
    EXPECT_TRUE(driver->setTexture(1, texture.get()));
    // GL still had this texture bound to unit 1, as the refusal made no GL call, but the cleared
    // entry no longer says so and the driver binds again.
    EXPECT_EQ(counter.count("glBindTexture"), 1u);
    EXPECT_EQ(driver->getBoundTexture(1), texture.get());
}

TEST_F(GLES2Texture, AnisotropyIsTheSmallerOfTextureAndDriver)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    // Without the extension, GL does not know the anisotropy enum and the query below would be an
    // error, so the test is skipped rather than failed.
    if (!(driver->getFeatureBits() & 0x20000))
        GTEST_SKIP() << "no anisotropic filtering on this GL";
    boost::intrusive_ptr<CImage> image(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(2, 2)));
    boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "aniso", false);
    // One value below the driver's limit and one above it. If the limit were 16, asking for 2
    // would send 2, and asking for 64 would send 16.
    for (float asked : {2.0f, driver->getMaxAnisotropy() * 4}) {
        texture->setMaxAnisotropy(asked);
        ASSERT_TRUE(driver->setTexture(0, texture.get()));
        // Anisotropy is at least 1, so a 0 left here means that the query wrote nothing.
        GLfloat sent = 0;
        gl().glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &sent);
        EXPECT_EQ(sent, std::min(asked, driver->getMaxAnisotropy()));
    }
}

TEST_F(GLES2Texture, CopyingATextureWithoutImageLogsAndUploadsNothing)
{
    testsupport::ScopedEngineLogger logger;
    // The capture starts before the driver is made, so start-up lines may be in it too; that is
    // why the text is searched for below instead of comparing the whole log.
    testsupport::LogCapture log;
    REQUIRE_GLES2_DRIVER(context, driver);
    boost::intrusive_ptr<CImage> image(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(2, 2)));
    // Passing false lets the image go after the upload, which leaves copyTexture with a valid GL
    // object but no pixels to send.
    boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "gone", false);
    GLCallCounter counter;
    driver->copyTexture(glTexture(texture), false);
    EXPECT_EQ(counter.count("glTexSubImage2D"), 0u);
    EXPECT_TRUE(log.contains("No image for OpenGL texture to upload"));
}

// A texture unloaded (as after a lost context) keeps its pixels: writing them makes no GL call,
// so GL's default texture is not written in its place.
TEST_F(GLES2Texture, WritingATextureWithoutGLObjectMakesNoGLCall)
{
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GLES2_DRIVER(context, driver);
    boost::intrusive_ptr<CImage> image(new CImage(ECF_R8G8B8A8, core::dimension2d<int>(2, 2)));
    boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "unloaded", false);
    // Unloading comes before the counter and the capture start, so its own GL calls and log lines
    // do not count against the write.
    texture->unload();
    ASSERT_EQ(glTexture(texture)->getGLName(), CGLTexture::NO_GL_NAME);
    testsupport::LogCapture log;
    GLCallCounter counter;
    auto* pixels = static_cast<std::uint8_t*>(texture->lock(false));
    ASSERT_TRUE(pixels);
    // The 2x2 image takes 4 bytes a pixel, 16 in all.
    std::fill(pixels, pixels + 16, std::uint8_t(200));
    // Ending a writable lock is what leads to copyTexture, which finds no GL object, logs it and
    // stops.
    texture->unlock();
    EXPECT_EQ(counter.total(), 0u);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{
                  "CCommonGLDriver::copyTexture: unloaded has no GL object to upload to"});
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLES2Texture, DeletingATextureClearsItsUnits)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    boost::intrusive_ptr<CImage> image(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(2, 2)));
    boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "deleted", false);
    // The texture is now recorded on two units: on the last one by its upload and on unit 2 by
    // this call. Deleting it has to clear both, or getBoundTexture would return a texture whose GL
    // object is gone.
    ASSERT_TRUE(driver->setTexture(2, texture.get()));
    // The name is taken before the deletion, so that GL can still be asked about it afterwards.
    const GLuint name = glTexture(texture)->getGLName();
    driver->deleteTextureObject(glTexture(texture));
    EXPECT_FALSE(gl().glIsTexture(name));
    EXPECT_EQ(driver->getBoundTexture(2), nullptr);
    EXPECT_EQ(driver->getBoundTexture(driver->getLastTextureUnit()), nullptr);
}

TEST_F(GLES2Texture, ANativePVRFileBecomesATextureWithItsLevels)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    // The file holds an 8x4 image with 3 levels below the base: 4x2, 2x1 and 1x1. The highest
    // level expected below is therefore 3.
    nativetex::CMemoryFile file(nativetex::bytesOf(pvrFile("rgba.pvr", "18 8 4 3")), "rgba.pvr");
    // Loading has to bind the new texture to fill it; the binding noted here must be back
    // afterwards, or the driver's record of the unit would no longer match GL.
    const GLint before = boundTexture();
    boost::intrusive_ptr<ITexture> texture =
        driver->createDeviceDependentNativeTextureFromFile(file.get(), "rgba.pvr", false);
    CGLTexture* gltexture = glTexture(texture);
    ASSERT_NE(gltexture->getGLName(), 0u);
    EXPECT_EQ(texture->getOriginalSize(), core::dimension2d<int>(8, 4));
    EXPECT_EQ(gltexture->getGLFormat(), GLenum(GL_RGBA));
    EXPECT_EQ(texture->getMaxMipLevel(), 3.0f);
    EXPECT_TRUE(texture->hasState(ITexture::ETS_HAS_MIPMAPS));
    EXPECT_EQ(texture->getMinFilter(), 3);
    // The native path sends the sampler settings while loading, so nothing is pending; a texture
    // made from an image sends its filter only with its first binding.
    EXPECT_EQ(texture->getState() & ITexture::ETS_ALL_CHANGED, 0);
    // The last unit's recorded texture is bound again.
    EXPECT_EQ(boundTexture(), before);
    // The helper that writes the PVR file also leaves the expected RGBA bytes of the full-size
    // level next to it.
    const std::string expected = testsupport::readFile(dir.file("rgba.pvr") + ".rgba");
    const std::vector<std::uint8_t> pixels = readTexture(gltexture->getGLName(), 8, 4);
    EXPECT_EQ(std::string(pixels.begin(), pixels.end()), expected);
}

TEST_F(GLES2Texture, NativeFilesThatAreNotLoadedMakeATextureWithoutGLObject)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    struct SCase {
        const char* Arguments;
        bool NeedsNoGLCall;
    };
    // One file carries a wrong container tag and the other is cut short. Both must be turned down
    // before a GL name is generated.
    const SCase cases[] = {{"18 8 4 0 container=BTEXpvrx", true}, {"18 8 4 0 cut=1", true}};
    for (const SCase& c : cases) {
        nativetex::CMemoryFile file(nativetex::bytesOf(pvrFile("bad.pvr", c.Arguments)), "bad.pvr");
        GLCallCounter counter;
        boost::intrusive_ptr<ITexture> texture =
            driver->createDeviceDependentNativeTextureFromFile(file.get(), "bad.pvr", false);
        // The caller still gets a texture object here, with name 0, whereas createTexture returns
        // null for an image it refuses. Code using the native path has to check the name, not the
        // pointer.
        EXPECT_EQ(glTexture(texture)->getGLName(), 0u) << c.Arguments;
        EXPECT_EQ(counter.count("glGenTextures"), 0u) << c.Arguments;
        EXPECT_EQ(counter.count("glTexImage2D"), 0u) << c.Arguments;
    }
}

TEST(GLES2Textures, ImagesOfFormatsWithoutAnUploadAreRefusedBeforeAnyGlCall)
{
    constexpr const char* floats = "GL_OES_texture_float GL_OES_texture_half_float ";
    constexpr const char* depth = "GL_OES_depth_texture GL_OES_depth24 GL_OES_depth32 ";
    // A row is refused when a value its format needs is 0. ECF_RGB32F has GL_RGB and GL_FLOAT but
    // no internal format; ECF_D16 with the depth extensions has both formats but no type; ECF_DXT3
    // lacks the internal format a compressed upload needs.
    struct Case {
        E_COLOR_FORMAT Format;
        const char* Extensions;
        // The driver's internal format, format and type for the pixel format: a compressed
        // upload needs the first, any other all three.
        GLenum InternalFormat;
        GLenum GLFormat;
        GLenum Type;
    };
    // The formats an image keeps as they are; every other one is made R8G8B8A8 first.
    const Case cases[] = {
        {ECF_DXT1A, "", 0, GL_RGBA, 0},
        {ECF_DXT3, "", 0, GL_RGBA, 0},
        {ECF_RGB16F, "", 0, GL_RGB, 0},
        {ECF_RGB16F, floats, 0, GL_RGB, 0},
        {ECF_RGBA16F, "", 0, GL_RGBA, 0},
        {ECF_RGBA16F, floats, 0, GL_RGBA, 0},
        {ECF_RGB32F, "", 0, GL_RGB, GL_FLOAT},
        {ECF_RGB32F, floats, 0, GL_RGB, GL_FLOAT},
        {ECF_RGBA32F, "", 0, GL_RGBA, GL_FLOAT},
        {ECF_D16, depth, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT16, 0},
        {ECF_D24, "", 0, 0, 0},
        {ECF_D24, depth, GL_DEPTH_COMPONENT24_OES, GL_DEPTH_COMPONENT24_OES, 0},
        {ECF_D32, "", 0, 0, 0},
        {ECF_D32, depth, GL_DEPTH_COMPONENT32_OES, GL_DEPTH_COMPONENT32_OES, 0},
    };
    // Declared first and so destroyed last, after the logger, the context and each driver made in
    // the loop.
    gldrivertest::SEngineScope engine;
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GLES_CONTEXT(context);
    // Entry points can be loaded only with a context current, and they are needed before the
    // driver because glGetString is replaced below while it is being made.
    ASSERT_TRUE(detail::loadGLEntryPoints());
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.Format) + " with \"" + c.Extensions + "\"");
        // The fake glGetString answers from this global, so it has to be set before the driver is
        // made. It keeps its value after the test; another test using the fake has to set its own.
        g_fakeExtensions = c.Extensions;
        boost::intrusive_ptr<gldrivertest::CES2DriverUnderTest> driver;
        {
            // The override lasts only while the driver is made, which is when the extension list
            // decides its formats. Later calls reach the real glGetString.
            testsupport::GLEntryOverride<GetString> extensions(gl().glGetString, fakeExtensions);
            driver = makeDriver(context);
        }
        ASSERT_TRUE(driver);
        EXPECT_EQ(driver->getGLInternalFormat(c.Format, false), c.InternalFormat);
        EXPECT_EQ(driver->getGLFormat(c.Format), c.GLFormat);
        EXPECT_EQ(driver->getGLDataType(c.Format), c.Type);
        EXPECT_FALSE(driver->hasTextureUpload(c.Format));

        // 8x8 is a whole number of 4x4 blocks, so for the DXT formats the size gives no reason for
        // a refusal and only the format is left.
        boost::intrusive_ptr<CImage> image(new CImage(c.Format, core::dimension2d<int>(8, 8)));
        ASSERT_TRUE(image->getData());
        // Taken before the attempt, so the count can show that a refusal leaves no texture
        // attached to the driver.
        const std::size_t textures = driver->getAttachedTextureCount();
        testsupport::LogCapture log;
        GLCallCounter counter;
        EXPECT_EQ(driver->createTexture(image, "stone", false), nullptr);
        EXPECT_EQ(counter.total(), 0u);
        EXPECT_EQ(log.texts(), std::vector<std::string>{
                                   noUpload("CCommonGLDriver::createTexture", c.Format, "stone")});
        // Not even a texture object was made.
        EXPECT_EQ(driver->getAttachedTextureCount(), textures);
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    }
}

// The counterpart of the refusals: this driver sees GL's real extension list, and the check must
// let through both plain and compressed formats.
TEST(GLES2Textures, FormatsWithAnUploadStillReachGL)
{
    gldrivertest::SEngineScope engine;
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(detail::loadGLEntryPoints());
    const boost::intrusive_ptr<gldrivertest::CES2DriverUnderTest> driver = makeDriver(context);
    ASSERT_TRUE(driver);
    // DXT1 and DXT5 have no data type: a compressed upload needs none.
    for (E_COLOR_FORMAT format : {ECF_R8G8B8A8, ECF_A8, ECF_DXT1, ECF_DXT5}) {
        SCOPED_TRACE(format);
        boost::intrusive_ptr<CImage> image(new CImage(format, core::dimension2d<int>(8, 8)));
        ASSERT_TRUE(image->getData());
        testsupport::LogCapture log;
        GLCallCounter counter;
        const boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "stone", false);
        ASSERT_TRUE(texture);
        EXPECT_NE(glTexture(texture)->getGLName(), 0u);
        // The plain formats use the first call and the DXT ones the second, so the sum is 1 for
        // either kind.
        EXPECT_EQ(counter.count("glTexImage2D") + counter.count("glCompressedTexImage2D"), 1u);
        EXPECT_TRUE(log.texts().empty());
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST(GLES2Textures, FourFloatTexelsGoUpAsRgbaFloatWithTheFloatTextureExtension)
{
    gldrivertest::SEngineScope engine;
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(detail::loadGLEntryPoints());
    // Only float textures are announced. With an empty list, the table of refused formats has
    // internal format 0 for ECF_RGBA32F; this one name turns it into GL_RGBA.
    g_fakeExtensions = "GL_OES_texture_float ";
    boost::intrusive_ptr<gldrivertest::CES2DriverUnderTest> driver;
    {
        testsupport::GLEntryOverride<GetString> extensions(gl().glGetString, fakeExtensions);
        driver = makeDriver(context);
    }
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->getGLInternalFormat(ECF_RGBA32F, false), GLenum(GL_RGBA));
    EXPECT_EQ(driver->getGLFormat(ECF_RGBA32F), GLenum(GL_RGBA));
    EXPECT_EQ(driver->getGLDataType(ECF_RGBA32F), GLenum(GL_FLOAT));
    EXPECT_TRUE(driver->hasTextureUpload(ECF_RGBA32F));
    // The three-float format still has no internal format.
    EXPECT_FALSE(driver->hasTextureUpload(ECF_RGB32F));

    boost::intrusive_ptr<CImage> image(new CImage(ECF_RGBA32F, core::dimension2d<int>(8, 1)));
    ASSERT_TRUE(image->getData());
    testsupport::LogCapture log;
    GLCallCounter counter;
    const boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "palette", false);
    ASSERT_TRUE(texture);
    EXPECT_NE(glTexture(texture)->getGLName(), 0u);
    // The texture records GL_FLOAT, which shows that the texels went up as floats and were not
    // first made into 32-bit RGBA like the 16-bit formats.
    EXPECT_EQ(glTexture(texture)->getGLDataType(), GLenum(GL_FLOAT));
    EXPECT_EQ(counter.count("glTexImage2D"), 1u);
    EXPECT_TRUE(log.texts().empty());
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLES2Texture, TheTextureManagerRegistersNothingForAnImageWithoutAnUpload)
{
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GLES2_DRIVER(context, driver);
    CTextureManager& manager = *driver->getTextureManager();
    // The DDS loader reads DXT3 blocks; this driver has no upload for them.
    nativetex::CMemoryFile file(ddsBytes("DXT3 8 8 1"), "stone.dds");
    testsupport::LogCapture log;
    GLCallCounter counter;
    EXPECT_EQ(manager.getTexture(file.get(), nullptr, false), nullptr);
    // A refused image must not stay registered under its name, or a later lookup would return a
    // texture that was never made.
    EXPECT_EQ(manager.findTexture("stone.dds"), nullptr);
    // Images the manager makes itself go the same way.
    EXPECT_EQ(manager.addTexture(core::dimension2d<int>(4, 4), "depth", ECF_D16, false), nullptr);
    EXPECT_EQ(manager.findTexture("depth"), nullptr);
    // Mesa has float textures: the three-float format is the one without an upload.
    boost::intrusive_ptr<CImage> image(new CImage(ECF_RGB32F, core::dimension2d<int>(2, 2)));
    EXPECT_EQ(manager.addTexture("float", image, false), nullptr);
    EXPECT_EQ(manager.findTexture("float"), nullptr);
    // One counter spans all three attempts: the file, the empty depth texture and the ready-made
    // image.
    EXPECT_EQ(counter.total(), 0u);
    // The order shows the path: the DDS loader reads the file, the driver refuses the image, and
    // the manager then reports the failed load. The two addTexture calls load no file, so they add
    // only the driver's line.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "DDS : ECF_DXT3 format",
                               noUpload("CCommonGLDriver::createTexture", ECF_DXT3, "stone.dds"),
                               "Could not load texture: stone.dds",
                               noUpload("CCommonGLDriver::createTexture", ECF_D16, "depth"),
                               noUpload("CCommonGLDriver::createTexture", ECF_RGB32F, "float"),
                           }));
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLES2Texture, AReloadFromAFileThatNowHoldsAnImageWithoutAnUploadLeavesNoGLObject)
{
    gldrivertest::SEngineScope engine;
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GLES_CONTEXT(context);
    const auto device = testsupport::adopt(createDevice(
        E_DRIVER_TYPE(1), core::dimension2d<int>(800, 480), 16, false, false, false, nullptr));
    ASSERT_TRUE(device && device->getVideoDriver());
    // The driver type was asked for by number, so it is checked here; the casts to CGLTexture
    // below depend on it.
    ASSERT_EQ(device->getVideoDriver()->getDriverType(), COpenGLES2Driver::DRIVER_TYPE);
    CTextureManager& manager = *device->getVideoDriver()->getTextureManager();
    const std::string path = imagetest::makeSource(dir, 4, 4);
    const boost::intrusive_ptr<ITexture> texture = manager.getTexture(path.c_str());
    ASSERT_TRUE(texture);
    ASSERT_NE(glTexture(texture)->getGLName(), 0u);

    // After a lost context the file holds DXT3 blocks, which the driver's native DDS path does
    // not take and the image loaders decode.
    manager.unloadAllTexture();
    const std::vector<std::uint8_t> dxt3 = ddsBytes("DXT3 8 8 1");
    // This overwrites the PNG the texture was loaded from, under the same name. The 4x4 image
    // becomes 8x8 DXT3 blocks, and the DDS loader takes it despite the ending.
    dir.write("source.png", std::string(dxt3.begin(), dxt3.end()));
    testsupport::LogCapture log;
    GLCallCounter counter;
    // The reload works on the existing texture object, so holders of the pointer keep it and can
    // tell the failure only by its GL name being 0.
    manager.loadTexture(texture.get());
    EXPECT_EQ(glTexture(texture)->getGLName(), 0u);
    // The reload's new name is given up again; no upload and no sampler setting is sent.
    EXPECT_EQ(counter.calls(), (std::vector<std::string>{"glGenTextures", "glDeleteTextures"}));
    // Here copyTexture refuses, not createTexture: the texture object already exists, and the
    // format is known only once the file has been read, after the name was generated.
    const std::string refused =
        noUpload("CCommonGLDriver::copyTexture", ECF_DXT3, texture->getName().c_str());
    // The native path is tried first and gives up on the FourCC, then the image loader decodes the
    // file, and only then is the upload refused.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "Load texture file: " + path,
                               "CCommonGLDriver::loadATCTexture: unsupported FourCC: " + path,
                               "DDS : ECF_DXT3 format", refused}));
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));

    // The manager keeps images: writing the kept one back reaches no GL call either, as the
    // texture has no GL object.
    ASSERT_TRUE(texture->getImage());
    log.clear();
    counter.reset();
    ASSERT_TRUE(texture->lock(false));
    texture->unlock();
    EXPECT_EQ(counter.total(), 0u);
    // The message names the missing GL object and not the format, so for a texture in this state
    // that check comes first.
    EXPECT_EQ(log.texts(), std::vector<std::string>{"CCommonGLDriver::copyTexture: " +
                                                    std::string(texture->getName().c_str()) +
                                                    " has no GL object to upload to"});
    EXPECT_EQ(glTexture(texture)->getGLName(), 0u);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}
