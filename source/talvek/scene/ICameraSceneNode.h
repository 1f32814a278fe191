// The interface of every camera: its projection and view matrices, target and up vector, the
// projection's values and the frustum the scene manager culls against. A camera forwards the
// input events it is given to its animators.
#pragma once

#include "talvek/IEventReceiver.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/scene/SViewFrustum.h"

namespace talvek {
namespace scene {

class ICameraSceneNode : public ISceneNode, public IEventReceiver {
public:
    // The rotation is Euler angles in radians.
    ICameraSceneNode(int id, const core::vector3d<float>& position,
                     const core::vector3d<float>& rotation, const core::vector3d<float>& scale)
        : ISceneNode(id, position, core::quaternion(rotation.X, rotation.Y, rotation.Z), scale)
    {
    }

    virtual void setProjectionMatrix(const core::CMatrix4<float>& projection,
                                     bool isOrthogonal) = 0;
    virtual const core::CMatrix4<float>& getProjectionMatrix() const = 0;
    virtual const core::CMatrix4<float>& getViewMatrix() const = 0;
    bool onEvent(const SEvent& event) override = 0;
    virtual void setTarget(const core::vector3d<float>& target) = 0;
    virtual const core::vector3d<float>& getTarget() const = 0;
    virtual const ISceneNode* getTargetNode() const { return nullptr; }
    virtual ISceneNode* getTargetNode() { return nullptr; }
    virtual void setUpVector(const core::vector3d<float>& up) = 0;
    virtual const core::vector3d<float>& getUpVector() const = 0;
    virtual float getNearValue() const = 0;
    virtual float getFarValue() const = 0;
    virtual float getAspectRatio() const = 0;
    virtual float getFOV() const = 0;
    virtual bool getFarToInifinity() = 0;
    virtual void setNearValue(float value) = 0;
    virtual void setFarValue(float value) = 0;
    virtual void setAspectRatio(float aspect) = 0;
    virtual void setFOV(float fovy) = 0;
    virtual void setFarToInifinity(bool infinite) = 0;
    virtual const SViewFrustum* getViewFrustum() const = 0;
    virtual void setInputReceiverEnabled(bool enabled) = 0;
    virtual bool isInputReceiverEnabled() const = 0;
    virtual bool isOrthogonal() const { return m_isOrthogonal; }

protected:
    bool m_isOrthogonal = false;
};

}  // namespace scene
}  // namespace talvek
