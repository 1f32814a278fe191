// The smallest concrete node: draws nothing and only groups its children.
#pragma once

#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace scene {

class CEmptySceneNode : public ISceneNode {
public:
    // At the origin, unrotated, unit scale, never culled.
    explicit CEmptySceneNode(int id);
    // Placed as given, never culled.
    CEmptySceneNode(int id, const core::vector3d<float>& position, const core::quaternion& rotation,
                    const core::vector3d<float>& scale);

    void render(void* renderData) override { (void)renderData; }
    const core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_EMPTY; }
    // Without parent; the clonable children and animators come along.
    ISceneNode* clone() override;

private:
    core::aabbox3d<float> m_box{-1, -1, -1, 1, 1, 1};
};

}  // namespace scene
}  // namespace talvek
