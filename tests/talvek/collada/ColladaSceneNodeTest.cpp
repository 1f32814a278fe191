// The plain Collada node over kit node records: what it takes from its record (and from none),
// resetting its placement with and without its children, and the box of the mesh nodes below it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ColladaNodeTestSupport.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/CSceneNode.h"
#include "talvek/collada/SCollada.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using collada::CSceneNode;
using nodestest::bdae::Document;
using testsupport::adopt;
using Vector = core::vector3d<float>;
using Box = core::aabbox3d<float>;

// Loads one document with two node records, one with every tested field filled and one left at the
// kit's defaults. Tests build their nodes straight from these records. The file manager is a
// member of the base class, so it is destroyed after the handle declared here.
class ColladaSceneNode : public nodestest::ColladaNodeTest {
protected:
    ColladaSceneNode()
    {
        // Each field gets a value of its own, and the three scale and position components differ,
        // so a node that mixed up two fields or two axes would fail the comparisons.
        nodestest::bdae::Node full;
        full.id = "n1";
        full.name = "Node One";
        full.scopeId = "scope";
        full.position = {1, 2, 3};
        full.rotation = {0, 0.6f, 0, 0.8f};
        full.scale = {2, 3, 4};
        full.userData = "props";
        nodestest::bdae::Node bare;
        Document document;
        document.visualScenes = {{"scene", "scene", {full, bare}}};
        // The handle has to be set before the records are looked up, since both pointers lead into
        // the data of the file it refers to.
        db = database("nodes.bdae", document);
        full_ = db.getVisualScene(0)->Nodes[0];
        bare_ = db.getVisualScene(0)->Nodes[1];
    }

    // Starts on no file; the constructor's body replaces it once the document is built and loaded.
    collada::CColladaDatabase db{boost::intrusive_ptr<collada::CResFile>()};
    // Borrowed from the loaded file, never freed here, and usable only while that file stays in
    // memory.
    const collada::SNode* full_ = nullptr;
    const collada::SNode* bare_ = nullptr;
};

TEST_F(ColladaSceneNode, TakesNameIdsUserDataAndPlacementFromItsRecord)
{
    const intrusive_ptr<CSceneNode> node = adopt(new CSceneNode(db, full_));
    EXPECT_EQ(node->getID(), -1);
    EXPECT_STREQ(node->getName(), "Node One");
    EXPECT_STREQ(node->getUID(), "n1");
    EXPECT_STREQ(node->getScopeID(), "scope");
    EXPECT_STREQ(node->getUserPropertyStr(), "props");
    // Compares addresses, not text: the node must hand out the record's own user data object.
    EXPECT_EQ(node->getUserProperty(), full_->UserData.get());
    // Without this check the line above would also pass if both pointers were null.
    EXPECT_NE(node->getUserProperty(), nullptr);
    EXPECT_EQ(node->getPosition(), Vector(1, 2, 3));
    // Stored as the record holds it, not normalised.
    EXPECT_EQ(node->getRotation(), core::quaternion(0, 0.6f, 0, 0.8f));
    EXPECT_EQ(node->getScale(), Vector(2, 3, 4));
    EXPECT_EQ(node->getType(), scene::makeSceneNodeType('d', 'a', 'e', 'n'));
    EXPECT_EQ(node->getAutomaticCulling(), scene::EAC_OFF);
    EXPECT_EQ(node->getRecord(), full_);
}

TEST_F(ColladaSceneNode, WithoutRecordOrUserDataTheAnswersAreEmpty)
{
    // Both cases run through the same expectations, so a record with nothing set must be
    // indistinguishable from no record at all.
    const struct {
        const char* Name;
        const collada::SNode* Record;
    } cases[] = {{"no record", nullptr}, {"a record of empty fields", bare_}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const intrusive_ptr<CSceneNode> node = adopt(new CSceneNode(db, c.Record));
        // EXPECT_STREQ tells a null pointer from an empty string, so name and ids must come back
        // as real empty strings, while the two user property getters below must return null.
        EXPECT_STREQ(node->getName(), "");
        EXPECT_STREQ(node->getUID(), "");
        EXPECT_STREQ(node->getScopeID(), "");
        EXPECT_EQ(node->getUserProperty(), nullptr);
        EXPECT_EQ(node->getUserPropertyStr(), nullptr);
        EXPECT_EQ(node->getPosition(), Vector(0, 0, 0));
        EXPECT_EQ(node->getRotation(), core::quaternion(0, 0, 0, 1));
        EXPECT_EQ(node->getScale(), Vector(1, 1, 1));
    }
}

TEST_F(ColladaSceneNode, TheNodeHoldsTheDocument)
{
    // Read before the node exists because the handle and the manager may hold references of their
    // own; only the change matters, one more with the node and back again without it.
    const int references = db.getResFile()->getReferenceCount();
    intrusive_ptr<CSceneNode> node = adopt(new CSceneNode(db, full_));
    EXPECT_EQ(db.getResFile()->getReferenceCount(), references + 1);
    node = nullptr;
    EXPECT_EQ(db.getResFile()->getReferenceCount(), references);
}

TEST_F(ColladaSceneNode, ResetTransformPutsBackTheRecordsPlacementAndOnRequestTheChildrens)
{
    // Every node is first moved to (9, 9, 9), so in the expected columns 9 means untouched and (1,
    // 2, 3) means put back from the record. The third row shows that a parent without a record
    // keeps its placement yet still passes the reset to its children.
    const struct {
        const char* Name;
        const collada::SNode* ParentRecord;
        bool Recursive;
        Vector ParentPosition;
        Vector ChildPosition;
    } cases[] = {
        {"this node only", full_, false, {1, 2, 3}, {9, 9, 9}},
        {"and the children", full_, true, {1, 2, 3}, {1, 2, 3}},
        {"no record: only the children", nullptr, true, {9, 9, 9}, {1, 2, 3}},
        {"no record, no recursion: nothing", nullptr, false, {9, 9, 9}, {9, 9, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const intrusive_ptr<CSceneNode> parent = adopt(new CSceneNode(db, c.ParentRecord));
        const intrusive_ptr<CSceneNode> child = adopt(new CSceneNode(db, full_));
        // A grandchild below a node of another class still hears of it.
        const intrusive_ptr<scene::CEmptySceneNode> plain = adopt(new scene::CEmptySceneNode(1));
        const intrusive_ptr<CSceneNode> grandchild = adopt(new CSceneNode(db, full_));
        parent->addChild(child.get());
        parent->addChild(plain.get());
        plain->addChild(grandchild.get());
        for (scene::ISceneNode* node : {static_cast<scene::ISceneNode*>(parent.get()),
                                        static_cast<scene::ISceneNode*>(child.get())}) {
            node->setPosition(Vector(9, 9, 9));
            node->setRotation(core::quaternion(1, 0, 0, 0));
            node->setScale(Vector(5, 5, 5));
        }
        // Moved off its record's (1, 2, 3) so that a reset reaching it would show; the expected
        // position is (9, 9, 9) in every case, recursive or not.
        grandchild->setPosition(Vector(9, 9, 9));
        parent->resetTransform(c.Recursive);
        EXPECT_EQ(parent->getPosition(), c.ParentPosition);
        EXPECT_EQ(child->getPosition(), c.ChildPosition);
        // The child has a record in every case, so its scale depends on the recursion flag alone.
        EXPECT_EQ(child->getScale(), c.Recursive ? Vector(2, 3, 4) : Vector(5, 5, 5));
        // The engine's empty node does not pass the reset on.
        EXPECT_EQ(grandchild->getPosition(), Vector(9, 9, 9));
        // Through the setters: the next placement takes it in.
        if (c.ParentRecord) {
            // The parent has no parent of its own, so its absolute position must equal the
            // relative one just restored.
            parent->updateAbsolutePosition(false);
            EXPECT_EQ(parent->getAbsolutePosition(), Vector(1, 2, 3));
            EXPECT_EQ(parent->getRotation(), core::quaternion(0, 0.6f, 0, 0.8f));
        }
    }
}

// A node that reports a given type and box, standing for the mesh nodes of each code.
class CTypedNode : public scene::CEmptySceneNode {
public:
    CTypedNode(scene::E_SCENE_NODE_TYPE type, const Box& box) : CEmptySceneNode(-1), m_type(type)
    {
        m_box = box;
    }
    scene::E_SCENE_NODE_TYPE getType() const override { return m_type; }
    // Returns a reference, so the box has to live in the node as a member.
    const Box& getBoundingBox() const override { return m_box; }

private:
    scene::E_SCENE_NODE_TYPE m_type;
    Box m_box;
};

TEST_F(ColladaSceneNode, TheBoxJoinsTheMeshNodesReachedThroughPlainColladaNodes)
{
    const scene::E_SCENE_NODE_TYPE daem = collada::ESNT_COLLADA_MESH;
    const scene::E_SCENE_NODE_TYPE daes = collada::ESNT_COLLADA_SKINNED_MESH;
    const scene::E_SCENE_NODE_TYPE daeM = collada::ESNT_COLLADA_MODULAR_SKINNED_MESH;
    const scene::E_SCENE_NODE_TYPE daen = collada::ESNT_COLLADA_NODE;
    EXPECT_EQ(daes, scene::makeSceneNodeType('d', 'a', 'e', 's'));
    EXPECT_EQ(daeM, scene::makeSceneNodeType('d', 'a', 'e', 'M'));
    const scene::E_SCENE_NODE_TYPE light = scene::ESNT_LIGHT;
    struct SChild {
        // Under the previous plain Collada node when true, else under the top node.
        bool Nested;
        scene::E_SCENE_NODE_TYPE Type;
        Box Box_;
        Vector Position;
    };
    // Expected boxes are the union of the moved mesh boxes. With the plain node at y 10 and the
    // mesh below it at x 1, the unit box becomes (1, 10, 0) to (2, 11, 1). Where no mesh is found,
    // the expected box is the one passed in, 7 to 8 on each axis.
    const struct {
        const char* Name;
        std::vector<SChild> Children;
        bool Found;
        Box Expected;
    } cases[] = {
        {"nothing below", {}, false, {7, 7, 7, 8, 8, 8}},
        {"one mesh, moved",
         {{false, daem, {0, 0, 0, 1, 1, 1}, {5, 0, 0}}},
         true,
         {5, 0, 0, 6, 1, 1}},
        {"each mesh code",
         {{false, daem, {0, 0, 0, 1, 1, 1}, {}},
          {false, daes, {-3, 0, 0, -2, 1, 1}, {}},
          {false, daeM, {0, 0, 4, 1, 1, 5}, {}}},
         true,
         {-3, 0, 0, 1, 1, 5}},
        {"a mesh below a plain Collada node",
         {{false, daen, {}, {0, 10, 0}}, {true, daem, {0, 0, 0, 1, 1, 1}, {1, 0, 0}}},
         true,
         {1, 10, 0, 2, 11, 1}},
        {"a plain Collada node with nothing below adds nothing",
         {{false, daen, {}, {0, 0, 0}}, {false, daem, {2, 2, 2, 3, 3, 3}, {}}},
         true,
         {2, 2, 2, 3, 3, 3}},
        {"lights and meshes below other nodes add nothing",
         {{false, light, {-9, -9, -9, 9, 9, 9}, {}},
          {false, scene::ESNT_EMPTY, {-9, -9, -9, 9, 9, 9}, {}}},
         false,
         {7, 7, 7, 8, 8, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const intrusive_ptr<CSceneNode> top = adopt(new CSceneNode(db, nullptr));
        // Starts at the top node, so a nested child listed before any plain node would simply go
        // under the top.
        scene::ISceneNode* lastPlain = top.get();
        for (const SChild& child : c.Children) {
            intrusive_ptr<scene::ISceneNode> node;
            if (child.Type == daen)
                node = adopt(new CSceneNode(db, nullptr));
            else
                node = adopt(new CTypedNode(child.Type, child.Box_));
            node->setPosition(child.Position);
            (child.Nested ? lastPlain : top.get())->addChild(node.get());
            if (child.Type == daen)
                lastPlain = node.get();
        }
        // A mesh below the light or the empty node would count if they were entered.
        top->forEachChild([&](scene::ISceneNode& child) {
            // This unit box would turn the expected false into true if the walk went below either
            // node.
            if (child.getType() == light || child.getType() == scene::ESNT_EMPTY)
                child.addChild(adopt(new CTypedNode(daem, {0, 0, 0, 1, 1, 1})).get());
        });
        // Placements must be brought up to date for the whole tree first, as the expected boxes
        // include the positions set above.
        top->updateAbsolutePosition(true);
        // A found box must replace this one, not grow it: for the single moved mesh the upper edge
        // has to be (6, 1, 1), whereas joining would give (8, 8, 8).
        Box box(7, 7, 7, 8, 8, 8);
        EXPECT_EQ(top->computeBoundingBox(box), c.Found);
        EXPECT_EQ(box.MinEdge, c.Expected.MinEdge);
        EXPECT_EQ(box.MaxEdge, c.Expected.MaxEdge);
    }
}

TEST_F(ColladaSceneNode, TheBoxOfADeepChainNeedsNoDeepStack)
{
    // Built from the bottom up, so that no child ever has ancestors to check.
    std::vector<intrusive_ptr<scene::ISceneNode>> chain;
    chain.push_back(adopt(new CTypedNode(collada::ESNT_COLLADA_MESH, {0, 0, 0, 1, 1, 1})));
    // A walk that called itself once per level would need 200,000 nested frames here. The mesh
    // stays at index 0, and the last element is the top of the chain.
    for (int i = 0; i < 200000; ++i) {
        chain.push_back(adopt(new CSceneNode(db, nullptr)));
        chain.back()->addChild(chain[chain.size() - 2].get());
    }
    chain.back()->setPosition(Vector(0, 0, 5));
    chain.back()->updateAbsolutePosition(false);
    // The nodes between top and mesh get no update call, so the top's shift of 5 along z is absent
    // from the expected edge (0, 0, 0).
    chain[0]->updateAbsolutePosition(false);
    Box box;
    // The cast holds because only element 0 is of another class; every node pushed by the loop is
    // a CSceneNode.
    EXPECT_TRUE(static_cast<CSceneNode&>(*chain.back()).computeBoundingBox(box));
    EXPECT_EQ(box.MinEdge, Vector(0, 0, 0));
    // Taken apart before the references go, so that no destructor drops a whole chain.
    for (const intrusive_ptr<scene::ISceneNode>& node : chain)
        node->removeAll();
}

}  // namespace
