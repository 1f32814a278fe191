// Moves its node along a closed Hermite spline through a list of points, `speed` points per
// second from the start time; after the last point it runs on to the first. The node is not
// held. Renderer thread only.
#pragma once

#include <vector>

#include "talvek/core/SAllocator.h"
#include "talvek/core/vector3d.h"
#include "talvek/scene/ISceneNodeAnimator.h"

namespace talvek {
namespace scene {

class CSceneNodeAnimatorFollowSpline : public ISceneNodeAnimator {
public:
    using Points = std::vector<core::vector3d<float>, core::SAllocator<core::vector3d<float>>>;

    CSceneNodeAnimatorFollowSpline(unsigned startTime, const Points& points, float speed,
                                   float tightness);

    void animateNode(ISceneNode* node, unsigned timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FOLLOW_SPLINE; }
    // "Speed", "Tightness", then "Point" followed by the character of code 1, 2, ... for each
    // point; the extended options add one (0, 0, 0) entry for an editor to fill.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    // Replaces the point list with the numbered points found; with the extended options up to
    // two trailing (0, 0, 0) entries are dropped as long as more than two points remain.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    const Points& getPoints() const { return m_points; }
    float getSpeed() const { return m_speed; }
    float getTightness() const { return m_tightness; }
    unsigned getStartTime() const { return m_startTime; }

private:
    Points m_points;
    float m_speed;
    float m_tightness;
    unsigned m_startTime;
};

}  // namespace scene
}  // namespace talvek
