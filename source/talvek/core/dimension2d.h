// 2D size template (window, texture and image sizes).
#pragma once

namespace talvek {
namespace core {

// Holds a width and a height as a plain value, compared exactly and scaled on both sides by one
// factor. With an integer T division truncates: 5 by 3 divided by 2 gives 2 by 1.
template <class T> class dimension2d {
public:
    constexpr dimension2d() : Width(0), Height(0) {}
    constexpr dimension2d(T width, T height) : Width(width), Height(height) {}

    bool operator==(const dimension2d& o) const { return Width == o.Width && Height == o.Height; }
    bool operator!=(const dimension2d& o) const { return !(*this == o); }
    dimension2d operator*(T s) const { return dimension2d(Width * s, Height * s); }
    dimension2d operator/(T s) const { return dimension2d(Width / s, Height / s); }

    T getArea() const { return Width * Height; }

    T Width;
    T Height;
};

}  // namespace core
}  // namespace talvek
