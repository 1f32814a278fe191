// 2D line segment template: a start and an end point.
#pragma once

#include "talvek/core/talvekMath.h"
#include "talvek/core/vector2d.h"

namespace talvek {
namespace core {

template <class T> class line2d {
public:
    constexpr line2d() : start(), end() {}
    constexpr line2d(const vector2d<T>& s, const vector2d<T>& e) : start(s), end(e) {}

    bool operator==(const line2d& o) const { return start == o.start && end == o.end; }
    bool operator!=(const line2d& o) const { return !(*this == o); }

    vector2d<T> getVector() const { return end - start; }
    T getLength() const { return start.getDistanceFrom(end); }

    // True, with the crossing point in `out`, when the two segments cross (ends included);
    // nearly parallel segments (|denominator| < 1e-6) never cross.
    bool intersectWith(const line2d& l, vector2d<T>& out) const
    {
        const vector2d<T>& s1 = start;
        const vector2d<T>& e1 = end;
        const vector2d<T>& s2 = l.start;
        const vector2d<T>& e2 = l.end;
        const T den = (e1.X - s1.X) * (s2.Y - e2.Y) - (e1.Y - s1.Y) * (s2.X - e2.X);
        if (den > -TOLERANCE_F32 && den < TOLERANCE_F32) {
            return false;
        }
        const T t = ((s2.X - s1.X) * (s2.Y - e2.Y) - (s2.X - e2.X) * (s2.Y - s1.Y)) / den;
        const T u = ((e1.X - s1.X) * (s2.Y - s1.Y) - (e1.Y - s1.Y) * (s2.X - s1.X)) / den;
        if (t < 0 || t > 1 || u < 0 || u > 1) {
            return false;
        }
        out = s2 - (s2 - e2) * u;
        return true;
    }

    vector2d<T> start;
    vector2d<T> end;
};

}  // namespace core
}  // namespace talvek
