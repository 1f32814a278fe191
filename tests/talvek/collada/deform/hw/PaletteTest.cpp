// The palettes the GPU skin techniques hand their shaders, on Mesa's GL ES 2.0 driver with the
// kit's skinning effects: P(j) = W(j) x IBM(j) x BSM as bone matrices, as the rows of a float
// texture 4 x joints wide, and as unit dual quaternions, each against skin_palette_model.py;
// the weight mask per influence count; the bone texture replaced when the joint count changes
// and uploaded once per animation step.
#include <gtest/gtest.h>

#include <cmath>

#include "SkinHwTestSupport.h"
#include "talvek/collada/CResFile.h"
#include "talvek/collada/IMesh.h"
#include "talvek/collada/detail/CColladaHardwareMatrixSkinTechnique.h"
#include "talvek/collada/detail/CColladaHardwareQuatSkinTechnique.h"
#include "talvek/collada/detail/CColladaHardwareTextureSkinTechnique.h"
#include "talvek/core/quaternion.h"
#include "talvek/core/vector4d.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IBuffer.h"
#include "talvek/video/ITexture.h"
#include "testsupport/talvek/GLCallCounter.h"

namespace skinhwtest {
namespace {

using collada::SSkinBuffer;
using collada::SSkinCache;
using collada::detail::CColladaHardwareMatrixSkinTechnique;
using collada::detail::CColladaHardwareQuatSkinTechnique;
using collada::detail::CColladaHardwareTextureSkinTechnique;
using Vector4 = core::vector4d<float>;

::testing::AssertionResult near(float ours, float model)
{
    if (std::fabs(ours - model) <= 2e-5f * std::fmax(1.0f, std::fabs(model)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ours " << ours << ", model " << model;
}

// A dual quaternion and its negation are the same motion.
::testing::AssertionResult sameMotion(const collada::SDualQuaternion& ours,
                                      const SPaletteAnswer& model)
{
    for (float sign : {1.0f, -1.0f}) {
        bool equal = true;
        for (int k = 0; k < 4; ++k)
            equal = equal && near(ours.Real[k], sign * model.Real[k]) &&
                    near(ours.Dual[k], sign * model.Dual[k]);
        if (equal)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "ours" << numbers(ours.Real, 4) << " |" << numbers(ours.Dual, 4) << ", model"
           << numbers(model.Real, 4) << " |" << numbers(model.Dual, 4);
}

// The three techniques of one skin with their buffers, each buffer with the material of its
// technique's effect, over the source mesh buffer of the skin's geometry.
struct SSkinned {
    SSkinned(CSkinScenes& scenes, const collada::CColladaDatabase& database,
             SSkinCache& sharedCache)
        : Skin(CSkinScenes::skinOf(database)), Texture(database, Skin, sharedCache),
          Matrix(database, Skin, sharedCache), Quaternion(database, Skin, sharedCache),
          Mesh(database.constructGeometry(scenes.driver(), "arm"))
    {
        Source = Mesh ? Mesh->getMeshBuffer(0) : nullptr;
        for (int e = 0; e < EFFECT_COUNT; ++e) {
            Buffers[e].Material = scenes.material(static_cast<E_EFFECT>(e));
            technique(e).attach(scenes.root());
            technique(e).init(Buffers[e], Source.get(), scenes.driver(), false);
        }
    }

    collada::detail::IColladaSkinTechnique& technique(int e)
    {
        return e == EFFECT_TEXTURE  ? static_cast<collada::detail::IColladaSkinTechnique&>(Texture)
               : e == EFFECT_MATRIX ? static_cast<collada::detail::IColladaSkinTechnique&>(Matrix)
                                    : Quaternion;
    }
    // The parameters of every technique set, as right before each buffer is drawn.
    void draw()
    {
        for (int e = 0; e < EFFECT_COUNT; ++e)
            EXPECT_EQ(technique(e).onPrepareBufferForRendering(collada::EPBS_RENDER, nullptr,
                                                               Buffers[e], Source.get()),
                      collada::IMesh::PREPARE_DRAW);
    }
    template <typename T> T value(E_EFFECT e, const char* name, unsigned element = 0) const
    {
        const video::CMaterial& material = *Buffers[e].Material;
        T out{};
        EXPECT_TRUE(material.getParameter(material.getMaterialRenderer()->getParameterID(name),
                                          element, out))
            << name;
        return out;
    }

    const collada::SSkin& Skin;
    CColladaHardwareTextureSkinTechnique Texture;
    CColladaHardwareMatrixSkinTechnique Matrix;
    CColladaHardwareQuatSkinTechnique Quaternion;
    boost::intrusive_ptr<collada::IMesh> Mesh;
    boost::intrusive_ptr<scene::CMeshBuffer> Source;
    SSkinBuffer Buffers[EFFECT_COUNT];
};

class Palettes : public ::testing::Test {
protected:
    // Every palette and every material parameter of the skin against the model.
    void expectPalettes(const CSkinScenes& scenes, SSkinned& skinned, const SSkinCache& cache,
                        unsigned joints)
    {
        const std::vector<SPaletteAnswer> model =
            paletteModel(scenes.jointWorlds(joints), skinned.Skin);
        ASSERT_EQ(model.size(), joints);
        ASSERT_EQ(cache.BoneMatrices.size(), joints);
        ASSERT_EQ(cache.DualQuaternions.size(), joints);
        ASSERT_TRUE(cache.BoneTexture);
        const float* texels = static_cast<const float*>(cache.BoneTexture->getImage()->getData());
        for (unsigned j = 0; j < joints; ++j) {
            SCOPED_TRACE("joint " + std::to_string(j));
            const Matrix passed = skinned.value<Matrix>(EFFECT_MATRIX, "palette", j);
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    const float expected = model[j].Rows[4 * r + c];
                    EXPECT_TRUE(near(cache.BoneMatrices[j][4 * c + r], expected)) << r << c;
                    EXPECT_TRUE(near(passed[4 * c + r], expected)) << r << c;
                    EXPECT_TRUE(near(texels[16 * j + 4 * r + c], expected)) << r << c;
                }
            }
            EXPECT_TRUE(sameMotion(cache.DualQuaternions[j], model[j]));
            const Vector4 real = skinned.value<Vector4>(EFFECT_QUATERNION, "real", j);
            const Vector4 dual = skinned.value<Vector4>(EFFECT_QUATERNION, "dual", j);
            collada::SDualQuaternion passedQuaternion;
            const float parts[8] = {real.X, real.Y, real.Z, real.W, dual.X, dual.Y, dual.Z, dual.W};
            std::memcpy(passedQuaternion.Real, parts, sizeof parts / 2);
            std::memcpy(passedQuaternion.Dual, parts + 4, sizeof parts / 2);
            EXPECT_TRUE(sameMotion(passedQuaternion, model[j]));
        }
        EXPECT_EQ(skinned.value<float>(EFFECT_TEXTURE, "texelWidth"), 1.0f / float(4 * joints));
        // The shader's sampler, which the effect leaves to the renderer, holds the texture.
        EXPECT_EQ(
            skinned.value<boost::intrusive_ptr<video::ITexture>>(EFFECT_TEXTURE, "boneTexture"),
            cache.BoneTexture);
    }

    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
};

TEST_F(Palettes, EveryTechniquePassesTheModelsPaletteAndFollowsTheJointsAsTheyMove)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CSkinScenes scenes(log);
    ASSERT_TRUE(scenes.driver());
    constexpr unsigned joints = 5;
    const collada::CColladaDatabase* database = scenes.open("palette.bdae", joints, 3);
    ASSERT_TRUE(database);
    SSkinCache cache;
    SSkinned skinned(scenes, *database, cache);
    ASSERT_TRUE(skinned.Source);
    for (int e = 0; e < EFFECT_COUNT; ++e) {
        EXPECT_TRUE(skinned.Buffers[e].Material) << EFFECT_NAMES[e];
        EXPECT_TRUE(skinned.Buffers[e].Proxy) << EFFECT_NAMES[e];
        EXPECT_FALSE(skinned.technique(e).needOutputBuffer());
        // Every palette starts stale.
        EXPECT_EQ(skinned.technique(e).isDirty(), 3u) << EFFECT_NAMES[e];
    }
    skinned.draw();
    for (int e = 0; e < EFFECT_COUNT; ++e)
        EXPECT_EQ(skinned.technique(e).isDirty(), 0u) << EFFECT_NAMES[e];
    {
        SCOPED_TRACE("the bind placement");
        expectPalettes(scenes, skinned, cache, joints);
    }

    // The animation turns the second joint and moves the first: every palette follows.
    scene::ISceneNode* second = scenes.root()->getSceneNodeFromScopeID("j1");
    scene::ISceneNode* first = scenes.root()->getSceneNodeFromScopeID("j0");
    ASSERT_TRUE(first && second);
    second->setRotation(core::quaternion(0.2f, 0.4f, 1.2f));
    first->setPosition(core::vector3d<float>(0.5f, -1, 2));
    scenes.root()->updateAbsolutePosition(true);
    cache.Flags |= SSkinCache::EF_PALETTES_STALE;
    for (int e = 0; e < EFFECT_COUNT; ++e)
        EXPECT_EQ(skinned.technique(e).isDirty(), 1u) << EFFECT_NAMES[e];
    skinned.draw();
    SCOPED_TRACE("the joints moved");
    expectPalettes(scenes, skinned, cache, joints);
}

TEST_F(Palettes, TheWeightMaskHasOneComponentPerInfluence)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CSkinScenes scenes(log);
    ASSERT_TRUE(scenes.driver());
    const struct {
        std::uint8_t Influences;
        Vector4 Mask;
    } cases[] = {{1, {1, 0, 0, 0}}, {2, {1, 1, 0, 0}}, {3, {1, 1, 1, 0}}, {4, {1, 1, 1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Influences) + " influences");
        const collada::CColladaDatabase* database =
            scenes.open("mask" + std::to_string(c.Influences) + ".bdae", 4, c.Influences);
        ASSERT_TRUE(database);
        SSkinCache cache;
        SSkinned skinned(scenes, *database, cache);
        skinned.draw();
        for (int e = 0; e < EFFECT_COUNT; ++e)
            EXPECT_EQ(skinned.value<Vector4>(static_cast<E_EFFECT>(e), "mask"), c.Mask)
                << EFFECT_NAMES[e];
    }
}

TEST_F(Palettes, TheBoneTextureIsReplacedWhenTheJointCountChangesAndGoesUpOncePerStep)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CSkinScenes scenes(log);
    ASSERT_TRUE(scenes.driver());
    video::CTextureManager& textures = *scenes.driver()->getTextureManager();
    SSkinCache cache;
    const collada::CColladaDatabase* three = scenes.open("three.bdae", 3, 2);
    ASSERT_TRUE(three);
    SSkinned first(scenes, *three, cache);
    first.Texture.prepareCache();
    const boost::intrusive_ptr<video::ITexture> narrow = cache.BoneTexture;
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->getSize(), core::dimension2d<int>(12, 1));
    EXPECT_EQ(textures.findTexture(narrow->getName().c_str()), narrow);
    EXPECT_EQ(first.Texture.getInverseTextureWidth(), 1.0f / 12);
    // Texels are read as they are.
    EXPECT_EQ(narrow->getMinFilter(), 0);
    EXPECT_EQ(narrow->getMagFilter(), 0);

    {
        testsupport::GLCallCounter counter;
        // Drawing again within the step uploads nothing; the next step uploads once.
        first.draw();
        EXPECT_EQ(counter.count("glTexImage2D") + counter.count("glTexSubImage2D"), 0u);
        cache.Flags |= SSkinCache::EF_PALETTES_STALE;
        first.draw();
        first.draw();
        EXPECT_EQ(counter.count("glTexImage2D") + counter.count("glTexSubImage2D"), 1u);
    }

    // The same cache under a skin of five joints: the texture makes way for a wider one.
    const collada::CColladaDatabase* five = scenes.open("five.bdae", 5, 2);
    ASSERT_TRUE(five);
    SSkinned second(scenes, *five, cache);
    cache.Flags |= SSkinCache::EF_PALETTES_STALE | SSkinCache::EF_JOINTS_STALE;
    second.Texture.prepareCache();
    ASSERT_TRUE(cache.BoneTexture);
    EXPECT_NE(cache.BoneTexture, narrow);
    EXPECT_EQ(cache.BoneTexture->getSize(), core::dimension2d<int>(20, 1));
    EXPECT_EQ(second.Texture.getInverseTextureWidth(), 1.0f / 20);
    EXPECT_NE(textures.findTexture(narrow->getName().c_str()), narrow);
}

// The shaders' arrays hold 8 joints: a skin of 10 passes the first 8 bone matrices and dual
// quaternions (the material keeps no more), while its bone texture holds all 10.
TEST_F(Palettes, JointsPastTheShadersArraysStayOffThemAndTheTextureHoldsAll)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CSkinScenes scenes(log);
    ASSERT_TRUE(scenes.driver());
    constexpr unsigned joints = 10;
    const collada::CColladaDatabase* database = scenes.open("long.bdae", joints, 2);
    ASSERT_TRUE(database);
    SSkinCache cache;
    SSkinned skinned(scenes, *database, cache);
    skinned.draw();
    ASSERT_EQ(cache.BoneMatrices.size(), joints);
    ASSERT_EQ(cache.DualQuaternions.size(), joints);
    for (unsigned j = 0; j < MAX_TEST_JOINTS; ++j) {
        EXPECT_EQ(skinned.value<Matrix>(EFFECT_MATRIX, "palette", j), cache.BoneMatrices[j]) << j;
        const Vector4 dual = skinned.value<Vector4>(EFFECT_QUATERNION, "dual", j);
        EXPECT_EQ(dual.X, cache.DualQuaternions[j].Dual[0]) << j;
    }
    ASSERT_TRUE(cache.BoneTexture);
    EXPECT_EQ(cache.BoneTexture->getSize(), core::dimension2d<int>(4 * joints, 1));
}

// The influences are read on the GPU: once a hardware technique serves the skin, its influence
// buffer is a static one, uploaded from the file's records on first use.
TEST_F(Palettes, AHardwareTechniqueMovesTheInfluencesToStaticUsage)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CSkinScenes scenes(log);
    ASSERT_TRUE(scenes.driver());
    for (int e = 0; e < EFFECT_COUNT; ++e) {
        SCOPED_TRACE(EFFECT_NAMES[e]);
        const collada::CColladaDatabase* database =
            scenes.open(std::string("usage-") + EFFECT_NAMES[e] + ".bdae", 3, 2);
        ASSERT_TRUE(database);
        SSkinCache cache;
        const collada::SSkin& skin = CSkinScenes::skinOf(*database);
        CColladaHardwareTextureSkinTechnique texture(*database, skin, cache);
        CColladaHardwareMatrixSkinTechnique matrix(*database, skin, cache);
        CColladaHardwareQuatSkinTechnique quaternion(*database, skin, cache);
        collada::detail::IColladaSkinTechnique* techniques[] = {&texture, &matrix, &quaternion};
        const boost::intrusive_ptr<collada::IMesh> mesh =
            database->constructGeometry(scenes.driver(), "arm");
        ASSERT_TRUE(mesh);
        SSkinBuffer buffer;
        // The software technique would build the same proxy: the buffer starts as client data.
        ASSERT_TRUE(
            techniques[e]->initProxyBuffer(mesh->getMeshBuffer(0).get(), buffer, scenes.driver()));
        const boost::intrusive_ptr<video::IBuffer> influences =
            database->getResFile()->getInfluenceBuffer(&skin);
        ASSERT_TRUE(influences);
        EXPECT_EQ(influences->getUsage(), video::EBU_CLIENT);
        const boost::intrusive_ptr<video::CMaterial> material =
            scenes.material(static_cast<E_EFFECT>(e));
        ASSERT_TRUE(material);
        EXPECT_TRUE(techniques[e]->checkAvailability(
            material->getMaterialRenderer()->getTechnique(material->getTechnique())));
        EXPECT_EQ(influences->getUsage(), video::EBU_STATIC);
    }
}

}  // namespace
}  // namespace skinhwtest
