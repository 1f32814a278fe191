// The scene-node base: relative and absolute matrices against glm, the transformation setters,
// the tree, animator and reference rules, the animation walk, lookups, cloning, the tree log and
// attribute exchange.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "talvek/io/CAttributes.h"
#include "talvek/io/SAttributeReadWriteOptions.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/CTriangleSelector.h"
#include "talvek/scene/ITimelineController.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using boost::intrusive_ptr;
using testsupport::adopt;
using testsupport::scene::CallLog;
using testsupport::scene::CTestAnimator;
using testsupport::scene::CTestNode;
using testsupport::scene::CTestTimeline;
using V3 = core::vector3d<float>;

// Base of the node tests. The nodes built by node() share one call log with the animators given
// its address, so the order of calls across a whole tree can be compared as one list.
class SceneNode : public streamtest::EngineTest {
protected:
    // adopt takes over the reference that new created, so a lone node has a count of 1 and each
    // further holder shows as one more. The node gets the log's address; the tests' local pointers
    // go before the fixture's members do.
    intrusive_ptr<CTestNode> node(const char* name) { return adopt(new CTestNode(&calls, name)); }

    // Entries are text such as "animate root 5": the call, the node's name and the time.
    CallLog calls;
};

// The engine's quaternion of given components turns the other way round than glm's: its
// rotation matrix is glm's of the conjugate.
glm::mat4 glmLocal(const V3& position, const core::quaternion& rotation, const V3& scale)
{
    // glm's constructor takes W first.
    const glm::quat q = glm::conjugate(glm::quat(rotation.W, rotation.X, rotation.Y, rotation.Z));
    // With column vectors the rightmost factor acts first: scale, then rotation, then translation.
    // Swapping factors would let the scale stretch the translation.
    return glm::translate(glm::mat4(1.0f), glm::vec3(position.X, position.Y, position.Z)) *
           glm::mat4_cast(q) * glm::scale(glm::mat4(1.0f), glm::vec3(scale.X, scale.Y, scale.Z));
}

// Compares by flat index, which relies on both sides storing their columns one after another, with
// the translation in elements 12 to 14.
void expectMatrix(const core::CMatrix4<float>& ours, const glm::mat4& expected, float tolerance)
{
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(ours[i], e[i], tolerance) << "element " << i;
}

// One link of a parent chain, in the parts that the node setters take.
struct STransform {
    V3 Position;
    // Passed straight to the three-float quaternion constructor, so radians, unlike the vector
    // form of the Rotation attribute, which is read in degrees.
    V3 EulerRadians;
    V3 Scale;
};

TEST_F(SceneNode, MatricesOfParentChainsEqualTranslateRotateScale)
{
    // Each inner list runs from root to leaf. The first six chains isolate the identity, the
    // translation, one axis of rotation each and an uneven scale; the seventh mixes them. The last
    // two have two and three links, and in the last an uneven scale lies above a rotated child,
    // which shears the product, so a wrong multiplication order shows.
    const std::vector<std::vector<STransform>> chains = {
        {{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}}},
        {{{1, 2, 3}, {0, 0, 0}, {1, 1, 1}}},
        {{{0, 0, 0}, {0.5f, 0, 0}, {1, 1, 1}}},
        {{{0, 0, 0}, {0, 1.2f, 0}, {1, 1, 1}}},
        {{{0, 0, 0}, {0, 0, -2.0f}, {1, 1, 1}}},
        {{{0, 0, 0}, {0, 0, 0}, {2, 3, 0.5f}}},
        {{{-4, 5, 0.25f}, {0.3f, -0.7f, 1.1f}, {1.5f, 0.5f, 2}}},
        {{{1, 0, 0}, {0, 0.5f, 0}, {2, 2, 2}}, {{0, 1, 0}, {0.2f, 0, 0.4f}, {1, 0.5f, 1}}},
        {{{1, 2, 3}, {0.1f, 0.2f, 0.3f}, {1, 1, 1}},
         {{-3, 0, 1}, {1.0f, -1.0f, 0.5f}, {0.5f, 2, 1}},
         {{0, 0, 7}, {-0.4f, 0.9f, 0}, {3, 1, 1}}},
    };
    for (std::size_t c = 0; c < chains.size(); ++c) {
        SCOPED_TRACE("chain " + std::to_string(c));
        std::vector<intrusive_ptr<CTestNode>> nodes;
        glm::mat4 expected(1.0f);
        for (const STransform& t : chains[c]) {
            auto n = node("n");
            const core::quaternion rotation(t.EulerRadians.X, t.EulerRadians.Y, t.EulerRadians.Z);
            n->setPosition(t.Position);
            n->setRotation(rotation);
            n->setScale(t.Scale);
            // Must come before push_back, while nodes.back() is still the previous link.
            if (!nodes.empty())
                nodes.back()->addChild(n.get());
            nodes.push_back(n);
            const glm::mat4 local = glmLocal(t.Position, rotation, t.Scale);
            // Read straight after the setters, with no update pass: the relative matrix has to be
            // current on request.
            expectMatrix(n->getRelativeTransformation(), local, 1e-6f);
            // The parent's product stays on the left, so after three links it is root * middle *
            // leaf.
            expected = expected * local;
        }
        // Starting at the root is enough: the leaf's absolute matrix depends on each link above it
        // having been updated first.
        nodes.front()->updateAbsolutePosition(true);
        // Ten times the tolerance of a single link, since rounding adds up over the products.
        expectMatrix(nodes.back()->getAbsoluteTransformation(), expected, 1e-5f);
        // Bites for the two longer chains alone. Their product is no identity, and a flag left set
        // would let matrix code skip the multiplication.
        EXPECT_FALSE(nodes.back()->getAbsoluteTransformation().getIdentityFlag() &&
                     chains[c].size() > 1);
    }
}

TEST_F(SceneNode, PositionAloneRebuildsOnlyTheTranslation)
{
    auto n = node("n");
    n->setRotation(core::quaternion(0, 0.5f, 0));
    // A copy, so that the next setter cannot change the saved elements.
    const core::CMatrix4<float> rotated = n->getRelativeTransformation();
    n->setPosition(V3(4, 5, 6));
    const core::CMatrix4<float>& moved = n->getRelativeTransformation();
    // Elements 0 to 11 hold rotation and scale. They are compared exactly, because a move must
    // leave them untouched and not recompute them.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(moved[i], rotated[i]) << i;
    EXPECT_EQ(moved.getTranslation(), V3(4, 5, 6));
    // Reading the matrix has settled the pending change, so the flag is down again.
    EXPECT_EQ(n->getFlags() & ISceneNode::EF_TRANSFORM_CHANGED, 0u);

    // Nothing is read between the two calls. Scaling by 2 and back to 1 must leave no trace, so
    // the matrix has to come from the stored parts.
    n->setScale(V3(2, 2, 2));
    n->setScale(V3(1, 1, 1));
    expectMatrix(n->getRelativeTransformation(),
                 glmLocal(V3(4, 5, 6), n->getRotation(), V3(1, 1, 1)), 1e-6f);
}

TEST_F(SceneNode, AbsoluteTransformationRoundTripsThroughTheParent)
{
    auto parent = node("parent");
    parent->setPosition(V3(10, 0, 0));
    parent->setRotation(core::quaternion(0, 0, 0.7f));
    parent->setScale(V3(2, 2, 2));
    auto child = node("child");
    parent->addChild(child.get());
    // The child's local part is found relative to the parent's absolute matrix, so that matrix
    // must be current first. The expected world matrix below reads it too.
    parent->updateAbsolutePosition(true);

    const core::quaternion rotation(0.3f, -0.2f, 0.1f);
    // World is parent * local, so the setter must recover the local parts used here: position (1,
    // 2, 3), scale (0.5, 1, 3) and the rotation.
    const glm::mat4 world = glm::make_mat4(parent->getAbsoluteTransformation().pointer()) *
                            glmLocal(V3(1, 2, 3), rotation, V3(0.5f, 1, 3));
    // Left unfilled on purpose; the loop writes all sixteen elements.
    core::CMatrix4<float> m(core::EM4CONST_NOTHING);
    for (int i = 0; i < 16; ++i)
        m[i] = glm::value_ptr(world)[i];
    // Taken before the call and with the one expected bit added, so that a change in any other
    // flag fails the comparison.
    const std::uint32_t flagsBefore = child->getFlags() | ISceneNode::EF_ABSOLUTE_CHANGED;
    child->setAbsoluteTransformation(m);

    // Exact: the given matrix is kept as it is. One put together again from the extracted parts
    // would carry rounding.
    EXPECT_EQ(child->getAbsoluteTransformation(), m);
    EXPECT_NEAR(child->getPosition().X, 1, 1e-5f);
    EXPECT_NEAR(child->getPosition().Y, 2, 1e-5f);
    EXPECT_NEAR(child->getPosition().Z, 3, 1e-5f);
    EXPECT_NEAR(child->getScale().X, 0.5f, 1e-5f);
    EXPECT_NEAR(child->getScale().Y, 1, 1e-5f);
    EXPECT_NEAR(child->getScale().Z, 3, 1e-5f);
    // A quaternion and its negative are the same rotation, so a dot product of 1 or -1 is a match.
    EXPECT_NEAR(std::fabs(child->getRotation().dotProduct(rotation)), 1, 1e-5f);
    // Only the absolute-changed bit moves; not even the stale box is marked.
    EXPECT_EQ(child->getFlags(), flagsBefore);
}

TEST_F(SceneNode, AbsoluteTransformationUnderASingularParentChangesNothing)
{
    auto parent = node("parent");
    // A zero scale on X makes the parent's matrix singular. Without an inverse there is no local
    // transformation that would lead to the requested absolute one.
    parent->setScale(V3(0, 1, 1));
    auto child = node("child");
    child->setPosition(V3(1, 1, 1));
    parent->addChild(child.get());
    parent->updateAbsolutePosition(true);
    // The X of the child is flattened by its parent, so the translation here is (0, 1, 1) while
    // the relative position stays (1, 1, 1).
    const core::CMatrix4<float> before = child->getAbsoluteTransformation();

    core::CMatrix4<float> m;
    m.setTranslation(V3(9, 9, 9));
    child->setAbsoluteTransformation(m);
    // Matrix and position are both checked, as changing one without the other would leave the node
    // inconsistent.
    EXPECT_EQ(child->getAbsoluteTransformation(), before);
    EXPECT_EQ(child->getPosition(), V3(1, 1, 1));
}

TEST_F(SceneNode, RelativeTransformationTakesTheRotationOfUnitRows)
{
    auto n = node("n");
    const core::quaternion rotation(0.4f, 0.1f, -0.3f);
    // The zero Z scale leaves one axis with no length, so a rotation cannot be read from it by
    // dividing by that length.
    const glm::mat4 local = glmLocal(V3(1, 2, 3), rotation, V3(2, 4, 0));
    core::CMatrix4<float> m(core::EM4CONST_NOTHING);
    for (int i = 0; i < 16; ++i)
        m[i] = glm::value_ptr(local)[i];
    n->setRelativeTransformation(m);
    EXPECT_EQ(n->getPosition(), V3(1, 2, 3));
    EXPECT_NEAR(n->getScale().X, 2, 1e-5f);
    EXPECT_NEAR(n->getScale().Y, 4, 1e-5f);
    EXPECT_EQ(n->getScale().Z, 0);
    const core::quaternion q = n->getRotation();
    // Dividing the zero axis by its length would give NaN, which would then spread into each
    // matrix built from this rotation.
    EXPECT_TRUE(std::isfinite(q.X) && std::isfinite(q.Y) && std::isfinite(q.Z) &&
                std::isfinite(q.W));
    // The matrix is stored as given, with no rebuild pending; a rebuild from the extracted
    // rotation could differ from it.
    EXPECT_EQ(n->getRelativeTransformation(), m);
    EXPECT_EQ(n->getFlags() & ISceneNode::EF_TRANSFORM_CHANGED, 0u);
}

TEST_F(SceneNode, AddChildMovesAndRefusesSelfNullAndAncestors)
{
    auto a = node("a");
    auto b = node("b");
    auto c = node("c");
    a->addChild(b.get());
    a->addChild(c.get());
    // One reference is the test's, the other the parent's.
    EXPECT_EQ(b->getReferenceCount(), 2);
    // Adding a child that is already there takes it out and appends it, so b, c becomes c, b and
    // the count stays at 2.
    a->addChild(b.get());  // to the end
    std::vector<std::string> order;
    for (const ISceneNode& child : a->getChildren())
        order.push_back(child.getName());
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(b->getReferenceCount(), 2);

    a->addChild(nullptr);
    a->addChild(a.get());
    // Accepting this would close a cycle: walks down the tree would not end, and the two nodes
    // would keep each other alive.
    b->addChild(a.get());  // an ancestor
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(b->getChildren().size(), 0u);
    EXPECT_EQ(a->getChildren().size(), 2u);

    auto other = node("other");
    // False tells that nothing was removed. A node with another parent must stay where it is.
    EXPECT_FALSE(other->removeChild(b.get()));
    EXPECT_FALSE(other->removeChild(nullptr));
    EXPECT_EQ(b->getParent(), a.get());

    // The new parent's reference replaces the old one's, so the count is 2 before and after.
    c->addChild(b.get());  // moves, the old parent's reference goes
    EXPECT_EQ(b->getParent(), c.get());
    EXPECT_EQ(a->getChildren().size(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 2);
    b->remove();
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(b->getReferenceCount(), 1);
    // Releases c, while b had already left the tree.
    a->removeAll();
    EXPECT_EQ(c->getReferenceCount(), 1);
    EXPECT_TRUE(a->getChildren().empty());
}

TEST_F(SceneNode, ChildrenGoWithTheirParent)
{
    auto parent = node("parent");
    // A raw pointer, because the test gives up its own reference below and leaves the parent as
    // the sole owner.
    CTestNode* child = new CTestNode(&calls, "child");
    parent->addChild(child);
    child->drop();
    auto kept = node("kept");
    child->addChild(kept.get());
    // The child dies with its parent, so its pointer must not be used from here on. The grandchild
    // outlives them and needs its parent pointer cleared, or it would point to a destroyed node.
    parent.reset();
    // The leak check of the fixture sees the child go; the grandchild held here stays.
    EXPECT_EQ(kept->getParent(), nullptr);
    EXPECT_EQ(kept->getReferenceCount(), 1);
}

TEST_F(SceneNode, AnimatorListsHoldTheirAnimatorsAndUnbindThemAtTheEnd)
{
    auto animator = adopt(new CTestAnimator());
    auto bound = adopt(new CTestAnimator());
    auto n = node("n");
    n->addAnimator(nullptr);
    // addAnimator takes a reference and binds the animator to the node. A null one is ignored.
    n->addAnimator(animator.get());
    EXPECT_EQ(animator->Binds, 1);
    EXPECT_EQ(animator->getReferenceCount(), 2);
    // This list takes a reference without calling bind. The second add of the same animator
    // changes nothing: the count is 2, not 3.
    n->addBindedAnimator(bound.get());
    n->addBindedAnimator(bound.get());
    EXPECT_EQ(bound->getReferenceCount(), 2);
    EXPECT_EQ(bound->Binds, 0);

    // removeAnimator searches just the list that addAnimator fills, so the animator in the other
    // list keeps its reference and is not unbound.
    n->removeAnimator(bound.get());  // not in that list
    EXPECT_EQ(bound->Unbinds, 0);
    n->removeAnimator(animator.get());
    EXPECT_EQ(animator->Unbinds, 1);
    EXPECT_EQ(animator->getReferenceCount(), 1);

    // Added again so that the node's end has an entry in each list to release. The 2 unbinds below
    // are one from removeAnimator and one from the destruction.
    n->addAnimator(animator.get());
    n.reset();
    EXPECT_EQ(animator->Unbinds, 2);
    // Unbound at the end although it was never bound through this node: the destruction treats
    // both lists alike.
    EXPECT_EQ(bound->Unbinds, 1);
    EXPECT_EQ(animator->getReferenceCount(), 1);
    EXPECT_EQ(bound->getReferenceCount(), 1);
}

TEST_F(SceneNode, InvisibleNodesNeitherAnimateNorUpdateTheirSubtree)
{
    auto root = node("root");
    auto child = node("child");
    root->addChild(child.get());
    auto rootAnimator = adopt(new CTestAnimator(&calls));
    auto childAnimator = adopt(new CTestAnimator(&calls));
    root->addAnimator(rootAnimator.get());
    child->addAnimator(childAnimator.get());

    // The walk is parent first. A child's absolute matrix needs the parent's new one, so this
    // order matters beyond the log.
    root->onAnimate(5);
    EXPECT_EQ(calls, (CallLog{"animate root 5", "animate child 5"}));
    root->onUpdateTime(6);
    EXPECT_EQ(childAnimator->LastTime, 6u);

    calls.clear();
    // Hiding the root stops the walk at the root, so the child is skipped too although it is still
    // visible itself.
    root->setVisible(false);
    root->onAnimate(7);
    root->onUpdateTime(8);
    EXPECT_TRUE(calls.empty());
    // The single update is the one at time 6; the call at time 8 did not get through.
    EXPECT_EQ(childAnimator->TimeUpdates, 1);

    // While hidden the child moved: it catches up when the root shows again.
    child->setPosition(V3(0, 3, 0));
    root->setVisible(true);
    // One pass is enough to catch up, and it leaves no absolute change pending on the root.
    root->onAnimate(9);
    EXPECT_EQ(child->getAbsolutePosition(), V3(0, 3, 0));
    EXPECT_EQ(root->getFlags() & ISceneNode::EF_ABSOLUTE_CHANGED, 0u);
}

TEST_F(SceneNode, ParentMovesReachChildrenInTheSamePassOnly)
{
    auto root = node("root");
    auto child = node("child");
    root->addChild(child.get());
    // Settles the first matrices, so that what follows comes from the root's move alone.
    root->onAnimate(0);
    root->setPosition(V3(5, 0, 0));
    root->onAnimate(1);
    EXPECT_EQ(child->getAbsolutePosition(), V3(5, 0, 0));
    // The child itself was not touched; its box went stale because the parent moved it.
    EXPECT_EQ(child->getFlags() & ISceneNode::EF_BOX_STALE, ISceneNode::EF_BOX_STALE);
    // Set before the box is first asked for, since the request computes it. A box of -1 to 1 moved
    // by 5 on X gives 4 to 6 there and stays -1 to 1 on Y and Z. The request also clears the stale
    // flag.
    child->Box = {-1, -1, -1, 1, 1, 1};
    const core::aabbox3d<float>& box = child->getTransformedBoundingBox();
    EXPECT_EQ(box.MinEdge, V3(4, -1, -1));
    EXPECT_EQ(box.MaxEdge, V3(6, 1, 1));
    EXPECT_EQ(child->getFlags() & ISceneNode::EF_BOX_STALE, 0u);
}

TEST_F(SceneNode, LookupsArePreOrderAndIgnoreAsciiCase)
{
    auto root = node("root");
    auto a = node("alpha");
    auto b = node("Beta");
    auto c = node("beta");
    root->addChild(a.get());
    // The tree in pre-order is root, alpha, Beta, beta. The deeper Beta comes before the root's
    // second child, so it wins whenever both match.
    a->addChild(b.get());
    root->addChild(c.get());
    c->Type = ESNT_EMPTY;
    b->Type = ESNT_EMPTY;

    EXPECT_EQ(root->getSceneNodeFromName("BETA"), b.get());
    EXPECT_EQ(root->getSceneNodeFromName("ALPHA"), a.get());
    EXPECT_EQ(root->getSceneNodeFromName("gamma"), nullptr);
    EXPECT_EQ(root->getSceneNodeFromName(nullptr), nullptr);
    EXPECT_EQ(c->getSceneNodeFromName("alpha"), nullptr);  // never the start's siblings
    // The search includes the starting node, and ESNT_ANY matches at once.
    EXPECT_EQ(root->getSceneNodeFromType(ESNT_ANY), root.get());
    EXPECT_EQ(root->getSceneNodeFromType(ESNT_EMPTY), b.get());
    EXPECT_EQ(root->getSceneNodeFromUID(""), root.get());
    SceneNodeVector found;
    // The collecting form keeps the same pre-order: Beta, then beta.
    root->getSceneNodesFromType(ESNT_EMPTY, found);
    EXPECT_EQ(found, (SceneNodeVector{b.get(), c.get()}));
    found.clear();
    a->getSceneNodesFromType(ESNT_ANY, found);
    EXPECT_EQ(found, (SceneNodeVector{a.get(), b.get()}));
}

TEST_F(SceneNode, CloneCopiesMembersAndSkipsWhatCannotBeCloned)
{
    auto original = adopt(new CEmptySceneNode(7));
    original->setName("box");
    original->setPosition(V3(1, 2, 3));
    original->setAutomaticCulling(EAC_FRUSTUM_BOX);
    // This pointer and the rendering layer are set to show that a clone does not take them over:
    // it has null and 0.
    original->setGameData(&calls);
    original->setRenderingLayer(4);
    original->setIsDebugObject(true);
    auto clonable = node("clonable");
    // The child that can be cloned appears in the copy as a new node; the other one is left out,
    // and cloning still succeeds.
    clonable->Clonable = true;
    auto fixed = node("fixed");
    original->addChild(clonable.get());
    original->addChild(fixed.get());
    auto animator = adopt(new CTestAnimator());
    // Built with false, so it offers no clone and the copy ends up with one animator out of two.
    auto lonely = adopt(new CTestAnimator(nullptr, false));
    original->addAnimator(animator.get());
    original->addAnimator(lonely.get());

    // The caller owns the reference that clone returns, hence adopt.
    auto copy = adopt(original->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getType(), ESNT_EMPTY);
    EXPECT_EQ(copy->getID(), 7);
    EXPECT_STREQ(copy->getName(), "box");
    EXPECT_EQ(copy->getPosition(), V3(1, 2, 3));
    EXPECT_EQ(copy->getAutomaticCulling(), EAC_FRUSTUM_BOX);
    EXPECT_EQ(copy->getFlags(), original->getFlags());
    EXPECT_EQ(copy->getGameData(), nullptr);
    EXPECT_EQ(copy->getRenderingLayer(), 0);
    EXPECT_EQ(copy->getParent(), nullptr);
    ASSERT_EQ(copy->getChildren().size(), 1u);
    EXPECT_STREQ(copy->getChildren().front().getName(), "clonable");
    EXPECT_NE(&copy->getChildren().front(), clonable.get());
    ASSERT_EQ(copy->getAnimators().size(), 1u);
    EXPECT_NE(copy->getAnimators().front(), animator.get());
    // Just the copy's list holds the new animator; a count of 2 would mean that the reference from
    // cloning was never dropped.
    EXPECT_EQ(copy->getAnimators().front()->getReferenceCount(), 1);
}

TEST_F(SceneNode, TriangleSelectorIsHeldWhileSet)
{
    auto selector = adopt(new CTriangleSelector(nullptr));
    auto n = node("n");
    n->setTriangleSelector(selector.get());
    EXPECT_EQ(selector->getReferenceCount(), 2);
    // Setting the same selector again must neither add a reference nor lose one.
    n->setTriangleSelector(selector.get());
    EXPECT_EQ(selector->getReferenceCount(), 2);
    n.reset();
    EXPECT_EQ(selector->getReferenceCount(), 1);
}

TEST_F(SceneNode, TreeLogIndentsByDepthUpTo255)
{
    auto root = node("root");
    auto child = node("child");
    root->addChild(child.get());
    // Earlier messages would shift the indexes checked below.
    log.clear();
    root->logTree(0);
    // The depth is far beyond the limit. The line is cut at 255 characters, so the indent fills it
    // and no text follows.
    child->logTree(300);
    const std::vector<std::string> texts = log.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "uid= name=root scope=");
    EXPECT_EQ(texts[1], " uid= name=child scope=");
    EXPECT_EQ(texts[2], std::string(255, ' '));
}

TEST_F(SceneNode, AttributesRoundTripAndAbsentOnesLeaveTheField)
{
    auto written = node("written");
    written->setID(42);
    written->setPosition(V3(1, -2, 3));
    written->setRotation(core::quaternion(0.1f, 0.2f, 0.3f));
    written->setScale(V3(2, 2, 0.5f));
    written->setVisible(false);
    written->setAutomaticCulling(EAC_FRUSTUM_BOX_3);
    written->setIsDebugObject(true);
    written->setCameraOffset(2.5f);
    written->setRenderingLayer(3);
    // The extended flag adds two attributes: 10 are written with it, 8 with null options.
    io::SAttributeReadWriteOptions extended;
    extended.flags = io::SAttributeReadWriteOptions::EXTENDED;
    auto attributes = adopt(new io::CAttributes(nullptr));
    written->serializeAttributes(attributes.get(), &extended);
    EXPECT_EQ(attributes->getAttributeCount(), 10);
    // The value is written as a decimal number, not as a name from the literal table, and reading
    // turns the number back into the same mode.
    EXPECT_STREQ(attributes->getEnum("AutomaticCulling"), "8");

    auto read = node("read");
    read->deserializeAttributes(attributes.get(), &extended);
    EXPECT_STREQ(read->getName(), "written");
    EXPECT_EQ(read->getID(), 42);
    EXPECT_EQ(read->getPosition(), V3(1, -2, 3));
    EXPECT_EQ(read->getRotation(), written->getRotation());
    EXPECT_EQ(read->getScale(), V3(2, 2, 0.5f));
    EXPECT_FALSE(read->isVisible());
    EXPECT_EQ(read->getAutomaticCulling(), EAC_FRUSTUM_BOX_3);
    EXPECT_TRUE(read->isDebugObject());
    EXPECT_EQ(read->getCameraOffset(), 2.5f);
    EXPECT_EQ(read->getRenderingLayer(), 3);
    // Reading brings the absolute matrix up to date too; no animation pass has run on this node.
    EXPECT_EQ(read->getAbsolutePosition(), V3(1, -2, 3));

    auto plain = adopt(new io::CAttributes(nullptr));
    written->serializeAttributes(plain.get(), nullptr);
    EXPECT_EQ(plain->getAttributeCount(), 8);

    // Holds two attributes, so the rest must keep what the first read left. "sideways" is neither
    // a known literal nor a number and leaves the culling mode alone as well.
    auto partial = adopt(new io::CAttributes(nullptr));
    partial->addInt("Id", 5);
    partial->addEnum("AutomaticCulling", "sideways", AutomaticCullingNames);
    read->deserializeAttributes(partial.get(), nullptr);
    EXPECT_EQ(read->getID(), 5);
    EXPECT_STREQ(read->getName(), "written");
    EXPECT_EQ(read->getPosition(), V3(1, -2, 3));
    EXPECT_EQ(read->getAutomaticCulling(), EAC_FRUSTUM_BOX_3);
    EXPECT_EQ(read->getRenderingLayer(), 3);
    // Null attributes are accepted in both directions and do nothing.
    read->serializeAttributes(nullptr, nullptr);
    read->deserializeAttributes(nullptr, nullptr);
}

TEST_F(SceneNode, CullingLiteralsReadAsTheirIndexAndEulerRotationsAsDegrees)
{
    // A known literal becomes its place in the name table; text outside the table is read as a
    // number, as "-7" shows.
    const struct {
        const char* Literal;
        int Value;
    } cases[] = {{"false", 0},          {"box", 1},           {"frustum_box", 2},
                 {"frustum_sphere", 3}, {"frustum_box_3", 4}, {"-7", -7}};
    for (const auto& c : cases) {
        auto attributes = adopt(new io::CAttributes(nullptr));
        attributes->addEnum("AutomaticCulling", c.Literal, AutomaticCullingNames);
        auto n = node("n");
        n->deserializeAttributes(attributes.get(), nullptr);
        EXPECT_EQ(n->getAutomaticCulling(), c.Value) << c.Literal;
    }

    auto attributes = adopt(new io::CAttributes(nullptr));
    // A Rotation given as a vector means Euler angles in degrees: 90 is 1.5707964 radians, so X
    // and W each have a size of about 0.7071.
    attributes->addVector3d("Rotation", V3(90, 0, 0));
    auto n = node("n");
    n->deserializeAttributes(attributes.get(), nullptr);
    const core::quaternion expected(1.5707964f, 0, 0);
    EXPECT_NEAR(n->getRotation().X, expected.X, 1e-6f);
    EXPECT_NEAR(n->getRotation().W, expected.W, 1e-6f);
}

TEST_F(SceneNode, HostileAttributeValuesStayContained)
{
    // The transformation values are not checked after the read. What counts is that reading, the
    // animation pass and the box request run to their end.
    const float nan = std::nanf("");
    const float inf = HUGE_VALF;
    auto attributes = adopt(new io::CAttributes(nullptr));
    attributes->addString("Name", std::string(100000, 'n').c_str());
    attributes->addInt("Id", 2147483647);
    attributes->addVector3d("Position", V3(nan, inf, -inf));
    // A quaternion of length zero cannot be normalized without dividing by zero.
    attributes->addQuaternion("Rotation", core::quaternion(0, 0, 0, 0));
    // The zero makes the matrix singular, and products of 1e38 exceed the float range and become
    // infinite.
    attributes->addVector3d("Scale", V3(0, 1e38f, 1e38f));
    auto parent = node("parent");
    auto n = node("n");
    parent->addChild(n.get());
    n->deserializeAttributes(attributes.get(), nullptr);
    parent->onAnimate(0);
    // The long name must arrive uncut.
    EXPECT_EQ(std::string(n->getName()).size(), 100000u);
    EXPECT_EQ(n->getID(), 2147483647);
    (void)n->getTransformedBoundingBox();
}

TEST(SceneNodeAnimator, BaseDefaultsAndTimelineReferences)
{
    // Must be created before the inner block and asked after it, once the pointers in there have
    // released their objects; otherwise live objects would count as leaks.
    testsupport::TalvekAllocScope allocations;
    {
        auto animator = adopt(new CTestAnimator());
        ISceneNodeAnimator& base = *animator;
        EXPECT_FALSE(base.isEventReceiverEnabled());
        EXPECT_FALSE(base.onEvent(SEvent()));
        // The qualified call skips virtual dispatch and reaches the base version even where the
        // test animator overrides it.
        EXPECT_EQ(base.ISceneNodeAnimator::getType(), ESNAT_UNKNOWN);
        EXPECT_EQ(base.getLength(), 0);
        base.ISceneNodeAnimator::updateTime(5);
        // Without a controller the clip calls do nothing.
        base.setAnimationClip(1);
        base.setAnimationClip("walk");
        // With no controller to ask, a lookup by name answers -1.
        EXPECT_EQ(base.getAnimationClipIndex("walk"), -1);
        EXPECT_EQ(base.getTimelineCtrl(), nullptr);

        auto first = adopt(new CTestTimeline());
        auto second = adopt(new CTestTimeline());
        base.setTimelineCtrl(first.get());
        EXPECT_EQ(first->getReferenceCount(), 2);
        base.setTimelineCtrl(first.get());
        EXPECT_EQ(first->getReferenceCount(), 2);
        // From here on the clip calls are passed to the controller. Its log holds these two alone:
        // the earlier calls had no controller, and the lookup, whose 2 comes from the controller,
        // is not logged.
        base.setAnimationClip(1);
        base.setAnimationClip("run");
        EXPECT_EQ(base.getAnimationClipIndex("walk"), 2);
        EXPECT_EQ(first->Calls, (CallLog{"setClip 1", "setClip run"}));
        // Replacing the controller releases the old one and takes a reference to the new; null
        // just releases.
        base.setTimelineCtrl(second.get());
        EXPECT_EQ(first->getReferenceCount(), 1);
        EXPECT_EQ(second->getReferenceCount(), 2);
        base.setTimelineCtrl(nullptr);
        EXPECT_EQ(second->getReferenceCount(), 1);
        // Set again so that the animator's destruction has a controller to release. The base
        // reference is invalid after the reset.
        base.setTimelineCtrl(second.get());
        animator.reset();
        EXPECT_EQ(second->getReferenceCount(), 1);
    }
    EXPECT_EQ(allocations.leakedBlocks(), 0);
}

}  // namespace
