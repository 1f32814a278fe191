#include "talvek/scene/CAppendMeshBuffer.h"

#include <cassert>
#include <cstdio>

#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

namespace {

// A buffer of the driver's owning `bytes` of client memory; null (logged) when either cannot be
// had.
boost::intrusive_ptr<video::IBuffer> makeBuffer(video::IVideoDriver* driver,
                                                video::E_BUFFER_TYPE type,
                                                video::E_BUFFER_USAGE usage, unsigned bytes)
{
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(type, usage, bytes, nullptr, true);
    void* memory = buffer && bytes ? TalvekAlloc(bytes, memory::EMH_DEFAULT) : nullptr;
    if (!memory) {
        char message[96];
        std::snprintf(message, sizeof message,
                      "CAppendMeshBuffer: no buffer of %u bytes for the batch", bytes);
        os::Printer::log(message, ELL_ERROR);
        return buffer;
    }
    buffer->reset(bytes, memory, true);
    return buffer;
}

}  // namespace

CAppendMeshBuffer::CAppendMeshBuffer(unsigned vertexBytes, unsigned indexBytes,
                                     video::IVideoDriver* driver, video::E_BUFFER_USAGE usage,
                                     unsigned attributeMask)
    : CMeshBuffer(
          video::CVertexStreams::allocate(attributeMask),
          video::CPrimitiveStream(nullptr, 0, 0, 0, 0, video::EIT_16BIT, video::EPT_TRIANGLES)),
      m_vertexBuffer(makeBuffer(driver, video::EBT_VERTEX, usage, vertexBytes))
{
    getPrimitiveStream().IndexBuffer = makeBuffer(driver, video::EBT_INDEX, usage, indexBytes);
}

CAppendMeshBuffer::~CAppendMeshBuffer()
{
    endAppend();
}

unsigned CAppendMeshBuffer::getVertexCapacity() const
{
    return m_vertexBuffer && m_vertexBuffer->getData() ? m_vertexBuffer->getSize() : 0;
}

unsigned CAppendMeshBuffer::getIndexCapacity() const
{
    const video::IBuffer* indices = getPrimitiveStream().IndexBuffer.get();
    return indices && indices->getData() ? indices->getSize() : 0;
}

bool CAppendMeshBuffer::hasEnoughSpace(unsigned vertices, unsigned indices) const
{
    const unsigned vertexCapacity = getVertexCapacity();
    const unsigned indexCapacity = getIndexCapacity();
    if (m_usedVertexBytes > vertexCapacity || m_usedIndexBytes > indexCapacity)
        return false;
    const unsigned usedVertices = m_usedVertexBytes / m_vertexStride;
    return (vertexCapacity - m_usedVertexBytes) / m_vertexStride >= vertices &&
           (indexCapacity - m_usedIndexBytes) / m_indexSize >= indices &&
           std::uint64_t(vertices) + usedVertices < 65536;
}

void CAppendMeshBuffer::beginAppend()
{
    if (m_mappedVertices)
        return;
    video::IBuffer* indices = getPrimitiveStream().IndexBuffer.get();
    if (!m_vertexBuffer || !indices)
        return;
    m_mappedVertices = static_cast<unsigned char*>(m_vertexBuffer->map(video::EBMA_CLIENT_WRITE));
    m_mappedIndices = static_cast<unsigned short*>(indices->map(video::EBMA_CLIENT_WRITE));
    if (!m_mappedVertices || !m_mappedIndices)
        endAppend();
}

void CAppendMeshBuffer::endAppend()
{
    if (!m_mappedVertices && !m_mappedIndices)
        return;
    m_vertexBuffer->unmap();
    getPrimitiveStream().IndexBuffer->unmap();
    m_mappedVertices = nullptr;
    m_mappedIndices = nullptr;
}

void CAppendMeshBuffer::setup()
{
    const unsigned vertices = m_usedVertexBytes / m_vertexStride;
    if (getVertexStreams())
        getVertexStreams()->setVertexCount(vertices);
    video::CPrimitiveStream& primitives = getPrimitiveStream();
    primitives.VertexStart = 0;
    primitives.VertexEnd = vertices;
    primitives.IndexCount = m_usedIndexBytes / m_indexSize;
    primitives.IndexType = video::EIT_16BIT;
}

void CAppendMeshBuffer::clear()
{
    m_usedVertexBytes = 0;
    m_usedIndexBytes = 0;
}

void CAppendMeshBuffer::reset()
{
    endAppend();
    clear();
    if (getVertexStreams()) {
        for (video::SVertexStream& stream : *getVertexStreams())
            stream.clear();
        getVertexStreams()->updateHomogeneityInternal(false);
    }
    m_configuredCount = 0;
}

void CAppendMeshBuffer::configureStream(video::E_VERTEX_ATTRIBUTE attribute, unsigned offset,
                                        video::E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType,
                                        unsigned componentCount)
{
    video::CVertexStreams* streams = getVertexStreams().get();
    if (!streams)
        return;
    video::SVertexStream* stream = streams->getStream(attribute);
    if (stream == streams->end())
        return;
    video::SVertexStreamData data;
    data.Buffer = m_vertexBuffer;
    data.Offset = offset;
    data.ValueType = valueType;
    data.ComponentCount = static_cast<std::uint16_t>(componentCount);
    data.Stride = stream->Stride;
    streams->setStream(stream, data);
    for (unsigned i = 0; i < m_configuredCount; ++i) {
        if (m_configured[i] == attribute)
            return;
    }
    m_configured[m_configuredCount++] = static_cast<std::uint8_t>(attribute);
}

void CAppendMeshBuffer::adjustStride(unsigned short stride)
{
    assert(stride != 0 && "an append buffer's vertices have a size");
    if (stride == 0)
        return;
    m_vertexStride = stride;
    video::CVertexStreams* streams = getVertexStreams().get();
    if (!streams)
        return;
    for (unsigned i = 0; i < m_configuredCount; ++i)
        streams->getStream(m_configured[i])->Stride = stride;
}

}  // namespace scene
}  // namespace talvek
