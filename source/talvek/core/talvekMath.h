// Constants and small helpers shared by the math templates. Angles: matrix and quaternion
// operations take radians; vector rotations, getRotationDegrees and getHorizontalAngle degrees.
#pragma once

namespace talvek {
namespace core {

constexpr double PI64 = 3.1415926535897932384626433832795028841971693993751;
constexpr float PI = 3.14159265359f;
constexpr double DEGTORAD64 = 0.017453292519943295;
constexpr double RADTODEG64 = 57.29577951308232;

// The common tolerance of float comparisons (identity tests, singular matrices, parallel lines).
constexpr float TOLERANCE_F32 = 1e-6f;
// The tolerance of the double computations (plane-plane intersection, rotation extraction).
constexpr double TOLERANCE_F64 = 1e-8;

// a and b within `tolerance` of each other.
template <class T> inline bool equals(T a, T b, T tolerance)
{
    return a + tolerance >= b && a - tolerance <= b;
}

// Brings an angle in degrees into [0, 360) when it lies at most one turn outside.
inline double wrapDegreesOnce(double degrees)
{
    if (degrees < 0.0) {
        return degrees + 360.0;
    }
    if (degrees >= 360.0) {
        return degrees - 360.0;
    }
    return degrees;
}

}  // namespace core
}  // namespace talvek
