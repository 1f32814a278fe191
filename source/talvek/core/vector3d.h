// 3D vector template: positions, directions, scales and Euler angles (degrees where a rotation
// helper says so).
#pragma once

#include <cmath>

#include "talvek/core/talvekMath.h"

namespace talvek {
namespace core {

template <class T> class vector3d {
public:
    constexpr vector3d() : X(0), Y(0), Z(0) {}
    constexpr vector3d(T x, T y, T z) : X(x), Y(y), Z(z) {}
    constexpr explicit vector3d(T all) : X(all), Y(all), Z(all) {}

    vector3d operator-() const { return vector3d(-X, -Y, -Z); }
    vector3d operator+(const vector3d& o) const { return vector3d(X + o.X, Y + o.Y, Z + o.Z); }
    vector3d operator-(const vector3d& o) const { return vector3d(X - o.X, Y - o.Y, Z - o.Z); }
    vector3d operator*(const vector3d& o) const { return vector3d(X * o.X, Y * o.Y, Z * o.Z); }
    // Component-wise.
    vector3d operator/(const vector3d& o) const { return vector3d(X / o.X, Y / o.Y, Z / o.Z); }
    vector3d operator*(T s) const { return vector3d(X * s, Y * s, Z * s); }
    vector3d operator/(T s) const { return vector3d(X / s, Y / s, Z / s); }
    vector3d& operator+=(const vector3d& o)
    {
        X += o.X;
        Y += o.Y;
        Z += o.Z;
        return *this;
    }
    vector3d& operator-=(const vector3d& o)
    {
        X -= o.X;
        Y -= o.Y;
        Z -= o.Z;
        return *this;
    }
    vector3d& operator*=(const vector3d& o)
    {
        X *= o.X;
        Y *= o.Y;
        Z *= o.Z;
        return *this;
    }
    // Component-wise.
    vector3d& operator/=(const vector3d& o)
    {
        X /= o.X;
        Y /= o.Y;
        Z /= o.Z;
        return *this;
    }
    vector3d& operator*=(T s)
    {
        X *= s;
        Y *= s;
        Z *= s;
        return *this;
    }
    vector3d& operator/=(T s)
    {
        X /= s;
        Y /= s;
        Z /= s;
        return *this;
    }
    bool operator==(const vector3d& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
    bool operator!=(const vector3d& o) const { return !(*this == o); }

    void set(T x, T y, T z)
    {
        X = x;
        Y = y;
        Z = z;
    }

    T dotProduct(const vector3d& o) const { return X * o.X + Y * o.Y + Z * o.Z; }
    vector3d crossProduct(const vector3d& o) const
    {
        return vector3d(Y * o.Z - Z * o.Y, Z * o.X - X * o.Z, X * o.Y - Y * o.X);
    }
    T getLengthSQ() const { return X * X + Y * Y + Z * Z; }
    T getLength() const { return static_cast<T>(std::sqrt(X * X + Y * Y + Z * Z)); }
    T getDistanceFrom(const vector3d& o) const { return (*this - o).getLength(); }
    T getDistanceFromSQ(const vector3d& o) const { return (*this - o).getLengthSQ(); }

    // A zero vector stays unchanged.
    vector3d& normalize()
    {
        const T lengthSq = X * X + Y * Y + Z * Z;
        if (lengthSq == 0) {
            return *this;
        }
        const T inverse = static_cast<T>(1.0 / std::sqrt(static_cast<double>(lengthSq)));
        X *= inverse;
        Y *= inverse;
        Z *= inverse;
        return *this;
    }

    // Turns the point about `center` in the XZ plane: X' = c·x − s·z, Z' = s·x + c·z.
    void rotateXZBy(double degrees, const vector3d& center = vector3d())
    {
        rotatePair(degrees, X, Z, center.X, center.Z);
    }

    // Turns the point about `center` in the XY plane: X' = c·x − s·y, Y' = s·x + c·y.
    void rotateXYBy(double degrees, const vector3d& center = vector3d())
    {
        rotatePair(degrees, X, Y, center.X, center.Y);
    }

    // Turns the point about `center` in the YZ plane: Z' = c·z + s·y, Y' = c·y − s·z.
    void rotateYZBy(double degrees, const vector3d& center = vector3d())
    {
        const double radians = degrees * DEGTORAD64;
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        const double z = Z - center.Z;
        const double y = Y - center.Y;
        Z = static_cast<T>(c * z + s * y + center.Z);
        Y = static_cast<T>(c * y - s * z + center.Y);
    }

    // The rotation angles in degrees (X pitch, Y yaw, Z 0) that turn +Z onto this direction;
    // each angle in [0, 360).
    vector3d getHorizontalAngle() const
    {
        const double x = X;
        const double y = Y;
        const double z = Z;
        const double yaw = std::atan2(x, z) * RADTODEG64;
        const double pitch = std::atan2(std::sqrt(x * x + z * z), y) * RADTODEG64 - 90.0;
        return vector3d(static_cast<T>(wrapDegreesOnce(pitch)),
                        static_cast<T>(wrapDegreesOnce(yaw)), 0);
    }

    // Takes this vector as Euler angles in degrees and returns `forward` turned by them (the
    // rotation CMatrix4::setRotationRadians builds from the same angles).
    vector3d rotationToDirection(const vector3d& forward = vector3d(0, 0, 1)) const
    {
        const double cr = std::cos(X * DEGTORAD64);
        const double sr = std::sin(X * DEGTORAD64);
        const double cp = std::cos(Y * DEGTORAD64);
        const double sp = std::sin(Y * DEGTORAD64);
        const double cy = std::cos(Z * DEGTORAD64);
        const double sy = std::sin(Z * DEGTORAD64);
        const double srsp = sr * sp;
        const double crsp = cr * sp;
        const double fx = forward.X;
        const double fy = forward.Y;
        const double fz = forward.Z;
        return vector3d(
            static_cast<T>(fx * cp * cy + fy * (srsp * cy - cr * sy) + fz * (crsp * cy + sr * sy)),
            static_cast<T>(fx * cp * sy + fy * (srsp * sy + cr * cy) + fz * (crsp * sy - sr * cy)),
            static_cast<T>(-fx * sp + fy * sr * cp + fz * cr * cp));
    }

    T X;
    T Y;
    T Z;

private:
    // a' = c·a − s·b, b' = s·a + c·b, about the centre (ca, cb).
    static void rotatePair(double degrees, T& a, T& b, T ca, T cb)
    {
        const double radians = degrees * DEGTORAD64;
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        const double da = a - ca;
        const double db = b - cb;
        a = static_cast<T>(c * da - s * db + ca);
        b = static_cast<T>(s * da + c * db + cb);
    }
};

template <class T> inline vector3d<T> operator*(T s, const vector3d<T>& v)
{
    return v * s;
}

}  // namespace core
}  // namespace talvek
