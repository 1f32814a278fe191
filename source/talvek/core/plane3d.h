// Plane template: a point p lies on the plane when Normal·p + D = 0.
#pragma once

#include "talvek/core/talvekMath.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace core {

template <class T> class plane3d {
public:
    constexpr plane3d() : Normal(0, 1, 0), D(0) {}
    plane3d(const vector3d<T>& point, const vector3d<T>& normal) { setPlane(point, normal); }
    plane3d(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& p3)
    {
        setPlane(p1, p2, p3);
    }

    bool operator==(const plane3d& o) const { return Normal == o.Normal && D == o.D; }
    bool operator!=(const plane3d& o) const { return !(*this == o); }

    void setPlane(const vector3d<T>& point, const vector3d<T>& normal)
    {
        Normal = normal;
        D = -point.dotProduct(Normal);
    }

    // Normal = normalize((p3 − p1) × (p2 − p1)), D = −Normal·p1.
    void setPlane(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& p3)
    {
        const vector3d<T> u = p2 - p1;
        const vector3d<T> v = p3 - p1;
        Normal.set(u.Z * v.Y - u.Y * v.Z, u.X * v.Z - u.Z * v.X, u.Y * v.X - u.X * v.Y);
        Normal.normalize();
        D = -p1.dotProduct(Normal);
    }

    // Signed distance for a unit normal.
    T getDistanceTo(const vector3d<T>& point) const { return point.dotProduct(Normal) + D; }

    // The point where the line through `linePoint` along `lineVect` meets the plane; false
    // when the line is parallel to it.
    bool getIntersectionWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
                                 vector3d<T>& out) const
    {
        const T t2 = Normal.dotProduct(lineVect);
        if (t2 == 0) {
            return false;
        }
        const T t = -(Normal.dotProduct(linePoint) + D) / t2;
        out = linePoint + lineVect * t;
        return true;
    }

    // As getIntersectionWithLine for the segment p1–p2; the point must lie on the segment.
    bool getIntersectionWithLimitedLine(const vector3d<T>& p1, const vector3d<T>& p2,
                                        vector3d<T>& out) const
    {
        if (!getIntersectionWithLine(p1, p2 - p1, out)) {
            return false;
        }
        const T lengthSq = p2.getDistanceFromSQ(p1);
        return out.getDistanceFromSQ(p1) <= lengthSq && out.getDistanceFromSQ(p2) <= lengthSq;
    }

    // The line shared with `other`; false when the planes are (nearly) parallel. Meant for unit
    // normals: the normals' lengths, not their squares, enter the determinant.
    bool getIntersectionWithPlane(const plane3d& other, vector3d<T>& linePoint,
                                  vector3d<T>& lineVect) const
    {
        const double f00 = Normal.getLength();
        const double f01 = Normal.dotProduct(other.Normal);
        const double f11 = other.Normal.getLength();
        const double det = f00 * f11 - f01 * f01;
        if (std::fabs(det) < TOLERANCE_F64) {
            return false;
        }
        const double inverseDet = 1.0 / det;
        const double fc0 = (f11 * -D + f01 * other.D) * inverseDet;
        const double fc1 = (f00 * -other.D + f01 * D) * inverseDet;
        lineVect = other.Normal.crossProduct(Normal);
        linePoint = Normal * static_cast<T>(fc0) + other.Normal * static_cast<T>(fc1);
        return true;
    }

    // The point common to this plane and the two others.
    bool getIntersectionWithPlanes(const plane3d& o1, const plane3d& o2, vector3d<T>& out) const
    {
        vector3d<T> linePoint;
        vector3d<T> lineVect;
        if (!getIntersectionWithPlane(o1, linePoint, lineVect)) {
            return false;
        }
        return o2.getIntersectionWithLine(linePoint, lineVect, out);
    }

    vector3d<T> Normal;
    T D;
};

}  // namespace core
}  // namespace talvek
