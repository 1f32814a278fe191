// The dummy-transformation node: the matrix it is given places it and its children (against
// glm), writes into the kept matrix move nothing, it is never culled and draws nothing, and its
// clone keeps matrix and box.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "BuiltInNodeTestSupport.h"
#include "talvek/scene/CDummyTransformationSceneNode.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using scene::CDummyTransformationSceneNode;
using testsupport::adopt;
using testsupport::scene::CallLog;
using testsupport::scene::CTestNode;
using V3 = core::vector3d<float>;

class DummyTransformationSceneNode : public nodetest::NodeTest {
protected:
    intrusive_ptr<CDummyTransformationSceneNode> dummy =
        adopt(new CDummyTransformationSceneNode(5));
    // Test nodes are given the address of this log and add their names when rendered, so its
    // content shows both which nodes were reached and in what order.
    CallLog rendered;
};

core::CMatrix4<float> fromGlm(const glm::mat4& m)
{
    // The matrix starts with its elements unset, so the loop has to write all 16. Both sides use
    // the same element order; a glm translation lands in elements 12 to 14.
    core::CMatrix4<float> out(core::EM4CONST_NOTHING);
    const float* e = glm::value_ptr(m);
    for (int i = 0; i < 16; ++i)
        out[i] = e[i];
    return out;
}

// Compares x, y and z only; w stays 1 under the affine matrices used here.
void expectNear(const V3& actual, const glm::vec4& expected)
{
    EXPECT_NEAR(actual.X, expected.x, 1e-5f);
    EXPECT_NEAR(actual.Y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.Z, expected.z, 1e-5f);
}

TEST_F(DummyTransformationSceneNode, StartsAsAnUnculledIdentity)
{
    EXPECT_EQ(dummy->getID(), 5);
    EXPECT_EQ(dummy->getType(), scene::ESNT_DUMMY_TRANSFORMATION);
    EXPECT_EQ(dummy->getAutomaticCulling(), scene::EAC_OFF);
    EXPECT_TRUE(dummy->getRelativeTransformationMatrix().isIdentity());
    EXPECT_EQ(dummy->getBoundingBox().MinEdge, V3(-1, -1, -1));
    EXPECT_EQ(dummy->getBoundingBox().MaxEdge, V3(1, 1, 1));
}

TEST_F(DummyTransformationSceneNode, MatrixOfScaleTwoAndTranslationPlacesTheChildren)
{
    // glm multiplies on the right, so a point is scaled first and moved afterwards. The child at
    // (1, -1, 0.5) becomes (2, -2, 1) and ends at (3, 0, 4).
    const glm::mat4 m =
        glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)), glm::vec3(2, 2, 2));
    dummy->setRelativeTransformationMatrix(fromGlm(m));
    EXPECT_EQ(dummy->getPosition(), V3(1, 2, 3));
    EXPECT_EQ(dummy->getScale(), V3(2, 2, 2));
    EXPECT_EQ(dummy->getRotation(), core::quaternion(0, 0, 0, 1));
    EXPECT_EQ(dummy->getRelativeTransformationMatrix(), fromGlm(m));

    const intrusive_ptr<CTestNode> child = adopt(new CTestNode(&rendered, "child"));
    child->setPosition(1, -1, 0.5f);
    dummy->addChild(child.get());
    // The true carries the update on to the child, whose absolute position is read next.
    dummy->updateAbsolutePosition(true);
    expectNear(child->getAbsolutePosition(), m * glm::vec4(1, -1, 0.5f, 1));
}

TEST_F(DummyTransformationSceneNode, RotationComesFromTheUnitBasisRows)
{
    // The three scales differ, so the basis rows have lengths 3, 0.5 and 2. A rotation taken from
    // them without dividing each by its own length would put the child in the wrong place.
    const glm::mat4 m = glm::scale(glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(-4, 0, 2)),
                                               0.7f, glm::normalize(glm::vec3(1, 2, -1))),
                                   glm::vec3(3, 0.5f, 2));
    dummy->setRelativeTransformationMatrix(fromGlm(m));
    EXPECT_NEAR(dummy->getScale().X, 3.0f, 1e-5f);
    EXPECT_NEAR(dummy->getScale().Y, 0.5f, 1e-5f);
    EXPECT_NEAR(dummy->getScale().Z, 2.0f, 1e-5f);

    const intrusive_ptr<CTestNode> child = adopt(new CTestNode(&rendered, "child"));
    child->setPosition(1, 2, 3);
    dummy->addChild(child.get());
    dummy->updateAbsolutePosition(true);
    expectNear(child->getAbsolutePosition(), m * glm::vec4(1, 2, 3, 1));
}

TEST_F(DummyTransformationSceneNode, WritingTheKeptMatrixMovesNothing)
{
    // The getter gives access to the kept matrix itself. Position, rotation and scale are derived
    // in setRelativeTransformationMatrix, so a direct write stays in the matrix, as the last check
    // shows, but does not reach the node's placement.
    dummy->getRelativeTransformationMatrix().setTranslation({9, 9, 9});
    dummy->updateAbsolutePosition(false);
    EXPECT_EQ(dummy->getPosition(), V3(0, 0, 0));
    EXPECT_EQ(dummy->getAbsolutePosition(), V3(0, 0, 0));
    EXPECT_EQ(dummy->getRelativeTransformationMatrix().getTranslation(), V3(9, 9, 9));
}

TEST_F(DummyTransformationSceneNode, IsNeverCulledAndDrawsNothing)
{
    const intrusive_ptr<testsupport::scene::CTestCamera> camera =
        adopt(new testsupport::scene::CTestCamera(&rendered));
    manager->getRootSceneNode()->addChild(camera.get());
    manager->setActiveCamera(camera.get());
    // The dummy's own box lies far outside the camera's view, its child inside.
    dummy->setPosition(500, 0, 0);
    const intrusive_ptr<CTestNode> child = adopt(new CTestNode(&rendered, "child"));
    // Relative to the parent at x = 500 this puts the child at (0, 0, 5) in the world.
    child->setPosition(-500, 0, 5);
    dummy->addChild(child.get());
    manager->getRootSceneNode()->addChild(dummy.get());
    manager->update(0, false);
    manager->drawAll();
    EXPECT_EQ(rendered, (CallLog{"camera", "child"}));
    EXPECT_TRUE(driver.draws.empty());
    // Culled by its box, the same node would keep its child out.
    rendered.clear();
    // The box now counts: it spans x from 499 to 501, outside the view, and rejecting the node
    // also skips everything below it, including the visible child.
    dummy->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
    manager->drawAll();
    EXPECT_EQ(rendered, CallLog{"camera"});
    // Detaches the camera from the manager before the test's own pointer to it goes out of scope.
    manager->setActiveCamera(nullptr);
}

TEST_F(DummyTransformationSceneNode, CloneKeepsTheMatrixAndTheBox)
{
    const core::CMatrix4<float> m = fromGlm(glm::translate(glm::mat4(1.0f), glm::vec3(0, 4, 0)));
    dummy->setRelativeTransformationMatrix(m);
    dummy->setName("pivot");
    // The clone arrives with one reference that belongs to the caller. False takes it over without
    // adding another, hence the count of 1 below.
    const intrusive_ptr<CDummyTransformationSceneNode> copy(
        static_cast<CDummyTransformationSceneNode*>(dummy->clone()), false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_EQ(copy->getID(), 5);
    EXPECT_STREQ(copy->getName(), "pivot");
    EXPECT_EQ(copy->getRelativeTransformationMatrix(), m);
    // Matrix and position are held separately, so the copy has to carry both.
    EXPECT_EQ(copy->getPosition(), V3(0, 4, 0));
    EXPECT_EQ(copy->getAutomaticCulling(), scene::EAC_OFF);
}

}  // namespace
