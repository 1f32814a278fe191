// What a draw draws of its vertex streams: the index buffer (null for non-indexed drawing) with
// the byte offset, count and type of the indices, the range of vertices the indices refer to
// (end exclusive), and the primitive type. Non-indexed, IndexCount is the number of vertices
// drawn from VertexStart on. A value type; copies share the index buffer. Renderer thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include <boost/intrusive_ptr.hpp>

#include "talvek/video/EIndexType.h"
#include "talvek/video/EPrimitiveType.h"
#include "talvek/video/IBuffer.h"

namespace talvek {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace io

namespace video {

class CPrimitiveStream {
public:
    template <class T> class SMapBuffer;

    CPrimitiveStream() = default;
    CPrimitiveStream(const boost::intrusive_ptr<IBuffer>& indexBuffer, std::uint32_t offset,
                     std::uint32_t indexCount, std::uint32_t vertexStart, std::uint32_t vertexEnd,
                     E_INDEX_TYPE indexType, E_PRIMITIVE_TYPE primitiveType)
        : IndexBuffer(indexBuffer), Offset(offset), IndexCount(indexCount),
          VertexStart(vertexStart), VertexEnd(vertexEnd), IndexType(indexType),
          PrimitiveType(primitiveType)
    {
    }

    bool isIndexed() const { return IndexBuffer != nullptr; }
    // From the index count and the primitive type; never below 0.
    unsigned getPrimitiveCount() const
    {
        return video::getPrimitiveCount(PrimitiveType, IndexCount);
    }

    // "PrimitiveType" (by name), then non-indexed "VertexStart", "IndexCount" and a read-only
    // "PrimitiveCount"; indexed "IndexType" (by name), "Offset", "IndexCount", read-only
    // "PrimitiveCount", "VertexStart", "VertexEnd". Options may be null.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const;
    // Reads back what is present of "PrimitiveType", "IndexCount", "VertexStart" and, for an
    // indexed stream, "IndexType", "Offset", "VertexEnd"; unknown names keep their value. A set
    // that gives a negative number, a vertex range that ends before it starts or indices past the
    // end of the index buffer is refused as a whole (logged), keeping the stream as it was.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options);

    boost::intrusive_ptr<IBuffer> IndexBuffer;
    std::uint32_t Offset = 0;
    std::uint32_t IndexCount = 0;
    std::uint32_t VertexStart = 0;
    std::uint32_t VertexEnd = 0;
    std::uint16_t IndexType = EIT_NONE;           // E_INDEX_TYPE
    std::uint16_t PrimitiveType = EPT_TRIANGLES;  // E_PRIMITIVE_TYPE
};

// Keeps the index buffer mapped while it lives and gives its indices as T (unsigned short,
// unsigned char, unsigned int; a const T maps for reading), starting at the stream's offset.
template <class T> class CPrimitiveStream::SMapBuffer {
public:
    static constexpr bool ReadOnly = std::is_const<T>::value;
    using Stream = std::conditional_t<ReadOnly, const CPrimitiveStream, CPrimitiveStream>;
    using Access = typename detail::SScopedMapping<ReadOnly>::Access;

    SMapBuffer() = default;
    SMapBuffer(Stream& stream, Access access) { reset(&stream, access); }

    // Unmaps the buffer held so far, then maps `stream`'s index buffer (null, or a stream
    // without one, holds nothing).
    void reset(Stream* stream = nullptr, Access access = Access())
    {
        auto* data = m_mapping.reset(stream ? stream->IndexBuffer : nullptr, access);
        m_indices = data ? reinterpret_cast<T*>(data + stream->Offset) : nullptr;
    }

    // Null when nothing is mapped.
    T* get() const { return m_indices; }
    T& operator[](unsigned i) const { return m_indices[i]; }

private:
    detail::SScopedMapping<ReadOnly> m_mapping;
    T* m_indices = nullptr;
};

}  // namespace video
}  // namespace talvek
