// Facing: SetDirection and GetDirection give back the horizontal direction they were given (any
// length), arrows aim in 3D, InitPosition keeps only the yaw, and the speed limit shortens the
// speed.
#include "gameplay/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gameplay/WorldManager.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

TEST(GameObjectDirection, SetDirectionAndGetDirectionRoundTrip)
{
    WorldManager world;
    GameObject object(0, nullptr, world, 0);
    // The list covers the four axis directions, an uneven length (3, 0, 4) that must come back as
    // (0.6, 0, 0.8), very long and very short vectors, and one with a height, (5, 7, -5), whose Y
    // must not count.
    const GameObject::vector3df directions[] = {
        {0, 0, 1},        {1, 0, 0},  {0, 0, -1},     {-1, 0, 0},         {3, 0, 4},
        {-0.2f, 0, 0.9f}, {5, 7, -5}, {-1000, 0, -1}, {1e-3f, 0, -1e-3f},
    };
    for (const auto& d : directions) {
        object.SetDirection(d, false);
        const GameObject::vector3df back = object.GetDirection();
        const float length = std::sqrt(d.X * d.X + d.Z * d.Z);
        EXPECT_NEAR(back.X, d.X / length, 1e-5f) << d.X << " " << d.Z;
        EXPECT_FLOAT_EQ(back.Y, 0);
        EXPECT_NEAR(back.Z, d.Z / length, 1e-5f) << d.X << " " << d.Z;
        // The yaw is the atan2 angle less a quarter turn and is not wrapped back into -pi to pi:
        // (-1000, 0, -1) gives about -3.1406 - 1.5708 = -4.711. Code that compares yaws has to
        // allow for values down to -3/2 pi.
        EXPECT_NEAR(object.GetRotation().Y, std::atan2(d.Z, d.X) - kPi / 2, 1e-6f);
    }
    // Facing +z is yaw 0; facing +x a quarter turn the other way.
    object.SetDirection({0, 0, 1}, false);
    EXPECT_NEAR(object.GetRotation().Y, 0, 1e-6f);
    object.SetDirection({1, 0, 0}, true);  // no foot dummy: nothing moves
    EXPECT_NEAR(object.GetRotation().Y, -kPi / 2, 1e-6f);
    EXPECT_FLOAT_EQ(object.GetPosition().X, 0);
}

TEST(GameObjectDirection, ArrowsAimIn3DOtherObjectsTurnFlat)
{
    WorldManager world;
    GameObject arrow(GameObject::kTypeArrow, nullptr, world, 0);
    arrow.SetDirection3D({1, 2, 2});
    // For (1, 2, 2) the arrow's X angle is atan2(2, 2) = 0.785, and its Y angle is -atan2(1,
    // sqrt(2*2 + 2*2)) = -0.340. The plain object below gets the flat yaw 1.107 - 1.571 = -0.464
    // from the same vector.
    EXPECT_NEAR(arrow.GetRotation().X, std::atan2(2.0f, 2.0f), 1e-6f);
    EXPECT_NEAR(arrow.GetRotation().Y, -std::atan2(1.0f, std::sqrt(8.0f)), 1e-6f);

    GameObject plain(0, nullptr, world, 0);
    plain.SetDirection3D({1, 2, 2});
    EXPECT_FLOAT_EQ(plain.GetRotation().X, 0);
    EXPECT_NEAR(plain.GetRotation().Y, std::atan2(2.0f, 1.0f) - kPi / 2, 1e-6f);
}

TEST(GameObjectDirection, InitPositionKeepsTheYawAndEveryPosition)
{
    WorldManager world;
    GameObject object(0, nullptr, world, 0);
    // A pitch and a roll are set first, so the zeros expected below prove that InitPosition clears
    // old values as well as dropping the ones it is given.
    object.SetRotation({0.5f, 0.1f, 0.2f});
    object.InitPosition({1, 2, 3}, {0.7f, 1.25f, -0.3f});
    for (const auto* p :
         {&object.GetPosition(), &object.GetInitialPosition(), &object.GetLastPosition()}) {
        EXPECT_FLOAT_EQ(p->X, 1);
        EXPECT_FLOAT_EQ(p->Y, 2);
        EXPECT_FLOAT_EQ(p->Z, 3);
    }
    for (const auto* r : {&object.GetRotation(), &object.GetInitialRotation()}) {
        EXPECT_FLOAT_EQ(r->X, 0);
        EXPECT_FLOAT_EQ(r->Y, 1.25f);
        EXPECT_FLOAT_EQ(r->Z, 0);
    }
    EXPECT_TRUE(object.IsPositionDirty());
    EXPECT_FLOAT_EQ(object.GetPositionDelta().X, 0);
}

TEST(GameObjectDirection, TheSpeedLimitShortensTheSpeed)
{
    WorldManager world;
    GameObject object(0, nullptr, world, 0);
    // The speed has length 500, so a limit of 100 scales it by 0.2 to (60, 0, 80) and keeps its
    // direction. The cut is lasting: raising the limit to 1000 afterwards does not bring 500 back.
    object.SetSpeed({300, 0, 400});
    object.SetMaxSpeed(100);
    EXPECT_FLOAT_EQ(object.GetSpeed().X, 60);
    EXPECT_FLOAT_EQ(object.GetSpeed().Z, 80);
    object.SetMaxSpeed(1000);  // a longer limit leaves the speed
    EXPECT_FLOAT_EQ(object.GetSpeed().Z, 80);
    object.SetMaxSpeedType(0);
    EXPECT_EQ(object.GetMaxSpeed(), 0);
    EXPECT_FLOAT_EQ(object.GetSpeed().getLength(), 0);
    object.SetMaxSpeed(-5);  // a negative limit stops, never reverses
    EXPECT_FLOAT_EQ(object.GetSpeed().getLength(), 0);
}

}  // namespace
