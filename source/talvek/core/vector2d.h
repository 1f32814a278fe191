// 2D vector template (float for directions and texture coordinates, int for pixel positions).
#pragma once

#include <cmath>

#include "talvek/core/talvekMath.h"

namespace talvek {
namespace core {

// Holds an X, Y pair with value arithmetic, length, rotation and angle functions. The plain
// operators return new vectors, while the compound ones, set, normalize and rotateBy change the
// object itself, and all of these but set return a reference for chaining. Vector by vector
// multiplication and division work per component; dotProduct gives the scalar product. Equality is
// exact, with no tolerance applied.
template <class T> class vector2d {
public:
    constexpr vector2d() : X(0), Y(0) {}
    constexpr vector2d(T x, T y) : X(x), Y(y) {}

    vector2d operator-() const { return vector2d(-X, -Y); }
    vector2d operator+(const vector2d& o) const { return vector2d(X + o.X, Y + o.Y); }
    vector2d operator-(const vector2d& o) const { return vector2d(X - o.X, Y - o.Y); }
    vector2d operator*(const vector2d& o) const { return vector2d(X * o.X, Y * o.Y); }
    vector2d operator/(const vector2d& o) const { return vector2d(X / o.X, Y / o.Y); }
    vector2d operator*(T s) const { return vector2d(X * s, Y * s); }
    vector2d operator/(T s) const { return vector2d(X / s, Y / s); }
    vector2d& operator+=(const vector2d& o)
    {
        X += o.X;
        Y += o.Y;
        return *this;
    }
    vector2d& operator-=(const vector2d& o)
    {
        X -= o.X;
        Y -= o.Y;
        return *this;
    }
    vector2d& operator*=(T s)
    {
        X *= s;
        Y *= s;
        return *this;
    }
    vector2d& operator/=(T s)
    {
        X /= s;
        Y /= s;
        return *this;
    }
    bool operator==(const vector2d& o) const { return X == o.X && Y == o.Y; }
    bool operator!=(const vector2d& o) const { return !(*this == o); }

    void set(T x, T y)
    {
        X = x;
        Y = y;
    }

    T dotProduct(const vector2d& o) const { return X * o.X + Y * o.Y; }
    T getLengthSQ() const { return X * X + Y * Y; }
    // The root is converted back to T, so an integer vector loses the fraction: (3, 4) gives 5,
    // but (1, 1) gives 1.
    T getLength() const { return static_cast<T>(std::sqrt(X * X + Y * Y)); }
    T getDistanceFrom(const vector2d& o) const { return (*this - o).getLength(); }

    // A zero vector stays unchanged.
    vector2d& normalize()
    {
        const T lengthSq = X * X + Y * Y;
        // Without this test a zero vector would lead to a division by zero below.
        if (lengthSq == 0) {
            return *this;
        }
        const T inverse = static_cast<T>(1.0 / std::sqrt(static_cast<double>(lengthSq)));
        X *= inverse;
        Y *= inverse;
        return *this;
    }

    // Turns the point about `center` by an angle in degrees (counter-clockwise with Y up).
    vector2d& rotateBy(double degrees, const vector2d& center = vector2d())
    {
        const double radians = degrees * DEGTORAD64;
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        // Both offsets are taken before X is overwritten, since the new Y also depends on the old
        // X. Turning (1, 0) by 90 about the origin gives (0, 1), which getAngle reports as 270, so
        // a positive turn here lowers that angle.
        const double a = X - center.X;
        const double b = Y - center.Y;
        X = static_cast<T>(c * a - s * b + center.X);
        Y = static_cast<T>(s * a + c * b + center.Y);
        return *this;
    }

    // The angle in degrees, 0 to 360: (1, 0) gives 0, (0, -1) gives 90, (-1, 0) gives 180 and
    // (0, 1) gives 270 (screen coordinates, Y down, measured counter-clockwise on screen).
    double getAngle() const
    {
        // Handling the axes first keeps t below from being 0 as a divisor; the zero vector also
        // ends here, with 0.
        if (Y == 0) {
            return X < 0 ? 180.0 : 0.0;
        }
        if (X == 0) {
            return Y < 0 ? 90.0 : 270.0;
        }
        const double length = std::sqrt(static_cast<double>(X) * X + static_cast<double>(Y) * Y);
        const double t = Y / length;
        // t is the sine of the angle from the X axis, so the quotient equals |X| / Y and the
        // arctangent takes the sign of Y. The quadrant cases then shift it: (1, 1) has a = 45 and
        // gives 315, (1, -1) has a = -45 and gives 45, (-1, -1) gives 90 + 45 = 135, and (-1, 1)
        // gives 270 - 45 = 225.
        const double a = std::atan(std::sqrt(1.0 - t * t) / t) * RADTODEG64;
        if (X > 0 && Y > 0) {
            return a + 270.0;
        }
        if (X > 0 && Y < 0) {
            return a + 90.0;
        }
        if (X < 0 && Y < 0) {
            return 90.0 - a;
        }
        return 270.0 - a;
    }

    T X;
    T Y;
};

// Allows the scalar on the left. T is deduced from both arguments, so the scalar must have exactly
// the component type.
template <class T> inline vector2d<T> operator*(T s, const vector2d<T>& v)
{
    return v * s;
}

}  // namespace core
}  // namespace talvek
