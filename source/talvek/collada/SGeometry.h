// The geometry records of a ".bdae" file, read in place. A geometry of kind 0 holds a mesh: its
// vertices, either as one record per vertex stream or as one interleaved record, its mesh buffers
// (each a primitive kind, the stream of every attribute, a vertex range and indices) and its
// bounding box. Vertex and index data lie in the removable tail. The resource file turns each mesh
// once into the engine's runtime form (collada::SMesh), which holds the buffers made from it.
//
// Layout, offsets in bytes:
// - SGeometry (16): 0 id, 4 unread, 8 kind (0 mesh), 12 reference to the mesh record.
// - SMeshRecord (44): 0 interleaved flag; 4 separate: number of stream records, interleaved: the
//   vertex count; 8 reference to the stream records or the interleaved record; 12 mesh buffers
//   {count, reference}; 20 bounding box (minimum x, y, z, maximum x, y, z).
// - SVertexStreamRecord (20): 0 value type (E_VERTEX_ATTRIBUTE_VALUE_TYPE), 4 component count,
//   8 value count (components in the stream, not vertices), 12 data reference, 16 zero.
// - SInterleavedRecord (44): 0 stride, 4 attributes {count, reference to 12-byte records},
//   12-35 zero, 36 data reference (vertex count x stride bytes), 40 zero.
// - SVertexAttributeRecord (12): 0 attribute (E_MESH_ATTRIBUTE), 4 u16 offset in the vertex,
//   6 u8 value type, 7 u8 component count, 8 reference to an SDequantization or 0.
// - SMeshBufferRecord (44): 0 primitive kind (0 triangles, 1 triangle strip, 2 lines, 3 line
//   strip, 4 line loop), 4 twelve s8 stream indices by attribute (negative: absent; interleaved:
//   present when not negative), 16 first vertex, 20 last vertex, 24 index count, 28-35 zero,
//   36 index data reference (u16 indices, u32 when the last vertex is 65536 or more), 40 zero.
#pragma once

#include <cstdint>

#include "ResFile/Ref.h"
#include "talvek/collada/SMeshRecords.h"

namespace talvek {
namespace collada {

struct SVertexStreamRecord {
    std::uint32_t ValueType;
    std::uint32_t ComponentCount;
    std::uint32_t ValueCount;
    res::Ref<std::uint8_t> Data;
    std::uint32_t BufferSlot;
};

struct SVertexAttributeRecord {
    std::uint32_t Attribute;
    std::uint16_t Offset;
    std::uint8_t ValueType;
    std::uint8_t ComponentCount;
    res::Ref<SDequantization> Dequantization;
};

struct SInterleavedRecord {
    std::uint32_t Stride;
    res::vector<SVertexAttributeRecord> Attributes;
    std::uint32_t Unread12[6];
    res::Ref<std::uint8_t> Data;
    std::uint32_t BufferSlot;
};

struct SMeshBufferRecord {
    std::uint32_t PrimitiveKind;
    std::int8_t Sources[EMA_COUNT];
    std::uint32_t FirstVertex;
    std::uint32_t LastVertex;
    std::uint32_t IndexCount;
    std::uint32_t Unread28[2];
    res::Ref<std::uint8_t> IndexData;
    std::uint32_t BufferSlot;
};

struct SMeshRecord {
    std::uint32_t Interleaved;
    // Separate streams: the number of stream records; interleaved: the vertex count.
    std::uint32_t Count;
    // SVertexStreamRecord[Count] or one SInterleavedRecord.
    res::Ref<std::uint8_t> Vertices;
    res::vector<SMeshBufferRecord> Buffers;
    float BoundingBox[6];

    // Fills the runtime form (no buffers yet; the data where the records say it lies, sized by
    // them, null where it is not in the file). False, logged, when the records cannot be read.
    bool read(SMesh& out) const;
};

struct SGeometry {
    res::String Id;
    std::uint32_t Unread4;
    // 0: a mesh; other kinds build no mesh.
    std::uint32_t Kind;
    res::Ref<SMeshRecord> Mesh;
};

static_assert(sizeof(SVertexStreamRecord) == 20 && sizeof(SVertexAttributeRecord) == 12 &&
                  sizeof(SInterleavedRecord) == 44 && sizeof(SMeshBufferRecord) == 44 &&
                  sizeof(SMeshRecord) == 44 && sizeof(SGeometry) == 16 &&
                  sizeof(SDequantization) == 24,
              "geometry records keep the file's layout");

}  // namespace collada
}  // namespace talvek
