#include "talvek/video/vertexDataHelpers.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "talvek/os/Printer.h"
#include "talvek/video/CPrimitiveStream.h"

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

template <class T>
void boxOf(const unsigned char* data, unsigned components, unsigned stride, unsigned count,
           aabbox3d<float>& box)
{
    if (components > 3)
        components = 3;
    auto read = [&](const unsigned char* at) {
        float v[3] = {0, 0, 0};
        for (unsigned c = 0; c < components; ++c)
            v[c] = component<T>(at, c);
        return vector3d<float>(v[0], v[1], v[2]);
    };
    box.reset(read(data));
    for (unsigned i = 1; i < count; ++i)
        box.addInternalPoint(read(data + std::size_t(i) * stride));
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

void computeBoundingBox(const void* data, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE type,
                        unsigned componentCount, unsigned stride, unsigned vertexCount,
                        aabbox3d<float>& box)
{
    box = aabbox3d<float>();
    if (vertexCount == 0 || !data)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    switch (type) {
    case video::EVAVT_BYTE:
        boxOf<std::int8_t>(bytes, componentCount, stride, vertexCount, box);
        break;
    case video::EVAVT_UBYTE:
        boxOf<std::uint8_t>(bytes, componentCount, stride, vertexCount, box);
        break;
    case video::EVAVT_SHORT:
        boxOf<std::int16_t>(bytes, componentCount, stride, vertexCount, box);
        break;
    case video::EVAVT_USHORT:
        boxOf<std::uint16_t>(bytes, componentCount, stride, vertexCount, box);
        break;
    case video::EVAVT_INT:
        boxOf<std::int32_t>(bytes, componentCount, stride, vertexCount, box);
        break;
    case video::EVAVT_UINT:
        boxOf<std::uint32_t>(bytes, componentCount, stride, vertexCount, box);
        break;
    case video::EVAVT_FLOAT:
        boxOf<float>(bytes, componentCount, stride, vertexCount, box);
        break;
    default:
        break;
    }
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

namespace {

// Reads index i of the source (or numbers its vertex range without indices).
class CSourceIndices {
public:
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

bool overridePrimitiveStream(const video::CPrimitiveStream& source, unsigned first, unsigned end,
                             video::CPrimitiveStream& destination, unsigned firstTriangle,
                             int vertexOffset)
{
    if (end <= first)
        return true;
    if (end > source.getPrimitiveCount()) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "overridePrimitiveStream: primitives up to %u asked of a stream of %u", end,
                      source.getPrimitiveCount());
        os::Printer::log(message, ELL_ERROR);
        return false;
    }
    const std::uint64_t written =
        std::uint64_t(destination.Offset) + (std::uint64_t(firstTriangle) + (end - first)) * 3 * 2;
    if (!destination.IndexBuffer || written > destination.IndexBuffer->getSize()) {
        os::Printer::log("overridePrimitiveStream: the destination index buffer is missing or "
                         "too small",
                         ELL_ERROR);
        return false;
    }
    CSourceIndices indices(source);
    if (!indices.open())
        return false;
    video::CPrimitiveStream::SMapBuffer<unsigned short> out(destination, video::EBMA_CLIENT_WRITE);
    if (!out.get()) {
        os::Printer::log("overridePrimitiveStream: the destination index buffer cannot be mapped",
                         ELL_ERROR);
        return false;
    }

    bool degenerate = false;
    unsigned short* to = out.get() + std::size_t(firstTriangle) * 3;
    // The batch holds only the source's vertex range, so a corner outside it has no vertex.
    const auto inRange = [&](unsigned v) {
        return v >= source.VertexStart && v < source.VertexEnd;
    };
    const auto emit = [&](unsigned a, unsigned b, unsigned c) {
        if (!inRange(a) || !inRange(b) || !inRange(c)) {
            degenerate = true;
            a = b = c = source.VertexStart;
        }
        *to++ = static_cast<unsigned short>(a + vertexOffset);
        *to++ = static_cast<unsigned short>(b + vertexOffset);
        *to++ = static_cast<unsigned short>(c + vertexOffset);
    };
    for (unsigned p = first; p < end; ++p) {
        switch (source.PrimitiveType) {
        case video::EPT_TRIANGLES:
            emit(indices[3 * p], indices[3 * p + 1], indices[3 * p + 2]);
            break;
        case video::EPT_TRIANGLE_STRIP:
            // Every second triangle of a strip turns the other way; swapping its first two
            // corners keeps the winding of the first.
            if (p % 2 == 0)
                emit(indices[p], indices[p + 1], indices[p + 2]);
            else
                emit(indices[p + 1], indices[p], indices[p + 2]);
            break;
        case video::EPT_TRIANGLE_FAN:
            emit(indices[0], indices[p + 1], indices[p + 2]);
            break;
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
    return true;
}

}  // namespace core
}  // namespace talvek
