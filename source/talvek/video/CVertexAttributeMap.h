// The map from the vertex attributes a shader consumes to the vertex streams that feed them: one
// byte per E_VERTEX_ATTRIBUTE holding the index of its stream in the CVertexStreams block (in
// stream order), 255 for none. Held through boost::intrusive_ptr (the count starts at 0); copies
// copy the bytes. Renderer thread only.
#pragma once

#include <cstring>

#include "talvek/ISharedObject.h"
#include "talvek/video/EVertexAttribute.h"

namespace talvek {
namespace video {

class CVertexStreams;

// Fills the EVA_COUNT bytes of `map` with 255, then stores each stream's index at its attribute.
// Returns `map`.
unsigned char* makeDefaultAttributeMap(const CVertexStreams* streams, unsigned char* map);

// Whether the set holds one interleaved vertex a stride: every stream has a buffer, all share
// one buffer and one non-zero stride, and the bytes from the lowest stream offset to the end of
// the value of the stream with the highest offset fit in that stride. Writes the lowest offset
// (0 for a set without streams, which is not interleaved).
bool isVertexStreamHomolaced(const CVertexStreams& streams, unsigned& lowestOffset);

// Copies vertex `index` of `source` to `cursor` and moves the cursor past what it wrote, never
// beyond `cursorEnd`. `mapped` holds, for each stream of `source` in stream order, the start of
// its buffer as mapped for reading (null: a stream without data, whose bytes become zeros).
// - interleaved (isVertexStreamHomolaced said so): the stride from the lowest stream offset of
//   vertex `index` on, out of the shared buffer (mapped[0]); padding past the buffer's end
//   becomes zeros;
// - otherwise each stream's value (component count x value-type size bytes), in stream order,
//   one after the other.
// False, writing nothing and leaving the cursor, when a value of the vertex lies past its
// buffer's end or the copy would pass cursorEnd. Never logs: the caller reports a failed piece.
bool copyVertex(unsigned index, const CVertexStreams& source, const unsigned char* const* mapped,
                unsigned char*& cursor, const unsigned char* cursorEnd, bool interleaved);

class CVertexAttributeMap : public ISharedObject<CVertexAttributeMap> {
public:
    static constexpr unsigned char NO_STREAM = 255;

    // Every attribute without a stream.
    CVertexAttributeMap() { std::memset(m_streams, NO_STREAM, sizeof(m_streams)); }
    // The default map of the streams: each attribute fed by its own stream (all 255 without).
    explicit CVertexAttributeMap(const CVertexStreams* streams);
    // All 255, then set(streams, count, pairs, sorted) when there are streams.
    CVertexAttributeMap(const CVertexStreams* streams, unsigned count, const unsigned char* pairs,
                        bool sorted);
    // Copies EVA_COUNT bytes.
    explicit CVertexAttributeMap(const unsigned char* bytes)
    {
        std::memcpy(m_streams, bytes, sizeof(m_streams));
    }

    // `pairs` holds `count` byte pairs (shader attribute, stream attribute): each shader
    // attribute gets the index of the stream of its stream attribute. With `sorted` the pairs are
    // in ascending stream-attribute order and each search starts at the stream found last;
    // otherwise every search starts at the first stream. A pair whose stream is missing (or whose
    // shader attribute is no attribute) leaves the map as it was.
    void set(const CVertexStreams* streams, unsigned count, const unsigned char* pairs,
             bool sorted);

    // EVA_COUNT bytes.
    const unsigned char* getBytes() const { return m_streams; }
    unsigned char operator[](unsigned attribute) const { return m_streams[attribute]; }

private:
    unsigned char m_streams[EVA_COUNT];
};

}  // namespace video
}  // namespace talvek
