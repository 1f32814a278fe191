// The shader base: its definitions and their searches, its attribute form, its batch baker and
// its end.
#include <gtest/gtest.h>

#include "ShaderTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/video/BakerMap.h"
#include "talvek/video/CGenericBaker.h"
#include "talvek/video/CNullShader.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek::video;
using shadertest::CTestShader;
using talvek::core::SSharedString;

// Checks the shader base through a test shader whose definitions and hash are set by hand. Most
// cases call fill, which gives the shader three vertex attributes, a matching mask and parameters
// in two stages, and then search, write or read those definitions. The attribute cases pass data
// from one shader through a CAttributes tree into another shader with its own arrays. The baker
// cases share the global BakerMap, keyed by hash, so the order in which shaders first ask for a
// baker matters there. Names are shared strings, so the engine that the base fixture starts must
// be running before fill is called.
class ShaderTest : public shadertest::EngineTest {
protected:
    // A shader reading Position, Normal and TexCoord0, with three stage-0 parameters and one of
    // stage 1.
    void fill(CTestShader& shader)
    {
        // The shader keeps this vector and hands the base a pointer into it. The position in the
        // list is what the index searches return, so aUV is found at 2.
        shader.setAttributes({{SSharedString("aPos"), EVA_POSITION, 0},
                              {SSharedString("aNormal"), EVA_NORMAL, 1},
                              {SSharedString("aUV"), EVA_TEXCOORD0, 2}});
        shader.setMask((1u << EVA_POSITION) | (1u << EVA_NORMAL) | (1u << EVA_TEXCOORD0));
        // Two textures stand at positions 0 and 2 with the colour between them, so that a search
        // by type has something to skip. Reordering this list changes the indices expected below.
        shader.setParameters(0, {{SSharedString("uTex"), ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 3, 0},
                                 {SSharedString("uColor"), ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4, 1, 4},
                                 {SSharedString("uTex1"), ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 5, 1}});
        shader.setParameters(1, {{SSharedString("uFog"), ESPT_FOG_COLOR, ESPVT_COLOR, 1, 6, 0}});
    }

    // The device stands before the driver because the driver is built with its address. Members
    // are destroyed in reverse order, so the driver goes first.
    shadertest::CTestDevice device{log};
    shadertest::CTestDriver driver{&device};
};

TEST_F(ShaderTest, ANewShaderHasNothing)
{
    const CTestShader shader(4, "plain", &driver);
    EXPECT_EQ(shader.getID(), 4);
    EXPECT_EQ(shader.getName(), "plain");
    EXPECT_EQ(shader.getDriver(), &driver);
    EXPECT_EQ(shader.getVertexAttributeMask(), 0u);
    EXPECT_EQ(shader.getVertexAttributeCount(), 0);
    // With no definitions the array pointer is null as well as the count being zero, so callers
    // have to go by the count before they index.
    EXPECT_EQ(shader.getVertexAttributeDefs(), nullptr);
    EXPECT_EQ(shader.getParameterCount(0), 0);
    EXPECT_EQ(shader.getParameterCount(1), 0);
    EXPECT_EQ(shader.getFirstLightSubID(), IShader::NO_LIGHT);
    EXPECT_EQ(shader.getReferenceCount(), 1);
}

TEST_F(ShaderTest, FindsParametersByInternedNameAndByType)
{
    CTestShader shader(0, "s", &driver);
    fill(shader);
    EXPECT_EQ(shader.getParameterID("uColor", 0), 1);
    // The last argument is the position the search starts from, itself included: uColor stands at
    // 1, so it is found from 1 but not from 2.
    EXPECT_EQ(shader.getParameterID("uColor", 0, 1), 1);
    EXPECT_EQ(shader.getParameterID("uColor", 0, 2), IShader::NO_PARAMETER);
    EXPECT_EQ(shader.getParameterID("uColor", 1), IShader::NO_PARAMETER);
    EXPECT_EQ(shader.getParameterID("uFog", 1), 0);
    // A stage that does not exist gives the same answer as a missing name.
    EXPECT_EQ(shader.getParameterID("uFog", 2), IShader::NO_PARAMETER);
    EXPECT_EQ(shader.getParameterID(static_cast<const char*>(nullptr), 0), IShader::NO_PARAMETER);

    EXPECT_EQ(shader.getParameterID(ESPT_TEXTURE, 0), 0);
    // Starting at 1 passes over uTex at 0 and finds uTex1 at 2. A caller can walk the parameters
    // of one type by starting again one past the last hit.
    EXPECT_EQ(shader.getParameterID(ESPT_TEXTURE, 0, 1), 2);
    // Stage 0 has three parameters, so a start of 3 is already past the end.
    EXPECT_EQ(shader.getParameterID(ESPT_TEXTURE, 0, 3), IShader::NO_PARAMETER);
    EXPECT_EQ(shader.getParameterID(ESPT_TIME, 0), IShader::NO_PARAMETER);
    EXPECT_EQ(shader.getParameterID(ESPT_FOG_COLOR, 1), 0);
}

TEST_F(ShaderTest, ANameNoShaderUsesIsNotInterned)
{
    CTestShader shader(0, "s", &driver);
    fill(shader);
    EXPECT_EQ(shader.getParameterID("uNowhere", 0), IShader::NO_PARAMETER);
    // Passing false asks for the string without making it. This has to follow the search, since it
    // shows that the search left no entry behind.
    EXPECT_EQ(SSharedString::SData::get("uNowhere", false), nullptr);
}

TEST_F(ShaderTest, FindsVertexAttributeDefinitions)
{
    CTestShader shader(0, "s", &driver);
    fill(shader);
    EXPECT_EQ(shader.getVertexAttributeDefIndex(EVA_POSITION), 0);
    EXPECT_EQ(shader.getVertexAttributeDefIndex(EVA_TEXCOORD0), 2);
    EXPECT_EQ(shader.getVertexAttributeDefIndex(EVA_COLOR0), IShader::NO_VERTEX_ATTRIBUTE);
}

TEST_F(ShaderTest, ADefinitionOutOfRangeIsNullWithALogLine)
{
    CTestShader shader(0, "s", &driver);
    fill(shader);
    ASSERT_NE(shader.getParameterDef(0, 2), nullptr);
    EXPECT_TRUE(shader.getParameterDef(0, 2)->Name == SSharedString("uTex1"));
    // A definition that exists is returned silently, so the two lines checked below come from the
    // two failing calls alone.
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(shader.getParameterDef(0, 3), nullptr);
    EXPECT_EQ(shader.getParameterDef(2, 0), nullptr);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"IShader::getParameterDef: no parameter 3 in stage 0: s",
                                        "IShader::getParameterDef: no parameter 0 in stage 2: s"}));
}

TEST_F(ShaderTest, WritesItsAttributes)
{
    CTestShader shader(0, "lit", &driver);
    fill(shader);
    talvek::io::CAttributes attributes;
    // The tree written here has the name and mask at its root and three groups under it: the
    // vertex attributes first, then one group for each stage.
    shader.serializeAttributes(&attributes);

    ASSERT_EQ(attributes.getAttributeCount(), 2);
    EXPECT_STREQ(attributes.getAttributeName(0), "Name");
    EXPECT_EQ(attributes.getString("Name"), "lit");
    EXPECT_STREQ(attributes.getAttributeName(1), "VertexAttributeMask");
    // The three bits set by fill are bits 0, 1 and 17: 0x1 + 0x2 + 0x20000 = 0x20003.
    EXPECT_EQ(attributes.getInt("VertexAttributeMask"), 0x20003);
    ASSERT_EQ(attributes.getGroupsCount(), 3);

    attributes.setGroup(0);
    EXPECT_EQ(attributes.getGroupName(), "Vertex Attributes");
    ASSERT_EQ(attributes.getGroupsCount(), 3);
    attributes.setGroup(1);
    EXPECT_EQ(attributes.getGroupName(), "aNormal");
    EXPECT_STREQ(attributes.getEnum("Type"), "Normal");
    EXPECT_EQ(attributes.getInt("Index"), 1);
    // Each setGroup goes one level down and needs its own pop. These two leave aNormal and then
    // the attribute group, so the loop below starts from the root.
    attributes.pop();
    attributes.pop();

    for (unsigned stage = 0; stage < 2; ++stage) {
        // Group 0 is the vertex attributes, so stage 0 is group 1 and stage 1 is group 2.
        attributes.setGroup(1 + stage);
        EXPECT_EQ(attributes.getGroupName(), stage == 0 ? "Stage 0" : "Stage 1");
        EXPECT_EQ(attributes.getInt("ParameterCount"), stage == 0 ? 3 : 1);
        ASSERT_EQ(attributes.getGroupsCount(), 1);
        attributes.setGroup(0);
        EXPECT_EQ(attributes.getGroupName(), "Parameters");
        EXPECT_EQ(attributes.getGroupsCount(), stage == 0 ? 3 : 1);
        attributes.setGroup(0);
        EXPECT_EQ(attributes.getGroupName(), stage == 0 ? "uTex" : "uFog");
        // Three levels were entered (stage, parameter list, first parameter), so three pops return
        // to the root for the next stage.
        attributes.pop();
        attributes.pop();
        attributes.pop();
    }
}

TEST_F(ShaderTest, ReadsBackIntoTheDefinitionsItHas)
{
    CTestShader source(0, "renamed", &driver);
    fill(source);
    talvek::io::CAttributes attributes;
    source.serializeAttributes(&attributes);
    // What a file may change: the attribute types and indices, the parameter types and sub-IDs.
    attributes.push("Vertex Attributes");
    attributes.push("aUV");
    // The type is stored as its enum name, not as a number, and reading turns the name back into
    // the enum value.
    attributes.setAttribute("Type", "TexCoord3", nullptr);
    attributes.setAttribute("Index", 9);
    attributes.pop();
    attributes.pop();
    attributes.push("Stage 1");
    attributes.push("Parameters");
    attributes.push("uFog");
    attributes.setAttribute("Type", "Fog Density", nullptr);
    attributes.setAttribute("SubID", 2);
    attributes.pop();
    attributes.pop();
    // The cursor has to be back at the root here, because the later change to VertexAttributeMask
    // is made on the group that is current.
    attributes.pop();

    CTestShader target(0, "old", &driver);
    // The target needs the same definitions beforehand, as reading fills in existing entries and
    // adds none.
    fill(target);
    target.deserializeAttributes(&attributes);
    EXPECT_EQ(target.getName(), "renamed");
    EXPECT_EQ(target.getVertexAttributeDefs()[2].Type, EVA_TEXCOORD3);
    EXPECT_EQ(target.getVertexAttributeDefs()[2].Index, 9);
    EXPECT_EQ(target.getParameterDef(1, 0)->Type, ESPT_FOG_DENSITY);
    EXPECT_EQ(target.getParameterDef(1, 0)->SubID, 2);
    // The stored mask wins over the one rebuilt from the types.
    EXPECT_EQ(target.getVertexAttributeMask(), 0x20003u);

    // With the stored mask set to null, reading falls back to the attribute types. aUV became
    // TexCoord3 above, so that bit replaces the one of TexCoord0.
    attributes.setAttribute("VertexAttributeMask", static_cast<const char*>(nullptr));
    // A fresh shader is used because the first target already carries the changed types and mask.
    CTestShader rebuilt(0, "old", &driver);
    fill(rebuilt);
    rebuilt.deserializeAttributes(&attributes);
    EXPECT_EQ(rebuilt.getVertexAttributeMask(),
              (1u << EVA_POSITION) | (1u << EVA_NORMAL) | (1u << EVA_TEXCOORD3));
}

TEST_F(ShaderTest, ReadingNeverMakesDefinitions)
{
    CTestShader source(0, "full", &driver);
    fill(source);
    talvek::io::CAttributes attributes;
    source.serializeAttributes(&attributes);

    CTestShader empty(0, "", &driver);
    // The name and mask are plain values and are taken over even here, so the mask may name
    // attributes for which the shader has no definitions.
    empty.deserializeAttributes(&attributes);
    EXPECT_EQ(empty.getName(), "full");
    EXPECT_EQ(empty.getVertexAttributeMask(), 0x20003u);
    EXPECT_EQ(empty.getVertexAttributeCount(), 0);
    EXPECT_EQ(empty.getParameterCount(0), 0);
    EXPECT_EQ(empty.getParameterCount(1), 0);
}

TEST_F(ShaderTest, ShadersOfEqualHashShareOneBaker)
{
    const CTestShader first(0, "a", &driver, 77);
    const CTestShader second(1, "b", &driver, 77);
    const CTestShader third(2, "c", &driver, 78);

    // The first request makes the baker and enters it in the table. Asking second first would make
    // second the shader the baker was built for.
    const boost::intrusive_ptr<IBatchBaker> baker = first.getBatchBaker();
    ASSERT_NE(baker, nullptr);
    EXPECT_EQ(second.getBatchBaker(), baker);
    EXPECT_NE(third.getBatchBaker(), baker);
    EXPECT_EQ(talvek::BakerMap.size(), 2u);
    EXPECT_EQ(talvek::BakerMap.at(77), baker);
    // The generic baker was made for the shader that asked first; the table, two shaders and
    // this test hold it.
    EXPECT_EQ(static_cast<const CGenericBaker*>(baker.get())->getShader(), &first);
    EXPECT_EQ(baker->getReferenceCount(), 4);
}

TEST_F(ShaderTest, ABakerAlreadyInTheTableIsTaken)
{
    const CTestShader owner(0, "owner", &driver);
    const boost::intrusive_ptr<IBatchBaker> baker = testsupport::adopt(new CGenericBaker(&owner));
    // The entry has to be there before the shader asks, otherwise a generic baker would be made
    // for key 5.
    talvek::BakerMap[5] = baker;
    const CTestShader shader(1, "s", &driver, 5);
    EXPECT_EQ(shader.getBatchBaker(), baker);

    // initBatchBaker with another key moves the shader to that key's baker.
    shader.initBatchBaker(6);
    EXPECT_NE(shader.getBatchBaker(), baker);
    EXPECT_EQ(shader.getBatchBaker(), talvek::BakerMap.at(6));
    // The table and this test remain as holders; the shader gave up its reference when it moved to
    // key 6.
    EXPECT_EQ(baker->getReferenceCount(), 2);
}

TEST_F(ShaderTest, TheDriverForgetsADestroyedCurrentShader)
{
    auto shader = testsupport::adopt(new CTestShader(0, "s", &driver));
    const CTestShader other(1, "o", &driver);
    driver.setCurrentShader(shader.get());
    // This drops the only reference, so the shader is destroyed while it is still the driver's
    // current one.
    shader.reset();
    EXPECT_EQ(driver.getCurrentShader(), nullptr);

    driver.setCurrentShader(const_cast<CTestShader*>(&other));
    // The temporary dies at the end of this statement. Its end must clear the current shader only
    // if that is itself, so other stays current.
    CTestShader(2, "t", &driver);
    EXPECT_EQ(driver.getCurrentShader(), &other);
    driver.setCurrentShader(nullptr);
}

TEST_F(ShaderTest, TheNullShaderHashIsItsId)
{
    const CNullShader shader(9, "n", &driver);
    EXPECT_EQ(shader.getHashValue(), 9u);
    EXPECT_EQ(shader.getShaderSize(), 0u);
}

}  // namespace
