// The static mesh of the Collada runtime: one engine mesh buffer per buffer record of a mesh, each
// with the material and attribute map the scene gives it, and the box the records give. A record
// the engine's mesh buffer cannot draw (it has logged why) leaves its index without a buffer:
// getMeshBuffer answers null there and the node skips it. Clones share the buffers, materials and
// maps, each holding them once more, but set their materials apart.
//
// Starts without references (the creator takes the first). Renderer thread only.
#pragma once

#include "talvek/collada/IMesh.h"
#include "talvek/scene/SMeshBufferList.h"

namespace talvek {
namespace collada {

struct SBufferConfig;
struct SGeometry;
struct SMesh;

class CMesh : public IMesh {
public:
    // Named `name`; the mesh's buffers (cached in its records) are made with the configurations.
    CMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const char* name,
          SMesh& mesh, const SBufferConfig& vertexConfig, const SBufferConfig& indexConfig);
    // The mesh of a geometry of the database's file, named after it; without buffers (logged)
    // when the geometry has no readable mesh.
    CMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const SGeometry& geometry,
          const SBufferConfig& vertexConfig, const SBufferConfig& indexConfig);
    ~CMesh() override;

    // Without a name.
    boost::intrusive_ptr<scene::IMesh> clone() const override;
    unsigned getMeshBufferCount() const override;
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(unsigned i) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(unsigned i) const override;
    void setMaterial(
        unsigned i, const boost::intrusive_ptr<video::CMaterial>& material,
        const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return m_boundingBox; }
    void setBoundingBox(const core::aabbox3d<float>& box) override { m_boundingBox = box; }
    E_MESH_TYPE getType() const override { return EMT_MESH; }

private:
    // A copy sharing the buffers of `other`, unnamed.
    explicit CMesh(const CMesh& other);
    void build(video::IVideoDriver* driver, SMesh& mesh, const SBufferConfig& vertexConfig,
               const SBufferConfig& indexConfig);

    scene::SMeshBufferList m_buffers;
    core::aabbox3d<float> m_boundingBox;
};

}  // namespace collada
}  // namespace talvek
