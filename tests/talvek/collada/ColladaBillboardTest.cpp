// The Collada billboard node against collada_nodes_model.py: both modes and both facings, for
// camera positions around it, under parents that move, turn and scale, with front and axis
// vectors that are unit, long, slanted, zero or parallel; and the plain placement without a
// manager, an active camera or a billboard record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ColladaNodeTestSupport.h"
#include "talvek/collada/CBillboardSceneNode.h"
#include "talvek/collada/SCollada.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using collada::CBillboardSceneNode;
using collada::CSceneNode;
using nodestest::close;
using nodestest::matrix;
using nodestest::bdae::Billboard;
using nodestest::bdae::Document;
using testsupport::adopt;
using Vector = core::vector3d<float>;

// Placement of one parent node; Rotation is a quaternion in the order x, y, z, w. The turned
// parent's is of unit length: 0.04 + 0.16 + 0.01 + 0.79 = 1.
struct SParent {
    const char* Name;
    std::array<float, 3> Position;
    std::array<float, 4> Rotation;
    std::array<float, 3> Scale;
};

// The index here is also the index of the node in the visual scene, so Nodes[1] in the tests is
// the moved, turned and scaled parent.
const SParent PARENTS[] = {
    {"parent at the origin", {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
    {"parent moved, turned, scaled", {3, -2, 5}, {0.2f, 0.4f, -0.1f, 0.8888194f}, {2, 0.5f, 1}},
};

// Fields are mode, facing, front vector and axis vector. The tests pick rows by index (7, 8 and 9
// are the degenerate full-facing ones, 0 the usual one), so a new row belongs at the end.
const Billboard BILLBOARDS[] = {
    {0, 0, {0, 0, 1}, {0, 1, 0}},     // full, towards the camera
    {0, 2, {0, 0, 1}, {0, 1, 0}},     // full, the viewing plane
    {2, 0, {0, 0, 1}, {0, 1, 0}},     // axis, towards the camera
    {2, 2, {0, 0, 1}, {0, 1, 0}},     // axis, the viewing plane
    {0, 0, {3, 0, 4}, {0.2f, 2, 0}},  // long and slanted vectors
    {2, 0, {1, 1, 0}, {0, 0, 5}},     // about z
    {7, 9, {-1, 0, 0}, {0, 1, 1}},    // other values face fully, towards the camera
    {0, 0, {0, 0, 0}, {0, 1, 0}},     // zero front: the zero matrix
    {0, 2, {0, 0, 1}, {0, 0, 0}},     // zero axis: the zero matrix
    {0, 0, {0, 1, 0}, {0, 2, 0}},     // parallel: the zero matrix
    {2, 0, {0, 0, 0}, {0, 0, 0}},     // zero vectors about the axis
    {2, 2, {0, 1, 0}, {0, 1, 0}},     // parallel about the axis
};

// The last camera stands exactly on the second parent's position, (3, -2, 5).
const Vector CAMERAS[] = {{0, 0, 20}, {15, 4, -6}, {-8, 30, 2}, {3, -2, 5}};

class ColladaBillboard : public nodestest::ColladaNodeTest {
protected:
    // A document of one parent node per parent, each with one child billboard per billboard (and a
    // plain grandchild below the first), placed at (1, 2, 3) with a turn of its own.
    ColladaBillboard()
    {
        Document document;
        nodestest::bdae::VisualScene scene{"scene", "scene", {}};
        for (const SParent& p : PARENTS) {
            nodestest::bdae::Node parent;
            parent.position = p.Position;
            parent.rotation = p.Rotation;
            parent.scale = p.Scale;
            for (const Billboard& b : BILLBOARDS) {
                nodestest::bdae::Node node;
                node.position = {1, 2, 3};
                // A turn of 45 degrees about z, as 0.38268343 and 0.9238795 are the sine and
                // cosine of 22.5 degrees.
                node.rotation = {0, 0, 0.38268343f, 0.9238795f};
                node.scale = {1, 2, 1};
                node.billboard = b;
                // Every billboard record gets this leaf, but only ChildrenFollowTheTurnedNode
                // builds a node from it.
                nodestest::bdae::Node leaf;
                leaf.position = {0, 0, 4};
                node.children = {leaf};
                parent.children.push_back(node);
            }
            scene.nodes.push_back(parent);
        }
        // Third top-level node, index 2 after the two parents, with no billboard set: the record
        // for the case without one.
        nodestest::bdae::Node plain;
        plain.position = {1, 2, 3};
        scene.nodes.push_back(plain);
        document.visualScenes = {scene};
        db = database("billboards.bdae", document);
    }

    // The record of one billboard under one parent, by the indices of the two tables, which are
    // not range-checked here. The reference points into db's document, so db has to outlive its
    // use.
    const collada::SNode& record(size_t parent, size_t billboard) const
    {
        return *db.getVisualScene(0)->Nodes[unsigned(parent)]->Children[unsigned(billboard)];
    }

    // The active camera of the manager at `position`, looking at (0, 1, 0), its view built.
    intrusive_ptr<scene::CCameraSceneNode> activeCamera(const Vector& position)
    {
        const intrusive_ptr<scene::CCameraSceneNode> camera =
            adopt(new scene::CCameraSceneNode(-1, position, Vector(0, 1, 0), false));
        manager->getRootSceneNode()->addChild(camera.get());
        manager->setActiveCamera(camera.get());
        // The order matters: the absolute position has to be current before registering builds the
        // view from it, and both must be done before a billboard is updated, since the billboard
        // reads the active camera then.
        camera->updateAbsolutePosition(false);
        camera->onRegisterSceneNode();
        return camera;
    }

    // Holds no file until the constructor assigns the database loaded from the built document.
    collada::CColladaDatabase db{boost::intrusive_ptr<collada::CResFile>()};
};

// Works in two passes. The first places each of the 2 x 4 x 12 = 96 combinations, keeping the
// resulting matrix and a text line of the inputs; the second sends the lines to the model in one
// call and compares by index, so cases, lines and ours must grow together.
TEST_F(ColladaBillboard, TurnsAsTheModelDoes)
{
    struct SCase {
        size_t Parent, Billboard, Camera;
    };
    std::vector<SCase> cases;
    std::vector<std::string> lines;
    std::vector<std::vector<float>> ours;
    for (size_t p = 0; p < std::size(PARENTS); ++p) {
        for (size_t k = 0; k < std::size(CAMERAS); ++k) {
            const intrusive_ptr<scene::CCameraSceneNode> camera = activeCamera(CAMERAS[k]);
            const intrusive_ptr<CSceneNode> parent =
                adopt(new CSceneNode(db, db.getVisualScene(0)->Nodes[unsigned(p)]));
            manager->getRootSceneNode()->addChild(parent.get());
            // The line for the model and the child's update both read the parent's absolute
            // matrix, so it is brought up to date first.
            parent->updateAbsolutePosition(false);
            for (size_t b = 0; b < std::size(BILLBOARDS); ++b) {
                const intrusive_ptr<CBillboardSceneNode> node =
                    adopt(new CBillboardSceneNode(db, &record(p, b)));
                parent->addChild(node.get());
                node->updateAbsolutePosition(true);
                const Billboard& r = BILLBOARDS[b];
                // Field order is what the model reads: mode, facing, front, axis, camera position,
                // then the parent's absolute, the node's relative and the camera's view matrix.
                lines.push_back(
                    "billboard " + std::to_string(r.mode) + " " + std::to_string(r.facing) +
                    nodestest::numbers(r.front.data(), 3) + nodestest::numbers(r.axis.data(), 3) +
                    nodestest::numbers(&CAMERAS[k].X, 3) +
                    matrix(parent->getAbsoluteTransformation()) +
                    matrix(node->getRelativeTransformation()) + matrix(camera->getViewMatrix()));
                // The 16 floats are copied out because the node is removed and released before the
                // comparison.
                const float* m = node->getAbsoluteTransformation().pointer();
                ours.emplace_back(m, m + 16);
                cases.push_back({p, b, k});
                EXPECT_NE(node->getFlags() & scene::ISceneNode::EF_ABSOLUTE_CHANGED, 0u);
                node->remove();
            }
            parent->remove();
            camera->remove();
        }
    }
    const auto answers = nodestest::modelAnswers(lines);
    ASSERT_EQ(answers.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(PARENTS[cases[i].Parent].Name) + ", billboard " +
                     std::to_string(cases[i].Billboard) + ", camera " +
                     std::to_string(cases[i].Camera));
        ASSERT_EQ(answers[i].size(), 16u);
        for (int e = 0; e < 16; ++e) {
            // Products of a few normalised vectors: float rounding of the order of 1e-5.
            const float expected = std::strtof(answers[i][e].c_str(), nullptr);
            // The tolerance is absolute up to magnitude 1 and relative above it: 2e-4 for an
            // expected 0.5, 4e-3 for an expected 20.
            EXPECT_NEAR(ours[i][e], expected, 2e-4f * std::max(1.0f, std::fabs(expected)))
                << "element " << e;
        }
    }
}

TEST_F(ColladaBillboard, ADegenerateFrameLeavesOnlyTheParentsPosition)
{
    const intrusive_ptr<scene::CCameraSceneNode> camera = activeCamera({0, 0, 20});
    const intrusive_ptr<CSceneNode> parent =
        adopt(new CSceneNode(db, db.getVisualScene(0)->Nodes[1]));
    manager->getRootSceneNode()->addChild(parent.get());
    parent->updateAbsolutePosition(false);
    // Zero front, zero axis, parallel vectors.
    for (size_t b : {7, 8, 9}) {
        SCOPED_TRACE(b);
        const intrusive_ptr<CBillboardSceneNode> node =
            adopt(new CBillboardSceneNode(db, &record(1, b)));
        parent->addChild(node.get());
        node->updateAbsolutePosition(true);
        const core::CMatrix4<float>& m = node->getAbsoluteTransformation();
        // These nine elements are the rotation and scale part; being products with a zero matrix
        // they are compared exactly.
        for (int e : {0, 1, 2, 4, 5, 6, 8, 9, 10})
            EXPECT_EQ(m[e], 0.0f) << "element " << e;
        // The node's own position of (1, 2, 3) does not show: what is left is the parent's
        // translation.
        EXPECT_EQ(m.getTranslation(), Vector(3, -2, 5));
        EXPECT_TRUE(close(m[15], "1"));
    }
}

TEST_F(ColladaBillboard, ChildrenFollowTheTurnedNode)
{
    const intrusive_ptr<scene::CCameraSceneNode> camera = activeCamera({15, 4, -6});
    const intrusive_ptr<CSceneNode> parent =
        adopt(new CSceneNode(db, db.getVisualScene(0)->Nodes[1]));
    manager->getRootSceneNode()->addChild(parent.get());
    const intrusive_ptr<CBillboardSceneNode> node =
        adopt(new CBillboardSceneNode(db, &record(1, 0)));
    const intrusive_ptr<CSceneNode> leaf = adopt(new CSceneNode(db, record(1, 0).Children[0]));
    parent->addChild(node.get());
    node->addChild(leaf.get());
    parent->updateAbsolutePosition(true);
    // The leaf's local position, carried through the billboard's finished matrix, is where the
    // leaf must be.
    Vector expected(0, 0, 4);
    node->getAbsoluteTransformation().transformVect(expected);
    EXPECT_EQ(leaf->getAbsolutePosition(), expected);
    // Without the recursion flag the child keeps its matrix.
    camera->setPosition(Vector(-8, 30, 2));
    camera->updateAbsolutePosition(false);
    camera->onRegisterSceneNode();
    // The billboard itself turns to the moved camera here; the leaf catches up only in the
    // recursive update below.
    node->updateAbsolutePosition(false);
    EXPECT_EQ(leaf->getAbsolutePosition(), expected);
    node->updateAbsolutePosition(true);
    EXPECT_NE(leaf->getAbsolutePosition(), expected);
}

TEST_F(ColladaBillboard, WithoutManagerCameraOrRecordItIsPlacedAsAPlainNode)
{
    const collada::SNode* plainRecord = db.getVisualScene(0)->Nodes[2];
    // Each case takes away one thing the billboard needs and leaves the others in place, so no one
    // condition hides behind another.
    const struct {
        const char* Name;
        bool Manager;
        bool Camera;
        const collada::SNode* Record;
    } cases[] = {
        {"no scene manager", false, true, &record(1, 0)},
        {"no active camera", true, false, &record(1, 0)},
        {"no billboard record", true, true, plainRecord},
        {"no record", true, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        intrusive_ptr<scene::CCameraSceneNode> camera;
        if (c.Camera)
            camera = activeCamera({0, 0, 20});
        const intrusive_ptr<CSceneNode> parent =
            adopt(new CSceneNode(db, db.getVisualScene(0)->Nodes[1]));
        // A parent left out of the manager's tree gives its children no manager to ask for a
        // camera.
        if (c.Manager)
            manager->getRootSceneNode()->addChild(parent.get());
        const intrusive_ptr<CBillboardSceneNode> node =
            adopt(new CBillboardSceneNode(db, c.Record));
        // A plain Collada node of the same record under the same parent is the yardstick, so the
        // matrices can be compared for exact equality.
        const intrusive_ptr<CSceneNode> plain = adopt(new CSceneNode(db, c.Record));
        parent->addChild(node.get());
        parent->addChild(plain.get());
        parent->updateAbsolutePosition(true);
        EXPECT_EQ(node->getAbsoluteTransformation(), plain->getAbsoluteTransformation());
        EXPECT_EQ(node->getType(), collada::ESNT_COLLADA_NODE);
        parent->remove();
        if (camera)
            camera->remove();
    }
}

}  // namespace
