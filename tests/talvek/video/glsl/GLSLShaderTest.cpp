// GLSL programs on Mesa's OpenGL ES 2.0: the attribute and parameter records read back from GL,
// the driver-resource release, shader descriptions and the rebuild after a lost context.
#include <gtest/gtest.h>

#include <map>

#include "GLSLTestSupport.h"
#include "talvek/io/IAttributes.h"
#include "talvek/io/IFileSystem.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/GLCallCounter.h"

namespace {

using namespace talvek::video;
using glsltest::FRAGMENT;
using glsltest::gl;
using glsltest::PLAIN_FRAGMENT;
using glsltest::VERTEX;

using GLSLShaderTest = glsltest::GLSLTest;

// What one uniform of the test shaders should be recorded as; the table below finds it by the
// uniform's name.
struct SExpectedParameter {
    E_SHADER_PARAMETER_TYPE Type;
    E_SHADER_PARAMETER_VALUE_TYPE ValueType;
    // 255 stands for a parameter without a sub-ID, such as "tint". A digit at the end of a light's
    // name becomes its sub-ID, so "lightPosition1" has 1.
    std::uint8_t SubID;
    // 1 for a uniform that is not an array.
    std::uint32_t ArraySize;
};

TEST_F(GLSLShaderTest, LinkRecordsAttributesAndUniformsInStageZero)
{
    const boost::intrusive_ptr<IShader> shader =
        manager->createShader("records", VERTEX, "", FRAGMENT, "");
    ASSERT_NE(shader, nullptr);
    const unsigned program = glsl(shader)->getProgram();
    ASSERT_NE(program, 0u);

    // "oddStuff" stands for no engine attribute: it is left out, and so is its bit.
    ASSERT_EQ(shader->getVertexAttributeCount(), 2);
    // GL may list attributes in any order, so they are looked up by name.
    std::map<std::string, const SShaderVertexAttributeDef*> attributes;
    for (std::uint8_t i = 0; i < shader->getVertexAttributeCount(); ++i)
        attributes[shader->getVertexAttributeDefs()[i].Name.c_str()] =
            &shader->getVertexAttributeDefs()[i];
    // Asserted before the lookups below, because operator[] would add a null pointer for a missing
    // name and the test would then read through it.
    ASSERT_EQ(attributes.count("position"), 1u);
    ASSERT_EQ(attributes.count("color"), 1u);
    EXPECT_EQ(attributes["position"]->Type, EVA_POSITION);
    // Index is the location GL gave the attribute, not its place in the list.
    EXPECT_EQ(attributes["position"]->Index, gl().glGetAttribLocation(program, "position"));
    EXPECT_EQ(attributes["color"]->Type, EVA_COLOR0);
    EXPECT_EQ(attributes["color"]->Index, gl().glGetAttribLocation(program, "color"));
    EXPECT_EQ(shader->getVertexAttributeMask(), (1u << EVA_POSITION) | (1u << EVA_COLOR0));

    // Vertex and fragment uniforms alike are stage-0 parameters.
    const std::map<std::string, SExpectedParameter> expected = {
        {"WorldViewProjection", {ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4, 255, 1}},
        // Names outside the vocabulary: a sampler is a texture, anything else a constant.
        {"diffuseMap", {ESPT_TEXTURE, ESPVT_SAMPLER2D, 0, 1}},
        {"tint", {ESPT_CONSTANT, ESPVT_FLOAT4, 255, 1}},
        {"lightPosition1", {ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 1}},
        {"LightDiffuseColor0", {ESPT_LIGHT_DIFFUSE_COLOR, ESPVT_FLOAT4, 0, 1}},
    };
    // Equal counts, together with each recorded name being found in the table, show that nothing
    // is missing and nothing is extra.
    ASSERT_EQ(shader->getParameterCount(0), expected.size());
    EXPECT_EQ(shader->getParameterCount(1), 0);
    for (std::uint16_t i = 0; i < shader->getParameterCount(0); ++i) {
        const SShaderParameterDef& def = *shader->getParameterDef(0, i);
        const auto found = expected.find(def.Name.c_str());
        ASSERT_NE(found, expected.end()) << def.Name.c_str();
        EXPECT_EQ(def.Type, found->second.Type) << def.Name.c_str();
        EXPECT_EQ(def.ValueType, found->second.ValueType) << def.Name.c_str();
        EXPECT_EQ(def.SubID, found->second.SubID) << def.Name.c_str();
        EXPECT_EQ(def.ArraySize, found->second.ArraySize) << def.Name.c_str();
        // GL answers -1 for a name it does not know, which the cast turns into the largest 32-bit
        // value, so the record has to carry a name GL accepts as well as the right location.
        EXPECT_EQ(def.Index, std::uint32_t(gl().glGetUniformLocation(program, def.Name.c_str())))
            << def.Name.c_str();
    }
    // Light sub-IDs 1 and 0: the first light is 0.
    EXPECT_EQ(shader->getFirstLightSubID(), 0);
    EXPECT_EQ(log.count(), 0u);
}

// Covers array uniforms, the types without a float equivalent and a cube sampler, none of which
// the plain test shaders have.
TEST_F(GLSLShaderTest, UniformArraysAndUnsupportedTypes)
{
    // Each uniform is used in main(), because GL reports only active ones and a compiler may drop
    // the rest. The arrays are read at their last element, [2] of 3 and [1] of 2, since GL may
    // report an array only up to the highest element in use.
    const char* vertex = "attribute vec4 position;\n"
                         "uniform mat4 boneMatrices[3];\n"
                         "uniform ivec2 steps;\n"
                         "uniform bool flags[2];\n"
                         "uniform mat3 rotation;\n"
                         "void main() { vec3 r = rotation * position.xyz;"
                         " gl_Position = boneMatrices[2] * vec4(r, float(steps.x));"
                         " if (flags[1]) gl_Position.x += 1.0; }\n";
    const char* fragment = "precision mediump float;\n"
                           "uniform samplerCube environment;\n"
                           "void main() { gl_FragColor = textureCube(environment, vec3(1.0)); }\n";
    const boost::intrusive_ptr<IShader> shader =
        manager->createShader("arrays", vertex, "", fragment, "");
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(glsl(shader)->getProgram(), 0u);
    std::map<std::string, const SShaderParameterDef*> byName;
    for (std::uint16_t i = 0; i < shader->getParameterCount(0); ++i)
        byName[shader->getParameterDef(0, i)->Name.c_str()] = shader->getParameterDef(0, i);
    // Mesa names array uniforms by their first element.
    ASSERT_EQ(byName.count("boneMatrices[0]"), 1u);
    // The name still maps to the engine's bone matrices with the "[0]" at its end.
    EXPECT_EQ(byName["boneMatrices[0]"]->Type, ESPT_BONE_MATRICES);
    EXPECT_EQ(byName["boneMatrices[0]"]->ArraySize, 3u);
    ASSERT_EQ(byName.count("steps"), 1u);
    EXPECT_EQ(byName["steps"]->ValueType, ESPVT_INT2);
    ASSERT_EQ(byName.count("flags[0]"), 1u);
    // A bool array is recorded as integers, its length kept in ArraySize.
    EXPECT_EQ(byName["flags[0]"]->ValueType, ESPVT_INT);
    EXPECT_EQ(byName["flags[0]"]->ArraySize, 2u);
    ASSERT_EQ(byName.count("rotation"), 1u);
    EXPECT_EQ(byName["rotation"]->ValueType, ESPVT_FLOAT3X3);
    // A cube sampler of an unknown name is a constant.
    ASSERT_EQ(byName.count("environment"), 1u);
    EXPECT_EQ(byName["environment"]->ValueType, ESPVT_SAMPLER_CUBE);
    EXPECT_EQ(byName["environment"]->Type, ESPT_CONSTANT);
    // No uniform of these stages belongs to a light, so there is no lowest sub-ID to give.
    EXPECT_EQ(shader->getFirstLightSubID(), IShader::NO_LIGHT);
}

// Bools share the integer types of the same width, and samplers keep types of their own.
// GL_UNSIGNED_INT and 0 stand for whatever the table does not know and must give ESPVT_UNKNOWN
// rather than a near match.
TEST_F(GLSLShaderTest, UniformValueTypesOfGLTypes)
{
    const std::pair<unsigned, E_SHADER_PARAMETER_VALUE_TYPE> table[] = {
        {GL_INT, ESPVT_INT},
        {GL_BOOL, ESPVT_INT},
        {GL_INT_VEC2, ESPVT_INT2},
        {GL_BOOL_VEC2, ESPVT_INT2},
        {GL_INT_VEC3, ESPVT_INT3},
        {GL_BOOL_VEC3, ESPVT_INT3},
        {GL_INT_VEC4, ESPVT_INT4},
        {GL_BOOL_VEC4, ESPVT_INT4},
        {GL_FLOAT, ESPVT_FLOAT},
        {GL_FLOAT_VEC2, ESPVT_FLOAT2},
        {GL_FLOAT_VEC3, ESPVT_FLOAT3},
        {GL_FLOAT_VEC4, ESPVT_FLOAT4},
        {GL_FLOAT_MAT2, ESPVT_FLOAT2X2},
        {GL_FLOAT_MAT3, ESPVT_FLOAT3X3},
        {GL_FLOAT_MAT4, ESPVT_FLOAT4X4},
        {GL_SAMPLER_2D, ESPVT_SAMPLER2D},
        {GL_SAMPLER_CUBE, ESPVT_SAMPLER_CUBE},
        {GL_UNSIGNED_INT, ESPVT_UNKNOWN},
        {0, ESPVT_UNKNOWN},
    };
    // Failures print the GL type in hexadecimal, the form in which GL headers define it.
    for (const auto& row : table)
        EXPECT_EQ(getGLSLUniformValueType(row.first), row.second) << std::hex << row.first;
}

// GL links both programs, but the engine needs at least one active uniform and one active
// attribute. The first row has no uniform and the second no attribute; either way the program is
// given up, while the shader itself is still returned.
TEST_F(GLSLShaderTest, ProgramsWithoutUniformOrAttributeInformationCountAsNotLinked)
{
    struct SRow {
        const char* Vertex;
        const char* Line;
    };
    const SRow rows[] = {
        {"attribute vec4 position;\nvoid main() { gl_Position = position; }\n",
         "GLSL: failed to find uniform information"},
        {"uniform vec4 corner;\nvoid main() { gl_Position = corner; }\n",
         "GLSL: failed to find attribute information"},
    };
    // Declares no uniform, so the vertex text of the row alone decides which information is
    // missing.
    const char* fragment = "void main() { gl_FragColor = vec4(1.0); }\n";
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.Line);
        log.clear();
        const boost::intrusive_ptr<IShader> shader =
            manager->createShader(row.Line, row.Vertex, "", fragment, "");
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(glsl(shader)->getProgram(), 0u);
        EXPECT_EQ(shader->getParameterCount(0), 0);
        EXPECT_EQ(shader->getVertexAttributeCount(), 0);
        // Exactly this line and no link failure, so the two cases can be told apart in the log.
        EXPECT_EQ(log.texts(), (std::vector<std::string>{row.Line}));
    }
}

// compileShader() tells whether this call compiled the code, not whether the code is compiled. A
// failed code may be tried again, while a compiled one is left alone.
TEST_F(GLSLShaderTest, ACodeCompilesUntilItSucceedsAndThenNoMore)
{
    const boost::intrusive_ptr<CGLSLShaderCode> code =
        testsupport::adopt(new CGLSLShaderCode(VERTEX, EST_VERTEX_SHADER, "", &driver, false));
    testsupport::GLCallCounter counter;
    EXPECT_TRUE(code->compileShader());
    EXPECT_TRUE(code->isCompiled());
    // False because there is nothing left to do; isCompiled() still holds.
    EXPECT_FALSE(code->compileShader());
    EXPECT_EQ(counter.count("glCompileShader"), 1u);

    // The last argument, true, makes the constructor compile at once, so this code has failed once
    // before the explicit call.
    const boost::intrusive_ptr<CGLSLShaderCode> broken = testsupport::adopt(
        new CGLSLShaderCode("void main() {", EST_FRAGMENT_SHADER, "", &driver, true));
    EXPECT_FALSE(broken->isCompiled());
    EXPECT_FALSE(broken->compileShader());
    // One success, one failure in the constructor and one in the repeated call.
    EXPECT_EQ(counter.count("glCompileShader"), 3u);
    // Two failures with two lines each, the heading and GL's log.
    EXPECT_EQ(log.count(), 4u);
}

TEST_F(GLSLShaderTest, ReleasingDriverResourcesDeletesTheProgramAndDropsTheCodes)
{
    const boost::intrusive_ptr<IShader> shader =
        manager->createShader("released", VERTEX, "", FRAGMENT, "");
    // Noted first, because the shader forgets its program in the release.
    const unsigned program = glsl(shader)->getProgram();
    ASSERT_EQ(gl().glIsProgram(program), GL_TRUE);
    // The test's own reference keeps the code alive after the shader lets go of it, so its count
    // can still be read.
    const boost::intrusive_ptr<CGLSLShaderCode> vertex = glsl(shader)->getVertexCode();
    const int before = vertex->getReferenceCount();
    manager->clearDriverSpecificResources();
    EXPECT_EQ(gl().glIsProgram(program), GL_FALSE);
    EXPECT_EQ(glsl(shader)->getProgram(), 0u);
    EXPECT_EQ(glsl(shader)->getVertexCode(), nullptr);
    EXPECT_EQ(glsl(shader)->getFragmentCode(), nullptr);
    // Exactly one reference goes, the shader's own.
    EXPECT_EQ(vertex->getReferenceCount(), before - 1);
}

TEST_F(GLSLShaderTest, AfterALostContextTheProgramIsBuiltAgainFromTheTexts)
{
    // With a configuration present, the rebuild has to bring back that part of the text as well.
    root.write("glsl.config", "#define FROM_CONFIG 1\n");
    const boost::intrusive_ptr<IShader> a = manager->createShader("a", VERTEX, "", FRAGMENT, "");
    const boost::intrusive_ptr<IShader> b =
        manager->createShader("b", VERTEX, "", PLAIN_FRAGMENT, "");
    ASSERT_NE(glsl(a)->getProgram(), 0u);
    // Read before the loss, as the shader object it comes from goes with the context.
    const std::string vertexText = shaderSource(glsl(a)->getVertexCode()->getGLName());
    ASSERT_TRUE(context.loseContext());
    {
        // Counts only the rebuild. Old names must not be deleted, because the new context hands
        // out its own and the same number may already belong to a new object.
        testsupport::GLCallCounter counter;
        ASSERT_TRUE(glsl(a)->recreateProgram());
        ASSERT_TRUE(glsl(b)->recreateProgram());
        // The names of the old context are forgotten, never deleted.
        EXPECT_EQ(counter.count("glDeleteShader"), 0u);
        EXPECT_EQ(counter.count("glDeleteProgram"), 0u);
        // The shared vertex code is made again for each program.
        EXPECT_EQ(counter.count("glCreateShader"), 4u);
        EXPECT_EQ(counter.count("glCompileShader"), 4u);
    }
    // Asked again after the rebuild, since the name from the lost context means nothing in the new
    // one.
    const unsigned program = glsl(a)->getProgram();
    EXPECT_EQ(gl().glIsProgram(program), GL_TRUE);
    EXPECT_EQ(shaderSource(glsl(a)->getVertexCode()->getGLName()), vertexText);
    GLint linked = GL_FALSE;
    gl().glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    // Five, as after the first link: the rebuild replaces the parameter records, and adding to
    // them would give ten.
    EXPECT_EQ(a->getParameterCount(0), 5);
    EXPECT_EQ(a->getParameterID("tint", 0) != IShader::NO_PARAMETER, true);
    EXPECT_EQ(a->getVertexAttributeCount(), 2);
    EXPECT_EQ(log.count(), 0u);
}

// A description brings back names and records but no source, so a shader read from one cannot be
// built. Loading still succeeds and registers it, which makes getProgram() the value to check.
TEST_F(GLSLShaderTest, ADescriptionKeepsTheRecordsButNotTheTexts)
{
    const boost::intrusive_ptr<IShader> shader =
        manager->createShader("described", VERTEX, "", FRAGMENT, "");
    // Written under the bare name and read back below with ".shd" at its end.
    ASSERT_TRUE(manager->serializeShader(shader.get(), "described"));
    // Read back by another manager, the empty codes do not compile and the program does not link.
    CGLSLShaderManager other;
    other.init(&driver, true);
    // Cleared so that the two messages looked for below can only come from the load.
    log.clear();
    ASSERT_TRUE(other.loadShader("described.shd"));
    const boost::intrusive_ptr<IShader> read = other.getShader("described");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(glsl(read)->getProgram(), 0u);
    // The codes are there, just without a text, unlike after a resource release, which leaves null
    // pointers.
    EXPECT_NE(glsl(read)->getVertexCode(), nullptr);
    // As the program never linked, the mask can only come from the description.
    EXPECT_EQ(read->getVertexAttributeMask(), shader->getVertexAttributeMask());
    EXPECT_TRUE(log.contains("GLSL shader failed to compile"));
    EXPECT_TRUE(log.contains("GLSL shader program failed to link"));
}

}  // namespace
