// Shows a skinned mesh: a Collada mesh node whose mesh is already in world space while skinning
// is on (its absolute transformation is then the identity) and drawn in its bind pose with the
// node's transform times the bind shape matrix while it is off. Its box is the mesh's, already
// in world space. Culled by that box against the view frustum.
//
// Created with one reference for the creator; holds one on its mesh. Renderer thread only.
#pragma once

#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/CSceneNode.h"
#include "talvek/collada/ISkinnedMesh.h"

namespace talvek {
namespace collada {

class CSkinnedMeshSceneNode : public CMeshSceneNode {
public:
    CSkinnedMeshSceneNode(const boost::intrusive_ptr<ISkinnedMesh>& mesh, const SNode* record,
                          int id, const core::vector3d<float>& position,
                          const core::quaternion& rotation, const core::vector3d<float>& scale);

    const core::CMatrix4<float>& getAbsoluteTransformation() const override;
    const core::aabbox3d<float>& getTransformedBoundingBox() const override
    {
        return getBoundingBox();
    }
    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_COLLADA_SKINNED_MESH; }
    void setIsSkinningEnabled(bool on);

private:
    ISkinnedMesh* skinnedMesh() const;

    mutable core::CMatrix4<float> m_transform;
};

}  // namespace collada
}  // namespace talvek
