/*
 * Keeps a mesh as a list of entries, each a buffer with its material and attribute map, and passes
 * access by index on to that list. The bounding box is separate state: adding or clearing buffers
 * leaves it alone, so recalculateBoundingBox or setBoundingBox has to follow such a change.
 */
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
    // Copied, not recalculated, so a box set by hand carries over.
    copy->m_boundingBox = m_boundingBox;
    return copy;
}

unsigned CMesh::getMeshBufferCount() const
{
    return m_buffers.size();
}

boost::intrusive_ptr<CMeshBuffer> CMesh::getMeshBuffer(unsigned i) const
{
    return m_buffers.getMeshBuffer(i);
}

boost::intrusive_ptr<video::CMaterial> CMesh::getMaterial(unsigned i) const
{
    return m_buffers.getMaterial(i);
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
CMesh::getMaterialVertexAttributeMap(unsigned i) const
{
    return m_buffers.getAttributeMap(i);
}

void CMesh::setMaterial(
    unsigned i, const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    m_buffers.setMaterial(i, material, attributeMap);
}

void CMesh::addMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                          const boost::intrusive_ptr<video::CMaterial>& material,
                          const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    // Keeps null buffers out of the list, because recalculateBoundingBox dereferences the buffer
    // of each entry unchecked.
    if (buffer)
        m_buffers.Entries.push_back({buffer, material, map});
}

void CMesh::clear()
{
    m_buffers.Entries.clear();
}

void CMesh::recalculateBoundingBox()
{
    if (m_buffers.Entries.empty()) {
        m_boundingBox = core::aabbox3d<float>();
        return;
    }
    bool first = true;
    for (const SMeshBufferList::SEntry& entry : m_buffers.Entries) {
        core::aabbox3d<float> box;
        // Only the buffer's own vertex range is measured, since its streams may hold vertices it
        // doesn't use.
        const video::CPrimitiveStream& primitives = entry.MeshBuffer->getPrimitiveStream();
        if (const auto& streams = entry.MeshBuffer->getVertexStreams())
            streams->computeBoundingBox(primitives.VertexStart, primitives.VertexEnd, box);
        // The first box replaces the old one. Merging it would keep the old extent: a former box
        // of -1 to 1 and a buffer from 5 to 6 would give -1 to 6.
        if (first)
            m_boundingBox = box;
        else
            m_boundingBox.addInternalBox(box);
        first = false;
    }
}

}  // namespace scene
}  // namespace talvek
