// Geometric questions asked of the scene: where a segment first hits a selector's triangles,
// where a sliding ellipsoid ends up, which world line lies under a screen point and which screen
// point shows a world point, and which node's bounding box a ray picks. The scene manager owns
// the one instance; everything runs on the renderer thread, one query at a time.
#pragma once

#include "talvek/IReferenceCounted.h"
#include "talvek/core/line3d.h"
#include "talvek/core/position2d.h"
#include "talvek/core/triangle3d.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace scene {

class ICameraSceneNode;
class ISceneNode;
class ITriangleSelector;

class ISceneCollisionManager : public virtual IReferenceCounted {
public:
    ~ISceneCollisionManager() override = default;

    // The nearest hit of the segment with the selector's triangles; the outputs are written
    // only when there is one.
    virtual bool getCollisionPoint(const core::line3d<float>& ray, ITriangleSelector* selector,
                                   core::vector3d<float>& outIntersection,
                                   core::triangle3d<float>& outTriangle) = 0;

    // The centre of an ellipsoid that wants to move by `velocity` and then by `gravity`, sliding
    // along the selector's triangles. `outFalling` tells whether the gravity pass touched
    // nothing; `outTriangle` is the last triangle hit, in world space.
    virtual core::vector3d<float> getCollisionResultPosition(
        ITriangleSelector* selector, const core::vector3d<float>& ellipsoidPosition,
        const core::vector3d<float>& ellipsoidRadius, const core::vector3d<float>& velocity,
        core::triangle3d<float>& outTriangle, bool& outFalling, float slidingSpeed,
        const core::vector3d<float>& gravity) = 0;

    // The segment from the camera to its far plane under a screen position (null camera: the
    // active one); the zero segment when there is none.
    virtual core::line3d<float> getRayFromScreenCoordinates(const core::position2d<int>& pos,
                                                            ICameraSceneNode* camera) = 0;

    // The screen position of a world point (null camera: the active one); (-1000, -1000)
    // without a camera, (-10000, -10000) behind it.
    virtual core::position2d<int>
    getScreenCoordinatesFrom3DPosition(const core::vector3d<float>& position,
                                       ICameraSceneNode* camera) = 0;

    // Picking by bounding boxes: nodes whose id shares a bit with `idBitMask` (0: any), debug
    // objects left out when `noDebugObjects`; null when nothing is picked.
    virtual ISceneNode* getSceneNodeFromScreenCoordinatesBB(const core::position2d<int>& pos,
                                                            int idBitMask, bool noDebugObjects) = 0;
    virtual ISceneNode* getSceneNodeFromRayBB(const core::line3d<float>& ray, int idBitMask,
                                              bool noDebugObjects, ISceneNode* root) = 0;
    virtual ISceneNode* getSceneNodeFromCameraBB(ICameraSceneNode* camera, int idBitMask,
                                                 bool noDebugObjects) = 0;
};

}  // namespace scene
}  // namespace talvek
