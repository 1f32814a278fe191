// The plain mesh: a list of buffers with their materials and attribute maps, and a box that
// recalculateBoundingBox makes from the buffers' vertices. Clones share the buffers.
#pragma once

#include "talvek/scene/IMesh.h"
#include "talvek/scene/SMeshBufferList.h"

namespace talvek {
namespace scene {

class CMesh : public IMesh {
public:
    CMesh();
    ~CMesh() override;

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

    // A null buffer is ignored.
    void addMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                       const boost::intrusive_ptr<video::CMaterial>& material,
                       const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map);
    void clear();
    // The box around every buffer's vertex range; the empty box (all zero) without buffers.
    void recalculateBoundingBox();

private:
    SMeshBufferList m_buffers;
    core::aabbox3d<float> m_boundingBox{-1, -1, -1, 1, 1, 1};
};

}  // namespace scene
}  // namespace talvek
