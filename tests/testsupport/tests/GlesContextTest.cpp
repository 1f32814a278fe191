/*
 * Creates GLES contexts through EGL and checks the version strings, the channel sizes of the
 * chosen config, pixels read back after a clear, and the state after a context loss. Each test
 * sets up its own context from options(), and clearTo() fills the surface through entry points
 * looked up in that context. Pixels compare as 0xRRGGBBAA, so magenta is 0xFF00FFFF.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "testsupport/GlesContext.h"

using testsupport::GlesContext;
using testsupport::GlesContextOptions;
using testsupport::GlesVersion;

namespace {

void clearTo(const GlesContext& context, float r, float g, float b, float a)
{
    auto clearColor = reinterpret_cast<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>(
        context.proc("glClearColor"));
    auto clear = reinterpret_cast<void (*)(GLbitfield)>(context.proc("glClear"));
    clearColor(r, g, b, a);
    clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

GlesContextOptions options(GlesVersion version, int colorBits = 32)
{
    GlesContextOptions result;
    result.version = version;
    result.colorBits = colorBits;
    return result;
}

EGLint configAttribute(const GlesContext& context, EGLint attribute)
{
    // A query that writes nothing leaves -1, which fails the size checks: it equals none of 0, 5,
    // 6 or 8 and is below the depth minimum of 16.
    EGLint value = -1;
    eglGetConfigAttrib(context.display(), context.config(), attribute, &value);
    return value;
}

}  // namespace

TEST(GlesContext, Es2ReportsVersionTwoAndReadsBackTheClearColour)
{
    REQUIRE_GLES_CONTEXT(context, options(GlesVersion::ES2));
    // rfind from position 0 can only match at index 0, so this tests a prefix and the driver may
    // append its own text.
    EXPECT_EQ(context.glString(GL_VERSION).rfind("OpenGL ES 2.0", 0), 0u)
        << context.glString(GL_VERSION);
    EXPECT_EQ(context.glString(GL_SHADING_LANGUAGE_VERSION).rfind("OpenGL ES GLSL ES 1.0", 0), 0u)
        << context.glString(GL_SHADING_LANGUAGE_VERSION);

    clearTo(context, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(context.pixel(0, 0), 0xFF00FFFFu);
    EXPECT_EQ(context.pixel(799, 479), 0xFF00FFFFu);
    const auto pixels = context.readPixels();
    ASSERT_EQ(pixels.size(), 800u * 480u * 4u);
    // Green byte of pixel (400, 240), at 4 * (240 * 800 + 400) + 1 = 769601.
    EXPECT_EQ(pixels[4 * (240 * 800 + 400) + 1], 0);
}

TEST(GlesContext, Es1IsACommonProfileContextThatClears)
{
    REQUIRE_GLES_CONTEXT(context, options(GlesVersion::ES1));
    EXPECT_EQ(context.glString(GL_VERSION).rfind("OpenGL ES-CM 1.1", 0), 0u)
        << context.glString(GL_VERSION);
    clearTo(context, 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(context.pixel(10, 10), 0x00FF00FFu);
}

TEST(GlesContext, ConfigHasExactlyTheAskedChannelSizes)
{
    for (int colorBits : {16, 32}) {
        for (GlesVersion version : {GlesVersion::ES1, GlesVersion::ES2}) {
            REQUIRE_GLES_CONTEXT(context, options(version, colorBits));
            EXPECT_EQ(configAttribute(context, EGL_RED_SIZE), colorBits == 16 ? 5 : 8);
            EXPECT_EQ(configAttribute(context, EGL_GREEN_SIZE), colorBits == 16 ? 6 : 8);
            EXPECT_EQ(configAttribute(context, EGL_ALPHA_SIZE), colorBits == 16 ? 0 : 8);
            EXPECT_GE(configAttribute(context, EGL_DEPTH_SIZE), 16);
            EXPECT_EQ(configAttribute(context, EGL_STENCIL_SIZE), 8);
            clearTo(context, 1.0f, 0.0f, 0.0f, 1.0f);
            // Holds at 16 bits too: without alpha bits GL reads alpha back as 1, and full red in 5
            // bits still becomes 0xFF.
            EXPECT_EQ(context.pixel(5, 5), 0xFF0000FFu);
        }
    }
}

TEST(GlesContext, LosingTheContextDropsItsObjects)
{
    REQUIRE_GLES_CONTEXT(context, options(GlesVersion::ES2));
    auto genTextures = reinterpret_cast<void (*)(GLsizei, GLuint*)>(context.proc("glGenTextures"));
    auto bindTexture = reinterpret_cast<void (*)(GLenum, GLuint)>(context.proc("glBindTexture"));
    auto isTexture = reinterpret_cast<GLboolean (*)(GLuint)>(context.proc("glIsTexture"));
    GLuint texture = 0;
    genTextures(1, &texture);
    // glGenTextures only reserves the name; glIsTexture is true once it has been bound.
    bindTexture(GL_TEXTURE_2D, texture);
    ASSERT_TRUE(isTexture(texture));

    ASSERT_TRUE(context.loseContext()) << context.error();
    EXPECT_NE(context.context(), EGL_NO_CONTEXT);
    EXPECT_EQ(eglGetCurrentContext(), context.context());
    // Asks the context now current about the old name, through the pointer fetched before the
    // loss.
    EXPECT_FALSE(isTexture(texture));

    clearTo(context, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(context.pixel(0, 0), 0x0000FFFFu);
}
