/*
 * Keeps a list of meshes, one for each frame, and a cached box around them. getMesh picks a frame
 * by index, while the buffer and material calls go to the first frame alone. Adding a mesh later
 * does not touch the box, so recalculateBoundingBox has to follow addMesh.
 */
#include "talvek/scene/SAnimatedMesh.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/scene/CMeshBuffer.h"

namespace talvek {
namespace scene {

SAnimatedMesh::SAnimatedMesh(const boost::intrusive_ptr<IMesh>& mesh, E_ANIMATED_MESH_TYPE type)
    : m_type(type)
{
    addMesh(mesh);
    recalculateBoundingBox();
}

SAnimatedMesh::~SAnimatedMesh() = default;

unsigned SAnimatedMesh::getFrameCount() const
{
    return static_cast<unsigned>(m_meshes.size());
}

boost::intrusive_ptr<IMesh> SAnimatedMesh::getMesh(int frame, int, int, int)
{
    if (frame < 0 || static_cast<unsigned>(frame) >= m_meshes.size())
        return nullptr;
    return m_meshes[static_cast<unsigned>(frame)];
}

boost::intrusive_ptr<IMesh> SAnimatedMesh::clone() const
{
    // Starts without frames, then takes the list and the box as they are, so a box set through
    // setBoundingBox survives cloning.
    SAnimatedMesh* copy = new (memory::EMH_DEFAULT) SAnimatedMesh(nullptr, m_type);
    copy->m_meshes = m_meshes;
    copy->m_boundingBox = m_boundingBox;
    return copy;
}

unsigned SAnimatedMesh::getMeshBufferCount() const
{
    return m_meshes.empty() ? 0 : m_meshes.front()->getMeshBufferCount();
}

boost::intrusive_ptr<CMeshBuffer> SAnimatedMesh::getMeshBuffer(unsigned i) const
{
    return m_meshes.empty() ? nullptr : m_meshes.front()->getMeshBuffer(i);
}

boost::intrusive_ptr<video::CMaterial> SAnimatedMesh::getMaterial(unsigned i) const
{
    return m_meshes.empty() ? nullptr : m_meshes.front()->getMaterial(i);
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
SAnimatedMesh::getMaterialVertexAttributeMap(unsigned i) const
{
    return m_meshes.empty() ? nullptr : m_meshes.front()->getMaterialVertexAttributeMap(i);
}

void SAnimatedMesh::setMaterial(
    unsigned i, const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    // Later frames keep their own materials.
    if (!m_meshes.empty())
        m_meshes.front()->setMaterial(i, material, attributeMap);
}

void SAnimatedMesh::addMesh(const boost::intrusive_ptr<IMesh>& mesh)
{
    // Keeps null out of the list; the other methods dereference its entries unchecked.
    if (mesh)
        m_meshes.push_back(mesh);
}

void SAnimatedMesh::recalculateBoundingBox()
{
    m_boundingBox = core::aabbox3d<float>();
    if (m_meshes.empty())
        return;
    // Growing from the first frame's box, not from the zero box, keeps the origin out of the
    // result unless a frame reaches it.
    m_boundingBox = m_meshes.front()->getBoundingBox();
    for (std::size_t i = 1; i < m_meshes.size(); ++i)
        m_boundingBox.addInternalBox(m_meshes[i]->getBoundingBox());
}

}  // namespace scene
}  // namespace talvek
