// 4x4 matrix template with an identity flag.
//
// Element M[4r + c] is row r, column c; points are row vectors multiplied on the left
// (p' = p × M), so the translation lives in M[12], M[13], M[14]. Read as column-major storage,
// this is the usual column-vector matrix, which is how GL receives it.
//
// The flag, when set, promises that the matrix is the identity, so that products with the many
// identity world and texture matrices cost one test. Operations that know their result is the
// identity set it; every operation that writes arbitrary elements (including the non-const
// element accessors) clears it; isIdentity() re-derives it within 1e-6.
#pragma once

#include <cmath>
#include <cstring>

#include "talvek/core/aabbox3d.h"
#include "talvek/core/talvekMath.h"
#include "talvek/core/vector2d.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace core {

// How the mode constructor starts a matrix: NOTHING and COPY leave the elements unset (for
// callers that write all of them next); any other mode builds the identity.
enum E_MATRIX4_CONSTRUCTOR { EM4CONST_NOTHING = 0, EM4CONST_COPY = 1, EM4CONST_IDENTITY = 2 };

namespace detail {

// out[c] = a[c] × b[0] + a[4 + c] × b[1] + a[8 + c] × b[2] + a[12 + c] × b[3], c = 0..3: a's four
// rows weighted by the four elements b, summed in that order. Written out rather than looped: the
// four lanes are independent, and the compiler does them as one vector operation per term where
// the target has vectors.
template <class T> inline void weightedRows(T* out, const T* a, const T* b)
{
    const T b0 = b[0];
    const T b1 = b[1];
    const T b2 = b[2];
    const T b3 = b[3];
    out[0] = a[0] * b0 + a[4] * b1 + a[8] * b2 + a[12] * b3;
    out[1] = a[1] * b0 + a[5] * b1 + a[9] * b2 + a[13] * b3;
    out[2] = a[2] * b0 + a[6] * b1 + a[10] * b2 + a[14] * b3;
    out[3] = a[3] * b0 + a[7] * b1 + a[11] * b2 + a[15] * b3;
}

}  // namespace detail

// out[4r + c] = Σk a[4k + c] × b[4r + k]: the matrix that applies b first, then a. `out` may be
// either operand.
template <class T> inline void rowMatrixProduct(T* out, const T* a, const T* b)
{
    // Built apart and stored last: no store through `out` can then oblige the compiler to read an
    // operand again.
    T result[16];
    detail::weightedRows(result, a, b);
    detail::weightedRows(result + 4, a, b + 4);
    detail::weightedRows(result + 8, a, b + 8);
    detail::weightedRows(result + 12, a, b + 12);
    std::memcpy(out, result, sizeof(result));
}

template <class T> class CMatrix4 {
public:
    // The identity, flag set.
    constexpr CMatrix4() : M{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, IdentityFlag(true) {}

    explicit CMatrix4(E_MATRIX4_CONSTRUCTOR mode) : IdentityFlag(false)
    {
        if (mode != EM4CONST_NOTHING && mode != EM4CONST_COPY) {
            makeIdentity();
        }
    }

    // Copies all sixteen elements and the flag, whatever the mode.
    CMatrix4(const CMatrix4& other, E_MATRIX4_CONSTRUCTOR /*mode*/) { *this = other; }
    CMatrix4(const CMatrix4& other) = default;
    CMatrix4& operator=(const CMatrix4& other) = default;

    // Writing access clears the flag; use the const overloads to read.
    T& operator()(int row, int column)
    {
        IdentityFlag = false;
        return M[4 * row + column];
    }
    const T& operator()(int row, int column) const { return M[4 * row + column]; }
    T& operator[](int index)
    {
        IdentityFlag = false;
        return M[index];
    }
    const T& operator[](int index) const { return M[index]; }
    T* pointer()
    {
        IdentityFlag = false;
        return M;
    }
    const T* pointer() const { return M; }

    // Elementwise equality (the flag plays no part).
    bool operator==(const CMatrix4& other) const
    {
        for (int i = 0; i < 16; ++i) {
            if (M[i] != other.M[i]) {
                return false;
            }
        }
        return true;
    }
    bool operator!=(const CMatrix4& other) const { return !(*this == other); }

    // The flag only; isIdentity() also tests the elements.
    bool getIdentityFlag() const { return IdentityFlag; }

    CMatrix4& makeIdentity()
    {
        std::memset(M, 0, sizeof(M));
        M[0] = M[5] = M[10] = M[15] = 1;
        IdentityFlag = true;
        return *this;
    }

    // The flag, or else every element within 1e-6 of the identity's (and then sets the flag).
    bool isIdentity() const
    {
        if (IdentityFlag) {
            return true;
        }
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                const T expected = r == c ? T(1) : T(0);
                if (!equals(M[4 * r + c], expected, static_cast<T>(TOLERANCE_F32))) {
                    return false;
                }
            }
        }
        IdentityFlag = true;
        return true;
    }

    // The product that applies `other` first, then this: R[4r + c] = Σk A[4k + c] × B[4r + k].
    // One named result on every path: the compiler then builds it in place and keeps it in
    // registers, where a return of either operand would make it a stack copy, copied again.
    CMatrix4 operator*(const CMatrix4& other) const
    {
        CMatrix4 result(EM4CONST_NOTHING);
        result.setbyproduct(*this, other);
        return result;
    }

    CMatrix4& operator*=(const CMatrix4& other)
    {
        if (other.IdentityFlag) {
            return *this;
        }
        if (IdentityFlag) {
            return *this = other;
        }
        rowMatrixProduct(M, M, other.M);
        IdentityFlag = false;
        return *this;
    }

    // this = a × b, with the same shortcuts as operator*. Either operand may be this matrix.
    CMatrix4& setbyproduct(const CMatrix4& a, const CMatrix4& b)
    {
        if (a.IdentityFlag) {
            return *this = b;
        }
        if (b.IdentityFlag) {
            return *this = a;
        }
        rowMatrixProduct(M, a.M, b.M);
        IdentityFlag = false;
        return *this;
    }

    // out = this × b as affine transforms (both taken to have the last column 0, 0, 0, 1):
    // b applies first. `out` may be either operand.
    void mult34(const CMatrix4& b, CMatrix4& out) const
    {
        if (IdentityFlag) {
            out = b;
            return;
        }
        if (b.IdentityFlag) {
            out = *this;
            return;
        }
        // Every operand element is read before `out` is written, so `out` may be either operand.
        const T a0 = M[0], a1 = M[1], a2 = M[2];
        const T a4 = M[4], a5 = M[5], a6 = M[6];
        const T a8 = M[8], a9 = M[9], a10 = M[10];
        const T a12 = M[12], a13 = M[13], a14 = M[14];
        const T b0 = b.M[0], b1 = b.M[1], b2 = b.M[2];
        const T b4 = b.M[4], b5 = b.M[5], b6 = b.M[6];
        const T b8 = b.M[8], b9 = b.M[9], b10 = b.M[10];
        const T b12 = b.M[12], b13 = b.M[13], b14 = b.M[14];
        T* o = out.M;
        o[0] = a0 * b0 + a4 * b1 + a8 * b2;
        o[1] = a1 * b0 + a5 * b1 + a9 * b2;
        o[2] = a2 * b0 + a6 * b1 + a10 * b2;
        o[3] = 0;
        o[4] = a0 * b4 + a4 * b5 + a8 * b6;
        o[5] = a1 * b4 + a5 * b5 + a9 * b6;
        o[6] = a2 * b4 + a6 * b5 + a10 * b6;
        o[7] = 0;
        o[8] = a0 * b8 + a4 * b9 + a8 * b10;
        o[9] = a1 * b8 + a5 * b9 + a9 * b10;
        o[10] = a2 * b8 + a6 * b9 + a10 * b10;
        o[11] = 0;
        o[12] = a0 * b12 + a4 * b13 + a8 * b14 + a12;
        o[13] = a1 * b12 + a5 * b13 + a9 * b14 + a13;
        o[14] = a2 * b12 + a6 * b13 + a10 * b14 + a14;
        o[15] = 1;
        out.IdentityFlag = false;
    }

    // v'[c] = Σk v[k] × M[4k + c]: the homogeneous row vector v (four values) times the matrix.
    void multiplyWith1x4Matrix(T* v) const
    {
        const T x = v[0];
        const T y = v[1];
        const T z = v[2];
        const T w = v[3];
        for (int c = 0; c < 4; ++c) {
            v[c] = x * M[c] + y * M[4 + c] + z * M[8 + c] + w * M[12 + c];
        }
    }

    // Transforms a point, translation included.
    void transformVect(vector3d<T>& v) const
    {
        const vector3d<T> in = v;
        transformVect(v, in);
    }
    void transformVect(vector3d<T>& out, const vector3d<T>& in) const
    {
        out.set(in.X * M[0] + in.Y * M[4] + in.Z * M[8] + M[12],
                in.X * M[1] + in.Y * M[5] + in.Z * M[9] + M[13],
                in.X * M[2] + in.Y * M[6] + in.Z * M[10] + M[14]);
    }

    // Turns a direction, without the translation.
    void rotateVect(vector3d<T>& v) const
    {
        const vector3d<T> in = v;
        v.set(in.X * M[0] + in.Y * M[4] + in.Z * M[8], in.X * M[1] + in.Y * M[5] + in.Z * M[9],
              in.X * M[2] + in.Y * M[6] + in.Z * M[10]);
    }

    vector3d<T> getTranslation() const { return vector3d<T>(M[12], M[13], M[14]); }

    CMatrix4& setTranslation(const vector3d<T>& translation)
    {
        M[12] = translation.X;
        M[13] = translation.Y;
        M[14] = translation.Z;
        IdentityFlag = false;
        return *this;
    }

    // The inverse by cofactors: false, with `out` untouched, when |determinant| ≤ 1e-6.
    bool getInverse(CMatrix4& out) const
    {
        if (IdentityFlag) {
            out = *this;
            return true;
        }
        const T* m = M;
        // 2x2 minors of the first two rows and of the last two rows.
        const T s0 = m[0] * m[5] - m[4] * m[1];
        const T s1 = m[0] * m[6] - m[4] * m[2];
        const T s2 = m[0] * m[7] - m[4] * m[3];
        const T s3 = m[1] * m[6] - m[5] * m[2];
        const T s4 = m[1] * m[7] - m[5] * m[3];
        const T s5 = m[2] * m[7] - m[6] * m[3];
        const T c5 = m[10] * m[15] - m[14] * m[11];
        const T c4 = m[9] * m[15] - m[13] * m[11];
        const T c3 = m[9] * m[14] - m[13] * m[10];
        const T c2 = m[8] * m[15] - m[12] * m[11];
        const T c1 = m[8] * m[14] - m[12] * m[10];
        const T c0 = m[8] * m[13] - m[12] * m[9];
        const T det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
        if (std::fabs(det) <= static_cast<T>(TOLERANCE_F32)) {
            return false;
        }
        const T inverseDet = T(1) / det;
        // Built apart and copied last, so that `out` may be this matrix.
        T result[16];
        result[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * inverseDet;
        result[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * inverseDet;
        result[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * inverseDet;
        result[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * inverseDet;
        result[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * inverseDet;
        result[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * inverseDet;
        result[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * inverseDet;
        result[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * inverseDet;
        result[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * inverseDet;
        result[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * inverseDet;
        result[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * inverseDet;
        result[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * inverseDet;
        result[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * inverseDet;
        result[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * inverseDet;
        result[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * inverseDet;
        result[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * inverseDet;
        std::memcpy(out.M, result, sizeof(result));
        out.IdentityFlag = false;
        return true;
    }

    // Inverts in place; false, with the matrix unchanged, when it is singular.
    bool makeInverse()
    {
        if (IdentityFlag) {
            return true;
        }
        CMatrix4 inverse(EM4CONST_NOTHING);
        if (!getInverse(inverse)) {
            return false;
        }
        *this = inverse;
        return true;
    }

    // The flag is copied.
    void getTransposed(CMatrix4& out) const
    {
        T result[16];
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                result[4 * c + r] = M[4 * r + c];
            }
        }
        std::memcpy(out.M, result, sizeof(result));
        out.IdentityFlag = IdentityFlag;
    }

    // Writes the rotation part (elements 0-2, 4-6, 8-10) from Euler angles in radians: X about
    // the X axis first, then Y, then Z. The other elements stay as they are.
    CMatrix4& setRotationRadians(const vector3d<T>& rotation)
    {
        const double cr = std::cos(rotation.X);
        const double sr = std::sin(rotation.X);
        const double cp = std::cos(rotation.Y);
        const double sp = std::sin(rotation.Y);
        const double cy = std::cos(rotation.Z);
        const double sy = std::sin(rotation.Z);
        M[0] = static_cast<T>(cp * cy);
        M[1] = static_cast<T>(cp * sy);
        M[2] = static_cast<T>(-sp);
        const double srsp = sr * sp;
        const double crsp = cr * sp;
        M[4] = static_cast<T>(srsp * cy - cr * sy);
        M[5] = static_cast<T>(srsp * sy + cr * cy);
        M[6] = static_cast<T>(sr * cp);
        M[8] = static_cast<T>(crsp * cy + sr * sy);
        M[9] = static_cast<T>(crsp * sy - sr * cy);
        M[10] = static_cast<T>(cr * cp);
        IdentityFlag = false;
        return *this;
    }

    // The Euler angles in degrees, each in [0, 360), of an unscaled rotation part.
    vector3d<T> getRotationDegrees() const
    {
        // Rounding can carry a rotation's element just past ±1, where asin has no value.
        const double m2 = M[2] > 1 ? 1.0 : (M[2] < -1 ? -1.0 : static_cast<double>(M[2]));
        double y = -std::asin(m2);
        const double c = std::cos(y);
        y *= RADTODEG64;
        double x;
        double z;
        if (std::fabs(c) > TOLERANCE_F64) {
            const double inverseC = 1.0 / c;
            x = std::atan2(M[6] * inverseC, M[10] * inverseC) * RADTODEG64;
            z = std::atan2(M[1] * inverseC, M[0] * inverseC) * RADTODEG64;
        } else {
            x = 0.0;
            z = std::atan2(-static_cast<double>(M[4]), static_cast<double>(M[5])) * RADTODEG64;
        }
        if (x < 0.0) {
            x += 360.0;
        }
        if (y < 0.0) {
            y += 360.0;
        }
        if (z < 0.0) {
            z += 360.0;
        }
        return vector3d<T>(static_cast<T>(x), static_cast<T>(y), static_cast<T>(z));
    }

    // The lengths of the first three rows.
    vector3d<T> getScale() const
    {
        return vector3d<T>(vector3d<T>(M[0], M[1], M[2]).getLength(),
                           vector3d<T>(M[4], M[5], M[6]).getLength(),
                           vector3d<T>(M[8], M[9], M[10]).getLength());
    }

    // Transforms the two corners and sorts each axis again: cheap, but only the bounds of the
    // two transformed corners (see transformBoxEx for the exact box).
    void transformBox(aabbox3d<T>& box) const
    {
        if (IdentityFlag) {
            return;
        }
        transformVect(box.MinEdge);
        transformVect(box.MaxEdge);
        sortPair(box.MinEdge.X, box.MaxEdge.X);
        sortPair(box.MinEdge.Y, box.MaxEdge.Y);
        sortPair(box.MinEdge.Z, box.MaxEdge.Z);
    }

    // The box around the eight transformed corners.
    void transformBoxEx(aabbox3d<T>& box) const
    {
        const T mins[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
        const T maxs[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
        T newMin[3];
        T newMax[3];
        for (int c = 0; c < 3; ++c) {
            newMin[c] = newMax[c] = M[12 + c];
            for (int k = 0; k < 3; ++k) {
                const T a = M[4 * k + c] * mins[k];
                const T b = M[4 * k + c] * maxs[k];
                if (a < b) {
                    newMin[c] += a;
                    newMax[c] += b;
                } else {
                    newMin[c] += b;
                    newMax[c] += a;
                }
            }
        }
        box.MinEdge.set(newMin[0], newMin[1], newMin[2]);
        box.MaxEdge.set(newMax[0], newMax[1], newMax[2]);
    }

private:
    static void sortPair(T& low, T& high)
    {
        if (low > high) {
            const T t = low;
            low = high;
            high = t;
        }
    }

    T M[16];
    // Mutable because the const isIdentity() may discover the identity and remember it.
    mutable bool IdentityFlag;
};

// The identity with its flag set; constant-initialised, so usable from any static initialiser.
extern const CMatrix4<float> IdentityMatrix;

// The matrix of a texture-coordinate transform, for (u, v, 1) row vectors: turns the coordinates
// by `angle` (radians) about `centre`, then scales them by `scale` and adds `translation`. The
// identity flag is clear whatever the arguments.
template <class T>
CMatrix4<T> buildTextureTransform(T angle, const vector2d<T>& centre,
                                  const vector2d<T>& translation, const vector2d<T>& scale)
{
    const T c = std::cos(angle);
    const T s = std::sin(angle);
    CMatrix4<T> matrix(EM4CONST_NOTHING);
    T* m = matrix.pointer();
    m[0] = scale.X * c;
    m[1] = scale.Y * s;
    m[2] = 0;
    m[3] = 0;
    m[4] = -(s * scale.X);
    m[5] = scale.Y * c;
    m[6] = 0;
    m[7] = 0;
    m[8] = translation.X + (centre.X - c * centre.X + s * centre.Y) * scale.X;
    m[9] = translation.Y + (centre.Y - s * centre.X - c * centre.Y) * scale.Y;
    m[10] = 1;
    m[11] = 0;
    m[12] = 0;
    m[13] = 0;
    m[14] = 0;
    m[15] = 1;
    return matrix;
}

}  // namespace core
}  // namespace talvek
