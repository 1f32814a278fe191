/*
 * Builds and edits the single memory block that holds a vertex layout: header, then streams in
 * ascending attribute order, then transform records. The allocate overloads settle the mask and
 * end in one place that sizes the block and constructs it there. Positions inside the block follow
 * from the stream count, so mask and count stay fixed for its life. Lookups and the paired walk
 * over two blocks rely on the ascending order. Stream setters refresh the homogeneous flag after
 * their change, but the client-data flag is recomputed only by updateStates.
 */
#include "talvek/video/CVertexStreams.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>

#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"
#include "talvek/video/detail/EVertexAttributeDetail.h"
#include "talvek/video/vertexDataHelpers.h"

namespace talvek {
namespace video {

namespace {

// Rounds up by whole-number division, so the alignment need not be a power of two: 42 at alignment
// 8 gives 49 / 8 * 8 = 48, and 48 stays 48.
constexpr std::size_t alignUp(std::size_t value, std::size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

unsigned bitCount(unsigned mask)
{
    // Each round clears the lowest set bit, so the loop runs once per set bit: binary 1011 becomes
    // 1010, 1000, then 0, giving 3.
    unsigned count = 0;
    for (; mask; mask &= mask - 1)
        ++count;
    return count;
}

bool inMask(unsigned mask, unsigned attribute)
{
    // The range test must come first, because shifting a 32-bit mask by 32 or more is undefined.
    return attribute < 32 && (mask >> attribute & 1u) != 0;
}

// The source's buffer, format and stride, with its offset moved by delta.
void copyShifted(SVertexStream& to, const SVertexStream& from, int delta)
{
    // The sum wraps modulo 2^32, which is how a negative delta moves the offset down: 12 with -4
    // gives 8. A delta that goes below zero would leave a huge offset.
    to.set(from.Buffer, static_cast<std::uint32_t>(from.Offset + delta), from.ValueType,
           from.ComponentCount, from.Stride);
}

}  // namespace

// Both blocks are sorted by attribute, so each search resumes at the stream found last and the
// whole walk passes over each block once. A mask attribute absent from either block would make a
// search return end(), which is then dereferenced, so callers first narrow the mask to both
// blocks' masks.
template <class F>
void CVertexStreams::forEachSharedStream(const CVertexStreams& source, unsigned mask, F&& f)
{
    SVertexStream* own = begin();
    const SVertexStream* from = source.begin();
    for (unsigned attribute = 0; attribute < 32; ++attribute) {
        if (!inMask(mask, attribute))
            continue;
        own = getStream(attribute, own, end());
        from = source.getStream(attribute, from, source.end());
        f(*own, *from);
    }
}

std::size_t CVertexStreams::streamsOffset()
{
    return alignUp(sizeof(CVertexStreams), alignof(SVertexStream));
}

std::size_t CVertexStreams::transformsOffset(unsigned streamCount)
{
    // The records start right after the last stream, so the count used here must equal the number
    // of streams constructed. A smaller one would put records on top of streams.
    return alignUp(streamsOffset() + streamCount * sizeof(SVertexStream), alignof(STransform));
}

boost::intrusive_ptr<CVertexStreams> CVertexStreams::allocate(unsigned vertexCount, unsigned mask,
                                                              unsigned char texCoordSetCount,
                                                              unsigned char streamCount,
                                                              const SVertexStream* streams,
                                                              const STransform* transforms)
{
    assert(streamCount == bitCount(mask) && "one stream per mask bit");
    // Counted again from the mask because the assert vanishes when NDEBUG is defined, while the
    // constructor places one stream per mask bit whatever count was passed.
    streamCount = static_cast<unsigned char>(bitCount(mask));
    const std::size_t size =
        transformsOffset(streamCount) + (texCoordSetCount + 1u) * sizeof(STransform);
    void* block = TalvekAlloc(size, memory::EMH_DEFAULT);
    if (!block) {
        os::Printer::log("CVertexStreams::allocate: out of memory", ELL_ERROR);
        return nullptr;
    }
    return boost::intrusive_ptr<CVertexStreams>(new (block) CVertexStreams(
        vertexCount, mask, texCoordSetCount, streamCount, streams, transforms));
}

boost::intrusive_ptr<CVertexStreams> CVertexStreams::allocate(unsigned char texCoordSetCount,
                                                              unsigned mask)
{
    assert(texCoordSetCount <= 16 && "at most 16 texture coordinate sets");
    if (texCoordSetCount > 16)
        texCoordSetCount = 16;
    // Keeps bits 1 to 23 of the request and forces the position in. A count of 2 with mask 0 ends
    // as three streams: position, TexCoord0 and TexCoord1.
    mask = (mask & 0xFFFFFEu) | vertexAttributeBit(EVA_POSITION);
    for (unsigned set = 0; set < texCoordSetCount; ++set)
        mask |= vertexAttributeBit(EVA_TEXCOORD0 + set);
    return allocate(0, mask, texCoordSetCount, static_cast<unsigned char>(bitCount(mask)), nullptr,
                    nullptr);
}

boost::intrusive_ptr<CVertexStreams> CVertexStreams::allocate(unsigned mask)
{
    // Only the number of texture coordinate bits matters, not which ones are set: 0x48 (TexCoord2
    // and TexCoord5) counts as 2 and comes back as TexCoord0 and TexCoord1. The bits are stripped
    // here because the other overload keeps those it is given.
    return allocate(static_cast<unsigned char>(bitCount(mask & TEXCOORD0_7_MASK)),
                    mask & ~TEXCOORD0_7_MASK);
}

CVertexStreams::CVertexStreams(unsigned vertexCount, unsigned mask, unsigned char texCoordSetCount,
                               unsigned char streamCount, const SVertexStream* streams,
                               const STransform* transforms)
    : m_attributeMask(mask), m_vertexCount(vertexCount), m_texCoordSetCount(texCoordSetCount),
      m_streamCount(streamCount)
{
    SVertexStream* stream = begin();
    for (unsigned attribute = 0; attribute < 32; ++attribute) {
        if (!inMask(mask, attribute))
            continue;
        // The array is read one element per set mask bit, without gaps, so its n-th element goes
        // to the n-th set bit.
        SVertexStream* placed =
            streams ? new (stream) SVertexStream(*streams++) : new (stream) SVertexStream();
        // The order of the streams is the order of the mask bits, whatever the array said.
        placed->Attribute = static_cast<std::uint16_t>(attribute);
        ++stream;
    }
    // end() reads this pointer, and getStream returns it for a miss, so it must be set before
    // either is used.
    m_endOfStreams = stream;
    STransform* records = this->transforms();
    for (unsigned i = 0; i <= texCoordSetCount; ++i)
        new (records + i) STransform(transforms ? transforms[i] : STransform());
}

CVertexStreams::~CVertexStreams()
{
    // The streams were built by placement new behind the header, so nothing else runs their
    // destructors, and the buffer references they hold would never be dropped.
    for (SVertexStream* stream = begin(); stream != end(); ++stream)
        stream->~SVertexStream();
}

boost::intrusive_ptr<CVertexStreams> CVertexStreams::clone() const
{
    boost::intrusive_ptr<CVertexStreams> copy =
        allocate(m_vertexCount, m_attributeMask, m_texCoordSetCount, m_streamCount, begin(),
                 &getTransform(0));
    // A new block starts with INITIAL_FLAGS. Without this copy the quantised flags would be lost,
    // and computeBoundingBox on the clone would return stored units.
    if (copy)
        copy->m_flags = m_flags;
    return copy;
}

unsigned CVertexStreams::getActiveAttributeMask() const
{
    unsigned mask = 0;
    for (const SVertexStream* stream = begin(); stream != end(); ++stream) {
        if (stream->Buffer)
            mask |= vertexAttributeBit(stream->Attribute);
    }
    return mask;
}

SVertexStream* CVertexStreams::getStream(unsigned attribute, SVertexStream* first,
                                         SVertexStream* last)
{
    // Stops at the first attribute not below the wanted one, which is enough because the streams
    // ascend. A miss gives the block's end(), not `last`, so compare results with end(). After a
    // miss, do not pass the result on as `first`, or every later search misses too.
    while (first != last && first->Attribute < attribute)
        ++first;
    return first != last && first->Attribute == attribute ? first : end();
}

const SVertexStream* CVertexStreams::getStream(unsigned attribute, const SVertexStream* first,
                                               const SVertexStream* last) const
{
    return const_cast<CVertexStreams*>(this)->getStream(
        attribute, const_cast<SVertexStream*>(first), const_cast<SVertexStream*>(last));
}

void CVertexStreams::setStream(SVertexStream* stream, const SVertexStreamData& data,
                               bool notHomogeneous)
{
    stream->set(data.Buffer, data.Offset, data.ValueType, data.ComponentCount, data.Stride);
    updateHomogeneityInternal(notHomogeneous);
}

void CVertexStreams::setStream(SVertexStream* stream, const SVertexStream& source, int offsetDelta,
                               bool notHomogeneous)
{
    copyShifted(*stream, source, offsetDelta);
    updateHomogeneityInternal(notHomogeneous);
}

void CVertexStreams::setStreamBuffer(SVertexStream* stream,
                                     const boost::intrusive_ptr<IBuffer>& buffer,
                                     bool notHomogeneous)
{
    stream->Buffer = buffer;
    updateHomogeneityInternal(notHomogeneous);
}

unsigned CVertexStreams::setStreams(const CVertexStreams& source, unsigned mask, int offsetDelta,
                                    bool notHomogeneous)
{
    // The walk below needs every attribute in both blocks. If none is left, nothing is touched,
    // the homogeneous flag included.
    mask &= m_attributeMask & source.m_attributeMask;
    if (mask == 0)
        return 0;
    forEachSharedStream(source, mask, [offsetDelta](SVertexStream& own, const SVertexStream& from) {
        copyShifted(own, from, offsetDelta);
    });
    updateHomogeneityInternal(notHomogeneous);
    return mask;
}

unsigned CVertexStreams::setupStreams(const boost::intrusive_ptr<IBuffer>& buffer, unsigned mask)
{
    unsigned total = 0;
    // Packs the values without padding, each offset being the sum of the sizes before it: values
    // of 12 and 8 bytes get offsets 0 and 12 and a stride of 20.
    for (SVertexStream* stream = begin(); stream != end(); ++stream) {
        if (!inMask(mask, stream->Attribute)) {
            stream->clear();
            continue;
        }
        const auto& format = detail::SVertexAttributeTypeInspection::Defaults[stream->Attribute];
        stream->Buffer = buffer;
        stream->Offset = total;
        stream->ValueType = format.ValueType;
        stream->ComponentCount = format.ComponentCount;
        total += stream->getValueBytes();
    }
    // A second pass is needed because the stride is the sum of all value sizes, known only once
    // every stream has been laid out.
    for (SVertexStream* stream = begin(); stream != end(); ++stream) {
        if (inMask(mask, stream->Attribute))
            stream->Stride = static_cast<std::uint16_t>(total);
    }
    setFlag(EVSF_HOMOGENEOUS, true);
    return total;
}

unsigned CVertexStreams::setupStreams(const SVertexStreamData* data, unsigned mask,
                                      bool notHomogeneous)
{
    mask &= m_attributeMask;
    // `data` moves on for skipped streams too, so the array is indexed by stream position and not
    // by set bits of `mask`.
    for (SVertexStream* stream = begin(); stream != end(); ++stream, ++data) {
        if (!inMask(mask, stream->Attribute)) {
            stream->clear();
            continue;
        }
        stream->set(data->Buffer, data->Offset, data->ValueType, data->ComponentCount,
                    data->Stride);
    }
    updateHomogeneityInternal(notHomogeneous);
    return mask;
}

unsigned CVertexStreams::copyStreams(const CVertexStreams& source, unsigned first, unsigned last,
                                     unsigned destinationFirst, unsigned mask)
{
    unsigned copied = 0;
    // A stream pair that lacks a buffer, differs in format or fails to copy is left out without a
    // log and the walk goes on. Callers find such attributes by comparing the returned mask with
    // the one they asked for.
    forEachSharedStream(source, mask & m_attributeMask & source.m_attributeMask,
                        [&](SVertexStream& own, const SVertexStream& from) {
                            if (own.Buffer && from.Buffer && own.ValueType == from.ValueType &&
                                own.ComponentCount == from.ComponentCount &&
                                own.copyStream(from, first, last, destinationFirst)) {
                                copied |= vertexAttributeBit(own.Attribute);
                            }
                        });
    return copied;
}

void CVertexStreams::addOffset(int delta)
{
    // Moves streams without a buffer as well. The homogeneous flag depends on buffers, not
    // offsets, so it needs no refresh here.
    for (SVertexStream* stream = begin(); stream != end(); ++stream)
        stream->Offset = static_cast<std::uint32_t>(stream->Offset + delta);
}

bool CVertexStreams::isHomogeneous(unsigned mask) const
{
    mask &= m_attributeMask;
    const IBuffer* shared = nullptr;
    // Walks the streams instead of reading the flag, since the flag speaks for the whole block and
    // the question is only about `mask`.
    for (const SVertexStream* stream = begin(); stream != end(); ++stream) {
        if (!inMask(mask, stream->Attribute) || !stream->Buffer)
            continue;
        if (shared && stream->Buffer.get() != shared)
            return false;
        shared = stream->Buffer.get();
    }
    return true;
}

void CVertexStreams::computeBoundingBox(unsigned first, unsigned last,
                                        core::aabbox3d<float>& box) const
{
    // Reset first, so every early return below leaves the caller a default box instead of its old
    // contents.
    box = core::aabbox3d<float>();
    const SVertexStream* position = getStream(EVA_POSITION);
    if (position == end() || !position->Buffer || last <= first)
        return;
    // Checked before mapping, because the values are then read straight from memory for the whole
    // range.
    if (!position->holds(first, last, position->getValueBytes())) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "CVertexStreams::computeBoundingBox: vertices %u to %u lie outside the "
                      "position buffer",
                      first, last);
        os::Printer::log(message, ELL_ERROR);
        return;
    }
    SVertexStream::SMapBuffer<const unsigned char> values(*position, EBRMA_CLIENT);
    if (!values.getData())
        return;
    core::computeBoundingBox(&values[first],
                             static_cast<E_VERTEX_ATTRIBUTE_VALUE_TYPE>(position->ValueType),
                             position->ComponentCount, position->Stride, last - first, box);
    // The box so far is in stored units. Converting its two corners is enough, because scale and
    // offset act on each axis alone. Stored -1 to 1 with scale -2 and offset 10 gives corners 12
    // and 8, and adding the second point to the first yields 8 to 12.
    if (hasFlag(EVSF_QUANTIZED_POSITION)) {
        const STransform& record = getTransform(0);
        // A negative scale swaps the corners; the box is rebuilt from both.
        const core::vector3d<float> a = box.MinEdge * record.Scale + record.Offset;
        const core::vector3d<float> b = box.MaxEdge * record.Scale + record.Offset;
        box.reset(a);
        box.addInternalPoint(b);
    }
}

void CVertexStreams::updateStates(bool notHomogeneous)
{
    setFlag(EVSF_HOMOGENEOUS, !notHomogeneous);
    // Assumed true until a buffer without client memory turns up. Streams without a buffer do not
    // count against it, so a block with no buffers at all ends with the flag set.
    setFlag(EVSF_CLIENT_DATA, true);
    const IBuffer* previous = nullptr;
    for (const SVertexStream* stream = begin(); stream != end(); ++stream) {
        if (stream->Buffer) {
            if (!stream->Buffer->getData())
                setFlag(EVSF_CLIENT_DATA, false);
            if (previous && stream->Buffer.get() != previous)
                setFlag(EVSF_HOMOGENEOUS, false);
        }
        previous = stream->Buffer.get();
    }
}

void CVertexStreams::updateHomogeneityInternal(bool notHomogeneous)
{
    // The caller's word wins here without a look at the buffers. The client-data flag is not
    // touched by this method.
    if (notHomogeneous) {
        setFlag(EVSF_HOMOGENEOUS, false);
        return;
    }
    const IBuffer* previous = nullptr;
    for (const SVertexStream* stream = begin(); stream != end(); ++stream) {
        const IBuffer* buffer = stream->Buffer.get();
        if (previous && buffer && buffer != previous) {
            setFlag(EVSF_HOMOGENEOUS, false);
            return;
        }
        previous = buffer;
    }
    setFlag(EVSF_HOMOGENEOUS, true);
}

}  // namespace video
}  // namespace talvek
