// Software skinning on the null driver against the numpy model of skin_model.py: skins of 1 to
// 4 influences and 2 to 256 joints, moved by the node setters; the joints' box; the transforms
// with skinning off and on; frames that allocate nothing; the registry of pending skins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../../ConstructionTestSupport.h"
#include "SkinTestSupport.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/detail/CColladaSoftwareSkinTechnique.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using namespace talvek;
namespace bdae = databuild::bdae;
using boost::intrusive_ptr;
using collada::CSkinnedMesh;
using skintest::SSkinCase;
using testsupport::adopt;

// Vertex v of the proxy's stream of `attribute`, `components` floats; empty without a buffer.
std::vector<float> proxyValue(const scene::CMeshBuffer& proxy, unsigned attribute, unsigned v,
                              unsigned components)
{
    const video::CVertexStreams& streams = *proxy.getVertexStreams();
    const video::SVertexStream* stream = streams.getStream(attribute);
    if (stream == streams.end() || !stream->Buffer || !stream->Buffer->getData())
        return {};
    std::vector<float> out(components);
    std::memcpy(out.data(),
                static_cast<const unsigned char*>(stream->Buffer->getData()) +
                    stream->getBytePosition(v),
                components * sizeof(float));
    return out;
}

class SoftwareSkin : public constructtest::ConstructionTest {
protected:
    struct SScene {
        intrusive_ptr<collada::CRootSceneNode> Root;
        CSkinnedMesh* Mesh = nullptr;
    };

    SScene build(const bdae::Document& document, const bdae::Hooks& hooks = {})
    {
        SScene scene;
        const collada::CColladaDatabase database = open("skin.bdae", document, nullptr, hooks);
        scene.Root = adopt(database.constructScene(driver()));
        if (scene.Root)
            scene.Mesh = skintest::skinnedMesh(*scene.Root);
        return scene;
    }

    // Compares the proxy's skinned positions and normals with the model's.
    void expectModel(const SScene& scene, const bdae::Document& document, const SSkinCase& c)
    {
        const skintest::SModelAnswer model =
            skintest::runModel(dir, document, skintest::jointWorlds(*scene.Root, c.joints));
        ASSERT_EQ(model.Vertices.size(), c.vertices);
        const intrusive_ptr<scene::CMeshBuffer> proxy = scene.Mesh->getMeshBuffer(0);
        ASSERT_TRUE(proxy);
        for (unsigned v = 0; v < c.vertices; ++v) {
            const std::vector<float> position = proxyValue(*proxy, video::EVA_POSITION, v, 3);
            ASSERT_EQ(position.size(), 3u);
            const std::vector<float> normal = proxyValue(*proxy, video::EVA_NORMAL, v, 3);
            ASSERT_EQ(normal.size(), c.normals ? 3u : 0u);
            for (unsigned k = 0; k < 3; ++k) {
                EXPECT_PRED2(skintest::near, position[k], model.Vertices[v][k])
                    << "vertex " << v << " position " << k;
                if (c.normals) {
                    EXPECT_PRED2(skintest::near, normal[k], model.Vertices[v][3 + k])
                        << "vertex " << v << " normal " << k;
                }
            }
        }
        const core::aabbox3d<float>& box = scene.Mesh->getBoundingBox();
        const float ours[6] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z,
                               box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
        for (unsigned k = 0; k < 6; ++k)
            EXPECT_PRED2(skintest::near, ours[k], model.Box[k]) << "box " << k;
    }

    testsupport::TempDir dir;
};

class SoftwareSkinCases : public SoftwareSkin, public ::testing::WithParamInterface<SSkinCase> {};

TEST_P(SoftwareSkinCases, VerticesAndBoxFollowTheModelAsTheJointsMove)
{
    const SSkinCase& c = GetParam();
    const bdae::Document document = skintest::skinDocument(c);
    const SScene scene = build(document);
    ASSERT_TRUE(scene.Mesh) << testing::PrintToString(log.texts());
    EXPECT_TRUE(errors().empty()) << testing::PrintToString(errors());
    EXPECT_EQ(scene.Mesh->getType(), collada::EMT_SKINNED_MESH);
    EXPECT_STREQ(scene.Mesh->getName(), "skin");
    EXPECT_EQ(scene.Mesh->getAttachedNode(), scene.Root.get());
    ASSERT_EQ(scene.Mesh->getMeshBufferCount(), 1u);
    // Without hardware techniques (or a material asking for them) the CPU skins.
    EXPECT_EQ(scene.Mesh->getBufferTechnique(0),
              scene.Mesh->getTechnique(CSkinnedMesh::ET_SOFTWARE));
    EXPECT_TRUE(scene.Mesh->needOutputBuffer());
    // Construction asks for no persistent output: every draw prepares the buffer.
    EXPECT_FALSE(scene.Mesh->isBufferPrepared(0));

    std::mt19937 random(c.seed + 1);
    for (unsigned step = 0; step < 3; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        if (step > 0)
            skintest::moveJoints(*scene.Root, c.joints, random);
        scene.Mesh->onAnimate(step * 40);
        EXPECT_EQ(scene.Mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), 0),
                  unsigned{video::EDAR_ATTACHED});
        expectModel(scene, document, c);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Skins, SoftwareSkinCases,
    ::testing::Values(SSkinCase{"OneInfluenceTwoJoints", 2, 1, 12, false, true, 1},
                      SSkinCase{"TwoInfluencesFiveJointsWithBoxes", 5, 2, 30, true, true, 2},
                      SSkinCase{"ThreeInfluencesSixteenJointsNoNormals", 16, 3, 40, false, false,
                                3},
                      SSkinCase{"FourInfluencesSixtyJointsWithBoxes", 60, 4, 90, true, true, 4},
                      SSkinCase{"FourInfluencesSixtyJoints", 60, 4, 64, false, true, 5}),
    [](const ::testing::TestParamInfo<SSkinCase>& info) { return std::string(info.param.name); });

// 256 joints, the most an index byte names; one vertex is moved by joint 255 alone.
TEST_F(SoftwareSkin, TheLastOf256JointsMovesItsVertices)
{
    const SSkinCase c{"TwoHundredFiftySixJoints", 256, 2, 20, true, true, 6};
    bdae::Document document = skintest::skinDocument(c);
    document.controllers[0].skin.influences[0].joints[0] = 255;
    document.controllers[0].skin.influences[0].weights = {1.0f};
    const SScene scene = build(document);
    ASSERT_TRUE(scene.Mesh) << testing::PrintToString(log.texts());
    std::mt19937 random(7);
    skintest::moveJoints(*scene.Root, c.joints, random);
    scene.Mesh->onAnimate(0);
    scene.Mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), 0);
    expectModel(scene, document, c);
}

// Positions, matrices and weights far out of range or not numbers skin without a fault; finite
// ones still follow the model.
TEST_F(SoftwareSkin, NotANumberAndHugeValuesSkinWithoutFault)
{
    const SSkinCase c{"Huge", 4, 4, 16, true, true, 8};
    bdae::Document document = skintest::skinDocument(c);
    bdae::Skin& skin = document.controllers[0].skin;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    skin.influences[2].weights = {nan, 1.0f};
    skin.influences[3].joints = {0, 1, 255, 255};
    skin.influences[3].weights = {3.0e38f, 3.0e38f};
    skin.inverseBinds[3][12] = 1.0e38f;
    skin.boxes[2][0] = nan;
    document.geometries[0].streams[0].values[3 * 4] = 1.0e30;
    const SScene scene = build(document);
    ASSERT_TRUE(scene.Mesh) << testing::PrintToString(log.texts());
    scene.Mesh->onAnimate(0);
    scene.Mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), 0);
    const intrusive_ptr<scene::CMeshBuffer> proxy = scene.Mesh->getMeshBuffer(0);
    ASSERT_TRUE(proxy);
    // A weight that is no number makes its vertex no number; the others stay finite unless a
    // huge matrix reaches them.
    EXPECT_TRUE(std::isnan(proxyValue(*proxy, video::EVA_POSITION, 2, 3)[0]));
    const skintest::SModelAnswer model =
        skintest::runModel(dir, document, skintest::jointWorlds(*scene.Root, c.joints));
    ASSERT_EQ(model.Vertices.size(), c.vertices);
    for (unsigned v = 0; v < c.vertices; ++v) {
        const std::vector<float> position = proxyValue(*proxy, video::EVA_POSITION, v, 3);
        for (unsigned k = 0; k < 3; ++k)
            if (std::isfinite(model.Vertices[v][k]) && std::isfinite(position[k])) {
                EXPECT_PRED2(skintest::near, position[k], model.Vertices[v][k]) << v;
            }
    }
    scene.Mesh->getBoundingBox();
}

// Off, the bind pose is drawn with node x bind shape matrix; on, the vertices are in world space.
TEST_F(SoftwareSkin, SkinningOffDrawsTheBindPoseWithTheNodeTransform)
{
    const SSkinCase c{"Transforms", 3, 2, 9, false, true, 9};
    const bdae::Document document = skintest::skinDocument(c);
    const SScene scene = build(document);
    ASSERT_TRUE(scene.Mesh);
    collada::CSkinnedMeshSceneNode* node = skintest::skinNode(*scene.Root);
    ASSERT_TRUE(node);
    node->setPosition(core::vector3d<float>(1, 2, 3));
    node->setScale(core::vector3d<float>(2, 2, 2));
    node->updateAbsolutePosition(false);
    const core::CMatrix4<float> own = node->scene::ISceneNode::getAbsoluteTransformation();

    // node x BSM, affine, column-major.
    const std::array<float, 16>& bsm = document.controllers[0].skin.bindShape;
    float expected[16] = {};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 3; ++row) {
            float sum = col == 3 ? own[12 + row] : 0;
            for (int k = 0; k < 3; ++k)
                sum += own[4 * k + row] * bsm[4 * col + k];
            expected[4 * col + row] = sum;
        }
    expected[15] = 1;

    const auto expectMatrix = [](const core::CMatrix4<float>& ours, const float* wanted) {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(ours[i], wanted[i], 1e-5f) << "element " << i;
    };
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct {
        bool on;
        const float* world;
    } cases[] = {{false, expected}, {true, identity}, {false, expected}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.on ? "on" : "off");
        node->setIsSkinningEnabled(entry.on);
        EXPECT_EQ(scene.Mesh->isSkinningEnabled(), entry.on);
        // Bit 0 marks the persistent output, which keeps the world transform the identity.
        const bool prepared = scene.Mesh->isBufferPrepared(0);
        expectMatrix(node->getAbsoluteTransformation(), prepared ? identity : entry.world);
        scene.Mesh->setTransform(driver(), own);
        expectMatrix(driver()->getTransform(video::ETS_WORLD), prepared ? identity : entry.world);
    }
    // A persistent output is already in world space, skinning on or off.
    scene.Mesh->init(driver(), false);
    ASSERT_TRUE(scene.Mesh->isBufferPrepared(0));
    expectMatrix(node->getAbsoluteTransformation(), identity);
    scene.Mesh->setTransform(driver(), own);
    expectMatrix(driver()->getTransform(video::ETS_WORLD), identity);
}

// With the init flag set the output is not persistent: off draws the source's streams.
TEST_F(SoftwareSkin, WithoutAPersistentBufferSkinningOffPointsTheProxyAtTheBindPose)
{
    const SSkinCase c{"Scratch", 3, 2, 9, false, true, 10};
    const bdae::Document document = skintest::skinDocument(c);
    const SScene scene = build(document);
    ASSERT_TRUE(scene.Mesh);
    EXPECT_FALSE(scene.Mesh->isBufferPrepared(0));
    const intrusive_ptr<scene::CMeshBuffer> proxy = scene.Mesh->getMeshBuffer(0);
    const intrusive_ptr<scene::CMeshBuffer> source = scene.Mesh->getSourceMesh()->getMeshBuffer(0);
    ASSERT_TRUE(proxy && source);
    const auto bufferOf = [](const scene::CMeshBuffer& buffer, unsigned attribute) {
        const video::SVertexStream* stream = buffer.getVertexStreams()->getStream(attribute);
        return stream == buffer.getVertexStreams()->end() ? nullptr : stream->Buffer.get();
    };
    scene.Mesh->setIsSkinningEnabled(false);
    EXPECT_EQ(bufferOf(*proxy, video::EVA_POSITION), bufferOf(*source, video::EVA_POSITION));
    EXPECT_EQ(bufferOf(*proxy, video::EVA_NORMAL), bufferOf(*source, video::EVA_NORMAL));
    // Off, the mesh draws what its source hands out.
    EXPECT_EQ(scene.Mesh->onPrepareBufferForRendering(collada::EPBS_RENDER, driver(), 0),
              collada::IMesh::PREPARE_DRAW);
    scene.Mesh->setIsSkinningEnabled(true);
    EXPECT_EQ(bufferOf(*proxy, video::EVA_POSITION), nullptr);
    // On, a draw takes a scratch buffer, skins into it and gives it back after.
    const unsigned answer =
        scene.Mesh->onPrepareBufferForRendering(collada::EPBS_RENDER, driver(), 0);
    EXPECT_TRUE(answer & collada::IMesh::RELEASE_AFTER_DRAW);
    EXPECT_NE(bufferOf(*proxy, video::EVA_POSITION), nullptr);
    expectModel(scene, document, c);
    scene.Mesh->releaseProcessBuffer(driver(), 0);
    EXPECT_EQ(bufferOf(*proxy, video::EVA_POSITION), nullptr);
}

// After the first frame, frames of moved joints allocate nothing.
TEST_F(SoftwareSkin, FramesAllocateNothing)
{
    const SSkinCase c{"Frames", 8, 4, 40, true, true, 11};
    const SScene scene = build(skintest::skinDocument(c));
    ASSERT_TRUE(scene.Mesh);
    std::mt19937 random(12);
    const auto frame = [&](unsigned time) {
        skintest::moveJoints(*scene.Root, c.joints, random);
        scene.Mesh->onAnimate(time);
        scene.Mesh->getBoundingBox();
        scene.Mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), 0);
    };
    frame(0);
    const testsupport::TalvekAllocScope allocations;
    for (unsigned time = 1; time < 4; ++time)
        frame(time * 16);
    EXPECT_EQ(allocations.allocationsSince(), 0);
}

// A skin built by a controller constructor after the scene is finished is attached at once; one
// built before waits for the tree.
TEST_F(SoftwareSkin, TheRootAttachesSkinsOnceItsTreeIsComplete)
{
    const SSkinCase c{"Registry", 3, 1, 6, false, true, 13};
    const collada::CColladaDatabase database = open("skin.bdae", skintest::skinDocument(c));
    const intrusive_ptr<collada::CRootSceneNode> root = adopt(database.constructScene(driver()));
    ASSERT_TRUE(root && root->isPostLoaded());
    const intrusive_ptr<collada::IMesh> later =
        database.constructController(driver(), "skin", root.get());
    ASSERT_TRUE(later);
    EXPECT_EQ(static_cast<CSkinnedMesh*>(later.get())->getAttachedNode(), root.get());

    const intrusive_ptr<collada::CRootSceneNode> fresh =
        adopt(database.getFactory() ? database.getFactory()->createScene(database)
                                    : collada::CColladaFactory().createScene(database));
    const intrusive_ptr<collada::IMesh> early =
        database.constructController(driver(), "skin", fresh.get());
    ASSERT_TRUE(early);
    CSkinnedMesh* pending = static_cast<CSkinnedMesh*>(early.get());
    EXPECT_EQ(pending->getAttachedNode(), nullptr);
    fresh->onPostLoad();
    EXPECT_EQ(pending->getAttachedNode(), fresh.get());
}

// A joint of no node below the root stays the identity and adds nothing to the box; one line.
TEST_F(SoftwareSkin, AJointNotFoundStaysTheIdentity)
{
    const SSkinCase c{"Missing", 4, 2, 20, true, true, 14};
    bdae::Document document = skintest::skinDocument(c);
    document.controllers[0].skin.joints[2] = "nowhere";
    const SScene scene = build(document);
    ASSERT_TRUE(scene.Mesh);
    scene.Mesh->onAnimate(0);
    scene.Mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), 0);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{
                  "IColladaSkinTechnique: joint nowhere of the skin is not in the scene"}));
    std::vector<const core::CMatrix4<float>*> worlds = skintest::jointWorlds(*scene.Root, c.joints);
    worlds[2] = nullptr;
    const skintest::SModelAnswer model = skintest::runModel(dir, document, worlds);
    ASSERT_EQ(model.Vertices.size(), c.vertices);
    const intrusive_ptr<scene::CMeshBuffer> proxy = scene.Mesh->getMeshBuffer(0);
    for (unsigned v = 0; v < c.vertices; ++v) {
        const std::vector<float> position = proxyValue(*proxy, video::EVA_POSITION, v, 3);
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_PRED2(skintest::near, position[k], model.Vertices[v][k]) << v;
    }
    const core::aabbox3d<float>& box = scene.Mesh->getBoundingBox();
    EXPECT_PRED2(skintest::near, box.MinEdge.X, model.Box[0]);
    EXPECT_PRED2(skintest::near, box.MaxEdge.Z, model.Box[5]);
}

// A skin whose source is a morph controller deforms the morphed vertices: the morph's only target
// weighs 1, so the skin moves the target's positions.
TEST_F(SoftwareSkin, ASkinOfAMorphMovesTheMorphedVertices)
{
    const SSkinCase c{"OfAMorph", 5, 3, 24, true, false, 15};
    bdae::Document document = skintest::skinDocument(c);
    bdae::Geometry target = document.geometries[0];
    target.id = "target";
    for (std::size_t i = 0; i < target.streams[0].values.size(); ++i)
        target.streams[0].values[i] += i % 3 == 0 ? 0.5 : (i % 3 == 1 ? -0.25 : 1.0);
    document.geometries.push_back(target);
    bdae::Controller morph;
    morph.kind = databuild::layout::bdae::controller::kMorph;
    morph.id = "morph";
    morph.morph.source = "#mesh";
    morph.morph.method = 0;
    morph.morph.targets = {1};
    morph.morph.weights = {1.0f};
    document.controllers.push_back(morph);
    document.controllers[0].skin.source = "#morph";

    const SScene scene = build(document);
    ASSERT_TRUE(scene.Mesh) << testing::PrintToString(log.texts());
    EXPECT_EQ(scene.Mesh->getSourceMesh()->getType(), collada::EMT_MORPHING_MESH);
    std::mt19937 random(16);
    skintest::moveJoints(*scene.Root, c.joints, random);
    scene.Mesh->onAnimate(0);
    scene.Mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), 0);
    // The model skins the target's positions.
    bdae::Document morphed = document;
    morphed.geometries[0] = target;
    expectModel(scene, morphed, c);
}

}  // namespace

// The influence buffer points at the file's records: every instance of the skin shares it, and
// once the file lets go of its objects a holder's buffer no longer points into the file.
TEST_F(SoftwareSkin, InstancesShareTheInfluenceBufferTheFileReleases)
{
    const SSkinCase c{"Shared", 3, 2, 9, false, true, 17};
    const collada::CColladaDatabase database = open("skin.bdae", skintest::skinDocument(c));
    const intrusive_ptr<collada::CRootSceneNode> root = adopt(database.constructScene(driver()));
    ASSERT_TRUE(root);
    CSkinnedMesh* first = skintest::skinnedMesh(*root);
    const intrusive_ptr<collada::IMesh> second =
        database.constructController(driver(), "skin", root.get());
    ASSERT_TRUE(first && second);
    // Built by id, the controller is not initialised yet.
    second->init(driver(), true);
    collada::CResFile& file = *database.getResFile();
    const intrusive_ptr<video::IBuffer> influences = file.getInfluenceBuffer(&first->getSkin());
    ASSERT_TRUE(influences);
    EXPECT_EQ(influences->getSize(), c.vertices * first->getSkin().getInfluenceStride());
    // Client data of the file, not a copy.
    EXPECT_EQ(influences->getData(), first->getSkin().Influences.get());
    const auto influenceBufferOf = [](const collada::IMesh& mesh) {
        const video::CVertexStreams& streams = *mesh.getMeshBuffer(0)->getVertexStreams();
        const video::SVertexStream* stream = streams.getStream(video::EVA_SKIN_INDICES);
        return stream == streams.end() ? nullptr : stream->Buffer.get();
    };
    EXPECT_EQ(influenceBufferOf(*first), influences.get());
    EXPECT_EQ(influenceBufferOf(*second), influences.get());

    file.releaseObjects();
    EXPECT_FALSE(file.getInfluenceBuffer(&first->getSkin()));
    EXPECT_EQ(influences->getData(), nullptr);
}
