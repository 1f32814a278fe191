// Draws nothing and is never culled: a transformation for its children. The matrix it is given
// sets its position, rotation (from the basis rows made unit length) and scale, from which its
// own matrices come as for every node; the matrix itself is only kept and handed back.
//
// Created with one reference for the creator. Renderer thread only.
#pragma once

#include "talvek/scene/IDummyTransformationSceneNode.h"

namespace talvek {
namespace scene {

class CDummyTransformationSceneNode : public IDummyTransformationSceneNode {
public:
    // At the origin, unrotated, unit scale, with the identity matrix.
    explicit CDummyTransformationSceneNode(int id);

    void render(void* renderData) override { (void)renderData; }
    const core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_DUMMY_TRANSFORMATION; }
    // Without parent; the clonable children and animators come along.
    ISceneNode* clone() override;

    core::CMatrix4<float>& getRelativeTransformationMatrix() override { return m_matrix; }
    void setRelativeTransformationMatrix(const core::CMatrix4<float>& matrix) override;

private:
    core::CMatrix4<float> m_matrix;
    core::aabbox3d<float> m_box{-1, -1, -1, 1, 1, 1};
};

}  // namespace scene
}  // namespace talvek
