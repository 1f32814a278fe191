#include "talvek/scene/CDummyTransformationSceneNode.h"

#include "talvek/TalvekAlloc.h"

namespace talvek {
namespace scene {

CDummyTransformationSceneNode::CDummyTransformationSceneNode(int id)
    : IDummyTransformationSceneNode(id, core::vector3d<float>(0, 0, 0),
                                    core::quaternion(0, 0, 0, 1), core::vector3d<float>(1, 1, 1))
{
    setAutomaticCulling(EAC_OFF);
}

void CDummyTransformationSceneNode::setRelativeTransformationMatrix(
    const core::CMatrix4<float>& matrix)
{
    m_matrix = matrix;
    ISceneNode::setRelativeTransformation(matrix);
    // The node's matrix is rebuilt from position, rotation and scale, as every node's, not
    // copied: a sheared or mirrored matrix places it by what those three can hold.
    setScale(getScale());
}

ISceneNode* CDummyTransformationSceneNode::clone()
{
    CDummyTransformationSceneNode* copy =
        new (memory::EMH_DEFAULT) CDummyTransformationSceneNode(getID());
    copy->cloneMembers(this);
    copy->m_matrix = m_matrix;
    copy->m_box = m_box;
    return copy;
}

}  // namespace scene
}  // namespace talvek
