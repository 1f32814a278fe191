/*
 * Moves vertices from a source set of streams into a batch's float layout, one attribute per call.
 * A CStreamSide is built for each side first and holds its buffers mapped until it is destroyed,
 * so both sides must outlive the copies that use them. copyAttribute then checks the layout, the
 * target stream, the source stream and its value type, and finally the byte ranges, before
 * anything is written. The kind of attribute then selects a transforming copy, a plain byte copy
 * or a colour fill.
 */
#include "talvek/video/detail/vertexOverride.h"

#include <cstring>

#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/detail/EVertexAttributeDetail.h"
#include "talvek/video/vertexDataHelpers.h"

namespace talvek {
namespace video {
namespace detail {

// Keeps pointers into the stream set's own array, so that set must stay alive and unchanged as
// long as this object.
CStreamSide::CStreamSide(const CVertexStreams& streams, const unsigned char* map, unsigned mask,
                         bool write)
{
    // Mapping goes by attribute, not by buffer: a buffer that feeds three attributes is mapped
    // three times and later unmapped three times.
    for (unsigned a = 0; a < EVA_COUNT; ++a) {
        m_streams[a] = nullptr;
        m_data[a] = nullptr;
        const unsigned index = map ? map[a] : CVertexAttributeMap::NO_STREAM;
        if (!(mask & (1u << a)) || index >= streams.getStreamCount())
            continue;
        const SVertexStream& stream = streams.begin()[index];
        if (!stream.Buffer)
            continue;
        // The cast to const selects the read-only map overload. Its result loses const only to
        // share m_data with the write side, so nothing may be written through a side built for
        // reading.
        void* data =
            write
                ? stream.Buffer->map(EBMA_WRITE)
                : const_cast<void*>(static_cast<const IBuffer&>(*stream.Buffer).map(EBRMA_CLIENT));
        if (!data) {
            stream.Buffer->unmap();
            continue;
        }
        // Set only after a successful map, so a non-null stream always means mapped data and one
        // unmap still owed.
        m_streams[a] = &stream;
        m_data[a] = static_cast<unsigned char*>(data);
    }
}

CStreamSide::~CStreamSide()
{
    for (unsigned a = 0; a < EVA_COUNT; ++a)
        if (m_streams[a])
            m_streams[a]->Buffer->unmap();
}

// The attribute is not range-checked here; callers must pass one below EVA_COUNT.
unsigned char* CStreamSide::at(unsigned attribute, unsigned first, unsigned count,
                               unsigned bytes) const
{
    const SVertexStream* s = m_streams[attribute];
    // The sum test catches unsigned wrap: with 32-bit values, first 0xFFFFFFF0 and count 0x20 give
    // 0x10, which could otherwise pass as a small range end.
    if (!s || first + count < first || !s->holds(first, first + count, bytes))
        return nullptr;
    return m_data[attribute] + s->getBytePosition(first);
}

SColor firstDiffuseColor(const CMaterial& material)
{
    SColor colour(255, 255, 255, 255);
    const CMaterialRenderer* renderer = material.getMaterialRenderer().get();
    if (!renderer)
        return colour;
    const std::uint16_t id = renderer->getParameterID(ESPT_DIFFUSE_COLOR, 0);
    if (id != CMaterialRenderer::NO_PARAMETER)
        material.getParameterCvt(id, 0, colour);
    return colour;
}

void fillColor(unsigned char* to, unsigned stride, unsigned count, SColor colour)
{
    // Widening v before multiplying keeps large offsets from wrapping at 32 bits where size_t is
    // wider; memcpy allows a target that is not aligned.
    for (unsigned v = 0; v < count; ++v)
        std::memcpy(to + std::size_t(v) * stride, &colour, 4);
}

namespace {

// The bytes the copy reads of one source value (0: it reads none of that type).
unsigned sourceBytes(unsigned attribute, unsigned valueType)
{
    const unsigned size = vertexValueBytes(valueType, 1);
    // Colours are taken as four raw bytes whatever value type the stream declares.
    if (attribute == EVA_COLOR0)
        return 4;
    if (attribute == EVA_NORMAL)
        return valueType == EVAVT_BYTE || valueType == EVAVT_SHORT || valueType == EVAVT_FLOAT
                   ? 3 * size
                   : 0;
    // Byte values are accepted for normals only. With 2-byte shorts, a position reads 6 bytes and
    // a texture coordinate 4.
    if (valueType != EVAVT_SHORT && valueType != EVAVT_FLOAT)
        return 0;
    return attribute == EVA_POSITION ? 3 * size : 2 * size;
}

// The bytes the batch layout gives the attribute (0: not laid out by the copy).
unsigned targetBytes(unsigned attribute)
{
    if (attribute == EVA_POSITION || attribute == EVA_NORMAL)
        return 12;
    if (attribute >= EVA_TEXCOORD0 && attribute <= EVA_TEXCOORD7)
        return 8;
    return attribute == EVA_COLOR0 ? 4 : 0;
}

}  // namespace

E_ATTRIBUTE_COPY copyAttribute(const SVertexCopy& copy, unsigned attribute,
                               const core::CMatrix4<float>& textureMatrix)
{
    // Testing against EVA_COUNT first keeps an invalid attribute from indexing the stream arrays,
    // since the zero size ends the call before stream() runs.
    const unsigned outBytes = attribute < EVA_COUNT ? targetBytes(attribute) : 0;
    if (outBytes == 0 || !copy.To.stream(attribute))
        return EAC_NOT_WRITTEN;
    const unsigned n = copy.Count;
    // A null here is not reported yet, because a missing or unreadable source must answer
    // EAC_NOT_WRITTEN even when the target range is bad.
    unsigned char* out = copy.To.at(attribute, copy.TargetFirst, n, outBytes);
    const unsigned outStride = copy.To.stream(attribute)->Stride;
    const SVertexStream* inStream = copy.From.stream(attribute);
    if (!inStream) {
        // Colour is the one attribute with a substitute value; any other keeps whatever the target
        // already holds.
        if (attribute != EVA_COLOR0)
            return EAC_NOT_WRITTEN;
        if (!out)
            return EAC_OUT_OF_RANGE;
        fillColor(out, outStride, n, copy.Diffuse);
        return EAC_WRITTEN;
    }
    const unsigned inBytes = sourceBytes(attribute, inStream->ValueType);
    if (inBytes == 0)
        return EAC_NOT_WRITTEN;
    const unsigned char* in = copy.From.at(attribute, copy.SourceFirst, n, inBytes);
    if (!out || !in)
        return EAC_OUT_OF_RANGE;
    const auto valueType = E_VERTEX_ATTRIBUTE_VALUE_TYPE(inStream->ValueType);
    const unsigned inStride = inStream->Stride;
    if (attribute == EVA_POSITION) {
        core::STransformPositionComponent c;
        c.Matrix = copy.World;
        // Record 0 belongs to the position; texture-coordinate sets follow from record 1.
        if (copy.Source.hasFlag(CVertexStreams::EVSF_QUANTIZED_POSITION))
            c.Quantization = &copy.Source.getTransform(0);
        c.setConvertType(valueType);
        core::copyComponentSF<core::vector3d<float>, core::STransformPositionComponent>(
            out, outStride, in, inStride, valueType, n, c);
    } else if (attribute == EVA_NORMAL) {
        core::STransformNormalComponent c;
        c.Matrix = copy.World;
        core::copyComponentBSF<core::vector3d<float>, core::STransformNormalComponent>(
            out, outStride, in, inStride, valueType, n, c);
    } else if (attribute == EVA_COLOR0) {
        for (unsigned v = 0; v < n; ++v)
            std::memcpy(out + std::size_t(v) * outStride, in + std::size_t(v) * inStride, 4);
    } else {
        // The set number picks both flag and record: for TexCoord2, set is 2, the flag is
        // EVSF_QUANTIZED_TEXCOORD0 shifted left by 2, and the record is 3.
        const unsigned set = attribute - EVA_TEXCOORD0;
        core::STransformTexCoordComponent c;
        c.Matrix = textureMatrix;
        // Records exist only for the stream set's texture-coordinate sets.
        if (set < copy.Source.getTexCoordSetCount() &&
            (copy.Source.getFlags() & (CVertexStreams::EVSF_QUANTIZED_TEXCOORD0 << set)))
            c.Quantization = &copy.Source.getTransform(1 + set);
        c.setConvertType(valueType);
        core::copyComponentSF<core::vector2d<float>, core::STransformTexCoordComponent>(
            out, outStride, in, inStride, valueType, n, c);
    }
    return EAC_WRITTEN;
}

}  // namespace detail
}  // namespace video
}  // namespace talvek
