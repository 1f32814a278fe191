// Axis-aligned bounding box template: a minimum and a maximum corner.
#pragma once

#include "talvek/core/line3d.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace core {

template <class T> class aabbox3d {
public:
    constexpr aabbox3d() : MinEdge(), MaxEdge() {}
    constexpr aabbox3d(const vector3d<T>& min, const vector3d<T>& max) : MinEdge(min), MaxEdge(max)
    {
    }
    constexpr explicit aabbox3d(const vector3d<T>& point) : MinEdge(point), MaxEdge(point) {}
    constexpr aabbox3d(T minX, T minY, T minZ, T maxX, T maxY, T maxZ)
        : MinEdge(minX, minY, minZ), MaxEdge(maxX, maxY, maxZ)
    {
    }

    bool operator==(const aabbox3d& o) const
    {
        return MinEdge == o.MinEdge && MaxEdge == o.MaxEdge;
    }
    bool operator!=(const aabbox3d& o) const { return !(*this == o); }

    // Makes the box the single point.
    void reset(const vector3d<T>& point)
    {
        MinEdge = point;
        MaxEdge = point;
    }

    // Grows the box to contain the point.
    void addInternalPoint(const vector3d<T>& p)
    {
        if (p.X > MaxEdge.X)
            MaxEdge.X = p.X;
        if (p.Y > MaxEdge.Y)
            MaxEdge.Y = p.Y;
        if (p.Z > MaxEdge.Z)
            MaxEdge.Z = p.Z;
        if (p.X < MinEdge.X)
            MinEdge.X = p.X;
        if (p.Y < MinEdge.Y)
            MinEdge.Y = p.Y;
        if (p.Z < MinEdge.Z)
            MinEdge.Z = p.Z;
    }

    // Grows the box to contain `b`.
    void addInternalBox(const aabbox3d& b)
    {
        addInternalPoint(b.MaxEdge);
        addInternalPoint(b.MinEdge);
    }

    vector3d<T> getCenter() const { return (MinEdge + MaxEdge) / static_cast<T>(2); }
    vector3d<T> getExtent() const { return MaxEdge - MinEdge; }

    // Faces included.
    bool isPointInside(const vector3d<T>& p) const
    {
        return p.X >= MinEdge.X && p.X <= MaxEdge.X && p.Y >= MinEdge.Y && p.Y <= MaxEdge.Y &&
               p.Z >= MinEdge.Z && p.Z <= MaxEdge.Z;
    }

    // Touching boxes intersect.
    bool intersectsWithBox(const aabbox3d& b) const
    {
        return MinEdge.X <= b.MaxEdge.X && MinEdge.Y <= b.MaxEdge.Y && MinEdge.Z <= b.MaxEdge.Z &&
               MaxEdge.X >= b.MinEdge.X && MaxEdge.Y >= b.MinEdge.Y && MaxEdge.Z >= b.MinEdge.Z;
    }

    // The eight corners: (minX, minY, minZ), (minX, maxY, minZ), (minX, minY, maxZ),
    // (minX, maxY, maxZ), (maxX, minY, minZ), (maxX, maxY, minZ), (maxX, minY, maxZ),
    // (maxX, maxY, maxZ).
    void getEdges(vector3d<T>* edges) const
    {
        edges[0].set(MinEdge.X, MinEdge.Y, MinEdge.Z);
        edges[1].set(MinEdge.X, MaxEdge.Y, MinEdge.Z);
        edges[2].set(MinEdge.X, MinEdge.Y, MaxEdge.Z);
        edges[3].set(MinEdge.X, MaxEdge.Y, MaxEdge.Z);
        edges[4].set(MaxEdge.X, MinEdge.Y, MinEdge.Z);
        edges[5].set(MaxEdge.X, MaxEdge.Y, MinEdge.Z);
        edges[6].set(MaxEdge.X, MinEdge.Y, MaxEdge.Z);
        edges[7].set(MaxEdge.X, MaxEdge.Y, MaxEdge.Z);
    }

    // Slab test of the segment start + t·(end − start), t in [0, 1]: true when part of it lies
    // in the box, with [t0, t1] the parameters of that part.
    bool intersectsWithSegment(const line3d<T>& line, T& t0, T& t1) const
    {
        T enter = 0;
        T leave = 1;
        const T starts[3] = {line.start.X, line.start.Y, line.start.Z};
        const T ends[3] = {line.end.X, line.end.Y, line.end.Z};
        const T mins[3] = {MinEdge.X, MinEdge.Y, MinEdge.Z};
        const T maxs[3] = {MaxEdge.X, MaxEdge.Y, MaxEdge.Z};
        for (int axis = 0; axis < 3; ++axis) {
            T axisEnter;
            T axisLeave;
            if (!intersectsWithLine_impl_1d(starts[axis], ends[axis], mins[axis], maxs[axis],
                                            axisEnter, axisLeave)) {
                return false;
            }
            if (axisEnter > enter) {
                enter = axisEnter;
            }
            if (axisLeave < leave) {
                leave = axisLeave;
            }
            if (enter > leave) {
                return false;
            }
        }
        t0 = enter;
        t1 = leave;
        return true;
    }

    // One axis of the slab test: false when the segment misses [min, max] on this axis;
    // otherwise the parameters at which it enters and leaves the slab (0 and 1 when it starts
    // or ends inside).
    static bool intersectsWithLine_impl_1d(T start, T end, T min, T max, T& enter, T& leave)
    {
        if (start <= end) {
            if (end < min || start > max) {
                return false;
            }
            enter = start < min ? (min - start) / (end - start) : 0;
            leave = end > max ? (max - start) / (end - start) : 1;
        } else {
            if (end > max || start < min) {
                return false;
            }
            enter = start > max ? (max - start) / (end - start) : 0;
            leave = end < min ? (min - start) / (end - start) : 1;
        }
        return true;
    }

    vector3d<T> MinEdge;
    vector3d<T> MaxEdge;
};

}  // namespace core
}  // namespace talvek
