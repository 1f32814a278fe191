// Render targets of the common GL driver: texture and render-buffer targets, the screen target,
// the flip while a texture target is bound, refusals and the lost context.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GLDriverTestSupport.h"
#include "talvek/video/IMultipleRenderTarget.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/CTestTexture.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

using namespace gldrivertest;
using testsupport::GLCallCounter;
using Target = IMultipleRenderTarget;

namespace {

// A texture of the driver over a GL texture the test makes.
boost::intrusive_ptr<CGLTexture> makeTexture(CES2DriverUnderTest& driver, int width, int height,
                                             GLenum format = GL_RGBA)
{
    // Texture objects start without a reference.
    boost::intrusive_ptr<CGLTexture> texture(new (memory::EMH_DEFAULT)
                                                 CGLTexture("target", nullptr, format, &driver));
    GLuint name = 0;
    gl().glGenTextures(1, &name);
    gl().glBindTexture(GL_TEXTURE_2D, name);
    gl().glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                      nullptr);
    // The texture has level 0 only. GL's default minification filter expects a full mip chain, and
    // with it the texture would be incomplete when sampled.
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl().glBindTexture(GL_TEXTURE_2D, 0);
    // The texture object took no part in the glTexImage2D call above, so its name, size and
    // formats are set by hand to match. Render targets report their size and pixel format from
    // these values.
    texture->setGLName(name);
    texture->setOriginalSize(core::dimension2d<int>(width, height));
    texture->setGLFormats(format, format, GL_UNSIGNED_BYTE);
    return texture;
}

// Asks about whichever frame buffer is bound now, so the target under test has to be bound or
// pushed first.
bool framebufferComplete()
{
    return gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Reads from the bound frame buffer and packs red into the top byte and alpha into the lowest: the
// bytes 0, 255, 0, 255 come back as 0x00FF00FF.
std::uint32_t readPixel(int x, int y)
{
    std::uint8_t rgba[4] = {};
    gl().glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return std::uint32_t(rgba[0]) << 24 | std::uint32_t(rgba[1]) << 16 |
           std::uint32_t(rgba[2]) << 8 | rgba[3];
}

// A pixel of a texture, read through a frame buffer of the test's own.
std::uint32_t texturePixel(const CGLTexture& texture, int x, int y)
{
    GLuint framebuffer = 0;
    gl().glGenFramebuffers(1, &framebuffer);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                texture.getGLName(), 0);
    const std::uint32_t pixel = readPixel(x, y);
    // Leaves frame buffer 0 bound, not the one found on entry, so this is called after the render
    // target has been popped.
    gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl().glDeleteFramebuffers(1, &framebuffer);
    return pixel;
}

// The cast is unchecked: it holds for what createRenderTarget and createMultipleRenderTarget
// return. Results of createRenderBuffer are cast to IRenderBuffer instead.
Target& multiple(const boost::intrusive_ptr<IRenderTarget>& target)
{
    return static_cast<Target&>(*target);
}

TEST(GLRenderTarget, TextureTargetRendersAndTheScreenComesBackUnchanged)
{
    REQUIRE_GL_DRIVER(context, driver);
    core::CMatrix4<float> projection;
    // Sixteen different values, 0.1 up to 3.85, so that an element which is moved, negated or
    // rounded on the way to the texture target and back shows in the comparison below.
    for (int i = 0; i < 16; ++i)
        projection[i] = float(i) * 0.25f + 0.1f;
    driver->setTransform(ETS_PROJECTION, projection);
    boost::intrusive_ptr<CGLTexture> texture = makeTexture(*driver, 64, 32);
    boost::intrusive_ptr<IRenderTarget> target = driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->getSize(), core::dimension2d<int>(64, 32));
    EXPECT_EQ(multiple(target).getPixelFormat(), texture->getColorFormat());

    driver->pushRenderTarget(target);
    EXPECT_TRUE(framebufferComplete());
    EXPECT_TRUE(driver->getFlipFlag());
    // The flip mirrors the image and with it the winding of every triangle, so GL has to be told
    // the opposite front face for culling to keep the same sides.
    EXPECT_EQ(glInteger(GL_FRONT_FACE), GL_CW);
    EXPECT_EQ(glIntegers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 64, 32}));
    driver->setClearColor(SColor(255, 0, 0, 255));
    driver->clearBuffers(1);
    // The corner furthest from the origin of a 64 x 32 target, so the clear must have covered its
    // full size and not a smaller scissored area.
    EXPECT_EQ(readPixel(63, 31), 0xFF0000FFu);

    driver->popRenderTarget();
    EXPECT_FALSE(driver->getFlipFlag());
    EXPECT_EQ(glInteger(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(glInteger(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(glIntegers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 800, 480}));
    // Compares all 64 bytes, sixteen floats, bit for bit: undoing the flip has to give back the
    // exact projection, not one that differs by rounding.
    EXPECT_EQ(std::memcmp(driver->getTransform(ETS_PROJECTION).pointer(), projection.pointer(), 64),
              0);
    EXPECT_EQ(driver->getFrontFace(), EFW_COUNTERCLOCKWISE);

    // The texture holds what was rendered into it.
    EXPECT_EQ(texturePixel(*texture, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLRenderTarget, AnAssembledTargetIsNotAssembledAgain)
{
    REQUIRE_GL_DRIVER(context, driver);
    boost::intrusive_ptr<CGLTexture> texture = makeTexture(*driver, 16, 16);
    boost::intrusive_ptr<IRenderTarget> target = driver->createRenderTarget(texture, 0);
    // The projection's inverse (bit 14) is made anew after each projection set.
    constexpr unsigned PROJECTION_INVERSE = 3 + 14;
    // Asking for the inverse computes it and clears its dirty bit. The bit found set after the
    // bind therefore comes from the flip changing the projection, not from the initial state.
    driver->getTransformForShader(PROJECTION_INVERSE);
    target->bind();
    EXPECT_NE(driver->getDerivedMatrixDirtyWord() & 1u << 14, 0u);
    driver->getTransformForShader(PROJECTION_INVERSE);
    // Made after the first bind, so the counts below belong to the second one alone.
    GLCallCounter counter;
    target->bind();
    EXPECT_EQ(counter.count("glFramebufferTexture2D"), 0u);
    EXPECT_EQ(counter.count("glCheckFramebufferStatus"), 0u);
    // Binding the same target again still issues the GL bind; what is saved is the attaching and
    // the completeness check.
    EXPECT_EQ(counter.count("glBindFramebuffer"), 1u);
    // Flipped once: the second bind leaves the winding and the projection alone.
    EXPECT_EQ(counter.count("glFrontFace"), 0u);
    EXPECT_EQ(driver->getDerivedMatrixDirtyWord() & 1u << 14, 0u);
}

TEST(GLRenderTarget, MipLevelsAttachAtTheirSize)
{
    REQUIRE_GL_DRIVER(context, driver);
    boost::intrusive_ptr<CGLTexture> texture = makeTexture(*driver, 64, 16);
    boost::intrusive_ptr<IRenderTarget> target = driver->createMultipleRenderTarget();
    // Each side is halved three times: 64 becomes 8 and 16 becomes 2. The target is not bound
    // here, so level 3 need not exist in the GL texture.
    EXPECT_TRUE(multiple(target).addTarget(Target::EAT_COLOR, texture.get(), 3));
    EXPECT_EQ(target->getSize(), core::dimension2d<int>(8, 2));
    boost::intrusive_ptr<IRenderTarget> tiny = driver->createMultipleRenderTarget();
    // The mip chain of a 64 x 16 texture ends with 1 x 1 at level 6. A level far beyond that must
    // still give a side of 1, never 0.
    EXPECT_TRUE(multiple(tiny).addTarget(Target::EAT_COLOR, texture.get(), 40));
    EXPECT_EQ(tiny->getSize(), core::dimension2d<int>(1, 1));
}

TEST(GLRenderTarget, PartsThatDoNotFitAreRefused)
{
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GL_DRIVER(context, driver);
    boost::intrusive_ptr<IRenderTarget> target = driver->createMultipleRenderTarget();
    Target& mrt = multiple(target);
    EXPECT_FALSE(mrt.addTarget(Target::EAT_COLOR, static_cast<ITexture*>(nullptr), 0));
    testsupport::CTestTexture foreign;
    // A texture that is not the GL driver's own class has no GL name to attach and is refused,
    // like the null above.
    EXPECT_FALSE(mrt.addTarget(Target::EAT_COLOR, &foreign, 0));

    std::vector<boost::intrusive_ptr<CGLTexture>> textures;
    // The overflow check below uses textures[maximum], so five textures serve a driver that
    // reports at most four colour attachments.
    for (int i = 0; i < 5; ++i)
        textures.push_back(makeTexture(*driver, 16, 16));
    // The first part settles what later ones must match: a GL_RGB texture is then refused as a
    // second colour, and a 32 x 16 one is refused even as depth.
    EXPECT_TRUE(mrt.addTarget(Target::EAT_COLOR, textures[0].get(), 0));
    boost::intrusive_ptr<CGLTexture> otherFormat = makeTexture(*driver, 16, 16, GL_RGB);
    EXPECT_FALSE(mrt.addTarget(Target::EAT_COLOR, otherFormat.get(), 0));
    boost::intrusive_ptr<CGLTexture> otherSize = makeTexture(*driver, 32, 16);
    EXPECT_FALSE(mrt.addTarget(Target::EAT_DEPTH, otherSize.get(), 0));
    // An attachment type that is neither colour nor depth is refused, although the texture itself
    // would fit.
    EXPECT_FALSE(mrt.addTarget(Target::E_ATTACHMENT_TYPE(3), textures[1].get(), 0));

    const unsigned maximum = driver->getMaxColorAttachments();
    // Starts at 1 because textures[0] already holds the first slot. The refused parts in between
    // took none, so the slots are exactly full after this loop.
    for (unsigned i = 1; i < maximum; ++i)
        EXPECT_TRUE(mrt.addTarget(Target::EAT_COLOR, textures[i].get(), 0)) << i;
    // The texture overflow is an error, the render-buffer one a warning.
    os::Printer::setLogLevel(ELL_ERROR);
    testsupport::LogCapture log;
    EXPECT_FALSE(mrt.addTarget(Target::EAT_COLOR, textures[maximum].get(), 0));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Color attachment overflow!"}));

    boost::intrusive_ptr<IRenderTarget> buffers = driver->createMultipleRenderTarget();
    std::vector<boost::intrusive_ptr<IRenderTarget>> colors;
    // One buffer more than there are slots; the last is the one that overflows.
    for (unsigned i = 0; i <= maximum; ++i)
        colors.push_back(driver->createRenderBuffer(core::dimension2d<int>(8, 8), ECF_R5G6B5));
    for (unsigned i = 0; i < maximum; ++i)
        EXPECT_TRUE(multiple(buffers).addTarget(Target::EAT_COLOR,
                                                static_cast<IRenderBuffer*>(colors[i].get())));
    // Drops the texture overflow's message, so the count of zero below speaks for the
    // render-buffer refusal only.
    log.clear();
    EXPECT_FALSE(multiple(buffers).addTarget(Target::EAT_COLOR,
                                             static_cast<IRenderBuffer*>(colors[maximum].get())));
    EXPECT_EQ(log.count(), 0u);
    // The same refused call is repeated with warnings let through. Silent at the error level and
    // logged at this one, the message must be a warning.
    os::Printer::setLogLevel(ELL_WARNING);
    EXPECT_FALSE(multiple(buffers).addTarget(Target::EAT_COLOR,
                                             static_cast<IRenderBuffer*>(colors[maximum].get())));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Color attachment overflow!"}));
    EXPECT_FALSE(multiple(buffers).addTarget(Target::E_ATTACHMENT_TYPE(3),
                                             static_cast<IRenderBuffer*>(colors[0].get())));
    // With two arguments the call takes the render-buffer overload, so this covers a null buffer;
    // the null at the top of the test covered the texture overload.
    EXPECT_FALSE(multiple(buffers).addTarget(Target::EAT_DEPTH, nullptr));
}

TEST(GLRenderTarget, RemovingAColourAttachmentMovesTheLastIntoItsSlot)
{
    REQUIRE_GL_DRIVER(context, driver);
    // ES 2.0 itself promises a single colour attachment, so a context with fewer than three is
    // valid and the test has nothing to move there.
    if (driver->getMaxColorAttachments() < 3)
        GTEST_SKIP() << "fewer than three colour attachments";
    boost::intrusive_ptr<IRenderTarget> target = driver->createMultipleRenderTarget();
    // The concrete class is needed for getColorCount and getColorTexture.
    auto& mrt = static_cast<CES2DriverUnderTest::CRenderTarget&>(*target);
    std::vector<boost::intrusive_ptr<CGLTexture>> textures;
    for (int i = 0; i < 3; ++i) {
        textures.push_back(makeTexture(*driver, 8, 8));
        ASSERT_TRUE(mrt.addTarget(Target::EAT_COLOR, textures.back().get(), 0));
    }
    // The slots hold textures 0, 1, 2 before the call and 2, 1 after it. The gap is filled from
    // the end, so the order of the attachments is not kept, and slot 2 reads as null.
    EXPECT_TRUE(mrt.removeTarget(Target::EAT_COLOR, 0));
    EXPECT_EQ(mrt.getColorCount(), 2u);
    EXPECT_EQ(mrt.getColorTexture(0), textures[2].get());
    EXPECT_EQ(mrt.getColorTexture(1), textures[1].get());
    EXPECT_EQ(mrt.getColorTexture(2), nullptr);
    // Out of range: nothing changes.
    EXPECT_TRUE(mrt.removeTarget(Target::EAT_COLOR, 2));
    EXPECT_TRUE(mrt.removeTarget(Target::EAT_COLOR, 1000));
    EXPECT_EQ(mrt.getColorCount(), 2u);
    // Removing a depth part that was never attached, or a part of an unknown type, also reports
    // success and leaves the colours alone.
    EXPECT_TRUE(mrt.removeTarget(Target::EAT_DEPTH, 0));
    EXPECT_TRUE(mrt.removeTarget(Target::E_ATTACHMENT_TYPE(7), 0));
    EXPECT_EQ(mrt.getColorCount(), 2u);
    textures.clear();
    // The target still holds its two textures.
    EXPECT_NE(mrt.getColorTexture(0), nullptr);
}

TEST(GLRenderTarget, RenderBufferTargetWithDepthDrawsTestedGeometry)
{
    REQUIRE_GL_DRIVER(context, driver);
    boost::intrusive_ptr<IRenderTarget> color =
        driver->createRenderBuffer(core::dimension2d<int>(32, 32), ECF_R8G8B8A8);
    boost::intrusive_ptr<IRenderTarget> depth =
        driver->createRenderBuffer(core::dimension2d<int>(32, 32), ECF_D16);
    ASSERT_TRUE(color && depth);
    boost::intrusive_ptr<IRenderTarget> target = driver->createMultipleRenderTarget();
    ASSERT_TRUE(
        multiple(target).addTarget(Target::EAT_COLOR, static_cast<IRenderBuffer*>(color.get())));
    ASSERT_TRUE(
        multiple(target).addTarget(Target::EAT_DEPTH, static_cast<IRenderBuffer*>(depth.get())));
    EXPECT_EQ(multiple(target).getPixelFormat(), ECF_R8G8B8A8);
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    driver->pushRenderTarget(target);
    // An incomplete frame buffer would have been logged during the push, so silence means that the
    // colour and depth buffers were accepted together.
    EXPECT_EQ(log.count(), 0u);
    EXPECT_TRUE(framebufferComplete());
    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->clearBuffers(1 | 2);
    // Read before the pop: a render buffer has no texture to look at later, and readPixel sees
    // only the bound frame buffer.
    EXPECT_EQ(readPixel(5, 5), 0x0000FFFFu);
    driver->popRenderTarget();
}

TEST(GLRenderTarget, IncompleteFrameBufferIsLoggedOnce)
{
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GL_DRIVER(context, driver);
    // Nothing is attached, which GL reports as a missing attachment. The two binds below leave one
    // text, so a target that failed is not reported again on each bind.
    boost::intrusive_ptr<IRenderTarget> target = driver->createMultipleRenderTarget();
    testsupport::LogCapture log;
    target->bind();
    target->bind();
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Some attachments are missing"}));
}

TEST(GLRenderTarget, RenderBuffersNeedAFormatGLRendersInto)
{
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GL_DRIVER(context, driver);
    testsupport::LogCapture log;
    // A block-compressed format cannot be rendered into, so there is no GL format to choose. The
    // refusal logs the number of the colour format.
    EXPECT_FALSE(driver->createRenderBuffer(core::dimension2d<int>(8, 8), ECF_DXT1));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"CCommonGLDriver::createRenderBuffer: no "
                                                     "render-buffer format for 13"}));
    // Without this bit the driver does without frame buffer objects. ECF_R5G6B5, which other tests
    // here create successfully, is then refused as well.
    driver->m_featureBits &= ~0x800u;
    EXPECT_FALSE(driver->createRenderBuffer(core::dimension2d<int>(8, 8), ECF_R5G6B5));
}

TEST(GLRenderTarget, WithoutFrameBufferObjectsUnbindCopiesTheBackBuffer)
{
    REQUIRE_GL_DRIVER(context, driver);
    boost::intrusive_ptr<CGLTexture> texture = makeTexture(*driver, 16, 16);
    // The target and the buffer are both made while the feature bit is still set, since
    // createRenderBuffer returns null without it.
    boost::intrusive_ptr<IRenderTarget> target = driver->createRenderTarget(texture, 0);
    boost::intrusive_ptr<IRenderTarget> buffer =
        driver->createRenderBuffer(core::dimension2d<int>(16, 16), ECF_R5G6B5);
    driver->m_featureBits &= ~0x800u;
    EXPECT_FALSE(
        multiple(target).addTarget(Target::EAT_DEPTH, static_cast<IRenderBuffer*>(buffer.get())));
    driver->setClearColor(SColor(0, 255, 0, 255));
    GLCallCounter counter;
    driver->pushRenderTarget(target);
    // No frame buffer is bound by the push, so the clear below lands in the back buffer and the
    // pop has to carry the pixels over.
    EXPECT_EQ(counter.count("glBindFramebuffer"), 0u);
    driver->clearBuffers(1);
    driver->popRenderTarget();
    EXPECT_EQ(counter.count("glCopyTexSubImage2D"), 1u);
    // The copy needs the texture bound in GL. The driver's own record must name it too, or a later
    // bind could be skipped or repeated wrongly.
    EXPECT_EQ(driver->getBoundTexture(driver->getLastTextureUnit()), texture.get());

    // The helper calls GL directly. Only the driver's feature bit was cleared, so the context
    // still has frame buffer objects to read the texture with.
    EXPECT_EQ(texturePixel(*texture, 3, 3), 0x00FF00FFu);
}

TEST(GLRenderTarget, AfterALostContextTheTargetIsAssembledAgain)
{
    REQUIRE_GL_DRIVER(context, driver);
    boost::intrusive_ptr<IRenderTarget> color =
        driver->createRenderBuffer(core::dimension2d<int>(8, 8), ECF_R5G6B5);
    boost::intrusive_ptr<IRenderTarget> target = driver->createMultipleRenderTarget();
    ASSERT_TRUE(
        multiple(target).addTarget(Target::EAT_COLOR, static_cast<IRenderBuffer*>(color.get())));
    target->bind();
    // target->bind() went round the render target stack, so the current target is still the
    // screen; binding it puts the screen back before the context is lost.
    driver->getCurrentRenderTarget()->bind();
    ASSERT_TRUE(context.loseContext());
    ASSERT_TRUE(driver->reinitDriver());
    GLCallCounter counter;
    target->bind();
    // The first bind after the reinit makes both the frame buffer and the attached render buffer
    // anew, because the old ones went with the context.
    EXPECT_EQ(counter.count("glGenFramebuffers"), 1u);
    EXPECT_EQ(counter.count("glGenRenderbuffers"), 1u);
    // The old name must be forgotten, not deleted: in the new context the same number may belong
    // to another object.
    EXPECT_EQ(counter.count("glDeleteFramebuffers"), 0u);
    EXPECT_TRUE(framebufferComplete());
}

}  // namespace
