// Shows a Collada mesh buffer by buffer: each buffer that has a material registers on its own,
// in the transparent pass when the first pass of its material's current technique blends and in
// the solid pass otherwise, with its index + 1 as the render data, after the mesh has been asked
// to prepare it. The mesh of a node never changes.
//
// Created with one reference for the creator; holds one on its mesh. The node record is not
// owned: it lives in the document. Renderer thread only.
#pragma once

#include "talvek/collada/IMesh.h"
#include "talvek/scene/IMeshSceneNode.h"
#include "talvek/scene/SceneTypes.h"

namespace talvek {
namespace collada {

struct SNode;

constexpr scene::E_SCENE_NODE_TYPE ESNT_COLLADA_MESH =
    static_cast<scene::E_SCENE_NODE_TYPE>(scene::makeSceneNodeType('d', 'a', 'e', 'm'));

class CMeshSceneNode : public scene::IMeshSceneNode {
public:
    // Culled by its box against the view frustum. `record` may be null.
    CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, const SNode* record, int id,
                   const core::vector3d<float>& position, const core::quaternion& rotation,
                   const core::vector3d<float>& scale);
    ~CMeshSceneNode() override;

    bool onRegisterSceneNode() override;
    // The node and then, while the node is visible, its mesh.
    void onAnimate(unsigned timeMs) override;
    void render(void* renderData) override;
    // The vertex count of the streams of the buffer the render data names; 0 for none.
    int getRenderVertexCount(void* renderData) const override;
    const core::aabbox3d<float>& getBoundingBox() const override;
    // The record's id, else the mesh's name.
    const char* getUID() const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    unsigned getMaterialCount() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_COLLADA_MESH; }

    // Does nothing: the mesh of a node never changes.
    void setMesh(const boost::intrusive_ptr<scene::IMesh>& mesh) override;
    boost::intrusive_ptr<scene::IMesh> getMesh() const override { return m_mesh; }

private:
    // The buffer the render data names, with its index; null for 0 or past the count.
    boost::intrusive_ptr<scene::CMeshBuffer> bufferOf(void* renderData, unsigned& index) const;

    const SNode* m_record;
    boost::intrusive_ptr<IMesh> m_mesh;
};

}  // namespace collada
}  // namespace talvek
