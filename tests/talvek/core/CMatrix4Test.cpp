/*
 * Checks the float 4x4 matrix against rows of reference numbers and against small cases whose
 * answers can be worked out by hand. The elements and the identity flag are followed together:
 * identity construction sets the flag, writing an element clears it, and products, inverses,
 * transposes and box transforms are expected to honour or pass it on. A wrong flag would therefore
 * surface later as a skipped operation, which is why many tests check it beside the numbers.
 * Reference rows pack the operands first and the expected results after them, read by offset from
 * the row's start. Operations that may write over their own operand are also run in place.
 */
#include "talvek/core/CMatrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MathTestSupport.h"

using talvek::core::aabbox3d;
using talvek::core::CMatrix4;
using talvek::core::EM4CONST_COPY;
using talvek::core::EM4CONST_IDENTITY;
using talvek::core::EM4CONST_NOTHING;
using talvek::core::IdentityMatrix;
using talvek::core::vector3d;
using namespace mathtest;

namespace {

// Absolute tolerance for most comparisons with the reference tables; tests of rounding, copying
// and shortcuts compare for equality instead.
constexpr float kTolerance = 1e-4f;

// A matrix with distinct elements and the flag clear.
CMatrix4<float> sample()
{
    // The elements start unset in this mode, so the loop has to write all sixteen. They run from
    // -3.0 to 4.5 in steps of 0.5, which floats hold exactly, so copies can be compared without a
    // tolerance.
    CMatrix4<float> m(EM4CONST_NOTHING);
    for (int i = 0; i < 16; ++i) {
        m[i] = static_cast<float>(i) * 0.5f - 3.0f;
    }
    return m;
}

TEST(CMatrix4Test, ConstructionModes)
{
    CMatrix4<float> identity(EM4CONST_IDENTITY);
    EXPECT_TRUE(identity.getIdentityFlag());
    EXPECT_TRUE(matricesNear(identity, IdentityMatrix, 0.0f));
    CMatrix4<float> byDefault;
    EXPECT_TRUE(byDefault.getIdentityFlag());
    EXPECT_EQ(byDefault, IdentityMatrix);
    // Any mode above the two that leave the elements unset builds the identity.
    CMatrix4<float> other(static_cast<talvek::core::E_MATRIX4_CONSTRUCTOR>(7));
    EXPECT_TRUE(other.getIdentityFlag());
    // Only the flag is looked at for these two modes, because the elements have no defined value
    // to compare.
    EXPECT_FALSE(CMatrix4<float>(EM4CONST_NOTHING).getIdentityFlag());
    EXPECT_FALSE(CMatrix4<float>(EM4CONST_COPY).getIdentityFlag());

    const CMatrix4<float> m = sample();
    // With a source matrix the mode does not decide the result: asking for the identity still
    // copies the elements and the clear flag, and asking for nothing still copies a flagged
    // identity.
    const CMatrix4<float> copied(m, EM4CONST_IDENTITY);
    EXPECT_EQ(copied, m);
    EXPECT_FALSE(copied.getIdentityFlag());
    const CMatrix4<float> copiedIdentity(IdentityMatrix, EM4CONST_NOTHING);
    EXPECT_TRUE(copiedIdentity.getIdentityFlag());
}

TEST(CMatrix4Test, IdentityMatrixIsFlaggedAndSixtyEightBytes)
{
    EXPECT_TRUE(IdentityMatrix.getIdentityFlag());
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal, hence the test for multiples of five.
        EXPECT_EQ(IdentityMatrix[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
    // Sixteen floats and the flag: the size other records allocate for a matrix.
    EXPECT_EQ(sizeof(CMatrix4<float>), 68u);
}

TEST(CMatrix4Test, WritingAnElementClearsTheFlag)
{
    CMatrix4<float> m;
    // Element 5 already holds 1, so the matrix is still an identity by value; the flag clears
    // because of the write, not because of what was written.
    m[5] = 1.0f;
    EXPECT_FALSE(m.getIdentityFlag());
    CMatrix4<float> n;
    // Row 3, column 0 is element 3 * 4 + 0 = 12, as the check through the flat index below
    // confirms.
    n(3, 0) = 2.0f;
    EXPECT_FALSE(n.getIdentityFlag());
    EXPECT_EQ(n[12], 2.0f);
    CMatrix4<float> t;
    t.setTranslation(vector3d<float>(1, 2, 3));
    EXPECT_FALSE(t.getIdentityFlag());
    EXPECT_EQ(t.getTranslation(), vector3d<float>(1, 2, 3));
}

TEST(CMatrix4Test, ProductsMatchReference)
{
    for (const auto& row : kProducts) {
        // Each row holds the left operand at 0, the right at 16 and their product at 32.
        const CMatrix4<float> a = matrixFrom(row);
        const CMatrix4<float> b = matrixFrom(row + 16);
        const CMatrix4<float> expected = matrixFrom(row + 32);
        EXPECT_TRUE(matricesNear(a * b, expected, kTolerance));
        EXPECT_FALSE((a * b).getIdentityFlag());

        CMatrix4<float> accumulated = a;
        accumulated *= b;
        EXPECT_TRUE(matricesNear(accumulated, expected, kTolerance));

        CMatrix4<float> byProduct;
        byProduct.setbyproduct(a, b);
        EXPECT_TRUE(matricesNear(byProduct, expected, kTolerance));
        EXPECT_FALSE(byProduct.getIdentityFlag());

        float raw[16];
        talvek::core::rowMatrixProduct(raw, a.pointer(), b.pointer());
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(raw[i], expected[i], kTolerance);
        }
    }
}

// Every product form rounds exactly as float arithmetic adding the four terms in order does, also
// when the result is written over an operand.
TEST(CMatrix4Test, ProductsRoundAsOrderedFloatSums)
{
    // The loop below walks both tables with one index, so a shorter second table would be read
    // past its end.
    static_assert(sizeof(kProducts) / sizeof(kProducts[0]) ==
                      sizeof(kProductsInFloat) / sizeof(kProductsInFloat[0]),
                  "one rounded product per product row");
    for (std::size_t i = 0; i < sizeof(kProducts) / sizeof(kProducts[0]); ++i) {
        SCOPED_TRACE(i);
        const CMatrix4<float> a = matrixFrom(kProducts[i]);
        const CMatrix4<float> b = matrixFrom(kProducts[i] + 16);
        const CMatrix4<float> expected = matrixFrom(kProductsInFloat[i]);
        EXPECT_EQ(a * b, expected);
        CMatrix4<float> inPlace = a;
        inPlace *= b;
        EXPECT_EQ(inPlace, expected);
        // The output is the left operand here and the right one further down. Storing an element
        // before its old value had been used in every sum would spoil the later sums.
        CMatrix4<float> intoLeft = a;
        intoLeft.setbyproduct(intoLeft, b);
        EXPECT_EQ(intoLeft, expected);
        CMatrix4<float> intoRight = b;
        intoRight.setbyproduct(a, intoRight);
        EXPECT_EQ(intoRight, expected);
        float raw[16];
        std::memcpy(raw, a.pointer(), sizeof(raw));
        talvek::core::rowMatrixProduct(raw, raw, b.pointer());
        // A byte comparison is stricter than comparing floats: it would also tell -0 from 0.
        EXPECT_EQ(std::memcmp(raw, expected.pointer(), sizeof(raw)), 0);
    }
    // A matrix times itself, in place.
    CMatrix4<float> square = matrixFrom(kProducts[0]);
    // The product below overwrites both of its operands at once, so the expected value needs an
    // untouched copy.
    const CMatrix4<float> copy = square;
    square *= square;
    EXPECT_EQ(square, copy * copy);
}

TEST(CMatrix4Test, ProductAppliesTheRightOperandFirst)
{
    CMatrix4<float> translate;
    translate.setTranslation(vector3d<float>(10, 0, 0));
    CMatrix4<float> scale(EM4CONST_IDENTITY);
    scale[0] = 2.0f;
    // The order shows in the number: scaling and then moving gives 1 * 2 + 10 = 12, while moving
    // first would give (1 + 10) * 2 = 22.
    vector3d<float> p(1, 0, 0);
    (translate * scale).transformVect(p);
    // Scaled first (2), then moved (12).
    EXPECT_EQ(p, vector3d<float>(12, 0, 0));
}

TEST(CMatrix4Test, SetByProductMayWriteIntoAnOperand)
{
    const auto& row = kProducts[0];
    CMatrix4<float> a = matrixFrom(row);
    const CMatrix4<float> b = matrixFrom(row + 16);
    a.setbyproduct(a, b);
    EXPECT_TRUE(matricesNear(a, matrixFrom(row + 32), kTolerance));
}

TEST(CMatrix4Test, IdentityFlagShortcutsReturnTheOtherOperand)
{
    const CMatrix4<float> m = sample();

    // Flagged on the left: the result is the right operand, flag included.
    EXPECT_EQ(IdentityMatrix * m, m);
    EXPECT_FALSE((IdentityMatrix * m).getIdentityFlag());
    EXPECT_TRUE((IdentityMatrix * IdentityMatrix).getIdentityFlag());
    // Flagged on the right: the left operand.
    EXPECT_EQ(m * IdentityMatrix, m);

    CMatrix4<float> accumulated = m;
    accumulated *= IdentityMatrix;
    EXPECT_EQ(accumulated, m);
    // Starts out flagged, so the product must take over the elements of m and also clear the flag;
    // a flag left set would make later products drop this matrix.
    CMatrix4<float> fromIdentity;
    fromIdentity *= m;
    EXPECT_EQ(fromIdentity, m);
    EXPECT_FALSE(fromIdentity.getIdentityFlag());

    // Begins with unset elements, so the shortcut has to write the whole output to match m.
    CMatrix4<float> byProduct(EM4CONST_NOTHING);
    byProduct.setbyproduct(IdentityMatrix, m);
    EXPECT_EQ(byProduct, m);
    byProduct.setbyproduct(m, IdentityMatrix);
    EXPECT_EQ(byProduct, m);
    // The output still holds m with a clear flag from the call before; the flag must now come from
    // the new result.
    byProduct.setbyproduct(IdentityMatrix, IdentityMatrix);
    EXPECT_TRUE(byProduct.getIdentityFlag());

    CMatrix4<float> out(EM4CONST_NOTHING);
    // The sample is not affine: its elements 3, 7, 11 and 15 are -1.5, 0.5, 2.5 and 4.5. Getting
    // them back shows that the shortcut copies the whole matrix, where the ordinary affine product
    // writes 0, 0, 0 and 1 there.
    IdentityMatrix.mult34(m, out);
    EXPECT_EQ(out, m);
    m.mult34(IdentityMatrix, out);
    EXPECT_EQ(out, m);
}

TEST(CMatrix4Test, AffineProductsMatchReference)
{
    for (const auto& row : kAffineProducts) {
        const CMatrix4<float> a = matrixFrom(row);
        const CMatrix4<float> b = matrixFrom(row + 16);
        CMatrix4<float> out(EM4CONST_NOTHING);
        a.mult34(b, out);
        EXPECT_TRUE(matricesNear(out, matrixFrom(row + 32), kTolerance));
        // These four elements are the last column of an affine matrix, checked for exact values
        // rather than within the tolerance.
        EXPECT_EQ(out[3], 0.0f);
        EXPECT_EQ(out[7], 0.0f);
        EXPECT_EQ(out[11], 0.0f);
        EXPECT_EQ(out[15], 1.0f);
        EXPECT_FALSE(out.getIdentityFlag());

        CMatrix4<float> inPlace = a;
        inPlace.mult34(b, inPlace);
        EXPECT_TRUE(matricesNear(inPlace, matrixFrom(row + 32), kTolerance));
    }
}

TEST(CMatrix4Test, InversesMatchReference)
{
    for (const auto& row : kInverses) {
        const CMatrix4<float> a = matrixFrom(row);
        CMatrix4<float> inverse(EM4CONST_NOTHING);
        // Stops the test on failure, because a failed inversion leaves the output as it was, here
        // with unset elements.
        ASSERT_TRUE(a.getInverse(inverse));
        EXPECT_TRUE(matricesNear(inverse, matrixFrom(row + 16), kTolerance));
        EXPECT_FALSE(inverse.getIdentityFlag());

        CMatrix4<float> inPlace = a;
        ASSERT_TRUE(inPlace.makeInverse());
        EXPECT_TRUE(matricesNear(inPlace, matrixFrom(row + 16), kTolerance));
        // isIdentity() already rejects an error of 2e-6, which rounding in the inverse and the
        // product can exceed; the second comparison then accepts up to 1e-4.
        EXPECT_TRUE((a * inPlace).isIdentity() || matricesNear(a * inPlace, IdentityMatrix, 1e-4f));
    }
}

TEST(CMatrix4Test, InverseOfFlaggedMatrixIsItself)
{
    // Starts from other values and a clear flag, so both the elements and the flag have to be
    // overwritten.
    CMatrix4<float> out = sample();
    EXPECT_TRUE(IdentityMatrix.getInverse(out));
    EXPECT_TRUE(out.getIdentityFlag());
    EXPECT_EQ(out, IdentityMatrix);
    CMatrix4<float> m;
    EXPECT_TRUE(m.makeInverse());
    EXPECT_TRUE(m.getIdentityFlag());
}

TEST(CMatrix4Test, NearlySingularInverseFailsAndLeavesTheOutputUntouched)
{
    // Diagonal (5e-7, 1, 1, 1): determinant 5e-7, below the 1e-6 threshold.
    CMatrix4<float> nearlySingular(EM4CONST_IDENTITY);
    nearlySingular[0] = 5e-7f;
    const CMatrix4<float> before = sample();
    CMatrix4<float> out = before;
    EXPECT_FALSE(nearlySingular.getInverse(out));
    // Compares the first 64 of the object's 68 bytes; the flag is checked on its own in the next
    // line.
    EXPECT_EQ(std::memcmp(&out, &before, sizeof(float) * 16), 0);
    EXPECT_FALSE(out.getIdentityFlag());

    CMatrix4<float> inPlace = nearlySingular;
    EXPECT_FALSE(inPlace.makeInverse());
    EXPECT_EQ(inPlace, nearlySingular);

    // Just above the threshold the inverse exists.
    CMatrix4<float> invertible(EM4CONST_IDENTITY);
    // The determinant is 2e-6, and the inverted element is 1 / 2e-6 = 500000. Neighbouring floats
    // are about 0.03 apart at that size, so a tolerance of 1 is ample.
    invertible[0] = 2e-6f;
    EXPECT_TRUE(invertible.getInverse(out));
    EXPECT_NEAR(out[0], 5e5f, 1.0f);
}

TEST(CMatrix4Test, IsIdentityToleratesSmallErrorsAndSetsTheFlag)
{
    CMatrix4<float> m(EM4CONST_NOTHING);
    for (int i = 0; i < 16; ++i) {
        m[i] = (i % 5 == 0) ? 1.0000005f : 5e-7f;
    }
    ASSERT_FALSE(m.getIdentityFlag());
    // The query changes the matrix: accepting it as an identity sets the flag, although the
    // elements stay slightly off.
    EXPECT_TRUE(m.isIdentity());
    EXPECT_TRUE(m.getIdentityFlag());
    // A product now takes the shortcut and returns the other operand exactly.
    EXPECT_EQ(m * sample(), sample());

    CMatrix4<float> off(EM4CONST_IDENTITY);
    // An error of 2e-6 is too large to accept, and a refusal must leave the flag clear or later
    // products would lose this offset. The diagonal gets its own case below.
    off[14] = 2e-6f;
    EXPECT_FALSE(off.isIdentity());
    EXPECT_FALSE(off.getIdentityFlag());
    CMatrix4<float> diagonal(EM4CONST_IDENTITY);
    diagonal[10] = 1.000002f;
    EXPECT_FALSE(diagonal.isIdentity());
}

TEST(CMatrix4Test, TransposeCopiesTheFlag)
{
    const CMatrix4<float> m = sample();
    CMatrix4<float> t(EM4CONST_NOTHING);
    m.getTransposed(t);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(t(r, c), m(c, r));
        }
    }
    EXPECT_FALSE(t.getIdentityFlag());
    // The output was unflagged after the first transpose, so the flag seen next has to come from
    // the source.
    IdentityMatrix.getTransposed(t);
    EXPECT_TRUE(t.getIdentityFlag());
}

TEST(CMatrix4Test, RotationFromEulerRadiansMatchesReference)
{
    for (const auto& row : kEulerRotations) {
        // Starts from the sample so that elements the rotation must not touch hold recognisable
        // values, such as 3.0 in element 12.
        CMatrix4<float> m = sample();
        m.setRotationRadians(vectorFrom(row));
        EXPECT_FALSE(m.getIdentityFlag());
        // The upper left 3x3 part. In the row, three angles come first, so element i is found at 3
        // + i, and the expected degrees start at 15.
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
            EXPECT_NEAR(m[i], row[3 + i], 1e-6) << i;
        }
        // Elements outside the rotation part stay.
        for (int i : {3, 7, 11, 12, 13, 14, 15}) {
            EXPECT_EQ(m[i], sample()[i]) << i;
        }
    }
}

TEST(CMatrix4Test, RotationDegreesRecoverTheAngles)
{
    for (const auto& row : kEulerRotations) {
        const vector3d<float> degrees = rotationFrom(row + 3).getRotationDegrees();
        const vector3d<float> expected = vectorFrom(row + 15);
        for (int axis = 0; axis < 3; ++axis) {
            // Indexing from X relies on X, Y and Z lying next to each other in memory as floats.
            const float a = (&degrees.X)[axis];
            const float e = (&expected.X)[axis];
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
            // 0 and 360 are the same angle.
            const float difference = std::fabs(a - e);
            // Measures the shorter way round the circle: 359.9995 against 0 differs by 359.9995
            // one way but by 0.0005 the other, which passes.
            EXPECT_LT(std::fmin(difference, 360.0f - difference), 1e-3f) << axis;
        }
    }
}

TEST(CMatrix4Test, RotationDegreesAtAQuarterTurnOfPitch)
{
    // Pitch of a quarter turn: X and Z turn about the same axis, Z takes the whole turn.
    CMatrix4<float> m;
    m.setRotationRadians(vector3d<float>(0.0f, static_cast<float>(talvek::core::PI64 / 2), 0.3f));
    const vector3d<float> degrees = m.getRotationDegrees();
    EXPECT_EQ(degrees.X, 0.0f);
    EXPECT_NEAR(degrees.Y, 90.0f, 1e-3f);
    EXPECT_FALSE(std::isnan(degrees.Z));

    // An element carried just past 1 by rounding still gives angles, not NaN.
    CMatrix4<float> rounded;
    rounded[0] = 0.0f;
    // Written by hand as a quarter turn of pitch, with zero cosines in elements 0 and 10. An
    // arcsine of a magnitude above 1 would be NaN.
    rounded[2] = -1.0000001f;
    rounded[8] = 1.0f;
    rounded[10] = 0.0f;
    const vector3d<float> r = rounded.getRotationDegrees();
    EXPECT_NEAR(r.Y, 90.0f, 1e-3f);
    EXPECT_FALSE(std::isnan(r.X) || std::isnan(r.Z));
}

TEST(CMatrix4Test, ScaleIsTheRowLengths)
{
    CMatrix4<float> m;
    m.setRotationRadians(vector3d<float>(0.4f, -0.2f, 1.1f));
    for (int c = 0; c < 3; ++c) {
        // Rows of a pure rotation have length 1, so multiplying a whole row by a factor makes that
        // factor its length.
        m[c] *= 2.0f;
        m[4 + c] *= 3.0f;
        m[8 + c] *= 0.5f;
    }
    EXPECT_TRUE(vectorsNear(m.getScale(), vector3d<float>(2.0f, 3.0f, 0.5f), 1e-5f));
}

TEST(CMatrix4Test, BoxTransformsMatchReference)
{
    for (const auto& row : kBoxTransforms) {
        const CMatrix4<float> m = matrixFrom(row);
        // The box's edges follow the matrix at 16 and 19. Each method has its own expected box, at
        // 22 and 25 for transformBoxEx and at 28 and 31 for transformBox, so neither is judged by
        // the other.
        const aabbox3d<float> box(vectorFrom(row + 16), vectorFrom(row + 19));

        aabbox3d<float> exact = box;
        m.transformBoxEx(exact);
        EXPECT_TRUE(vectorsNear(exact.MinEdge, vectorFrom(row + 22), kTolerance));
        EXPECT_TRUE(vectorsNear(exact.MaxEdge, vectorFrom(row + 25), kTolerance));

        aabbox3d<float> cheap = box;
        m.transformBox(cheap);
        EXPECT_TRUE(vectorsNear(cheap.MinEdge, vectorFrom(row + 28), kTolerance));
        EXPECT_TRUE(vectorsNear(cheap.MaxEdge, vectorFrom(row + 31), kTolerance));
    }
}

TEST(CMatrix4Test, FlaggedMatrixLeavesTheBox)
{
    // Elements a little off the identity, which isIdentity() accepts and flags: transformBox
    // then leaves the box exactly as it was.
    CMatrix4<float> flagged(EM4CONST_IDENTITY);
    flagged[12] = 5e-7f;
    // Writing element 12 cleared the flag, and this call sets it again. The shift of 5e-7 is
    // several float steps at 1, so applying it would change the edge at -1.
    ASSERT_TRUE(flagged.isIdentity());
    const aabbox3d<float> box(-1, -2, -3, 4, 5, 6);
    aabbox3d<float> transformed = box;
    flagged.transformBox(transformed);
    EXPECT_EQ(transformed, box);
    IdentityMatrix.transformBoxEx(transformed);
    EXPECT_EQ(transformed, box);
}

TEST(CMatrix4Test, MultiplyWith1x4MatrixIsRowVectorTimesMatrix)
{
    const CMatrix4<float> m = sample();
    float v[4] = {1.0f, -2.0f, 0.5f, 2.0f};
    // The product is written back into v, so the inputs are kept for the reference sums.
    const float in[4] = {v[0], v[1], v[2], v[3]};
    m.multiplyWith1x4Matrix(v);
    for (int c = 0; c < 4; ++c) {
        float expected = 0.0f;
        for (int k = 0; k < 4; ++k) {
            // Each result sums down one column. For column 0: 1 * -3 + -2 * -1 + 0.5 * 1 + 2 * 3 =
            // 5.5.
            expected += in[k] * m[4 * k + c];
        }
        EXPECT_FLOAT_EQ(v[c], expected);
    }
}

TEST(CMatrix4Test, TransformAndRotateVectors)
{
    CMatrix4<float> m;
    m.setRotationRadians(vector3d<float>(0, 0, static_cast<float>(talvek::core::PI64 / 2)));
    // The rotation setter leaves the translation elements alone and this call leaves the rotation,
    // so the two combine. The point (1, 0, 0) turns to (0, 1, 0) and then moves to (5, 1, 0).
    m.setTranslation(vector3d<float>(5, 0, 0));
    vector3d<float> point(1, 0, 0);
    m.transformVect(point);
    EXPECT_TRUE(vectorsNear(point, vector3d<float>(5, 1, 0), 1e-6f));
    vector3d<float> direction(1, 0, 0);
    // A direction is turned but not moved, so the translation of 5 must not appear. The small
    // tolerance is needed because a float cannot hold a quarter turn exactly, which leaves its
    // cosine slightly off zero.
    m.rotateVect(direction);
    EXPECT_TRUE(vectorsNear(direction, vector3d<float>(0, 1, 0), 1e-6f));
}

}  // namespace
