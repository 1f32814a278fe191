// Screen positions of 3D points and collision responses against triangle sources. The collision
// subsystem fills these in; until then a point is off screen and nothing is in the way.
#pragma once

#include "talvek/IReferenceCounted.h"
#include "talvek/core/position2d.h"
#include "talvek/core/triangle3d.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace video {
class IVideoDriver;
}

namespace scene {

class CSceneManager;
class ICameraSceneNode;
class ITriangleSelector;

class ISceneCollisionManager : public virtual IReferenceCounted {
public:
    ~ISceneCollisionManager() override = default;

    virtual core::position2d<int>
    getScreenCoordinatesFrom3DPosition(const core::vector3d<float>& position,
                                       ICameraSceneNode* camera) = 0;
    virtual core::vector3d<float> getCollisionResultPosition(
        ITriangleSelector* world, const core::vector3d<float>& ellipsoidPosition,
        const core::vector3d<float>& ellipsoidRadius, const core::vector3d<float>& velocity,
        core::triangle3d<float>& triangleOut, bool& outFalling, float slidingSpeed,
        const core::vector3d<float>& gravity) = 0;
};

class CSceneCollisionManager : public ISceneCollisionManager {
public:
    // Neither is held: the manager owns this object.
    CSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver)
        : m_manager(manager), m_driver(driver)
    {
    }

    // (-10000, -10000): off every screen.
    core::position2d<int> getScreenCoordinatesFrom3DPosition(const core::vector3d<float>&,
                                                             ICameraSceneNode*) override
    {
        return core::position2d<int>(-10000, -10000);
    }
    // Where the ellipsoid is, not falling.
    core::vector3d<float> getCollisionResultPosition(ITriangleSelector*,
                                                     const core::vector3d<float>& ellipsoidPosition,
                                                     const core::vector3d<float>&,
                                                     const core::vector3d<float>&,
                                                     core::triangle3d<float>&, bool& outFalling,
                                                     float, const core::vector3d<float>&) override
    {
        outFalling = false;
        return ellipsoidPosition;
    }

    CSceneManager* getSceneManager() const { return m_manager; }
    video::IVideoDriver* getVideoDriver() const { return m_driver; }

private:
    CSceneManager* m_manager;
    video::IVideoDriver* m_driver;
};

}  // namespace scene
}  // namespace talvek
