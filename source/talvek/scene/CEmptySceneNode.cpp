/*
 * A plain scene node whose short constructor supplies the default placement to the full one, and
 * whose clone takes over the shared node state and the box.
 */
#include "talvek/scene/CEmptySceneNode.h"

#include "talvek/TalvekAlloc.h"

namespace talvek {
namespace scene {

CEmptySceneNode::CEmptySceneNode(int id)
    : CEmptySceneNode(id, core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1),
                      core::vector3d<float>(1, 1, 1))
{
}

CEmptySceneNode::CEmptySceneNode(int id, const core::vector3d<float>& position,
                                 const core::quaternion& rotation,
                                 const core::vector3d<float>& scale)
    : ISceneNode(id, position, rotation, scale)
{
    // Stands in the constructor the other delegates to, so culling starts off either way.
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
