/*
 * Shrinks float vertex data to 16- or 8-bit integers. createQuantizedBuffer first plans the
 * streams that have a buffer, then makes one new buffer per distinct source buffer, and only then
 * converts the values, because offsets and strides are final only once all streams are placed.
 * Positions and texture coordinates go through quantize, which finds their box before it writes.
 * The resulting scale and offset land in the new set's transform records, where slot 0 belongs to
 * the position and slot 1 + n to texture coordinate unit n.
 */
#include "talvek/video/quantizationHelpers.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/detail/EVertexAttributeDetail.h"

namespace talvek {
namespace core {

namespace {

// Truncates toward zero into -limit..limit; NaN gives 0. Doubles hold every quotient the float
// inputs make, so the comparisons come before any conversion that could overflow.
short saturate(double value, double limit)
{
    // NaN is the one value unequal to itself. It would fail both comparisons below and reach the
    // cast to short, which is undefined for it.
    if (!(value == value))
        return 0;
    // Because the limits themselves and both infinities are caught by these two tests, the final
    // cast sees only values strictly inside the range. With limit 32767, 32767.5 gives 32767 and
    // -12.9 gives -12.
    if (value >= limit)
        return static_cast<short>(limit);
    if (value <= -limit)
        return static_cast<short>(-limit);
    return static_cast<short>(value);
}

float loadFloat(const unsigned char* at)
{
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <unsigned N>
void quantize(unsigned char* target, unsigned targetStride, const unsigned char* source,
              unsigned sourceStride, unsigned count, float* scale, float* offset)
{
    // The box of the finite values only: one stray infinity or NaN would otherwise turn the
    // scale of its whole axis into infinity or NaN.
    float low[N] = {};
    float high[N] = {};
    // Marks the axes that have met a finite value. An axis that never does keeps low and high at
    // 0, so its scale and offset come out as 0 and even an infinity is stored as 0 there.
    bool seen[N] = {};
    for (unsigned i = 0; i < count; ++i) {
        for (unsigned c = 0; c < N; ++c) {
            const float v = loadFloat(source + std::size_t(i) * sourceStride + c * sizeof(float));
            if (!std::isfinite(v))
                continue;
            // The first finite value sets both bounds. Growing the box from the initial zeros
            // instead would pull 0 into it: values 5 to 9 would get the box 0 to 9 and use less
            // than half of the stored range.
            if (!seen[c]) {
                low[c] = high[c] = v;
                seen[c] = true;
            } else if (v < low[c]) {
                low[c] = v;
            } else if (v > high[c]) {
                high[c] = v;
            }
        }
    }
    // For a box of -1 to 3 the scale is 4 / 65535 and the offset 1. The value 3 then gives about
    // 32767.5, which saturate cuts to 32767, while -1 gives -32767 and 1 gives 0.
    for (unsigned c = 0; c < N; ++c) {
        // In doubles: the difference and sum of two large floats of opposite signs overflow a
        // float.
        scale[c] = static_cast<float>((double(high[c]) - double(low[c])) / 65535.0);
        offset[c] = static_cast<float>((double(low[c]) + double(high[c])) / 2.0);
    }
    for (unsigned i = 0; i < count; ++i) {
        short q[N];
        for (unsigned c = 0; c < N; ++c) {
            const float v = loadFloat(source + std::size_t(i) * sourceStride + c * sizeof(float));
            // A flat axis has nothing to spread: every value stands for the offset.
            q[c] = scale[c] > 0
                       ? saturate((double(v) - double(offset[c])) / double(scale[c]), 32767)
                       : 0;
        }
        std::memcpy(target + std::size_t(i) * targetStride, q, sizeof q);
    }
}

constexpr const char* WHERE = "createQuantizedBuffer";

enum EConversion : std::uint8_t { EC_COPY, EC_POSITION, EC_TEXCOORD, EC_NORMAL };

// What becomes of one source stream that has data.
struct SPlan {
    const video::SVertexStream* Source = nullptr;
    std::uint16_t ValueType = video::EVAVT_NONE;
    std::uint16_t ComponentCount = 0;
    std::uint32_t Offset = 0;
    unsigned Group = 0;
    EConversion Conversion = EC_COPY;
};

// One new buffer, shared by the streams whose source streams shared one buffer.
struct SGroup {
    const video::IBuffer* Source = nullptr;
    // Grows as streams are placed; once planning ends it is the stride of every stream in the
    // group.
    std::uint32_t VertexBytes = 0;
    boost::intrusive_ptr<video::IBuffer> Buffer;
};

constexpr unsigned MAX_STREAMS = 32;

SPlan planStream(const video::SVertexStream& stream, bool normalsTo16, bool positionsTo16)
{
    // The source's own format is the default, so integer streams, four-component positions and
    // float attributes without a rule below are copied unchanged.
    SPlan plan;
    plan.Source = &stream;
    plan.ValueType = stream.ValueType;
    plan.ComponentCount = stream.ComponentCount;
    if (stream.ValueType != video::EVAVT_FLOAT)
        return plan;
    const unsigned attribute = stream.Attribute;
    if (attribute == video::EVA_POSITION && positionsTo16 && stream.ComponentCount == 3) {
        plan.ValueType = video::EVAVT_SHORT;
        plan.Conversion = EC_POSITION;
    } else if (attribute >= video::EVA_TEXCOORD0 && attribute <= video::EVA_TEXCOORD7 &&
               stream.ComponentCount == 2) {
        plan.ValueType = video::EVAVT_SHORT;
        plan.Conversion = EC_TEXCOORD;
    } else if (attribute == video::EVA_NORMAL) {
        // Float normals are converted in either case; the flag only picks between two bytes and
        // one byte per component.
        plan.ValueType = normalsTo16 ? video::EVAVT_SHORT : video::EVAVT_BYTE;
        plan.Conversion = EC_NORMAL;
    }
    return plan;
}

// Writes one planned stream's values into its new buffer; the record of a quantised stream gets
// its scale and offset.
void convert(const SPlan& plan, const unsigned char* from, unsigned char* to, unsigned stride,
             unsigned vertexCount, video::CVertexStreams::STransform* record)
{
    const unsigned sourceStride = plan.Source->Stride;
    switch (plan.Conversion) {
    case EC_COPY: {
        const unsigned bytes = plan.Source->getValueBytes();
        for (unsigned i = 0; i < vertexCount; ++i)
            std::memcpy(to + std::size_t(i) * stride, from + std::size_t(i) * sourceStride, bytes);
        break;
    }
    case EC_POSITION:
        quantizeScaleOffset<vector3d<short>, vector3d<float>>(
            to, stride, from, sourceStride, vertexCount, record->Scale, record->Offset);
        break;
    case EC_TEXCOORD: {
        vector2d<float> scale, offset;
        quantizeScaleOffset<vector2d<short>, vector2d<float>>(to, stride, from, sourceStride,
                                                              vertexCount, scale, offset);
        record->Scale = vector3d<float>(scale.X, scale.Y, 0);
        record->Offset = vector3d<float>(offset.X, offset.Y, 0);
        break;
    }
    case EC_NORMAL: {
        const bool wide = plan.ValueType == video::EVAVT_SHORT;
        // The factor is also the saturation limit, so 1.0 maps to 127 or 32767 and -1.0 to the
        // negative of it; -128 and -32768 do not occur. As bytes, 0.5 becomes 63.5 and is cut to
        // 63.
        const float factor = wide ? 32767.0f : 127.0f;
        for (unsigned i = 0; i < vertexCount; ++i) {
            for (unsigned c = 0; c < plan.ComponentCount; ++c) {
                const float v = loadFloat(from + std::size_t(i) * sourceStride + c * sizeof(float));
                const short q = saturate(double(factor * v), factor);
                unsigned char* at = to + std::size_t(i) * stride;
                if (wide) {
                    std::memcpy(at + c * sizeof(short), &q, sizeof q);
                } else {
                    at[c] = static_cast<unsigned char>(static_cast<signed char>(q));
                }
            }
        }
        break;
    }
    }
}

}  // namespace

template <>
void quantizeScaleOffset<vector3d<short>, vector3d<float>>(void* target, unsigned targetStride,
                                                           const void* source,
                                                           unsigned sourceStride, unsigned count,
                                                           vector3d<float>& scale,
                                                           vector3d<float>& offset)
{
    float s[3], o[3];
    quantize<3>(static_cast<unsigned char*>(target), targetStride,
                static_cast<const unsigned char*>(source), sourceStride, count, s, o);
    scale = vector3d<float>(s[0], s[1], s[2]);
    offset = vector3d<float>(o[0], o[1], o[2]);
}

template <>
void quantizeScaleOffset<vector2d<short>, vector2d<float>>(void* target, unsigned targetStride,
                                                           const void* source,
                                                           unsigned sourceStride, unsigned count,
                                                           vector2d<float>& scale,
                                                           vector2d<float>& offset)
{
    float s[2], o[2];
    quantize<2>(static_cast<unsigned char*>(target), targetStride,
                static_cast<const unsigned char*>(source), sourceStride, count, s, o);
    scale = vector2d<float>(s[0], s[1]);
    offset = vector2d<float>(o[0], o[1]);
}

boost::intrusive_ptr<scene::CMeshBuffer> createQuantizedBuffer(const scene::CMeshBuffer* meshBuffer,
                                                               bool normalsTo16, bool positionsTo16,
                                                               video::IVideoDriver* driver)
{
    using video::CVertexStreams;
    using video::SVertexStream;
    if (!meshBuffer || !driver) {
        os::logFailure(WHERE, "no mesh buffer or no driver");
        return nullptr;
    }
    const CVertexStreams* source = meshBuffer->getVertexStreams().get();
    if (!source) {
        os::logFailure(WHERE, "the mesh buffer has no vertex streams");
        return nullptr;
    }
    const unsigned vertexCount = source->getVertexCount();

    // The new layout: one group (one new buffer) per source buffer.
    SPlan plans[MAX_STREAMS];
    SGroup groups[MAX_STREAMS];
    unsigned planCount = 0, groupCount = 0;
    unsigned texCoordSets = source->getTexCoordSetCount();
    for (const SVertexStream* stream = source->begin(); stream != source->end(); ++stream) {
        if (!stream->Buffer)
            continue;
        // convert reads without bounds checks, so each stream has to prove here that its buffer
        // covers all vertices in the source format.
        if (stream->getValueBytes() == 0 ||
            !stream->holds(0, vertexCount, stream->getValueBytes())) {
            os::logFailure(WHERE,
                           "the data of attribute %u does not hold %u vertices of its format",
                           unsigned(stream->Attribute), vertexCount);
            return nullptr;
        }
        SPlan plan = planStream(*stream, normalsTo16, positionsTo16);
        // The attribute number itself serves as the number of sets needed, which matches records
        // kept at slot 1 + unit when texture coordinate 0 is attribute 1. The count is raised so
        // that a quantised unit has a record to hold its scale and offset.
        if (plan.Conversion == EC_TEXCOORD && unsigned(stream->Attribute) > texCoordSets)
            texCoordSets = stream->Attribute;
        // The search ends at the group of the same source buffer or at groupCount, which then
        // opens a new one. Streams that were interleaved in one buffer stay interleaved.
        while (plan.Group < groupCount && groups[plan.Group].Source != stream->Buffer.get())
            ++plan.Group;
        if (plan.Group == groupCount)
            groups[groupCount++].Source = stream->Buffer.get();
        SGroup& group = groups[plan.Group];
        const unsigned size =
            video::detail::SVertexAttributeTypeInspection::ValueTypeSize[plan.ValueType];
        // Rounds up to the next multiple of the value size. Short positions take bytes 0 to 5 and
        // byte normals follow at 6 to 8; short texture coordinates then start at (9 + 1) / 2 * 2 =
        // 10 and end the vertex at 14 bytes.
        plan.Offset = (group.VertexBytes + size - 1) / size * size;
        group.VertexBytes = plan.Offset + size * plan.ComponentCount;
        plans[planCount++] = plan;
    }

    for (unsigned g = 0; g < groupCount; ++g) {
        SGroup& group = groups[g];
        // Computed in 64 bits so that the limits can be tested before narrowing: the stride is
        // later stored in 16 bits and the buffer size passed in 32.
        const std::uint64_t bytes = std::uint64_t(group.VertexBytes) * vertexCount;
        if (group.VertexBytes > 0xFFFFu || bytes > 0xFFFFFFFFu) {
            os::logFailure(WHERE, "%u vertices of %u bytes do not fit a buffer", vertexCount,
                           group.VertexBytes);
            return nullptr;
        }
        // With no vertices there is no block, yet the driver is still asked for a buffer of size
        // 0, so the new streams have one to refer to.
        void* memory = bytes ? TalvekAlloc(std::size_t(bytes), memory::EMH_DEFAULT) : nullptr;
        if (bytes && !memory) {
            os::logFailure(WHERE, "no memory for a buffer of %llu bytes",
                           static_cast<unsigned long long>(bytes));
            return nullptr;
        }
        group.Buffer = driver->createBuffer(video::EBT_VERTEX, group.Source->getUsage(),
                                            unsigned(bytes), memory, true);
        // Ownership of the block passes to the buffer only when one is made, so on failure the
        // block must be freed here. Buffers made for earlier groups are released by their smart
        // pointers.
        if (!group.Buffer) {
            TalvekFree(memory);
            os::logFailure(WHERE, "the driver made no buffer");
            return nullptr;
        }
    }

    // The records of the new set: the source's, and room for every quantised unit.
    CVertexStreams::STransform records[17];
    // The bound is inclusive because slot 0 is the position's record and the units follow from
    // slot 1.
    for (unsigned r = 0; r <= source->getTexCoordSetCount(); ++r)
        records[r] = source->getTransform(r);
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(
        vertexCount, source->getAttributeMask(), static_cast<unsigned char>(texCoordSets),
        source->getStreamCount(), source->begin(), records);
    if (!streams)
        return nullptr;
    // The quantisation flags of streams kept as they are stay; homogeneity and client data are
    // recomputed below.
    const std::uint16_t kept =
        source->getFlags() &
        std::uint16_t(~(CVertexStreams::EVSF_HOMOGENEOUS | CVertexStreams::EVSF_CLIENT_DATA));
    streams->setFlag(static_cast<CVertexStreams::E_FLAG>(kept), true);

    // The values, stream by stream.
    for (unsigned p = 0; p < planCount; ++p) {
        const SPlan& plan = plans[p];
        const SGroup& group = groups[plan.Group];
        SVertexStream::SMapBuffer<const unsigned char> from(*plan.Source, video::EBRMA_CLIENT);
        if (!from.getData() && vertexCount) {
            os::logFailure(WHERE, "the data of attribute %u cannot be read",
                           unsigned(plan.Source->Attribute));
            return nullptr;
        }
        SVertexStream* to = streams->getStream(plan.Source->Attribute);
        // Stays null for copied streams and normals; convert uses it only for positions and
        // texture coordinates.
        CVertexStreams::STransform* record = nullptr;
        if (plan.Conversion == EC_POSITION) {
            record = &streams->getTransform(0);
            streams->setFlag(CVertexStreams::EVSF_QUANTIZED_POSITION, true);
        } else if (plan.Conversion == EC_TEXCOORD) {
            const unsigned unit = plan.Source->Attribute - video::EVA_TEXCOORD0;
            record = &streams->getTransform(1 + unit);
            streams->setFlag(static_cast<CVertexStreams::E_FLAG>(
                                 CVertexStreams::EVSF_QUANTIZED_TEXCOORD0 << unit),
                             true);
        }
        unsigned char* data = static_cast<unsigned char*>(group.Buffer->getData());
        if (vertexCount)
            convert(plan, &from[0], data + plan.Offset, group.VertexBytes, vertexCount, record);
        video::SVertexStreamData layout;
        layout.Buffer = group.Buffer;
        layout.Offset = plan.Offset;
        layout.ValueType = plan.ValueType;
        layout.ComponentCount = plan.ComponentCount;
        layout.Stride = static_cast<std::uint16_t>(group.VertexBytes);
        streams->setStream(to, layout);
    }
    // Has to follow the last setStream, because the state it recomputes depends on the final
    // buffers and layout.
    streams->updateStates();

    // The false makes the pointer adopt the reference the new object starts with instead of adding
    // a second, which would keep it from ever being freed.
    boost::intrusive_ptr<scene::CMeshBuffer> quantized(
        new (memory::EMH_DEFAULT) scene::CMeshBuffer(streams, meshBuffer->getPrimitiveStream()),
        false);
    quantized->setFlag(meshBuffer->getFlag());
    return quantized;
}

}  // namespace core
}  // namespace talvek
