// An animator that keeps its node out of the triangles of a world selector: each step it takes
// the node's movement since the last step, adds gravity (which grows while the node falls) and
// lets the scene collision manager slide an ellipsoid around the node along that way. A camera's
// target moves along with it.
//
// Renderer thread only; the node is not held, the world is.
#pragma once

#include "talvek/core/vector3d.h"
#include "talvek/scene/ISceneNodeAnimator.h"

namespace talvek {
namespace scene {

class ITriangleSelector;

class ISceneNodeAnimatorCollisionResponse : public ISceneNodeAnimator {
public:
    ~ISceneNodeAnimatorCollisionResponse() override = default;

    // Whether the last collision query left the ellipsoid without ground under it.
    virtual bool isFalling() const = 0;
    virtual void setEllipsoidRadius(const core::vector3d<float>& radius) = 0;
    virtual core::vector3d<float> getEllipsoidRadius() const = 0;
    // Per millisecond, stored as given.
    virtual void setGravity(const core::vector3d<float>& gravity) = 0;
    virtual core::vector3d<float> getGravity() const = 0;
    // From the node's position to the ellipsoid's centre.
    virtual void setEllipsoidTranslation(const core::vector3d<float>& translation) = 0;
    virtual core::vector3d<float> getEllipsoidTranslation() const = 0;
    // Held; null turns the animator off. Falling stops and the clocks restart.
    virtual void setWorld(ITriangleSelector* world) = 0;
    virtual ITriangleSelector* getWorld() const = 0;
    // Not held; its position becomes the start of the next movement.
    virtual void setNode(ISceneNode* node) = 0;
    virtual ISceneNode* getNode() const = 0;
    virtual void setSlidingSpeed(float speed) = 0;
    virtual float getSlidingSpeed() const = 0;
};

}  // namespace scene
}  // namespace talvek
