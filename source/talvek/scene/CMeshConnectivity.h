// The faces and edges of one indexed triangle-list mesh buffer: each face with its (unnormalised)
// normal, each edge with the one or two faces on its sides, so that a mesh's silhouette as seen
// from a light can be found. Vertices that share a position can be welded first, so that seams in
// texture coordinates or normals do not split the edge graph.
//
// A value type holding one reference to its source buffer; it owns its edge and face arrays.
// Building reads the buffer through read mappings. Renderer thread only.
//
// Failures: a buffer that is not a 16-bit triangle list whose indices all lie below its vertex
// count builds nothing (one line); a connectivity file whose counts, vertices or faces do not fit
// is refused whole (one line) and leaves the connectivity empty.
//
// The file (little-endian, records as laid out below, 2-byte and 4-byte fields):
//   u32 vertex count, u32 index count (the mesh buffer's),
//   u32 edge count, that many 16-byte SEdge records,
//   u32 face count, that many 20-byte SFace records,
//   u32 closing tag 0xC0FFE808.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace io {
class IReadFile;
class IWriteFile;
}  // namespace io

namespace scene {

class CMeshBuffer;

// One edge: its two vertex indices, the smaller first, and the faces on its sides in the order
// they were found. Two edges are the same edge when both vertices are equal.
struct SEdge {
    static constexpr std::uint32_t NO_FACE = 0xFFFFFFFFu;

    std::uint16_t Vertex[2] = {0xFFFF, 0xFFFF};
    std::uint32_t Face[2] = {NO_FACE, NO_FACE};
    std::uint16_t FaceCount = 0;  // 0 to 2
    std::uint16_t Padding = 0;

    // Appends the face while the edge has fewer than two; a third is ignored with a warning.
    void addFace(std::uint32_t face);
};
static_assert(sizeof(SEdge) == 16, "SEdge is a 16-byte file record");

// One source triangle: its corner indices (welded when the edge list was built with welding) and
// its normal (C - A) x (B - A) for the corners A, B, C in index order, not normalised.
struct SFace {
    static constexpr std::uint16_t NO_INDEX = 0xFFFF;

    std::uint16_t Index[3] = {NO_INDEX, NO_INDEX, NO_INDEX};
    std::uint16_t Padding = 0;
    core::vector3d<float> Normal = core::vector3d<float>(0.f, 0.f, 0.f);
};
static_assert(sizeof(SFace) == 20, "SFace is a 20-byte file record");

class CMeshConnectivity {
public:
    static constexpr std::uint32_t CLOSING_TAG = 0xC0FFE808u;

    using EdgeArray = std::vector<SEdge, core::SAllocator<SEdge>>;
    using FaceArray = std::vector<SFace, core::SAllocator<SFace>>;

    // Keeps the buffer (may be null: nothing can then be built); no edges, no faces.
    explicit CMeshConnectivity(const boost::intrusive_ptr<const CMeshBuffer>& meshBuffer);
    ~CMeshConnectivity();
    CMeshConnectivity(const CMeshConnectivity&);
    CMeshConnectivity& operator=(const CMeshConnectivity&);
    CMeshConnectivity(CMeshConnectivity&&) noexcept;
    CMeshConnectivity& operator=(CMeshConnectivity&&) noexcept;

    // Builds the faces and edges anew from the buffer, welding vertices of exactly equal
    // positions to the first index met with that position when `weld` is set. False, leaving no
    // edges and no faces, when the buffer cannot be read as a 16-bit triangle list (logged).
    bool creatEdgeList(bool weld);

    // Adds the face to the equal edge of the list when there is one; otherwise adds it to `edge`
    // and appends that.
    void addEdgeWithFace(SEdge& edge, std::uint32_t face);

    // The file described above; the number of bytes written, 0 when the file is null or a write
    // falls short (logged).
    long save(io::IWriteFile* file);
    // Replaces the edges and faces with a file's; the number of bytes read. A count mismatch with
    // the mesh buffer or a wrong closing tag is logged and the records read are kept. Counts that
    // the bytes left cannot hold, a vertex past the mesh buffer, a face past the face count or an
    // edge of more than two faces refuse the file: 0, no edges, no faces (logged).
    long load(io::IReadFile* file);

    const boost::intrusive_ptr<const CMeshBuffer>& getMeshBuffer() const { return m_meshBuffer; }
    const SEdge* getEdges() const { return m_edges.data(); }
    std::uint32_t getEdgeCount() const { return static_cast<std::uint32_t>(m_edges.size()); }
    const SFace* getFaces() const { return m_faces.data(); }
    std::uint32_t getFaceCount() const { return static_cast<std::uint32_t>(m_faces.size()); }

private:
    void clear();

    boost::intrusive_ptr<const CMeshBuffer> m_meshBuffer;
    EdgeArray m_edges;
    FaceArray m_faces;
};

}  // namespace scene
}  // namespace talvek
