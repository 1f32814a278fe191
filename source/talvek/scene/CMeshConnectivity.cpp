/*
 * Turns a mesh buffer's 16-bit triangle list into faces with normals and a list of shared edges,
 * and moves such records to and from a file. creatEdgeList checks the buffer, maps it, optionally
 * folds vertices of equal position into one index, and then feeds the three sides of each triangle
 * to the edge list, with two hash tables taking the place of scans. The tables live for one build
 * only; what stays is m_edges and m_faces. Edges name faces by their position in m_faces, so that
 * array must not be reordered alone. load range-checks the records it reads before they replace
 * the arrays.
 */
#include "talvek/scene/CMeshConnectivity.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "talvek/core/littleEndian.h"
#include "talvek/io/IReadFile.h"
#include "talvek/io/IWriteFile.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/EIndexType.h"
#include "talvek/video/EPrimitiveType.h"
#include "talvek/video/EVertexAttribute.h"

namespace talvek {
namespace scene {

namespace {

using core::vector3d;

// Record sizes in the file: an edge takes 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, a face 3 * 2 + 2 + 3 *
// 4 = 20. save and load handle the fields one by one, so a change of layout must reach both
// methods and these two numbers.
constexpr unsigned EDGE_BYTES = 16;
constexpr unsigned FACE_BYTES = 20;

template <class T> using Array = std::vector<T, core::SAllocator<T>>;

// Every step can be undone, so different inputs never give the same result. The shifts bring high
// bits down into the low ones, which are the only bits the tables' masks keep.
std::uint32_t mix32(std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// NaN has many bit patterns and gets no treatment here; weldedIndex keeps it away from the table.
std::uint32_t floatBits(float f)
{
    // -0 and +0 compare equal, so they must hash alike.
    if (f == 0.f)
        f = 0.f;
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The first vertex met at each exact position: open addressing over the positions' bits. Equal
// bits mean equal floats once -0 is folded into +0 and NaN is kept out, so a lookup finds what a
// scan with float comparisons over the positions recorded so far would.
class CPositionTable {
public:
    explicit CPositionTable(unsigned expected)
    {
        // The capacity stays a power of two so that a mask can replace the modulo, and at least
        // twice the expected entries: 100 vertices give 256 slots. This table never grows, so
        // `expected` must bound the number of insertions.
        unsigned capacity = 16;
        while (capacity < 2 * expected)
            capacity *= 2;
        m_slots.assign(capacity, SSlot());
        m_mask = capacity - 1;
    }

    // The vertex recorded with `p`, after recording `vertex` with it when none was.
    std::uint32_t findOrInsert(const vector3d<float>& p, std::uint32_t vertex)
    {
        const std::uint32_t x = floatBits(p.X), y = floatBits(p.Y), z = floatBits(p.Z);
        // The three coordinates enter by different routes, so points that merely swap their
        // values, such as (1, 0, 0) and (0, 1, 0), tend to start at different slots.
        std::uint32_t i = mix32(x * 0x9E3779B1u ^ mix32(y + 0x7F4A7C15u) ^ (z * 0xC2B2AE3Du));
        // Linear probing. It ends because at least half the slots stay empty.
        for (;; i = (i + 1) & m_mask) {
            SSlot& slot = m_slots[i & m_mask];
            if (slot.Vertex == EMPTY) {
                slot = SSlot{x, y, z, vertex};
                return vertex;
            }
            // The hash only picks the starting slot; equality is decided on all three bit
            // patterns.
            if (slot.X == x && slot.Y == y && slot.Z == z)
                return slot.Vertex;
        }
    }

private:
    // Cannot clash with a recorded vertex, since callers pass 16-bit indices.
    static constexpr std::uint32_t EMPTY = 0xFFFFFFFFu;
    struct SSlot {
        std::uint32_t X = 0, Y = 0, Z = 0;
        std::uint32_t Vertex = EMPTY;
    };
    Array<SSlot> m_slots;
    std::uint32_t m_mask = 0;
};

// Edge number by vertex pair, growing at half load. Edges are only appended when no equal edge
// exists, so the pair identifies one edge, the one a scan of the list would find.
class CEdgeTable {
public:
    explicit CEdgeTable(std::uint64_t expected)
    {
        // Doubling stops at 2^31, the largest power of two that 32 bits hold; one more step would
        // give 0 and the loop would not end.
        std::uint32_t capacity = 64;
        while (capacity < 2 * expected && capacity < (1u << 31))
            capacity *= 2;
        m_slots.assign(capacity, SSlot());
        m_mask = capacity - 1;
    }

    // Where the edge's number lives; EMPTY when it is new (then store one with insert).
    std::uint32_t find(std::uint32_t key, std::uint32_t*& slotOut)
    {
        // The counter runs on unmasked and is masked at each access, which wraps it round the
        // table. The half-load limit kept by inserted() guarantees an empty slot to stop at.
        for (std::uint32_t i = mix32(key);; ++i) {
            SSlot& slot = m_slots[i & m_mask];
            if (slot.Edge == EMPTY || slot.Key == key) {
                slotOut = &slot.Edge;
                // Claims the slot for a new key and changes nothing on a hit. The slot still
                // counts as empty until the caller stores an edge number through slotOut.
                slot.Key = key;
                return slot.Edge;
            }
        }
    }

    // Call this once after storing a new edge number. It may move the slots, so a pointer obtained
    // from find is dead afterwards.
    void inserted()
    {
        // With 64 slots the 33rd edge triggers growth, as 33 * 2 > 64.
        if (++m_count * 2 > m_slots.size())
            grow();
    }

    static constexpr std::uint32_t EMPTY = 0xFFFFFFFFu;

private:
    struct SSlot {
        // Every key value is possible, 0 included, so whether a slot is free is read from Edge and
        // never from Key.
        std::uint32_t Key = 0;
        std::uint32_t Edge = EMPTY;
    };

    void grow()
    {
        Array<SSlot> old;
        old.swap(m_slots);
        m_slots.assign(old.size() * 2, SSlot());
        m_mask = std::uint32_t(m_slots.size() - 1);
        // Entries are placed anew because the wider mask sends many of them to other slots. Keys
        // are unique already, so the search needs only a free slot and no comparison.
        for (const SSlot& s : old) {
            if (s.Edge == EMPTY)
                continue;
            for (std::uint32_t i = mix32(s.Key);; ++i) {
                SSlot& slot = m_slots[i & m_mask];
                if (slot.Edge == EMPTY) {
                    slot = s;
                    break;
                }
            }
        }
    }

    Array<SSlot> m_slots;
    std::uint32_t m_mask = 0;
    std::size_t m_count = 0;
};

// Packs both vertices without loss, so equal keys mean equal edges: 3 and 7 give 0x00030007. The
// order matters, hence callers pass the smaller vertex first.
std::uint32_t edgeKey(std::uint16_t a, std::uint16_t b)
{
    return (std::uint32_t(a) << 16) | b;
}

// Neighbouring triangles of like winding run along their common side in opposite directions;
// sorting the ends makes 7-3 and 3-7 the same edge.
SEdge makeEdge(std::uint16_t a, std::uint16_t b)
{
    SEdge edge;
    edge.Vertex[0] = a < b ? a : b;
    edge.Vertex[1] = a < b ? b : a;
    return edge;
}

// Writes the low `bytes` bytes and moves p past them: 0x1234 in two bytes becomes 34 12. Shifting
// makes the result independent of the host's byte order. The caller must provide the room.
void putLittleEndian(unsigned char*& p, std::uint32_t value, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        *p++ = static_cast<unsigned char>(value >> (8 * i));
}

void putFloat(unsigned char*& p, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putLittleEndian(p, bits, 4);
}

// Goes through an integer and memcpy, so p needs no alignment and the bit pattern arrives
// unchanged.
float getFloat(const unsigned char* p)
{
    const std::uint32_t bits = core::readLittleEndian32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A missing buffer or missing streams count as 0 vertices, which makes load refuse every record
// that names a vertex.
std::uint32_t vertexCountOf(const CMeshBuffer* buffer)
{
    return buffer && buffer->getVertexStreams() ? buffer->getVertexStreams()->getVertexCount() : 0;
}

std::uint32_t indexCountOf(const CMeshBuffer* buffer)
{
    return buffer ? buffer->getPrimitiveStream().IndexCount : 0;
}

}  // namespace

void SEdge::addFace(std::uint32_t face)
{
    // The first face lands in Face[0], the second in Face[1]. A further one changes nothing but
    // the log, so FaceCount can always serve as a bound for Face.
    if (FaceCount < 2) {
        Face[FaceCount++] = face;
        return;
    }
    os::Printer::log(
        "Edge Warning : An edge have more than 2 faces, it might gives unexpected results.",
        ELL_ERROR);
}

CMeshConnectivity::CMeshConnectivity(const boost::intrusive_ptr<const CMeshBuffer>& meshBuffer)
    : m_meshBuffer(meshBuffer)
{
}

// These are defaulted here, where CMeshBuffer is a complete type; the header only declares it, and
// the intrusive pointer needs the full type to count references. Copies share the buffer but have
// their own arrays.
CMeshConnectivity::~CMeshConnectivity() = default;
CMeshConnectivity::CMeshConnectivity(const CMeshConnectivity&) = default;
CMeshConnectivity& CMeshConnectivity::operator=(const CMeshConnectivity&) = default;
CMeshConnectivity::CMeshConnectivity(CMeshConnectivity&&) noexcept = default;
CMeshConnectivity& CMeshConnectivity::operator=(CMeshConnectivity&&) noexcept = default;

void CMeshConnectivity::clear()
{
    // Swapping with a temporary gives the storage back at the end of the statement, whereas
    // vector's clear() would keep the capacity.
    EdgeArray().swap(m_edges);
    FaceArray().swap(m_faces);
}

void CMeshConnectivity::addEdgeWithFace(SEdge& edge, std::uint32_t face)
{
    // Compares the ends in order, so `edge` must have its smaller vertex first or its twin is
    // missed. On a match `edge` itself stays untouched. The scan is linear in the number of edges,
    // which is why creatEdgeList uses CEdgeTable instead.
    for (SEdge& e : m_edges) {
        if (e.Vertex[0] == edge.Vertex[0] && e.Vertex[1] == edge.Vertex[1]) {
            e.addFace(face);
            return;
        }
    }
    edge.addFace(face);
    m_edges.push_back(edge);
}

bool CMeshConnectivity::creatEdgeList(bool weld)
{
    static const char* const where = "CMeshConnectivity::creatEdgeList";
    // A second build starts from nothing: edges kept from the first would collect every face
    // again, and interior edges would then claim four.
    clear();
    const CMeshBuffer* buffer = m_meshBuffer.get();
    if (!buffer)
        return os::logFailure(where, "no mesh buffer");
    const video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    if (primitives.PrimitiveType != video::EPT_TRIANGLES)
        return os::logFailure(where, "primitive type %u is not a triangle list",
                              unsigned(primitives.PrimitiveType));
    if (!primitives.IndexBuffer || primitives.IndexType != video::EIT_16BIT)
        return os::logFailure(where, "index type %u is not 16-bit",
                              primitives.IndexBuffer ? unsigned(primitives.IndexType) : 255u);
    const unsigned indexBytes = primitives.IndexBuffer->getSize();
    // Summed in 64 bits so that a large offset or count cannot wrap round and pass: 36 indices
    // from byte 8 need 80 bytes.
    if (std::uint64_t(primitives.Offset) + std::uint64_t(primitives.IndexCount) * 2 > indexBytes)
        return os::logFailure(where, "%u indices from byte %u past the index buffer (%u bytes)",
                              primitives.IndexCount, primitives.Offset, indexBytes);

    const boost::intrusive_ptr<video::CVertexStreams>& streams = buffer->getVertexStreams();
    const video::SVertexStream* positions =
        streams ? streams->getStream(video::EVA_POSITION) : nullptr;
    if (!positions || positions == streams->end() || !positions->Buffer)
        return os::logFailure(where, "no position data");
    // More than three components are accepted; only the first three are read.
    if (positions->ValueType != video::EVAVT_FLOAT || positions->ComponentCount < 3)
        return os::logFailure(where,
                              "positions of value type %u with %u components are not "
                              "three floats",
                              unsigned(positions->ValueType), unsigned(positions->ComponentCount));
    const std::uint32_t vertexCount = streams->getVertexCount();
    // 12 bytes are the three floats that positionOf copies for each vertex.
    if (vertexCount != 0 && !positions->holds(0, vertexCount, 12))
        return os::logFailure(where, "positions of %u vertices past the vertex buffer",
                              vertexCount);

    video::detail::SScopedMapping<true> indexMapping;
    const unsigned char* indexData =
        indexMapping.reset(primitives.IndexBuffer, video::EBRMA_CLIENT);
    if (!indexData)
        return os::logFailure(where, "index buffer cannot be mapped");
    indexData += primitives.Offset;
    // Indices left over after the last whole triangle are ignored: 38 indices give 12 faces and
    // use 36.
    const std::uint32_t faceCount = primitives.IndexCount / 3;
    const std::uint32_t usedIndices = faceCount * 3;
    // Copied bytewise because nothing above requires Offset to be even.
    auto indexAt = [indexData](std::uint32_t i) {
        std::uint16_t v;
        std::memcpy(&v, indexData + std::size_t(i) * 2, sizeof v);
        return v;
    };
    // All used indices are checked before anything is built. The code below relies on it:
    // positionOf, `seen` and `welded` are indexed with no further test, and a failure here leaves
    // both arrays empty.
    for (std::uint32_t i = 0; i < usedIndices; ++i) {
        const std::uint16_t v = indexAt(i);
        if (v >= vertexCount)
            return os::logFailure(where, "index %u names vertex %u of %u", i, unsigned(v),
                                  vertexCount);
    }

    video::detail::SScopedMapping<true> positionMapping;
    const unsigned char* positionData = nullptr;
    // Without faces nothing is mapped and positionData stays null, which is harmless because
    // positionOf is reached only from the face loop.
    if (faceCount != 0) {
        positionData = positionMapping.reset(positions->Buffer, video::EBRMA_CLIENT);
        if (!positionData)
            return os::logFailure(where, "position buffer cannot be mapped");
    }
    auto positionOf = [positionData, positions](std::uint32_t v) {
        float c[3];
        std::memcpy(c, positionData + positions->getBytePosition(v), sizeof c);
        return vector3d<float>(c[0], c[1], c[2]);
    };

    // Welded index of each vertex, found the first time the vertex is met.
    constexpr std::uint16_t UNSEEN = 0xFFFF;
    Array<std::uint16_t> welded;
    // A separate flag is needed because 0xFFFF is itself a possible vertex index, so UNSEEN in
    // `welded` proves nothing.
    Array<bool> seen;
    if (weld) {
        welded.assign(vertexCount, UNSEEN);
        seen.assign(vertexCount, false);
    }
    // Each vertex is inserted at most once, thanks to `seen`, so the vertex count is a true upper
    // bound. Without welding the table stays unused at its smallest size.
    CPositionTable table(weld ? vertexCount : 0);
    // The survivor is the vertex met first in index order, not the lowest: if 4 and 9 share a
    // position and a triangle names 9 first, both become 9.
    auto weldedIndex = [&](std::uint16_t v) -> std::uint16_t {
        if (!weld)
            return v;
        if (seen[v])
            return welded[v];
        seen[v] = true;
        const vector3d<float> p = positionOf(v);
        // NaN equals nothing, itself included: such a vertex keeps its own index.
        if (std::isnan(p.X) || std::isnan(p.Y) || std::isnan(p.Z))
            welded[v] = v;
        else
            welded[v] = static_cast<std::uint16_t>(table.findOrInsert(p, v));
        return welded[v];
    };

    // The arrays are first touched here, after the last check that can fail.
    m_faces.assign(faceCount, SFace());
    // In a closed mesh each edge serves two faces, giving 3 / 2 edges per face: 12 triangles make
    // 18. Open meshes have more, and then both the array and the table grow.
    m_edges.reserve(std::size_t(faceCount) * 3 / 2 + 1);
    CEdgeTable edges(std::uint64_t(faceCount) * 3 / 2);
    auto addEdge = [&](std::uint16_t a, std::uint16_t b, std::uint32_t face) {
        SEdge edge = makeEdge(a, b);
        std::uint32_t* slot = nullptr;
        // `slot` points into the table and must be written before inserted(), which may reallocate
        // it.
        const std::uint32_t found = edges.find(edgeKey(edge.Vertex[0], edge.Vertex[1]), slot);
        if (found != CEdgeTable::EMPTY) {
            m_edges[found].addFace(face);
            return;
        }
        *slot = static_cast<std::uint32_t>(m_edges.size());
        // The number stored in the slot is the position this push_back fills, so nothing may be
        // appended in between.
        edge.addFace(face);
        m_edges.push_back(edge);
        edges.inserted();
    };

    for (std::uint32_t f = 0; f < faceCount; ++f) {
        const std::uint16_t i = weldedIndex(indexAt(3 * f));
        const std::uint16_t j = weldedIndex(indexAt(3 * f + 1));
        const std::uint16_t k = weldedIndex(indexAt(3 * f + 2));
        SFace& face = m_faces[f];
        face.Index[0] = i;
        face.Index[1] = j;
        face.Index[2] = k;
        const vector3d<float> a = positionOf(i), b = positionOf(j), c = positionOf(k);
        // For A (0,0,0), B (1,0,0), C (0,1,0) this gives (0,0,-1). The length is twice the
        // triangle's area, so a triangle without area gets a zero normal.
        face.Normal = (c - a).crossProduct(b - a);
        // Faces (0,1,2) and (2,1,3) give edges 0-1, 1-2 and 0-2, then find 1-2 again and add 1-3
        // and 2-3: five edges, with 1-2 holding faces 0 and 1.
        addEdge(i, j, f);
        addEdge(j, k, f);
        addEdge(k, i, f);
    }
    return true;
}

long CMeshConnectivity::save(io::IWriteFile* file)
{
    static const char* const where = "CMeshConnectivity::save";
    if (!file) {
        os::logFailure(where, "no file");
        return 0;
    }
    const std::uint64_t size = 16 + std::uint64_t(m_edges.size()) * EDGE_BYTES +
                               std::uint64_t(m_faces.size()) * FACE_BYTES;
    if (size > 0x7FFFFFFFu) {
        os::logFailure(where, "%llu bytes do not fit a file", (unsigned long long)size);
        return 0;
    }
    Array<unsigned char> bytes(static_cast<std::size_t>(size));
    unsigned char* p = bytes.data();
    putLittleEndian(p, vertexCountOf(m_meshBuffer.get()), 4);
    putLittleEndian(p, indexCountOf(m_meshBuffer.get()), 4);
    putLittleEndian(p, getEdgeCount(), 4);
    // Fields are written singly instead of copying the struct, which keeps the host's byte order
    // out of the file.
    for (const SEdge& e : m_edges) {
        putLittleEndian(p, e.Vertex[0], 2);
        putLittleEndian(p, e.Vertex[1], 2);
        putLittleEndian(p, e.Face[0], 4);
        putLittleEndian(p, e.Face[1], 4);
        putLittleEndian(p, e.FaceCount, 2);
        putLittleEndian(p, e.Padding, 2);
    }
    putLittleEndian(p, getFaceCount(), 4);
    for (const SFace& f : m_faces) {
        for (std::uint16_t index : f.Index)
            putLittleEndian(p, index, 2);
        putLittleEndian(p, f.Padding, 2);
        putFloat(p, f.Normal.X);
        putFloat(p, f.Normal.Y);
        putFloat(p, f.Normal.Z);
    }
    putLittleEndian(p, CLOSING_TAG, 4);

    const int written = file->write(bytes.data(), static_cast<unsigned>(size));
    if (written != static_cast<int>(size)) {
        os::logFailure(where, "%d of %u bytes written", written < 0 ? 0 : written,
                       static_cast<unsigned>(size));
        return 0;
    }
    return static_cast<long>(size);
}

long CMeshConnectivity::load(io::IReadFile* file)
{
    static const char* const where = "CMeshConnectivity::load";
    // Cleared first, so each early return below leaves the object empty and not with its former
    // contents.
    clear();
    if (!file) {
        os::logFailure(where, "no file");
        return 0;
    }
    long total = 0;
    // Reads exactly `count` bytes, or fails.
    auto readBytes = [&](void* out, std::uint64_t count) {
        unsigned char* dst = static_cast<unsigned char*>(out);
        while (count != 0) {
            // read returns an int, so a request is capped at 2^30 bytes, a count that an int can
            // hold.
            const unsigned chunk = count > (1u << 30) ? (1u << 30) : unsigned(count);
            const int got = file->read(dst, chunk);
            // Short reads are continued; only zero or a negative result ends the attempt.
            if (got <= 0)
                return false;
            total += got;
            dst += got;
            count -= unsigned(got);
        }
        return true;
    };
    auto bytesLeft = [file]() -> std::uint64_t {
        // A position at or past the end, or a negative one, counts as nothing left.
        const long size = file->getSize(), pos = file->getPos();
        return size > pos && pos >= 0 ? std::uint64_t(size - pos) : 0;
    };
    auto readCount = [&](std::uint32_t& value) {
        unsigned char b[4];
        if (!readBytes(b, 4))
            return false;
        value = core::readLittleEndian32(b);
        return true;
    };

    std::uint32_t vertexCount = 0, indexCount = 0, edgeCount = 0, faceCount = 0;
    if (!readCount(vertexCount) || !readCount(indexCount)) {
        os::logFailure(where, "truncated header (%ld of 8 bytes)", total);
        return 0;
    }
    const std::uint32_t meshVertices = vertexCountOf(m_meshBuffer.get());
    // Only a warning: the records are still read, and the range checks below decide whether they
    // fit this mesh.
    if (vertexCount != meshVertices || indexCount != indexCountOf(m_meshBuffer.get()))
        os::Printer::log("Mesh Connectivity load : The vertex or index count in the file does not "
                         "match the current mesh",
                         ELL_ERROR);

    if (!readCount(edgeCount)) {
        os::logFailure(where, "truncated edge count");
        return 0;
    }
    // The edges and the face count that follows them must be there before anything is made.
    if (std::uint64_t(edgeCount) * EDGE_BYTES + 4 > bytesLeft()) {
        os::logFailure(where, "%u edges past the end of the file (%llu bytes left)", edgeCount,
                       (unsigned long long)bytesLeft());
        return 0;
    }
    Array<unsigned char> edgeBytes(std::size_t(edgeCount) * EDGE_BYTES);
    if (!readBytes(edgeBytes.data(), edgeBytes.size()) || !readCount(faceCount)) {
        os::logFailure(where, "truncated edges");
        return 0;
    }
    // Testing the count against the bytes that remain keeps a corrupt count from causing a huge
    // allocation. The product is taken in 64 bits so that it cannot wrap.
    if (std::uint64_t(faceCount) * FACE_BYTES > bytesLeft()) {
        os::logFailure(where, "%u faces past the end of the file (%llu bytes left)", faceCount,
                       (unsigned long long)bytesLeft());
        return 0;
    }
    Array<unsigned char> faceBytes(std::size_t(faceCount) * FACE_BYTES);
    if (!readBytes(faceBytes.data(), faceBytes.size())) {
        os::logFailure(where, "truncated faces");
        return 0;
    }

    // Decoded into locals, so a bad record halfway through leaves the members empty.
    EdgeArray edges(edgeCount);
    for (std::uint32_t n = 0; n < edgeCount; ++n) {
        const unsigned char* r = edgeBytes.data() + std::size_t(n) * EDGE_BYTES;
        SEdge& e = edges[n];
        e.Vertex[0] = core::readLittleEndian16(r);
        e.Vertex[1] = core::readLittleEndian16(r + 2);
        e.Face[0] = core::readLittleEndian32(r + 4);
        e.Face[1] = core::readLittleEndian32(r + 8);
        e.FaceCount = core::readLittleEndian16(r + 12);
        e.Padding = core::readLittleEndian16(r + 14);
        // Must come before the loop over Face below, which uses FaceCount as its bound.
        if (e.FaceCount > 2) {
            os::logFailure(where, "edge %u has %u faces", n, unsigned(e.FaceCount));
            return 0;
        }
        for (std::uint16_t v : e.Vertex) {
            if (v >= meshVertices) {
                os::logFailure(where, "edge %u names vertex %u of %u", n, unsigned(v),
                               meshVertices);
                return 0;
            }
        }
        // Only slots in use are checked: an edge with one face normally holds NO_FACE in Face[1],
        // which would fail the test.
        for (unsigned k = 0; k < e.FaceCount; ++k) {
            if (e.Face[k] >= faceCount) {
                os::logFailure(where, "edge %u names face %u of %u", n, e.Face[k], faceCount);
                return 0;
            }
        }
    }
    FaceArray faces(faceCount);
    for (std::uint32_t n = 0; n < faceCount; ++n) {
        const unsigned char* r = faceBytes.data() + std::size_t(n) * FACE_BYTES;
        SFace& f = faces[n];
        for (unsigned k = 0; k < 3; ++k) {
            f.Index[k] = core::readLittleEndian16(r + 2 * k);
            if (f.Index[k] >= meshVertices) {
                os::logFailure(where, "face %u names vertex %u of %u", n, unsigned(f.Index[k]),
                               meshVertices);
                return 0;
            }
        }
        f.Padding = core::readLittleEndian16(r + 6);
        f.Normal = vector3d<float>(getFloat(r + 8), getFloat(r + 12), getFloat(r + 16));
    }
    // Every record has passed by now. The tag is read after the swap, so a wrong or absent one is
    // logged without discarding them.
    m_edges.swap(edges);
    m_faces.swap(faces);

    std::uint32_t tag = 0;
    if (!readCount(tag) || tag != CLOSING_TAG)
        os::Printer::log("Mesh Connectivity load : error loading the file...", ELL_ERROR);
    return total;
}

}  // namespace scene
}  // namespace talvek
