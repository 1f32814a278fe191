/*
 * Checks quaternion rotations against the reference tables of MathTestSupport.h and against
 * CMatrix4. Rows of doubles are turned into quaternions, and the result is compared as a matrix,
 * as a rotated vector or as a rotation. Two conventions run through the tests: a product applies
 * its left operand first, and reading a quaternion from a matrix expects the transposed layout.
 * The remaining tests pin down special cases, such as opposite directions, opposite signs and a W
 * beyond 1, where the general formulas break down.
 */
#include "talvek/core/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "MathTestSupport.h"

using talvek::core::CMatrix4;
using talvek::core::EM4CONST_NOTHING;
using talvek::core::quaternion;
using talvek::core::vector3d;
using namespace mathtest;

namespace {

// For matrix elements after a few float operations; tests that chain more steps or need a closer
// match give their own tolerance.
constexpr float kTolerance = 1e-5f;

// Takes four consecutive doubles, the angle in radians and then the axis, so a caller can point it
// at any such group inside a table row.
quaternion fromAngleAxis(const double* angleThenAxis)
{
    quaternion q;
    q.fromAngleAxis(static_cast<float>(angleThenAxis[0]), vectorFrom(angleThenAxis + 1));
    return q;
}

// Gives the untransposed form through the out-parameter overload. The getMatrix() that returns by
// value gives the transposed matrix, so the two can't be swapped here.
CMatrix4<float> matrixOf(const quaternion& q)
{
    CMatrix4<float> m(EM4CONST_NOTHING);
    q.getMatrix(m);
    return m;
}

TEST(quaternionTest, AngleAxisMatrixAndVectorMatchReference)
{
    // Row layout: 0 is the angle, 1 to 3 the axis, 4 to 6 a vector, 7 to 9 that vector rotated,
    // and the matrix starts at 10.
    for (const auto& row : kAngleAxis) {
        const quaternion q = fromAngleAxis(row);
        const CMatrix4<float> m = matrixOf(q);
        EXPECT_TRUE(matricesNear(m, rotationFrom(row + 10), kTolerance));
        // A matrix that holds a rotation must not still be marked as the identity.
        EXPECT_FALSE(m.getIdentityFlag());

        // q * v turns v the way the matrix does.
        const vector3d<float> v = vectorFrom(row + 4);
        EXPECT_TRUE(vectorsNear(q * v, vectorFrom(row + 7), 1e-5f));
        // rotateVect changes its argument in place, so it works on a copy and v stays usable for
        // the quaternion.
        vector3d<float> byMatrix = v;
        m.rotateVect(byMatrix);
        EXPECT_TRUE(vectorsNear(q * v, byMatrix, 1e-5f));
    }
}

TEST(quaternionTest, TransposedMatrixForms)
{
    const quaternion q = fromAngleAxis(kAngleAxis[0]);
    const CMatrix4<float> m = matrixOf(q);
    CMatrix4<float> transposed(EM4CONST_NOTHING);
    q.getMatrix_transposed(transposed);
    CMatrix4<float> expected(EM4CONST_NOTHING);
    m.getTransposed(expected);
    // Exact equality is meant: transposing moves elements and needs no rounding.
    EXPECT_EQ(transposed, expected);
    // The by-value form is the transposed one.
    EXPECT_EQ(q.getMatrix(), expected);
}

TEST(quaternionTest, EulerAnglesGiveTheMatrixRotation)
{
    // Each row starts with three angles in radians, followed by the matrix they should give.
    for (const auto& row : kEulerRotations) {
        const quaternion q(static_cast<float>(row[0]), static_cast<float>(row[1]),
                           static_cast<float>(row[2]));
        // The dot product with itself is the squared length, so this asks for a unit quaternion
        // straight from the constructor.
        EXPECT_NEAR(q.dotProduct(q), 1.0f, 1e-6f);
        EXPECT_TRUE(matricesNear(matrixOf(q), rotationFrom(row + 3), kTolerance));
        CMatrix4<float> fromMatrix;
        fromMatrix.setRotationRadians(vectorFrom(row));
        EXPECT_TRUE(matricesNear(matrixOf(q), fromMatrix, kTolerance));
    }
}

TEST(quaternionTest, FromMatrixReadsTheTransposedLayout)
{
    for (const auto& row : kAngleAxis) {
        const quaternion q = fromAngleAxis(row);
        CMatrix4<float> transposed(EM4CONST_NOTHING);
        q.getMatrix_transposed(transposed);
        // This goes through assignment from a matrix; the next test uses the constructor for the
        // same conversion.
        quaternion back;
        back = transposed;
        EXPECT_TRUE(sameRotation(back, q, 1e-6f));
        EXPECT_NEAR(back.dotProduct(back), 1.0f, 1e-6f);
    }
}

TEST(quaternionTest, FromMatrixOnEveryDiagonalBranch)
{
    // Half-turns about X, Y and Z have trace -1, so each takes the branch of its largest
    // diagonal element; a small turn takes the trace branch.
    const vector3d<float> axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}};
    // The small turn of 0.3 has a trace of 1 + 2 cos 0.3, about 2.91, well above zero. Its axis
    // (0.6, 0.8, 0) already has length 1.
    const float angles[] = {3.14159265f, 3.14159265f, 3.14159265f, 0.3f};
    for (int i = 0; i < 4; ++i) {
        quaternion q;
        q.fromAngleAxis(angles[i], axes[i]);
        CMatrix4<float> transposed(EM4CONST_NOTHING);
        q.getMatrix_transposed(transposed);
        const quaternion back(transposed);
        EXPECT_TRUE(sameRotation(back, q, 1e-6f)) << i;
    }
}

TEST(quaternionTest, ProductAppliesTheLeftOperandFirst)
{
    // Row layout: the first rotation at 0, the second at 4, and the matrix of the combined turn at
    // 8.
    for (const auto& row : kCompositions) {
        const quaternion q1 = fromAngleAxis(row);
        const quaternion q2 = fromAngleAxis(row + 4);
        const quaternion product = q1 * q2;
        EXPECT_TRUE(matricesNear(matrixOf(product), rotationFrom(row + 8), kTolerance));
        // The same as the product of the matrices (CMatrix4 applies its right operand first).
        EXPECT_TRUE(matricesNear(matrixOf(product), matrixOf(q2) * matrixOf(q1), kTolerance));
        // A vector off the axes, so that swapping the operands would show in the result.
        const vector3d<float> v(0.3f, -1.2f, 2.0f);
        EXPECT_TRUE(vectorsNear(product * v, q2 * (q1 * v), 1e-5f));
    }
}

TEST(quaternionTest, SlerpFollowsTheGeodesic)
{
    // Row layout: the start rotation at 0, the end at 4, the fraction t at 8, and the expected
    // matrix at 9.
    for (const auto& row : kInterpolations) {
        const quaternion q1 = fromAngleAxis(row);
        const quaternion q2 = fromAngleAxis(row + 4);
        const float t = static_cast<float>(row[8]);
        quaternion q;
        q.slerp(q1, q2, t);
        EXPECT_TRUE(matricesNear(matrixOf(q), rotationFrom(row + 9), 1e-4f));
    }
}

TEST(quaternionTest, SlerpEndsAreTheOperands)
{
    const quaternion q1 = fromAngleAxis(kInterpolations[0]);
    const quaternion q2 = fromAngleAxis(kInterpolations[0] + 4);
    quaternion q;
    EXPECT_TRUE(sameRotation(q.slerp(q1, q2, 0.0f), q1, 1e-6f));
    EXPECT_TRUE(sameRotation(q.slerp(q1, q2, 1.0f), q2, 1e-6f));
    // The opposite sign of q2 is the same rotation: the same result.
    EXPECT_TRUE(
        sameRotation(q.slerp(q1, q2 * -1.0f, 0.3f), quaternion().slerp(q1, q2, 0.3f), 1e-6f));
}

TEST(quaternionTest, SlerpBetweenAQuaternionAndItsOppositeIsThatRotation)
{
    const quaternion q = fromAngleAxis(kAngleAxis[2]);
    quaternion r;
    // The dot product of these two is -1 and a plain half-and-half blend would cancel to zero, so
    // slerp has to flip one sign before it interpolates.
    r.slerp(q, q * -1.0f, 0.5f);
    EXPECT_TRUE(sameRotation(r, q, 1e-6f));
    EXPECT_TRUE(matricesNear(matrixOf(r), matrixOf(q), 1e-6f));
}

TEST(quaternionTest, SlerpOfCloseRotationsIsTheNormalisedBlend)
{
    // Two unit quaternions with a dot product of 0.99.
    const float half = std::acos(0.99f);
    // The identity and a turn about Y. Their dot product is cos(half), so half is the angle
    // between the quaternions and the rotation itself is twice that.
    const quaternion q1(0, 0, 0, 1);
    const quaternion q2(0, std::sin(half), 0, std::cos(half));
    ASSERT_NEAR(q1.dotProduct(q2), 0.99f, 1e-6f);
    quaternion r;
    r.slerp(q1, q2, 0.25f);
    // The 1e-7 tolerance tells the blend from a true slerp: the normalised blend has Y near
    // 0.03533, where the spherical formula would give about 0.03538.
    quaternion blend = q1 * 0.75f + q2 * 0.25f;
    blend.normalize();
    EXPECT_NEAR(r.X, blend.X, 1e-7f);
    EXPECT_NEAR(r.Y, blend.Y, 1e-7f);
    EXPECT_NEAR(r.Z, blend.Z, 1e-7f);
    EXPECT_NEAR(r.W, blend.W, 1e-7f);
}

TEST(quaternionTest, ToAngleAxis)
{
    // Starts at -1 so that the 0 expected below must have been written by the call.
    float angle = -1.0f;
    vector3d<float> axis;
    quaternion().toAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, vector3d<float>(0, 1, 0));

    // Not a rotation (W beyond 1): the same answer.
    quaternion(0.5f, 0, 0, 1.5f).toAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, vector3d<float>(0, 1, 0));

    for (const auto& row : kAngleAxis) {
        fromAngleAxis(row).toAngleAxis(angle, axis);
        // Negating both angle and axis would describe the same rotation, yet the pair given in the
        // table has to come back.
        EXPECT_NEAR(angle, row[0], 1e-5);
        EXPECT_TRUE(vectorsNear(axis, vectorFrom(row + 1), 1e-5f));
    }
}

TEST(quaternionTest, NormalizeLeavesUnitLengthAlone)
{
    quaternion unit(0, 0, 0, 1);
    unit.normalize();
    EXPECT_EQ(unit, quaternion(0, 0, 0, 1));
    // The length is sqrt(1 + 4 + 4 + 16) = 5, so each component is divided by 5.
    quaternion q(1, 2, 2, 4);
    q.normalize();
    EXPECT_FLOAT_EQ(q.X, 0.2f);
    EXPECT_FLOAT_EQ(q.Y, 0.4f);
    EXPECT_FLOAT_EQ(q.Z, 0.4f);
    EXPECT_FLOAT_EQ(q.W, 0.8f);
}

TEST(quaternionTest, RotationFromTo)
{
    // The vectors are mostly not of unit length: rotationFromTo has to depend on direction alone.
    const vector3d<float> pairs[][2] = {
        {{1, 0, 0}, {0, 1, 0}}, {{0.3f, -2, 1}, {4, 1, -1}}, {{0, 0, 5}, {0, 1, 1}}};
    for (const auto& pair : pairs) {
        quaternion q;
        q.rotationFromTo(pair[0], pair[1]);
        vector3d<float> from = pair[0];
        vector3d<float> to = pair[1];
        // normalize works in place as well as returning the vector, so from and to are unit
        // vectors for the matrix check that follows.
        EXPECT_TRUE(vectorsNear(q * from.normalize(), to.normalize(), 1e-5f));
        vector3d<float> byMatrix = from;
        matrixOf(q).rotateVect(byMatrix);
        EXPECT_TRUE(vectorsNear(byMatrix, to, 1e-5f));
    }

    quaternion same;
    // Parallel vectors of different lengths need no turn and give the exact identity.
    same.rotationFromTo(vector3d<float>(0, 2, 0), vector3d<float>(0, 3, 0));
    EXPECT_EQ(same, quaternion(0, 0, 0, 1));

    // Opposite directions: a half-turn about an axis normal to both.
    quaternion opposite;
    opposite.rotationFromTo(vector3d<float>(0, 0, 2), vector3d<float>(0, 0, -1));
    // The cosine of half of pi in float arithmetic, which is not quite zero; the comparison is
    // exact.
    EXPECT_EQ(opposite.W, -4.371139e-8f);
    EXPECT_TRUE(vectorsNear(vector3d<float>(opposite.X, opposite.Y, opposite.Z),
                            vector3d<float>(0, 1, 0), 1e-6f));
    EXPECT_TRUE(vectorsNear(opposite * vector3d<float>(0, 0, 1), vector3d<float>(0, 0, -1), 1e-6f));
    // Along X the first trial axis vanishes and Y serves.
    opposite.rotationFromTo(vector3d<float>(1, 0, 0), vector3d<float>(-1, 0, 0));
    // Either sign of the axis would describe the half-turn, but the test fixes this one.
    EXPECT_TRUE(vectorsNear(vector3d<float>(opposite.X, opposite.Y, opposite.Z),
                            vector3d<float>(0, 0, 1), 1e-6f));
}

}  // namespace
