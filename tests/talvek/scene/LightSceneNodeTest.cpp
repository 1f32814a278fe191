// The light node: box and culling from the light's type and radius, the colours it is made with,
// the light following the node's world matrix, clones with a light of their own, a shared light
// outliving the node, attributes in the "Light" group, and the light pass feeding the driver.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "BuiltInNodeTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/scene/CLightSceneNode.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using scene::CLightSceneNode;
using testsupport::adopt;
using Box = core::aabbox3d<float>;

// Not the same case as kMaxFloat below: the table expects an infinite radius to give an infinite
// box with culling on, while the largest finite float gives the unit box with culling off.
constexpr float kInf = std::numeric_limits<float>::infinity();
// NaN compares unequal even to itself, so EXPECT_EQ can't check a radius holding it. The tests
// look at the resulting box and culling mode instead.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The radius a default light starts with, which stands for a light without bounds.
constexpr float kMaxFloat = std::numeric_limits<float>::max();

class LightSceneNode : public nodetest::NodeTest {};

// Compares the two corners separately, so a failure shows which one is off.
void expectBox(const Box& box, const Box& expected)
{
    EXPECT_EQ(box.MinEdge, expected.MinEdge);
    EXPECT_EQ(box.MaxEdge, expected.MaxEdge);
}

// Compares with gtest's float tolerance of a few units in the last place, since components such as
// 0.3 have no exact binary form and may come out of arithmetic.
void expectColor(const video::SColorf& color, const video::SColorf& expected)
{
    EXPECT_FLOAT_EQ(color.r, expected.r);
    EXPECT_FLOAT_EQ(color.g, expected.g);
    EXPECT_FLOAT_EQ(color.b, expected.b);
    EXPECT_FLOAT_EQ(color.a, expected.a);
}

// A white light with ID 0 at the origin, a point light until a test changes its type. The caller
// gets the owning pointer.
intrusive_ptr<CLightSceneNode> lightOfRadius(float radius)
{
    return adopt(new CLightSceneNode(0, {0, 0, 0}, video::SColorf(1, 1, 1, 1), radius));
}

// One row of the table: how to make the node, what to do to it, and the box and culling mode
// expected afterwards.
struct SRecalcCase {
    const char* name;
    // Null: the default light (CLightSceneNode(true)).
    float radius;
    // When true the node comes from the default constructor and the row's radius is ignored.
    bool defaultLight;
    // What happens to the node after it is made.
    std::function<void(CLightSceneNode&)> change;
    Box box;
    scene::E_CULLING_TYPE culling;
};

// Changes the type and then asks for the box, because writing the light's field alone doesn't tell
// the node. Asking is what lets the node notice the new type and adjust its box and culling.
void setType(CLightSceneNode& node, video::E_LIGHT_TYPE type)
{
    node.getLightData()->Type = type;
    node.getBoundingBox();
}

// For a finite radius the half extent is radius * radius / 2: 2 gives 2, 4 gives 8, 10 gives 50.
// Squaring drops the sign, so -2 gives the same box as 2. Spot lights follow the point light's
// rule, a directional light gets an empty box with culling off, and ambient or higher types leave
// box and culling as they were.
const SRecalcCase kRecalcCases[] = {
    {"default radius", 0, true, nullptr, {-1, -1, -1, 1, 1, 1}, scene::EAC_OFF},
    {"radius 2", 2, false, nullptr, {-2, -2, -2, 2, 2, 2}, scene::EAC_BOX},
    {"radius 10", 10, false, nullptr, {-50, -50, -50, 50, 50, 50}, scene::EAC_BOX},
    {"largest float", kMaxFloat, false, nullptr, {-1, -1, -1, 1, 1, 1}, scene::EAC_OFF},
    {"radius 0", 0, false, nullptr, {0, 0, 0, 0, 0, 0}, scene::EAC_BOX},
    {"radius -2", -2, false, nullptr, {-2, -2, -2, 2, 2, 2}, scene::EAC_BOX},
    {"infinite radius",
     kInf,
     false,
     nullptr,
     {-kInf, -kInf, -kInf, kInf, kInf, kInf},
     scene::EAC_BOX},
    // No number bounds nothing: as the unbounded default.
    {"NaN radius", kNaN, false, nullptr, {-1, -1, -1, 1, 1, 1}, scene::EAC_OFF},
    {"spot light",
     4,
     false,
     [](CLightSceneNode& n) { setType(n, video::ELT_SPOT); },
     {-8, -8, -8, 8, 8, 8},
     scene::EAC_BOX},
    {"directional",
     2,
     false,
     [](CLightSceneNode& n) { setType(n, video::ELT_DIRECTIONAL); },
     {0, 0, 0, 0, 0, 0},
     scene::EAC_OFF},
    {"directional, then ambient",
     2,
     false,
     [](CLightSceneNode& n) {
         // Both steps look at the box. The first empties it and turns culling off, and the second
         // keeps that state. Without the look in between, the node would go straight from point to
         // ambient and keep its box of 2.
         setType(n, video::ELT_DIRECTIONAL);
         setType(n, video::ELT_AMBIENT);
     },
     {0, 0, 0, 0, 0, 0},
     scene::EAC_OFF},
    {"ambient keeps the point light's box",
     2,
     false,
     [](CLightSceneNode& n) { setType(n, video::ELT_AMBIENT); },
     {-2, -2, -2, 2, 2, 2},
     scene::EAC_BOX},
    {"type above ambient",
     2,
     false,
     [](CLightSceneNode& n) { setType(n, static_cast<video::E_LIGHT_TYPE>(7)); },
     {-2, -2, -2, 2, 2, 2},
     scene::EAC_BOX},
    // A radius change alone waits for the next recalculation.
    {"radius change alone",
     2,
     false,
     [](CLightSceneNode& n) {
         // The type stays the same, so asking for the box doesn't recompute it: it remains 2 * 2 /
         // 2 = 2.
         n.getLightData()->Radius = 6;
         n.getBoundingBox();
     },
     {-2, -2, -2, 2, 2, 2},
     scene::EAC_BOX},
    {"radius change, then recalculation",
     2,
     false,
     [](CLightSceneNode& n) {
         // The explicit recalculation picks up the new radius without a type change: 6 * 6 / 2 =
         // 18.
         n.getLightData()->Radius = 6;
         n.doLightRecalc();
     },
     {-18, -18, -18, 18, 18, 18},
     scene::EAC_BOX},
};

TEST_F(LightSceneNode, BoxAndCullingFollowTheLightsTypeAndRadius)
{
    for (const SRecalcCase& c : kRecalcCases) {
        // Names the row in failure messages, which would otherwise point only at the shared loop
        // or at expectBox.
        SCOPED_TRACE(c.name);
        const intrusive_ptr<CLightSceneNode> node =
            c.defaultLight ? adopt(new CLightSceneNode(true)) : lightOfRadius(c.radius);
        ASSERT_TRUE(node->getLightData());
        // Rows with a null change hold an empty std::function, and calling one throws
        // std::bad_function_call.
        if (c.change)
            c.change(*node);
        // The box is asked for before the culling mode, because that call may itself update the
        // mode.
        expectBox(node->getBoundingBox(), c.box);
        EXPECT_EQ(node->getAutomaticCulling(), c.culling);
    }
}

TEST_F(LightSceneNode, DefaultNodeHasTheDefaultLight)
{
    const intrusive_ptr<CLightSceneNode> node = adopt(new CLightSceneNode(true));
    EXPECT_EQ(node->getID(), -1);
    EXPECT_EQ(node->getPosition(), core::vector3d<float>(0, 0, 0));
    EXPECT_EQ(node->getScale(), core::vector3d<float>(1, 1, 1));
    EXPECT_EQ(node->getType(), scene::ESNT_LIGHT);
    const video::CLight& light = *node->getLightData();
    EXPECT_EQ(light.Radius, kMaxFloat);
    EXPECT_EQ(light.Type, video::ELT_POINT);
}

TEST_F(LightSceneNode, SpecularIsAThirdOfTheWayFromTheDiffuseColourToWhite)
{
    // Red is already at 1 and stays there, while green and blue go from 0 to 0 + 0.3 * (1 - 0) =
    // 0.3.
    const intrusive_ptr<CLightSceneNode> node =
        adopt(new CLightSceneNode(1, {4, 5, 6}, video::SColorf(1, 0, 0, 1), 5));
    EXPECT_EQ(node->getID(), 1);
    EXPECT_EQ(node->getPosition(), core::vector3d<float>(4, 5, 6));
    const video::CLight& light = *node->getLightData();
    EXPECT_EQ(light.Radius, 5.0f);
    expectColor(light.DiffuseColor, video::SColorf(1, 0, 0, 1));
    expectColor(light.SpecularColor, video::SColorf(1, 0.3f, 0.3f, 1));
}

TEST_F(LightSceneNode, LightFollowsTheNodesWorldMatrixAndRefusesItsOwn)
{
    const intrusive_ptr<CLightSceneNode> node = lightOfRadius(3);
    const video::CLight& light = *node->getLightData();
    EXPECT_TRUE(light.getTransformationSource().isAttached());
    // Compares addresses: the light hands out the node's own matrix, not a copy, so later moves of
    // the node show up without any copying step.
    EXPECT_EQ(&light.getAbsoluteTransformation(), &node->getAbsoluteTransformation());

    node->setPosition(7, -2, 9);
    node->updateAbsolutePosition(false);
    EXPECT_EQ(light.getAbsoluteTransformation().getTranslation(), core::vector3d<float>(7, -2, 9));

    // Drops earlier messages, so that the comparison below sees only what the refused call logs.
    log.clear();
    core::CMatrix4<float> elsewhere;
    elsewhere.setTranslation({1, 1, 1});
    EXPECT_FALSE(node->getLightData()->setAbsoluteTransformation(elsewhere));
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{
                  "Can not set absolute transform on light attached to a transformation source"});
    // The refused call must leave the placement as it was, not just report failure.
    EXPECT_EQ(light.getAbsoluteTransformation().getTranslation(), core::vector3d<float>(7, -2, 9));
}

TEST_F(LightSceneNode, CloneHasALightOfItsOwnOnItsOwnMatrix)
{
    const intrusive_ptr<CLightSceneNode> node =
        adopt(new CLightSceneNode(3, {1, 2, 3}, video::SColorf(0, 1, 0, 1), 2));
    node->getLightData()->Type = video::ELT_SPOT;
    node->setName("lamp");
    // The false makes the pointer take over the reference clone() returns instead of adding one,
    // which the count of 1 below relies on.
    const intrusive_ptr<CLightSceneNode> copy(static_cast<CLightSceneNode*>(node->clone()), false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_STREQ(copy->getName(), "lamp");
    EXPECT_EQ(copy->getID(), 3);
    EXPECT_EQ(copy->getAutomaticCulling(), scene::EAC_BOX);
    expectBox(copy->getBoundingBox(), {-2, -2, -2, 2, 2, 2});

    const video::CLight& light = *copy->getLightData();
    // Stops the test if the light is shared, since the checks after it would then say nothing
    // about a separate copy.
    ASSERT_NE(&light, node->getLightData().get());
    EXPECT_EQ(light.Type, video::ELT_SPOT);
    expectColor(light.DiffuseColor, video::SColorf(0, 1, 0, 1));
    EXPECT_EQ(light.Radius, 2.0f);
    EXPECT_EQ(&light.getAbsoluteTransformation(), &copy->getAbsoluteTransformation());

    copy->setPosition(-5, 0, 0);
    copy->updateAbsolutePosition(false);
    EXPECT_EQ(light.getAbsoluteTransformation().getTranslation(), core::vector3d<float>(-5, 0, 0));
    // The original keeps the position given to its constructor, so moving the copy reached only
    // the copy's light.
    EXPECT_EQ(node->getLightData()->getAbsoluteTransformation().getTranslation(),
              core::vector3d<float>(1, 2, 3));
}

TEST_F(LightSceneNode, SharedLightKeepsTheNodesLastPlacement)
{
    intrusive_ptr<CLightSceneNode> node = lightOfRadius(2);
    node->setPosition(3, 4, 5);
    node->updateAbsolutePosition(false);
    const intrusive_ptr<video::CLight> kept = node->getLightData();
    // Drops the test's reference to the node. The count of 1 that follows shows that the node gave
    // up its hold on the light, leaving only `kept`.
    node.reset();
    EXPECT_EQ(kept->getReferenceCount(), 1);
    EXPECT_FALSE(kept->getTransformationSource().isAttached());
    // The node's matrix went with the node, so the light must now hold the last placement itself.
    EXPECT_EQ(kept->getAbsoluteTransformation().getTranslation(), core::vector3d<float>(3, 4, 5));
    // Detached, the light takes matrices again.
    core::CMatrix4<float> moved;
    moved.setTranslation({0, 1, 0});
    EXPECT_TRUE(kept->setAbsoluteTransformation(moved));
}

TEST_F(LightSceneNode, AttributesGoInTheLightGroupAndComeBack)
{
    const intrusive_ptr<CLightSceneNode> node =
        adopt(new CLightSceneNode(4, {1, 0, 0}, video::SColorf(0.5f, 0.25f, 1, 1), 3));
    node->getLightData()->Type = video::ELT_DIRECTIONAL;
    node->getLightData()->CastShadows = false;
    const intrusive_ptr<io::CAttributes> attributes = adopt(new io::CAttributes());
    node->serializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(attributes->getInt("Id"), 4);
    // At the outer level the radius must not be found; it becomes readable only after entering the
    // group.
    EXPECT_FALSE(attributes->existsAttribute("Radius"));
    attributes->push("Light");
    EXPECT_EQ(attributes->getFloat("Radius"), 3.0f);
    // Returns to the outer level, so that loading starts from where saving left the attributes.
    attributes->pop();

    // Starts with a different ID, type and radius, so the values checked below can only come from
    // the attributes.
    const intrusive_ptr<CLightSceneNode> loaded = lightOfRadius(1);
    loaded->deserializeAttributes(attributes.get(), nullptr);
    const video::CLight& light = *loaded->getLightData();
    EXPECT_EQ(loaded->getID(), 4);
    EXPECT_EQ(light.Type, video::ELT_DIRECTIONAL);
    EXPECT_EQ(light.Radius, 3.0f);
    expectColor(light.DiffuseColor, video::SColorf(0.5f, 0.25f, 1, 1));
    EXPECT_FALSE(light.CastShadows);
    // The box follows the new type at the next look.
    EXPECT_EQ(loaded->getAutomaticCulling(), scene::EAC_BOX);
    // This call makes the node notice the directional type, which is why the culling mode differs
    // before and after it.
    expectBox(loaded->getBoundingBox(), {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(loaded->getAutomaticCulling(), scene::EAC_OFF);
}

TEST_F(LightSceneNode, HostileLightAttributesLeaveADefinedNode)
{
    const intrusive_ptr<CLightSceneNode> node = lightOfRadius(2);
    const intrusive_ptr<io::CAttributes> attributes = adopt(new io::CAttributes());
    node->serializeAttributes(attributes.get(), nullptr);
    attributes->push("Light");
    // Overwrites the saved values inside the group, leaving the rest of the node's attributes
    // valid.
    attributes->setAttribute("Radius", kNaN);
    attributes->setAttribute("Type", "no such type");
    attributes->pop();
    node->deserializeAttributes(attributes.get(), nullptr);
    // An unknown type keeps the point light; the NaN radius waits for a recalculation, which
    // then bounds nothing.
    EXPECT_EQ(node->getLightData()->Type, video::ELT_POINT);
    expectBox(node->getBoundingBox(), {-2, -2, -2, 2, 2, 2});
    node->doLightRecalc();
    EXPECT_EQ(node->getAutomaticCulling(), scene::EAC_OFF);
}

TEST_F(LightSceneNode, LightPassHandsEachVisibleLightToTheDriver)
{
    const intrusive_ptr<CLightSceneNode> shown = lightOfRadius(2);
    const intrusive_ptr<CLightSceneNode> hidden = lightOfRadius(2);
    manager->getRootSceneNode()->addChild(shown.get());
    manager->getRootSceneNode()->addChild(hidden.get());
    hidden->setVisible(false);
    manager->drawAll();
    EXPECT_EQ(driver.getDynamicLightCount(), 1u);
    // Compares pointers: the driver holds the visible node's own light object, and the hidden node
    // took no slot.
    EXPECT_EQ(driver.getDynamicLight(0), shown->getLightData());
}

}  // namespace
