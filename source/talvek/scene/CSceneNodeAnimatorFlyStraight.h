// Moves its node along a segment in a given time, once (then it rests at the end) or over and
// over. The node is not held. Renderer thread only.
#pragma once

#include "talvek/core/vector3d.h"
#include "talvek/scene/ISceneNodeAnimator.h"

namespace talvek {
namespace scene {

class CSceneNodeAnimatorFlyStraight : public ISceneNodeAnimator {
public:
    CSceneNodeAnimatorFlyStraight(const core::vector3d<float>& start,
                                  const core::vector3d<float>& end, unsigned timeForWay, bool loop,
                                  unsigned startTime);

    void animateNode(ISceneNode* node, unsigned timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FLY_STRAIGHT; }
    // "Start", "End", "TimeForWay", "Loop".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    const core::vector3d<float>& getStart() const { return m_start; }
    const core::vector3d<float>& getEnd() const { return m_end; }
    unsigned getTimeForWay() const { return m_timeForWay; }
    bool getLoop() const { return m_loop; }
    unsigned getStartTime() const { return m_startTime; }

private:
    void recalculate();

    core::vector3d<float> m_start;
    core::vector3d<float> m_end;
    core::vector3d<float> m_direction;
    float m_wayLength = 0;
    float m_timeFactor = 0;
    unsigned m_startTime;
    unsigned m_timeForWay;
    bool m_loop;
};

}  // namespace scene
}  // namespace talvek
