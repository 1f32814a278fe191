// A mesh buffer into which the driver collects small draws, so that many are drawn at once: one
// vertex buffer shared by every configured stream (one interleaved vertex of a common stride) and
// one 16-bit triangle-list index buffer, both in client memory of a fixed capacity, filled from
// the start while mapped between beginAppend() and endAppend(). The driver tracks the bytes used;
// setup() turns them into the counts it draws. Its content is rewritten while it lives, so it is
// flagged as dynamic content. Reference counted (one reference for the creator). Renderer thread
// only.
#pragma once

#include <cstdint>

#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/EVertexAttribute.h"

namespace talvek {
namespace video {
class IVideoDriver;
}

namespace scene {

class CAppendMeshBuffer : public CMeshBuffer {
public:
    // Buffers of the given capacities made by the driver with the usage, each owning client
    // memory of that size (none when a buffer or its memory cannot be had, logged), and a stream
    // for each attribute of the mask, none of them configured yet. Vertex stride 1, index size 2.
    CAppendMeshBuffer(unsigned vertexBytes, unsigned indexBytes, video::IVideoDriver* driver,
                      video::E_BUFFER_USAGE usage, unsigned attributeMask);
    ~CAppendMeshBuffer() override;

    // Whether `vertices` more vertices and `indices` more indices fit, and the vertices stay
    // addressable by 16-bit indices.
    bool hasEnoughSpace(unsigned vertices, unsigned indices) const;

    // Maps both buffers for writing, unless they are mapped already.
    void beginAppend();
    // Unmaps both.
    void endAppend();
    bool isAppending() const { return m_mappedVertices != nullptr; }

    // Vertex count and vertex end from the used vertex bytes, index count from the used index
    // bytes; vertex start 0, 16-bit indices.
    void setup();
    // Nothing used.
    void clear();
    // Ends an open append, empties the buffer and unconfigures every stream.
    void reset();
    // Ends an open append and gives both buffers fresh client memory of the new capacities (the
    // old blocks are freed; a block that cannot be had is logged and leaves that capacity 0).
    // Nothing is used afterwards; the layout is kept.
    void resize(unsigned vertexBytes, unsigned indexBytes);

    // Copy the used vertex (index) bytes to `target`, which must hold that many, mapping the
    // buffer for reading around the copy. Nothing is copied when the buffer cannot be mapped.
    void copyVertexData(void* target) const;
    void copyIndexData(void* target) const;

    // New vertex streams of the configured attributes (those below 32), each with its configured
    // offset, value type, component count and the vertex stride, all lying on `vertexBuffer`;
    // their vertex count is the used vertex bytes over the stride. Null (logged) when the streams
    // cannot be made.
    boost::intrusive_ptr<video::CVertexStreams>
    allocateConfiguredVertexStreams(const boost::intrusive_ptr<video::IBuffer>& vertexBuffer) const;

    // Lays the stream of the attribute over the vertex buffer at that byte offset within a
    // vertex, with that value type and component count. An attribute without a stream is
    // ignored.
    void configureStream(video::E_VERTEX_ATTRIBUTE attribute, unsigned offset,
                         video::E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType, unsigned componentCount);
    // The common stride of the configured streams (0 is refused).
    void adjustStride(unsigned short stride);

    unsigned getUsedVertexBytes() const { return m_usedVertexBytes; }
    void setUsedVertexBytes(unsigned bytes) { m_usedVertexBytes = bytes; }
    unsigned getUsedIndexBytes() const { return m_usedIndexBytes; }
    void setUsedIndexBytes(unsigned bytes) { m_usedIndexBytes = bytes; }
    unsigned getVertexCapacity() const;
    unsigned getIndexCapacity() const;
    unsigned getVertexStride() const { return m_vertexStride; }
    unsigned getIndexSize() const { return m_indexSize; }
    // Null unless appending.
    unsigned char* getMappedVertices() const { return m_mappedVertices; }
    const boost::intrusive_ptr<video::IBuffer>& getVertexBuffer() const { return m_vertexBuffer; }
    unsigned short* getMappedIndices() const { return m_mappedIndices; }
    // The attributes configured, one byte each in configuration order; two buffers whose lists
    // are equal are laid out alike.
    const std::uint8_t* getConfiguredStreams() const { return m_configured; }
    unsigned getConfiguredStreamCount() const { return m_configuredCount; }

private:
    boost::intrusive_ptr<video::IBuffer> m_vertexBuffer;
    unsigned m_usedVertexBytes = 0;
    unsigned m_usedIndexBytes = 0;
    std::uint16_t m_vertexStride = 1;
    std::uint16_t m_indexSize = 2;
    unsigned char* m_mappedVertices = nullptr;
    unsigned short* m_mappedIndices = nullptr;
    std::uint8_t m_configured[video::EVA_COUNT] = {};
    unsigned m_configuredCount = 0;
};

}  // namespace scene
}  // namespace talvek
