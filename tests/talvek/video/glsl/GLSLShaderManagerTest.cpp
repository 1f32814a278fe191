// The GLSL shader manager on Mesa's OpenGL ES 2.0: the texts GL compiles, the code cache, compile
// and link failures, and the cache's cleanup.
#include <gtest/gtest.h>

#include <cstring>

#include "GLSLTestSupport.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/io/IReadFile.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/GLCallCounter.h"

namespace {

using namespace talvek::video;
using glsltest::FRAGMENT;
using glsltest::gl;
using glsltest::PLAIN_FRAGMENT;
using glsltest::VERTEX;

class GLSLShaderManagerTest : public glsltest::GLSLTest {
protected:
    // A memory file over a text the test keeps.
    talvek::io::IReadFile* textFile(const char* text, const char* name)
    {
        // The length leaves out the terminating zero, so a reader gets just the characters. The
        // caller owns the file and must drop() it.
        return talvek::io::createMemoryReadFile(const_cast<char*>(text), long(std::strlen(text)),
                                                name, false);
    }
};

TEST_F(GLSLShaderManagerTest, GLCompilesConfigurationHeaderDefinesAndSource)
{
    // Carets stand for newlines; the file's last line has none, so one is put after it, and the
    // stage header without one gets one before the defines.
    root.write("glsl.config", "precision mediump float;^#define CONFIGURED 1");
    // The two stage headers differ on purpose: the vertex one ends in a newline, the fragment one
    // does not. Both must come out with exactly one, since a #define running into the next line
    // would swallow the engine's defines.
    const boost::intrusive_ptr<IShader> shader =
        manager->createShader("lit", VERTEX, "#define STAGE_V\n", FRAGMENT, "#define STAGE_F");
    ASSERT_NE(shader, nullptr);
    const std::string config = "precision mediump float;\n#define CONFIGURED 1\n";
    const std::string defines = "#define TALVEK_OPENGLES_1_1\n#define TALVEK_OPENGLES_2\n";
    // GL's own copy of the source is compared, which fixes the order of the parts: configuration,
    // stage header, engine defines, then the caller's text.
    EXPECT_EQ(shaderSource(glsl(shader)->getVertexCode()->getGLName()),
              config + "#define STAGE_V\n" + defines + VERTEX);
    EXPECT_EQ(shaderSource(glsl(shader)->getFragmentCode()->getGLName()),
              config + "#define STAGE_F\n" + defines + FRAGMENT);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_STREQ(manager->getConfiguration(), config.c_str());
    EXPECT_NE(glsl(shader)->getProgram(), 0u);
    // The streamed texts()[0] is evaluated only when the check fails, that is, when there is at
    // least one line to show.
    EXPECT_EQ(log.count(), 0u) << log.texts()[0];
}

// A missing file is not remembered, so each creation tries again until one is found. From then on
// the text is kept, even an empty one, and later changes to the file go unseen.
TEST_F(GLSLShaderManagerTest, WithoutConfigurationTheFileIsLookedForAgain)
{
    ASSERT_NE(manager->createShader("a", VERTEX, "", PLAIN_FRAGMENT, ""), nullptr);
    // Null means that no file has been found yet, unlike the empty string below, which means that
    // an empty file was read.
    EXPECT_EQ(manager->getConfiguration(), nullptr);
    // An empty file is read once and gives an empty text.
    root.write("glsl.config", "");
    ASSERT_NE(manager->createShader("b", VERTEX, "", FRAGMENT, ""), nullptr);
    ASSERT_NE(manager->getConfiguration(), nullptr);
    EXPECT_STREQ(manager->getConfiguration(), "");
    root.write("glsl.config", "#define LATE 1\n");
    const boost::intrusive_ptr<IShader> c =
        manager->createShader("c", VERTEX, "#define OTHER\n", FRAGMENT, "");
    ASSERT_NE(c, nullptr);
    // The header holds no LATE, although the file had it before this shader was created.
    EXPECT_STREQ(glsl(c)->getVertexCode()->getHeader().c_str(),
                 (std::string("#define OTHER\n") + CGLSLShaderCode::DEFINES).c_str());
}

TEST_F(GLSLShaderManagerTest, EqualStageTextsShareOneShaderObject)
{
    testsupport::GLCallCounter counter;
    const boost::intrusive_ptr<IShader> a = manager->createShader("a", VERTEX, "", FRAGMENT, "");
    const boost::intrusive_ptr<IShader> b =
        manager->createShader("b", VERTEX, "", PLAIN_FRAGMENT, "");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const unsigned vertexObject = glsl(a)->getVertexCode()->getGLName();
    // The pointers themselves are equal: both shaders hold the same code object, not two codes
    // with the same text.
    EXPECT_EQ(glsl(b)->getVertexCode(), glsl(a)->getVertexCode());
    EXPECT_EQ(attachedShaders(glsl(a)->getProgram()),
              (std::vector<GLuint>{vertexObject, glsl(a)->getFragmentCode()->getGLName()}));
    EXPECT_EQ(attachedShaders(glsl(b)->getProgram()),
              (std::vector<GLuint>{vertexObject, glsl(b)->getFragmentCode()->getGLName()}));
    // One vertex and two fragment compilations; the second vertex object was made and deleted.
    EXPECT_EQ(counter.count("glCompileShader"), 3u);
    EXPECT_EQ(counter.count("glCreateShader"), 4u);
    EXPECT_EQ(counter.count("glDeleteShader"), 1u);
    // Three entries: the shared vertex code and one fragment code for each shader.
    EXPECT_EQ(manager->getCodeCache().size(), 3u);
    // Equal texts under other names hash alike.
    EXPECT_NE(a->getHashValue(), b->getHashValue());
    // Created only after the counts above are checked, because its own GL calls would add to them.
    const boost::intrusive_ptr<IShader> again =
        manager->createShader("again", VERTEX, "", FRAGMENT, "");
    EXPECT_EQ(again->getHashValue(), a->getHashValue());
    EXPECT_EQ(again->getShaderSize(), a->getShaderSize());
}

// The name is looked up before anything else, so a known name returns the registered shader
// whatever sources come with it. Both files still stand at position 0 and GL is not called.
TEST_F(GLSLShaderManagerTest, ARegisteredNameReadsNoFile)
{
    const boost::intrusive_ptr<IShader> first =
        manager->createShader("same", VERTEX, "", FRAGMENT, "");
    talvek::io::IReadFile* vertex = textFile(VERTEX, "v.glsl");
    talvek::io::IReadFile* fragment = textFile(FRAGMENT, "f.glsl");
    // Started after the first creation, so that only the second call is counted.
    testsupport::GLCallCounter counter;
    EXPECT_EQ(manager->createShader("same", vertex, "", fragment, ""), first);
    EXPECT_EQ(vertex->getPos(), 0);
    EXPECT_EQ(fragment->getPos(), 0);
    EXPECT_EQ(counter.total(), 0u);
    // The test still owns both files after createShader and has to keep them until their positions
    // are read.
    vertex->drop();
    fragment->drop();
}

TEST_F(GLSLShaderManagerTest, FilesAreReadWhole)
{
    talvek::io::IReadFile* vertex = textFile(VERTEX, "v.glsl");
    talvek::io::IReadFile* fragment = textFile(FRAGMENT, "f.glsl");
    const boost::intrusive_ptr<IShader> shader =
        manager->createShader("fromFiles", vertex, "", fragment, "");
    // Dropped before the sources are compared, so the codes must hold the texts themselves.
    vertex->drop();
    fragment->drop();
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(glsl(shader)->getVertexCode()->getSource().c_str(), VERTEX);
    EXPECT_STREQ(glsl(shader)->getFragmentCode()->getSource().c_str(), FRAGMENT);
    EXPECT_EQ(manager->getShader("fromFiles"), shader);
    // A typed null picks the overload that takes files; a bare nullptr would fit the one that
    // takes texts just as well.
    talvek::io::IReadFile* const noFile = nullptr;
    EXPECT_EQ(manager->createShader("noFile", noFile, "", noFile, ""), nullptr);
    // One line for the whole call, although both stages lack a file. It is also the only line in
    // the log, so the successful creation before it logged nothing.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "CGLSLShaderManager::createShader: no source file: noFile"}));
}

TEST_F(GLSLShaderManagerTest, TextsLargerThanTheProcessBufferHeapAreRead)
{
    // Excess is off outside, as a caller may have it; the file read turns it on for itself.
    const talvek::core::SScopedEnableProcessBufferHeapExcess noExcess(false);
    // The padding sits in a line comment, so the shader means the same as VERTEX while its text
    // grows by more than 100000 bytes. The string has to outlive the memory file made over it.
    const std::string large = std::string(VERTEX) + "// " + std::string(100000, 'x') + "\n";
    talvek::io::IReadFile* vertex = textFile(large.c_str(), "large.glsl");
    talvek::io::IReadFile* fragment = textFile(FRAGMENT, "f.glsl");
    const boost::intrusive_ptr<IShader> shader =
        manager->createShader("large", vertex, "", fragment, "");
    vertex->drop();
    fragment->drop();
    ASSERT_NE(shader, nullptr);
    // A text cut short by a full heap would show as a smaller size.
    EXPECT_EQ(glsl(shader)->getVertexCode()->getSource().size(), large.size());
    // The setting that the read turned on for itself is back to the caller's value afterwards.
    EXPECT_FALSE(talvek::core::isProcessBufferHeapExcessEnabled());
}

// The caller's buffer is overwritten after registration. A registry that kept the pointer would
// lose "transient" and find "overwrite" instead.
TEST_F(GLSLShaderManagerTest, TheRegistryKeepsItsOwnCopyOfTheName)
{
    char name[] = "transient";
    const boost::intrusive_ptr<IShader> shader =
        manager->createShader(name, VERTEX, "", FRAGMENT, "");
    // Both words have nine letters, so the new one fits the ten bytes of the array with its
    // terminating zero.
    std::strcpy(name, "overwrite");
    EXPECT_EQ(manager->getShader("transient"), shader);
    EXPECT_EQ(manager->getId("overwrite"), IShaderManager::INVALID_ID);
}

TEST_F(GLSLShaderManagerTest, ACompileErrorGivesNoShaderAndGLsLog)
{
    // The semicolon after vec4(1.0) is left out on purpose.
    const char* broken = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0) }\n";
    const std::string mesaLog =
        mesaCompileLog(GL_FRAGMENT_SHADER, std::string(CGLSLShaderCode::DEFINES) + broken);
    // With an empty reference, the comparison below would prove nothing about GL's log being
    // passed on.
    ASSERT_FALSE(mesaLog.empty());
    EXPECT_EQ(manager->createShader("broken", VERTEX, "", broken, ""), nullptr);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"GLSL shader failed to compile", mesaLog}));
    EXPECT_EQ(log.records()[0].priority, log.records()[1].priority);
    // Unlike a link failure, a compile failure leaves nothing registered under the name.
    EXPECT_EQ(manager->getShaderCount(), 0);
    // The vertex code compiled and stays cached.
    ASSERT_EQ(manager->getCodeCache().size(), 1u);
    EXPECT_EQ(manager->getCodeCache().begin()->second->getType(), EST_VERTEX_SHADER);

    // Both stages broken: both are reported.
    log.clear();
    EXPECT_EQ(manager->createShader("both", "void main() { x }", "", broken, ""), nullptr);
    // Each failed stage logs two lines, the heading and GL's log, so the headings are at 0 and 2.
    // The fragment stage is compiled even though the vertex stage has already failed.
    EXPECT_EQ(log.texts().size(), 4u);
    EXPECT_EQ(log.texts()[0], "GLSL shader failed to compile");
    EXPECT_EQ(log.texts()[2], "GLSL shader failed to compile");
    EXPECT_EQ(manager->getShaderCount(), 0);
}

// Each stage compiles on its own and the fault shows only when they are joined. The shader is
// still returned and registered, so callers have to check getProgram() for 0 and not just the
// pointer.
TEST_F(GLSLShaderManagerTest, ALinkErrorRegistersAShaderWithoutProgramOrRecords)
{
    // The fragment stage reads a varying the vertex stage never declares.
    const char* fragment = "precision mediump float;\nvarying vec4 vMissing;\n"
                           "void main() { gl_FragColor = vMissing; }\n";
    // Started before the creation, so that the deletion of the failed program is counted.
    testsupport::GLCallCounter counter;
    const boost::intrusive_ptr<IShader> shader =
        manager->createShader("unlinked", VERTEX, "", fragment, "");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(glsl(shader)->getProgram(), 0u);
    EXPECT_EQ(manager->getShader("unlinked"), shader);
    EXPECT_EQ(shader->getVertexAttributeCount(), 0);
    EXPECT_EQ(shader->getParameterCount(0), 0);
    EXPECT_EQ(shader->getVertexAttributeMask(), 0u);
    ASSERT_EQ(log.texts().size(), 2u);
    EXPECT_EQ(log.texts()[0], "GLSL shader program failed to link");
    EXPECT_FALSE(log.texts()[1].empty());
    // The program that failed is deleted, not left behind.
    EXPECT_EQ(counter.count("glDeleteProgram"), 1u);
}

// A hash match alone must not count as a hit: the texts have to be compared as well, or the second
// caller would be handed the first one's shader.
TEST_F(GLSLShaderManagerTest, AHashSharedByAnotherTextCompilesItApart)
{
    // 'A' * 13 + 'Z' = 'B' * 13 + 'M': the two comments leave the hash unchanged.
    const std::string first = std::string(VERTEX) + "//AZ\n";
    // With the byte values, 65 * 13 + 90 and 66 * 13 + 77 are both 935. What comes before and
    // after the two letters is the same in both texts, so the full hashes agree.
    const std::string second = std::string(VERTEX) + "//BM\n";
    const boost::intrusive_ptr<CGLSLShaderCode> a =
        manager->createShaderCode(first.c_str(), EST_VERTEX_SHADER, "");
    const boost::intrusive_ptr<CGLSLShaderCode> b =
        manager->createShaderCode(second.c_str(), EST_VERTEX_SHADER, "");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Without the collision the rest of the test would pass for the wrong reason, so it stops at
    // this point.
    ASSERT_EQ(a->getHashValue(), b->getHashValue());
    EXPECT_NE(a, b);
    EXPECT_EQ(shaderSource(b->getGLName()), CGLSLShaderCode::DEFINES + second);
    EXPECT_TRUE(b->isCompiled());
    // The cache keeps the first; the same text still finds it.
    ASSERT_EQ(manager->getCodeCache().size(), 1u);
    // The newcomer does not replace the entry with the same hash; it works, but stays outside the
    // cache.
    EXPECT_EQ(manager->getCodeCache().begin()->second, a);
    EXPECT_EQ(manager->createShaderCode(first.c_str(), EST_VERTEX_SHADER, ""), a);
    // Another stage of the same text is another code.
    const boost::intrusive_ptr<CGLSLShaderCode> asFragment = manager->createShaderCode(
        "void main() { gl_FragColor = vec4(1.0); }", EST_FRAGMENT_SHADER, "");
    ASSERT_NE(asFragment, nullptr);
    EXPECT_NE(asFragment, a);
}

// A shader counts as unused once the manager alone refers to it, and a code goes when no remaining
// shader needs it. The vertex code shared by both shaders therefore has to survive the first
// cleanup and go with the second.
TEST_F(GLSLShaderManagerTest, RemovingUnusedShadersDeletesCachedObjects)
{
    boost::intrusive_ptr<IShader> a = manager->createShader("a", VERTEX, "", FRAGMENT, "");
    boost::intrusive_ptr<IShader> b = manager->createShader("b", VERTEX, "", PLAIN_FRAGMENT, "");
    ASSERT_NE(b, nullptr);
    // The GL names are noted while the shaders can still be asked for them.
    const unsigned shared = glsl(a)->getVertexCode()->getGLName();
    const unsigned onlyA = glsl(a)->getFragmentCode()->getGLName();
    a.reset();
    EXPECT_EQ(manager->removeUnusedShaders(), 1);
    EXPECT_EQ(manager->getShaderCount(), 1);
    // Of three codes, the shared vertex code and the fragment code of "b" remain.
    EXPECT_EQ(manager->getCodeCache().size(), 2u);
    // GL puts off deleting a shader object while it is attached to a program, so GL_FALSE also
    // shows that the program of "a" no longer holds it.
    EXPECT_EQ(gl().glIsShader(onlyA), GL_FALSE);
    EXPECT_EQ(gl().glIsShader(shared), GL_TRUE);
    b.reset();
    EXPECT_EQ(manager->removeUnusedShaders(), 1);
    EXPECT_TRUE(manager->getCodeCache().empty());
    EXPECT_EQ(gl().glIsShader(shared), GL_FALSE);
}

TEST_F(GLSLShaderManagerTest, CodeHashCoversTypeHeaderAndSource)
{
    // The last argument, false, leaves the code uncompiled, so a source that is not valid GLSL
    // will do. The hash begins with '#', byte 35: 4 * 13 + 35 = 87, then 'd', byte 100: 87 * 13 +
    // 100 = 1231, and so on in 32 bits.
    const boost::intrusive_ptr<CGLSLShaderCode> code =
        testsupport::adopt(new CGLSLShaderCode("x", EST_VERTEX_SHADER, "", &driver, false));
    // h = 4, then h * 13 + byte over the defines and "x".
    EXPECT_EQ(code->getHashValue(), 0x3f49b3c7u);
    // The two define lines take 28 and 26 bytes with their newlines, and "x" takes one more.
    EXPECT_EQ(code->getSize(), 55u);
    EXPECT_FALSE(code->isCompiled());
    // The same code serves as both stages, so its bytes c7, b3, 49, 3f are hashed twice. This hash
    // starts from 0, not 4: c7 gives 199, then 199 * 13 + 179 = 2766, and so on through all eight
    // bytes.
    const CGLSLShader shader(0, "pair", code, code, &driver, false);
    // The four bytes of each code's hash, least significant first.
    EXPECT_EQ(shader.getHashValue(), 0x1d879204u);
    // Twice 55: a code used for both stages is counted for each.
    EXPECT_EQ(shader.getShaderSize(), 110u);
}

TEST_F(GLSLShaderManagerTest, EmptyCodesAndShadersHaveNoGLObjects)
{
    // In place before the first object is made, so the zero at the end covers the constructors
    // too.
    testsupport::GLCallCounter counter;
    const boost::intrusive_ptr<CGLSLShaderCode> code =
        testsupport::adopt(new CGLSLShaderCode(&driver));
    EXPECT_EQ(code->getType(), EST_UNKNOWN);
    EXPECT_EQ(code->getGLName(), 0u);
    EXPECT_TRUE(code->getSource().empty());
    // The name passed in is not used: the shader has an empty name and ID 0.
    const boost::intrusive_ptr<IShader> shader = manager->createEmptyShader("ignored");
    EXPECT_EQ(shader->getName(), "");
    EXPECT_EQ(shader->getID(), 0);
    EXPECT_EQ(glsl(shader)->getProgram(), 0u);
    EXPECT_EQ(glsl(shader)->getVertexCode(), nullptr);
    EXPECT_EQ(counter.total(), 0u);
}

}  // namespace
