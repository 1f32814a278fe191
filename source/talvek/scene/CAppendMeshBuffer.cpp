/*
 * Keeps one vertex and one index buffer in client memory that small draws are written into back to
 * back, with the layout and counts needed to draw them as one triangle list. The used byte counts,
 * set from outside, say how far the memory is filled. A round runs from configureStream() and then
 * adjustStride() through hasEnoughSpace(), beginAppend(), writing through the mapped pointers,
 * raising the used bytes and endAppend() to setup() before the draw; clear() starts the next one.
 * A buffer that got no memory counts as capacity 0, so space in it is refused.
 */
#include "talvek/scene/CAppendMeshBuffer.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

namespace {

void logNoBuffer(unsigned bytes)
{
    // The fixed text and the ten digits of the largest 32-bit count come to 62 characters, so the
    // message fits with its terminator.
    char message[96];
    std::snprintf(message, sizeof message, "CAppendMeshBuffer: no buffer of %u bytes for the batch",
                  bytes);
    os::Printer::log(message, ELL_ERROR);
}

// Gives the buffer a fresh client block of `bytes` that it owns (an old owned block is freed);
// logged, leaving it without client data, when the block cannot be had.
void giveClientBlock(video::IBuffer& buffer, unsigned bytes)
{
    // A size of 0 takes the failure path too: nothing is allocated, the message is logged and the
    // buffer is left without data.
    void* memory = bytes ? TalvekAlloc(bytes, memory::EMH_DEFAULT) : nullptr;
    if (!memory) {
        logNoBuffer(bytes);
        buffer.reset(bytes, nullptr, true);
        return;
    }
    buffer.reset(bytes, memory, true);
}

// A buffer of the driver's owning `bytes` of client memory; without data (logged) when the
// memory cannot be had, null (logged) when the driver makes no buffer.
boost::intrusive_ptr<video::IBuffer> makeBuffer(video::IVideoDriver* driver,
                                                video::E_BUFFER_TYPE type,
                                                video::E_BUFFER_USAGE usage, unsigned bytes)
{
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(type, usage, bytes, nullptr, true);
    if (buffer)
        giveClientBlock(*buffer, bytes);
    else
        logNoBuffer(bytes);
    return buffer;
}

// Copies the first `bytes` of the buffer (at most its size) to the target.
void copyUsedBytes(const video::IBuffer* buffer, unsigned bytes, void* target)
{
    if (!buffer || !target || bytes == 0)
        return;
    const void* data = buffer->map(video::EBRMA_CLIENT);
    // The used counts are set unchecked from outside, so the copy is cut at the buffer's size: 300
    // used bytes of a 256-byte buffer copy 256.
    if (data)
        std::memcpy(target, data, bytes < buffer->getSize() ? bytes : buffer->getSize());
    buffer->unmap();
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
    // The base is built before the members, with a null index buffer in its primitive stream; the
    // real one is put in here.
    getPrimitiveStream().IndexBuffer = makeBuffer(driver, video::EBT_INDEX, usage, indexBytes);
    setFlag(true);
}

CAppendMeshBuffer::~CAppendMeshBuffer()
{
    endAppend();
}

unsigned CAppendMeshBuffer::getVertexCapacity() const
{
    // A buffer whose memory could not be had still reports a size, so the data is tested as well.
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
    // The setters take any count; past the capacity, the unsigned subtractions below would wrap to
    // a huge free space.
    if (m_usedVertexBytes > vertexCapacity || m_usedIndexBytes > indexCapacity)
        return false;
    const unsigned usedVertices = m_usedVertexBytes / m_vertexStride;
    // Dividing the free bytes avoids the overflow a product could have. With stride 16, a capacity
    // of 1024 and 160 bytes used, (1024 - 160) / 16 = 54 more vertices fit.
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
    // The pointers are kept as map() returns them, with no used bytes added, so a writer has to
    // add those itself.
    m_mappedVertices = static_cast<unsigned char*>(m_vertexBuffer->map(video::EBMA_CLIENT_WRITE));
    m_mappedIndices = static_cast<unsigned short*>(indices->map(video::EBMA_CLIENT_WRITE));
    // When one mapping fails the other is given up too, so isAppending() implies that both
    // pointers are usable.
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
    // Remainders are dropped: 490 used bytes at stride 24 give 20 vertices. The stride starts at 1
    // and adjustStride() refuses 0, so there is no division by zero.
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
    // Only the counts go back to zero; the memory, an open mapping and the stream layout stay.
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

void CAppendMeshBuffer::resize(unsigned vertexBytes, unsigned indexBytes)
{
    // The old blocks are about to be freed, so the mapped pointers into them must go first.
    endAppend();
    // The buffer object stays and only its memory is exchanged, so streams already laid over it
    // keep referring to the right buffer.
    if (m_vertexBuffer)
        giveClientBlock(*m_vertexBuffer, vertexBytes);
    if (video::IBuffer* indices = getPrimitiveStream().IndexBuffer.get())
        giveClientBlock(*indices, indexBytes);
    clear();
}

void CAppendMeshBuffer::copyVertexData(void* target) const
{
    copyUsedBytes(m_vertexBuffer.get(), m_usedVertexBytes, target);
}

void CAppendMeshBuffer::copyIndexData(void* target) const
{
    copyUsedBytes(getPrimitiveStream().IndexBuffer.get(), m_usedIndexBytes, target);
}

boost::intrusive_ptr<video::CVertexStreams> CAppendMeshBuffer::allocateConfiguredVertexStreams(
    const boost::intrusive_ptr<video::IBuffer>& vertexBuffer) const
{
    const video::CVertexStreams* own = getVertexStreams().get();
    unsigned mask = 0;
    unsigned count = 0;
    unsigned texCoordSets = 0;
    for (unsigned i = 0; i < m_configuredCount; ++i) {
        const unsigned attribute = m_configured[i];
        // Shifting a 32-bit one by 32 or more is undefined, so such attributes are left out of the
        // mask and the counts.
        if (attribute >= 32)
            continue;
        mask |= 1u << attribute;
        ++count;
        // Counts up to the highest set in use, gaps included: with sets 0 and 2 configured the
        // result is 3.
        if (attribute >= video::EVA_TEXCOORD0 && attribute <= video::EVA_TEXCOORD15 &&
            attribute - video::EVA_TEXCOORD0 + 1 > texCoordSets)
            texCoordSets = attribute - video::EVA_TEXCOORD0 + 1;
    }
    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(
        m_usedVertexBytes / m_vertexStride, mask, static_cast<unsigned char>(texCoordSets),
        static_cast<unsigned char>(count), nullptr, nullptr);
    if (!streams || !own)
        return streams;
    for (video::SVertexStream& stream : *streams) {
        const video::SVertexStream* configured = own->getStream(stream.Attribute);
        video::SVertexStreamData data;
        data.Buffer = vertexBuffer;
        data.Offset = configured->Offset;
        data.ValueType = configured->ValueType;
        data.ComponentCount = configured->ComponentCount;
        data.Stride = m_vertexStride;
        streams->setStream(&stream, data);
    }
    return streams;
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
    // The stream keeps the stride it has, so adjustStride() must follow to give a newly configured
    // stream the common one.
    data.Stride = stream->Stride;
    streams->setStream(stream, data);
    // Configuring an attribute again changes its stream but adds no second entry, so the list
    // keeps one slot per attribute, in the order of first use.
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
    // Used bytes are not converted: with 480 used, going from stride 24 to 32 turns 20 vertices
    // into 15, so change the stride while nothing is used.
    m_vertexStride = stride;
    video::CVertexStreams* streams = getVertexStreams().get();
    if (!streams)
        return;
    for (unsigned i = 0; i < m_configuredCount; ++i)
        streams->getStream(m_configured[i])->Stride = stride;
}

}  // namespace scene
}  // namespace talvek
