/*
 * Checks the table of GL functions behind gl(): that loading fills it for ES 2.0 and ES 1.1
 * contexts and that calls through it reach the context. GLCallCounter and GLEntryOverride take the
 * place of entries while they live and give them back at the end of their scope, so the inner
 * blocks of the tests decide what is counted or answered. The two function pointer sets sit on top
 * of the table and map one common name to the entry of their GL version.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "talvek/video/gl/detail/CFixedGLFunctionPointerSet.h"
#include "talvek/video/gl/detail/CProgrammableGLFunctionPointerSet.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/GLCallCounter.h"

using talvek::video::detail::gl;
using testsupport::GlesVersion;

namespace {

// Sixteen pixels are enough, as the tests read back one pixel at most.
testsupport::GlesContextOptions es(GlesVersion version)
{
    testsupport::GlesContextOptions options;
    options.version = version;
    options.width = 4;
    options.height = 4;
    return options;
}

TEST(GLEntryPoints, EveryFunctionResolvesOnBothVersions)
{
    for (GlesVersion version : {GlesVersion::ES2, GlesVersion::ES1}) {
        REQUIRE_GLES_CONTEXT(context, es(version));
        ASSERT_TRUE(talvek::video::detail::loadGLEntryPoints());
// The entry point list calls this macro once per function, so a new entry is covered without a
// change here; #name puts the missing function into the failure message.
#define EXPECT_RESOLVED(ret, name, params, args) EXPECT_NE(gl().name, nullptr) << #name;
        TALVEK_GL_ENTRY_POINTS(EXPECT_RESOLVED)
#undef EXPECT_RESOLVED
    }
}

TEST(GLEntryPoints, CallsReachTheContextAndAreCountedInOrder)
{
    REQUIRE_GLES_CONTEXT(context, es(GlesVersion::ES2));
    talvek::video::detail::loadGLEntryPoints();
    // Taken before the counter exists, to compare with once it is gone.
    const auto realClear = gl().glClear;
    {
        testsupport::GLCallCounter counter;
        gl().glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        gl().glClear(GL_COLOR_BUFFER_BIT);
        gl().glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(counter.count("glClear"), 2u);
        EXPECT_EQ(counter.count("glClearColor"), 1u);
        EXPECT_EQ(counter.count("glNoSuchFunction"), 0u);
        EXPECT_EQ(counter.total(), 3u);
        EXPECT_EQ(counter.calls(),
                  (std::vector<std::string>{"glClearColor", "glClear", "glClear"}));
        counter.reset();
        EXPECT_EQ(counter.total(), 0u);
        EXPECT_TRUE(counter.calls().empty());
    }
    // The counter has restored the real entry. The red pixel, 0xFF0000FF with red in the top byte
    // and alpha in the lowest, shows that the counted calls were passed on as well.
    EXPECT_EQ(gl().glClear, realClear);
    EXPECT_EQ(context.pixel(1, 1), 0xFF0000FFu);
}

const GLubyte* GL_APIENTRY fakeVersion(GLenum name)
{
    if (name == GL_VERSION)
        return reinterpret_cast<const GLubyte*>("OpenGL ES 2.0 fed");
    // Forwards through original(), because gl().glGetString is this very function while the
    // override lives and would call itself without end.
    return testsupport::GLEntryOverride<decltype(gl().glGetString)>::original()(name);
}

TEST(GLEntryPoints, AnOverrideFeedsItsAnswerAndForwardsTheRest)
{
    REQUIRE_GLES_CONTEXT(context, es(GlesVersion::ES2));
    // Read before the override starts, as the reference for a name that must pass through
    // unchanged.
    const std::string vendor = context.glString(GL_VENDOR);
    {
        testsupport::GLEntryOverride version(gl().glGetString, &fakeVersion);
        EXPECT_STREQ(reinterpret_cast<const char*>(gl().glGetString(GL_VERSION)),
                     "OpenGL ES 2.0 fed");
        EXPECT_EQ(reinterpret_cast<const char*>(gl().glGetString(GL_VENDOR)), vendor);
    }
    EXPECT_EQ(reinterpret_cast<const char*>(gl().glGetString(GL_VERSION)),
              context.glString(GL_VERSION));
}

// Each set names the frame-buffer functions of its version; both make a working frame buffer.
template <class Set> void expectFramebufferThrough(GlesVersion version, const char* genName)
{
    REQUIRE_GLES_CONTEXT(context, es(version));
    testsupport::GLCallCounter counter;
    GLuint framebuffer = 0;
    Set::glGenFramebuffers(1, &framebuffer);
    Set::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // A generated name becomes a frame buffer object when it is first bound, so this holds only
    // after the bind above.
    EXPECT_EQ(Set::glIsFramebuffer(framebuffer), GL_TRUE);
    Set::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Set::glDeleteFramebuffers(1, &framebuffer);
    // The counter sees the table entry, not the name used in the set, and so tells which version's
    // function ran: glGenFramebuffersOES for the fixed set, for example.
    EXPECT_EQ(counter.count(genName), 1u);
    EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GLEntryPoints, FunctionPointerSetsPickTheirVersionsNames)
{
    expectFramebufferThrough<talvek::video::detail::CProgrammableGLFunctionPointerSet>(
        GlesVersion::ES2, "glGenFramebuffers");
    expectFramebufferThrough<talvek::video::detail::CFixedGLFunctionPointerSet>(
        GlesVersion::ES1, "glGenFramebuffersOES");
}

}  // namespace
