// What the collision manager tests share: a selector over a flat list of world-space triangles
// that answers box queries as the flat selector does (a triangle is left out only when, on some
// axis, all its corners lie strictly outside the box), counting its queries; and readers of the
// model's manifest.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "talvek/core/CMatrix4.h"
#include "talvek/scene/ITriangleSelector.h"

namespace collisiontest {

using V3 = talvek::core::vector3d<float>;
using Triangle = talvek::core::triangle3d<float>;
using Box = talvek::core::aabbox3d<float>;
using Line = talvek::core::line3d<float>;
using Matrix = talvek::core::CMatrix4<float>;

// Answers a collision query by walking a plain list in order and copying the matching triangles to
// the caller's array, stopping when it is full. The box and line queries filter the stored
// triangles as they are; a transform is applied afterwards, to the copies. Box queries also leave
// behind a count and the last box, which tests read to see what the manager asked for. The free
// functions below read vectors and triangles from a stream, compare them within a tolerance and
// compute a triangle's facing.
class CListSelector : public talvek::scene::ITriangleSelector {
public:
    explicit CListSelector(std::vector<Triangle> list) : triangles(std::move(list)) {}

    int getTriangleCount() const override { return static_cast<int>(triangles.size()); }
    void getTriangles(Triangle* out, int arraySize, int& outCount,
                      const Matrix* transform) const override
    {
        // The count starts from zero on each call, so results replace those of an earlier query
        // and are not appended.
        outCount = 0;
        for (const Triangle& t : triangles)
            if (!add(out, arraySize, outCount, t, transform))
                break;
    }
    void getTriangles(Triangle* out, int arraySize, int& outCount, const Box& box,
                      const Matrix* transform) const override
    {
        // Counted before any filtering, so a query that matches nothing still shows up. Both
        // records are mutable because the query is const.
        ++boxQueries;
        lastBox = box;
        outCount = 0;
        for (const Triangle& t : triangles) {
            if (outside(t, box))
                continue;
            if (!add(out, arraySize, outCount, t, transform))
                break;
        }
    }
    void getTriangles(Triangle* out, int arraySize, int& outCount, const Line& line,
                      const Matrix* transform) const override
    {
        outCount = 0;
        // The intersection test wants the segment's bounding box, unit direction and squared
        // length from its caller. This query does not touch the box records.
        Box box(line.start);
        box.addInternalPoint(line.end);
        V3 direction = line.getVector().normalize();
        for (const Triangle& t : triangles) {
            V3 point;
            if (!t.getIntersectionWithLineSegment(line, line.getLengthSQ(), direction, box, point))
                continue;
            if (!add(out, arraySize, outCount, t, transform))
                break;
        }
    }

    // Public so that a test can compare a reported hit with the entry it came from.
    std::vector<Triangle> triangles;
    mutable int boxQueries = 0;
    mutable Box lastBox;

private:
    static bool outside(const Triangle& t, const Box& b)
    {
        const V3* p[3] = {&t.pointA, &t.pointB, &t.pointC};
        auto below = [&](float V3::*axis, float bound) {
            // Strict comparison keeps a triangle that just touches the box: a floor at y 0 is
            // returned for a box whose lower edge is y 0. A NaN bound makes each comparison false,
            // so it excludes nothing.
            return p[0]->*axis < bound && p[1]->*axis < bound && p[2]->*axis < bound;
        };
        auto above = [&](float V3::*axis, float bound) {
            return p[0]->*axis > bound && p[1]->*axis > bound && p[2]->*axis > bound;
        };
        return below(&V3::X, b.MinEdge.X) || above(&V3::X, b.MaxEdge.X) ||
               below(&V3::Y, b.MinEdge.Y) || above(&V3::Y, b.MaxEdge.Y) ||
               below(&V3::Z, b.MinEdge.Z) || above(&V3::Z, b.MaxEdge.Z);
    }
    // False once the array is full.
    static bool add(Triangle* out, int arraySize, int& count, const Triangle& t,
                    const Matrix* transform)
    {
        // Covers an array size of zero, where not even the first triangle may be written.
        if (count >= arraySize)
            return false;
        // Works on a copy, so a transform does not alter the list for later queries.
        Triangle copy = t;
        if (transform) {
            transform->transformVect(copy.pointA);
            transform->transformVect(copy.pointB);
            transform->transformVect(copy.pointC);
        }
        out[count++] = copy;
        // Already false when the last slot has just been filled: with room for two, the second
        // triangle is stored and the caller's loop ends.
        return count < arraySize;
    }
};

inline V3 readV3(std::istream& in)
{
    // A failed read is not reported here; it shows in the state of the stream.
    V3 v;
    in >> v.X >> v.Y >> v.Z;
    return v;
}

inline Triangle readTriangle(std::istream& in)
{
    Triangle t;
    // Separate statements fix the reading order A, B, C; as arguments of one call the three reads
    // could happen in any order.
    t.pointA = readV3(in);
    t.pointB = readV3(in);
    t.pointC = readV3(in);
    return t;
}

// Within 1e-4, relative above 1.
inline void expectNear(const V3& actual, const V3& expected, const std::string& what)
{
    // An expected 250 allows 0.025 either way, an expected 0.5 allows 0.0001.
    auto tol = [](float e) { return 1e-4f * std::max(1.0f, std::fabs(e)); };
    EXPECT_NEAR(actual.X, expected.X, tol(expected.X)) << what << " x";
    EXPECT_NEAR(actual.Y, expected.Y, tol(expected.Y)) << what << " y";
    EXPECT_NEAR(actual.Z, expected.Z, tol(expected.Z)) << what << " z";
}

inline void expectNear(const Triangle& actual, const Triangle& expected, const std::string& what)
{
    // Corners are compared in their stored order, so the same triangle starting from another
    // corner counts as different.
    expectNear(actual.pointA, expected.pointA, what + " A");
    expectNear(actual.pointB, expected.pointB, what + " B");
    expectNear(actual.pointC, expected.pointC, what + " C");
}

// The unit normal (B - A) x (C - A), the side a falling ellipsoid rests on.
inline V3 frontNormal(const Triangle& t)
{
    // For corners (-100, 0, -100), (-100, 0, 100), (100, 0, -100) the edges are (0, 0, 200) and
    // (200, 0, 0), their product is (0, 40000, 0) and the result is (0, 1, 0).
    return (t.pointB - t.pointA).crossProduct(t.pointC - t.pointA).normalize();
}

}  // namespace collisiontest
