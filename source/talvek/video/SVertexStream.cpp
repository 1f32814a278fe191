/*
 * Describes where an attribute's values lie in a buffer and copies ranges of them between streams.
 * copyStream checks both ranges with holds, maps both buffers, then moves one value per vertex,
 * each side at its own stride. The source's type and component count alone set the bytes moved;
 * nothing is converted, so the destination should describe the same format.
 */
#include "talvek/video/SVertexStream.h"

#include <cstdio>
#include <cstring>

#include "talvek/os/Printer.h"
#include "talvek/video/detail/EVertexAttributeDetail.h"

namespace talvek {
namespace video {

unsigned SVertexStream::getValueBytes() const
{
    return detail::vertexValueBytes(ValueType, ComponentCount);
}

bool SVertexStream::holds(unsigned first, unsigned last, unsigned bytes) const
{
    if (!Buffer)
        return false;
    if (last <= first)
        return true;
    // From the first vertex on the positions grow without wrapping, so the last one bounds them.
    const std::uint64_t end =
        std::uint64_t(getBytePosition(first)) + std::uint64_t(last - 1 - first) * Stride + bytes;
    // The last vertex needs only its value, not a full stride: offset 0, stride 32 and 12-byte
    // values put the end of vertices [0, 10) at 9 × 32 + 12 = 300.
    return end <= Buffer->getSize();
}

void SVertexStream::set(const boost::intrusive_ptr<IBuffer>& buffer, std::uint32_t offset,
                        unsigned valueType, unsigned componentCount, unsigned stride)
{
    Buffer = buffer;
    Offset = offset;
    ValueType = static_cast<std::uint16_t>(valueType);
    ComponentCount = static_cast<std::uint16_t>(componentCount);
    Stride = static_cast<std::uint16_t>(stride);
}

bool SVertexStream::copyStream(const SVertexStream& source, unsigned first, unsigned last,
                               unsigned destinationFirst)
{
    if (!Buffer || !source.Buffer)
        return false;
    if (last <= first)
        return true;
    const unsigned bytes = source.getValueBytes();
    const unsigned count = last - first;
    // The first test catches an end that wraps past 32 bits, which holds would take for an empty
    // range and accept.
    if (destinationFirst + count < destinationFirst || !source.holds(first, last, bytes) ||
        !holds(destinationFirst, destinationFirst + count, bytes)) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "SVertexStream::copyStream: vertices %u to %u do not fit the buffers", first,
                      last);
        os::Printer::log(message, ELL_ERROR);
        return false;
    }
    SMapBuffer<const unsigned char> from(source, EBRMA_CLIENT);
    SMapBuffer<unsigned char> to(*this, EBMA_CLIENT_WRITE);
    if (!from.getData() || !to.getData())
        return false;
    // Indexing applies each stream's offset and stride, so element i is the first byte of vertex
    // i's value. memmove permits the two values to overlap, as they can when both streams share a
    // buffer.
    for (unsigned i = 0; i < count; ++i)
        std::memmove(&to[destinationFirst + i], &from[first + i], bytes);
    return true;
}

}  // namespace video
}  // namespace talvek
