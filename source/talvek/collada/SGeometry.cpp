/*
 * Turns a mesh record of the file into an SMesh that the rest of the program can use. The vertices
 * are read first, as one interleaved block or as separate streams, then the mesh buffers with
 * their index data. Vertex and index bytes are not copied: the result points at them, so the
 * file's data must outlive it.
 */
#include "talvek/collada/SGeometry.h"

#include "talvek/os/Printer.h"

namespace talvek {
namespace collada {

namespace {

constexpr const char* WHERE = "SMeshRecord::read";
constexpr std::uint32_t WIDE_INDEX_VERTEX = 65536;

// Bytes of one value of value types 0 to 6; 0 for the others.
std::uint64_t valueSize(std::uint32_t valueType)
{
    // Indexed by value type: type 2 takes 2 bytes, type 6 takes 4, and type 7 or above gives 0.
    static const unsigned SIZES[] = {1, 1, 2, 2, 4, 4, 4};
    return valueType < sizeof(SIZES) / sizeof(SIZES[0]) ? SIZES[valueType] : 0;
}

// The data of `size` bytes at a reference, or null with size 0 when the file does not hold them.
const void* dataOf(const res::Ref<std::uint8_t>& data, std::uint64_t size, std::uint32_t& outSize)
{
    // Sizes arrive as 64-bit products, so an oversized one is refused here instead of wrapping to
    // a small number that would pass.
    const void* at = size <= UINT32_MAX ? data.get(static_cast<std::uint32_t>(size)) : nullptr;
    outSize = at ? static_cast<std::uint32_t>(size) : 0;
    return at;
}

}  // namespace

// A missing record ends the read with out partly filled; missing vertex or index bytes do not, and
// leave a null pointer with size 0.
bool SMeshRecord::read(SMesh& out) const
{
    out = SMesh();
    out.Interleaved = Interleaved != 0;
    out.BoundingBox = core::aabbox3d<float>({BoundingBox[0], BoundingBox[1], BoundingBox[2]},
                                            {BoundingBox[3], BoundingBox[4], BoundingBox[5]});
    if (out.Interleaved) {
        const SInterleavedRecord* block = Vertices.as<SInterleavedRecord>().get();
        if (!block)
            return os::logFailure(WHERE, "no interleaved vertex record");
        out.VertexCount = Count;
        SInterleavedVertices& vertices = out.Vertices;
        vertices.Stride = block->Stride;
        for (const SVertexAttributeRecord& attribute : block->Attributes) {
            // The attribute number indexes the arrays below, so one out of range is skipped and
            // the others are still read.
            if (attribute.Attribute >= EMA_COUNT) {
                os::logFailure(WHERE, "attribute %u is not one of the %u", attribute.Attribute,
                               static_cast<unsigned>(EMA_COUNT));
                continue;
            }
            vertices.Offsets[attribute.Attribute] = attribute.Offset;
            vertices.ValueTypes[attribute.Attribute] = attribute.ValueType;
            vertices.ComponentCounts[attribute.Attribute] = attribute.ComponentCount;
            vertices.Dequantization[attribute.Attribute] = attribute.Dequantization.get();
        }
        vertices.Data =
            dataOf(block->Data, std::uint64_t{block->Stride} * Count, vertices.DataSize);
    } else {
        // Count is the number of streams here, but the number of vertices in the interleaved case.
        const SVertexStreamRecord* streams = Vertices.as<SVertexStreamRecord>().get(Count);
        if (Count != 0 && !streams)
            return os::logFailure(WHERE, "%u vertex stream records are not in the file", Count);
        out.Sources.resize(Count);
        for (std::uint32_t i = 0; i < Count; ++i) {
            SVertexSource& source = out.Sources[i];
            source.ValueType = streams[i].ValueType;
            source.ComponentCount = streams[i].ComponentCount;
            source.ValueCount = streams[i].ValueCount;
            // ComponentCount is not in the product, so ValueCount counts single components: 300
            // values of type 6 take 1200 bytes.
            source.Data = dataOf(streams[i].Data,
                                 std::uint64_t{streams[i].ValueCount} * valueSize(source.ValueType),
                                 source.DataSize);
        }
    }
    if (Buffers.Count != 0 && Buffers.empty())
        return os::logFailure(WHERE, "%u mesh buffer records are not in the file", Buffers.Count);
    out.Buffers.resize(Buffers.size());
    for (std::uint32_t j = 0; j < Buffers.size(); ++j) {
        const SMeshBufferRecord& record = *Buffers[j];
        SMeshBuffer& buffer = out.Buffers[j];
        buffer.PrimitiveKind = record.PrimitiveKind;
        for (unsigned a = 0; a < EMA_COUNT; ++a)
            buffer.Sources[a] = record.Sources[a];
        buffer.FirstVertex = record.FirstVertex;
        buffer.LastVertex = record.LastVertex;
        buffer.IndexCount = record.IndexCount;
        // The highest vertex decides the index width: 65535 still fits 2 bytes, 65536 needs 4.
        const std::uint64_t indexSize = record.LastVertex >= WIDE_INDEX_VERTEX ? 4 : 2;
        buffer.IndexData =
            dataOf(record.IndexData, indexSize * record.IndexCount, buffer.IndexDataSize);
    }
    return true;
}

}  // namespace collada
}  // namespace talvek
