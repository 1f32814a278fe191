#include "talvek/scene/CEmptySceneNode.h"

#include "talvek/TalvekAlloc.h"

namespace talvek {
namespace scene {

CEmptySceneNode::CEmptySceneNode(int id)
    : ISceneNode(id, core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1),
                 core::vector3d<float>(1, 1, 1))
{
    setAutomaticCulling(EAC_OFF);
}

ISceneNode* CEmptySceneNode::clone()
{
    CEmptySceneNode* copy = new (memory::EMH_DEFAULT) CEmptySceneNode(getID());
    copy->cloneMembers(this);
    copy->m_box = m_box;
    return copy;
}

}  // namespace scene
}  // namespace talvek
