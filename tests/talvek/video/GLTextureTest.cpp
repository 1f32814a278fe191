// The GL texture object over the recording driver: what it keeps of an image, the colour format
// its GL formats say, locking, and every GL action going to its driver only while the driver
// lives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "StreamTestSupport.h"
#include "talvek/video/gl/CGLTexture.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "talvek/video/gl/detail/GLHeaders.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CRecordingDriver.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using testsupport::CRecordingDriver;

using Calls = std::vector<std::string>;

// Builds images and textures over a driver that writes its texture actions into textureCalls as
// text. The tests compare that list whole, so an extra, missing or reordered action fails them,
// and they clear it once their preparation is done.
class GLTexture : public streamtest::EngineTest {
protected:
    boost::intrusive_ptr<CImage> image(E_COLOR_FORMAT format, int width, int height) const
    {
        boost::intrusive_ptr<CImage> made(
            new (memory::EMH_DEFAULT) CImage(format, core::dimension2d<int>(width, height)));
        // An image without pixels, such as the 0 x 3 one used below, may have no data to fill. The
        // 0x11 bytes make the pixels differ from the zeros a fresh image of the texture has.
        if (made->getData())
            std::memset(made->getData(), 0x11, made->getImageDataSizeInBytes());
        return made;
    }
    // A null image is accepted and gives a texture without pixels. The raw pointer converts to the
    // returned intrusive_ptr, which adds the first reference.
    boost::intrusive_ptr<CGLTexture> texture(const boost::intrusive_ptr<CImage>& pixels,
                                             std::uint32_t glFormat = GL_RGBA)
    {
        return new (memory::EMH_DEFAULT) CGLTexture("t", pixels, glFormat, &driver);
    }

    // The driver is built from the device's address, so the device must be declared first; it is
    // then also destroyed last.
    testsupport::CQuietNullDevice device{log};
    CRecordingDriver driver{&device};
};

TEST_F(GLTexture, AnImageIsKeptInTheDriversFormatAtItsSize)
{
    struct Case {
        E_COLOR_FORMAT given;
        E_COLOR_FORMAT kept;
    };
    const Case cases[] = {
        {ECF_R8G8B8A8, ECF_R8G8B8A8}, {ECF_A8, ECF_A8},           {ECF_DXT1, ECF_DXT1},
        {ECF_R5G6B5, ECF_R8G8B8A8},   {ECF_R8G8B8, ECF_R8G8B8A8}, {ECF_A8R8G8B8, ECF_R8G8B8A8},
        {ECF_L8, ECF_R8G8B8A8},
    };
    for (const Case& c : cases) {
        const auto pixels = image(c.given, 4, 4);
        const auto t = texture(pixels);
        ASSERT_TRUE(t->getImage()) << c.given;
        EXPECT_EQ(t->getImage()->getColorFormat(), c.kept) << c.given;
        // The caller's own image is kept when its format needs no change; otherwise the texture
        // holds a converted copy. Writing to a kept image therefore also changes the pixels the
        // caller sees.
        EXPECT_EQ(t->getImage() == pixels, c.given == c.kept) << c.given;
        EXPECT_EQ(t->getOriginalSize(), core::dimension2d<int>(4, 4)) << c.given;
        EXPECT_EQ(t->getSize(), core::dimension2d<int>(4, 4)) << c.given;
    }
    // No converter reaches 32-bit RGBA from luminance: that copy starts as zeros.
    EXPECT_EQ(log.texts(), std::vector<std::string>{"CImage: no conversion from format " +
                                                    std::to_string(ECF_L8) + " to format 11"});
}

TEST_F(GLTexture, TheOptimalFormatKeepsAlphaAndTheBlockAndDepthFormats)
{
    // The bound is inclusive, so ECF_UNKNOWN is asked for as well. The kept range relies on the
    // enumerators from ECF_DXT1 to ECF_D32 lying next to each other.
    for (unsigned format = 0; format <= ECF_UNKNOWN; ++format) {
        const bool kept = format == ECF_A8 || (format >= ECF_DXT1 && format <= ECF_D32);
        EXPECT_EQ(driver.getOptimalTextureColorFormat(static_cast<E_COLOR_FORMAT>(format)),
                  kept ? static_cast<E_COLOR_FORMAT>(format) : ECF_R8G8B8A8)
            << format;
    }
}

TEST_F(GLTexture, NoOrAnEmptyImageIsLoggedAndKeepsNothing)
{
    // Constructing without an image is a normal case and logs nothing; only handing a null image
    // to takeImage does.
    const auto t = texture(nullptr);
    EXPECT_TRUE(log.texts().empty());
    t->takeImage(nullptr);
    EXPECT_EQ(log.texts(), Calls{"No image for OpenGL texture."});
    log.clear();
    t->takeImage(image(ECF_R8G8B8A8, 0, 3));
    EXPECT_EQ(log.texts(), Calls{"Invalid size of image for OpenGL Texture."});
    EXPECT_FALSE(t->getImage());
    // The refused image still leaves its size behind, while the pitch is 0 because there is no
    // image to take it from.
    EXPECT_EQ(t->getOriginalSize(), core::dimension2d<int>(0, 3));
    EXPECT_EQ(t->getPitch(), 0u);
}

TEST_F(GLTexture, TheColorFormatFollowsTheGLFormats)
{
    struct Case {
        std::uint32_t internalFormat, dataType;
        E_COLOR_FORMAT expected;
    };
    // The internal format and the data type decide the result together. GL_ALPHA gives ECF_A8 with
    // bytes and floats alike, while GL_RGB and GL_RGBA depend on the type, and pairs without a
    // matching engine format give ECF_UNKNOWN.
    const Case cases[] = {
        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, ECF_R5G6B5},
        {GL_RGB, GL_UNSIGNED_BYTE, ECF_R8G8B8},
        {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, ECF_R5G5B5A1},
        {GL_RGBA, GL_UNSIGNED_BYTE, ECF_R8G8B8A8},
        {GL_ALPHA, GL_UNSIGNED_BYTE, ECF_A8},
        {GL_ALPHA, GL_FLOAT, ECF_A8},
        {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, ECF_UNKNOWN},
        {GL_RGB, GL_FLOAT, ECF_UNKNOWN},
        {GL_LUMINANCE, GL_UNSIGNED_BYTE, ECF_UNKNOWN},
        {GL_ATC_RGB_AMD, 0, ECF_UNKNOWN},
    };
    const auto t = texture(nullptr);
    // A new texture is RGBA bytes.
    EXPECT_EQ(t->getColorFormat(), ECF_R8G8B8A8);
    // One texture goes through the whole table, so a format left over from the previous row would
    // show up as a wrong answer.
    for (const Case& c : cases) {
        t->setGLFormats(c.internalFormat, GL_RGBA, c.dataType);
        EXPECT_EQ(t->getColorFormat(), c.expected)
            << std::hex << c.internalFormat << " " << c.dataType;
    }
}

TEST_F(GLTexture, ANewTextureAppliesEverySettingOnItsFirstUpdate)
{
    const auto t = texture(nullptr);
    EXPECT_EQ(t->getState(), ITexture::ETS_ALL_CHANGED);
    EXPECT_EQ(t->getMaxAnisotropy(), 1.0f);
    EXPECT_EQ(t->getGLName(), CGLTexture::NO_GL_NAME);
    EXPECT_EQ(t->getGLInternalFormat(), static_cast<std::uint32_t>(GL_RGBA));
    EXPECT_EQ(t->getGLDataType(), static_cast<std::uint32_t>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(t->getDriverType(), CGLTexture::DRIVER_TYPE);
    EXPECT_EQ(t->getID(), ITexture::NO_ID);
    // The texture was given its driver, yet the test's pointer is the sole counted owner: the
    // driver holds no reference that would keep the texture alive.
    EXPECT_EQ(t->getReferenceCount(), 1);
}

TEST_F(GLTexture, LockingWithoutAnImageMakesAZeroedOne)
{
    struct Case {
        std::uint32_t glFormat;
        E_COLOR_FORMAT made;
        unsigned bytes;
    };
    // A 3 x 2 image takes 24 bytes as RGBA and 6 as alpha. With two rows the pitch is half of
    // that, 12 and 3.
    for (const Case& c : {Case{GL_RGBA, ECF_R8G8B8A8, 3 * 2 * 4}, Case{GL_ALPHA, ECF_A8, 3 * 2}}) {
        const auto t = texture(nullptr, c.glFormat);
        // Without an image the lock has no other source for the dimensions, so the size must be
        // set before it.
        t->setOriginalSize(core::dimension2d<int>(3, 2));
        // A dirty block of that size just freed, for the new image to land on.
        image(c.made, 3, 2);
        const auto* pixels = static_cast<const unsigned char*>(t->lock(false));
        ASSERT_TRUE(pixels);
        ASSERT_TRUE(t->getImage());
        EXPECT_EQ(t->getImage()->getColorFormat(), c.made);
        EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + c.bytes),
                  std::vector<unsigned char>(c.bytes, 0));
        // Locked again, the same pixels.
        EXPECT_EQ(t->lock(true), pixels);
        EXPECT_EQ(t->getPitch(), c.bytes / 2);
    }
}

TEST_F(GLTexture, OnlyAWritingLockUploadsOnUnlock)
{
    const auto t = texture(image(ECF_R8G8B8A8, 2, 2));
    // Any non-zero number serves as a GL name here, because the recording driver merely writes it
    // into its call texts.
    t->setGLName(7);
    driver.textureCalls.clear();
    // The lock hands out the image's own memory, not a copy, so writes through the pointer land in
    // the image directly.
    EXPECT_EQ(t->lock(true), t->getImage()->getData());
    EXPECT_TRUE(t->isLockedReadOnly());
    t->unlock();
    EXPECT_TRUE(driver.textureCalls.empty());
    // One read-only lock among writing ones makes the whole lock read-only.
    t->lock(false);
    t->lock(true);
    t->unlock();
    EXPECT_TRUE(driver.textureCalls.empty());
    // The unlock before this also ended the read-only mark; if it stuck, this writing lock would
    // never upload.
    t->lock(false);
    EXPECT_FALSE(t->isLockedReadOnly());
    t->unlock();
    EXPECT_EQ(driver.textureCalls, Calls{"copyTexture 7 update"});
}

TEST_F(GLTexture, UnloadingDeletesTheGLObjectOnce)
{
    auto t = texture(image(ECF_R8G8B8A8, 2, 2));
    driver.generateTextureName(t.get());
    driver.copyTexture(t.get(), true);
    const std::string name = std::to_string(t->getGLName());
    // The copy leaves the texture noted as bound on the last unit. Without this check the null
    // expected after unloading would prove nothing.
    ASSERT_EQ(driver.getBoundTexture(driver.getLastTextureUnit()), t.get());
    driver.textureCalls.clear();
    t->unload();
    // The first call set the GL name to 0, which tells the second one that nothing is left to
    // delete.
    t->unload();
    EXPECT_EQ(t->getGLName(), 0u);
    EXPECT_EQ(driver.textureCalls, Calls{"deleteTextureObject " + name});
    EXPECT_EQ(driver.getBoundTexture(driver.getLastTextureUnit()), nullptr);
    // Destroyed without GL object, it still lets the driver forget it.
    t.reset();
    EXPECT_EQ(driver.textureCalls, (Calls{"deleteTextureObject " + name, "deleteTextureObject 0"}));
}

TEST_F(GLTexture, AReleasedTextureNeverCallsItsDriverAgain)
{
    auto t = texture(image(ECF_R8G8B8A8, 2, 2));
    t->setGLName(5);
    driver.textureCalls.clear();
    t->releaseDriverSpecificResources();
    // Releasing leaves a marker name different from the plain 0 of an unloaded texture.
    EXPECT_EQ(t->getGLName(), CGLTexture::RELEASED_GL_NAME);
    EXPECT_EQ(driver.textureCalls, Calls{"deleteTextureObject 5"});
    // From here on each step would normally reach the driver: a second release, an unload, the
    // upload after a writing lock, and the destructor. The call list must stay at the single
    // delete from above.
    t->releaseDriverSpecificResources();
    t->unload();
    t->lock(false);
    t->unlock();
    t.reset();
    EXPECT_EQ(driver.textureCalls, Calls{"deleteTextureObject 5"});
}

TEST_F(GLTexture, TheDriversTeardownDetachesTexturesItsManagerNeverKnew)
{
    // Declared outside the block so that the texture outlives the driver it was made for.
    boost::intrusive_ptr<CGLTexture> kept;
    {
        CRecordingDriver other(&device);
        kept = new (memory::EMH_DEFAULT)
            CGLTexture("kept", image(ECF_R8G8B8A8, 2, 2), GL_RGBA, &other);
        other.generateTextureName(kept.get());
        EXPECT_EQ(other.getAttachedTextureCount(), 1u);
    }
    // The dying driver clears the back pointer in the textures attached to it; the texture checks
    // that pointer before it calls its driver.
    EXPECT_EQ(kept->getDriver(), nullptr);
    // Nothing reaches the dead driver (the sanitizers would see it).
    kept->lock(false);
    kept->unlock();
    kept->unload();
    EXPECT_EQ(kept->getGLName(), 0u);
    kept.reset();
    EXPECT_EQ(driver.getAttachedTextureCount(), 0u);
}

TEST_F(GLTexture, TheDriverMakesTexturesTheWayTheGLDriversDo)
{
    const auto made = driver.createTexture(image(ECF_R5G6B5, 2, 1), "made", false);
    auto* t = static_cast<CGLTexture*>(made.get());
    const std::string name = std::to_string(t->getGLName());
    // The name has to exist before the pixels are copied, since the copy goes into the texture of
    // that name.
    EXPECT_EQ(driver.textureCalls,
              (Calls{"generateTextureName " + name, "copyTexture " + name + " new"}));
    EXPECT_TRUE(t->hasState(ITexture::ETS_HAS_MIPMAPS));
    // The image is gone after the upload, so size and colour format now come from the texture
    // itself. The format is that of the converted pixels, not the 5-6-5 of the image given.
    EXPECT_FALSE(t->getImage());
    EXPECT_EQ(t->getSize(), core::dimension2d<int>(2, 1));
    EXPECT_EQ(t->getColorFormat(), ECF_R8G8B8A8);
    EXPECT_EQ(driver.getAttachedTextureCount(), 1u);
    // Without an image: a texture without GL object.
    driver.textureCalls.clear();
    const auto empty = driver.createTexture(nullptr, "empty", true);
    EXPECT_EQ(static_cast<CGLTexture*>(empty.get())->getGLName(), 0u);
    EXPECT_TRUE(driver.textureCalls.empty());
}

// The two GL actions the base itself performs for reloads, on a real context.
TEST_F(GLTexture, TheBaseMakesGLNamesAndRebindsTheLastUnitsTexture)
{
    testsupport::GlesContextOptions options;
    options.width = options.height = 4;
    REQUIRE_GLES_CONTEXT(context, options);
    // GL functions can be looked up only with a context current, so this comes after the context
    // is made.
    ASSERT_TRUE(detail::loadGLEntryPoints());
    const auto t = texture(image(ECF_R8G8B8A8, 2, 2));
    const auto boundName = [] {
        // Starts at -1 so that a query that wrote nothing cannot pass for 0, the answer when no
        // texture is bound.
        GLint name = -1;
        detail::gl().glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return name;
    };
    {
        testsupport::GLCallCounter counter;
        // Qualified: the recording driver's own fakes stand aside.
        driver.CCommonGLDriverBase::generateTextureName(t.get());
        EXPECT_NE(t->getGLName(), 0u);
        // This one is the recording driver's version. It makes no GL call but notes the texture on
        // the last unit, which is where the rebinding below finds it. Hence just two GL calls are
        // counted.
        driver.copyTexture(t.get(), true);
        driver.CCommonGLDriverBase::rebindLastUnitTexture();
        EXPECT_EQ(counter.calls(), (Calls{"glGenTextures", "glBindTexture"}));
    }
    EXPECT_EQ(boundName(), static_cast<GLint>(t->getGLName()));
    // GL treats a generated name as a texture only after its first bind, so this also confirms
    // that the rebinding reached GL.
    EXPECT_TRUE(detail::gl().glIsTexture(t->getGLName()));

    // Once the unit forgot the texture, the rebinding binds none.
    const GLuint name = t->getGLName();
    t->unload();
    driver.CCommonGLDriverBase::rebindLastUnitTexture();
    EXPECT_EQ(boundName(), 0);
    detail::gl().glDeleteTextures(1, &name);
}

}  // namespace
