/*
 * Gives the scene a transformation that fits the state of the skinned mesh, and passes the
 * skinning switch on to that mesh. The state is read from the mesh on each call, so the node keeps
 * no flag that could disagree with it.
 */
#include "talvek/collada/CSkinnedMeshSceneNode.h"

namespace talvek {
namespace collada {

CSkinnedMeshSceneNode::CSkinnedMeshSceneNode(const boost::intrusive_ptr<ISkinnedMesh>& mesh,
                                             const SNode* record, int id,
                                             const core::vector3d<float>& position,
                                             const core::quaternion& rotation,
                                             const core::vector3d<float>& scale)
    : CMeshSceneNode(mesh, record, id, position, rotation, scale)
{
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

ISkinnedMesh* CSkinnedMeshSceneNode::skinnedMesh() const
{
    // The constructor takes only skinned meshes.
    return static_cast<ISkinnedMesh*>(getMesh().get());
}

const core::CMatrix4<float>& CSkinnedMeshSceneNode::getAbsoluteTransformation() const
{
    const ISkinnedMesh* mesh = skinnedMesh();
    // A node without a mesh gets the identity too. The result lives in m_transform, so a reference
    // from an earlier call changes with the next one.
    if (!mesh || mesh->isSkinningEnabled() || mesh->isBufferPrepared(0))
        m_transform = core::CMatrix4<float>();
    else
        m_transform = mesh->getTransform(CMeshSceneNode::getAbsoluteTransformation());
    return m_transform;
}

void CSkinnedMeshSceneNode::setIsSkinningEnabled(bool on)
{
    if (ISkinnedMesh* mesh = skinnedMesh())
        mesh->setIsSkinningEnabled(on);
}

}  // namespace collada
}  // namespace talvek
