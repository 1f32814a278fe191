// The mesh buffer made from the geometry records of a Collada mesh.
#include <cstdint>

#include "talvek/collada/SMeshRecords.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

namespace {

using collada::SBufferConfig;
using collada::SMesh;
using collada::SMeshBuffer;

constexpr const char* WHERE = "CMeshBuffer";
// The first vertex number that no longer fits a 16-bit index, whose largest value is 65535.
constexpr std::uint32_t WIDE_INDEX_VERTEX = 65536;

// Bytes of one value of value types 0 to 6; 0 for the others.
unsigned valueSize(std::uint32_t valueType)
{
    static const unsigned SIZES[] = {1, 1, 2, 2, 4, 4, 4};
    // The limit comes from the table itself, so value type 6 gives 4 and value type 7 gives 0,
    // which the callers treat as unusable.
    return valueType < sizeof(SIZES) / sizeof(SIZES[0]) ? SIZES[valueType] : 0;
}

// Translates a record's primitive kind by its position in the table: 1 is a triangle strip, 4 a
// line loop, and 5 or more fails. On failure the output keeps the caller's value.
bool primitiveTypeOf(std::uint32_t kind, video::E_PRIMITIVE_TYPE& type)
{
    static const video::E_PRIMITIVE_TYPE TYPES[] = {video::EPT_TRIANGLES, video::EPT_TRIANGLE_STRIP,
                                                    video::EPT_LINES, video::EPT_LINE_STRIP,
                                                    video::EPT_LINE_LOOP};
    if (kind >= sizeof(TYPES) / sizeof(TYPES[0]))
        return false;
    type = TYPES[kind];
    return true;
}

// The engine attribute of each record attribute, in stream order.
const video::E_VERTEX_ATTRIBUTE ATTRIBUTES[collada::EMA_COUNT] = {
    video::EVA_POSITION,  video::EVA_TEXCOORD0, video::EVA_TEXCOORD1,    video::EVA_TEXCOORD2,
    video::EVA_TEXCOORD3, video::EVA_NORMAL,    video::EVA_COLOR0,       video::EVA_COLOR1,
    video::EVA_TANGENT,   video::EVA_BINORMAL,  video::EVA_SKIN_WEIGHTS, video::EVA_SKIN_INDICES};

// A cached buffer takes the configuration's usage, then binds at once when asked, unless it is
// client memory or bound already.
void configure(video::IBuffer& buffer, const SBufferConfig& config)
{
    buffer.setUsage(static_cast<video::E_BUFFER_USAGE>(config.Usage));
    // Mesh buffers of one mesh can share a vertex buffer, so this may run again for one that an
    // earlier mesh buffer has already bound.
    const bool bound = (buffer.getStateFlags() & video::IBuffer::ESF_HAS_DRIVER_OBJECT) != 0;
    if (config.BindNow && !bound && buffer.getUsage() != video::EBU_CLIENT)
        buffer.bindImpl(config.BindArgument);
}

boost::intrusive_ptr<video::IBuffer> makeBuffer(video::IVideoDriver* driver,
                                                video::E_BUFFER_TYPE type,
                                                const SBufferConfig& config, std::uint32_t size,
                                                const void* data)
{
    // The cast is needed only because createBuffer takes a pointer to non-const data.
    return driver->createBuffer(type, static_cast<video::E_BUFFER_USAGE>(config.Usage), size,
                                const_cast<void*>(data), false);
}

// The stream of attribute `a` from the interleaved block; false (logged) when it cannot be made.
bool interleavedStream(video::IVideoDriver* driver, SMesh& mesh, unsigned a,
                       const SBufferConfig& config, video::SVertexStreamData& out)
{
    collada::SInterleavedVertices& block = mesh.Vertices;
    const unsigned size = valueSize(block.ValueTypes[a]);
    if (size == 0)
        return os::logFailure(WHERE, "attribute %u has value type %u", a, block.ValueTypes[a]);
    // Multiplied in 64 bits, so that a large stride and vertex count can't wrap around and pass
    // the size test below.
    const std::uint64_t bytes = static_cast<std::uint64_t>(block.Stride) * mesh.VertexCount;
    // The whole block must lie within the data and the attribute within one stride. With a stride
    // of 20, two 4-byte components at offset 12 end at 20 and just fit; at offset 16 they are
    // refused. The data must be present even when the buffer has already been made.
    if (bytes > block.DataSize || !block.Data ||
        block.Offsets[a] + size * block.ComponentCounts[a] > block.Stride)
        return os::logFailure(WHERE, "attribute %u lies outside the vertex data", a);
    // All attributes of the block share one buffer, made by the first that needs it; the later
    // ones differ only in offset, type and component count.
    if (!block.Buffer) {
        block.Buffer = makeBuffer(driver, video::EBT_VERTEX, config,
                                  static_cast<std::uint32_t>(bytes), block.Data);
        if (!block.Buffer)
            return false;
    }
    out.Buffer = block.Buffer;
    out.Offset = block.Offsets[a];
    out.ValueType = block.ValueTypes[a];
    out.ComponentCount = static_cast<std::uint16_t>(block.ComponentCounts[a]);
    out.Stride = static_cast<std::uint16_t>(block.Stride);
    return true;
}

// The stream of attribute `a` from its own source; false (logged) when it cannot be made.
bool separateStream(video::IVideoDriver* driver, SMesh& mesh, const SMeshBuffer& record, unsigned a,
                    const SBufferConfig& config, video::SVertexStreamData& out)
{
    // The position source is looked up for every attribute, because it alone tells how many
    // vertices there are. Without a valid one no separate stream can be made.
    const std::int32_t index = record.Sources[a];
    const std::int32_t position = record.Sources[collada::EMA_POSITION];
    // The cast turns a negative index into a huge one, so a single comparison covers both ends of
    // the range.
    if (static_cast<std::uint32_t>(index) >= mesh.Sources.size() || position < 0 ||
        static_cast<std::uint32_t>(position) >= mesh.Sources.size())
        return os::logFailure(WHERE, "attribute %u names source %d of %u", a, index,
                              static_cast<unsigned>(mesh.Sources.size()));
    collada::SVertexSource& source = mesh.Sources[static_cast<std::size_t>(index)];
    const unsigned size = valueSize(source.ValueType);
    if (size == 0)
        return os::logFailure(WHERE, "attribute %u has value type %u", a, source.ValueType);
    // A position has three values per vertex: 300 values make 100 vertices, and a source of two
    // 4-byte components then needs 800 bytes.
    const std::uint64_t vertices = mesh.Sources[static_cast<std::size_t>(position)].ValueCount / 3;
    const std::uint64_t bytes = vertices * source.ComponentCount * size;
    // The last test keeps the size within the 32 bits that makeBuffer takes, so the cast below
    // loses nothing.
    if (bytes > source.DataSize || !source.Data || bytes > UINT32_MAX)
        return os::logFailure(WHERE, "attribute %u lies outside its source's data", a);
    // Kept in the source record, so another mesh buffer naming the same source reuses it.
    if (!source.Buffer) {
        source.Buffer = makeBuffer(driver, video::EBT_VERTEX, config,
                                   static_cast<std::uint32_t>(bytes), source.Data);
        if (!source.Buffer)
            return false;
    }
    configure(*source.Buffer, config);
    out.Buffer = source.Buffer;
    out.Offset = 0;
    out.ValueType = source.ValueType;
    out.ComponentCount = static_cast<std::uint16_t>(source.ComponentCount);
    // The values of a separate source are tightly packed, so the stride is just the size of one
    // element.
    out.Stride = static_cast<std::uint16_t>(source.ComponentCount * size);
    return true;
}

}  // namespace

CMeshBuffer::CMeshBuffer(video::IVideoDriver* driver, collada::SMesh& mesh, unsigned bufferIndex,
                         const collada::SBufferConfig& vertexConfig,
                         const collada::SBufferConfig& indexConfig)
{
    // Leaves the object without streams and with its default primitive stream.
    if (!driver || bufferIndex >= mesh.Buffers.size()) {
        os::logFailure(WHERE, "no mesh buffer %u", bufferIndex);
        return;
    }
    SMeshBuffer& record = mesh.Buffers[bufferIndex];

    // Streams: the texture-coordinate sets up to the first absent one.
    video::SVertexStreamData streams[collada::EMA_COUNT];
    // The streams are packed in the order of ATTRIBUTES, while mask has one bit for each engine
    // attribute that got a stream.
    unsigned mask = 0;
    unsigned count = 0;
    bool texCoordsEnded = false;
    for (unsigned a = 0; a < collada::EMA_COUNT; ++a) {
        const bool texCoord = a >= collada::EMA_TEXCOORD0 && a <= collada::EMA_TEXCOORD3;
        // A negative source means absent. For interleaved vertices only this sign matters; the
        // place of the attribute comes from the block.
        if (record.Sources[a] < 0) {
            texCoordsEnded = texCoordsEnded || texCoord;
            continue;
        }
        // With sets 0 and 2 present but 1 absent, only set 0 gets a stream.
        if (texCoord && texCoordsEnded)
            continue;
        const bool made =
            mesh.Interleaved
                ? interleavedStream(driver, mesh, a, vertexConfig, streams[count])
                : separateStream(driver, mesh, record, a, vertexConfig, streams[count]);
        // Neither maker writes its output before it succeeds, and count stays put, so the next
        // attribute takes this slot and the array has no gaps.
        if (!made)
            continue;
        mask |= 1u << ATTRIBUTES[a];
        ++count;
    }
    // The shared block is configured once, after the loop; separate sources are configured as
    // their streams are made. The buffer is null when no stream could be made from the block.
    if (mesh.Interleaved && mesh.Vertices.Buffer)
        configure(*mesh.Vertices.Buffer, vertexConfig);
    m_vertexStreams = video::CVertexStreams::allocate(mask);
    if (!m_vertexStreams)
        return;
    m_vertexStreams->setupStreams(streams, mask);
    m_vertexStreams->setVertexCount(mesh.Interleaved ? mesh.VertexCount : 0);
    if (mesh.Interleaved) {
        for (unsigned a = collada::EMA_POSITION; a <= collada::EMA_TEXCOORD3; ++a) {
            const collada::SDequantization* dequantization = mesh.Vertices.Dequantization[a];
            // Skips attributes that are not quantized or got no stream.
            if (!dequantization || !(mask & (1u << ATTRIBUTES[a])))
                continue;
            video::CVertexStreams::STransform& transform = m_vertexStreams->getTransform(a);
            transform.Scale.set(dequantization->Scale[0], dequantization->Scale[1],
                                dequantization->Scale[2]);
            transform.Offset.set(dequantization->Offset[0], dequantization->Offset[1],
                                 dequantization->Offset[2]);
            // Relies on the texture-coordinate flags being consecutive bits: a is 1 for set 0,
            // which shifts by 0, and 3 for set 2, which shifts by 2.
            m_vertexStreams->setFlag(
                a == collada::EMA_POSITION
                    ? video::CVertexStreams::EVSF_QUANTIZED_POSITION
                    : static_cast<video::CVertexStreams::E_FLAG>(
                          video::CVertexStreams::EVSF_QUANTIZED_TEXCOORD0 << (a - 1)),
                true);
        }
    }

    // Primitives: nothing is drawn from a buffer that cannot be drawn whole.
    video::E_PRIMITIVE_TYPE primitiveType = video::EPT_TRIANGLES;
    // From here on a failure leaves the streams in place but the primitive stream empty.
    if (!primitiveTypeOf(record.PrimitiveKind, primitiveType)) {
        os::logFailure(WHERE, "mesh buffer %u has primitive kind %u", bufferIndex,
                       record.PrimitiveKind);
        return;
    }
    // Must come before the vertex limit: for separate sources, a position stream proves that the
    // position index used there is valid.
    if (!(mask & (1u << video::EVA_POSITION))) {
        os::logFailure(WHERE, "mesh buffer %u has no position", bufferIndex);
        return;
    }
    const std::uint64_t vertexLimit =
        mesh.Interleaved
            ? mesh.VertexCount
            : mesh.Sources[static_cast<std::size_t>(record.Sources[collada::EMA_POSITION])]
                      .ValueCount /
                  3;
    // The last vertex decides the index width: up to 65535 the indices take 2 bytes, from 65536 on
    // 4. For 300 indices that is 600 or 1200 bytes.
    const bool wide = record.LastVertex >= WIDE_INDEX_VERTEX;
    const std::uint64_t indexBytes = static_cast<std::uint64_t>(record.IndexCount) * (wide ? 4 : 2);
    // LastVertex is inclusive, so with 100 vertices 99 passes and 100 fails. The index data is
    // needed only while the buffer has not been made.
    if (record.FirstVertex > record.LastVertex || record.LastVertex >= vertexLimit ||
        (!record.IndexBuffer && (indexBytes > record.IndexDataSize || !record.IndexData))) {
        os::logFailure(WHERE, "mesh buffer %u reaches past its data", bufferIndex);
        return;
    }
    if (!record.IndexBuffer) {
        record.IndexBuffer = makeBuffer(driver, video::EBT_INDEX, indexConfig,
                                        static_cast<std::uint32_t>(indexBytes), record.IndexData);
        if (!record.IndexBuffer)
            return;
    }
    configure(*record.IndexBuffer, indexConfig);
    // The stream takes the end of its vertex range as one past the last vertex: vertices 0 to 99
    // become 0 and 100.
    m_primitiveStream = video::CPrimitiveStream(
        record.IndexBuffer, 0, record.IndexCount, record.FirstVertex, record.LastVertex + 1,
        wide ? video::EIT_32BIT : video::EIT_16BIT, primitiveType);
}

}  // namespace scene
}  // namespace talvek
