// The geometry records of a ".bdae" mesh as the engine's mesh buffer reads them: one interleaved
// vertex block or a list of separate vertex sources, and per mesh buffer its primitive kind, the
// source of every vertex attribute, the vertex range and the indices. The file loader fills them
// from the file image; the runtime buffer slots are shared by everything built from the file.
// Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/video/IBuffer.h"

namespace talvek {
namespace collada {

// How the buffers of a mesh are made: their usage (E_BUFFER_USAGE), whether they are bound at
// once, and the argument of that binding (whether the client copy may go).
struct SBufferConfig {
    std::uint32_t Usage = video::EBU_CLIENT;
    bool BindNow = false;
    bool BindArgument = false;
};

// The vertex attributes a mesh buffer names a source for, in the order its streams are made.
enum E_MESH_ATTRIBUTE {
    EMA_POSITION = 0,
    EMA_TEXCOORD0,
    EMA_TEXCOORD1,
    EMA_TEXCOORD2,
    EMA_TEXCOORD3,
    EMA_NORMAL,
    EMA_COLOR0,
    EMA_COLOR1,
    EMA_TANGENT,
    EMA_BINORMAL,
    EMA_SKIN_WEIGHTS,
    EMA_SKIN_INDICES,
    EMA_COUNT
};

// value = stored x scale + offset, per component.
struct SDequantization {
    float Scale[3];
    float Offset[3];
};

// One separate vertex source: ValueCount values (components, not vertices) of a value type
// (E_VERTEX_ATTRIBUTE_VALUE_TYPE, 0 to 6).
struct SVertexSource {
    std::uint32_t ValueType = 0;
    std::uint32_t ComponentCount = 0;
    std::uint32_t ValueCount = 0;
    const void* Data = nullptr;
    std::uint32_t DataSize = 0;
    boost::intrusive_ptr<video::IBuffer> Buffer;
};

// The interleaved vertex block: per attribute its offset in the vertex, value type, component
// count and, when quantised, its dequantisation.
struct SInterleavedVertices {
    std::uint32_t Stride = 0;
    std::uint32_t Offsets[EMA_COUNT] = {};
    std::uint32_t ValueTypes[EMA_COUNT] = {};
    std::uint32_t ComponentCounts[EMA_COUNT] = {};
    const SDequantization* Dequantization[EMA_COUNT] = {};
    const void* Data = nullptr;
    std::uint32_t DataSize = 0;
    boost::intrusive_ptr<video::IBuffer> Buffer;
};

// One mesh buffer: its primitive kind (0 triangles, 1 triangle strip, 2 lines, 3 line strip,
// 4 line loop), the source of each attribute (negative: absent; for the interleaved layout any
// other value means present), the vertices [FirstVertex, LastVertex] it uses and its indices:
// 2 bytes each, 4 when LastVertex is 65536 or more.
struct SMeshBuffer {
    std::uint32_t PrimitiveKind = 0;
    std::int32_t Sources[EMA_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::uint32_t FirstVertex = 0;
    std::uint32_t LastVertex = 0;
    std::uint32_t IndexCount = 0;
    const void* IndexData = nullptr;
    std::uint32_t IndexDataSize = 0;
    boost::intrusive_ptr<video::IBuffer> IndexBuffer;
};

struct SMesh {
    bool Interleaved = false;
    // The vertex count of the interleaved block.
    std::uint32_t VertexCount = 0;
    SInterleavedVertices Vertices;
    std::vector<SVertexSource, core::SAllocator<SVertexSource>> Sources;
    std::vector<SMeshBuffer, core::SAllocator<SMeshBuffer>> Buffers;
    core::aabbox3d<float> BoundingBox;
};

}  // namespace collada
}  // namespace talvek
