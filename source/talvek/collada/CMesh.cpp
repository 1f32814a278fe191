/*
 * Builds one engine mesh buffer per buffer record of a document mesh and keeps them in a list that
 * the accessors read by index. Both public constructors end in build(), the second after looking
 * the mesh up from a geometry. Record index and list index stay equal throughout, so a buffer, its
 * material and its attribute map are all found under the same number.
 */
#include "talvek/collada/CMesh.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/SGeometry.h"
#include "talvek/collada/SMeshRecords.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"

namespace talvek {
namespace collada {

namespace {

// The mesh buffer leaves a record it cannot draw without streams or without an index buffer,
// which it sets last.
bool isDrawable(const scene::CMeshBuffer& buffer)
{
    return buffer.getVertexStreams() && buffer.getPrimitiveStream().IndexBuffer;
}

}  // namespace

CMesh::CMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const char* name,
             SMesh& mesh, const SBufferConfig& vertexConfig, const SBufferConfig& indexConfig)
    : IMesh(database)
{
    setName(name);
    build(driver, mesh, vertexConfig, indexConfig);
}

CMesh::CMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
             const SGeometry& geometry, const SBufferConfig& vertexConfig,
             const SBufferConfig& indexConfig)
    : IMesh(database)
{
    const char* id = geometry.Id.c_str() ? geometry.Id.c_str() : "";
    setName(id);
    CResFile* file = database.getResFile().get();
    // A database without a file and a geometry without a mesh end the same way: logged, named, and
    // with a buffer count of 0.
    SMesh* mesh = file ? file->getMesh(&geometry) : nullptr;
    if (!mesh) {
        os::logFailure("CMesh", "geometry %s of this file has no mesh", id);
        return;
    }
    build(driver, *mesh, vertexConfig, indexConfig);
}

void CMesh::build(video::IVideoDriver* driver, SMesh& mesh, const SBufferConfig& vertexConfig,
                  const SBufferConfig& indexConfig)
{
    m_boundingBox = mesh.BoundingBox;
    // Sized up front so that a rejected record leaves a gap instead of moving later ones down:
    // with three records and the second undrawable, the count is still 3 and index 1 has no
    // buffer.
    m_buffers.Entries.resize(mesh.Buffers.size());
    for (std::size_t j = 0; j < mesh.Buffers.size(); ++j) {
        // The false takes over the reference the new buffer already carries; counting another
        // would keep it from ever being freed. A buffer that is not moved into the list is
        // released at the end of its turn.
        boost::intrusive_ptr<scene::CMeshBuffer> buffer(
            new (memory::EMH_DEFAULT) scene::CMeshBuffer(driver, mesh, static_cast<unsigned>(j),
                                                         vertexConfig, indexConfig),
            false);
        if (isDrawable(*buffer))
            m_buffers.Entries[j].MeshBuffer = std::move(buffer);
    }
}

CMesh::CMesh(const CMesh& other)
    : IMesh(other.getDatabase()), m_buffers(other.m_buffers), m_boundingBox(other.m_boundingBox)
{
}

CMesh::~CMesh() = default;

boost::intrusive_ptr<scene::IMesh> CMesh::clone() const
{
    // The conversion to the returned pointer takes the first reference, as a new mesh starts with
    // none.
    return new (memory::EMH_DEFAULT) CMesh(*this);
}

unsigned CMesh::getMeshBufferCount() const
{
    // Counts the gaps too, so callers must check each buffer for null.
    return m_buffers.size();
}

boost::intrusive_ptr<scene::CMeshBuffer> CMesh::getMeshBuffer(unsigned i) const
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

}  // namespace collada
}  // namespace talvek
