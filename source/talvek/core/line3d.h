// 3D line segment template: a start and an end point.
#pragma once

#include "talvek/core/vector3d.h"

namespace talvek {
namespace core {

template <class T> class line3d {
public:
    constexpr line3d() : start(), end() {}
    constexpr line3d(const vector3d<T>& s, const vector3d<T>& e) : start(s), end(e) {}

    bool operator==(const line3d& o) const { return start == o.start && end == o.end; }
    bool operator!=(const line3d& o) const { return !(*this == o); }

    vector3d<T> getVector() const { return end - start; }
    vector3d<T> getMiddle() const { return (start + end) * static_cast<T>(0.5); }
    T getLength() const { return start.getDistanceFrom(end); }
    T getLengthSQ() const { return start.getDistanceFromSQ(end); }

    // The point of the segment nearest to `point` (its projection, clamped to the ends; a
    // segment of length 0 gives its start).
    vector3d<T> getClosestPoint(const vector3d<T>& point) const
    {
        const vector3d<T> v = end - start;
        const T lengthSq = v.getLengthSQ();
        if (lengthSq == 0) {
            return start;
        }
        const T t = (point - start).dotProduct(v) / lengthSq;
        if (t <= 0) {
            return start;
        }
        if (t >= 1) {
            return end;
        }
        return start + v * t;
    }

    vector3d<T> start;
    vector3d<T> end;
};

}  // namespace core
}  // namespace talvek
