#include "talvek/scene/CBatchMesh.h"

namespace talvek {
namespace scene {

void SSegment::setSourceBuffer(const CMeshBuffer* buffer, const core::aabbox3d<float>* box)
{
    SourceBuffer = buffer;
    Box = buffer ? box : nullptr;
}

bool SSegment::save(io::IWriteFile*, bool) const
{
    return false;
}

bool SSegment::load(io::IReadFile*, bool)
{
    return false;
}

CBatchMesh::CBatchMesh() : CBatchMesh(sizeof(SSegment)) {}

CBatchMesh::CBatchMesh(std::uint32_t segmentRecordSize) : m_recordSize(segmentRecordSize)
{
    m_segmentTable.Mesh = this;
}

CBatchMesh::~CBatchMesh() = default;

boost::intrusive_ptr<IMesh> CBatchMesh::clone() const
{
    return nullptr;
}

unsigned CBatchMesh::getMeshBufferCount() const
{
    return getBatchCount();
}

boost::intrusive_ptr<CMeshBuffer> CBatchMesh::getMeshBuffer(unsigned batch) const
{
    const SBatch* b = getBatch(batch);
    return b ? b->MeshBuffer : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CBatchMesh::getMaterial(unsigned batch) const
{
    const SBatch* b = getBatch(batch);
    return b ? b->Material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
CBatchMesh::getMaterialVertexAttributeMap(unsigned batch) const
{
    const SBatch* b = getBatch(batch);
    return b ? b->AttributeMap : nullptr;
}

void CBatchMesh::setMaterial(unsigned, const boost::intrusive_ptr<video::CMaterial>&,
                             const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>&)
{
}

const core::aabbox3d<float>& CBatchMesh::getBoundingBox() const
{
    return m_boundingBox;
}

void CBatchMesh::setBoundingBox(const core::aabbox3d<float>& box)
{
    m_boundingBox = box;
}

void CBatchMesh::saveSegmentExtraData(const SSegment&, io::IWriteFile*, E_ENDIAN) const {}

void CBatchMesh::loadSegmentExtraData(SSegment&, io::IReadFile*, bool) {}

std::uint32_t CBatchMesh::addBatch()
{
    return NO_SEGMENT;
}

std::uint32_t CBatchMesh::addSegment(std::uint16_t, std::uint32_t)
{
    return NO_SEGMENT;
}

bool CBatchMesh::setBuffer(std::uint32_t, const boost::intrusive_ptr<CMeshBuffer>&,
                           const boost::intrusive_ptr<video::CMaterial>&)
{
    return false;
}

void CBatchMesh::clear() {}

unsigned CBatchMesh::sort(video::IVideoDriver*)
{
    return 0;
}

unsigned CBatchMesh::sortBatches(video::IVideoDriver*, BatchOrder*)
{
    return 0;
}

void CBatchMesh::updateBoundingBox() {}

void CBatchMesh::initStaticSegmentBoundingBoxes() {}

core::vector3d<float> CBatchMesh::getSegmentCenter(std::uint32_t) const
{
    return core::vector3d<float>();
}

bool CBatchMesh::updateSegmentContent(
    std::uint32_t, const CMeshBuffer*, std::uint32_t, bool,
    const boost::intrusive_ptr<video::CMaterial>&,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>&, video::IVideoDriver*)
{
    return false;
}

void CBatchMesh::quantizeComponents(bool, bool, video::IVideoDriver*) {}

void CBatchMesh::strip() {}

}  // namespace scene
}  // namespace talvek
