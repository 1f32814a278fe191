// Rotation quaternion: X, Y, Z and the scalar part W; (0, 0, 0, 1) is no rotation. Scene nodes
// keep their rotations in this form.
//
// Conventions, all consistent with getMatrix() (a row-vector matrix, CMatrix4.h):
// - q1 * q2 is the rotation that applies q1 first, then q2 (getMatrix of the product equals
//   getMatrix(q2) * getMatrix(q1) as CMatrix4 products);
// - q * v turns v the way getMatrix(q) does;
// - assignment from a matrix reads the transposed layout, the one getMatrix_transposed writes.
#pragma once

#include <cmath>

#include "talvek/core/CMatrix4.h"
#include "talvek/core/talvekMath.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace core {

class quaternion {
public:
    constexpr quaternion() : X(0), Y(0), Z(0), W(1) {}
    constexpr quaternion(float x, float y, float z, float w) : X(x), Y(y), Z(z), W(w) {}
    // From Euler angles in radians.
    quaternion(float x, float y, float z) { set(x, y, z); }
    explicit quaternion(const vector3d<float>& eulerRadians)
    {
        set(eulerRadians.X, eulerRadians.Y, eulerRadians.Z);
    }
    explicit quaternion(const CMatrix4<float>& m) { *this = m; }

    bool operator==(const quaternion& o) const
    {
        return X == o.X && Y == o.Y && Z == o.Z && W == o.W;
    }
    bool operator!=(const quaternion& o) const { return !(*this == o); }

    quaternion operator+(const quaternion& o) const
    {
        return quaternion(X + o.X, Y + o.Y, Z + o.Z, W + o.W);
    }
    quaternion operator*(float s) const { return quaternion(X * s, Y * s, Z * s, W * s); }
    quaternion& operator*=(float s)
    {
        X *= s;
        Y *= s;
        Z *= s;
        W *= s;
        return *this;
    }

    // The product: q1 applies first, then q2 (see the file comment).
    quaternion operator*(const quaternion& b) const
    {
        return quaternion(
            W * b.X + X * b.W + Z * b.Y - Y * b.Z, W * b.Y + Y * b.W + X * b.Z - Z * b.X,
            W * b.Z + Z * b.W + Y * b.X - X * b.Y, W * b.W - X * b.X - Y * b.Y - Z * b.Z);
    }
    quaternion& operator*=(const quaternion& b) { return *this = *this * b; }

    // v turned by this rotation: v + 2W·(u × v) + 2·(u × (u × v)) with u = (X, Y, Z).
    vector3d<float> operator*(const vector3d<float>& v) const
    {
        const vector3d<float> u(X, Y, Z);
        const vector3d<float> uv = u.crossProduct(v);
        const vector3d<float> uuv = u.crossProduct(uv);
        return v + uv * (2.0f * W) + uuv * 2.0f;
    }

    float dotProduct(const quaternion& o) const { return X * o.X + Y * o.Y + Z * o.Z + W * o.W; }

    // From the rotation part of a matrix in the layout getMatrix_transposed writes.
    quaternion& operator=(const CMatrix4<float>& m)
    {
        const float trace = m[0] + m[5] + m[10];
        if (trace > 0.0f) {
            const float s = std::sqrt(trace + 1.0f);
            const float f = 0.5f / s;
            W = s * 0.5f;
            X = (m[9] - m[6]) * f;
            Y = (m[2] - m[8]) * f;
            Z = (m[4] - m[1]) * f;
        } else if (m[0] > m[5] && m[0] > m[10]) {
            const float s = std::sqrt(1.0f + m[0] - m[5] - m[10]);
            const float f = 0.5f / s;
            X = s * 0.5f;
            Y = (m[1] + m[4]) * f;
            Z = (m[8] + m[2]) * f;
            W = (m[9] - m[6]) * f;
        } else if (m[5] > m[10]) {
            const float s = std::sqrt(1.0f + m[5] - m[0] - m[10]);
            const float f = 0.5f / s;
            Y = s * 0.5f;
            X = (m[1] + m[4]) * f;
            Z = (m[6] + m[9]) * f;
            W = (m[2] - m[8]) * f;
        } else {
            const float s = std::sqrt(1.0f + m[10] - m[0] - m[5]);
            const float f = 0.5f / s;
            Z = s * 0.5f;
            X = (m[2] + m[8]) * f;
            Y = (m[6] + m[9]) * f;
            W = (m[4] - m[1]) * f;
        }
        return normalize();
    }

    // From Euler angles in radians, the rotation CMatrix4::setRotationRadians builds.
    quaternion& set(float x, float y, float z)
    {
        const double halfX = x * 0.5;
        const double halfY = y * 0.5;
        const double halfZ = z * 0.5;
        const double sr = std::sin(halfX);
        const double cr = std::cos(halfX);
        const double sp = std::sin(halfY);
        const double cp = std::cos(halfY);
        const double sy = std::sin(halfZ);
        const double cy = std::cos(halfZ);
        const double cpcy = cp * cy;
        const double spcy = sp * cy;
        const double cpsy = cp * sy;
        const double spsy = sp * sy;
        X = static_cast<float>(sr * cpcy - cr * spsy);
        Y = static_cast<float>(cr * spcy + sr * cpsy);
        Z = static_cast<float>(cr * cpsy - sr * spcy);
        W = static_cast<float>(cr * cpcy + sr * spsy);
        return normalize();
    }

    void set(float x, float y, float z, float w)
    {
        X = x;
        Y = y;
        Z = z;
        W = w;
    }

    // Unchanged when the squared length is exactly 1.
    quaternion& normalize()
    {
        const float n = X * X + Y * Y + Z * Z + W * W;
        if (n == 1.0f) {
            return *this;
        }
        const float length = std::sqrt(n);
        X /= length;
        Y /= length;
        Z /= length;
        W /= length;
        return *this;
    }

    quaternion& makeIdentity()
    {
        X = Y = Z = 0.0f;
        W = 1.0f;
        return *this;
    }

    // The rotation by `angle` radians about `axis` (used as given, not normalised).
    quaternion& fromAngleAxis(float angle, const vector3d<float>& axis)
    {
        const float half = 0.5f * angle;
        const float s = std::sin(half);
        W = std::cos(half);
        X = s * axis.X;
        Y = s * axis.Y;
        Z = s * axis.Z;
        return *this;
    }

    // Angle 0 about (0, 1, 0) for no rotation (or a quaternion that is not one).
    void toAngleAxis(float& angle, vector3d<float>& axis) const
    {
        const float s = std::sqrt(X * X + Y * Y + Z * Z);
        if (std::fabs(s) <= TOLERANCE_F32 || W > 1.0f || W < -1.0f) {
            angle = 0.0f;
            axis.set(0.0f, 1.0f, 0.0f);
            return;
        }
        const float inverse = 1.0f / s;
        angle = 2.0f * std::acos(W);
        axis.set(X * inverse, Y * inverse, Z * inverse);
    }

    // The row-vector rotation matrix (translation 0, M[15] 1, flag clear).
    void getMatrix(CMatrix4<float>& m) const
    {
        float* e = m.pointer();
        e[0] = 1.0f - 2.0f * Y * Y - 2.0f * Z * Z;
        e[1] = 2.0f * X * Y + 2.0f * Z * W;
        e[2] = 2.0f * X * Z - 2.0f * Y * W;
        e[3] = 0.0f;
        e[4] = 2.0f * X * Y - 2.0f * Z * W;
        e[5] = 1.0f - 2.0f * X * X - 2.0f * Z * Z;
        e[6] = 2.0f * Z * Y + 2.0f * X * W;
        e[7] = 0.0f;
        e[8] = 2.0f * X * Z + 2.0f * Y * W;
        e[9] = 2.0f * Z * Y - 2.0f * X * W;
        e[10] = 1.0f - 2.0f * X * X - 2.0f * Y * Y;
        e[11] = 0.0f;
        e[12] = 0.0f;
        e[13] = 0.0f;
        e[14] = 0.0f;
        e[15] = 1.0f;
    }

    // The transpose of getMatrix(m): the layout scene nodes use and operator= reads.
    void getMatrix_transposed(CMatrix4<float>& m) const
    {
        CMatrix4<float> plain(EM4CONST_NOTHING);
        getMatrix(plain);
        plain.getTransposed(m);
    }

    // Returns the transposed form, as getMatrix_transposed writes it.
    CMatrix4<float> getMatrix() const
    {
        CMatrix4<float> m(EM4CONST_NOTHING);
        getMatrix_transposed(m);
        return m;
    }

    // The shortest rotation that turns the direction `from` onto `to`.
    quaternion& rotationFromTo(const vector3d<float>& from, const vector3d<float>& to)
    {
        vector3d<float> v0 = from;
        vector3d<float> v1 = to;
        v0.normalize();
        v1.normalize();
        const float d = v0.dotProduct(v1);
        if (d >= 1.0f) {
            return makeIdentity();
        }
        if (d <= -1.0f) {
            // A half-turn about any axis normal to `from`.
            vector3d<float> axis = from.crossProduct(vector3d<float>(1.0f, 0.0f, 0.0f));
            if (axis.getLength() == 0.0f) {
                axis = from.crossProduct(vector3d<float>(0.0f, 1.0f, 0.0f));
            }
            axis.normalize();
            X = axis.X;
            Y = axis.Y;
            Z = axis.Z;
            W = std::cos(PI / 2.0f);
            return *this;
        }
        const float s = std::sqrt((1.0f + d) * 2.0f);
        const float inverse = 1.0f / s;
        const vector3d<float> c = v0.crossProduct(v1) * inverse;
        X = c.X;
        Y = c.Y;
        Z = c.Z;
        W = s * 0.5f;
        return *this;
    }

    // Sets this to the spherical interpolation from q1 (time 0) to q2 (time 1) along the
    // shorter arc; nearly equal rotations blend linearly.
    quaternion& slerp(quaternion q1, quaternion q2, float time)
    {
        float angle = q1.dotProduct(q2);
        if (angle < 0.0f) {
            q1 *= -1.0f;
            angle = -angle;
        }
        if (1.0f - angle >= 0.05f) {
            const float theta = std::acos(angle);
            const float inverseSin = 1.0f / std::sin(theta);
            const float scale = std::sin(theta * (1.0f - time)) * inverseSin;
            const float inverseScale = std::sin(theta * time) * inverseSin;
            *this = q1 * scale + q2 * inverseScale;
            return *this;
        }
        *this = q1 * (1.0f - time) + q2 * time;
        return normalize();
    }

    float X;
    float Y;
    float Z;
    float W;
};

}  // namespace core
}  // namespace talvek
