// The game's integer rectangle: sprite frame records hold it as it lies in the file (four
// packed int32, left, right, top, bottom), and the HUD measures sizes and touch areas with it.
// Both edges are inside: x runs from left to right inclusive, y from top to bottom. The
// arithmetic wraps in 32 bits, as the values come from data files. No constructor sets the
// fields, so that the record can be read in place.
#pragma once

#include <cstdint>

namespace rect_detail {
// Sums and differences of values read from files wrap instead of overflowing.
inline int wrapAdd(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline int wrapSub(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
}  // namespace rect_detail

#pragma pack(push, 1)
struct rect {
    int left;
    int right;
    int top;
    int bottom;

    bool IsPointInside(int x, int y) const
    {
        return left <= x && x <= right && top <= y && y <= bottom;
    }
    int Width() const { return rect_detail::wrapSub(right, left); }
    int Height() const { return rect_detail::wrapSub(bottom, top); }
    int CenterX() const { return rect_detail::wrapAdd(left, Width() >> 1); }
    int CenterY() const { return rect_detail::wrapAdd(top, Height() >> 1); }
    rect& SetRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
        return *this;
    }
    rect& Move(int dx, int dy)
    {
        left = rect_detail::wrapAdd(left, dx);
        right = rect_detail::wrapAdd(right, dx);
        top = rect_detail::wrapAdd(top, dy);
        bottom = rect_detail::wrapAdd(bottom, dy);
        return *this;
    }
    rect& SetRectTopLeftWidthHeight(int x, int y, int w, int h)
    {
        left = x;
        top = y;
        right = rect_detail::wrapAdd(x, w);
        bottom = rect_detail::wrapAdd(y, h);
        return *this;
    }
    // True when the two overlap or touch; computes no intersection.
    bool IntersectRect(const rect& other) const
    {
        return other.right >= left && right >= other.left && other.bottom >= top &&
               bottom >= other.top;
    }
};
#pragma pack(pop)
static_assert(sizeof(rect) == 16, "rect is a 16-byte file record");
