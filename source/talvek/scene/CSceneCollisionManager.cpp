/*
 * Answers geometric queries for a scene: where a segment meets triangles, where a moving ellipsoid
 * ends up as it slides along them, how screen positions map to rays and back, and which node's
 * bounding box a ray picks. The sliding query divides space by the radii so that the ellipsoid
 * becomes a unit sphere, runs a velocity pass and then a gravity pass, and multiplies the result
 * back. Both triangle queries fill the same m_triangles scratch array, so one must finish before
 * another starts. Screen picking builds a ray first and then walks the node tree with it.
 */
#include "talvek/scene/CSceneCollisionManager.h"

#include <cmath>
#include <limits>

#include "talvek/core/CMatrix4.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/scene/ITriangleSelector.h"
#include "talvek/scene/SViewFrustum.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

namespace {

using V3 = core::vector3d<float>;

// Start value for nearest-distance searches, so that the first finite candidate below it wins.
constexpr float kFarAway = std::numeric_limits<float>::max();

bool isFinite(const V3& v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

bool allBelow(float a, float b, float c, float bound)
{
    return a < bound && b < bound && c < bound;
}

bool allAbove(float a, float b, float c, float bound)
{
    return a > bound && b > bound && c > bound;
}

// True when, on some axis, the whole triangle lies strictly outside the box.
bool isOutsideBox(const core::triangle3d<float>& t, const core::aabbox3d<float>& box)
{
    // A cheap rejection only: false does not prove an overlap, because a slanted triangle can pass
    // a box corner without being fully beyond one face. Touching a face counts as not outside.
    return allBelow(t.pointA.X, t.pointB.X, t.pointC.X, box.MinEdge.X) ||
           allAbove(t.pointA.X, t.pointB.X, t.pointC.X, box.MaxEdge.X) ||
           allBelow(t.pointA.Y, t.pointB.Y, t.pointC.Y, box.MinEdge.Y) ||
           allAbove(t.pointA.Y, t.pointB.Y, t.pointC.Y, box.MaxEdge.Y) ||
           allBelow(t.pointA.Z, t.pointB.Z, t.pointC.Z, box.MinEdge.Z) ||
           allAbove(t.pointA.Z, t.pointB.Z, t.pointC.Z, box.MaxEdge.Z);
}

// The ends may come in any order, since the box starts as the point a and is then widened to take
// in b.
core::aabbox3d<float> boxOf(const V3& a, const V3& b)
{
    core::aabbox3d<float> box(a);
    box.addInternalPoint(b);
    return box;
}

// A screen coordinate from a projected value: huge values (a point next to the camera plane)
// are held within a range whose orientation turns cannot overflow; NaN is off screen.
int toScreen(float value)
{
    // Converting a float that does not fit in an int is undefined behaviour, so NaN and large
    // values have to be caught before the cast. The limit of 1.0e9 is exact in a float and fits in
    // an int.
    constexpr float kLimit = 1.0e9f;
    if (std::isnan(value))
        return -10000;
    if (value > kLimit)
        return static_cast<int>(kLimit);
    if (value < -kLimit)
        return -static_cast<int>(kLimit);
    return static_cast<int>(value);
}

}  // namespace

CSceneCollisionManager::CSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver)
    : m_manager(manager), m_driver(driver)
{
    // The driver may be null. The reference taken here is given back in the destructor, and the
    // two screen conversions test the pointer before they use it.
    if (m_driver)
        m_driver->grab();
}

CSceneCollisionManager::~CSceneCollisionManager()
{
    if (m_driver)
        m_driver->drop();
}

// Takes the triangles near the segment from the selector, intersects each with the infinite line
// and keeps the hit closest to ray.start. The out parameters are written only when a hit is found.
bool CSceneCollisionManager::getCollisionPoint(const core::line3d<float>& ray,
                                               ITriangleSelector* selector,
                                               core::vector3d<float>& outIntersection,
                                               core::triangle3d<float>& outTriangle)
{
    if (!selector)
        return false;
    const int total = selector->getTriangleCount();
    // The array only grows here, so it can be longer than this selector needs and hold entries
    // from an earlier query. Only the first count entries may be read.
    if (total > 0 && m_triangles.size() < static_cast<size_t>(total))
        m_triangles.resize(static_cast<size_t>(total));

    const core::aabbox3d<float> box = boxOf(ray.start, ray.end);
    int count = 0;
    selector->getTriangles(m_triangles.data(), static_cast<int>(m_triangles.size()), count, box,
                           nullptr);
    if (count < 0)
        count = 0;
    // The count comes from the selector, so it is held to the array size to keep the loop inside
    // the storage.
    if (static_cast<size_t>(count) > m_triangles.size())
        count = static_cast<int>(m_triangles.size());

    const V3 direction = ray.getVector().normalize();
    const float lengthSq = ray.getLengthSQ();
    float nearest = kFarAway;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        const core::triangle3d<float>& triangle = m_triangles[static_cast<size_t>(i)];
        if (isOutsideBox(triangle, box))
            continue;
        // A triangle whose corners are all farther than the best hit is not worth the plane
        // intersection; its interior may still be nearer, which is accepted.
        if (!(triangle.pointA.getDistanceFromSQ(ray.start) < nearest ||
              triangle.pointB.getDistanceFromSQ(ray.start) < nearest ||
              triangle.pointC.getDistanceFromSQ(ray.start) < nearest))
            continue;
        V3 point;
        if (!triangle.getIntersectionWithLine(ray.start, direction, point))
            continue;
        const float toStart = point.getDistanceFromSQ(ray.start);
        const float toEnd = point.getDistanceFromSQ(ray.end);
        // The point lies on the infinite line, and it is between the ends only if it is nearer to
        // both of them than the segment is long. For a segment from 0 to 10, a point at 12 fails
        // with 144 against 100 from the start, and one at -1 fails with 121 from the end. Hits
        // exactly on an end are excluded, and a zero-length ray never hits.
        if (toStart < lengthSq && toEnd < lengthSq && toStart < nearest) {
            outTriangle = triangle;
            outIntersection = point;
            found = true;
            nearest = toStart;
        }
    }
    return found;
}

core::vector3d<float> CSceneCollisionManager::getCollisionResultPosition(
    ITriangleSelector* selector, const core::vector3d<float>& ellipsoidPosition,
    const core::vector3d<float>& ellipsoidRadius, const core::vector3d<float>& velocity,
    core::triangle3d<float>& outTriangle, bool& outFalling, float slidingSpeed,
    const core::vector3d<float>& gravity)
{
    if (!selector || ellipsoidRadius.X == 0 || ellipsoidRadius.Y == 0 || ellipsoidRadius.Z == 0)
        return ellipsoidPosition;
    // Non-finite input would carry NaN into the caller's position for good: it is refused as a
    // zero radius is, and so is a result that overflowed.
    if (!isFinite(ellipsoidPosition) || !isFinite(ellipsoidRadius) || !isFinite(velocity) ||
        !isFinite(gravity) || !std::isfinite(slidingSpeed))
        return ellipsoidPosition;
    // The collision works on copies, so a refused result leaves the caller's triangle and falling
    // flag as they were.
    core::triangle3d<float> triangle = outTriangle;
    bool falling = outFalling;
    const V3 result = collideEllipsoidWithWorld(selector, ellipsoidPosition, ellipsoidRadius,
                                                velocity, slidingSpeed, gravity, triangle, falling);
    if (!isFinite(result))
        return ellipsoidPosition;
    outTriangle = triangle;
    outFalling = falling;
    return result;
}

// Converts to ellipsoid space, runs the velocity pass and, if gravity is not zero, a second pass
// that starts where the first ended. The zero-radius test protects the divisions below. Without
// gravity, outFalling is false.
core::vector3d<float> CSceneCollisionManager::collideEllipsoidWithWorld(
    ITriangleSelector* selector, const core::vector3d<float>& position,
    const core::vector3d<float>& radius, const core::vector3d<float>& velocity, float slidingSpeed,
    const core::vector3d<float>& gravity, core::triangle3d<float>& outTriangle, bool& outFalling)
{
    if (!selector || radius.X == 0 || radius.Y == 0 || radius.Z == 0)
        return position;

    SCollisionData colData;
    colData.eRadius = radius;
    colData.R3Position = position;
    colData.R3Velocity = velocity;
    colData.nearestDistance = kFarAway;
    colData.selector = selector;
    colData.slidingSpeed = slidingSpeed;
    colData.triangleHits = 0;

    V3 finalPos = collideWithWorld(0, colData, position / radius, velocity / radius, false);
    outFalling = false;

    if (gravity.X != 0 || gravity.Y != 0 || gravity.Z != 0) {
        // The sweep box is built from R3Position and R3Velocity, so both must describe the gravity
        // pass before it starts. Clearing the counter makes outFalling depend on gravity hits
        // alone.
        colData.R3Position = finalPos * radius;
        colData.R3Velocity = gravity;
        colData.triangleHits = 0;
        // A short move settles where it first touches, so a resting object does not creep down
        // a slope under gravity alone.
        const bool stopAfterFirstHit = velocity.getLengthSQ() < 1.0f;
        finalPos = collideWithWorld(0, colData, finalPos, gravity / radius, stopAfterFirstHit);
        outFalling = colData.triangleHits == 0;
    }

    // The stored triangle is in ellipsoid space, hence the multiplication by the radii. With no
    // counted hit, outTriangle keeps the value it came in with.
    if (colData.triangleHits > 0) {
        outTriangle = colData.intersectionTriangle;
        outTriangle.pointA *= radius;
        outTriangle.pointB *= radius;
        outTriangle.pointC *= radius;
    }
    return finalPos * radius;
}

// Performs one step of a pass: it finds the nearest contact along vel, moves up to it, bends the
// remaining movement along the contact plane and calls itself with that. Positions and movements
// are in ellipsoid space, and the returned value is the new centre there.
core::vector3d<float> CSceneCollisionManager::collideWithWorld(int recursionDepth,
                                                               SCollisionData& colData,
                                                               core::vector3d<float> pos,
                                                               core::vector3d<float> vel,
                                                               bool stopAfterFirstHit)
{
    // Depths 0 to 5 run, so a pass has at most six steps. Movement still left after that is
    // dropped, which ends the recursion in a corner where slides keep producing new contacts.
    if (recursionDepth > 5)
        return pos;

    // These fields belong to one step and must be reset before the triangles are tested, or a
    // contact from the previous step would compete with the new ones. triangleHits is left alone
    // because it counts over the whole pass.
    colData.velocity = vel;
    colData.normalizedVelocity = vel;
    colData.normalizedVelocity.normalize();
    colData.basePoint = pos;
    colData.foundCollision = false;
    colData.nearestDistance = kFarAway;

    // The same world-space box for every step of a pass: the whole pass's sweep.
    core::aabbox3d<float> box = boxOf(colData.R3Position, colData.R3Position + colData.R3Velocity);
    // The box so far holds only the path of the centre. Widening it by the radii takes in
    // triangles that the surface reaches but the centre does not.
    box.MinEdge -= colData.eRadius;
    box.MaxEdge += colData.eRadius;

    const int total = colData.selector->getTriangleCount();
    m_triangles.resize(total > 0 ? static_cast<size_t>(total) : 0);

    core::CMatrix4<float> scale(core::EM4CONST_IDENTITY);
    // The diagonal scales by one over each radius, so the selector hands back triangles in
    // ellipsoid space while the box stays in world space.
    scale[0] = 1.0f / colData.eRadius.X;
    scale[5] = 1.0f / colData.eRadius.Y;
    scale[10] = 1.0f / colData.eRadius.Z;

    int count = 0;
    colData.selector->getTriangles(m_triangles.data(), static_cast<int>(m_triangles.size()), count,
                                   box, &scale);
    if (count < 0)
        count = 0;
    if (static_cast<size_t>(count) > m_triangles.size())
        count = static_cast<int>(m_triangles.size());
    for (int i = 0; i < count; ++i)
        testTriangleIntersection(&colData, m_triangles[static_cast<size_t>(i)]);

    if (!colData.foundCollision)
        return pos + vel;

    const V3 destinationPoint = pos + vel;
    V3 newBasePoint = pos;
    // Stops slidingSpeed short of the contact, a gap measured in ellipsoid space. With vel
    // (0,-2,0), nearestDistance 0.5 and slidingSpeed 0.1, the centre moves down 0.4 and the
    // contact point is raised by 0.1. Shifting both by the same amount keeps the direction between
    // them, which becomes the slide normal. When the contact is closer than the gap, the centre
    // stays where it is.
    if (colData.nearestDistance >= colData.slidingSpeed) {
        V3 v = vel;
        v.normalize();
        v *= colData.nearestDistance - colData.slidingSpeed;
        newBasePoint = colData.basePoint + v;
        v.normalize();
        colData.intersectionPoint -= v * colData.slidingSpeed;
    }
    if (stopAfterFirstHit)
        return newBasePoint;

    // Slide along the plane through the touching point that faces the new centre.
    const V3 slidePlaneOrigin = colData.intersectionPoint;
    V3 slidePlaneNormal = newBasePoint - colData.intersectionPoint;
    slidePlaneNormal.normalize();
    // Drops the unreached destination onto the slide plane. With the contact at (0,0,0), the
    // centre at (0,1,0) and the destination at (2,-1,0), the normal is (0,1,0), distance is -1 and
    // the new destination is (2,0,0), so only the sideways movement is left.
    const float distance = slidePlaneNormal.dotProduct(destinationPoint) -
                           slidePlaneNormal.dotProduct(slidePlaneOrigin);
    const V3 newDestinationPoint = destinationPoint - slidePlaneNormal * distance;
    const V3 newVelocityVector = newDestinationPoint - colData.intersectionPoint;
    // A remainder shorter than the gap is not worth another step, so the pass ends here.
    if (newVelocityVector.getLength() < colData.slidingSpeed)
        return newBasePoint;
    return collideWithWorld(recursionDepth + 1, colData, newBasePoint, newVelocityVector,
                            stopAfterFirstHit);
}

// Sweeps the unit sphere along colData's velocity against one triangle, trying the face first and
// then corners and edges. It returns true only if the contact is nearer than those already
// recorded in this step, and then stores it in colData.
bool CSceneCollisionManager::testTriangleIntersection(SCollisionData* colData,
                                                      const core::triangle3d<float>& triangle)
{
    const V3& a = triangle.pointA;
    const V3& b = triangle.pointB;
    const V3& c = triangle.pointC;
    // The front face is the side (B - A) x (C - A) points to: a floor that holds a falling
    // ellipsoid has that normal pointing up.
    V3 normal = (b - a).crossProduct(c - a);
    normal.normalize();
    const float planeD = -normal.dotProduct(a);

    // Movement that goes along the normal leaves the front face, so such a triangle cannot block.
    // Movement parallel to the plane goes on to the tests below.
    if (normal.dotProduct(colData->normalizedVelocity) > 0)
        return false;

    const V3& velocity = colData->velocity;
    const V3& base = colData->basePoint;
    float t1;
    float t0;
    bool embeddedInPlane = false;
    const float signedDistToTrianglePlane = normal.dotProduct(base) + planeD;
    const float normalDotVelocity = normal.dotProduct(velocity);

    // Parallel movement would divide by almost zero below. The sphere's distance to the plane then
    // stays the same: at 1 or more it cannot cut the plane, and under 1 it overlaps it for the
    // whole step, so only corners and edges are tested.
    if (std::fabs(normalDotVelocity) <= 0.000001f) {
        if (std::fabs(signedDistToTrianglePlane) >= 1.0f)
            return false;
        embeddedInPlane = true;
        t0 = 0.0f;
        t1 = 1.0f;
    } else {
        // Fractions of the step at which the centre is 1 behind and 1 in front of the plane. With
        // distance 3 and normalDotVelocity -4 they are 1 and 0.5, so after the swap the sphere
        // first touches at 0.5 and has passed through at 1.
        t0 = (-1.0f - signedDistToTrianglePlane) / normalDotVelocity;
        t1 = (1.0f - signedDistToTrianglePlane) / normalDotVelocity;
        if (t0 > t1) {
            const float swap = t1;
            t1 = t0;
            t0 = swap;
        }
        // NaN fails both tests and is clamped below: it can never pass the inside test.
        if (t0 > 1.0f || t1 < 0.0f)
            return false;
        if (t0 < 0.0f)
            t0 = 0.0f;
        if (t0 > 1.0f)
            t0 = 1.0f;
    }

    V3 collisionPoint;
    bool foundCollision = false;
    float t = 1.0f;

    if (!embeddedInPlane) {
        // base - normal is the point of the sphere that meets the plane first when it comes from
        // the front. Moved on by t0, it is the touching point.
        const V3 planeIntersectionPoint = (base - normal) + velocity * t0;
        const V3 e1 = b - a;
        const V3 e2 = c - a;
        const float aa = e1.dotProduct(e1);
        const float k = e1.dotProduct(e2);
        const float cc = e2.dotProduct(e2);
        const V3 vp = planeIntersectionPoint - a;
        const float d = vp.dotProduct(e1);
        const float e = vp.dotProduct(e2);
        // Barycentric test without a division: x and y are the weights along e1 and e2, scaled by
        // aa * cc - k * k, and z is negative while their sum is below that factor. For e1 (1,0,0),
        // e2 (0,1,0) and vp (0.25,0.25,0), x and y are 0.25 and z is -0.5, so the point is inside.
        const float x = d * cc - e * k;
        const float y = e * aa - d * k;
        const float z = x + y - (aa * cc - k * k);
        if (std::signbit(z) && !std::signbit(x) && !std::signbit(y)) {
            foundCollision = true;
            t = t0;
            collisionPoint = planeIntersectionPoint;
        }
    }

    // A hit inside the face is the first contact with this triangle, so corners and edges matter
    // only when the face was missed.
    if (!foundCollision) {
        const float velocitySqaredLength = velocity.getLengthSQ();
        float newT;
        const V3* corners[3] = {&a, &b, &c};
        for (const V3* p : corners) {
            // Solves for the time at which the centre is exactly 1 away from the corner. With base
            // (0,0,0), velocity (0,-4,0) and corner (0,-3,0), the terms are 16, -24 and 8, the
            // roots are 0.5 and 1, and the sphere touches after half the step.
            const float qa = velocitySqaredLength;
            const float qb = 2.0f * velocity.dotProduct(base - *p);
            const float qc = (*p - base).getLengthSQ() - 1.0f;
            if (getLowestRoot(qa, qb, qc, 1.0f, &newT)) {
                t = newT;
                foundCollision = true;
                collisionPoint = *p;
                break;
            }
        }

        const V3* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
        for (const auto& edge : edges) {
            const V3& p1 = *edge[0];
            const V3& p2 = *edge[1];
            const V3 edgeVector = p2 - p1;
            const V3 baseToVertex = p1 - base;
            const float edgeSqaredLength = edgeVector.getLengthSQ();
            const float edgeDotVelocity = edgeVector.dotProduct(velocity);
            const float edgeDotBaseToVertex = edgeVector.dotProduct(baseToVertex);
            // Solves for the time at which the centre is 1 away from the infinite line through the
            // edge. A zero-length edge, or one parallel to the movement, gives qa = 0, which
            // getLowestRoot refuses, so the division by edgeSqaredLength is not reached for a
            // zero-length edge.
            const float qa =
                edgeSqaredLength * -velocitySqaredLength + edgeDotVelocity * edgeDotVelocity;
            const float qb = edgeSqaredLength * (2.0f * velocity.dotProduct(baseToVertex)) -
                             2.0f * edgeDotVelocity * edgeDotBaseToVertex;
            const float qc = edgeSqaredLength * (1.0f - baseToVertex.getLengthSQ()) +
                             edgeDotBaseToVertex * edgeDotBaseToVertex;
            // Passing t as the upper bound lets an edge replace a corner or another edge only if
            // it is touched earlier.
            if (getLowestRoot(qa, qb, qc, t, &newT)) {
                // f is the place of the contact along the edge, and outside 0 to 1 the line is
                // touched beyond its ends. For an edge from (0,0,0) to (4,0,0), base (1,3,0) and
                // velocity (0,-4,0), f is 4 / 16 = 0.25 and the contact is (1,0,0).
                const float f = (edgeDotVelocity * newT - edgeDotBaseToVertex) / edgeSqaredLength;
                if (f >= 0.0f && f <= 1.0f) {
                    t = newT;
                    foundCollision = true;
                    collisionPoint = p1 + edgeVector * f;
                }
            }
        }
    }

    if (foundCollision) {
        const float distToCollision = t * velocity.getLength();
        // The strict comparison keeps the first of several equally near triangles. triangleHits
        // rises with each improvement, so it shows whether anything was hit, not how many
        // triangles were touched.
        if (!colData->foundCollision || distToCollision < colData->nearestDistance) {
            colData->nearestDistance = distToCollision;
            colData->intersectionPoint = collisionPoint;
            colData->foundCollision = true;
            colData->intersectionTriangle = triangle;
            ++colData->triangleHits;
            return true;
        }
    }
    return false;
}

bool CSceneCollisionManager::getLowestRoot(float a, float b, float c, float maxR, float* root)
{
    const float determinant = b * b - 4.0f * a * c;
    // Also refuses NaN; with a = 0 both roots would divide by zero.
    if (!(determinant >= 0.0f) || a == 0.0f)
        return false;
    const float sqrtD = std::sqrt(determinant);
    // A negative a, as the edge equation gives, puts the roots in the opposite order, hence the
    // swap.
    float r1 = (-b - sqrtD) / (2.0f * a);
    float r2 = (-b + sqrtD) / (2.0f * a);
    if (r1 > r2) {
        const float swap = r2;
        r2 = r1;
        r1 = swap;
    }
    if (r1 > 0 && r1 < maxR) {
        *root = r1;
        return true;
    }
    // Reached when the smaller root is not usable, as for a sphere that already overlaps: a = 4, b
    // = 0, c = -1 gives -0.5 and 0.5, and 0.5 is returned. On failure *root is not written.
    if (r2 > 0 && r2 < maxR) {
        *root = r2;
        return true;
    }
    return false;
}

core::line3d<float>
CSceneCollisionManager::getRayFromScreenCoordinates(const core::position2d<int>& pos,
                                                    ICameraSceneNode* camera)
{
    // This zero-length line is the failure result, and getSceneNodeFromScreenCoordinatesBB
    // recognises it by its equal ends.
    core::line3d<float> ln(V3(0, 0, 0), V3(0, 0, 0));
    if (!m_manager || !m_driver)
        return ln;
    // The orientation turns subtract from the view port size: keep them clear of overflow.
    constexpr int kLimit = 1000000000;
    int x = pos.X < -kLimit ? -kLimit : (pos.X > kLimit ? kLimit : pos.X);
    int y = pos.Y < -kLimit ? -kLimit : (pos.Y > kLimit ? kLimit : pos.Y);
    m_driver->Orientation3D_ScreenPos2Internal(x, y);
    if (!camera)
        camera = m_manager->getActiveCamera();
    if (!camera)
        return ln;
    const core::rect<int>& viewPort = m_driver->getViewport();
    const int width = viewPort.getWidth();
    const int height = viewPort.getHeight();
    // No view port: no screen position maps into the frustum.
    if (width == 0 || height == 0)
        return ln;

    const SViewFrustum* f = camera->getViewFrustum();
    if (!f)
        return ln;
    V3 farLeftUp;
    V3 farRightUp;
    V3 farLeftDown;
    // Three corners of the far plane are enough: the two edges that leave the upper left one span
    // the whole rectangle.
    f->Planes[SViewFrustum::VF_FAR].getIntersectionWithPlanes(
        f->Planes[SViewFrustum::VF_TOP], f->Planes[SViewFrustum::VF_LEFT], farLeftUp);
    f->Planes[SViewFrustum::VF_FAR].getIntersectionWithPlanes(
        f->Planes[SViewFrustum::VF_TOP], f->Planes[SViewFrustum::VF_RIGHT], farRightUp);
    f->Planes[SViewFrustum::VF_FAR].getIntersectionWithPlanes(
        f->Planes[SViewFrustum::VF_BOTTOM], f->Planes[SViewFrustum::VF_LEFT], farLeftDown);
    const V3 leftToRight = farRightUp - farLeftUp;
    const V3 upToDown = farLeftDown - farLeftUp;

    // Position as a fraction of the view port: x = 200 in a width of 800 gives 0.25, a quarter of
    // the way from left to right on the far plane.
    const float dx = static_cast<float>(x) / static_cast<float>(width);
    const float dy = static_cast<float>(y) / static_cast<float>(height);

    // Orthogonal rays are parallel, so the start has to shift with the screen position, and 0.5
    // stands for the centre. In perspective all rays leave from the camera position.
    if (camera->isOrthogonal())
        ln.start = f->CameraPosition + leftToRight * (dx - 0.5f) + upToDown * (dy - 0.5f);
    else
        ln.start = f->CameraPosition;
    ln.end = farLeftUp + leftToRight * dx + upToDown * dy;
    return ln;
}

// Projects a world position through the camera and scales it to the view port. It returns -1000 on
// both axes when the manager, driver or camera is missing, and -10000 for a point behind the
// camera or a NaN result. Other points are not clipped, so the result can lie outside the view
// port.
core::position2d<int>
CSceneCollisionManager::getScreenCoordinatesFrom3DPosition(const core::vector3d<float>& position,
                                                           ICameraSceneNode* camera)
{
    if (!m_manager || !m_driver)
        return core::position2d<int>(-1000, -1000);
    if (!camera)
        camera = m_manager->getActiveCamera();
    if (!camera)
        return core::position2d<int>(-1000, -1000);

    const core::rect<int>& viewPort = m_driver->getViewport();
    const int halfWidth = viewPort.getWidth() / 2;
    const int halfHeight = viewPort.getHeight() / 2;

    core::CMatrix4<float> trans = camera->getProjectionMatrix();
    trans *= camera->getViewMatrix();
    float transformedPos[4] = {position.X, position.Y, position.Z, 1.0f};
    trans.multiplyWith1x4Matrix(transformedPos);

    if (transformedPos[3] < 0)
        return core::position2d<int>(-10000, -10000);
    // The perspective divide, with a zero w treated as 1 to avoid dividing by it.
    const float zDiv = transformedPos[3] == 0.0f ? 1.0f : 1.0f / transformedPos[3];

    // Adding 0.5 before the floor rounds to the nearest pixel. With halfWidth 400, projected x 1
    // and w 2, sx is 200.5 and the screen x is 400 + 200 = 600. Y is subtracted instead because it
    // grows downwards on the screen.
    const float sx = static_cast<float>(halfWidth) * transformedPos[0] * zDiv + 0.5f;
    const float sy = static_cast<float>(halfHeight) * transformedPos[1] * zDiv + 0.5f;
    if (std::isnan(sx) || std::isnan(sy))
        return core::position2d<int>(-10000, -10000);
    int x = toScreen(static_cast<float>(halfWidth) + std::floor(sx));
    int y = toScreen(static_cast<float>(halfHeight) - std::floor(sy));
    m_driver->Orientation3D_Internal2ScreenPos(x, y);
    return core::position2d<int>(x, y);
}

ISceneNode*
CSceneCollisionManager::getSceneNodeFromScreenCoordinatesBB(const core::position2d<int>& pos,
                                                            int idBitMask, bool noDebugObjects)
{
    const core::line3d<float> ln = getRayFromScreenCoordinates(pos, nullptr);
    if (ln.start == ln.end)
        return nullptr;
    return getSceneNodeFromRayBB(ln, idBitMask, noDebugObjects, nullptr);
}

ISceneNode* CSceneCollisionManager::getSceneNodeFromRayBB(const core::line3d<float>& ray,
                                                          int idBitMask, bool noDebugObjects,
                                                          ISceneNode* root)
{
    ISceneNode* best = nullptr;
    float bestDistance = kFarAway;
    // A null root means the whole scene. The starting node itself is never a candidate, since only
    // its descendants are tested.
    if (!root && m_manager)
        root = m_manager->getRootSceneNode();
    if (!root)
        return nullptr;
    getPickedNodeBB(root, ray, idBitMask, noDebugObjects, bestDistance, best);
    return best;
}

ISceneNode* CSceneCollisionManager::getSceneNodeFromCameraBB(ICameraSceneNode* camera,
                                                             int idBitMask, bool noDebugObjects)
{
    if (!camera)
        return nullptr;
    const V3 start = camera->getAbsolutePosition();
    V3 direction = camera->getTarget() - start;
    // Normalising makes the ray length depend on the far value alone, not on how far away the
    // target is.
    direction.normalize();
    const V3 end = start + direction * camera->getFarValue();
    return getSceneNodeFromRayBB(core::line3d<float>(start, end), idBitMask, noDebugObjects,
                                 nullptr);
}

// Walks the tree depth first and passes the best distance and node down by reference, so all
// branches compete for one result.
void CSceneCollisionManager::getPickedNodeBB(ISceneNode* root, const core::line3d<float>& ray,
                                             int bits, bool noDebugObjects, float& outBestDistance,
                                             ISceneNode*& outBestNode)
{
    for (const ISceneNode& constChild : root->getChildren()) {
        ISceneNode* current = const_cast<ISceneNode*>(&constChild);
        // Skipping here also skips the children, so a hidden node hides its whole subtree. A node
        // turned down by the debug or ID filter still has its children searched.
        if (!current->isVisible())
            continue;
        if ((!noDebugObjects || !current->isDebugObject()) &&
            (bits == 0 || (current->getID() & bits) != 0)) {
            core::CMatrix4<float> inverse;
            // A node that cannot be inverted (a zero scale) shows nothing, nor does its subtree.
            if (!current->getAbsoluteTransformation().getInverse(inverse))
                continue;
            core::line3d<float> line;
            // The segment is brought into the node's own space, where its bounding box can be
            // tested without being transformed.
            inverse.transformVect(line.start, ray.start);
            inverse.transformVect(line.end, ray.end);
            const core::aabbox3d<float>& box = current->getBoundingBox();
            float t0;
            float t1;
            if (box.intersectsWithSegment(line, t0, t1)) {
                V3 edges[8];
                box.getEdges(edges);
                // Nodes are ranked by the squared distance to the farthest box corner, not by
                // where the ray enters. For thin boxes along a ray from 0, one from 1 to 50 scores
                // about 2500 and one from 10 to 12 about 144, so the small one is picked over the
                // large one around it.
                float distance = 0.0f;
                for (const V3& corner : edges) {
                    const float d = corner.getDistanceFromSQ(line.start);
                    if (d > distance)
                        distance = d;
                }
                if (distance < outBestDistance) {
                    outBestNode = current;
                    outBestDistance = distance;
                }
            }
        }
        getPickedNodeBB(current, ray, bits, noDebugObjects, outBestDistance, outBestNode);
    }
}

}  // namespace scene
}  // namespace talvek
