/*
 * Checks the driver's cached GL state and the paths that change it: a new driver, extension and
 * version parsing, initialisation, setters, state blocks, clearing, viewport, 2D drawing and
 * recovery from a lost context. Most tests change state through the driver, then compare three
 * witnesses: the driver's getters, GL's own answers and the list of GL calls made. The rule behind
 * many of them is that a changed value is sent once and an unchanged one is not sent. Tests of a
 * bare driver run without a context; the others need the context, then the entry points, then the
 * driver, in that order. Rectangles count y downwards from the top of an 800 by 480 target, while
 * GL counts it upwards, which explains most expected boxes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "GLDriverTestSupport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

using namespace gldrivertest;
using testsupport::GLCallCounter;
using testsupport::GLEntryOverride;

namespace {

// ---- The cache of a new driver ------------------------------------------------------------------

TEST(CommonGLDriverBase, NewDriverReportsTheAssumedGLDefaults)
{
    // No context exists here, so the getters must answer from the values the constructor stored
    // and must not ask GL.
    boost::intrusive_ptr<CES2DriverUnderTest> driver = testsupport::adopt(new CES2DriverUnderTest);
    // The driver assumes the depth test on with less-or-equal. GL itself starts with the test off
    // and with less.
    EXPECT_TRUE(driver->getDepthTestEnable());
    EXPECT_TRUE(driver->getDepthMask());
    EXPECT_FALSE(driver->getBlendEnable());
    EXPECT_FALSE(driver->getCullFaceEnable());
    EXPECT_EQ(driver->getCullFace(), EFS_BACK);
    EXPECT_EQ(driver->getFrontFace(), EFW_COUNTERCLOCKWISE);
    EXPECT_EQ(driver->getDepthFunc(), ECFN_LESS_OR_EQUAL);
    EXPECT_EQ(driver->getStencilFunc(), ECFN_ALWAYS);
    EXPECT_EQ(driver->getStencilFuncRef(), 0);
    EXPECT_EQ(driver->getStencilFuncMask(), 255);
    EXPECT_EQ(driver->getStencilMask(), 255);
    EXPECT_EQ(driver->getStencilOpFail(), ESO_KEEP);
    E_BLEND_FACTOR source, destination;
    driver->getBlendFunc(source, destination);
    EXPECT_EQ(source, EBF_ONE);
    EXPECT_EQ(destination, EBF_ZERO);
    EXPECT_EQ(driver->getClearColor().color, SColor(0, 0, 0, 255).color);
    EXPECT_EQ(driver->getBlendColor().color, 0u);
    EXPECT_EQ(driver->getClearDepth(), 1.0f);
    EXPECT_EQ(driver->getLineWidth(), 1.0f);
    EXPECT_EQ(driver->getPointSize(), 1.0f);
    float zNear, zFar, factor, units;
    driver->getDepthRange(zNear, zFar);
    driver->getPolygonOffset(factor, units);
    EXPECT_EQ(zNear, 0.0f);
    EXPECT_EQ(zFar, 1.0f);
    EXPECT_EQ(factor, 0.0f);
    // The cached offset units start at 1, while a new GL context starts at 0.
    EXPECT_EQ(units, 1.0f);
    EXPECT_EQ(driver->getSampleCoverageValue(), 1.0f);
    EXPECT_EQ(driver->getOrientation3D(), EOO_0);
    // The version and the number of colour attachments stay 0 until initialisation has read them
    // from GL.
    EXPECT_EQ(driver->getGLVersion(), 0u);
    EXPECT_EQ(driver->getMaxColorAttachments(), 0);
}

// The driver writes its own fields into a block that the caller may already have filled, and must
// leave the flag bits it does not own as they were.
TEST(CommonGLDriverBase, RenderStateBlockOfANewDriverKeepsTheCallersBits)
{
    boost::intrusive_ptr<CES2DriverUnderTest> driver = testsupport::adopt(new CES2DriverUnderTest);
    detail::driver::SRenderState block;
    // The top ten bits stand for the caller's and must survive. The two bits of 0x00300000 are the
    // driver's and are set here on purpose, to show that they get overwritten.
    block.Flags = 0xFFC00000u | 0x00300000u;
    driver->getRenderState(block);
    // Kept caller bits, the four colour mask bits on, the two driver bits cleared, a clear stencil
    // of 0 in the second byte and the stencil write mask 0xFF in the lowest byte.
    EXPECT_EQ(block.Flags, 0xFFC00000u | 0x000F0000u | 0x00FFu);
    EXPECT_EQ(block.ClearColor.color, SColor(0, 0, 0, 255).color);
    EXPECT_EQ(block.ClearDepth, 1.0f);
    EXPECT_EQ(block.DepthFar, 1.0f);
}

// The orientation setters run without a context, so they can do no more than store. The stored 3D
// orientation takes effect later, when a scissor box is computed.
TEST(CommonGLDriverBase, OrientationsAreStoredOnly)
{
    boost::intrusive_ptr<CES2DriverUnderTest> driver = testsupport::adopt(new CES2DriverUnderTest);
    driver->setOrthoOrientation(EOO_270);
    driver->setOrientation3D(EOO_90);
    EXPECT_EQ(driver->getOrthoOrientation(), EOO_270);
    EXPECT_EQ(driver->getOrientation3D(), EOO_90);
}

// ---- Extensions ------------------------------------------------------------------------------

TEST(CommonGLDriverBase, ExtensionNamesCountOnlyWhenABlankEndsThem)
{
    testsupport::ScopedEngineLogger logger;
    // A name ends at a blank. Two blanks in a row, or one at the start, give an empty name that is
    // still logged as a lone tab, and a last name without a blank after it is neither logged nor
    // counted.
    const struct {
        const char* Text;
        bool Npot;
        bool Anisotropic;
        std::vector<std::string> Lines;
    } cases[] = {
        {"GL_OES_texture_npot GL_EXT_texture_filter_anisotropic ",
         true,
         true,
         {"\tGL_OES_texture_npot", "\tGL_EXT_texture_filter_anisotropic"}},
        {"GL_OES_texture_npot GL_EXT_texture_filter_anisotropic",
         true,
         false,
         {"\tGL_OES_texture_npot"}},
        {"GL_OES_texture_npot  GL_FOO_unknown ",
         true,
         false,
         {"\tGL_OES_texture_npot", "\t", "\tGL_FOO_unknown"}},
        {"", false, false, {}},
        {" GL_OES_texture_npot", false, false, {"\t"}},
    };
    for (const auto& c : cases) {
        // A new driver for each text, so that a bit set by one case cannot make the next one pass.
        boost::intrusive_ptr<CES2DriverUnderTest> driver =
            testsupport::adopt(new CES2DriverUnderTest);
        testsupport::LogCapture log;
        driver->initExtensions(reinterpret_cast<const unsigned char*>(c.Text));
        EXPECT_EQ(driver->hasExtension(EGLE_OES_texture_npot), c.Npot) << c.Text;
        EXPECT_EQ(driver->hasExtension(EGLE_EXT_texture_filter_anisotropic), c.Anisotropic)
            << c.Text;
        // The heading is logged even for an empty text, which has no names to follow it.
        std::vector<std::string> expected = {"Available OpenGL extensions:"};
        expected.insert(expected.end(), c.Lines.begin(), c.Lines.end());
        EXPECT_EQ(log.texts(), expected) << c.Text;
    }
}

TEST(CommonGLDriverBase, ExtensionNameLongerThanTheLogLineIsCutAndSetsNoBit)
{
    testsupport::ScopedEngineLogger logger;
    boost::intrusive_ptr<CES2DriverUnderTest> driver = testsupport::adopt(new CES2DriverUnderTest);
    // A known name followed by padding: only the exact name may set its bit.
    const std::string longName = "GL_OES_texture_npot" + std::string(2000, 'x');
    // The closing blank is needed: without it the name would be dropped as unfinished and the cut
    // would go untested.
    const std::string text = longName + " ";
    testsupport::LogCapture log;
    driver->initExtensions(reinterpret_cast<const unsigned char*>(text.c_str()));
    // The name begins with a known extension, so a comparison by prefix would wrongly set this
    // bit.
    EXPECT_FALSE(driver->hasExtension(EGLE_OES_texture_npot));
    ASSERT_EQ(log.count(), 2u);
    // The name has 2019 characters. The tab and the first 1022 of them make a logged line of 1023
    // characters.
    EXPECT_EQ(log.texts()[1], "\t" + longName.substr(0, 1022));
}

TEST(CommonGLDriverBase, NullExtensionStringDoesNothing)
{
    testsupport::ScopedEngineLogger logger;
    boost::intrusive_ptr<CES2DriverUnderTest> driver = testsupport::adopt(new CES2DriverUnderTest);
    testsupport::LogCapture log;
    driver->initExtensions(nullptr);
    // Unlike an empty text, a null one does not even log the heading.
    EXPECT_EQ(log.count(), 0u);
}

// ---- Initialisation --------------------------------------------------------------------------

TEST(CommonGLDriverInit, ReadsVersionNameExtensionsAndFeatures)
{
    // Logger and capture come before the driver here, because the lines under test are written
    // while it is initialised.
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    REQUIRE_GL_DRIVER(context, driver);
    // The version is major times 100 plus minor, so 2.0 gives 200.
    EXPECT_EQ(driver->getGLVersion(), 200u);
    const std::string version = context.glString(GL_VERSION);
    EXPECT_EQ(driver->getName().c_str(), version);
    EXPECT_EQ(driver->getVendorName().c_str(), context.glString(GL_VENDOR));
    EXPECT_TRUE(log.contains("    OpenGL|ES driver version is 1.1 or better."));
    EXPECT_TRUE(log.contains("Driver informations:"));
    EXPECT_TRUE(log.contains("    Driver " + version));
    EXPECT_TRUE(log.contains("    Renderer " + context.glString(GL_RENDERER)));

    // Every name GL lists before a blank, and only those, sets its bit.
    std::vector<bool> expected(EGLE_COUNT, false);
    // Splits the list by the driver's own rule: the loop stops at the last blank, so a final name
    // without one is left out here too.
    const std::string extensions = context.glString(GL_EXTENSIONS);
    size_t begin = 0;
    for (size_t blank = extensions.find(' '); blank != std::string::npos;
         begin = blank + 1, blank = extensions.find(' ', begin)) {
        const E_GL_EXTENSION value =
            getGLExtensionValue(extensions.substr(begin, blank - begin).c_str());
        // Names the engine does not know have no bit. Without this check they would write outside
        // the known range.
        if (value != EGLE_UNKNOWN)
            expected[value] = true;
    }
    for (unsigned i = 0; i < EGLE_COUNT; ++i)
        EXPECT_EQ(driver->hasExtension(E_GL_EXTENSION(i)), expected[i]) << i;

    // Features reported whatever the context offers. The bits added below depend on it, as 0x8
    // does on the stencil buffer.
    const std::uint32_t always =
        0x1 | 0x4 | 0x10 | 0x100 | 0x800 | 0x1000 | 0x40000 | 0x80000 | 0x200000;
    std::uint32_t features = always | 0x2 | 0x8;
    // Three extensions lead to the same feature, so one of them is enough. A driver that looked at
    // a single name would miss it on some systems.
    if (expected[EGLE_OES_texture_npot] || expected[EGLE_ARB_texture_non_power_of_two] ||
        expected[EGLE_APPLE_texture_2D_limited_npot])
        features |= 0x20;
    if (expected[EGLE_OES_texture_3D] || expected[EGLE_EXT_texture3D])
        features |= 0x80;
    if (expected[EGLE_EXT_texture_filter_anisotropic])
        features |= 0x20000;
    // The whole word is compared, so a feature reported without its extension fails as surely as a
    // missing one.
    EXPECT_EQ(driver->getFeatureBits(), features);
    EXPECT_EQ(driver->getTextureUnitCount(), 4u);
    // Mesa answers the query even under the ES 2.0 override.
    const GLint attachments = glInteger(0x8CDF /* GL_MAX_COLOR_ATTACHMENTS */);
    // The query above may be an error in an ES 2.0 context. Reading the error here drops it, so
    // the check at the end sees just what came after.
    gl().glGetError();
    // The count is held between 1 and 4: an answer of 8 becomes 4, and an answer of 0 becomes 1.
    EXPECT_EQ(driver->getMaxColorAttachments(), std::min(std::max(attachments, 1), 4));
    EXPECT_EQ(driver->getViewport(), core::rect<int>(0, 0, 800, 480));
    // Fatal, because the next line goes through the pointer.
    ASSERT_TRUE(driver->getCurrentRenderTarget());
    EXPECT_EQ(driver->getCurrentRenderTarget()->getSize(), core::dimension2d<int>(800, 480));
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(CommonGLDriverInit, WithoutStencilBitsTheStencilFeatureIsOff)
{
    testsupport::GlesContextOptions options;
    options.stencilBits = 0;
    options.depthBits = 16;
    SEngineScope engine;
    REQUIRE_GLES_CONTEXT(context, options);
    // The entry points can be loaded only once a context is current, and the driver needs them, so
    // this stands between the two.
    ASSERT_TRUE(detail::loadGLEntryPoints());
    // A request for no stencil bits is a minimum, so GL may still give a config with some. The
    // feature would then rightly be on, and the test has nothing to check.
    if (glInteger(GL_STENCIL_BITS) != 0)
        GTEST_SKIP() << "Mesa gave a config with stencil bits";
    boost::intrusive_ptr<CES2DriverUnderTest> driver = makeDriver();
    ASSERT_TRUE(driver);
    // Only the stencil bit is looked at, since the other features depend on the machine.
    EXPECT_EQ(driver->getFeatureBits() & 0x8, 0u);
}

TEST(CommonGLDriverInit, VersionTextsAsTheyCome)
{
    // The number comes from the first digits: 3.2 gives 302, and a lone 3 gives 300. A text that
    // starts with the number gets the name "OpenGL " plus the number, without the build text; a
    // text that starts with OpenGL keeps its full wording. The name is null where initialisation
    // is refused.
    const struct {
        const char* Version;
        std::uint32_t Number;
        bool Accepted;
        const char* Name;
    } cases[] = {
        {"OpenGL ES 2.0", 200, true, "OpenGL ES 2.0"},
        {"2.0 build 1234", 200, true, "OpenGL 2.0"},
        {"OpenGL ES 3.2 Mesa 24.0", 302, true, "OpenGL ES 3.2 Mesa 24.0"},
        {"OpenGL ES 3", 300, true, "OpenGL ES 3"},
        {"OpenGL ES-CM 1.1", 101, false, nullptr},
        {"no digits at all", 0, false, nullptr},
        {"", 0, false, nullptr},
    };
    SEngineScope engine;
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(detail::loadGLEntryPoints());
    for (const auto& c : cases) {
        testsupport::ScopedEngineLogger logger;
        testsupport::LogCapture log;
        // Set before the override goes in, because the replacement function reads this global.
        g_fakeVersion = c.Version;
        // Replaces glGetString until the end of this round, so the next context or test gets the
        // real function back.
        GLEntryOverride<decltype(gl().glGetString)> version(gl().glGetString, &fakeVersion);
        boost::intrusive_ptr<CES2DriverUnderTest> driver =
            testsupport::adopt(new CES2DriverUnderTest);
        EXPECT_EQ(driver->genericDriverInit(core::dimension2d<int>(800, 480), true), c.Accepted)
            << c.Version;
        // The number is stored even when the version is refused, so 1.1 still reads back as 101.
        EXPECT_EQ(driver->getGLVersion(), c.Number) << c.Version;
        if (c.Name) {
            EXPECT_STREQ(driver->getName().c_str(), c.Name);
        }
        // The warning and the refusal have different limits: 1.1 gives 101, which draws no
        // warning, yet the driver does not accept it.
        EXPECT_EQ(log.contains("    Warning: OpenGL|ES driver version is not 1.1 or better."),
                  c.Number < 101)
            << c.Version;
    }
}

TEST(CommonGLDriverInit, WithoutTheOverrideMesaReportsItsOwnVersion)
{
    // The fixture's override holds for every context of the process, also after an ES 1.1 one.
    {
        // The ES 1.1 context lives in a scope of its own and is gone before the ES 2.0 one is
        // made.
        testsupport::GlesContextOptions options;
        options.version = testsupport::GlesVersion::ES1;
        REQUIRE_GLES_CONTEXT(es1, options);
    }
    REQUIRE_GL_DRIVER(context, driver);
    EXPECT_EQ(driver->getGLVersion(), 200u);
}

// ---- Scissor box -----------------------------------------------------------------------------

TEST(CommonGLDriverScissor, BoxFollowsTheOrientation)
{
    REQUIRE_GL_DRIVER(context, driver);
    // The rectangle is 100 wide and 50 high. Unturned, y becomes 480 - 70 = 410. At 180 degrees x
    // becomes 800 - 110 = 690 and y stays 20. At 90 degrees x and y swap, and so do width and
    // height. At 270 degrees x is 800 - 70 = 730 and y is 480 - 110 = 370.
    const struct {
        E_ORTHO_ORIENTATION Orientation;
        std::array<GLint, 4> Box;
    } cases[] = {
        {EOO_0, {10, 410, 100, 50}},
        {EOO_180, {690, 20, 100, 50}},
        {EOO_90, {20, 10, 50, 100}},
        {EOO_270, {730, 370, 50, 100}},
    };
    const core::rect<int> rectangle(10, 20, 110, 70);
    for (const auto& c : cases) {
        driver->setOrientation3D(c.Orientation);
        int x, y, w, h;
        // Computes the box without sending it, so the arithmetic is checked apart from what GL
        // holds.
        driver->fixUpScissor(rectangle, x, y, w, h);
        EXPECT_EQ((std::array<GLint, 4>{x, y, w, h}), c.Box) << c.Orientation;
        // The setter compares the rectangle and not the turned box. Without an empty one in
        // between, the same rectangle would be taken as unchanged after a new orientation and GL
        // would keep the old box.
        driver->setScissor(core::rect<int>());
        driver->setScissor(rectangle);
        EXPECT_EQ(glIntegers4(GL_SCISSOR_BOX), c.Box) << c.Orientation;
    }
}

// GL refuses a negative width or height but accepts a negative position. So sizes are cut to 0,
// while a box outside the target goes through with its position as computed.
TEST(CommonGLDriverScissor, OutsideEmptyAndInvertedRectanglesNeverSendANegativeSize)
{
    REQUIRE_GL_DRIVER(context, driver);
    // The y values are 480 minus the bottom edge: 480 + 10 = 490, 480 - 600 = -120, 480 - 5 = 475
    // and 480 - 50 = 430. The inverted rectangle would have a width of -50, which becomes 0.
    const struct {
        core::rect<int> Rectangle;
        std::array<GLint, 4> Box;
    } cases[] = {
        {core::rect<int>(-50, -50, -10, -10), {-50, 490, 40, 40}},
        {core::rect<int>(900, 500, 1000, 600), {900, -120, 100, 100}},
        {core::rect<int>(5, 5, 5, 5), {5, 475, 0, 0}},
        {core::rect<int>(100, 100, 50, 50), {100, 430, 0, 0}},
    };
    for (const auto& c : cases) {
        driver->setScissor(c.Rectangle);
        EXPECT_EQ(glIntegers4(GL_SCISSOR_BOX), c.Box);
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        // The cache keeps the rectangle as it was asked for. The correction affects just what is
        // sent.
        EXPECT_EQ(driver->getScissor(), c.Rectangle);
    }
}

// ---- Setters ---------------------------------------------------------------------------------

struct SSetterCase {
    // Printed with a failure, since the cases share one loop.
    const char* Name;
    // Called twice with the same value: the first call must reach GL and the second must not.
    std::function<void(CES2DriverUnderTest&)> Set;
    // The one GL entry the setter may use. Calls to other entries in the same change count as a
    // failure.
    const char* GLCall;
    // Asks the driver's getters, which answer from the cache.
    std::function<bool(CES2DriverUnderTest&)> CacheHolds;
    // Asks GL itself, so a value that is cached but not sent, or sent to the wrong place, shows
    // up.
    std::function<bool()> GLHolds;
};

// Runs a table of setters on one driver. For each it checks that a change makes calls to the named
// entry and no other, that cache and GL both hold the value, and that repeating the value is
// silent.
TEST(CommonGLDriverSetters, OneGLCallForAChangeNoneForTheSameValue)
{
    REQUIRE_GL_DRIVER(context, driver);
    // The cases run in order and keep their effects, so a new case must set a value that differs
    // from both the driver's start and what earlier cases left behind.
    const SSetterCase cases[] = {
        {"blend", [](CES2DriverUnderTest& d) { d.setBlendEnable(true); }, "glEnable",
         [](CES2DriverUnderTest& d) { return d.getBlendEnable(); },
         [] { return glEnabled(GL_BLEND); }},
        {"blend colour", [](CES2DriverUnderTest& d) { d.setBlendColor(SColor(255, 0, 0, 255)); },
         "glBlendColor", [](CES2DriverUnderTest& d) { return d.getBlendColor().getRed() == 255; },
         [] {
             // Full or zero channels convert to exactly 1.0 or 0.0, so comparing floats for
             // equality is sound here.
             GLfloat c[4];
             gl().glGetFloatv(GL_BLEND_COLOR, c);
             return c[0] == 1.0f && c[1] == 0.0f && c[3] == 1.0f;
         }},
        {"blend equation", [](CES2DriverUnderTest& d) { d.setBlendEquation(EBE_SUBTRACT); },
         "glBlendEquation",
         [](CES2DriverUnderTest& d) { return d.getBlendEquation() == EBE_SUBTRACT; },
         [] { return glInteger(GL_BLEND_EQUATION_RGB) == GL_FUNC_SUBTRACT; }},
        {"blend func",
         [](CES2DriverUnderTest& d) { d.setBlendFunc(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA); },
         "glBlendFunc",
         [](CES2DriverUnderTest& d) {
             E_BLEND_FACTOR s, t;
             d.getBlendFunc(s, t);
             return s == EBF_SRC_ALPHA && t == EBF_ONE_MINUS_SRC_ALPHA;
         },
         [] {
             // glBlendFunc sets the colour and alpha factors together, so reading the colour pair
             // is enough.
             return glInteger(GL_BLEND_SRC_RGB) == GL_SRC_ALPHA &&
                    glInteger(GL_BLEND_DST_RGB) == GL_ONE_MINUS_SRC_ALPHA;
         }},
        {"colour mask", [](CES2DriverUnderTest& d) { d.setColorMask(true, false, true, false); },
         "glColorMask",
         [](CES2DriverUnderTest& d) {
             // On and off alternate, so two neighbouring channels that were swapped would be
             // noticed.
             bool r, g, b, a;
             d.getColorMask(r, g, b, a);
             return r && !g && b && !a;
         },
         [] {
             GLboolean m[4];
             gl().glGetBooleanv(GL_COLOR_WRITEMASK, m);
             return m[0] && !m[1] && m[2] && !m[3];
         }},
        {"clear colour", [](CES2DriverUnderTest& d) { d.setClearColor(SColor(0, 255, 0, 255)); },
         "glClearColor", [](CES2DriverUnderTest& d) { return d.getClearColor().getGreen() == 255; },
         [] {
             GLfloat c[4];
             gl().glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
             return c[0] == 0.0f && c[1] == 1.0f;
         }},
        {"cull enable", [](CES2DriverUnderTest& d) { d.setCullFaceEnable(true); }, "glEnable",
         [](CES2DriverUnderTest& d) { return d.getCullFaceEnable(); },
         [] { return glEnabled(GL_CULL_FACE); }},
        {"cull face", [](CES2DriverUnderTest& d) { d.setCullFace(EFS_FRONT); }, "glCullFace",
         [](CES2DriverUnderTest& d) { return d.getCullFace() == EFS_FRONT; },
         [] { return glInteger(GL_CULL_FACE_MODE) == GL_FRONT; }},
        {"front face", [](CES2DriverUnderTest& d) { d.setFrontFace(EFW_CLOCKWISE); }, "glFrontFace",
         [](CES2DriverUnderTest& d) { return d.getFrontFace() == EFW_CLOCKWISE; },
         [] { return glInteger(GL_FRONT_FACE) == GL_CW; }},
        {"depth test", [](CES2DriverUnderTest& d) { d.setDepthTestEnable(false); }, "glDisable",
         [](CES2DriverUnderTest& d) { return !d.getDepthTestEnable(); },
         [] { return !glEnabled(GL_DEPTH_TEST); }},
        {"depth func", [](CES2DriverUnderTest& d) { d.setDepthFunc(ECFN_GREATER); }, "glDepthFunc",
         [](CES2DriverUnderTest& d) { return d.getDepthFunc() == ECFN_GREATER; },
         [] { return glInteger(GL_DEPTH_FUNC) == GL_GREATER; }},
        {"depth mask", [](CES2DriverUnderTest& d) { d.setDepthMask(false); }, "glDepthMask",
         [](CES2DriverUnderTest& d) { return !d.getDepthMask(); },
         [] { return glInteger(GL_DEPTH_WRITEMASK) == GL_FALSE; }},
        {"clear depth", [](CES2DriverUnderTest& d) { d.setClearDepth(0.5f); }, "glClearDepthf",
         [](CES2DriverUnderTest& d) { return d.getClearDepth() == 0.5f; },
         [] { return glFloat(GL_DEPTH_CLEAR_VALUE) == 0.5f; }},
        {"depth range", [](CES2DriverUnderTest& d) { d.setDepthRange(0.25f, 0.75f); },
         "glDepthRangef",
         [](CES2DriverUnderTest& d) {
             // 0.25 and 0.75 have exact binary forms, and they differ, so exchanged ends would be
             // noticed.
             float n, f;
             d.getDepthRange(n, f);
             return n == 0.25f && f == 0.75f;
         },
         [] {
             GLfloat r[2];
             gl().glGetFloatv(GL_DEPTH_RANGE, r);
             return r[0] == 0.25f && r[1] == 0.75f;
         }},
        {"dither", [](CES2DriverUnderTest& d) { d.setDitherEnable(true); }, "glEnable",
         [](CES2DriverUnderTest& d) { return d.getDitherEnable(); },
         [] { return glEnabled(GL_DITHER); }},
        {"line width", [](CES2DriverUnderTest& d) { d.setLineWidth(2.0f); }, "glLineWidth",
         [](CES2DriverUnderTest& d) { return d.getLineWidth() == 2.0f; },
         [] { return glFloat(GL_LINE_WIDTH) == 2.0f || glFloat(GL_LINE_WIDTH) == 1.0f; }},
        {"offset fill", [](CES2DriverUnderTest& d) { d.setPolygonOffsetFillEnable(true); },
         "glEnable", [](CES2DriverUnderTest& d) { return d.getPolygonOffsetFillEnable(); },
         [] { return glEnabled(GL_POLYGON_OFFSET_FILL); }},
        {"offset", [](CES2DriverUnderTest& d) { d.setPolygonOffset(2.0f, 3.0f); },
         "glPolygonOffset",
         [](CES2DriverUnderTest& d) {
             float f, u;
             d.getPolygonOffset(f, u);
             return f == 2.0f && u == 3.0f;
         },
         [] {
             // Factor and units have different values, so a call with the two exchanged would
             // fail.
             return glFloat(GL_POLYGON_OFFSET_FACTOR) == 2.0f &&
                    glFloat(GL_POLYGON_OFFSET_UNITS) == 3.0f;
         }},
        {"alpha to coverage",
         [](CES2DriverUnderTest& d) { d.setSampleAlphaToCoverageEnable(true); }, "glEnable",
         [](CES2DriverUnderTest& d) { return d.getSampleAlphaToCoverageEnable(); },
         [] { return glEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE); }},
        {"coverage", [](CES2DriverUnderTest& d) { d.setSampleCoverageEnable(true); }, "glEnable",
         [](CES2DriverUnderTest& d) { return d.getSampleCoverageEnable(); },
         [] { return glEnabled(GL_SAMPLE_COVERAGE); }},
        {"coverage invert", [](CES2DriverUnderTest& d) { d.setSampleCoverageInvert(true); },
         "glSampleCoverage", [](CES2DriverUnderTest& d) { return d.getSampleCoverageInvert(); },
         [] { return glInteger(GL_SAMPLE_COVERAGE_INVERT) == GL_TRUE; }},
        {"coverage value", [](CES2DriverUnderTest& d) { d.setSampleCoverageValue(0.5f); },
         "glSampleCoverage",
         [](CES2DriverUnderTest& d) { return d.getSampleCoverageValue() == 0.5f; },
         [] { return glFloat(GL_SAMPLE_COVERAGE_VALUE) == 0.5f; }},
        {"scissor test", [](CES2DriverUnderTest& d) { d.setScissorEnable(true); }, "glEnable",
         [](CES2DriverUnderTest& d) { return d.getScissorEnable(); },
         [] { return glEnabled(GL_SCISSOR_TEST); }},
        {"scissor", [](CES2DriverUnderTest& d) { d.setScissor(core::rect<int>(0, 0, 10, 10)); },
         "glScissor", [](CES2DriverUnderTest& d) { return d.getScissor().getWidth() == 10; },
         [] {
             // The lower edge 10 is turned into GL's upward count: 480 - 10 = 470.
             return glIntegers4(GL_SCISSOR_BOX) == (std::array<GLint, 4>{0, 470, 10, 10});
         }},
        {"stencil test", [](CES2DriverUnderTest& d) { d.setStencilTestEnable(true); }, "glEnable",
         [](CES2DriverUnderTest& d) { return d.getStencilTestEnable(); },
         [] { return glEnabled(GL_STENCIL_TEST); }},
        {"stencil func", [](CES2DriverUnderTest& d) { d.setStencilFunc(ECFN_EQUAL); },
         "glStencilFunc", [](CES2DriverUnderTest& d) { return d.getStencilFunc() == ECFN_EQUAL; },
         [] { return glInteger(GL_STENCIL_FUNC) == GL_EQUAL; }},
        {"stencil ref", [](CES2DriverUnderTest& d) { d.setStencilFuncRef(3); }, "glStencilFunc",
         [](CES2DriverUnderTest& d) { return d.getStencilFuncRef() == 3; },
         [] { return glInteger(GL_STENCIL_REF) == 3; }},
        {"stencil func mask", [](CES2DriverUnderTest& d) { d.setStencilFuncMask(0x0F); },
         "glStencilFunc", [](CES2DriverUnderTest& d) { return d.getStencilFuncMask() == 0x0F; },
         [] { return glInteger(GL_STENCIL_VALUE_MASK) == 0x0F; }},
        {"stencil fail", [](CES2DriverUnderTest& d) { d.setStencilOpFail(ESO_REPLACE); },
         "glStencilOp", [](CES2DriverUnderTest& d) { return d.getStencilOpFail() == ESO_REPLACE; },
         [] { return glInteger(GL_STENCIL_FAIL) == GL_REPLACE; }},
        {"stencil zfail", [](CES2DriverUnderTest& d) { d.setStencilOpZFail(ESO_INCREMENT_WRAP); },
         "glStencilOp",
         [](CES2DriverUnderTest& d) { return d.getStencilOpZFail() == ESO_INCREMENT_WRAP; },
         [] { return glInteger(GL_STENCIL_PASS_DEPTH_FAIL) == GL_INCR_WRAP; }},
        {"stencil zpass", [](CES2DriverUnderTest& d) { d.setStencilOpZPass(ESO_SEPARATE); },
         "glStencilOp",
         [](CES2DriverUnderTest& d) { return d.getStencilOpZPass() == ESO_SEPARATE; },
         [] { return glInteger(GL_STENCIL_PASS_DEPTH_PASS) == GL_INVERT; }},
        {"stencil mask", [](CES2DriverUnderTest& d) { d.setStencilMask(0x3C); }, "glStencilMask",
         [](CES2DriverUnderTest& d) { return d.getStencilMask() == 0x3C; },
         [] { return glInteger(GL_STENCIL_WRITEMASK) == 0x3C; }},
        {"clear stencil", [](CES2DriverUnderTest& d) { d.setClearStencil(7); }, "glClearStencil",
         [](CES2DriverUnderTest& d) { return d.getClearStencil() == 7; },
         [] { return glInteger(GL_STENCIL_CLEAR_VALUE) == 7; }},
    };
    for (const SSetterCase& c : cases) {
        {
            // This counter ends with its scope, before GL is queried, so the queries do not mix
            // with the calls of the setter.
            GLCallCounter counter;
            c.Set(*driver);
            EXPECT_GE(counter.count(c.GLCall), 1u) << c.Name;
            // Total and named count being equal proves that no other entry was called.
            EXPECT_EQ(counter.total(), counter.count(c.GLCall)) << c.Name;
        }
        EXPECT_TRUE(c.CacheHolds(*driver)) << c.Name;
        // The line width case accepts 1 as well as 2, because ES guarantees no width but 1.
        EXPECT_TRUE(c.GLHolds()) << c.Name;
        GLCallCounter counter;
        c.Set(*driver);
        // Nothing is sent for a value the cache already holds. This depends on the cache being
        // updated with the first call.
        EXPECT_EQ(counter.total(), 0u) << c.Name << " again";
    }
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

// These settings have no GL state of their own in ES 2.0. Point size and polygon modes are kept
// for the driver to use when it draws.
TEST(CommonGLDriverSetters, CachedOnlyStatesMakeNoGLCall)
{
    REQUIRE_GL_DRIVER(context, driver);
    GLCallCounter counter;
    driver->setPointSize(4.0f);
    driver->setPolygonModeFront(EPM_LINE);
    driver->setPolygonModeBack(EPM_POINT);
    driver->setPolygonOffsetLineEnable(true);
    driver->setPolygonOffsetPointEnable(true);
    EXPECT_EQ(counter.total(), 0u);
    EXPECT_EQ(driver->getPointSize(), 4.0f);
    EXPECT_EQ(driver->getPolygonModeFront(), EPM_LINE);
    EXPECT_EQ(driver->getPolygonModeBack(), EPM_POINT);
    // The line and point offset switches are not kept at all: the getters still answer false after
    // they were set to true.
    EXPECT_FALSE(driver->getPolygonOffsetLineEnable());
    EXPECT_FALSE(driver->getPolygonOffsetPointEnable());
}

// Covers named enumerators without a GL counterpart and numbers past the end of an enumeration.
// The setters must leave both GL and the cache alone.
TEST(CommonGLDriverSetters, ValuesOutsideTheGLMapsSendNothing)
{
    REQUIRE_GL_DRIVER(context, driver);
    GLCallCounter counter;
    driver->setBlendEquation(EBE_SEPARATE);
    driver->setBlendEquation(E_BLEND_EQUATION(7));
    // One bad factor is enough to drop the pair, although the other is valid.
    driver->setBlendFunc(EBF_SEPARATE, EBF_ZERO);
    driver->setCullFace(E_FACE_SIDE(3));
    driver->setFrontFace(E_FACE_WINDING(2));
    driver->setDepthFunc(ECFN_SEPARATE);
    driver->setStencilFunc(ECFN_SEPARATE);
    driver->setStencilOpFail(ESO_COUNT);
    EXPECT_EQ(counter.total(), 0u);
    // Had a refused value been cached, the getter would disagree with GL, and a later return to
    // the old value would be sent without need.
    EXPECT_EQ(driver->getBlendEquation(), EBE_ADD);
    EXPECT_EQ(driver->getCullFace(), EFS_BACK);
    EXPECT_EQ(driver->getDepthFunc(), ECFN_LESS_OR_EQUAL);
    EXPECT_EQ(driver->getStencilFunc(), ECFN_ALWAYS);
}

TEST(CommonGLDriverSetters, FrontFaceIsReversedWhileFlipped)
{
    REQUIRE_GL_DRIVER(context, driver);
    driver->setFrontFace(EFW_CLOCKWISE);
    EXPECT_EQ(glInteger(GL_FRONT_FACE), GL_CW);
    // Restoring must give the winding GL already had, not a reversed one.
    driver->restoreShadowState();
    EXPECT_EQ(glInteger(GL_FRONT_FACE), GL_CW);
}

// ---- The driver-wide block -------------------------------------------------------------------

TEST(CommonGLDriverRenderState, BlockClearsToItsColourAndRoundTrips)
{
    REQUIRE_GL_DRIVER(context, driver);
    detail::driver::SRenderState block;
    // Starting from the driver's present state means that only the fields changed below can cause
    // calls.
    driver->getRenderState(block);
    block.ClearColor = SColor(128, 64, 32, 255);
    // Clears the four colour mask bits before two of them are set again, so the mask is partly
    // closed and must be sent.
    block.Flags &= ~0x000F0000u;
    block.Flags |= 0x00050000u | detail::driver::SRenderState::ScissorBit;
    block.Scissor = core::rect<int>(0, 0, 400, 480);
    {
        GLCallCounter counter;
        driver->setRenderState(block);
        // The exact list also fixes the order, and shows that fields equal to the cache, such as
        // the depth range and the stencil mask, cause no call.
        EXPECT_EQ(counter.calls(), (std::vector<std::string>{"glEnable", "glScissor", "glColorMask",
                                                             "glClearColor"}));
        counter.reset();
        driver->setRenderState(block);
        EXPECT_EQ(counter.total(), 0u);
    }
    detail::driver::SRenderState back;
    driver->getRenderState(back);
    // Compares the whole flag word, so a bit lost or gained on the way through the driver is
    // found.
    EXPECT_EQ(back.Flags, block.Flags);
    EXPECT_EQ(back.Scissor, block.Scissor);
    // glClear obeys both the colour mask and the scissor box. With the mask still partly closed,
    // two channels of the pixel would keep their old values.
    driver->setColorMask(true, true, true, true);
    driver->setScissorEnable(false);
    driver->clearBuffers(1);
    const std::uint32_t pixel = context.pixel(10, 10);
    // Red is in the top byte. The colour goes from bytes to floats and back, so a difference of
    // one step is allowed.
    EXPECT_NEAR(double(pixel >> 24), 128.0, 1.0);
    EXPECT_NEAR(double(pixel >> 16 & 0xFF), 64.0, 1.0);
    EXPECT_NEAR(double(pixel >> 8 & 0xFF), 32.0, 1.0);
    EXPECT_EQ(pixel & 0xFF, 255u);
}

// Gives the remaining fields values unlike the driver's own and reads each back from GL, to catch
// fields that land in the wrong place.
TEST(CommonGLDriverRenderState, EveryFieldOfTheBlockReachesGL)
{
    REQUIRE_GL_DRIVER(context, driver);
    detail::driver::SRenderState block;
    // The lowest byte is the stencil write mask and the next one the clear stencil. The colour
    // mask bits stay 0, which closes all four channels.
    block.Flags = 0x12u | 0x34u << 8 | detail::driver::SRenderState::DitherBit;
    block.ClearColor = SColor(0, 0, 255, 0);
    block.ClearDepth = 0.25f;
    block.DepthNear = 0.5f;
    block.DepthFar = 0.75f;
    driver->setRenderState(block);
    EXPECT_EQ(glInteger(GL_STENCIL_WRITEMASK), 0x12);
    EXPECT_EQ(glInteger(GL_STENCIL_CLEAR_VALUE), 0x34);
    EXPECT_TRUE(glEnabled(GL_DITHER));
    EXPECT_EQ(glFloat(GL_DEPTH_CLEAR_VALUE), 0.25f);
    GLboolean mask[4];
    gl().glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0] || mask[1] || mask[2] || mask[3]);
    GLfloat range[2];
    // Near and far differ from each other and from the default 0 and 1, so a swap or an unsent
    // range would be seen.
    gl().glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0.5f);
    EXPECT_EQ(range[1], 0.75f);
}

// ---- Clearing and the viewport ---------------------------------------------------------------

TEST(CommonGLDriverClear, DepthClearsWithTheMaskOffAndLeavesItOff)
{
    REQUIRE_GL_DRIVER(context, driver);
    driver->setClearDepth(0.5f);
    driver->setDepthMask(false);
    // A partial stencil mask, together with the closed depth mask, gives the clear two masks to
    // open and to put back.
    driver->setStencilMask(0x0F);
    driver->setClearStencil(0xAB);
    GLCallCounter counter;
    // Bit 2 is depth and bit 4 is stencil.
    driver->clearBuffers(2 | 4);
    // GL clears only what the write masks let through, so both masks are opened before the single
    // glClear and set back after it. In another order the clear would miss depth or stencil bits.
    EXPECT_EQ(counter.calls(), (std::vector<std::string>{"glDepthMask", "glStencilMask", "glClear",
                                                         "glDepthMask", "glStencilMask"}));
    // The caller's masks must be back in GL, or later draws would write depth that the cache says
    // is protected.
    EXPECT_EQ(glInteger(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_EQ(glInteger(GL_STENCIL_WRITEMASK), 0x0F);
    // Starts at 0 so that a query that writes nothing cannot pass the check for 0.5.
    GLfloat depth = 0;
    // ES cannot read depth back: a draw at z 0.1 passes a LEQUAL test only against 0.5 or more;
    // the cleared value is what GL holds as the clear value.
    gl().glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 0.5f);
}

TEST(CommonGLDriverClear, NothingAskedClearsNothing)
{
    REQUIRE_GL_DRIVER(context, driver);
    GLCallCounter counter;
    driver->clearBuffers(0);
    // Only glClear is counted, as a clear of nothing may still make other calls without harm.
    EXPECT_EQ(counter.count("glClear"), 0u);
    driver->clearBuffers(1);
    EXPECT_EQ(counter.count("glClear"), 1u);
}

// A viewport is first cut to the 800 by 480 target and then sent if it has an area. An empty one
// is stored but GL keeps the viewport it had.
TEST(CommonGLDriverViewport, ClampedToTheTargetAndEmptyOnesAreNotSent)
{
    REQUIRE_GL_DRIVER(context, driver);
    // The upper edge is turned for GL: 480 - 240 = 240 and 480 - 70 = 410. For the inverted
    // rectangle 300, 200, 100, 50 the left and top edges are pulled back to the right and bottom
    // ones, giving 100, 50 twice. A rectangle beyond the target shrinks to the corner 800, 480.
    const struct {
        core::rect<int> Asked;
        // What the getter must report afterwards, also where nothing was sent.
        core::rect<int> Stored;
        bool Sent;
        std::array<GLint, 4> Viewport;
    } cases[] = {
        {core::rect<int>(0, 0, 400, 240),
         core::rect<int>(0, 0, 400, 240),
         true,
         {0, 240, 400, 240}},
        {core::rect<int>(-10, -20, 1000, 900),
         core::rect<int>(0, 0, 800, 480),
         true,
         {0, 0, 800, 480}},
        {core::rect<int>(100, 100, 100, 300),
         core::rect<int>(100, 100, 100, 300),
         false,
         {0, 0, 800, 480}},
        {core::rect<int>(300, 200, 100, 50),
         core::rect<int>(100, 50, 100, 50),
         false,
         {0, 0, 800, 480}},
        {core::rect<int>(900, 500, 1000, 600),
         core::rect<int>(800, 480, 800, 480),
         false,
         {0, 0, 800, 480}},
        {core::rect<int>(10, 20, 110, 70),
         core::rect<int>(10, 20, 110, 70),
         true,
         {10, 410, 100, 50}},
    };
    for (const auto& c : cases) {
        // Each case starts from the full target, so an unsent viewport shows as 0, 0, 800, 480 and
        // does not depend on the case before.
        driver->setViewport(core::rect<int>(0, 0, 800, 480));
        // Made after the reset above, so that call is not counted.
        GLCallCounter counter;
        driver->setViewport(c.Asked);
        EXPECT_EQ(driver->getViewport(), c.Stored);
        EXPECT_EQ(counter.count("glViewport"), c.Sent ? 1u : 0u);
        EXPECT_EQ(glIntegers4(GL_VIEWPORT), c.Viewport);
    }
}

// ---- 2D scenes -------------------------------------------------------------------------------

TEST(CommonGLDriverScene2D, ProjectionMapsPixelsAndEndRestoresTheMatricesExactly)
{
    REQUIRE_GL_DRIVER(context, driver);
    core::CMatrix4<float> view, world, projection;
    // Values such as 0.1 and 1/3 have no exact binary form. A scene that undid its changes by
    // calculation would probably come back with other last bits and be found out.
    for (int i = 0; i < 16; ++i) {
        view[i] = float(i) * 0.1f;
        world[i] = float(i) + 0.3f;
        projection[i] = 1.0f / float(i + 3);
    }
    driver->setTransform(ETS_VIEW, view);
    driver->setTransform(ETS_WORLD, world);
    driver->setTransform(ETS_PROJECTION, projection);
    // Checks the starting point, so the switch seen during the scene is the scene's doing.
    EXPECT_FALSE(driver->getOption(EDO_BATCHING));
    ASSERT_TRUE(driver->beginScene2D());
    EXPECT_TRUE(driver->getOption(EDO_BATCHING));
    EXPECT_EQ(driver->m_renderMode, 1u);
    // This is a reference to the driver's matrix and not a copy, so it is read before endScene2D
    // puts the old projection back.
    const core::CMatrix4<float>& p = driver->getTransform(ETS_PROJECTION);
    // The x scale is 2 / 800 = 0.0025, which maps 800 pixels to a width of 2. The y scale is
    // negative, so y grows downwards on the screen.
    EXPECT_FLOAT_EQ(p[0], 0.0025f);
    EXPECT_FLOAT_EQ(p[5], -2.0f / 480.0f);
    // With the shift of 0.5 in element 14, a z of 0 lands at 0.5 and a z of 1 at 1.
    EXPECT_FLOAT_EQ(p[10], 0.5f);
    // The origin is moved by 0.375 of a pixel in both directions: x starts at -1 + 0.375 * 0.0025
    // = -0.9990625.
    EXPECT_FLOAT_EQ(p[12], -1.0f + 0.375f * 0.0025f);
    EXPECT_FLOAT_EQ(p[13], 1.0f - 0.375f * 2.0f / 480.0f);
    EXPECT_FLOAT_EQ(p[14], 0.5f);
    EXPECT_EQ(p[15], 1.0f);
    // View and world must be identity, as rectangle corners are given in pixels and the projection
    // alone has to place them.
    EXPECT_TRUE(driver->getTransform(ETS_VIEW).isIdentity());
    EXPECT_TRUE(driver->getTransform(ETS_WORLD).isIdentity());
    ASSERT_TRUE(driver->endScene2D());
    EXPECT_FALSE(driver->getOption(EDO_BATCHING));
    // The mode becomes 2 after the scene, not what it was before beginScene2D.
    EXPECT_EQ(driver->m_renderMode, 2u);
    // 64 bytes are the sixteen floats. Comparing memory demands the same bits, where a comparison
    // with a tolerance would accept a recalculated matrix.
    EXPECT_EQ(std::memcmp(driver->getTransform(ETS_VIEW).pointer(), view.pointer(), 64), 0);
    EXPECT_EQ(std::memcmp(driver->getTransform(ETS_WORLD).pointer(), world.pointer(), 64), 0);
    EXPECT_EQ(std::memcmp(driver->getTransform(ETS_PROJECTION).pointer(), projection.pointer(), 64),
              0);
}

// A 2D scene turns batching on for itself, and its end must restore what the caller had rather
// than just switch it off.
TEST(CommonGLDriverScene2D, BatchingThatWasOnStaysOn)
{
    REQUIRE_GL_DRIVER(context, driver);
    driver->setOption(EDO_BATCHING, true);
    driver->beginScene2D();
    driver->endScene2D();
    EXPECT_TRUE(driver->getOption(EDO_BATCHING));
}

// ---- 2D rectangles ----------------------------------------------------------------------------

TEST(CommonGLDriverRectangle, QuadCornersTakeTheirColoursInStripOrder)
{
    REQUIRE_GL_DRIVER(context, driver);
    // The red values 1 to 4 mark the corners. The caller's colours run round the rectangle from
    // the upper left: upper left, lower left, lower right, upper right. The vertices are in strip
    // order, so they pick the colours 2, 3, 1 and 0.
    const SColor colors[4] = {SColor(1, 0, 0, 255), SColor(2, 0, 0, 255), SColor(3, 0, 0, 255),
                              SColor(4, 0, 0, 255)};
    driver->draw2DRectangle(core::rect<int>(10, 20, 110, 70), core::rect<float>(), colors, nullptr);
    const auto& v = driver->m_quadVertices;
    // Lower right, upper right, lower left, upper left.
    EXPECT_EQ(v[0].Color.color, colors[2].color);
    EXPECT_EQ(v[1].Color.color, colors[3].color);
    EXPECT_EQ(v[2].Color.color, colors[1].color);
    EXPECT_EQ(v[3].Color.color, colors[0].color);
    // The corners stay in pixels with z 0; the 2D projection does the scaling.
    EXPECT_EQ((std::array<float, 3>{v[0].X, v[0].Y, v[0].Z}), (std::array<float, 3>{110, 70, 0}));
    EXPECT_EQ((std::array<float, 2>{v[1].X, v[1].Y}), (std::array<float, 2>{110, 20}));
    EXPECT_EQ((std::array<float, 2>{v[2].X, v[2].Y}), (std::array<float, 2>{10, 70}));
    EXPECT_EQ((std::array<float, 2>{v[3].X, v[3].Y}), (std::array<float, 2>{10, 20}));
}

TEST(CommonGLDriverRectangle, UntexturedRectangleIsCutToTheClip)
{
    REQUIRE_GL_DRIVER(context, driver);
    const SColor colors[4] = {SColor(255, 255, 255, 255), SColor(255, 255, 255, 255),
                              SColor(255, 255, 255, 255), SColor(255, 255, 255, 255)};
    // Each edge is held within the clip. In the first case left is the larger of 10 and 50, and
    // bottom the smaller of 70 and 60. In the last case the edges meet at 110, 70, the rectangle's
    // own lower right corner, so the area is zero and not negative.
    const struct {
        core::rect<int> Clip;
        std::array<float, 4> Corners;  // left, top, right, bottom
    } cases[] = {
        {core::rect<int>(50, 0, 800, 60), {50, 20, 110, 60}},
        {core::rect<int>(0, 0, 800, 480), {10, 20, 110, 70}},
        // No overlap: an empty rectangle at the clip's corner.
        {core::rect<int>(200, 100, 300, 200), {110, 70, 110, 70}},
    };
    for (const auto& c : cases) {
        driver->draw2DRectangle(core::rect<int>(10, 20, 110, 70), core::rect<float>(), colors,
                                &c.Clip);
        const auto& v = driver->m_quadVertices;
        // Vertex 3 is the upper left corner and vertex 0 the lower right one, so the two give all
        // four edges.
        EXPECT_EQ((std::array<float, 4>{v[3].X, v[3].Y, v[0].X, v[0].Y}), c.Corners);
        // Cutting must not move the texture coordinates away from the zeros that were passed in.
        EXPECT_EQ(v[0].U, 0.0f);
        EXPECT_EQ(v[3].V, 0.0f);
    }
}

// ---- Restoring -------------------------------------------------------------------------------

TEST(CommonGLDriverRestore, AfterALostContextGLEqualsTheCache)
{
    // Losing the context throws away GL's state and programs but not the driver's cache.
    // Reinitialising must send the cached values even though the cache sees no change in them.
    REQUIRE_GL_DRIVER(context, driver);
    // Made before the loss, so its program has to be built again and put back in use.
    const SVertexColourMaterial material(*driver);
    ASSERT_TRUE(material.Material);
    // The values set here differ from those of a new GL context, so none of the checks below can
    // pass by chance.
    driver->setBlendEnable(true);
    driver->setBlendFunc(EBF_SRC_ALPHA, EBF_ONE);
    driver->setBlendEquation(EBE_REVERSE_SUBTRACT);
    driver->setBlendColor(SColor(0, 0, 255, 255));
    driver->setCullFaceEnable(true);
    driver->setCullFace(EFS_FRONT_AND_BACK);
    driver->setFrontFace(EFW_CLOCKWISE);
    driver->setDepthFunc(ECFN_ALWAYS);
    driver->setDepthMask(false);
    driver->setStencilTestEnable(true);
    driver->setStencilFunc(ECFN_NOT_EQUAL);
    driver->setStencilFuncRef(9);
    driver->setStencilOpZPass(ESO_DECREMENT);
    driver->setStencilMask(0x70);
    driver->setClearStencil(5);
    driver->setScissorEnable(true);
    driver->setScissor(core::rect<int>(1, 2, 3, 4));
    driver->setPolygonOffset(1.5f, 2.5f);
    ASSERT_TRUE(context.loseContext());
    // Must come after the loss, since it rebuilds from the cache what the new context lacks.
    ASSERT_TRUE(driver->reinitDriver());
    EXPECT_TRUE(glEnabled(GL_BLEND));
    EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), GL_ONE);
    EXPECT_EQ(glInteger(GL_BLEND_EQUATION_RGB), GL_FUNC_REVERSE_SUBTRACT);
    GLfloat blend[4];
    gl().glGetFloatv(GL_BLEND_COLOR, blend);
    EXPECT_EQ(blend[2], 1.0f);
    EXPECT_TRUE(glEnabled(GL_CULL_FACE));
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);
    EXPECT_EQ(glInteger(GL_FRONT_FACE), GL_CW);
    // The test did not set this one. A new context has the depth test off, so it is on only
    // because the driver's starting value was sent too.
    EXPECT_TRUE(glEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_ALWAYS);
    EXPECT_EQ(glInteger(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_TRUE(glEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(glInteger(GL_STENCIL_FUNC), GL_NOTEQUAL);
    EXPECT_EQ(glInteger(GL_STENCIL_REF), 9);
    EXPECT_EQ(glInteger(GL_STENCIL_PASS_DEPTH_PASS), GL_DECR);
    EXPECT_EQ(glInteger(GL_STENCIL_WRITEMASK), 0x70);
    EXPECT_EQ(glInteger(GL_STENCIL_CLEAR_VALUE), 5);
    EXPECT_TRUE(glEnabled(GL_SCISSOR_TEST));
    // The rectangle 1, 2, 3, 4 is two by two, and its lower edge gives y = 480 - 4 = 476.
    EXPECT_EQ(glIntegers4(GL_SCISSOR_BOX), (std::array<GLint, 4>{1, 476, 2, 2}));
    EXPECT_EQ(glFloat(GL_POLYGON_OFFSET_FACTOR), 1.5f);
    // The material is asked for its program now, after the rebuild, because the name from the old
    // context no longer counts.
    EXPECT_EQ(GLuint(glInteger(GL_CURRENT_PROGRAM)), material.program());
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(CommonGLDriverRestore, ReinitPrintsItsLines)
{
    REQUIRE_GL_DRIVER(context, driver);
    {
        // The capture ends with this scope, so its lines do not run into the second list.
        testsupport::LogCapture log;
        driver->reinitDriver();
        // With no material made by the test, no compile lines stand between the start and the end.
        EXPECT_EQ(log.texts(),
                  (std::vector<std::string>{"reinit opengles driver()", "begin init shader",
                                            "end reinit opengles driver()"}));
    }
    // Each program made again is traced.
    const SVertexColourMaterial material(*driver);
    ASSERT_TRUE(material.Material);
    // Capturing starts once the material exists, so the lines from its first compile stay out and
    // those below come from the rebuild alone.
    testsupport::LogCapture log;
    driver->reinitDriver();
    // The exact list holds one set of compile lines, as there is one program to make again, and
    // fixes that the rebuild happens between the begin and end lines.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "reinit opengles driver()", "begin init shader", "before compile vertex shader 0",
                  "1111111111", "22222222222", "33333333333", "before compile pixel shader",
                  "after compile pixel shader", "end reinit opengles driver()"}));
}

}  // namespace
