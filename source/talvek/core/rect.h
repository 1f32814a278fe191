// 2D rectangle template: upper-left and lower-right corners (left, top, right, bottom), both
// inclusive for point tests.
#pragma once

#include "talvek/core/dimension2d.h"
#include "talvek/core/position2d.h"

namespace talvek {
namespace core {

// Stores an axis-aligned rectangle as two corners and derives width, height and size from them on
// demand, so moving a corner needs no other update. The constructors keep the corners as given,
// without sorting them. When right is less than left, or bottom less than top, no point tests as
// inside.
template <class T> class rect {
public:
    constexpr rect() : UpperLeftCorner(0, 0), LowerRightCorner(0, 0) {}
    constexpr rect(T left, T top, T right, T bottom)
        : UpperLeftCorner(left, top), LowerRightCorner(right, bottom)
    {
    }
    constexpr rect(const position2d<T>& upperLeft, const position2d<T>& lowerRight)
        : UpperLeftCorner(upperLeft), LowerRightCorner(lowerRight)
    {
    }
    // Position (10, 20) with size (30, 40) gives the corners (10, 20) and (40, 60).
    constexpr rect(const position2d<T>& position, const dimension2d<T>& size)
        : UpperLeftCorner(position),
          LowerRightCorner(position.X + size.Width, position.Y + size.Height)
    {
    }

    bool operator==(const rect& o) const
    {
        return UpperLeftCorner == o.UpperLeftCorner && LowerRightCorner == o.LowerRightCorner;
    }
    bool operator!=(const rect& o) const { return !(*this == o); }

    // Moves the rectangle by a position.
    rect operator+(const position2d<T>& offset) const
    {
        return rect(UpperLeftCorner + offset, LowerRightCorner + offset);
    }

    // A plain difference that does not count the inclusive edge: left 0 and right 10 give 10,
    // although 11 integer positions pass isPointInside along that axis.
    T getWidth() const { return LowerRightCorner.X - UpperLeftCorner.X; }
    T getHeight() const { return LowerRightCorner.Y - UpperLeftCorner.Y; }
    dimension2d<T> getSize() const { return dimension2d<T>(getWidth(), getHeight()); }

    bool isPointInside(const position2d<T>& p) const
    {
        return UpperLeftCorner.X <= p.X && UpperLeftCorner.Y <= p.Y && LowerRightCorner.X >= p.X &&
               LowerRightCorner.Y >= p.Y;
    }

    position2d<T> UpperLeftCorner;
    position2d<T> LowerRightCorner;
};

}  // namespace core
}  // namespace talvek
