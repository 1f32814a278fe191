// Triangle template: three corners. Its plane normal is (C − A) × (B − A), normalised, the
// orientation plane3d::setPlane(A, B, C) gives.
#pragma once

#include <cmath>

#include "talvek/core/aabbox3d.h"
#include "talvek/core/line3d.h"
#include "talvek/core/plane3d.h"
#include "talvek/core/talvekMath.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace core {

template <class T> class triangle3d {
public:
    constexpr triangle3d() : pointA(), pointB(), pointC() {}
    constexpr triangle3d(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c)
        : pointA(a), pointB(b), pointC(c)
    {
    }

    bool operator==(const triangle3d& o) const
    {
        return pointA == o.pointA && pointB == o.pointB && pointC == o.pointC;
    }
    bool operator!=(const triangle3d& o) const { return !(*this == o); }

    void set(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c)
    {
        pointA = a;
        pointB = b;
        pointC = c;
    }

    plane3d<T> getPlane() const { return plane3d<T>(pointA, pointB, pointC); }

    // All three corners inside the box, faces included.
    bool isTotalInsideBox(const aabbox3d<T>& box) const
    {
        return box.isPointInside(pointA) && box.isPointInside(pointB) && box.isPointInside(pointC);
    }

    // True when `p` lies inside the triangle or on its edges (tested against its plane's
    // projection by half-planes).
    bool isPointInside(const vector3d<T>& p) const
    {
        return isOnSameSide(p, pointA, pointB, pointC) && isOnSameSide(p, pointB, pointA, pointC) &&
               isOnSameSide(p, pointC, pointA, pointB);
    }

    // Barycentric form of isPointInside for points in the triangle's plane; edges on the far
    // side (u + w equal to the bound) count as outside.
    bool isPointInsideFast(const vector3d<T>& p) const
    {
        const vector3d<T> edgeC = pointC - pointA;
        const vector3d<T> edgeB = pointB - pointA;
        const vector3d<T> rel = p - pointA;
        const T cc = edgeC.dotProduct(edgeC);
        const T cb = edgeC.dotProduct(edgeB);
        const T cr = edgeC.dotProduct(rel);
        const T bb = edgeB.dotProduct(edgeB);
        const T br = edgeB.dotProduct(rel);
        const T u = bb * cr - cb * br;
        const T w = cc * br - cb * cr;
        const T bound = cc * bb - cb * cb;
        // Sign bits, so that -0 counts as negative, as the bit test of the fast form does.
        return !std::signbit(u) && !std::signbit(w) && std::signbit(u + w - bound);
    }

    // The line through `linePoint` along `lineVect` meets the triangle: true with the point.
    bool getIntersectionWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
                                 vector3d<T>& out) const
    {
        return getIntersectionOfPlaneWithLine(linePoint, lineVect, out) && isPointInside(out);
    }

    // The line meets the triangle's plane: false when it is parallel within 1e-6.
    bool getIntersectionOfPlaneWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
                                        vector3d<T>& out) const
    {
        const vector3d<T> normal = getNormalizedNormal();
        const T t2 = normal.dotProduct(lineVect);
        if (std::fabs(t2) <= TOLERANCE_F32) {
            return false;
        }
        const T d = normal.dotProduct(pointA);
        const T t = -(normal.dotProduct(linePoint) - d) / t2;
        out = linePoint + lineVect * t;
        return true;
    }

    // The segment `line` (squared length `lengthSq`, direction `lineVect`, bounding box
    // `lineBox`) meets the triangle: a quick rejection when all corners lie beyond one face of
    // the box, then the line test, accepted when the point is nearer than the segment's length
    // to both ends.
    bool getIntersectionWithLineSegment(const line3d<T>& line, T lengthSq,
                                        const vector3d<T>& lineVect, const aabbox3d<T>& lineBox,
                                        vector3d<T>& out) const
    {
        if (allBelow(pointA.X, pointB.X, pointC.X, lineBox.MinEdge.X) ||
            allAbove(pointA.X, pointB.X, pointC.X, lineBox.MaxEdge.X) ||
            allBelow(pointA.Y, pointB.Y, pointC.Y, lineBox.MinEdge.Y) ||
            allAbove(pointA.Y, pointB.Y, pointC.Y, lineBox.MaxEdge.Y) ||
            allBelow(pointA.Z, pointB.Z, pointC.Z, lineBox.MinEdge.Z) ||
            allAbove(pointA.Z, pointB.Z, pointC.Z, lineBox.MaxEdge.Z)) {
            return false;
        }
        if (!getIntersectionWithLine(line.start, lineVect, out)) {
            return false;
        }
        return out.getDistanceFromSQ(line.start) < lengthSq &&
               out.getDistanceFromSQ(line.end) < lengthSq;
    }

    // ((b − a) × (p1 − a))·((b − a) × (p2 − a)) ≥ 0: p1 and p2 lie on the same side of a–b.
    static bool isOnSameSide(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& a,
                             const vector3d<T>& b)
    {
        const vector3d<T> bminusa = b - a;
        const vector3d<T> cp1 = bminusa.crossProduct(p1 - a);
        const vector3d<T> cp2 = bminusa.crossProduct(p2 - a);
        return cp1.dotProduct(cp2) >= 0;
    }

    vector3d<T> pointA;
    vector3d<T> pointB;
    vector3d<T> pointC;

private:
    vector3d<T> getNormalizedNormal() const
    {
        return (pointC - pointA).crossProduct(pointB - pointA).normalize();
    }

    static bool allBelow(T a, T b, T c, T bound) { return a < bound && b < bound && c < bound; }
    static bool allAbove(T a, T b, T c, T bound) { return a > bound && b > bound && c > bound; }
};

}  // namespace core
}  // namespace talvek
