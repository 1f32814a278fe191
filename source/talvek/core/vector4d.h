// 4D vector template (homogeneous points, shader parameter values).
#pragma once

namespace talvek {
namespace core {

// Holds four components and treats W like the other three in arithmetic, comparison and dot
// product; nothing here divides by W. Equality is exact.
template <class T> class vector4d {
public:
    constexpr vector4d() : X(0), Y(0), Z(0), W(0) {}
    constexpr vector4d(T x, T y, T z, T w) : X(x), Y(y), Z(z), W(w) {}

    vector4d operator+(const vector4d& o) const
    {
        return vector4d(X + o.X, Y + o.Y, Z + o.Z, W + o.W);
    }
    vector4d operator-(const vector4d& o) const
    {
        return vector4d(X - o.X, Y - o.Y, Z - o.Z, W - o.W);
    }
    vector4d operator*(T s) const { return vector4d(X * s, Y * s, Z * s, W * s); }
    bool operator==(const vector4d& o) const
    {
        return X == o.X && Y == o.Y && Z == o.Z && W == o.W;
    }
    bool operator!=(const vector4d& o) const { return !(*this == o); }

    void set(T x, T y, T z, T w)
    {
        X = x;
        Y = y;
        Z = z;
        W = w;
    }

    // With W = 1 in one operand, the other's W is added unscaled: (1, 2, 3, 4) and (5, 6, 7, 1)
    // give 5 + 12 + 21 + 4 = 42.
    T dotProduct(const vector4d& o) const { return X * o.X + Y * o.Y + Z * o.Z + W * o.W; }

    T X;
    T Y;
    T Z;
    T W;
};

}  // namespace core
}  // namespace talvek
