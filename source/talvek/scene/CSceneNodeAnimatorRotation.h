// Turns its node steadily: every 10 ms add one rotation step to the node's rotation, which is
// then brought back to unit length so that the node never scales or skews. The node is not
// held. Renderer thread only.
#pragma once

#include "talvek/core/quaternion.h"
#include "talvek/scene/ISceneNodeAnimator.h"

namespace talvek {
namespace scene {

class CSceneNodeAnimatorRotation : public ISceneNodeAnimator {
public:
    CSceneNodeAnimatorRotation(unsigned startTime, const core::quaternion& rotation);

    void animateNode(ISceneNode* node, unsigned timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_ROTATION; }
    // "Rotation".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    const core::quaternion& getRotation() const { return m_rotation; }
    unsigned getLastTime() const { return m_lastTime; }

private:
    core::quaternion m_rotation;
    unsigned m_lastTime;
};

}  // namespace scene
}  // namespace talvek
