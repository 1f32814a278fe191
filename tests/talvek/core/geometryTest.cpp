// Boxes, planes, lines and triangles.
#include <gtest/gtest.h>

#include "MathTestSupport.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/line2d.h"
#include "talvek/core/line3d.h"
#include "talvek/core/plane3d.h"
#include "talvek/core/triangle3d.h"

using talvek::core::aabbox3d;
using talvek::core::line2d;
using talvek::core::line3d;
using talvek::core::plane3d;
using talvek::core::triangle3d;
using talvek::core::vector2d;
using talvek::core::vector3d;
using namespace mathtest;

namespace {

// The index encodes the corner: 4 picks the greater X, 2 the greater Z and 1 the greater Y. Index
// 5 is 4 + 1, so it gives (1, 2, 0). Code that picks corners by number depends on this order.
TEST(aabbox3dTest, EdgesInTheirOrder)
{
    const aabbox3d<float> box(0, 0, 0, 1, 2, 3);
    // getEdges fills eight corners, so the array must have room for all of them.
    vector3d<float> edges[8];
    box.getEdges(edges);
    const vector3d<float> expected[8] = {{0, 0, 0}, {0, 2, 0}, {0, 0, 3}, {0, 2, 3},
                                         {1, 0, 0}, {1, 2, 0}, {1, 0, 3}, {1, 2, 3}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(edges[i], expected[i]) << i;
    }
}

TEST(aabbox3dTest, IntersectsWithBoxCountsTouching)
{
    const aabbox3d<float> box(0, 0, 0, 1, 1, 1);
    // The boxes share just the corner (1, 1, 1), and that is enough.
    EXPECT_TRUE(box.intersectsWithBox(aabbox3d<float>(1, 1, 1, 2, 2, 2)));
    // A box wholly inside the other intersects it too, although no faces cross.
    EXPECT_TRUE(box.intersectsWithBox(aabbox3d<float>(0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f)));
    EXPECT_FALSE(box.intersectsWithBox(aabbox3d<float>(1.01f, 0, 0, 2, 1, 1)));
    // The boxes overlap on X and Y, but this one ends at Z = -0.5, below 0. One axis without
    // overlap is enough to separate them.
    EXPECT_FALSE(box.intersectsWithBox(aabbox3d<float>(0, 0, -2, 1, 1, -0.5f)));
}

TEST(aabbox3dTest, AddInternalBoxAndPoint)
{
    // Starts as a single point with both corners at (1, 1, 1), so the box grows from there and not
    // from the origin.
    aabbox3d<float> box(vector3d<float>(1, 1, 1));
    box.addInternalPoint(vector3d<float>(-1, 2, 0));
    // The point lowers the least X to -1 and the least Z to 0, and raises the greatest Y to 2. The
    // other sides keep their 1.
    EXPECT_EQ(box, aabbox3d<float>(-1, 1, 0, 1, 2, 1));
    box.addInternalBox(aabbox3d<float>(0, -3, 0.5f, 4, 0, 0.7f));
    // Each side takes the further of the two boxes: the least Y goes from 1 to -3 and the greatest
    // X from 1 to 4, while the least Z stays 0 because 0.5 lies inside.
    EXPECT_EQ(box, aabbox3d<float>(-1, -3, 0, 4, 2, 1));
    // Unlike adding a point, a reset forgets the old extent.
    box.reset(vector3d<float>(5, 5, 5));
    EXPECT_EQ(box, aabbox3d<float>(5, 5, 5, 5, 5, 5));
}

TEST(aabbox3dTest, SegmentSlabTest)
{
    const aabbox3d<float> box(0, 0, 0, 2, 2, 2);
    // t0 and t1 are the fractions of the segment at which it enters and leaves the box. From X =
    // -2 to 6 the length is 8, so X = 0 lies at 2/8 = 0.25 and X = 2 at 4/8 = 0.5; run backwards,
    // the same points lie at 0.5 and 0.75. A segment that starts inside gets t0 = 0, and one that
    // ends inside gets t1 = 1.
    const struct {
        line3d<float> segment;
        bool hits;
        float t0;
        float t1;
    } cases[] = {
        // Through the box along X: enters at a quarter, leaves at three quarters.
        {{{-2, 1, 1}, {6, 1, 1}}, true, 0.25f, 0.5f},
        // The same segment backwards.
        {{{6, 1, 1}, {-2, 1, 1}}, true, 0.5f, 0.75f},
        // Starts inside, ends outside.
        {{{1, 1, 1}, {1, 5, 1}}, true, 0.0f, 0.25f},
        // Wholly inside.
        {{{0.5f, 0.5f, 0.5f}, {1.5f, 1, 1}}, true, 0.0f, 1.0f},
        // Ends before the box.
        {{{-3, 1, 1}, {-1, 1, 1}}, false, 0, 0},
        // Passes the corner (2, 2) on a diagonal: the X and Y intervals do not overlap.
        {{{1, 4.5f, 1}, {4.5f, 1, 1}}, false, 0, 0},
        // Parallel to an axis, outside on it.
        {{{-1, 3, 1}, {3, 3, 1}}, false, 0, 0},
    };
    // In the diagonal case X stays within the box until 1/3.5, about 0.29, but Y enters it only at
    // 2.5/3.5, about 0.71. Each axis alone would pass, and only comparing the intervals shows the
    // miss.
    for (const auto& c : cases) {
        float t0 = -1;
        float t1 = -1;
        EXPECT_EQ(box.intersectsWithSegment(c.segment, t0, t1), c.hits);
        // The fractions are checked for hits only; nothing is required of them on a miss.
        if (c.hits) {
            EXPECT_FLOAT_EQ(t0, c.t0);
            EXPECT_FLOAT_EQ(t1, c.t1);
        }
    }
}

TEST(plane3dTest, SetPlaneNormalIsTheThirdTimesTheSecondEdge)
{
    // (p3 − p1) × (p2 − p1) with p1 at the origin, p2 on X and p3 on Y: −Z.
    const plane3d<float> plane(vector3d<float>(0, 0, 5), vector3d<float>(2, 0, 5),
                               vector3d<float>(0, 3, 5));
    // (0, 3, 0) × (2, 0, 0) gives (0, 0, -6), which is scaled to length 1. Swapping two of the
    // points would turn the normal round.
    EXPECT_TRUE(vectorsNear(plane.Normal, vector3d<float>(0, 0, -1), 1e-7f));
    // D is minus the dot product of the normal and a point of the plane: -(-1 · 5) = 5. For (1, 1,
    // 5) the distance is then -5 + 5 = 0.
    EXPECT_FLOAT_EQ(plane.D, 5.0f);
    EXPECT_FLOAT_EQ(plane.getDistanceTo(vector3d<float>(1, 1, 5)), 0.0f);
}

TEST(plane3dTest, IntersectionWithLines)
{
    // The arguments are a point and a normal, so this is the plane Y = 2.
    const plane3d<float> plane(vector3d<float>(0, 2, 0), vector3d<float>(0, 1, 0));
    vector3d<float> out;
    EXPECT_TRUE(
        plane.getIntersectionWithLine(vector3d<float>(1, 5, 1), vector3d<float>(1, -1, 0), out));
    // The line is given by a point and a direction: from Y = 5 it takes three steps of (1, -1, 0)
    // to reach Y = 2, which moves X from 1 to 4.
    EXPECT_TRUE(vectorsNear(out, vector3d<float>(4, 2, 1), 1e-6f));
    // The direction runs along the plane, so there is no single point to return.
    EXPECT_FALSE(
        plane.getIntersectionWithLine(vector3d<float>(0, 0, 0), vector3d<float>(1, 0, 0), out));

    // The limited form takes the two end points, not a direction. The plane lies halfway between Y
    // = 0 and Y = 4.
    EXPECT_TRUE(plane.getIntersectionWithLimitedLine(vector3d<float>(0, 0, 0),
                                                     vector3d<float>(0, 4, 0), out));
    EXPECT_TRUE(vectorsNear(out, vector3d<float>(0, 2, 0), 1e-6f));
    // The segment stops short of the plane.
    EXPECT_FALSE(plane.getIntersectionWithLimitedLine(vector3d<float>(0, 0, 0),
                                                      vector3d<float>(0, 1.5f, 0), out));
    // This segment starts beyond the plane and leads away from it; the endless line would meet the
    // plane behind the start.
    EXPECT_FALSE(plane.getIntersectionWithLimitedLine(vector3d<float>(0, 2.5f, 0),
                                                      vector3d<float>(0, 5, 0), out));
}

TEST(plane3dTest, ThreePlanesMatchReference)
{
    // Each row holds three normals at 0 to 8, their D values at 9 to 11 and the expected common
    // point from 12.
    for (const auto& row : kThreePlanes) {
        plane3d<float> planes[3];
        for (int i = 0; i < 3; ++i) {
            planes[i].Normal = vectorFrom(row + 3 * i);
            planes[i].D = static_cast<float>(row[9 + i]);
        }
        vector3d<float> out;
        ASSERT_TRUE(planes[0].getIntersectionWithPlanes(planes[1], planes[2], out));
        EXPECT_TRUE(vectorsNear(out, vectorFrom(row + 12), 1e-4f));

        vector3d<float> linePoint;
        vector3d<float> lineVect;
        ASSERT_TRUE(planes[0].getIntersectionWithPlane(planes[1], linePoint, lineVect));
        // The line lies in both planes.
        for (float t : {0.0f, 2.0f}) {
            // One point would pass even with a wrong direction, so a second one further along is
            // checked as well.
            const vector3d<float> p = linePoint + lineVect * t;
            EXPECT_NEAR(planes[0].getDistanceTo(p), 0.0f, 1e-4f);
            EXPECT_NEAR(planes[1].getDistanceTo(p), 0.0f, 1e-4f);
        }
    }
}

TEST(plane3dTest, ParallelPlanesHaveNoCommonLine)
{
    const plane3d<float> a(vector3d<float>(0, 0, 0), vector3d<float>(0, 1, 0));
    // The normals are opposite, not equal, so the test for parallel planes must not depend on the
    // sign.
    const plane3d<float> b(vector3d<float>(0, 3, 0), vector3d<float>(0, -1, 0));
    vector3d<float> point;
    vector3d<float> vect;
    EXPECT_FALSE(a.getIntersectionWithPlane(b, point, vect));
    const plane3d<float> c(vector3d<float>(0, 0, 0), vector3d<float>(1, 0, 0));
    EXPECT_FALSE(a.getIntersectionWithPlanes(b, c, point));
    // Here c and a do share a line, the Z axis, but it runs alongside b at Y = 3 and never meets
    // it. The parallel pair has to be noticed wherever it stands among the three.
    EXPECT_FALSE(c.getIntersectionWithPlanes(a, b, point));
}

TEST(line2dTest, SegmentsMatchReference)
{
    // Each row holds the ends of both segments at 0 to 7, a flag for a crossing at 8 and the
    // crossing point at 9 and 10.
    for (const auto& row : kSegments2d) {
        const line2d<float> first(vector2d<float>(row[0], row[1]), vector2d<float>(row[2], row[3]));
        const line2d<float> second(vector2d<float>(row[4], row[5]),
                                   vector2d<float>(row[6], row[7]));
        vector2d<float> out;
        const bool crosses = first.intersectWith(second, out);
        EXPECT_EQ(crosses, row[8] != 0);
        if (crosses) {
            EXPECT_NEAR(out.X, row[9], 1e-4);
            EXPECT_NEAR(out.Y, row[10], 1e-4);
        }
    }
}

TEST(line2dTest, ParallelAndTouchingSegments)
{
    vector2d<float> out;
    const line2d<float> a(vector2d<float>(0, 0), vector2d<float>(2, 0));
    EXPECT_FALSE(a.intersectWith(line2d<float>(vector2d<float>(0, 1), vector2d<float>(2, 1)), out));
    // A segment laid over itself is parallel to itself, so even full overlap gives no crossing
    // point.
    EXPECT_FALSE(a.intersectWith(a, out));
    // Touching at an end counts.
    EXPECT_TRUE(a.intersectWith(line2d<float>(vector2d<float>(2, 0), vector2d<float>(2, 3)), out));
    EXPECT_EQ(out, vector2d<float>(2, 0));
}

TEST(line3dTest, ClosestPointsMatchReference)
{
    // Each row holds the start, the end, the point asked about and the expected closest point,
    // three numbers each.
    for (const auto& row : kClosestPoints) {
        const line3d<float> line(vectorFrom(row), vectorFrom(row + 3));
        EXPECT_TRUE(
            vectorsNear(line.getClosestPoint(vectorFrom(row + 6)), vectorFrom(row + 9), 1e-5f));
    }
    // A line of no length has no direction to project on, and a division by its length would be by
    // zero. The answer must be its single point.
    const line3d<float> point(vector3d<float>(1, 2, 3), vector3d<float>(1, 2, 3));
    EXPECT_EQ(point.getClosestPoint(vector3d<float>(9, 9, 9)), vector3d<float>(1, 2, 3));
}

TEST(triangle3dTest, LinesMatchReference)
{
    // Each row holds the three corners at 0 to 8, the line's start from 9, its direction from 12,
    // the flag for a hit inside at 15 and the meeting point with the plane from 16.
    for (const auto& row : kTriangleLines) {
        const triangle3d<float> triangle(vectorFrom(row), vectorFrom(row + 3), vectorFrom(row + 6));
        const vector3d<float> start = vectorFrom(row + 9);
        const vector3d<float> direction = vectorFrom(row + 12);
        const bool inside = row[15] != 0;
        vector3d<float> out;
        // The plane has no borders, so this must succeed even in rows whose point lies outside the
        // triangle. The flag applies to the checks after it.
        ASSERT_TRUE(triangle.getIntersectionOfPlaneWithLine(start, direction, out));
        EXPECT_TRUE(vectorsNear(out, vectorFrom(row + 16), 1e-4f));
        EXPECT_EQ(triangle.isPointInside(out), inside);
        // Both inside tests have to give the same answer for these rows.
        EXPECT_EQ(triangle.isPointInsideFast(out), inside);
        EXPECT_EQ(triangle.getIntersectionWithLine(start, direction, out), inside);

        // As a segment from the start to well past the plane.
        const line3d<float> segment(start, start + direction * 10.0f);
        // Growing the box from the start by the end gives the right corners whichever way the
        // segment runs.
        aabbox3d<float> segmentBox(segment.start);
        segmentBox.addInternalPoint(segment.end);
        // The caller supplies the squared length, the direction and the box, so they can be worked
        // out once and used for many triangles. All of them must belong to the segment passed in.
        EXPECT_EQ(triangle.getIntersectionWithLineSegment(segment, segment.getLengthSQ(), direction,
                                                          segmentBox, out),
                  inside);
    }
}

TEST(triangle3dTest, PlaneNormalOrientation)
{
    const triangle3d<float> triangle(vector3d<float>(0, 0, 0), vector3d<float>(1, 0, 0),
                                     vector3d<float>(0, 1, 0));
    // The same rule as for a plane from three points: (0, 1, 0) × (1, 0, 0) = (0, 0, -1).
    EXPECT_TRUE(vectorsNear(triangle.getPlane().Normal, vector3d<float>(0, 0, -1), 1e-7f));
    vector3d<float> out;
    // Parallel to the plane.
    EXPECT_FALSE(triangle.getIntersectionOfPlaneWithLine(vector3d<float>(0, 0, 1),
                                                         vector3d<float>(1, 1, 0), out));
    // The same line from either side meets the plane at the same point.
    ASSERT_TRUE(triangle.getIntersectionWithLine(vector3d<float>(0.2f, 0.2f, 3),
                                                 vector3d<float>(0, 0, -1), out));
    // From Z = 3 a step of -1 reaches the plane after 3.
    EXPECT_TRUE(vectorsNear(out, vector3d<float>(0.2f, 0.2f, 0), 1e-6f));
    ASSERT_TRUE(triangle.getIntersectionWithLine(vector3d<float>(0.2f, 0.2f, -3),
                                                 vector3d<float>(0, 0, 2), out));
    // From Z = -3 a step of 2 reaches the plane after 1.5, so the direction need not have length
    // 1, and a hit from behind counts too.
    EXPECT_TRUE(vectorsNear(out, vector3d<float>(0.2f, 0.2f, 0), 1e-6f));
}

TEST(triangle3dTest, SegmentThatStopsShortOrLiesBeyondTheBox)
{
    const triangle3d<float> triangle(vector3d<float>(0, 0, 0), vector3d<float>(1, 0, 0),
                                     vector3d<float>(0, 1, 0));
    vector3d<float> out;
    // The unit direction of both segments below, which run straight down.
    const vector3d<float> down(0, 0, -1);
    // Stops above the triangle.
    const line3d<float> shortSegment(vector3d<float>(0.2f, 0.2f, 3),
                                     vector3d<float>(0.2f, 0.2f, 1));
    // The box takes its lower corner first, and since the segment runs downwards that is its end.
    aabbox3d<float> box(shortSegment.end, shortSegment.start);
    // The endless line would hit the triangle at (0.2, 0.2, 0), 3 from the start, but the segment
    // is only 2 long.
    EXPECT_FALSE(triangle.getIntersectionWithLineSegment(shortSegment, shortSegment.getLengthSQ(),
                                                         down, box, out));
    // A segment box that all three corners lie beyond on X is rejected at once.
    const line3d<float> aside(vector3d<float>(5, 0.2f, 3), vector3d<float>(5, 0.2f, -3));
    // This segment does cross the plane Z = 0, but at X = 5, while the triangle reaches only to X
    // = 1.
    aabbox3d<float> asideBox(aside.end, aside.start);
    EXPECT_FALSE(
        triangle.getIntersectionWithLineSegment(aside, aside.getLengthSQ(), down, asideBox, out));
}

TEST(triangle3dTest, PointInsideTestsAndBox)
{
    const triangle3d<float> triangle(vector3d<float>(0, 0, 0), vector3d<float>(2, 0, 0),
                                     vector3d<float>(0, 2, 0));
    EXPECT_TRUE(triangle.isPointInside(vector3d<float>(0.5f, 0.5f, 0)));
    EXPECT_TRUE(triangle.isPointInside(vector3d<float>(1, 1, 0)));  // on the long edge
    EXPECT_TRUE(triangle.isPointInside(vector3d<float>(0, 0, 0)));  // a corner
    // On the long edge X + Y is 2; here it is 3, so the point lies beyond that edge.
    EXPECT_FALSE(triangle.isPointInside(vector3d<float>(1.5f, 1.5f, 0)));
    EXPECT_FALSE(triangle.isPointInside(vector3d<float>(-0.1f, 0.5f, 0)));
    // The fast test is asked only about points clear of the edges; the edge and corner points
    // above go to isPointInside alone.
    EXPECT_TRUE(triangle.isPointInsideFast(vector3d<float>(0.5f, 0.5f, 0)));
    EXPECT_FALSE(triangle.isPointInsideFast(vector3d<float>(1.5f, 1.5f, 0)));
    EXPECT_FALSE(triangle.isPointInsideFast(vector3d<float>(-0.1f, 0.5f, 0)));

    // The corners lie on the faces of a box with no height in Z, and that still counts as inside.
    EXPECT_TRUE(triangle.isTotalInsideBox(aabbox3d<float>(0, 0, 0, 2, 2, 0)));
    // The box ends at X = 1.9 and leaves out the corner (2, 0, 0). One corner outside is enough to
    // fail.
    EXPECT_FALSE(triangle.isTotalInsideBox(aabbox3d<float>(0, 0, 0, 1.9f, 2, 1)));
}

}  // namespace
