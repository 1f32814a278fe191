// Shows a static mesh: registers in the solid pass for its opaque buffers and in the transparent
// pass for its blending ones (a buffer blends when the first pass of its material's current
// technique enables blending), and in each pass draws only that pass's buffers. While the scene
// is compiled it registers once and draws every buffer. Without a mesh it registers and draws
// nothing and has the empty box at the origin.
//
// Created with one reference for the creator; holds one on its mesh. Renderer thread only.
#pragma once

#include "talvek/scene/IMeshSceneNode.h"

namespace talvek {
namespace scene {

class CMeshSceneNode : public IMeshSceneNode {
public:
    // Culled by its box against the view frustum.
    CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, int id,
                   const core::vector3d<float>& position, const core::quaternion& rotation,
                   const core::vector3d<float>& scale);
    ~CMeshSceneNode() override;

    // The base attributes, then "Mesh": the mesh cache's name of the mesh, or "".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    // A "Mesh" name other than the current mesh's loads that mesh (frame 0) through the scene
    // manager; a name that loads nothing keeps the mesh. Then the base attributes.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3d<float>& getBoundingBox() const override;
    // The mesh's; null without a mesh or past its buffer count.
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    unsigned getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_MESH; }
    // Without parent, showing a clone of the mesh (sharing its buffers).
    ISceneNode* clone() override;

    void setMesh(const boost::intrusive_ptr<IMesh>& mesh) override;
    boost::intrusive_ptr<IMesh> getMesh() const override { return m_mesh; }

private:
    // The cache's name of the mesh; "" when it is not cached.
    const char* getMeshName() const;

    boost::intrusive_ptr<IMesh> m_mesh;
};

}  // namespace scene
}  // namespace talvek
