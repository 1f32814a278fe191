/*
 * Copies the triangles of a mesh into one flat list and answers queries by testing them in list
 * order. Building goes from buildTriangles through addBuffer, which checks a buffer's streams, to
 * createTriangles, which reads corners in the stored value type. A query calls beginQuery, then
 * Setup for the output matrix, then, for a box or a line, the Setup that brings it into mesh
 * space; hits leave through AddResult. These steps talk to each other through the mutable query
 * fields, so their order matters and two queries on one selector must not overlap.
 */
#include "talvek/scene/CTriangleSelector.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/IMesh.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/video/EIndexType.h"
#include "talvek/video/EVertexAttribute.h"

namespace talvek {
namespace scene {

namespace {

using core::triangle3d;
using core::vector3d;
using TriangleList = CTriangleSelector::TriangleList;

// "CTriangleSelector: buffer <n>: <reason>", a warning: the buffer adds less than it claims.
__attribute__((format(printf, 2, 3))) void logBuffer(unsigned buffer, const char* format, ...)
{
    // A longer reason is cut to 127 characters. The prefix and a ten-digit buffer number add 38,
    // so the finished line still fits the 192 bytes below.
    char reason[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    char message[192];
    std::snprintf(message, sizeof message, "CTriangleSelector: buffer %u: %s", buffer, reason);
    os::Printer::log(message, ELL_WARNING);
}

// The indices of one buffer as they lie in its index buffer, whatever their width; null data
// means the buffer is drawn without indices.
struct SIndices {
    const unsigned char* Data = nullptr;
    unsigned Bytes = 0;

    std::uint32_t operator[](std::uint32_t i) const
    {
        // Widened before the multiplication, so that a large index does not wrap in 32 bits where
        // size_t is wider. Index 5 of a 16-bit buffer starts at byte 10.
        const unsigned char* p = Data + std::size_t(i) * Bytes;
        if (Bytes == 1)
            return *p;
        if (Bytes == 2) {
            // Copied because the stream's offset is a plain byte count and may leave the value
            // unaligned.
            std::uint16_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        // Any width other than 1 or 2 is read as four bytes; addBuffer has refused width 0 before
        // this runs.
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
};

// Reads the positions of one buffer's stream, mapped for the reader's life. A vertex whose value
// would lie (even partly) outside the buffer is not held.
template <class T> class SPositionReader {
public:
    // Keeps a reference to the stream and the bare data pointer, so both the stream and the
    // mapping must outlive the reader.
    SPositionReader(const video::SVertexStream& stream, const unsigned char* data, unsigned size)
        : m_stream(stream), m_data(data), m_size(size),
          m_bytes(unsigned(sizeof(T)) * stream.ComponentCount)
    {
    }

    bool holds(std::uint32_t vertex) const
    {
        // Positions wrap in 32 bits as the streams define them (an offset may point "below"
        // the buffer), but a vertex number large enough to wrap the stride product is never a
        // vertex of this buffer.
        if (std::uint64_t(vertex) * m_stream.Stride > 0xFFFFFFFFu)
            return false;
        // Added in 64 bits so that a position near the 32-bit end cannot wrap back inside. Three
        // floats at byte 24 of a 36-byte buffer end at 36 and are held; at byte 28 they are not.
        return std::uint64_t(m_stream.getBytePosition(vertex)) + m_bytes <= m_size;
    }

    // Does no range check: call holds for the vertex first. With two components Z stays 0.
    // Integers are converted by value and not scaled, so a stored 100 becomes 100.0f.
    vector3d<float> operator[](std::uint32_t vertex) const
    {
        const unsigned char* p = m_data + m_stream.getBytePosition(vertex);
        T c[3] = {T(0), T(0), T(0)};
        // Copied, not cast: strides need not keep values aligned.
        std::memcpy(c, p, sizeof(T) * (m_stream.ComponentCount == 2 ? 2 : 3));
        return vector3d<float>(static_cast<float>(c[0]), static_cast<float>(c[1]),
                               static_cast<float>(c[2]));
    }

private:
    const video::SVertexStream& m_stream;
    const unsigned char* m_data;
    unsigned m_size;
    // The size of the whole value, a fourth component included, although operator[] copies three
    // at most.
    unsigned m_bytes;
};

// Appends the buffer's whole triangles, corners in the reverse of their stored order (collision
// derives face normals from that order). Returns the number of triangles skipped because a
// corner lies past the position data, or -1 when the positions cannot be mapped.
template <class T>
long createTriangles(const SIndices& indices, std::uint32_t count,
                     const video::SVertexStream& positions, TriangleList& out)
{
    // The reader copies either two or three components, so a stream of one would be read past its
    // value.
    if (positions.ComponentCount < 2 || positions.ComponentCount > 4)
        return 0;
    // Declared ahead of the reader, so the data stays mapped until the reader is gone.
    video::detail::SScopedMapping<true> mapping;
    const unsigned char* data = mapping.reset(positions.Buffer, video::EBRMA_CLIENT);
    if (!data)
        return -1;
    const SPositionReader<T> reader(positions, data, positions.Buffer->getSize());
    long skipped = 0;
    // The test for 3 keeps count - 3 from wrapping below zero. With a count of 8, j takes 0 and 3,
    // and the two indices left over are ignored.
    for (std::uint32_t j = 0; count >= 3 && j <= count - 3; j += 3) {
        // Without index data the corner's place in the list is the vertex number itself.
        const std::uint32_t i0 = indices.Data ? indices[j] : j;
        const std::uint32_t i1 = indices.Data ? indices[j + 1] : j + 1;
        const std::uint32_t i2 = indices.Data ? indices[j + 2] : j + 2;
        // All three corners are tested before any is read, so one bad corner drops the whole
        // triangle and the next one still starts at a multiple of three.
        if (!reader.holds(i0) || !reader.holds(i1) || !reader.holds(i2)) {
            ++skipped;
            continue;
        }
        out.push_back(triangle3d<float>(reader[i2], reader[i1], reader[i0]));
    }
    return skipped;
}

// Appends one buffer's triangles to the list. A buffer that cannot be read logs its reason and
// adds nothing, and the caller goes on with the next one.
void addBuffer(unsigned bufferIndex, const CMeshBuffer& buffer, TriangleList& out)
{
    const video::CPrimitiveStream& primitives = buffer.getPrimitiveStream();
    const boost::intrusive_ptr<video::CVertexStreams>& streams = buffer.getVertexStreams();
    // The tests run left to right: the stream set must exist and hold an entry before its first
    // entry is looked at. Positions are accepted only as that first entry.
    if (!streams || streams->begin() == streams->end() ||
        streams->begin()->Attribute != video::EVA_POSITION || !streams->begin()->Buffer) {
        logBuffer(bufferIndex, "no position data");
        return;
    }
    const video::SVertexStream& positions = *streams->begin();
    // Has to come before the switch at the end, whose default reads any type it does not name as
    // float.
    if (positions.ValueType >= video::EVAVT_COUNT) {
        logBuffer(bufferIndex, "position value type %u cannot be read",
                  unsigned(positions.ValueType));
        return;
    }
    if (positions.ComponentCount < 2 || positions.ComponentCount > 4) {
        logBuffer(bufferIndex, "positions of %u components cannot be read",
                  unsigned(positions.ComponentCount));
        return;
    }

    std::uint32_t count = primitives.IndexCount;
    SIndices indices;
    // Lives at function level because indices.Data points into this mapping until the triangles
    // are built.
    video::detail::SScopedMapping<true> indexMapping;
    if (primitives.IndexBuffer) {
        indices.Bytes = video::getIndexSize(unsigned(primitives.IndexType));
        // Also keeps a width of 0 from becoming the divisor below.
        if (indices.Bytes == 0) {
            logBuffer(bufferIndex, "index type %u cannot be read", unsigned(primitives.IndexType));
            return;
        }
        const unsigned char* data = indexMapping.reset(primitives.IndexBuffer, video::EBRMA_CLIENT);
        if (!data) {
            logBuffer(bufferIndex, "index buffer cannot be mapped");
            return;
        }
        const unsigned size = primitives.IndexBuffer->getSize();
        // Whole indices that fit behind the offset; an offset past the end gives 0, as the
        // unsigned subtraction would wrap. With 100 bytes, offset 4 and 2-byte indices 48 fit, so
        // a count of 60 is cut to 48, or 16 triangles.
        const std::uint32_t available =
            primitives.Offset <= size ? (size - primitives.Offset) / indices.Bytes : 0;
        if (count > available) {
            logBuffer(bufferIndex, "indices past the index buffer ignored (%u fit)", available);
            count = available;
        }
        // With an offset past the end the count is already 0, so nothing is read through this
        // pointer. It still has to be non-null, since null would mean a buffer without indices.
        indices.Data = data + (primitives.Offset <= size ? primitives.Offset : 0);
    }

    // Negative means that the mapping failed, positive is a number of triangles; either gives one
    // line after the switch instead of one per triangle.
    long skipped = 0;
    switch (positions.ValueType) {
    case video::EVAVT_BYTE:
        skipped = createTriangles<std::int8_t>(indices, count, positions, out);
        break;
    case video::EVAVT_UBYTE:
        skipped = createTriangles<std::uint8_t>(indices, count, positions, out);
        break;
    case video::EVAVT_SHORT:
        skipped = createTriangles<std::int16_t>(indices, count, positions, out);
        break;
    case video::EVAVT_USHORT:
        skipped = createTriangles<std::uint16_t>(indices, count, positions, out);
        break;
    case video::EVAVT_INT:
        skipped = createTriangles<std::int32_t>(indices, count, positions, out);
        break;
    case video::EVAVT_UINT:
        skipped = createTriangles<std::uint32_t>(indices, count, positions, out);
        break;
    default:
        skipped = createTriangles<float>(indices, count, positions, out);
        break;
    }
    if (skipped < 0)
        logBuffer(bufferIndex, "position buffer cannot be mapped");
    else if (skipped != 0)
        logBuffer(bufferIndex, "%ld triangles past the position data skipped", skipped);
}

// A query with a NaN bound would keep every triangle of the list (no comparison rejects it)
// and none of the tree (no cell overlaps it): it finds nothing instead.
bool hasNaN(const vector3d<float>& v)
{
    return std::isnan(v.X) || std::isnan(v.Y) || std::isnan(v.Z);
}

}  // namespace

CTriangleSelector::CTriangleSelector(const ISceneNode* node) : m_sceneNode(node) {}

CTriangleSelector::CTriangleSelector(const core::aabbox3d<float>&, const ISceneNode* node)
    : m_sceneNode(node)
{
}

CTriangleSelector::CTriangleSelector(const boost::intrusive_ptr<const IMesh>& mesh,
                                     const ISceneNode* node)
    : m_sceneNode(node)
{
    buildTriangles(mesh.get());
}

CTriangleSelector::~CTriangleSelector() = default;

// Goes over the buffers twice, first to estimate the size of the list and then to fill it. Null
// buffers are passed over, but the others keep their number in the mesh for the log.
void CTriangleSelector::buildTriangles(const IMesh* mesh)
{
    if (!mesh)
        return;
    const unsigned bufferCount = mesh->getMeshBufferCount();
    if (bufferCount == 0)
        return;
    // Summed in 64 bits, since several large 32-bit counts could wrap a narrower total.
    std::uint64_t total = 0;
    for (unsigned i = 0; i < bufferCount; ++i) {
        const boost::intrusive_ptr<CMeshBuffer> buffer = mesh->getMeshBuffer(i);
        if (buffer)
            total += buffer->getPrimitiveStream().IndexCount;
    }
    // A count read from data may promise far more than the buffers hold; reserve only what the
    // promise could plausibly mean and let the list grow past it.
    const std::uint64_t reserve = total / 3;
    // Buffers of 36 and 300 indices reserve 112 triangles; the cap is 1,048,576.
    m_triangles.reserve(std::size_t(reserve < (1u << 20) ? reserve : (1u << 20)));
    for (unsigned i = 0; i < bufferCount; ++i) {
        const boost::intrusive_ptr<CMeshBuffer> buffer = mesh->getMeshBuffer(i);
        if (buffer)
            addBuffer(i, *buffer, m_triangles);
    }
}

// The size of the stored list, not of the last result: an array this long can take every triangle
// a query finds.
int CTriangleSelector::getTriangleCount() const
{
    return static_cast<int>(m_triangles.size());
}

// A null array counts as room for none. The queries test for a positive m_maxCount, so neither
// null nor a negative size ever reaches the write in AddResult.
void CTriangleSelector::beginQuery(core::triangle3d<float>* triangles, int arraySize) const
{
    m_writtenCount = 0;
    m_output = triangles;
    m_maxCount = triangles ? arraySize : 0;
}

// Reads the node's transformation at query time, so a node that has moved needs no rebuilt list.
void CTriangleSelector::Setup(const core::CMatrix4<float>* transform) const
{
    m_outputMatrix = transform ? *transform : core::CMatrix4<float>();
    if (m_sceneNode)
        m_outputMatrix *= m_sceneNode->getAbsoluteTransformation();
}

// Moving the box into mesh space costs one inverse per query, where moving the list into world
// space would cost three points per triangle.
bool CTriangleSelector::Setup(const core::aabbox3d<float>& box) const
{
    m_box = box;
    if (m_sceneNode) {
        core::CMatrix4<float> inverse;
        if (!m_sceneNode->getAbsoluteTransformation().getInverse(inverse))
            return false;
        inverse.transformBox(m_box);
    }
    return !hasNaN(m_box.MinEdge) && !hasNaN(m_box.MaxEdge);
}

bool CTriangleSelector::Setup(const core::line3d<float>& line) const
{
    m_line = line;
    if (m_sceneNode) {
        core::CMatrix4<float> inverse;
        if (!m_sceneNode->getAbsoluteTransformation().getInverse(inverse))
            return false;
        inverse.transformVect(m_line.start);
        inverse.transformVect(m_line.end);
    }
    // Derived after the ends are in mesh space, since a scaled node changes the length: with a
    // scale of 2, a segment 10 long becomes 5 and its square 25. Worked out once here for the
    // whole walk.
    m_lineLengthSQ = m_line.getLengthSQ();
    m_lineDirection = m_line.getVector().normalize();
    // Starts again from one end point, so nothing of an earlier query's box is left in the bounds.
    m_box.reset(m_line.start);
    m_box.addInternalPoint(m_line.end);
    return !hasNaN(m_line.start) && !hasNaN(m_line.end);
}

// Writes before it compares, so there must be room for one more on entry. Callers ensure this by
// starting with a positive m_maxCount and stopping at the first true; with room for 2, the second
// call returns true.
bool CTriangleSelector::AddResult(const core::triangle3d<float>& triangle) const
{
    core::triangle3d<float>& out = m_output[m_writtenCount];
    out = triangle;
    // Works on the caller's copy and leaves the stored triangle in mesh space; an identity matrix
    // is skipped.
    if (!m_outputMatrix.getIdentityFlag()) {
        m_outputMatrix.transformVect(out.pointA);
        m_outputMatrix.transformVect(out.pointB);
        m_outputMatrix.transformVect(out.pointC);
    }
    ++m_writtenCount;
    return m_writtenCount >= m_maxCount;
}

// Drops a triangle only when its three corners lie beyond the same side of the box; touching a
// side counts as inside. The test is coarse: for a box from 0 to 1, corners at (3, 0), (0, 3) and
// (3, 3) in X and Y, with Z inside, are kept although the triangle misses the box.
bool CTriangleSelector::TestWithBox(const TriangleList& triangles) const
{
    const core::vector3d<float>& lo = m_box.MinEdge;
    const core::vector3d<float>& hi = m_box.MaxEdge;
    for (const core::triangle3d<float>& t : triangles) {
        const core::vector3d<float>& a = t.pointA;
        const core::vector3d<float>& b = t.pointB;
        const core::vector3d<float>& c = t.pointC;
        if ((a.X < lo.X && b.X < lo.X && c.X < lo.X) || (a.X > hi.X && b.X > hi.X && c.X > hi.X) ||
            (a.Y < lo.Y && b.Y < lo.Y && c.Y < lo.Y) || (a.Y > hi.Y && b.Y > hi.Y && c.Y > hi.Y) ||
            (a.Z < lo.Z && b.Z < lo.Z && c.Z < lo.Z) || (a.Z > hi.Z && b.Z > hi.Z && c.Z > hi.Z))
            continue;
        if (AddResult(t))
            return true;
    }
    return false;
}

bool CTriangleSelector::TestWithLine(const TriangleList& triangles) const
{
    // The intersection test needs somewhere to put the hit point, but queries report whole
    // triangles and the point is not used.
    core::vector3d<float> point;
    for (const core::triangle3d<float>& t : triangles) {
        if (!t.getIntersectionWithLineSegment(m_line, m_lineLengthSQ, m_lineDirection, m_box,
                                              point))
            continue;
        if (AddResult(t))
            return true;
    }
    return false;
}

// Delivers triangles in list order until the array is full. A count equal to arraySize may
// therefore mean that more would have matched.
void CTriangleSelector::getTriangles(core::triangle3d<float>* triangles, int arraySize,
                                     int& outTriangleCount,
                                     const core::CMatrix4<float>* transform) const
{
    beginQuery(triangles, arraySize);
    Setup(transform);
    if (m_maxCount > 0) {
        for (const core::triangle3d<float>& t : m_triangles) {
            if (AddResult(t))
                break;
        }
    }
    outTriangleCount = m_writtenCount;
}

void CTriangleSelector::getTriangles(core::triangle3d<float>* triangles, int arraySize,
                                     int& outTriangleCount, const core::aabbox3d<float>& box,
                                     const core::CMatrix4<float>* transform) const
{
    beginQuery(triangles, arraySize);
    Setup(transform);
    // A box that cannot be brought into mesh space skips the walk, and the count stays at the 0
    // set by beginQuery.
    if (Setup(box) && m_maxCount > 0)
        TestWithBox(m_triangles);
    outTriangleCount = m_writtenCount;
}

void CTriangleSelector::getTriangles(core::triangle3d<float>* triangles, int arraySize,
                                     int& outTriangleCount, const core::line3d<float>& line,
                                     const core::CMatrix4<float>* transform) const
{
    beginQuery(triangles, arraySize);
    Setup(transform);
    if (Setup(line) && m_maxCount > 0)
        TestWithLine(m_triangles);
    outTriangleCount = m_writtenCount;
}

}  // namespace scene
}  // namespace talvek
