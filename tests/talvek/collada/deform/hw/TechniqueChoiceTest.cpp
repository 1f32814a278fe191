// Which GPU skin technique can serve a material technique: every pass reads SkinWeights and
// SkinIndices, and the first pass's shader declares the technique's parameters; the texture
// technique also needs a driver that makes four-float textures. Asked in the order texture,
// matrix, quaternion, the first that answers yes serves; when none does the software technique
// does. Shaders carrying definitions stand for the passes; the kit's GLSL effects compiled by
// Mesa give the same answers.
#include <gtest/gtest.h>

#include <memory>

#include "../../../video/ShaderTestSupport.h"
#include "SkinHwTestSupport.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/CSkinnedMesh.h"
#include "talvek/collada/detail/CColladaHardwareMatrixSkinTechnique.h"
#include "talvek/collada/detail/CColladaHardwareQuatSkinTechnique.h"
#include "talvek/collada/detail/CColladaHardwareTextureSkinTechnique.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/SRenderPass.h"

namespace skinhwtest {
namespace {

using collada::detail::CColladaHardwareMatrixSkinTechnique;
using collada::detail::CColladaHardwareQuatSkinTechnique;
using collada::detail::CColladaHardwareSkinTechnique;
using collada::detail::CColladaHardwareTextureSkinTechnique;
using video::SShaderParameterDef;

// The values index CHOICE_NAMES, and the first three follow the order in which choose() asks. The
// Mesa test also uses an effect's number as an index into those names, so reordering this list
// means reordering the names and the effects with it.
enum E_CHOICE { TEXTURE, MATRIX, QUATERNION, SOFTWARE };
constexpr const char* const CHOICE_NAMES[] = {"texture", "matrix", "quaternion", "software"};

// One bit per vertex attribute, at the position of its enumerator, as a pass's shader reports in
// its mask what it reads.
constexpr std::uint32_t WEIGHTS = 1u << video::EVA_SKIN_WEIGHTS;
constexpr std::uint32_t INDICES = 1u << video::EVA_SKIN_INDICES;
constexpr std::uint32_t POSITION = 1u << video::EVA_POSITION;

// One shader parameter as a case writes it. Only the type, sub id and stage vary, since the choice
// is meant to depend on nothing else about a parameter.
struct SDeclared {
    video::E_SHADER_PARAMETER_TYPE Type;
    // Left at the default for a parameter that comes as one set; the quaternion cases give 0 and 1
    // to tell two sets apart.
    std::uint8_t SubID = SShaderParameterDef::NO_SUB_ID;
    // Declared by the fragment stage.
    bool Fragment = false;
};

// The three hardware techniques over one skin, asked in the mesh's order.
class CHardwareTechniques {
public:
    CHardwareTechniques(const collada::CColladaDatabase& database, const collada::SSkin& skin)
        : m_texture(database, skin, m_cache), m_matrix(database, skin, m_cache),
          m_quaternion(database, skin, m_cache)
    {
    }

    // Each answer ends the search, so a later technique is asked only after the earlier ones
    // refused. A pass declaring both texture parameters and bone matrices reaches the matrix
    // technique only when the texture one says no.
    E_CHOICE choose(const video::STechnique& technique)
    {
        if (m_texture.checkAvailability(technique))
            return TEXTURE;
        if (m_matrix.checkAvailability(technique))
            return MATRIX;
        if (m_quaternion.checkAvailability(technique))
            return QUATERNION;
        // Software is not asked anything: it is what remains after three refusals.
        return SOFTWARE;
    }

private:
    // Shared by the three techniques and declared before them, because members are built in
    // declaration order and destroyed in reverse: the cache has to exist before the first
    // technique receives it and outlive the last.
    collada::SSkinCache m_cache;
    CColladaHardwareTextureSkinTechnique m_texture;
    CColladaHardwareMatrixSkinTechnique m_matrix;
    CColladaHardwareQuatSkinTechnique m_quaternion;
};

// Passes whose shaders carry definitions; declared after the drivers the shaders are made for.
class CPasses {
public:
    // A technique of one pass per mask; the first pass's shader declares the parameters.
    video::STechnique technique(video::IVideoDriver* driver,
                                const std::vector<std::uint32_t>& masks,
                                const std::vector<SDeclared>& declared)
    {
        // The array lives on the heap under its own owner, so techniques returned earlier keep
        // valid pass pointers when m_passes grows.
        m_passes.emplace_back(new video::SRenderPass[masks.size()]);
        for (std::size_t p = 0; p < masks.size(); ++p) {
            // The count before the push serves as both number and name, which keeps shaders
            // distinct over all calls. The first case has one pass, so it makes "pass 0" for the
            // first driver and "pass 1" for the second.
            const std::string name = "pass " + std::to_string(m_shaders.size());
            m_shaders.push_back(testsupport::adopt(new shadertest::CTestShader(
                static_cast<std::uint16_t>(m_shaders.size()), name.c_str(), driver)));
            shadertest::CTestShader& shader = *m_shaders.back();
            shader.setMask(masks[p]);
            // Later passes get a mask but no parameters, as the parameters are looked up in the
            // first pass alone.
            if (p == 0) {
                // Index 0 is the vertex stage and 1 the fragment stage. Every definition has the
                // same name "p" and the same value type, so a technique can tell them apart only
                // by parameter type and sub id.
                std::vector<SShaderParameterDef> stages[2];
                for (const SDeclared& d : declared)
                    stages[d.Fragment ? 1 : 0].emplace_back(core::SSharedString("p"), d.Type,
                                                            video::ESPVT_FLOAT4, 1, 0, d.SubID);
                shader.setParameters(0, stages[0]);
                shader.setParameters(1, stages[1]);
            }
            m_passes.back()[p].Shader = &shader;
        }
        // The result is a plain view into the array held here: it must not be used after this
        // object is gone. The count is narrowed to eight bits, which limits a technique to 255
        // masks.
        video::STechnique t;
        t.PassCount = static_cast<std::uint8_t>(masks.size());
        t.Passes = m_passes.back().get();
        return t;
    }

private:
    std::vector<boost::intrusive_ptr<shadertest::CTestShader>> m_shaders;
    std::vector<std::unique_ptr<video::SRenderPass[]>> m_passes;
};

class TechniqueChoice : public ::testing::Test {
protected:
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
};

TEST_F(TechniqueChoice, TheFirstTechniqueWhoseAttributesAndParametersThePassesHaveServes)
{
    using video::ESPT_BONE_MATRICES;
    using video::ESPT_BONE_QUATERNIONS;
    using video::ESPT_BONE_TEXTURE;
    using video::ESPT_BONE_TEXTURE_PARAMS;
    using video::ESPT_WEIGHT_MASK;
    const SDeclared texture = {ESPT_BONE_TEXTURE}, texelWidth = {ESPT_BONE_TEXTURE_PARAMS};
    const SDeclared matrices = {ESPT_BONE_MATRICES};
    // Two quaternion sets differ only in their sub id. Declaring the same one twice does not make
    // a pair, as the equal sub id cases expect.
    const SDeclared real = {ESPT_BONE_QUATERNIONS, 0}, dual = {ESPT_BONE_QUATERNIONS, 1};
    const std::uint32_t skinned = POSITION | WEIGHTS | INDICES;
    struct SCase {
        const char* What;
        // One mask for each pass, in pass order.
        std::vector<std::uint32_t> Masks;
        std::vector<SDeclared> Declared;
        // On a driver with four-float textures (GL ES 2.0 on Mesa) and on one without any
        // textures (the null driver).
        E_CHOICE WithFloatTextures;
        E_CHOICE WithoutFloatTextures;
    };
    // In the first case the texture technique wins with float textures, and without them the
    // matrix technique takes over. With weights read in one pass and indices in the other, matrix
    // is still expected, so the masks count together; with one of the two attributes in no pass,
    // even a full set of parameters leads to software.
    const SCase cases[] = {
        {"texture parameters win over bone matrices",
         {skinned},
         {matrices, texture, texelWidth},
         TEXTURE,
         MATRIX},
        {"texture parameters in the fragment stage",
         {skinned},
         {texture, {ESPT_BONE_TEXTURE_PARAMS, 255, true}},
         TEXTURE,
         SOFTWARE},
        {"a bone texture without its params", {skinned}, {texture, matrices}, MATRIX, MATRIX},
        {"bone matrices and quaternions", {skinned}, {real, matrices, dual}, MATRIX, MATRIX},
        {"two quaternion sets",
         {skinned},
         {real, dual, {ESPT_WEIGHT_MASK}},
         QUATERNION,
         QUATERNION},
        {"quaternions of equal sub ids", {skinned}, {real, real}, SOFTWARE, SOFTWARE},
        {"equal sub ids beside bone matrices", {skinned}, {real, real, matrices}, MATRIX, MATRIX},
        {"one quaternion set", {skinned}, {dual}, SOFTWARE, SOFTWARE},
        {"the attributes spread over the passes",
         {POSITION | WEIGHTS, POSITION | INDICES},
         {matrices},
         MATRIX,
         MATRIX},
        {"no skin indices",
         {POSITION | WEIGHTS},
         {texture, texelWidth, matrices},
         SOFTWARE,
         SOFTWARE},
        {"no skin weights", {POSITION | INDICES, POSITION}, {real, dual}, SOFTWARE, SOFTWARE},
        {"no skinning parameters", {skinned}, {{ESPT_WEIGHT_MASK}}, SOFTWARE, SOFTWARE},
        {"the parameters of a later pass only", {skinned, skinned}, {}, SOFTWARE, SOFTWARE},
    };
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    testsupport::LogCapture quiet;
    CSkinScenes scenes(quiet);
    // Without four-float textures the first expected column could not hold, so the test stops here
    // instead of reporting wrong choices.
    ASSERT_TRUE(scenes.driver() && scenes.driver()->hasTextureUpload(video::ECF_RGBA32F));
    const collada::CColladaDatabase* database = scenes.open("choice.bdae", 2, 2);
    ASSERT_TRUE(database);
    const collada::SSkin& skin = CSkinScenes::skinOf(*database);
    // The driver reaches the choice only through the shaders made for it. It is declared before
    // the passes so that their shaders are released while it still exists.
    shadertest::CTestDriver nullDriver(scenes.device());
    CPasses passes;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.What);
        // New techniques and a new cache for each case keep an earlier case from influencing the
        // answer. Both drivers of one case share them, so the second answer must not depend on the
        // first.
        CHardwareTechniques techniques(*database, skin);
        // One side is a std::string, so the text is compared rather than two pointers, and a
        // failure prints the technique's name.
        EXPECT_EQ(
            CHOICE_NAMES[techniques.choose(passes.technique(scenes.driver(), c.Masks, c.Declared))],
            std::string(CHOICE_NAMES[c.WithFloatTextures]));
        EXPECT_EQ(
            CHOICE_NAMES[techniques.choose(passes.technique(&nullDriver, c.Masks, c.Declared))],
            std::string(CHOICE_NAMES[c.WithoutFloatTextures]));
    }
}

TEST_F(TechniqueChoice, TheKitsSkinningEffectsOnMesaChooseTheirOwnTechnique)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CSkinScenes scenes(log);
    ASSERT_TRUE(scenes.driver());
    const collada::CColladaDatabase* database = scenes.open("effects.bdae", 3, 4);
    ASSERT_TRUE(database);
    CHardwareTechniques techniques(*database, CSkinScenes::skinOf(*database));
    // The effect's number is also the index of the expected choice: effect 1 has to choose
    // "matrix".
    for (int e = 0; e < EFFECT_COUNT; ++e) {
        SCOPED_TRACE(EFFECT_NAMES[e]);
        const boost::intrusive_ptr<video::CMaterial> material =
            scenes.material(static_cast<E_EFFECT>(e));
        ASSERT_TRUE(material) << testing::PrintToString(log.texts());
        const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
        const video::STechnique& chosen = renderer.getTechnique(material->getTechnique());
        ASSERT_TRUE(chosen.Passes[0].Shader);
        // Rules out the manager's pink shader, so that the answer below concerns the effect's own
        // GLSL.
        EXPECT_STRNE(chosen.Passes[0].Shader->getName().c_str(),
                     video::CMaterialRendererManager::PinkShaderName);
        EXPECT_EQ(CHOICE_NAMES[techniques.choose(chosen)], std::string(CHOICE_NAMES[e]));
    }
}

// The skin node's mesh asks again whenever a buffer's material changes: in the order texture,
// matrix, quaternion, software.
TEST_F(TechniqueChoice, ANewMaterialMakesTheSkinnedMeshChooseAgain)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CSkinScenes scenes(log);
    ASSERT_TRUE(scenes.driver());
    bdae::Document d = armDocument(EFFECT_MATRIX);
    addPlainMaterial(d);
    ASSERT_TRUE(scenes.open("rechoice.bdae", d));
    const scene::ISceneNode* body = scenes.root()->getSceneNodeFromName("body");
    // The single child is checked before front() is taken; the casts after it are unchecked and
    // rely on the document placing a skinned mesh there.
    ASSERT_TRUE(body && body->getChildren().size() == 1);
    auto* mesh = static_cast<collada::CSkinnedMesh*>(
        static_cast<const collada::CMeshSceneNode&>(body->getChildren().front()).getMesh().get());
    ASSERT_TRUE(mesh);
    // Taken once from the first material and passed along with each later one, so only the
    // material changes between the steps.
    const auto map = mesh->getMaterialVertexAttributeMap(0);
    // Begins with the effect the document was built with and returns to it after "plain", so going
    // back from software to a hardware technique is covered too.
    const struct {
        const char* Material;
        collada::CSkinnedMesh::E_TECHNIQUE Chosen;
    } cases[] = {{"matrix", collada::CSkinnedMesh::ET_MATRIX},
                 {"quaternion", collada::CSkinnedMesh::ET_QUATERNION},
                 {"texture", collada::CSkinnedMesh::ET_TEXTURE},
                 {"plain", collada::CSkinnedMesh::ET_SOFTWARE},
                 {"matrix", collada::CSkinnedMesh::ET_MATRIX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Material);
        const boost::intrusive_ptr<video::CMaterial> material =
            scenes.root()->getMaterial(c.Material, scenes.driver());
        ASSERT_TRUE(material);
        mesh->setMaterial(0, material, map);
        // The buffer is skinned with the new material before its technique is read.
        mesh->skin(0);
        EXPECT_EQ(mesh->getBufferTechnique(0), mesh->getTechnique(c.Chosen));
    }
}

}  // namespace
}  // namespace skinhwtest
