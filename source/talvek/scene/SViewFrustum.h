// The view frustum a camera keeps for culling: six planes made from the view-projection matrix
// (a point is outside a plane when Normal·p + D > 0), the box around the camera position and the
// four far corners, and the camera's matrices.
#pragma once

#include "talvek/core/CMatrix4.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/plane3d.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace scene {

enum E_TRANSFORMATION_STATE { ETS_VIEW = 0, ETS_WORLD = 1, ETS_PROJECTION = 2 };

struct SViewFrustum {
    enum E_PLANE { VF_FAR = 0, VF_NEAR, VF_LEFT, VF_RIGHT, VF_BOTTOM, VF_TOP, VF_PLANE_COUNT };
    enum E_MATRIX {
        M_VIEW = 0,
        M_WORLD,
        M_PROJECTION,
        // Projection times view.
        M_VIEW_PROJECTION,
        M_VIEW_INVERSE,
        // View-projection times world.
        M_VIEW_PROJECTION_WORLD,
        M_COUNT
    };

    // Planes from the view-projection matrix, normals outward and unit length, then the box.
    void setFrom(const core::CMatrix4<float>& viewProjection);
    // The camera position and the four far corners.
    void recalculateBoundingBox();
    // ETS_VIEW: view-projection and inverse view; ETS_WORLD: view-projection-world; others
    // change nothing.
    void setTransformState(E_TRANSFORMATION_STATE state);
    // The box test, then every plane against the box corner furthest inside it.
    bool intersects(const core::aabbox3d<float>& box) const;
    // Only the far, left and right planes, without the box test.
    bool intersectsWithoutBoxTest3(const core::aabbox3d<float>& box) const;

    core::vector3d<float> CameraPosition{0, 0, 0};
    core::plane3d<float> Planes[VF_PLANE_COUNT];
    core::aabbox3d<float> BoundingBox{-1, -1, -1, 1, 1, 1};
    core::CMatrix4<float> Matrices[M_COUNT];
};

}  // namespace scene
}  // namespace talvek
