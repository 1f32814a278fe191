// Moves its node around a circle as a pure function of the time: the angle grows by `speed`
// radians per millisecond from the start time. The node is not held. Renderer thread only.
#pragma once

#include "talvek/core/vector3d.h"
#include "talvek/scene/ISceneNodeAnimator.h"

namespace talvek {
namespace scene {

class CSceneNodeAnimatorFlyCircle : public ISceneNodeAnimator {
public:
    // `direction` is the circle's normal; it is normalized.
    CSceneNodeAnimatorFlyCircle(unsigned startTime, const core::vector3d<float>& centre,
                                float radius, float speed, const core::vector3d<float>& direction);

    void animateNode(ISceneNode* node, unsigned timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FLY_CIRCLE; }
    // "Center", "Radius", "Speed", "Direction".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    // A (near) zero direction becomes (0, 1, 0); the start time becomes 0.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    const core::vector3d<float>& getCentre() const { return m_centre; }
    const core::vector3d<float>& getDirection() const { return m_direction; }
    float getRadius() const { return m_radius; }
    float getSpeed() const { return m_speed; }
    unsigned getStartTime() const { return m_startTime; }
    // The two unit vectors spanning the circle's plane.
    const core::vector3d<float>& getU() const { return m_vecU; }
    const core::vector3d<float>& getV() const { return m_vecV; }

private:
    void init();

    core::vector3d<float> m_centre;
    core::vector3d<float> m_direction;
    core::vector3d<float> m_vecU;
    core::vector3d<float> m_vecV;
    float m_radius;
    float m_speed;
    unsigned m_startTime;
};

}  // namespace scene
}  // namespace talvek
