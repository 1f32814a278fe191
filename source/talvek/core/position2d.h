// 2D position template (pixel positions on screen and in images).
#pragma once

namespace talvek {
namespace core {

// Holds an X and Y pair as a plain value, with addition, subtraction and exact comparison done per
// component. The compound operators change the object and return a reference to it for chaining,
// while the plain ones build a new position and leave both operands unchanged.
template <class T> class position2d {
public:
    constexpr position2d() : X(0), Y(0) {}
    constexpr position2d(T x, T y) : X(x), Y(y) {}

    position2d operator+(const position2d& o) const { return position2d(X + o.X, Y + o.Y); }
    position2d operator-(const position2d& o) const { return position2d(X - o.X, Y - o.Y); }
    position2d& operator+=(const position2d& o)
    {
        X += o.X;
        Y += o.Y;
        return *this;
    }
    position2d& operator-=(const position2d& o)
    {
        X -= o.X;
        Y -= o.Y;
        return *this;
    }
    bool operator==(const position2d& o) const { return X == o.X && Y == o.Y; }
    bool operator!=(const position2d& o) const { return !(*this == o); }

    T X;
    T Y;
};

}  // namespace core
}  // namespace talvek
