// The GLSL version check: the number read from GL_SHADING_LANGUAGE_VERSION, the GL version below
// which the OpenGL ES 2.0 driver refuses, and the lines it logs on Mesa.
#include <gtest/gtest.h>

#include "talvek/video/gl/CGLSLShaderHandler.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "testsupport/GlesContext.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

using talvek::video::CGLSLShaderHandler;
using talvek::video::detail::gl;

// The expected number is the major version times 100 plus the minor version read as hundredths.
// 3.20 gives 320, a lone minor digit counts as tens, so 1.5 gives 150, and a third number, as in
// 1.0.16, adds nothing. Null, empty and digitless texts all give 0.
TEST(GLSLShaderHandler, VersionTexts)
{
    const std::pair<const char*, unsigned> table[] = {
        {"OpenGL ES GLSL ES 1.00", 100},
        {"OpenGL ES GLSL ES 1.0.16", 100},
        // Truncated tenths of the float gave 103 here.
        {"1.20", 120},
        {"OpenGL ES GLSL ES 3.20 Mesa", 320},
        {"1.5 extra words", 150},
        {"no number here", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& row : table)
        EXPECT_EQ(CGLSLShaderHandler::parseVersion(row.first), row.second)
            << (row.first ? row.first : "(null)");
}

testsupport::GlesContextOptions smallContext()
{
    testsupport::GlesContextOptions options;
    options.width = 4;
    options.height = 4;
    return options;
}

// The argument 200 stands for GL 2.0, while getVersion() reports the GLSL version, hence 100 after
// a check with 200. Before a check it is 0.
TEST(GLSLShaderHandler, MesaPassesAndTheLinesAreLogged)
{
    REQUIRE_GLES_CONTEXT(context, smallContext());
    ASSERT_TRUE(talvek::video::detail::loadGLEntryPoints());
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    CGLSLShaderHandler handler;
    EXPECT_EQ(handler.getVersion(), 0u);
    EXPECT_TRUE(handler.doVersionCheck(200));
    EXPECT_EQ(handler.getVersion(), 100u);
    const std::vector<std::string> lines = log.texts();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "    GLSL|ES version: " + context.glString(GL_SHADING_LANGUAGE_VERSION));
    // The number of formats depends on the GL in use, so it is asked rather than fixed. The log
    // has the two lines above plus one for each format.
    GLint formats = -1;
    gl().glGetIntegerv(GL_NUM_SHADER_BINARY_FORMATS, &formats);
    EXPECT_EQ(lines[1],
              "    GLSL|ES number of binary shader format supported: " + std::to_string(formats));
    EXPECT_EQ(lines.size(), 2u + std::size_t(formats));
}

// 199 is the highest number still refused. The counter starts once the context exists, so it
// covers just the handler's construction and its check.
TEST(GLSLShaderHandler, BelowGL2NothingIsAsked)
{
    REQUIRE_GLES_CONTEXT(context, smallContext());
    testsupport::GLCallCounter counter;
    CGLSLShaderHandler handler;
    EXPECT_FALSE(handler.doVersionCheck(199));
    EXPECT_EQ(counter.total(), 0u);
    EXPECT_EQ(handler.getVersion(), 0u);
}

const GLubyte* GL_APIENTRY noNumber(GLenum)
{
    return reinterpret_cast<const GLubyte*>("GLSL without a number");
}

const GLubyte* GL_APIENTRY version120(GLenum)
{
    return reinterpret_cast<const GLubyte*>("OpenGL ES GLSL ES 1.20");
}

TEST(GLSLShaderHandler, TheVersionComesFromGL)
{
    REQUIRE_GLES_CONTEXT(context, smallContext());
    ASSERT_TRUE(talvek::video::detail::loadGLEntryPoints());
    {
        // The braces end this override before the next one replaces the same entry point.
        testsupport::GLEntryOverride<decltype(gl().glGetString)> fake(gl().glGetString, &noNumber);
        CGLSLShaderHandler handler;
        // The GL version is high enough, but a text without a number fails the check too.
        EXPECT_FALSE(handler.doVersionCheck(200));
    }
    testsupport::GLEntryOverride<decltype(gl().glGetString)> fake(gl().glGetString, &version120);
    CGLSLShaderHandler handler;
    // The 300 does not reach the stored version: 120 comes from the faked string alone.
    EXPECT_TRUE(handler.doVersionCheck(300));
    EXPECT_EQ(handler.getVersion(), 120u);
}

}  // namespace
