// The scene manager's collision manager: segment hits and the sliding ellipsoid over triangle
// selectors, screen rays and projections through a camera and the driver's view port, and
// bounding-box picking. Created and held by the scene manager (which it does not hold); holds one
// reference to the driver. Renderer thread only: the scratch array serves one query at a time.
// Nothing is logged; bad input gives the unchanged centre, no hit or no node.
#pragma once

#include <vector>

#include "talvek/core/SAllocator.h"
#include "talvek/scene/ISceneCollisionManager.h"

namespace talvek {
namespace video {
class IVideoDriver;
}

namespace scene {

class CSceneManager;

class CSceneCollisionManager : public ISceneCollisionManager {
public:
    CSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver);
    ~CSceneCollisionManager() override;

    bool getCollisionPoint(const core::line3d<float>& ray, ITriangleSelector* selector,
                           core::vector3d<float>& outIntersection,
                           core::triangle3d<float>& outTriangle) override;
    core::vector3d<float> getCollisionResultPosition(ITriangleSelector* selector,
                                                     const core::vector3d<float>& ellipsoidPosition,
                                                     const core::vector3d<float>& ellipsoidRadius,
                                                     const core::vector3d<float>& velocity,
                                                     core::triangle3d<float>& outTriangle,
                                                     bool& outFalling, float slidingSpeed,
                                                     const core::vector3d<float>& gravity) override;
    core::line3d<float> getRayFromScreenCoordinates(const core::position2d<int>& pos,
                                                    ICameraSceneNode* camera) override;
    core::position2d<int> getScreenCoordinatesFrom3DPosition(const core::vector3d<float>& position,
                                                             ICameraSceneNode* camera) override;
    ISceneNode* getSceneNodeFromScreenCoordinatesBB(const core::position2d<int>& pos, int idBitMask,
                                                    bool noDebugObjects) override;
    ISceneNode* getSceneNodeFromRayBB(const core::line3d<float>& ray, int idBitMask,
                                      bool noDebugObjects, ISceneNode* root) override;
    ISceneNode* getSceneNodeFromCameraBB(ICameraSceneNode* camera, int idBitMask,
                                         bool noDebugObjects) override;

    CSceneManager* getSceneManager() const { return m_manager; }
    video::IVideoDriver* getVideoDriver() const { return m_driver; }

    // The state of one sliding collision. Ellipsoid space is world space divided by the radii.
    struct SCollisionData {
        core::vector3d<float> eRadius;
        core::vector3d<float> R3Velocity;  // world-space movement of the current pass
        core::vector3d<float> R3Position;  // world-space centre at the start of the pass
        core::vector3d<float> velocity;    // ellipsoid-space movement of the current step
        core::vector3d<float> normalizedVelocity;
        core::vector3d<float> basePoint;  // ellipsoid-space centre at the start of the step
        bool foundCollision = false;
        float nearestDistance = 0;
        core::vector3d<float> intersectionPoint;
        core::triangle3d<float> intersectionTriangle;
        int triangleHits = 0;  // how often in this pass a triangle became a step's nearest hit
        float slidingSpeed = 0;
        ITriangleSelector* selector = nullptr;
    };

    // a r^2 + b r + c = 0: the smallest root strictly between 0 and maxR.
    static bool getLowestRoot(float a, float b, float c, float maxR, float* root);

private:
    using TriangleArray =
        std::vector<core::triangle3d<float>, core::SAllocator<core::triangle3d<float>>>;

    void getPickedNodeBB(ISceneNode* root, const core::line3d<float>& ray, int bits,
                         bool noDebugObjects, float& outBestDistance, ISceneNode*& outBestNode);
    core::vector3d<float>
    collideEllipsoidWithWorld(ITriangleSelector* selector, const core::vector3d<float>& position,
                              const core::vector3d<float>& radius,
                              const core::vector3d<float>& velocity, float slidingSpeed,
                              const core::vector3d<float>& gravity,
                              core::triangle3d<float>& outTriangle, bool& outFalling);
    core::vector3d<float> collideWithWorld(int recursionDepth, SCollisionData& colData,
                                           core::vector3d<float> pos, core::vector3d<float> vel,
                                           bool stopAfterFirstHit);
    static bool testTriangleIntersection(SCollisionData* colData,
                                         const core::triangle3d<float>& triangle);

    CSceneManager* m_manager;
    video::IVideoDriver* m_driver;
    TriangleArray m_triangles;
};

}  // namespace scene
}  // namespace talvek
