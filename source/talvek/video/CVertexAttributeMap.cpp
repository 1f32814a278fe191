/*
 * Builds the byte table that tells which vertex stream feeds each shader attribute, and copies
 * single vertices out of mapped stream buffers. The table stores positions within a CVertexStreams
 * block, so it fits only blocks with the same stream order. isVertexStreamHomolaced decides
 * whether a whole vertex can be taken as one stride, and its answer is the interleaved argument
 * copyVertex expects. On success copyVertex moves the caller's cursor, so calls in a row fill a
 * destination vertex by vertex.
 */
#include "talvek/video/CVertexAttributeMap.h"

#include <cstdint>

#include "talvek/video/CVertexStreams.h"

namespace talvek {
namespace video {

unsigned char* makeDefaultAttributeMap(const CVertexStreams* streams, unsigned char* map)
{
    std::memset(map, CVertexAttributeMap::NO_STREAM, EVA_COUNT);
    if (!streams)
        return map;
    unsigned index = 0;
    for (const SVertexStream* stream = streams->begin(); stream != streams->end();
         ++stream, ++index) {
        // The index also counts a stream whose attribute is out of range and gets no entry, so
        // stored values stay positions from begin().
        if (stream->Attribute < EVA_COUNT)
            map[stream->Attribute] = static_cast<unsigned char>(index);
    }
    return map;
}

bool isVertexStreamHomolaced(const CVertexStreams& streams, unsigned& lowestOffset)
{
    lowestOffset = 0;
    const SVertexStream* first = streams.begin();
    if (first == streams.end())
        return false;
    std::uint32_t lowest = first->Offset;
    const SVertexStream* highest = first;
    for (const SVertexStream* s = first; s != streams.end(); ++s) {
        if (s->Offset < lowest)
            lowest = s->Offset;
        if (s->Offset > highest->Offset)
            highest = s;
    }
    // Written before the remaining checks, so the caller gets the lowest offset even when they
    // answer false.
    lowestOffset = lowest;
    if (first->Stride == 0)
        return false;
    for (const SVertexStream* s = first; s != streams.end(); ++s)
        if (!s->Buffer || s->Buffer != first->Buffer || s->Stride != first->Stride)
            return false;
    // Offsets 100 and 112 with an 8-byte value at 112 span 112 - 100 + 8 = 20 bytes, which fits a
    // stride of 20 but not one of 16.
    const std::uint64_t span = std::uint64_t(highest->Offset) - lowest + highest->getValueBytes();
    return span <= first->Stride;
}

bool copyVertex(unsigned index, const CVertexStreams& source, const unsigned char* const* mapped,
                unsigned char*& cursor, const unsigned char* cursorEnd, bool interleaved)
{
    // The cursor must not be past cursorEnd: a negative difference would become a huge unsigned
    // room.
    const std::size_t room = static_cast<std::size_t>(cursorEnd - cursor);
    if (interleaved) {
        const SVertexStream* first = source.begin();
        if (first == source.end() || !mapped[0] || !first->Buffer)
            return false;
        std::uint32_t lowest = first->Offset;
        std::uint64_t end = 0;
        for (const SVertexStream* s = first; s != source.end(); ++s) {
            if (s->Offset < lowest)
                lowest = s->Offset;
            const std::uint64_t valueEnd = std::uint64_t(s->Offset) + s->getValueBytes();
            if (valueEnd > end)
                end = valueEnd;
        }
        const unsigned stride = first->Stride;
        const std::uint64_t start = std::uint64_t(lowest) + std::uint64_t(index) * stride;
        const std::uint64_t size = first->Buffer->getSize();
        // Every value of the vertex must be there; only the padding after the last may be cut.
        if (stride > room || start + (end - lowest) > size)
            return false;
        // With offsets 4 and 16, values of 12 and 8 bytes, stride 24 and index 2, start is 52 and
        // the last value ends at 72. A 72-byte buffer then gives 20 bytes present and 4 zero
        // bytes.
        const std::size_t present =
            static_cast<std::size_t>(start + stride <= size ? stride : size - start);
        std::memcpy(cursor, mapped[0] + start, present);
        std::memset(cursor + present, 0, stride - present);
        cursor += stride;
        return true;
    }
    std::size_t total = 0;
    unsigned k = 0;
    // All streams are checked and summed before the first write, which is what lets a failure
    // leave destination and cursor untouched. Unmapped streams skip the range check but still
    // count towards the total.
    for (const SVertexStream* s = source.begin(); s != source.end(); ++s, ++k) {
        const std::uint64_t at = std::uint64_t(s->Offset) + std::uint64_t(index) * s->Stride;
        if (mapped[k] && (!s->Buffer || at + s->getValueBytes() > s->Buffer->getSize()))
            return false;
        total += s->getValueBytes();
    }
    if (total > room)
        return false;
    k = 0;
    for (const SVertexStream* s = source.begin(); s != source.end(); ++s, ++k) {
        const unsigned bytes = s->getValueBytes();
        if (mapped[k])
            std::memcpy(cursor, mapped[k] + s->Offset + std::size_t(index) * s->Stride, bytes);
        else
            std::memset(cursor, 0, bytes);
        cursor += bytes;
    }
    return true;
}

CVertexAttributeMap::CVertexAttributeMap(const CVertexStreams* streams)
{
    makeDefaultAttributeMap(streams, m_streams);
}

CVertexAttributeMap::CVertexAttributeMap(const CVertexStreams* streams, unsigned count,
                                         const unsigned char* pairs, bool sorted)
    : CVertexAttributeMap()
{
    if (streams)
        set(streams, count, pairs, sorted);
}

void CVertexAttributeMap::set(const CVertexStreams* streams, unsigned count,
                              const unsigned char* pairs, bool sorted)
{
    const SVertexStream* from = streams->begin();
    for (unsigned i = 0; i < count; ++i) {
        const unsigned shaderAttribute = pairs[2 * i];
        // With sorted set, stream attributes in the order 5, 2 would lose the second pair: its
        // search starts at stream 5 and cannot go back. Repeated stream attributes are fine, as
        // the search starts on the stream found last, not after it.
        const SVertexStream* found =
            streams->getStream(pairs[2 * i + 1], sorted ? from : streams->begin(), streams->end());
        if (found == streams->end() || shaderAttribute >= EVA_COUNT)
            continue;
        m_streams[shaderAttribute] = static_cast<unsigned char>(found - streams->begin());
        from = found;
    }
}

}  // namespace video
}  // namespace talvek
