// A mesh-less object's local box is its radius box, scaled, turned by the object's rotation (x
// first, then y, then z) and bounded exactly around the eight turned corners; glm turns the same
// corners for the expected box. The bounding volume is that box at the position; the real, down
// and up centre positions come from it.
#include "gameplay/objects/GameObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "game/gameplay/objects/ObjectTestSupport.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/SceneObject.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace {

using objecttest::basic;
using objecttest::readRecord;

struct Box {
    glm::vec3 min;
    glm::vec3 max;
};

// The box around the eight corners of (-r s, r s) turned by Rz * Ry * Rx (column vectors).
Box expectedLocalBox(int radius, glm::vec3 scale, glm::vec3 degrees)
{
    const glm::vec3 radians = glm::radians(degrees);
    const glm::mat4 rotation = glm::rotate(glm::mat4(1), radians.z, glm::vec3(0, 0, 1)) *
                               glm::rotate(glm::mat4(1), radians.y, glm::vec3(0, 1, 0)) *
                               glm::rotate(glm::mat4(1), radians.x, glm::vec3(1, 0, 0));
    const glm::vec3 half = float(radius) * scale;
    Box box{glm::vec3(FLT_MAX), glm::vec3(-FLT_MAX)};
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 local((corner & 4) ? half.x : -half.x, (corner & 2) ? half.y : -half.y,
                              (corner & 1) ? half.z : -half.z);
        const glm::vec3 turned = glm::vec3(rotation * glm::vec4(local, 1));
        box.min = glm::min(box.min, turned);
        box.max = glm::max(box.max, turned);
    }
    return box;
}

TEST(GameObjectBox, TheRotatedLocalBoxBoundsTheTurnedCornersExactly)
{
    const struct {
        int radius;
        databuild::records::Vec3 scalePercent;  // x, then z, then y as the record holds it
        databuild::records::Vec3 degrees;
    } cases[] = {
        {40, {100, 100, 100}, {0, 0, 0}},     {40, {100, 100, 100}, {0, 45, 0}},
        {25, {100, 50, 200}, {0, 90, 0}},     {10, {300, 100, 100}, {30, 0, 0}},
        {10, {100, 100, 300}, {0, 0, 60}},    {50, {120, 80, 150}, {15, 130, -70}},
        {7, {100, 100, 100}, {-90, 270, 45}}, {60, {-100, 100, 100}, {0, 30, 0}},
        {0, {100, 100, 100}, {10, 20, 30}},
    };
    WorldManager world;
    testsupport::LogCapture quiet;
    for (const auto& c : cases) {
        databuild::records::Basic kit = basic(0, 1);
        kit.radius = c.radius;
        kit.scale = c.scalePercent;
        kit.rotation = c.degrees;
        kit.position = {100, 200, -300};
        GameObject object(0, nullptr, world, 0);
        object.Load(readRecord<Structs::GameObjectBasic>(kit));

        const glm::vec3 scale(float(c.scalePercent.x) / 100, float(c.scalePercent.z) / 100,
                              float(c.scalePercent.y) / 100);
        const Box expected = expectedLocalBox(
            c.radius, scale, glm::vec3(float(c.degrees.x), float(c.degrees.y), float(c.degrees.z)));
        const float* box = object.GetLocalBox();
        const float tolerance = 1e-3f * float(std::max(c.radius, 1));
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " rotation " << c.degrees.x
                                        << " " << c.degrees.y << " " << c.degrees.z);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(box[axis], expected.min[axis], tolerance) << "min " << axis;
            EXPECT_NEAR(box[3 + axis], expected.max[axis], tolerance) << "max " << axis;
        }

        GameObject::aabbox3df volume;
        object.GetBoundingVolume(volume);
        const float position[3] = {100, 200, -300};
        EXPECT_NEAR(volume.MinEdge.X, position[0] + expected.min.x, tolerance);
        EXPECT_NEAR(volume.MinEdge.Y, position[1] + expected.min.y, tolerance);
        EXPECT_NEAR(volume.MinEdge.Z, position[2] + expected.min.z, tolerance);
        EXPECT_NEAR(volume.MaxEdge.X, position[0] + expected.max.x, tolerance);
        EXPECT_NEAR(volume.MaxEdge.Y, position[1] + expected.max.y, tolerance);
        EXPECT_NEAR(volume.MaxEdge.Z, position[2] + expected.max.z, tolerance);

        // The box is symmetric about the position: the centre is the position itself.
        const GameObject::vector3df real = object.GetRealPosition();
        EXPECT_NEAR(real.X, 100, tolerance);
        EXPECT_NEAR(real.Y, 200, tolerance);
        EXPECT_NEAR(real.Z, -300, tolerance);
        EXPECT_NEAR(object.GetDownCenterPosition().Y, 200 + expected.min.y, tolerance);
        EXPECT_NEAR(object.GetUpCenterPosition().Y, 200 + expected.max.y, tolerance);
        EXPECT_NEAR(object.GetFootPosition().Y, 200 + expected.min.y, tolerance);
        EXPECT_NEAR(object.GetHeadPosition().Y, 200 + expected.min.y + 2.0f * float(c.radius),
                    tolerance);
        EXPECT_EQ(object.GetInitialRotation().Y, object.GetRotation().Y);
    }
}

TEST(GameObjectBox, TheVolumeFollowsThePosition)
{
    WorldManager world;
    testsupport::LogCapture quiet;
    databuild::records::Basic kit = basic(0, 1);
    kit.radius = 5;
    GameObject object(0, nullptr, world, 0);
    object.Load(readRecord<Structs::GameObjectBasic>(kit));
    object.ForceSetPosition({10, 20, 30});
    GameObject::aabbox3df volume;
    object.GetBoundingVolume(volume);
    EXPECT_FLOAT_EQ(volume.MinEdge.X, 5);
    EXPECT_FLOAT_EQ(volume.MaxEdge.Y, 25);
    EXPECT_FLOAT_EQ(volume.MaxEdge.Z, 35);
    EXPECT_FLOAT_EQ(object.GetCachedRealPosition().X, 10);
    EXPECT_FLOAT_EQ(object.GetCachedRealPosition().Y, 20);
    EXPECT_FLOAT_EQ(object.GetCachedRealPosition().Z, 30);
    EXPECT_FLOAT_EQ(object.GetLocalPosition({11, 22, 33}).Y, 2);
    EXPECT_FLOAT_EQ(object.GetAbsolutePosition({1, 2, 3}).Z, 33);
}

TEST(GameObjectBox, AnObjectWithANodePutsItsPlaceOnItAndTakesItsBox)
{
    WorldManager world;
    testsupport::LogCapture quiet;
    auto node = testsupport::adopt(new testsupport::scene::CTestNode(nullptr, "shown"));
    node->Box = talvek::core::aabbox3d<float>(-2, 0, -3, 2, 10, 3);
    GameObject object(0, nullptr, world, 0);
    object.Load(readRecord<Structs::GameObjectBasic>(basic(0, 1)));
    object.SetSceneObject(new SceneObject(node.get()));
    object.SetScale({2, 1, 1});
    object.SetRotation({0, 0, 0});
    object.ForceSetPosition({100, 0, 0});
    EXPECT_EQ(node->getPosition(), (GameObject::vector3df(100, 0, 0)));
    EXPECT_EQ(node->getScale(), (GameObject::vector3df(2, 1, 1)));

    // The node's own box, moved and scaled by the node.
    GameObject::aabbox3df volume;
    object.GetBoundingVolume(volume);
    EXPECT_FLOAT_EQ(volume.MinEdge.X, 96);
    EXPECT_FLOAT_EQ(volume.MaxEdge.X, 104);
    EXPECT_FLOAT_EQ(volume.MaxEdge.Y, 10);
    EXPECT_FLOAT_EQ(object.GetRealPosition().Y, 5);
    // Positions in the node's frame and back.
    EXPECT_FLOAT_EQ(object.GetLocalPosition({104, 0, 0}).X, 2);
    EXPECT_FLOAT_EQ(object.GetAbsolutePosition({2, 0, 0}).X, 104);
    EXPECT_EQ(object.FindDummy("foot"), nullptr);
    // The 3D data takes the node's box as the local box; the oriented box widens to half of it.
    object.Load3DData();
    EXPECT_FLOAT_EQ(object.GetLocalBox()[4], 10);
    object.UpdateOBBBox();
    EXPECT_FLOAT_EQ(object.GetOBB().m_max.Z, 3);
    EXPECT_FLOAT_EQ(object.GetOBB().m_max.Y, 5);
    EXPECT_FLOAT_EQ(object.GetOBB().m_max.X, 2);
    EXPECT_FLOAT_EQ(object.GetOBB().m_min.X, -2);
}

}  // namespace
