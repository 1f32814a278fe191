/*
 * Gives recomputed vertices a client-side buffer that stays with a mesh buffer and is attached
 * again while range and mask stay the same. A request lays the masked streams out with getStrides,
 * then points them at the buffer with assignBuffer; clearBuffer later undoes the attachment. The
 * two layout steps must run in that order, because assignBuffer adds to the offsets getStrides has
 * just written.
 */
#include "talvek/video/CDriverBinding.h"

#include <cstdio>

#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace video {

namespace {

bool inMask(unsigned mask, unsigned attribute)
{
    // The bound on attribute comes first because shifting a 32-bit value by 32 or more is
    // undefined.
    return attribute < 32 && (mask >> attribute & 1u) != 0;
}

// The offset shift that puts vertex `start` at the start of the buffer, in the 32-bit offset
// arithmetic of the streams.
int rangeShift(unsigned start, unsigned stride)
{
    // With start 100 and stride 24 the shift is -2400: an attribute at offset 12 gets -2388, and
    // vertex 100 adds 2400, landing on byte 12 of the buffer.
    return static_cast<int>(0u - start * stride);
}

}  // namespace

CDriverBinding::~CDriverBinding()
{
    releaseBufferMemory();
}

void CDriverBinding::releaseBufferMemory()
{
    if (m_buffer)
        m_buffer->reset(0, nullptr, true);
}

E_DRIVER_ALLOCATION_RESULT CDriverBinding::getProcessBuffer(IVideoDriver* driver, unsigned start,
                                                            unsigned end, unsigned mask,
                                                            CVertexStreams& streams, bool allocate)
{
    // A match alone proves nothing: releaseBufferMemory leaves the remembered range in place, so
    // holdsData must confirm that there is still memory behind it.
    const bool matches = start == m_vertexStart && end == m_vertexEnd && mask == m_attributeMask;
    if (holdsData() && matches) {
        const unsigned stride = detail::getStrides(mask, streams);
        detail::assignBuffer(m_buffer, stride, rangeShift(start, stride), mask, streams);
        return EDAR_ATTACHED;
    }
    if (!allocate)
        return holdsData() ? EDAR_OTHER_RANGE : EDAR_NOT_ATTACHED;

    if (mask == 0 || end <= start) {
        m_buffer = nullptr;
        return EDAR_NOT_ATTACHED;
    }
    const unsigned stride = detail::getStrides(mask, streams);
    // Multiplied in 64 bits so that an oversized range is seen rather than wrapped: 200,000,000
    // vertices of 24 bytes make 4,800,000,000, which is over the 32-bit limit below and ends as a
    // failed allocation.
    const std::uint64_t bytes = std::uint64_t(end - start) * stride;
    if (!m_buffer)
        m_buffer = driver->createBuffer(EBT_VERTEX, EBU_CLIENT, 0, nullptr, true);
    if (!m_buffer)
        return EDAR_NOT_ATTACHED;
    void* memory = bytes <= 0xFFFFFFFFu
                       ? TalvekAlloc(static_cast<std::size_t>(bytes), memory::EMH_DEFAULT)
                       : nullptr;
    if (!memory) {
        char message[96];
        std::snprintf(message, sizeof message,
                      "CDriverBinding::getProcessBuffer: no memory for %llu bytes",
                      static_cast<unsigned long long>(bytes));
        os::Printer::log(message, ELL_ERROR);
        // Emptying the buffer makes holdsData false, so the range remembered from an earlier
        // success cannot match on the next request.
        m_buffer->reset(0, nullptr, true);
        return EDAR_NOT_ATTACHED;
    }
    m_buffer->reset(static_cast<unsigned>(bytes), memory, true);
    detail::assignBuffer(m_buffer, stride, rangeShift(start, stride), mask, streams);
    m_vertexStart = start;
    m_vertexEnd = end;
    m_attributeMask = mask;
    m_stride = static_cast<std::uint16_t>(stride);
    return EDAR_ATTACHED;
}

namespace detail {

// Streams of 12, 12 and 8 bytes get offsets 0, 12 and 24 and a stride of 32. No padding is added,
// and streams outside the mask keep their offsets.
unsigned getStrides(unsigned mask, CVertexStreams& streams)
{
    unsigned total = 0;
    for (SVertexStream* stream = streams.begin(); stream != streams.end(); ++stream) {
        if (!inMask(mask, stream->Attribute))
            continue;
        stream->Offset = total;
        total += stream->getValueBytes();
    }
    return total;
}

void assignBuffer(const boost::intrusive_ptr<IBuffer>& buffer, unsigned stride, int offsetShift,
                  unsigned mask, CVertexStreams& streams)
{
    for (SVertexStream* stream = streams.begin(); stream != streams.end(); ++stream) {
        if (!inMask(mask, stream->Attribute))
            continue;
        stream->Buffer = buffer;
        stream->Stride = static_cast<std::uint16_t>(stride);
        stream->Offset = static_cast<std::uint32_t>(stream->Offset + offsetShift);
    }
    streams.setFlag(CVertexStreams::EVSF_HOMOGENEOUS, false);
}

boost::intrusive_ptr<IBuffer> clearBuffer(unsigned start, unsigned mask, CVertexStreams& streams)
{
    SVertexStream* stream = streams.begin();
    while (stream != streams.end() && !inMask(mask, stream->Attribute))
        ++stream;
    if (stream == streams.end())
        return nullptr;
    boost::intrusive_ptr<IBuffer> buffer = stream->Buffer;
    // Read before the loop zeroes the stride. Adding start * stride cancels rangeShift in wrapping
    // 32-bit arithmetic, so the -2388 of the example there returns to 12.
    const std::uint32_t shift = start * stream->Stride;
    for (; stream != streams.end(); ++stream) {
        if (!inMask(mask, stream->Attribute))
            continue;
        stream->Buffer = nullptr;
        stream->Stride = 0;
        stream->Offset += shift;
    }
    return buffer;
}

}  // namespace detail
}  // namespace video
}  // namespace talvek
