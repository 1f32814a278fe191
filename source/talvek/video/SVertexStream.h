// One vertex attribute's data: the buffer it lies in, the byte offset of vertex 0's value, the
// value type, the component count and the stride between vertices. Vertex i's value lies at byte
// Offset + i x Stride of the buffer, computed in 32 bits: an offset may be shifted "below 0" so
// that a vertex range starting above 0 lands at the start of a scratch buffer. Copyable (shares
// the buffer). Renderer thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include <boost/intrusive_ptr.hpp>

#include "talvek/video/EVertexAttribute.h"
#include "talvek/video/IBuffer.h"

namespace talvek {
namespace video {

// A stream's description as callers hand it in (CVertexStreams::setStream, setupStreams).
struct SVertexStreamData {
    boost::intrusive_ptr<IBuffer> Buffer;
    std::uint32_t Offset = 0;
    std::uint32_t ValueType = EVAVT_NONE;  // E_VERTEX_ATTRIBUTE_VALUE_TYPE
    std::uint16_t ComponentCount = 0;
    std::uint16_t Stride = 0;
};

struct SVertexStream {
    template <class T> class SMapBuffer;

    // Null: the attribute has no data.
    boost::intrusive_ptr<IBuffer> Buffer;
    std::uint32_t Offset = 0;
    std::uint16_t Attribute = EVA_NONE;    // E_VERTEX_ATTRIBUTE
    std::uint16_t ValueType = EVAVT_NONE;  // E_VERTEX_ATTRIBUTE_VALUE_TYPE
    std::uint16_t ComponentCount = 0;      // 1 to 4
    std::uint16_t Stride = 0;

    // The bytes of one vertex's value.
    unsigned getValueBytes() const;
    // The byte position of vertex i's value in the buffer.
    std::uint32_t getBytePosition(unsigned vertex) const
    {
        return static_cast<std::uint32_t>(Offset + vertex * Stride);
    }
    // Whether the values of vertices [first, last), each `bytes` long, lie inside the buffer.
    bool holds(unsigned first, unsigned last, unsigned bytes) const;

    // Everything but the attribute.
    void set(const boost::intrusive_ptr<IBuffer>& buffer, std::uint32_t offset, unsigned valueType,
             unsigned componentCount, unsigned stride);
    // No buffer, offset 0, no value type, count 0, stride 0 (the attribute stays).
    void clear() { set(nullptr, 0, EVAVT_NONE, 0, 0); }

    // Copies the values of the source's vertices [first, last) to this stream's vertices from
    // destinationFirst on: the source mapped for reading, this buffer through its client copy.
    // False, copying nothing, when either stream has no buffer, a mapping fails or a vertex would
    // lie outside its buffer (logged).
    bool copyStream(const SVertexStream& source, unsigned first, unsigned last,
                    unsigned destinationFirst);
    bool append(const SVertexStream& source, unsigned first, unsigned last,
                unsigned destinationFirst)
    {
        return copyStream(source, first, last, destinationFirst);
    }
};

// Keeps a stream's buffer mapped while it lives and gives its values as T (vector3d<float>,
// vector2d<float>, SColor, ...; a const T maps for reading). Element i is vertex i's value.
template <class T> class SVertexStream::SMapBuffer {
public:
    static constexpr bool ReadOnly = std::is_const<T>::value;
    using Stream = std::conditional_t<ReadOnly, const SVertexStream, SVertexStream>;
    using Access = typename detail::SScopedMapping<ReadOnly>::Access;
    using Byte = typename detail::SScopedMapping<ReadOnly>::Byte;

    SMapBuffer() = default;
    SMapBuffer(Stream& stream, Access access) { reset(&stream, access); }

    // Unmaps the stream held so far, then maps `stream`'s buffer (null, or a stream without
    // buffer, holds nothing).
    void reset(Stream* stream = nullptr, Access access = Access())
    {
        m_mapping.reset(stream ? stream->Buffer : nullptr, access);
        if (stream) {
            m_offset = stream->Offset;
            m_stride = stream->Stride;
        }
    }

    // Null when nothing is mapped.
    Byte* getData() const { return m_mapping.get(); }
    T& operator[](unsigned i) const
    {
        return *reinterpret_cast<T*>(m_mapping.get() +
                                     static_cast<std::uint32_t>(m_offset + i * m_stride));
    }

private:
    detail::SScopedMapping<ReadOnly> m_mapping;
    std::uint32_t m_offset = 0;
    std::uint32_t m_stride = 0;
};

}  // namespace video
}  // namespace talvek
