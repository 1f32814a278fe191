// The OpenGL ES 1.1 driver on Mesa: creation and refusal, the limits and feature flags it
// derives from the context (also from faked extension strings and unit counts), and the
// operations GL ES 1.1 lacks.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "Gles1TestSupport.h"
#include "talvek/IDevice.h"
#include "talvek/video/gl/GLDriverFactories.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace gles1test {
namespace {

using GetIntegerv = decltype(talvek::video::detail::SGLEntryPoints::glGetIntegerv);

using gldrivertest::fakeVersion;
using gldrivertest::g_fakeVersion;

// The answer fakeUnits gives for GL_MAX_TEXTURE_UNITS. It must be set before a driver is made
// under the override, since the driver settles its unit count at creation.
GLint g_fakeUnits = 0;

// Takes the place of glGetIntegerv, so it keeps that signature and the GL calling convention. It
// changes one answer and passes on the rest, so the driver still sees the real limits of the
// context.
void GL_APIENTRY fakeUnits(GLenum name, GLint* out)
{
    if (name == GL_MAX_TEXTURE_UNITS) {
        *out = g_fakeUnits;
        return;
    }
    // Goes through the saved original: a call by way of gl() would come back here while the
    // override is installed.
    testsupport::GLEntryOverride<GetIntegerv>::original()(name, out);
}

// Compares whole blank-separated words. A substring search would also find a name that is only the
// start of a longer one, as "GL_OES_texture" is of "GL_OES_texture_npot". An empty list gives
// false.
bool hasExtension(const std::string& extensions, const std::string& name)
{
    std::istringstream words(extensions);
    std::string word;
    while (words >> word)
        if (word == name)
            return true;
    return false;
}

TEST(Gles1Driver, InitialisesOnAnEs11ContextWithMesasLimitsAndFlags)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    EXPECT_EQ(driver->getDriverType(), EDT_OGLES1);
    EXPECT_EQ(driver->getColorFormat(), ECF_R8G8B8);
    EXPECT_LT(driver->getGLVersion(), 200u);
    // Four is the driver's upper limit, as the test with faked unit counts shows, so this needs a
    // context that offers at least four units.
    EXPECT_EQ(driver->getTextureUnitCount(), 4u);
    EXPECT_EQ(driver->getMaxUserClipPlanes(), 6u);
    EXPECT_EQ(driver->getHardwareLightCount(), glInteger(GL_MAX_LIGHTS));

    const std::string extensions = context.glString(GL_EXTENSIONS);
    // These bits are expected whatever the context offers. The conditions below add the others
    // from the real extension string and stencil depth, so the test does not depend on how Mesa
    // was built.
    std::uint32_t expected = 0x1 | 0x2 | 0x10 | 0x1000;
    // One extension brings both bits. 0x800 is the one the pixel test reads to learn whether a
    // driver uses frame-buffer objects.
    if (hasExtension(extensions, "GL_OES_framebuffer_object"))
        expected |= 0x4 | 0x800;
    if (glInteger(GL_STENCIL_BITS) > 0)
        expected |= 0x8;
    if (hasExtension(extensions, "GL_OES_texture_npot"))
        expected |= 0x20;
    if (hasExtension(extensions, "GL_OES_texture_cube_map"))
        expected |= 0x100;
    if (hasExtension(extensions, "GL_EXT_texture_filter_anisotropic"))
        expected |= 0x20000;
    const bool subtract = hasExtension(extensions, "GL_OES_blend_subtract") ||
                          hasExtension(extensions, "GL_EXT_blend_minmax");
    if (subtract)
        expected |= 0x40000;
    // Separate blend functions count unless subtraction is there without separate equations. With
    // GL_OES_blend_subtract and GL_OES_blend_func_separate alone, the second operand is (false ||
    // false) and the bit stays clear.
    if (hasExtension(extensions, "GL_OES_blend_func_separate") &&
        (!subtract || hasExtension(extensions, "GL_OES_blend_equation_separate")))
        expected |= 0x80000;
    // Mesa's own: the last name has no blank after it and is not taken.
    EXPECT_EQ(driver->getFeatureBits() & ~0x80u & ~0x200u, expected & ~0x80u & ~0x200u);
    // The comparison above masks 0x80 and 0x200 off both sides, so this test says nothing about
    // those two. The bits named here have to be clear.
    EXPECT_EQ(driver->getFeatureBits() & (0x200000u | 0x400000u), 0u);

    // What driverInit and restoreShadowState leave in GL.
    EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_TRUE(glEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(glInteger(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
    // GL starts with 0.2, 0.2, 0.2, 1 here, so four zeros show that the driver wrote the value.
    EXPECT_EQ(glFloats4(GL_LIGHT_MODEL_AMBIENT), (std::array<GLfloat, 4>{0, 0, 0, 0}));
    // GL's own defaults are a threshold of 1 and an attenuation of 1, 0, 0, so neither value
    // checked here can be left over from a fresh context.
    EXPECT_FLOAT_EQ(glFloat(GL_POINT_FADE_THRESHOLD_SIZE), 60.0f);
    GLfloat attenuation[3] = {};
    gl().glGetFloatv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
    EXPECT_FLOAT_EQ(attenuation[2], 10.01f);
    EXPECT_FALSE(glEnabled(GL_LIGHTING));
    EXPECT_FALSE(glEnabled(GL_FOG));
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Gles1Driver, TheFactoryGivesNullOnAnEs20ContextAndWithoutAContext)
{
    // Declared outside the inner block, so the engine outlives the context and is still there for
    // the second factory call.
    gldrivertest::SEngineScope engine;
    {
        REQUIRE_GLES_CONTEXT(context);
        EXPECT_EQ(createOpenGLES1Driver(nullptr), nullptr);
    }
    // The context is gone: none is current.
    EXPECT_EQ(createOpenGLES1Driver(nullptr), nullptr);
}

TEST(Gles1Driver, VersionStringsDecideWhetherTheContextIsTaken)
{
    struct Case {
        const char* Version;
        bool Taken;
        const char* Line;
    };
    // The logged line and the outcome are independent: 1.0 draws a warning and is taken, while 2.0
    // passes as "1.1 or better" and is refused all the same.
    const Case cases[] = {
        {"OpenGL ES-CM 1.1 Mesa", true, "    OpenGL|ES driver version is 1.1 or better."},
        {"OpenGL ES-CM 1.0", true, "    Warning: OpenGL|ES driver version is not 1.1 or better."},
        {"OpenGL ES 2.0", false, "    OpenGL|ES driver version is 1.1 or better."},
    };
    gldrivertest::SEngineScope engine;
    REQUIRE_GLES_CONTEXT(context, es1Options());
    testsupport::ScopedEngineLogger logger;
    for (const Case& c : cases) {
        g_fakeVersion = c.Version;
        testsupport::GLEntryOverride<GetString> version(gl().glGetString, fakeVersion);
        // A new capture for each version, so a line logged for one case cannot satisfy the next.
        testsupport::LogCapture log;
        // The driver lives only for this expression and is gone before the next version string is
        // installed.
        EXPECT_EQ(makeDriver() != nullptr, c.Taken) << c.Version;
        const std::vector<std::string> texts = log.texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.Line), texts.end()) << c.Version;
    }
}

TEST(Gles1Driver, FakeExtensionStringsSetTheFlagsOfAPhone)
{
    struct Case {
        // Each string ends in a blank because the driver takes a name only when a blank follows
        // it.
        const char* Extensions;
        // Bits named in neither Set nor Clear are not checked for that case.
        std::uint32_t Set;
        std::uint32_t Clear;
        bool SeparateBlendError;
    };
    const Case cases[] = {
        // A phone without frame buffers or blend equations.
        {"GL_OES_texture_npot ", 0x20, 0x4 | 0x800 | 0x40000 | 0x80000, false},
        {"GL_OES_framebuffer_object GL_OES_texture_cube_map ", 0x4 | 0x800 | 0x100, 0x40000, false},
        {"GL_OES_blend_subtract GL_OES_blend_func_separate ", 0x40000, 0x80000, true},
        {"GL_OES_blend_subtract GL_OES_blend_func_separate GL_OES_blend_equation_separate ",
         0x40000 | 0x80000, 0, false},
        {"GL_OES_blend_func_separate ", 0x80000, 0x40000, false},
        {"GL_EXT_blend_minmax GL_EXT_texture_filter_anisotropic ", 0x40000 | 0x20000, 0, false},
    };
    gldrivertest::SEngineScope engine;
    REQUIRE_GLES_CONTEXT(context, es1Options());
    testsupport::ScopedEngineLogger logger;
    const std::string error = "OpenGL|ES driver init";
    for (const Case& c : cases) {
        g_fakeExtensions = c.Extensions;
        testsupport::GLEntryOverride<GetString> extensions(gl().glGetString, fakeExtensions);
        testsupport::LogCapture log;
        const auto driver = makeDriver();
        ASSERT_TRUE(driver) << c.Extensions;
        EXPECT_EQ(driver->getFeatureBits() & c.Set, c.Set) << c.Extensions;
        EXPECT_EQ(driver->getFeatureBits() & c.Clear, 0u) << c.Extensions;
        // Counts the records instead of looking for one, so an error logged twice fails as well.
        int errors = 0;
        for (const testsupport::LogRecord& record : log.records())
            errors += record.text.find("separate blend func without separate blend equation not "
                                       "supported") != std::string::npos;
        EXPECT_EQ(errors, c.SeparateBlendError ? 1 : 0) << c.Extensions;
    }
}

TEST(Gles1Driver, TextureUnitsFollowGlMaxTextureUnitsUpToFour)
{
    struct Case {
        GLint Units;
        unsigned Used;
        bool Multitexture;
    };
    // Eight units are cut to four, two are used as they are, and one is used but clears the
    // multitexture bit 0x2.
    const Case cases[] = {{8, 4, true}, {2, 2, true}, {1, 1, false}};
    gldrivertest::SEngineScope engine;
    REQUIRE_GLES_CONTEXT(context, es1Options());
    for (const Case& c : cases) {
        g_fakeUnits = c.Units;
        testsupport::GLEntryOverride<GetIntegerv> units(gl().glGetIntegerv, fakeUnits);
        const auto driver = makeDriver();
        ASSERT_TRUE(driver);
        EXPECT_EQ(driver->getTextureUnitCount(), c.Used) << c.Units;
        EXPECT_EQ((driver->getFeatureBits() & 0x2) != 0, c.Multitexture) << c.Units;
        // Texture-coordinate generation above unit 0 needs multitexturing.
        driver->setTexGen(1, ETGT_SPHERE_MAP);
        // Unit 0 accepts its mode in every case, which shows that a refusal on unit 1 comes from
        // the missing multitexturing and not from setTexGen as a whole.
        driver->setTexGen(0, ETGT_SIMPLE_SPHERE_MAP);
        EXPECT_EQ(driver->getShadowState().TexEnv[1].TexGen,
                  c.Multitexture ? ETGT_SPHERE_MAP : ETGT_NONE)
            << c.Units;
        EXPECT_EQ(driver->getShadowState().TexEnv[0].TexGen, ETGT_SIMPLE_SPHERE_MAP);
    }
}

TEST(Gles1Driver, WhatGlEs11LacksMakesNoGlCall)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    // Read from the driver because it depends on the context's extensions; both outcomes are
    // covered below.
    const bool equations = (driver->getFeatureBits() & 0x40000) != 0;
    // Starts after the driver exists, so the calls made while creating it are not counted.
    testsupport::GLCallCounter counter;
    const SColor before = driver->getBlendColor();
    driver->setBlendColor(SColor(1, 2, 3, 4));
    EXPECT_EQ(driver->getBlendColor().color, before.color);
    EXPECT_FALSE(driver->swapBuffers(0));
    EXPECT_EQ(counter.total(), 0u);

    // No reset is needed before this call: the total was just checked to be zero, so whatever is
    // counted now comes from here.
    driver->setBlendEquation(EBE_SUBTRACT);
    if (equations) {
        EXPECT_EQ(counter.count("glBlendEquationOES"), 1u);
        EXPECT_EQ(driver->getBlendEquation(), EBE_SUBTRACT);
    } else {
        EXPECT_EQ(counter.total(), 0u);
    }

    // Drops a possible glBlendEquationOES from the count. With 1 instead of 0, swapBuffers clears
    // once, yet it still returns false.
    counter.reset();
    EXPECT_FALSE(driver->swapBuffers(1));
    EXPECT_EQ(counter.count("glClear"), 1u);
}

TEST(Gles1Driver, WithoutTheBlendEquationFlagEquationsAreIgnored)
{
    gldrivertest::SEngineScope engine;
    REQUIRE_GLES_CONTEXT(context, es1Options());
    // Leaves out both extensions that bring blend equations, which forces the path the test above
    // takes only if the real context lacks them.
    g_fakeExtensions = "GL_OES_texture_npot ";
    testsupport::GLEntryOverride<GetString> extensions(gl().glGetString, fakeExtensions);
    const auto driver = makeDriver();
    ASSERT_TRUE(driver);
    testsupport::GLCallCounter counter;
    driver->setBlendEquation(EBE_SUBTRACT);
    EXPECT_EQ(counter.total(), 0u);
    // The getter keeps reporting what GL really uses, not the equation that was asked for.
    EXPECT_EQ(driver->getBlendEquation(), EBE_ADD);
}

TEST(Gles1Driver, PointSizeReachesGl)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    driver->setPointSize(7.0f);
    EXPECT_FLOAT_EQ(glFloat(GL_POINT_SIZE), 7.0f);
    // Changes GL behind the driver's back. The shadow state still says 7, so restoreShadowState
    // has to send the value again even though it looks unchanged to the driver.
    gl().glPointSize(1.0f);
    driver->restoreShadowState();
    EXPECT_FLOAT_EQ(glFloat(GL_POINT_SIZE), 7.0f);
}

TEST(Gles1Driver, ADeviceOfTypeOneFallsBackToItOnAnEs11Context)
{
    gldrivertest::SEngineScope engine;
    REQUIRE_GLES_CONTEXT(context, es1Options());
    testsupport::LogCapture log;
    const auto device = testsupport::adopt(createDevice(
        EDT_OGLES_BEST, core::dimension2d<int>(800, 480), 16, false, false, false, nullptr));
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->getVideoDriver());
    EXPECT_EQ(device->getVideoDriver()->getDriverType(), EDT_OGLES1);
    const std::vector<std::string> texts = log.texts();
    // The ES 2 factory is tried first and refuses this context after its version line; only then
    // does the ES 1 factory run, which logs the same version line again.
    const std::vector<std::string> expected = {
        "video::createOpenGLES2Driver()", "    OpenGL|ES driver version is 1.1 or better.",
        "video::createOpenGLES2Driver() failed!", "video::createOpenGLES1Driver()",
        "    OpenGL|ES driver version is 1.1 or better."};
    auto at = std::find(texts.begin(), texts.end(), expected[0]);
    ASSERT_NE(at, texts.end());
    // Keeps the range built below inside the log. Comparing one unbroken run also fails if any
    // other line slips in between.
    ASSERT_GE(std::size_t(texts.end() - at), expected.size());
    EXPECT_EQ(std::vector<std::string>(at, at + std::ptrdiff_t(expected.size())), expected);
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "video::createOpenGLES1Driver() failed!"),
              texts.end());
}

}  // namespace
}  // namespace gles1test
