#include "talvek/scene/CMesh.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/scene/CMeshBuffer.h"

namespace talvek {
namespace scene {

CMesh::CMesh() = default;
CMesh::~CMesh() = default;

boost::intrusive_ptr<IMesh> CMesh::clone() const
{
    CMesh* copy = new (memory::EMH_DEFAULT) CMesh();
    copy->m_buffers = m_buffers;
    copy->m_boundingBox = m_boundingBox;
    return copy;
}

unsigned CMesh::getMeshBufferCount() const
{
    return static_cast<unsigned>(m_buffers.size());
}

boost::intrusive_ptr<CMeshBuffer> CMesh::getMeshBuffer(unsigned i) const
{
    return i < m_buffers.size() ? m_buffers[i].MeshBuffer : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CMesh::getMaterial(unsigned i) const
{
    return i < m_buffers.size() ? m_buffers[i].Material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
CMesh::getMaterialVertexAttributeMap(unsigned i) const
{
    return i < m_buffers.size() ? m_buffers[i].AttributeMap : nullptr;
}

void CMesh::setMaterial(
    unsigned i, const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    if (i >= m_buffers.size())
        return;
    m_buffers[i].Material = material;
    m_buffers[i].AttributeMap = attributeMap;
}

void CMesh::addMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                          const boost::intrusive_ptr<video::CMaterial>& material,
                          const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    if (buffer)
        m_buffers.push_back(SBuffer{buffer, material, map});
}

void CMesh::clear()
{
    m_buffers.clear();
}

void CMesh::recalculateBoundingBox()
{
    if (m_buffers.empty()) {
        m_boundingBox = core::aabbox3d<float>();
        return;
    }
    bool first = true;
    for (const SBuffer& entry : m_buffers) {
        core::aabbox3d<float> box;
        const video::CPrimitiveStream& primitives = entry.MeshBuffer->getPrimitiveStream();
        if (const auto& streams = entry.MeshBuffer->getVertexStreams())
            streams->computeBoundingBox(primitives.VertexStart, primitives.VertexEnd, box);
        if (first)
            m_boundingBox = box;
        else
            m_boundingBox.addInternalBox(box);
        first = false;
    }
}

}  // namespace scene
}  // namespace talvek
