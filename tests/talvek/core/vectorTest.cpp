/*
 * Checks the 2D and 3D vectors, the rectangle and the dimension with small cases that can be
 * worked out by hand, and the Euler rotation with a reference table. Rotations take degrees and
 * change the vector in place, about the origin or a given centre. The senses of rotation differ
 * between planes and between methods, so the expected values here record the convention of each
 * one. Results that pass through sine and cosine are compared with a tolerance, simple ones
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathTestSupport.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/dimension2d.h"
#include "talvek/core/position2d.h"
#include "talvek/core/rect.h"
#include "talvek/core/vector2d.h"
#include "talvek/core/vector3d.h"

using talvek::core::CMatrix4;
using talvek::core::DEGTORAD64;
using talvek::core::dimension2d;
using talvek::core::position2d;
using talvek::core::rect;
using talvek::core::vector2d;
using talvek::core::vector3d;
using namespace mathtest;

namespace {

TEST(vectorTest, NormalizeKeepsZeroVectors)
{
    vector3d<float> zero;
    // A zero vector has no direction, and dividing by its length would give NaN; it has to stay
    // zero.
    zero.normalize();
    EXPECT_EQ(zero, vector3d<float>(0, 0, 0));
    vector3d<float> v(3, 0, 4);
    EXPECT_FLOAT_EQ(v.getLength(), 5.0f);
    v.normalize();
    EXPECT_TRUE(vectorsNear(v, vector3d<float>(0.6f, 0, 0.8f), 1e-7f));

    vector2d<float> zero2;
    zero2.normalize();
    EXPECT_EQ(zero2, vector2d<float>(0, 0));
    vector2d<float> w(0, -2);
    w.normalize();
    EXPECT_EQ(w, vector2d<float>(0, -1));
}

TEST(vectorTest, DivisionIsComponentWise)
{
    const vector3d<float> v(2, 9, -8);
    EXPECT_EQ(v / vector3d<float>(2, 3, 4), vector3d<float>(1, 3, -2));
    vector3d<float> w = v;
    w /= vector3d<float>(-1, 9, 2);
    EXPECT_EQ(w, vector3d<float>(-2, 1, -4));
}

TEST(vectorTest, CrossProductIsRightHanded)
{
    EXPECT_EQ(vector3d<float>(1, 0, 0).crossProduct(vector3d<float>(0, 1, 0)),
              vector3d<float>(0, 0, 1));
}

// One plane rotation: the angle in degrees, the point, the centre, and the result.
struct SPlaneRotation {
    double degrees;
    vector3d<float> point;
    vector3d<float> center;
    vector3d<float> expected;
};

TEST(vectorTest, RotateXZByTurnsXTowardsZ)
{
    // In the second case the offset from the centre is (1, 0) in X and Z and turns into (-1, 0),
    // giving X 0 and Z 1. Y stays 1 although the centre has Y 0, because it takes no part in this
    // rotation.
    const SPlaneRotation cases[] = {
        {90, {1, 7, 0}, {0, 0, 0}, {0, 7, 1}},
        {180, {2, 1, 1}, {1, 0, 1}, {0, 1, 1}},
        {-90, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        vector3d<float> v = c.point;
        v.rotateXZBy(c.degrees, c.center);
        EXPECT_TRUE(vectorsNear(v, c.expected, 1e-6f)) << c.degrees;
    }
}

TEST(vectorTest, RotateXYByTurnsXTowardsY)
{
    vector3d<float> v(1, 0, 5);
    v.rotateXYBy(90);
    EXPECT_TRUE(vectorsNear(v, vector3d<float>(0, 1, 5), 1e-6f));
    vector3d<float> w(3, 1, 0);
    // The offset (1, 0) turns into (0, 1), and adding the centre back gives (2, 2).
    w.rotateXYBy(90, vector3d<float>(2, 1, 0));
    EXPECT_TRUE(vectorsNear(w, vector3d<float>(2, 2, 0), 1e-6f));
}

TEST(vectorTest, RotateYZByFollowsItsOwnSense)
{
    // Z' = c·z + s·y, Y' = c·y − s·z: a quarter turn takes Y onto Z and Z onto −Y.
    vector3d<float> y(4, 1, 0);
    y.rotateYZBy(90);
    EXPECT_TRUE(vectorsNear(y, vector3d<float>(4, 0, 1), 1e-6f));
    vector3d<float> z(0, 0, 1);
    z.rotateYZBy(90);
    EXPECT_TRUE(vectorsNear(z, vector3d<float>(0, -1, 0), 1e-6f));
    // The offset from the centre is Y 1, Z 0, which turns into cos 30 and sin 30: about 1.866 and
    // 1.5 once the centre is added.
    vector3d<float> off(0, 2, 1);
    off.rotateYZBy(30, vector3d<float>(0, 1, 1));
    const double s = std::sin(30 * DEGTORAD64);
    const double c = std::cos(30 * DEGTORAD64);
    EXPECT_TRUE(vectorsNear(
        off, vector3d<float>(0, static_cast<float>(1 + c), static_cast<float>(1 + s)), 1e-6f));
}

TEST(vectorTest, Rotate2dByTurnsCounterClockwise)
{
    vector2d<float> v(1, 0);
    v.rotateBy(90);
    EXPECT_NEAR(v.X, 0.0f, 1e-6f);
    EXPECT_NEAR(v.Y, 1.0f, 1e-6f);
    vector2d<float> w(2, 1);
    // Offset (1, 0) becomes (-1, 0), so the point lands at (0, 1).
    w.rotateBy(180, vector2d<float>(1, 1));
    EXPECT_NEAR(w.X, 0.0f, 1e-6f);
    EXPECT_NEAR(w.Y, 1.0f, 1e-6f);
}

TEST(vectorTest, Angle2d)
{
    // The angle grows from +X towards -Y, as on a screen whose Y points down, and stays within 0
    // to 360. This is the opposite sense to rotateBy, which takes (1, 0) to (0, 1) at 90 degrees,
    // a vector whose angle here is 270. For (0.5, 3) the slope gives 80.54, so the result is 360 -
    // 80.54 = 279.46.
    const struct {
        vector2d<float> v;
        double degrees;
    } cases[] = {
        {{1, 0}, 0},          {{0, 1}, 270},       {{-1, 0}, 180},        {{0, -1}, 90},
        {{1, 1}, 315},        {{1, -1}, 45},       {{-1, -1}, 135},       {{-1, 1}, 225},
        {{2, -0.01f}, 0.286}, {{0.5f, 3}, 279.46}, {{-4, -0.5f}, 172.87}, {{5, 0}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.v.getAngle(), c.degrees, 0.01) << c.v.X << ", " << c.v.Y;
    }
}

TEST(vectorTest, HorizontalAnglePointsRotationAtTheDirection)
{
    const vector3d<float> directions[] = {{0, 0, 1}, {1, 0, 0},      {0, 0, -1},    {-1, 0, 0},
                                          {1, 2, 3}, {-2, -1, 0.5f}, {0.2f, -3, -1}};
    for (const auto& direction : directions) {
        // X holds the tilt and Y the heading, both in degrees and wrapped into 0 up to but not
        // including 360. Two angles are enough to aim a direction, so Z stays 0.
        const vector3d<float> angles = direction.getHorizontalAngle();
        EXPECT_GE(angles.X, 0.0f);
        EXPECT_LT(angles.X, 360.0f);
        EXPECT_GE(angles.Y, 0.0f);
        EXPECT_LT(angles.Y, 360.0f);
        EXPECT_EQ(angles.Z, 0.0f);
        // Turning +Z by those angles gives the direction back.
        vector3d<float> unit = direction;
        unit.normalize();
        // The angles carry no length, so the result is compared with the normalised direction.
        EXPECT_TRUE(vectorsNear(angles.rotationToDirection(vector3d<float>(0, 0, 1)), unit, 1e-5f));
    }
    // Straight up has no horizontal part to take a heading from; the heading is then 0 and the
    // tilt 270.
    EXPECT_TRUE(vectorsNear(vector3d<float>(0, 1, 0).getHorizontalAngle(),
                            vector3d<float>(270, 0, 0), 1e-4f));
}

TEST(vectorTest, RotationToDirectionIsTheEulerMatrix)
{
    for (const auto& row : kEulerRotations) {
        // The row holds the same rotation twice: as a matrix from index 3 and as degrees from
        // index 15.
        const vector3d<float> degrees = vectorFrom(row + 15);
        const vector3d<float> forward(0.3f, -1.0f, 2.0f);
        vector3d<float> expected = forward;
        rotationFrom(row + 3).rotateVect(expected);
        EXPECT_TRUE(vectorsNear(degrees.rotationToDirection(forward), expected, 1e-4f));
    }
}

TEST(vectorTest, RectAndDimension)
{
    // The lower right corner is position plus size: 2 + 10 = 12 and 3 + 5 = 8.
    const rect<int> r(position2d<int>(2, 3), dimension2d<int>(10, 5));
    EXPECT_EQ(r, rect<int>(2, 3, 12, 8));
    EXPECT_EQ(r.getWidth(), 10);
    EXPECT_EQ(r.getHeight(), 5);
    EXPECT_EQ(r.getSize(), dimension2d<int>(10, 5));
    EXPECT_TRUE(r.isPointInside(position2d<int>(2, 3)));
    // Both corners count as inside, so a rectangle of width 10 accepts eleven integer X values, 2
    // to 12.
    EXPECT_TRUE(r.isPointInside(position2d<int>(12, 8)));
    EXPECT_FALSE(r.isPointInside(position2d<int>(13, 8)));
    // Adding a position moves both corners and leaves the size as it was.
    EXPECT_EQ(r + position2d<int>(1, -1), rect<int>(3, 2, 13, 7));
    EXPECT_EQ(dimension2d<int>(4, 6).getArea(), 24);
}

}  // namespace
