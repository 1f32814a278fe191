// A modelling-tool camera driver: with the mouse buttons it orbits, pans and zooms the camera
// around its target. It acts only on camera nodes and takes its input through the event
// interface.
//
// Created with one reference for the creator. Renderer thread only.
#pragma once

#include "talvek/scene/ISceneNodeAnimator.h"

namespace talvek {
namespace scene {

class ISceneNodeAnimatorCameraMaya : public ISceneNodeAnimator {
public:
    // Units per unit of relative cursor travel.
    virtual float getMoveSpeed() const = 0;
    virtual void setMoveSpeed(float moveSpeed) = 0;
    // Degrees per unit of relative cursor travel.
    virtual float getRotateSpeed() const = 0;
    virtual void setRotateSpeed(float rotateSpeed) = 0;
    virtual float getZoomSpeed() const = 0;
    virtual void setZoomSpeed(float zoomSpeed) = 0;
};

}  // namespace scene
}  // namespace talvek
