/*
 * Copies and converts vertex and index data when geometry is merged into larger buffers, and
 * computes bounding boxes over vertex arrays of different value types. The position and texture
 * coordinate components are prepared with setConvertType, which may fold the dequantisation into
 * their matrix, and the copy functions then do what is left in one loop over the vertices.
 * overrideVertexStreams copies the attributes that a material's shader declares, and
 * overridePrimitiveStream turns lists, strips and fans into 16-bit triangle lists.
 */
#include "talvek/video/vertexDataHelpers.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "talvek/os/Printer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/detail/vertexOverride.h"

namespace talvek {
namespace core {

namespace {

template <class T> T load(const unsigned char* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <class T> void store(unsigned char* at, const T& value)
{
    std::memcpy(at, &value, sizeof(T));
}

// Component c of the value at `at`, as float.
template <class T> float component(const unsigned char* at, unsigned c)
{
    return static_cast<float>(load<T>(at + c * sizeof(T)));
}

// Value i of a source array of T triples (or pairs), dequantised with the record when given.
template <class T>
vector3d<float> readVector(const unsigned char* at, unsigned components,
                           const video::CVertexStreams::STransform* record)
{
    float v[3] = {0, 0, 0};
    for (unsigned c = 0; c < components; ++c)
        v[c] = component<T>(at, c);
    vector3d<float> value(v[0], v[1], v[2]);
    if (record)
        value = value * record->Scale + record->Offset;
    return value;
}

}  // namespace

template <class T>
void computeBoundingBox(const void* values, unsigned componentCount, unsigned stride,
                        unsigned count, aabbox3d<T>& box)
{
    box = aabbox3d<T>();
    if (count == 0)
        return;
    // A fourth component is ignored and missing ones count as 0, so a pair gives a box that is
    // flat in Z.
    const unsigned components = componentCount < 3 ? componentCount : 3;
    const auto read = [&](const unsigned char* at) {
        T v[3] = {0, 0, 0};
        for (unsigned c = 0; c < components; ++c)
            v[c] = load<T>(at + c * sizeof(T));
        return vector3d<T>(v[0], v[1], v[2]);
    };
    const unsigned char* bytes = static_cast<const unsigned char*>(values);
    box.reset(read(bytes));
    for (unsigned i = 1; i < count; ++i)
        box.addInternalPoint(read(bytes + std::size_t(i) * stride));
}

// The template's body is in this source file, so code elsewhere can link only against the value
// types instantiated here; a further type needs its own line.
template void computeBoundingBox<signed char>(const void*, unsigned, unsigned, unsigned,
                                              aabbox3d<signed char>&);
template void computeBoundingBox<unsigned char>(const void*, unsigned, unsigned, unsigned,
                                                aabbox3d<unsigned char>&);
template void computeBoundingBox<short>(const void*, unsigned, unsigned, unsigned,
                                        aabbox3d<short>&);
template void computeBoundingBox<unsigned short>(const void*, unsigned, unsigned, unsigned,
                                                 aabbox3d<unsigned short>&);
template void computeBoundingBox<int>(const void*, unsigned, unsigned, unsigned, aabbox3d<int>&);
template void computeBoundingBox<unsigned int>(const void*, unsigned, unsigned, unsigned,
                                               aabbox3d<unsigned int>&);
template void computeBoundingBox<float>(const void*, unsigned, unsigned, unsigned,
                                        aabbox3d<float>&);

namespace {

template <class T>
void floatBoxOf(const void* data, unsigned componentCount, unsigned stride, unsigned count,
                aabbox3d<float>& box)
{
    // The edges are compared in the source type and converted once at the end. Integers beyond 24
    // bits are therefore compared exactly, and just the final edges are rounded, 16777217 for
    // example to 16777216.
    aabbox3d<T> typed;
    computeBoundingBox(data, componentCount, stride, count, typed);
    box = aabbox3d<float>(float(typed.MinEdge.X), float(typed.MinEdge.Y), float(typed.MinEdge.Z),
                          float(typed.MaxEdge.X), float(typed.MaxEdge.Y), float(typed.MaxEdge.Z));
}

}  // namespace

void computeBoundingBox(const void* data, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE type,
                        unsigned componentCount, unsigned stride, unsigned vertexCount,
                        aabbox3d<float>& box)
{
    // This first switch sorts out types that cannot be read before the box is touched: for them
    // the caller's box stays as it was, whereas a known type without data resets it.
    switch (type) {
    case video::EVAVT_BYTE:
    case video::EVAVT_UBYTE:
    case video::EVAVT_SHORT:
    case video::EVAVT_USHORT:
    case video::EVAVT_INT:
    case video::EVAVT_UINT:
    case video::EVAVT_FLOAT:
        break;
    default:
        return;
    }
    if (vertexCount == 0 || !data) {
        box = aabbox3d<float>();
        return;
    }
    switch (type) {
    case video::EVAVT_BYTE:
        floatBoxOf<signed char>(data, componentCount, stride, vertexCount, box);
        break;
    case video::EVAVT_UBYTE:
        floatBoxOf<unsigned char>(data, componentCount, stride, vertexCount, box);
        break;
    case video::EVAVT_SHORT:
        floatBoxOf<short>(data, componentCount, stride, vertexCount, box);
        break;
    case video::EVAVT_USHORT:
        floatBoxOf<unsigned short>(data, componentCount, stride, vertexCount, box);
        break;
    case video::EVAVT_INT:
        floatBoxOf<int>(data, componentCount, stride, vertexCount, box);
        break;
    case video::EVAVT_UINT:
        floatBoxOf<unsigned int>(data, componentCount, stride, vertexCount, box);
        break;
    default:
        floatBoxOf<float>(data, componentCount, stride, vertexCount, box);
        break;
    }
}

namespace {

// Folds value x scale + offset into the matrix: the first `columns` columns of the upper 3 x 3
// take the scale's components, and the translation moves by the 3 x 3 times the offset.
void foldDequantisation(CMatrix4<float>& m, const video::CVertexStreams::STransform& record,
                        unsigned columns)
{
    // With the matrix M and translation t, M(v x s + o) + t equals (M s)v + (M o + t). Example on
    // one axis: factor 2, translation 10, scale 0.5 and offset 3 fold to factor 1 and translation
    // 16, and the stored value 4 gives 20 either way.
    const float scale[3] = {record.Scale.X, record.Scale.Y, record.Scale.Z};
    const float offset[3] = {record.Offset.X, record.Offset.Y, columns > 2 ? record.Offset.Z : 0};
    float translation[3] = {m[12], m[13], m[14]};
    // The translation has to be worked out before the columns are scaled, since it needs the
    // matrix as it was; the reverse order would multiply the offset by the scale too.
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned c = 0; c < columns; ++c)
            translation[row] += m[4 * c + row] * offset[c];
    for (unsigned c = 0; c < columns; ++c)
        for (unsigned row = 0; row < 3; ++row)
            m[4 * c + row] *= scale[c];
    m[12] = translation[0];
    m[13] = translation[1];
    m[14] = translation[2];
}

}  // namespace

void STransformPositionComponent::setConvertType(video::E_VERTEX_ATTRIBUTE_VALUE_TYPE sourceType)
{
    // Folding saves the separate dequantisation of each vertex, but is of use only when a matrix
    // is applied anyway. With the identity flag set the copy skips the matrix, so the record must
    // stay to be applied by readVector.
    if (sourceType != video::EVAVT_SHORT || !Quantization || Matrix.getIdentityFlag())
        return;
    foldDequantisation(Matrix, *Quantization, 3);
    // The record is now part of the matrix. Left in place it would be applied a second time during
    // the copy; clearing it also makes another call to this method do nothing.
    Quantization = nullptr;
}

void STransformTexCoordComponent::setConvertType(video::E_VERTEX_ATTRIBUTE_VALUE_TYPE sourceType)
{
    if (sourceType != video::EVAVT_SHORT || !Quantization || Matrix.getIdentityFlag())
        return;
    // Two columns are enough, because the copy of texture coordinates multiplies only X and Y and
    // reads the translation from elements 12 and 13.
    foldDequantisation(Matrix, *Quantization, 2);
    Quantization = nullptr;
}

template <>
void copyComponentSF<vector3d<float>, STransformPositionComponent>(
    void* destination, unsigned destinationStride, const void* source, unsigned sourceStride,
    video::E_VERTEX_ATTRIBUTE_VALUE_TYPE sourceType, unsigned count,
    const STransformPositionComponent& component)
{
    if (sourceType != video::EVAVT_SHORT && sourceType != video::EVAVT_FLOAT)
        return;
    const bool identity = component.Matrix.getIdentityFlag();
    unsigned char* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    for (unsigned i = 0; i < count; ++i, to += destinationStride, from += sourceStride) {
        // Short positions are dequantised here only while the component still holds a record;
        // after folding, the raw shorts go straight into the matrix. Float sources never use the
        // record.
        vector3d<float> p = sourceType == video::EVAVT_SHORT
                                ? readVector<std::int16_t>(from, 3, component.Quantization)
                                : readVector<float>(from, 3, nullptr);
        if (!identity)
            component.Matrix.transformVect(p);
        store(to, p);
    }
}

template <>
void copyComponentSF<vector2d<float>, STransformTexCoordComponent>(
    void* destination, unsigned destinationStride, const void* source, unsigned sourceStride,
    video::E_VERTEX_ATTRIBUTE_VALUE_TYPE sourceType, unsigned count,
    const STransformTexCoordComponent& component)
{
    if (sourceType != video::EVAVT_SHORT && sourceType != video::EVAVT_FLOAT)
        return;
    const bool identity = component.Matrix.getIdentityFlag();
    const CMatrix4<float>& m = component.Matrix;
    unsigned char* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    for (unsigned i = 0; i < count; ++i, to += destinationStride, from += sourceStride) {
        const vector3d<float> t = sourceType == video::EVAVT_SHORT
                                      ? readVector<std::int16_t>(from, 2, component.Quantization)
                                      : readVector<float>(from, 2, nullptr);
        vector2d<float> uv(t.X, t.Y);
        if (!identity) {
            // The pair is treated as a point with Z 0 and W 1, so the third column plays no part.
            // A matrix with m[0] = 2, m[4] = 0 and m[12] = 0.5 turns U 0.25 into 1.
            uv = vector2d<float>(m[0] * t.X + m[4] * t.Y + m[12], m[1] * t.X + m[5] * t.Y + m[13]);
        }
        store(to, uv);
    }
}

template <>
void copyComponentBSF<vector3d<float>, STransformNormalComponent>(
    void* destination, unsigned destinationStride, const void* source, unsigned sourceStride,
    video::E_VERTEX_ATTRIBUTE_VALUE_TYPE sourceType, unsigned count,
    const STransformNormalComponent& component)
{
    // Undoes the factor that quantised normals are stored with: byte 127 and short 32767 both
    // become 1. The byte 63, stored for 0.5, comes back as about 0.496, since the stored value was
    // truncated.
    float scale;
    switch (sourceType) {
    case video::EVAVT_BYTE:
        scale = 1.0f / 127.0f;
        break;
    case video::EVAVT_SHORT:
        scale = 1.0f / 32767.0f;
        break;
    case video::EVAVT_FLOAT:
        scale = 1.0f;
        break;
    default:
        return;
    }
    const bool identity = component.Matrix.getIdentityFlag();
    unsigned char* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    for (unsigned i = 0; i < count; ++i, to += destinationStride, from += sourceStride) {
        vector3d<float> n =
            sourceType == video::EVAVT_BYTE    ? readVector<std::int8_t>(from, 3, nullptr)
            : sourceType == video::EVAVT_SHORT ? readVector<std::int16_t>(from, 3, nullptr)
                                               : readVector<float>(from, 3, nullptr);
        if (scale != 1.0f)
            n = n * scale;
        if (!identity)
            component.Matrix.rotateVect(n);
        store(to, n);
    }
}

bool overrideVertexStreams(const unsigned char* sourceAttributeMap,
                           const video::CVertexStreams& sourceStreams, unsigned vertexStart,
                           unsigned vertexEnd, const unsigned char* targetAttributeMap,
                           const video::CVertexStreams& targetStreams,
                           const video::CMaterial& sourceMaterial, unsigned char technique,
                           const video::IVideoDriver& driver, unsigned targetVertexOffset,
                           unsigned attributeMask)
{
    // The shader of the technique's first pass decides which attributes are copied. The tests run
    // left to right, so the technique is looked up only when its number is in range, and its pass
    // 0 only when it has a pass.
    const video::CMaterialRenderer* renderer = sourceMaterial.getMaterialRenderer().get();
    const video::IShader* shader = renderer && technique < renderer->getTechniqueCount() &&
                                           renderer->getTechnique(technique).PassCount > 0
                                       ? renderer->getRenderPass(technique, 0).Shader
                                       : nullptr;
    // An equal start and end is accepted as an empty range. An inverted one must stop here, as the
    // unsigned count vertexEnd - vertexStart would wrap to a huge number.
    if (!shader || vertexEnd < vertexStart) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "overrideVertexStreams: no pass shader for technique %u or vertices %u to "
                      "%u inverted",
                      unsigned(technique), vertexStart, vertexEnd);
        os::Printer::log(message, ELL_ERROR);
        return false;
    }
    const video::detail::CStreamSide from(sourceStreams, sourceAttributeMap, attributeMask, false);
    const video::detail::CStreamSide to(targetStreams, targetAttributeMap, attributeMask, true);
    const video::detail::SVertexCopy copy{sourceStreams,
                                          from,
                                          to,
                                          vertexStart,
                                          targetVertexOffset,
                                          vertexEnd - vertexStart,
                                          driver.getTransform(video::ETS_WORLD),
                                          video::detail::firstDiffuseColor(sourceMaterial)};
    const CMatrix4<float> identity;
    unsigned skipped = 0;
    for (unsigned i = 0; i < shader->getVertexAttributeCount(); ++i) {
        const unsigned attribute = shader->getVertexAttributeDefs()[i].Type;
        // An attribute out of range does not end the loop. The rest are still tried, so a false
        // result can leave the target partly written.
        if (video::detail::copyAttribute(copy, attribute, identity) ==
            video::detail::EAC_OUT_OF_RANGE)
            skipped |= 1u << attribute;
    }
    if (skipped == 0)
        return true;
    char message[160];
    std::snprintf(message, sizeof message,
                  "overrideVertexStreams: vertices %u to %u (to %u on) lie outside the buffers of "
                  "attributes 0x%x, which were skipped",
                  vertexStart, vertexEnd, targetVertexOffset, skipped);
    os::Printer::log(message, ELL_ERROR);
    return false;
}

namespace {

// Reads index i of the source (or numbers its vertex range without indices).
class CSourceIndices {
public:
    // Keeps a reference to the stream, which must outlive this object. For an indexed stream open
    // has to succeed before operator[] is used.
    explicit CSourceIndices(const video::CPrimitiveStream& source)
        : m_source(source), m_size(video::getIndexSize(source.IndexType))
    {
    }

    // Maps the index buffer when there is one; false (logged) when it cannot or when the
    // stream's indices do not fit it.
    bool open()
    {
        if (!m_source.isIndexed())
            return true;
        // 64-bit sums keep the test valid for extreme counts: 0x40000000 indices of 4 bytes would
        // wrap to 0 in 32 bits and seem to fit.
        const std::uint64_t end =
            std::uint64_t(m_source.Offset) + std::uint64_t(m_source.IndexCount) * m_size;
        if (m_size == 0 || end > m_source.IndexBuffer->getSize()) {
            os::Printer::log("overridePrimitiveStream: the source's indices do not fit its index "
                             "buffer",
                             ELL_ERROR);
            return false;
        }
        m_map.reset(&m_source, video::EBRMA_CLIENT);
        if (!m_map.get()) {
            os::Printer::log("overridePrimitiveStream: the source's index buffer cannot be mapped",
                             ELL_ERROR);
            return false;
        }
        return true;
    }

    unsigned operator[](unsigned i) const
    {
        // Without an index buffer the corners are numbered in order: with VertexStart 100, index 3
        // is vertex 103.
        if (!m_source.isIndexed())
            return m_source.VertexStart + i;
        const unsigned char* at = m_map.get() + std::size_t(i) * m_size;
        switch (m_size) {
        case 1:
            return *at;
        case 2:
            return load<std::uint16_t>(at);
        default:
            return load<std::uint32_t>(at);
        }
    }

private:
    const video::CPrimitiveStream& m_source;
    unsigned m_size;
    video::CPrimitiveStream::SMapBuffer<const unsigned char> m_map;
};

}  // namespace

unsigned overridePrimitiveStream(const video::CPrimitiveStream& source, unsigned first,
                                 unsigned end, video::CPrimitiveStream& destination,
                                 unsigned firstTriangle, int vertexOffset)
{
    if (end <= first)
        return 0;
    if (end > source.getPrimitiveCount()) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "overridePrimitiveStream: primitives up to %u asked of a stream of %u", end,
                      source.getPrimitiveCount());
        os::Printer::log(message, ELL_ERROR);
        return 0;
    }
    // The end of the written bytes, at three 2-byte indices per triangle: with Offset 0,
    // firstTriangle 10 and 4 primitives it is 14 x 6 = 84. The sum is made in 64 bits so that it
    // cannot wrap below the buffer's size.
    const std::uint64_t written =
        std::uint64_t(destination.Offset) + (std::uint64_t(firstTriangle) + (end - first)) * 3 * 2;
    if (!destination.IndexBuffer || written > destination.IndexBuffer->getSize()) {
        os::Printer::log("overridePrimitiveStream: the destination index buffer is missing or "
                         "too small",
                         ELL_ERROR);
        return 0;
    }
    CSourceIndices indices(source);
    if (!indices.open())
        return 0;
    video::CPrimitiveStream::SMapBuffer<unsigned short> out(destination, video::EBMA_CLIENT_WRITE);
    if (!out.get()) {
        os::Printer::log("overridePrimitiveStream: the destination index buffer cannot be mapped",
                         ELL_ERROR);
        return 0;
    }

    bool degenerate = false;
    unsigned short* to = out.get() + std::size_t(firstTriangle) * 3;
    // The batch holds only the source's vertex range, so a corner outside it has no vertex.
    const auto inRange = [&](unsigned v) {
        // VertexEnd is exclusive: for a range of 100 to 104, vertex 103 passes and 104 does not.
        return v >= source.VertexStart && v < source.VertexEnd;
    };
    // Writes one triangle in any case, so each primitive keeps its place of three indices. One bad
    // corner collapses all three onto VertexStart, which covers no area. The offset may be
    // negative: vertex 100 with -40 becomes 60 through unsigned wrap-around. The result is cut to
    // 16 bits, so the caller has to choose an offset that keeps vertices at or below 65535.
    const auto emit = [&](unsigned a, unsigned b, unsigned c) {
        if (!inRange(a) || !inRange(b) || !inRange(c)) {
            degenerate = true;
            a = b = c = source.VertexStart;
        }
        *to++ = static_cast<unsigned short>(a + vertexOffset);
        *to++ = static_cast<unsigned short>(b + vertexOffset);
        *to++ = static_cast<unsigned short>(c + vertexOffset);
    };
    // p counts from the start of the source, not from first, so a strip copied in parts keeps its
    // alternation: a part starting at primitive 3 begins with a swapped triangle.
    for (unsigned p = first; p < end; ++p) {
        switch (source.PrimitiveType) {
        case video::EPT_TRIANGLES:
            emit(indices[3 * p], indices[3 * p + 1], indices[3 * p + 2]);
            break;
        // The strip 0 1 2 3 gives the triangles 0 1 2 and 2 1 3.
        case video::EPT_TRIANGLE_STRIP:
            // Every second triangle of a strip turns the other way; swapping its first two
            // corners keeps the winding of the first.
            if (p % 2 == 0)
                emit(indices[p], indices[p + 1], indices[p + 2]);
            else
                emit(indices[p + 1], indices[p], indices[p + 2]);
            break;
        case video::EPT_TRIANGLE_FAN:
            // Corner 0 is shared by all triangles of the fan; primitive 3 uses corners 0, 4 and 5.
            emit(indices[0], indices[p + 1], indices[p + 2]);
            break;
        // Other primitive types still fill their place with a degenerate triangle, so the returned
        // size matches what was checked against the buffer.
        default:
            degenerate = true;
            emit(source.VertexStart, source.VertexStart, source.VertexStart);
            break;
        }
    }
    if (degenerate) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "overridePrimitiveStream: primitives of type %u or with vertices outside %u "
                      "to %u became degenerate triangles",
                      unsigned(source.PrimitiveType), unsigned(source.VertexStart),
                      unsigned(source.VertexEnd));
        os::Printer::log(message, ELL_WARNING);
    }
    // Bytes written, degenerate triangles included: 4 primitives give 24. Zero therefore means
    // that nothing was written.
    return (end - first) * 3 * sizeof(unsigned short);
}

}  // namespace core
}  // namespace talvek
