// What the Collada mesh tests share: the geometry records of cubes centred on the origin, one mesh
// buffer per cube, in each of the three vertex layouts a file can hold, as the file loader leaves
// them in memory; and a database handle on an empty resource file.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/SMeshRecords.h"
#include "talvek/video/EVertexAttribute.h"
#include "testsupport/talvek/KitDocuments.h"

namespace colladatest {

using namespace talvek;

enum E_LAYOUT {
    // A float source of positions and one of normals.
    LAYOUT_SEPARATE,
    // Float positions at 0 and normals at 12 in 24-byte vertices.
    LAYOUT_INTERLEAVED,
    // Short positions at 0 in 8-byte vertices, dequantised by a scale and an offset.
    LAYOUT_QUANTISED
};

constexpr const char* const LAYOUT_NAMES[] = {"separate", "interleaved", "quantised"};

// Stored quantised coordinates are (value + 1) x 1000.
constexpr float QUANTUM = 0.001f;

// The records of one cube of the given edge per mesh buffer, with the data they point into: cube
// j uses corners 8j to 8j + 7 (x in bit 0 of the corner number, y in bit 1, z in bit 2) and its
// own 36 indices, its triangles turned as the engine's cube faces are. The box is that of the
// largest cube. The records point into the object: it stays where it is made.
class CCubeRecords {
public:
    CCubeRecords(E_LAYOUT layout, const std::vector<float>& edges)
    {
        float half = 0;
        for (std::size_t j = 0; j < edges.size(); ++j) {
            const float e = edges[j] / 2;
            half = e > half ? e : half;
            for (unsigned corner = 0; corner < 8; ++corner)
                for (unsigned axis = 0; axis < 3; ++axis)
                    m_positions.push_back((corner >> axis & 1u) ? e : -e);
            appendCubeIndices(static_cast<std::uint16_t>(8 * j));
        }
        const unsigned vertexCount = static_cast<unsigned>(m_positions.size() / 3);
        m_normals.assign(m_positions.size(), 0.0f);
        for (std::size_t v = 0; v < vertexCount; ++v)
            m_normals[3 * v + 1] = 1.0f;

        if (layout == LAYOUT_SEPARATE) {
            Mesh.Sources.push_back(source(m_positions));
            Mesh.Sources.push_back(source(m_normals));
        } else {
            Mesh.Interleaved = true;
            Mesh.VertexCount = vertexCount;
            collada::SInterleavedVertices& block = Mesh.Vertices;
            const bool quantised = layout == LAYOUT_QUANTISED;
            block.Stride = quantised ? 8 : 24;
            block.ValueTypes[collada::EMA_POSITION] =
                quantised ? video::EVAVT_SHORT : video::EVAVT_FLOAT;
            block.ComponentCounts[collada::EMA_POSITION] = 3;
            block.Offsets[collada::EMA_NORMAL] = 12;
            block.ValueTypes[collada::EMA_NORMAL] = video::EVAVT_FLOAT;
            block.ComponentCounts[collada::EMA_NORMAL] = 3;
            m_vertexBytes.assign(block.Stride * vertexCount, 0);
            for (unsigned v = 0; v < vertexCount; ++v) {
                unsigned char* vertex = m_vertexBytes.data() + block.Stride * v;
                if (quantised) {
                    for (unsigned c = 0; c < 3; ++c) {
                        const auto stored = static_cast<std::int16_t>(
                            (m_positions[3 * v + c] + 1) / QUANTUM + 0.5f);
                        std::memcpy(vertex + 2 * c, &stored, 2);
                    }
                } else {
                    std::memcpy(vertex, &m_positions[3 * v], 12);
                    std::memcpy(vertex + 12, &m_normals[3 * v], 12);
                }
            }
            if (quantised)
                block.Dequantization[collada::EMA_POSITION] = &m_dequantization;
            block.Data = m_vertexBytes.data();
            block.DataSize = static_cast<std::uint32_t>(m_vertexBytes.size());
        }

        for (std::size_t j = 0; j < edges.size(); ++j) {
            collada::SMeshBuffer record;
            record.Sources[collada::EMA_POSITION] = 0;
            if (layout != LAYOUT_QUANTISED)
                record.Sources[collada::EMA_NORMAL] = 1;
            record.FirstVertex = static_cast<std::uint32_t>(8 * j);
            record.LastVertex = static_cast<std::uint32_t>(8 * j + 7);
            record.IndexCount = 36;
            record.IndexData = m_indices.data() + 36 * j;
            record.IndexDataSize = 36 * 2;
            Mesh.Buffers.push_back(record);
        }
        Mesh.BoundingBox = core::aabbox3d<float>(-half, -half, -half, half, half, half);
    }
    CCubeRecords(const CCubeRecords&) = delete;
    CCubeRecords& operator=(const CCubeRecords&) = delete;

    collada::SMesh Mesh;

private:
    collada::SVertexSource source(const std::vector<float>& values) const
    {
        collada::SVertexSource s;
        s.ValueType = video::EVAVT_FLOAT;
        s.ComponentCount = 3;
        s.ValueCount = static_cast<std::uint32_t>(values.size());
        s.Data = values.data();
        s.DataSize = static_cast<std::uint32_t>(values.size() * sizeof(float));
        return s;
    }

    // Per face (along axis a, on side s) the corners in the order (0,0) (1,0) (1,1) (0,1) of the
    // two following axes, or reversed on the negative side, so that every triangle's
    // (b - a) x (c - a) points out of the cube.
    void appendCubeIndices(std::uint16_t base)
    {
        for (unsigned axis = 0; axis < 3; ++axis) {
            for (unsigned side = 0; side < 2; ++side) {
                const unsigned u = (axis + 1) % 3, v = (axis + 2) % 3;
                const unsigned square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                std::uint16_t quad[4];
                for (unsigned k = 0; k < 4; ++k) {
                    const unsigned* p = square[side ? k : (4 - k) % 4];
                    quad[k] = static_cast<std::uint16_t>(base + (side << axis) + (p[0] << u) +
                                                         (p[1] << v));
                }
                const std::uint16_t triangles[6] = {quad[0], quad[1], quad[2],
                                                    quad[0], quad[2], quad[3]};
                m_indices.insert(m_indices.end(), triangles, triangles + 6);
            }
        }
    }

    std::vector<float> m_positions;
    std::vector<float> m_normals;
    std::vector<unsigned char> m_vertexBytes;
    std::vector<std::uint16_t> m_indices;
    collada::SDequantization m_dequantization{{QUANTUM, QUANTUM, QUANTUM}, {-1, -1, -1}};
};

// A handle on a resource file of its own, held by the handle alone.
// A handle on an empty kit document cached by `files`.
inline collada::CColladaDatabase documentDatabase(collada::CResFileManager& files)
{
    return collada::CColladaDatabase(boost::intrusive_ptr<collada::CResFile>(
        testsupport::loadDocument(files, "mesh.bdae", databuild::bdae::Document())));
}

}  // namespace colladatest
