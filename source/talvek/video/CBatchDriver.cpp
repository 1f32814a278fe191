#include "talvek/video/CBatchDriver.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/scene/CAppendMeshBuffer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/SCompileCallbacks.h"
#include "talvek/video/IBatchBaker.h"

namespace talvek {
namespace video {

CBatchDriver::CBatchDriver(IVideoDriver* parent, std::uint32_t vertexCapacity,
                           std::uint32_t indexCapacity)
    : CNullDriver(parent), m_vertexCapacity(vertexCapacity), m_indexCapacity(indexCapacity)
{
    m_options |= EDO_BATCHING;
    m_featureBits = parent->getFeatureBits() & INHERITED_FEATURE_BITS;
}

CBatchDriver::~CBatchDriver() = default;

void CBatchDriver::initBuffer()
{
    if (m_currentBatchBuffer)
        return;
    m_batchBuffers.push_back(boost::intrusive_ptr<scene::CAppendMeshBuffer>(
        new (memory::EMH_DEFAULT) scene::CAppendMeshBuffer(m_vertexCapacity, m_indexCapacity, this,
                                                           EBU_DYNAMIC, 0xFFFFFFFFu),
        false));
    m_currentBatchBufferIndex = 0;
    m_currentBatchBuffer = m_batchBuffers.front().get();
    m_skippedDraws = 0;
}

void CBatchDriver::releaseBuffer()
{
    if (m_currentBatchBuffer) {
        m_batchBuffers.clear();
        m_currentBatchBuffer = nullptr;
    }
    releaseBatchBaker();
    clearImplementationDependentData();
}

void CBatchDriver::draw(const boost::intrusive_ptr<CVertexStreams>& streams,
                        const CPrimitiveStream& primitives, CDriverBinding**,
                        const scene::CMeshBuffer* meshBuffer)
{
    thisAppendBatch(streams, primitives, meshBuffer);
}

bool CBatchDriver::flush()
{
    if (!m_currentBatchBuffer)
        return true;
    if (m_endOfBatchCallback && m_currentBatchBuffer->getUsedVertexBytes() > 0)
        (*m_endOfBatchCallback)(*m_currentBatchBuffer, m_batchMaterial);
    m_currentBatchBuffer->clear();
    return true;
}

void CBatchDriver::thisAppendBatch(const boost::intrusive_ptr<CVertexStreams>& streams,
                                   const CPrimitiveStream& primitives,
                                   const scene::CMeshBuffer* meshBuffer)
{
    appendPiece(streams, primitives, meshBuffer);
}

bool CBatchDriver::appendPiece(const boost::intrusive_ptr<CVertexStreams>&, const CPrimitiveStream&,
                               const scene::CMeshBuffer*)
{
    return false;
}

}  // namespace video
}  // namespace talvek
