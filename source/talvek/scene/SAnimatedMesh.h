// An animated mesh made of plain meshes, one a frame; the mesh cache wraps loaded and generated
// meshes in one of these. Clones share the frames.
#pragma once

#include <vector>

#include "talvek/core/SAllocator.h"
#include "talvek/scene/IAnimatedMesh.h"

namespace talvek {
namespace scene {

class SAnimatedMesh : public IAnimatedMesh {
public:
    // A null mesh gives an animated mesh without frames.
    explicit SAnimatedMesh(const boost::intrusive_ptr<IMesh>& mesh = nullptr,
                           E_ANIMATED_MESH_TYPE type = EAMT_UNKNOWN);
    ~SAnimatedMesh() override;

    unsigned getFrameCount() const override;
    boost::intrusive_ptr<IMesh> getMesh(int frame, int detailLevel, int startFrameLoop,
                                        int endFrameLoop) override;
    E_ANIMATED_MESH_TYPE getMeshType() const override { return m_type; }

    boost::intrusive_ptr<IMesh> clone() const override;
    unsigned getMeshBufferCount() const override;
    boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(unsigned i) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(unsigned i) const override;
    void setMaterial(
        unsigned i, const boost::intrusive_ptr<video::CMaterial>& material,
        const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return m_boundingBox; }
    void setBoundingBox(const core::aabbox3d<float>& box) override { m_boundingBox = box; }

    // A null mesh is ignored.
    void addMesh(const boost::intrusive_ptr<IMesh>& mesh);
    // The box around every frame's box; all zero without frames.
    void recalculateBoundingBox();

private:
    using MeshVector =
        std::vector<boost::intrusive_ptr<IMesh>, core::SAllocator<boost::intrusive_ptr<IMesh>>>;

    core::aabbox3d<float> m_boundingBox{-1, -1, -1, 1, 1, 1};
    MeshVector m_meshes;
    E_ANIMATED_MESH_TYPE m_type;
};

}  // namespace scene
}  // namespace talvek
