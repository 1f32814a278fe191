/*
 * Turns a view-projection matrix into six outward planes and a bounding box, and culls boxes
 * against them. setFrom fills the planes and then rebuilds the box, which also takes in
 * CameraPosition, so the position has to be current before that call. setTransformState refreshes
 * derived matrices only and leaves the planes and the box as they were.
 */
#include "talvek/scene/SViewFrustum.h"

namespace talvek {
namespace scene {

namespace {

void setPlane(core::plane3d<float>& plane, float a, float b, float c, float d)
{
    plane.Normal.set(a, b, c);
    plane.D = d;
    const float length = plane.Normal.getLength();
    // A degenerate matrix gives a zero normal: the plane stays unscaled rather than NaN.
    if (length == 0)
        return;
    // Inside points satisfy a*x + b*y + c*z + d >= 0, so the negative factor turns the normal
    // outward. For (0, 0, 2, 4) it is -0.5, giving normal (0, 0, -1) and D -2: the origin is
    // inside.
    const float factor = -1.0f / length;
    plane.Normal *= factor;
    plane.D *= factor;
}

// The box corner furthest against the plane's normal is outside: the whole box is.
bool isBoxOutside(const core::plane3d<float>& plane, const core::aabbox3d<float>& box)
{
    const core::vector3d<float> corner(plane.Normal.X >= 0 ? box.MinEdge.X : box.MaxEdge.X,
                                       plane.Normal.Y >= 0 ? box.MinEdge.Y : box.MaxEdge.Y,
                                       plane.Normal.Z >= 0 ? box.MinEdge.Z : box.MaxEdge.Z);
    return plane.Normal.dotProduct(corner) + plane.D > 0;
}

}  // namespace

void SViewFrustum::setFrom(const core::CMatrix4<float>& m)
{
    setPlane(Planes[VF_LEFT], m[3] + m[0], m[7] + m[4], m[11] + m[8], m[15] + m[12]);
    setPlane(Planes[VF_RIGHT], m[3] - m[0], m[7] - m[4], m[11] - m[8], m[15] - m[12]);
    setPlane(Planes[VF_BOTTOM], m[3] + m[1], m[7] + m[5], m[11] + m[9], m[15] + m[13]);
    setPlane(Planes[VF_TOP], m[3] - m[1], m[7] - m[5], m[11] - m[9], m[15] - m[13]);
    setPlane(Planes[VF_FAR], m[3] - m[2], m[7] - m[6], m[11] - m[10], m[15] - m[14]);
    // Clip z >= 0 alone, without the w row used by the other five: this fits projections whose
    // depth starts at 0, not at -1.
    setPlane(Planes[VF_NEAR], m[2], m[6], m[10], m[14]);
    recalculateBoundingBox();
}

void SViewFrustum::recalculateBoundingBox()
{
    BoundingBox.reset(CameraPosition);
    const core::plane3d<float>& far = Planes[VF_FAR];
    const E_PLANE corners[4][2] = {
        {VF_TOP, VF_LEFT}, {VF_TOP, VF_RIGHT}, {VF_BOTTOM, VF_LEFT}, {VF_BOTTOM, VF_RIGHT}};
    for (const auto& pair : corners) {
        core::vector3d<float> corner;
        // Parallel planes (a far plane at infinity) have no corner to take in.
        if (far.getIntersectionWithPlanes(Planes[pair[0]], Planes[pair[1]], corner))
            BoundingBox.addInternalPoint(corner);
    }
}

void SViewFrustum::setTransformState(E_TRANSFORMATION_STATE state)
{
    switch (state) {
    case ETS_VIEW:
        Matrices[M_VIEW_PROJECTION].setbyproduct(Matrices[M_PROJECTION], Matrices[M_VIEW]);
        if (!Matrices[M_VIEW].getInverse(Matrices[M_VIEW_INVERSE]))
            Matrices[M_VIEW_INVERSE].makeIdentity();
        break;
    case ETS_WORLD:
        // Uses the stored view-projection, so after a view or projection change ETS_VIEW has to
        // come first.
        Matrices[M_VIEW_PROJECTION_WORLD].setbyproduct(Matrices[M_VIEW_PROJECTION],
                                                       Matrices[M_WORLD]);
        break;
    default:
        break;
    }
}

bool SViewFrustum::intersects(const core::aabbox3d<float>& box) const
{
    if (!box.intersectsWithBox(BoundingBox))
        return false;
    for (const core::plane3d<float>& plane : Planes) {
        if (isBoxOutside(plane, box))
            return false;
    }
    // Conservative: a box near a frustum edge can lie outside without being wholly beyond one
    // plane, and still counts as visible.
    return true;
}

// Boxes above, below or in front of the near plane can pass, so the caller does the bounding box
// test itself.
bool SViewFrustum::intersectsWithoutBoxTest3(const core::aabbox3d<float>& box) const
{
    return !isBoxOutside(Planes[VF_LEFT], box) && !isBoxOutside(Planes[VF_RIGHT], box) &&
           !isBoxOutside(Planes[VF_FAR], box);
}

}  // namespace scene
}  // namespace talvek
