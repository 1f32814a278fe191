// A first-person camera driver: key actions move, strafe and jump the camera, the cursor turns
// it. It acts only on camera nodes and takes its input through the event interface.
//
// Created with one reference for the creator. Renderer thread only.
#pragma once

#include "talvek/scene/ISceneNodeAnimator.h"

namespace talvek {
namespace scene {

// One key of a first-person key map: the action (0 forward, 1 backward, 2 strafe along the side
// vector, 3 strafe against it, 4 jump) and the host key code that drives it.
struct SKeyMap {
    int Action;
    int KeyCode;
};

class ISceneNodeAnimatorCameraFPS : public ISceneNodeAnimator {
public:
    // Units per millisecond.
    virtual float getMoveSpeed() const = 0;
    virtual void setMoveSpeed(float moveSpeed) = 0;
    // Degrees per unit of relative cursor offset.
    virtual float getRotateSpeed() const = 0;
    virtual void setRotateSpeed(float rotateSpeed) = 0;
    // Replaces the map with the entries whose action is known, in order.
    virtual void setKeyMap(const SKeyMap* map, unsigned count) = 0;
    virtual void setVerticalMovement(bool allow) = 0;
};

}  // namespace scene
}  // namespace talvek
