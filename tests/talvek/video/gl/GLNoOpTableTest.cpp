/*
 * Shows that a no-op GL table swallows calls while it is in scope and gives the loaded table back
 * afterwards. The context is first cleared to red. Inside the block a green clear and a blend
 * enable go through the replaced table; after it, the table's bytes, the blend state and one pixel
 * prove that neither call arrived.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/GLNoOpTable.h"

using talvek::video::detail::gl;

namespace {

TEST(GLNoOpTable, NothingReachesTheContextTheAnswersArePlausibleAndTheTableComesBack)
{
    testsupport::GlesContextOptions options;
    options.width = options.height = 4;
    REQUIRE_GLES_CONTEXT(context, options);
    ASSERT_TRUE(talvek::video::detail::loadGLEntryPoints());
    gl().glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl().glClear(GL_COLOR_BUFFER_BIT);
    const talvek::video::detail::SGLEntryPoints real = gl();
    {
        testsupport::GLNoOpTable noOp;
        testsupport::GLCallCounter counter;
        gl().glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        gl().glClear(GL_COLOR_BUFFER_BIT);
        gl().glEnable(GL_BLEND);
        GLuint buffers[2] = {};
        gl().glGenBuffers(2, buffers);
        GLuint texture = 0;
        gl().glGenTextures(1, &texture);
        const GLuint program = gl().glCreateProgram();
        const GLuint shader = gl().glCreateShader(GL_VERTEX_SHADER);
        for (GLuint name : {buffers[0], buffers[1], texture, program, shader})
            EXPECT_NE(name, 0u);
        EXPECT_NE(buffers[0], buffers[1]);
        EXPECT_NE(program, shader);
        EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(gl().glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        EXPECT_STREQ(reinterpret_cast<const char*>(gl().glGetString(GL_VERSION)), "");
        EXPECT_EQ(gl().glMapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES), nullptr);
        // One count for each call made in the block: three state and clear calls, four that make
        // names, and glGetError, glCheckFramebufferStatus, glGetString and glMapBufferOES.
        EXPECT_EQ(counter.total(), 11u);
    }
    EXPECT_EQ(std::memcmp(&gl(), &real, sizeof real), 0);
    EXPECT_EQ(gl().glIsEnabled(GL_BLEND), GL_FALSE);
    // Still the red of the first clear; a green clear that got through would read 0x00FF00FF.
    EXPECT_EQ(context.pixel(1, 1), 0xFF0000FFu);
}

}  // namespace
