// A scene node that draws nothing and carries a transformation for the children below it.
#pragma once

#include "talvek/core/CMatrix4.h"
#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace scene {

class IDummyTransformationSceneNode : public ISceneNode {
public:
    using ISceneNode::ISceneNode;

    // The matrix last given; writing into it moves nothing.
    virtual core::CMatrix4<float>& getRelativeTransformationMatrix() = 0;
    // Places the node by the matrix's translation, rotation and scale.
    virtual void setRelativeTransformationMatrix(const core::CMatrix4<float>& matrix) = 0;
};

}  // namespace scene
}  // namespace talvek
