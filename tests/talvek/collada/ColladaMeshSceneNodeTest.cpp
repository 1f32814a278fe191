// The Collada mesh node over a scripted mesh: what each answer of the mesh's preparation step
// registers and draws, the prepared-buffer bits and the release after a draw, render data that
// names no buffer, animation only while visible, a mesh that never changes, the UID, and the
// materials, box and vertex counts the node takes from its mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ColladaMeshTestSupport.h"
#include "talvek/collada/CMesh.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/SCollada.h"
#include "talvek/scene/BuiltInNodeTestSupport.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/GeometryCreator.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using collada::CMeshSceneNode;
using testsupport::adopt;
using testsupport::scene::CallLog;
using MaterialPtr = intrusive_ptr<video::CMaterial>;

constexpr unsigned kCubeMask = 0x60003;

// A mesh of engine cube buffers whose preparation answers come from its script, one per buffer
// and step, and which logs the calls a node makes of its hooks.
class CScriptedMesh : public collada::IMesh {
public:
    // The log is kept by reference, so it has to outlive every hook call on this mesh. The fixture
    // passes its own calls list, which all meshes of a test share.
    CScriptedMesh(const collada::CColladaDatabase& database, CallLog& log)
        : IMesh(database), m_log(log)
    {
    }

    // A buffer (null: none) with its material and its two answers.
    void add(const intrusive_ptr<scene::CMeshBuffer>& buffer, const MaterialPtr& material,
             unsigned registerAnswer, unsigned renderAnswer)
    {
        // The position in the list is the buffer's index, the same number the getters take and the
        // log lines print. Buffer and material may each be null on their own, which lets a test
        // tell a missing buffer from a missing material.
        m_buffers.push_back({buffer, material, registerAnswer, renderAnswer});
    }
    using IMesh::setBufferPrepared;

    intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    unsigned getMeshBufferCount() const override { return unsigned(m_buffers.size()); }
    intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(unsigned i) const override
    {
        return i < m_buffers.size() ? m_buffers[i].Buffer : nullptr;
    }
    MaterialPtr getMaterial(unsigned i) const override
    {
        return i < m_buffers.size() ? m_buffers[i].Material : nullptr;
    }
    intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(unsigned) const override
    {
        return nullptr;
    }
    void setMaterial(unsigned, const MaterialPtr&,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>&) override
    {
    }
    const core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    void setBoundingBox(const core::aabbox3d<float>& box) override { m_box = box; }
    collada::E_MESH_TYPE getType() const override { return collada::EMT_SKINNED_MESH; }

    void onAnimate(unsigned timeMs) override
    {
        m_log.push_back("animate " + std::to_string(timeMs));
    }
    // The answer depends on the step: the register step gets one scripted value and any other step
    // gets the render value. A line ends in " without driver" when the driver is null, so the
    // plain expected lines also check that the node hands its driver over at both steps.
    unsigned onPrepareBufferForRendering(collada::E_PREPARE_BUFFER_STEP step,
                                         video::IVideoDriver* driver, unsigned buffer) override
    {
        m_log.push_back("prepare " + std::to_string(step) + " " + std::to_string(buffer) +
                        (driver ? "" : " without driver"));
        // The index is not range checked here, so the caller must stay below getMeshBufferCount().
        const SBuffer& b = m_buffers[buffer];
        return step == collada::EPBS_REGISTER ? b.RegisterAnswer : b.RenderAnswer;
    }
    void releaseProcessBuffer(video::IVideoDriver*, unsigned buffer) override
    {
        m_log.push_back("release " + std::to_string(buffer));
    }
    void setTransform(video::IVideoDriver* driver, const core::CMatrix4<float>& world) override
    {
        m_log.push_back("transform");
        // The base still does its work after the call is logged, because
        // RenderDataThatNamesNoBufferOnlySetsTheTransform reads the world transform back from the
        // driver.
        IMesh::setTransform(driver, world);
    }

private:
    struct SBuffer {
        intrusive_ptr<scene::CMeshBuffer> Buffer;
        MaterialPtr Material;
        unsigned RegisterAnswer;
        unsigned RenderAnswer;
    };
    CallLog& m_log;
    std::vector<SBuffer> m_buffers;
    core::aabbox3d<float> m_box{-1, -1, -1, 1, 1, 1};
};

class ColladaMeshSceneNode : public nodetest::NodeTest {
protected:
    // Each call builds a fresh cube. The returned pointer holds its own reference, so the buffer
    // survives the mesh that was made to supply it.
    intrusive_ptr<scene::CMeshBuffer> cube()
    {
        return scene::createCubeMesh(kCubeMask, &driver, 1)->getMeshBuffer(0);
    }

    intrusive_ptr<CScriptedMesh> scripted() { return new CScriptedMesh(database, calls); }

    // The id 7 and the position (1, 2, 3) are checked in MaterialsAndBoxComeFromTheMesh, so change
    // them together. A null record makes the node take its UID from the mesh. Nodes go through
    // adopt, whereas meshes are put straight into an intrusive_ptr, which takes their first
    // reference.
    intrusive_ptr<CMeshSceneNode> nodeOf(const intrusive_ptr<collada::IMesh>& mesh,
                                         const collada::SNode* record = nullptr)
    {
        return adopt(new CMeshSceneNode(mesh, record, 7, {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}));
    }

    // One frame of the scene drawn: the draws, with their passes.
    CallLog drawFrame()
    {
        // The driver's list grows from frame to frame, so it is emptied first and the result holds
        // this frame alone. The calls log is left as it is; a test that compares it clears it
        // itself.
        driver.draws.clear();
        manager->drawAll();
        return driver.draws;
    }

    // The database is built from files, so files must be declared before it; members are then
    // destroyed the other way round, database first.
    collada::CResFileManager files{nullptr};
    collada::CColladaDatabase database = colladatest::documentDatabase(files);
    CallLog calls;
};

TEST_F(ColladaMeshSceneNode, EachAnswerOfThePreparationRegistersAndDrawsItsOwnWay)
{
    const MaterialPtr opaque = material("opaque", false);
    const MaterialPtr blending = material("blending", true);
    // Buffer 0 of every mesh is missing: it is never asked about; the scripted buffer is 1.
    const CallLog registered{"prepare 0 1"};
    // Whole logs are compared, so the order counts as well: register step during registration,
    // then the transform, then the render step just before the draw.
    const CallLog drawn{"prepare 0 1", "transform", "prepare 1 1"};
    const CallLog released{"prepare 0 1", "transform", "prepare 1 1", "release 1"};
    // The two answers are read differently. The register answer is compared as a whole: 7 contains
    // the bits of 4 and is still skipped, and 5 registers no draw. After the draw, bit 4 of the
    // render answer alone decides the release: 5 is 4 + 1 and releases, 16 does not, even where
    // the register answer was 4. A prepared buffer gets no render step, so it is not released
    // either, although both its answers are 4.
    const struct {
        const char* Name;
        unsigned RegisterAnswer;
        unsigned RenderAnswer;
        bool Prepared;
        MaterialPtr Material;
        CallLog Draws;
        CallLog Calls;
    } cases[] = {
        {"16: drawn, not released", 16, 16, false, opaque, {"4 opaque"}, drawn},
        {"4: drawn and released", 4, 4, false, opaque, {"4 opaque"}, released},
        {"blending: in the transparent pass", 16, 16, false, blending, {"6 blending"}, drawn},
        {"release bit of another answer", 16, 5, false, opaque, {"4 opaque"}, released},
        {"no release bit", 4, 16, false, opaque, {"4 opaque"}, drawn},
        {"5: only the box", 5, 16, false, opaque, {}, registered},
        {"0: skipped", 0, 16, false, opaque, {}, registered},
        {"another answer: skipped", 7, 16, false, opaque, {}, registered},
        {"prepared: no step before the draw",
         4,
         4,
         true,
         opaque,
         {"4 opaque"},
         {"prepare 0 1", "transform"}},
        {"without material: not registered", 16, 16, false, nullptr, {}, registered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const intrusive_ptr<CScriptedMesh> mesh = scripted();
        // The missing buffer has a material and answers of 16, which would get it drawn if it
        // existed. Only the null buffer can therefore explain why no line names buffer 0.
        mesh->add(nullptr, opaque, 16, 16);
        mesh->add(cube(), c.Material, c.RegisterAnswer, c.RenderAnswer);
        mesh->setBufferPrepared(1, c.Prepared);
        const intrusive_ptr<CMeshSceneNode> node = nodeOf(mesh);
        manager->getRootSceneNode()->addChild(node.get());
        // Cleared after the node is attached, so that the comparison covers the frame and nothing
        // logged while setting up.
        calls.clear();
        EXPECT_EQ(drawFrame(), c.Draws);
        EXPECT_EQ(calls, c.Calls);
        // Without this the node would stay under the root and be drawn again in the frames of the
        // following cases.
        node->remove();
    }
}

// Three buffers with blending, opaque and blending materials show that the pass is chosen for each
// buffer and not once for the node. The render data is in fact the index plus one, as the next
// test shows: 1 names buffer 0.
TEST_F(ColladaMeshSceneNode, EveryBufferRegistersOnItsOwnWithItsIndexAsRenderData)
{
    const intrusive_ptr<CScriptedMesh> mesh = scripted();
    mesh->add(cube(), material("first", true), 16, 16);
    mesh->add(cube(), material("second", false), 16, 16);
    mesh->add(cube(), material("third", true), 16, 16);
    const intrusive_ptr<CMeshSceneNode> node = nodeOf(mesh);
    manager->getRootSceneNode()->addChild(node.get());
    CallLog draws = drawFrame();
    EXPECT_EQ(manager->getParameters().getInt("calls"), 3);
    // The transparent pass sorts its entries by distance, here all alike: their order is open.
    std::sort(draws.begin(), draws.end());
    // Sorting the text puts the lines of pass 4 before those of pass 6 and the two blending ones
    // in name order, so the comparison no longer depends on the order of drawing.
    EXPECT_EQ(draws, (CallLog{"4 second", "6 first", "6 third"}));
}

TEST_F(ColladaMeshSceneNode, RenderDataThatNamesNoBufferOnlySetsTheTransform)
{
    const intrusive_ptr<CScriptedMesh> mesh = scripted();
    mesh->add(cube(), material("only", false), 16, 16);
    const intrusive_ptr<CMeshSceneNode> node = nodeOf(mesh);
    manager->getRootSceneNode()->addChild(node.get());
    node->setPosition({4, 5, 6});
    // render() is called directly below, without a frame by the manager, so the new position has
    // to be brought into the absolute transform by hand first.
    node->updateAbsolutePosition(false);
    // The mesh has one buffer, named by the value 1. The three values tried are 0, which names
    // none, 2, the first past the end, and the largest value the type holds.
    for (const std::uintptr_t data : {std::uintptr_t{0}, std::uintptr_t{2}, ~std::uintptr_t{0}}) {
        SCOPED_TRACE(data);
        calls.clear();
        driver.draws.clear();
        // Puts the driver's world matrix back each round; otherwise the translation left by the
        // previous round would satisfy the check below.
        driver.setTransform(video::ETS_WORLD, core::CMatrix4<float>());
        node->render(reinterpret_cast<void*>(data));
        // Neither a prepare nor a release line may appear: the transform is set before the node
        // finds that there is nothing to draw.
        EXPECT_EQ(calls, CallLog{"transform"});
        EXPECT_TRUE(driver.draws.empty());
        EXPECT_EQ(driver.getTransform(video::ETS_WORLD).getTranslation(),
                  core::vector3d<float>(4, 5, 6));
        EXPECT_EQ(node->getRenderVertexCount(reinterpret_cast<void*>(data)), 0);
    }
    EXPECT_EQ(node->getRenderVertexCount(reinterpret_cast<void*>(1)),
              int(mesh->getMeshBuffer(0)->getVertexStreams()->getVertexCount()));
    // The literal pins the count independently of the vertex streams, which the line above uses as
    // its reference.
    EXPECT_EQ(node->getRenderVertexCount(reinterpret_cast<void*>(1)), 24);
}

TEST_F(ColladaMeshSceneNode, PreparedBitsStopAtTheSixtyFourthBuffer)
{
    // The mesh has no buffers at all, so the bits are kept without regard to the buffer count.
    const intrusive_ptr<CScriptedMesh> mesh = scripted();
    mesh->setBufferPrepared(0, true);
    mesh->setBufferPrepared(63, true);
    mesh->setBufferPrepared(64, true);
    // Buffer 0 sets the lowest bit and buffer 63 the highest of the 64, which together give this
    // value. Setting 64 has no effect, and reading it below must answer false instead of wrapping
    // round to bit 0, which is set.
    EXPECT_EQ(mesh->getPreparedBuffers(), 0x8000000000000001u);
    EXPECT_TRUE(mesh->isBufferPrepared(63));
    EXPECT_FALSE(mesh->isBufferPrepared(64));
    mesh->setBufferPrepared(0, false);
    EXPECT_EQ(mesh->getPreparedBuffers(), 0x8000000000000000u);
}

TEST_F(ColladaMeshSceneNode, OnlyAVisibleNodeAnimatesItsMesh)
{
    const intrusive_ptr<CScriptedMesh> mesh = scripted();
    const intrusive_ptr<CMeshSceneNode> node = nodeOf(mesh);
    manager->getRootSceneNode()->addChild(node.get());
    node->setVisible(false);
    // The hidden node is tried both ways, through the manager's update and by a direct call, and
    // neither may reach the mesh.
    manager->update(40, false);
    node->onAnimate(50);
    EXPECT_TRUE(calls.empty());
    node->setVisible(true);
    node->onAnimate(60);
    EXPECT_EQ(calls, CallLog{"animate 60"});
}

TEST_F(ColladaMeshSceneNode, SetMeshChangesNothing)
{
    const intrusive_ptr<CScriptedMesh> mesh = scripted();
    const intrusive_ptr<CScriptedMesh> other = scripted();
    const intrusive_ptr<CMeshSceneNode> node = nodeOf(mesh);
    // Taken before setMesh, so an unchanged count afterwards shows that the node did not even keep
    // a reference to the mesh it was offered.
    const int held = other->getReferenceCount();
    node->setMesh(other);
    EXPECT_EQ(node->getMesh(), mesh);
    EXPECT_EQ(other->getReferenceCount(), held);
    node->setMesh(nullptr);
    EXPECT_EQ(node->getMesh(), mesh);
}

TEST_F(ColladaMeshSceneNode, TheUIDIsTheRecordsIdElseTheMeshsName)
{
    const intrusive_ptr<CScriptedMesh> mesh = scripted();
    mesh->setName("geometry-1");
    databuild::bdae::Document document;
    databuild::bdae::Node named;
    named.id = "node-7";
    document.visualScenes = {{"scene", "scene", {named, databuild::bdae::Node()}}};
    // The records used below are plain pointers reached through this database, so it has to stay
    // alive while nodes are built from them.
    const collada::CColladaDatabase nodes(boost::intrusive_ptr<collada::CResFile>(
        testsupport::loadDocument(files, "nodes.bdae", document)));
    ASSERT_NE(nodes.getVisualScene(0), nullptr);
    const collada::SNode* recordNamed = nodes.getVisualScene(0)->Nodes[0];
    const collada::SNode* recordUnnamed = nodes.getVisualScene(0)->Nodes[1];
    // What matters is whether there is a record, not whether its id is filled in: a record without
    // id gives an empty UID even though the mesh has a name. The mesh's name is used when the
    // record is null.
    const struct {
        const char* Name;
        bool WithMesh;
        const collada::SNode* Record;
        const char* UID;
    } cases[] = {
        {"record", true, recordNamed, "node-7"},
        {"record without id", true, recordUnnamed, ""},
        {"mesh", true, nullptr, "geometry-1"},
        {"neither", false, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The node is a temporary that lives until the end of this statement, so its UID is
        // compared here and not kept.
        EXPECT_STREQ(nodeOf(c.WithMesh ? mesh : nullptr, c.Record)->getUID(), c.UID);
    }
}

TEST_F(ColladaMeshSceneNode, MaterialsAndBoxComeFromTheMesh)
{
    colladatest::CCubeRecords records(colladatest::LAYOUT_INTERLEAVED, {2.0f, 1.0f});
    collada::SBufferConfig config;
    const intrusive_ptr<collada::CMesh> mesh(
        new collada::CMesh(database, &driver, "pair", records.Mesh, config, config));
    const MaterialPtr opaque = material("opaque", false);
    // Only slot 1 is filled, so the checks below see an empty slot, a filled one and, at index 2,
    // one past the end.
    mesh->setMaterial(1, opaque, nullptr);
    const intrusive_ptr<CMeshSceneNode> node = nodeOf(mesh);
    EXPECT_EQ(node->getType(), 0x6D656164u);
    EXPECT_EQ(node->getAutomaticCulling(), scene::EAC_FRUSTUM_BOX);
    EXPECT_EQ(node->getID(), 7);
    EXPECT_EQ(node->getPosition(), core::vector3d<float>(1, 2, 3));
    EXPECT_EQ(node->getMaterialCount(), 2u);
    EXPECT_EQ(node->getMaterial(0), nullptr);
    EXPECT_EQ(node->getMaterial(1), opaque);
    EXPECT_EQ(node->getMaterial(2), nullptr);
    // The addresses are compared, not the values: the node hands out the mesh's own box, so a
    // later change to that box shows through the node.
    EXPECT_EQ(&node->getBoundingBox(), &mesh->getBoundingBox());
    EXPECT_STREQ(node->getUID(), "pair");
    // The interleaved block's vertices, all of them.
    EXPECT_EQ(node->getRenderVertexCount(reinterpret_cast<void*>(2)), 16);

    // A node may have no mesh: it then reports no materials and a box of zero size at the origin,
    // and a frame with it in the scene draws nothing.
    const intrusive_ptr<CMeshSceneNode> empty = nodeOf(nullptr);
    EXPECT_EQ(empty->getMaterialCount(), 0u);
    EXPECT_EQ(empty->getMaterial(0), nullptr);
    EXPECT_EQ(empty->getBoundingBox().MinEdge, core::vector3d<float>(0, 0, 0));
    EXPECT_EQ(empty->getBoundingBox().MaxEdge, core::vector3d<float>(0, 0, 0));
    manager->getRootSceneNode()->addChild(empty.get());
    EXPECT_TRUE(drawFrame().empty());
}

}  // namespace
