/*
 * Builds simple shapes as meshes of 16-bit indexed triangles in client memory. A shape's vertex
 * and index counts are worked out first and, where the caller chooses them, checked or cut to what
 * the indices can reach. createMeshBuffer then allocates zeroed buffers, SVertexWriter and
 * SIndexWriter fill them, and makeMesh wraps the result and takes its box. The counts and the
 * loops that write must agree exactly: the index writer asserts it, and vertex numbers in the
 * triangles rely on the order in which the vertices are written. A request that is refused or
 * cannot be allocated gives a null mesh.
 */
#include "talvek/scene/GeometryCreator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/plane3d.h"
#include "talvek/core/vector2d.h"
#include "talvek/core/vector3d.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

namespace {

using core::vector3d;
using video::SColor;
using video::SVertexStream;

// 16-bit indices reach vertices 0 to 65535.
constexpr std::uint64_t kMaxVertexCount = 65536;
// The sphere keeps its grid below the signed 16-bit range.
constexpr std::int64_t kSphereGridLimit = 32767;

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
// Turns an angle from 0 to pi into a texture coordinate from 0 to 1; pi / 2 gives 0.5.
constexpr double kInversePi = 0.3183098861837907;

struct SCounts {
    std::uint64_t Vertices;
    std::uint64_t Indices;
};

// Counts in 64 bits, so that no segment or tile count can wrap them into a small, valid-looking
// size.
SCounts cylinderCounts(std::uint64_t segments, bool closeTop)
{
    // Each segment has a bottom and a top vertex at its start and again at its middle, so it makes
    // two wall quads (12 indices) and two bottom triangles (6). A closed top adds two more
    // triangles, and each centre is one vertex. Eight segments with a closed top give 34 vertices
    // and 192 indices.
    return closeTop ? SCounts{4 * segments + 2, 24 * segments}
                    : SCounts{4 * segments + 1, 18 * segments};
}

SCounts coneCounts(std::uint64_t segments)
{
    // Two rim vertices per segment plus the tip and the base centre; each rim edge makes one side
    // and one base triangle. Eight segments give 18 vertices and 96 indices.
    return {2 * segments + 2, 12 * segments};
}

SCounts hillPlaneCounts(std::uint64_t width, std::uint64_t height)
{
    // An index count of 0 is what makes checkCounts report that there is nothing to build, so an
    // empty side is dealt with before the limit.
    if (width == 0 || height == 0)
        return {(width + 1) * (height + 1), 0};
    // A side past the limit exceeds it whatever the other; below it the products are exact.
    if (width >= kMaxVertexCount || height >= kMaxVertexCount)
        return {UINT64_MAX, UINT64_MAX};
    // A grid has one more vertex than tiles along each side: 3 by 2 tiles give 4 * 3 = 12 vertices
    // and 36 indices.
    return {(width + 1) * (height + 1), 6 * width * height};
}

// False (logged) for counts that give no triangle or more vertices than 16-bit indices reach;
// `request` says what the caller asked for ("0 segments").
bool checkCounts(const char* where, const char* request, const SCounts& counts)
{
    if (counts.Indices == 0)
        return os::logFailure(where, "%s, no triangle to build", request);
    // Exactly 65536 vertices still pass, as the last one is number 65535. An open cylinder of
    // 16383 segments has 65533 and passes; 16384 segments need 65537 and are refused.
    if (counts.Vertices > kMaxVertexCount)
        return os::logFailure(where, "%s, more vertices than 16-bit indices reach", request);
    return true;
}

// `kind` names the segments in the line ("segments", "shaft segments").
bool checkSegments(const char* where, const char* kind, unsigned segments, const SCounts& counts)
{
    // Ten digits, a space and "shaft segments" need 26 bytes with the terminator.
    char request[40];
    std::snprintf(request, sizeof request, "%u %s", segments, kind);
    return checkCounts(where, request, counts);
}

// An empty client-memory buffer of the driver; null when the driver makes none.
boost::intrusive_ptr<video::IBuffer> makeClientBuffer(video::IVideoDriver* driver,
                                                      video::E_BUFFER_TYPE type)
{
    // Made with size 0, because the byte count depends on the stride, which is known only once the
    // streams are set up; giveZeroedBlock supplies the memory afterwards.
    return driver->createBuffer(type, video::EBU_CLIENT, 0, nullptr, false);
}

// Gives the buffer `bytes` zeroed bytes of its own; false when the memory cannot be had. The
// zeroes give the attributes that no shape writes a defined value.
bool giveZeroedBlock(video::IBuffer& buffer, unsigned bytes)
{
    void* block = TalvekAlloc(bytes, memory::EMH_DEFAULT);
    if (!block)
        return false;
    std::memset(block, 0, bytes);
    buffer.reset(bytes, block, true);
    return true;
}

// One buffer of `counts` (already checked) with the interleaved attributes of `mask`; null
// (logged) when the driver or memory fails.
boost::intrusive_ptr<CMeshBuffer> createMeshBuffer(const char* where, unsigned mask,
                                                   video::IVideoDriver* driver,
                                                   const SCounts& counts)
{
    if (!driver) {
        os::logFailure(where, "no video driver");
        return nullptr;
    }
    const auto vertexCount = static_cast<unsigned>(counts.Vertices);
    const auto indexCount = static_cast<unsigned>(counts.Indices);
    // Each step runs only if the one before gave something, so a failure anywhere leaves `indices`
    // null and the single test below catches it. The streams must be set up before the blocks are
    // allocated, since the vertex block's size comes from the stride.
    const boost::intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(mask);
    const boost::intrusive_ptr<video::IBuffer> vertices =
        streams ? makeClientBuffer(driver, video::EBT_VERTEX) : nullptr;
    const boost::intrusive_ptr<video::IBuffer> indices =
        vertices ? makeClientBuffer(driver, video::EBT_INDEX) : nullptr;
    // At most 65536 vertices of a few hundred bytes: the size stays far inside 32 bits.
    const unsigned stride =
        indices ? streams->setupStreams(vertices, streams->getAttributeMask()) : 0;
    if (!indices || !giveZeroedBlock(*vertices, vertexCount * stride) ||
        !giveZeroedBlock(*indices, 2 * indexCount)) {
        os::logFailure(where, "no buffers for %u vertices and %u indices", vertexCount, indexCount);
        return nullptr;
    }
    // createArrowMesh reads this count back to know how many vertices of the head to move.
    streams->setVertexCount(vertexCount);
    return boost::intrusive_ptr<CMeshBuffer>(
        new (memory::EMH_DEFAULT)
            CMeshBuffer(streams, video::CPrimitiveStream(indices, 0, indexCount, 0, vertexCount,
                                                         video::EIT_16BIT, video::EPT_TRIANGLES)),
        false);
}

// The buffer of a shape made of `segments` segments; null (logged) when the counts, the driver or
// memory fail.
boost::intrusive_ptr<CMeshBuffer> createSegmentedBuffer(const char* where, unsigned mask,
                                                        video::IVideoDriver* driver,
                                                        unsigned segments, const SCounts& counts)
{
    if (!checkSegments(where, "segments", segments, counts))
        return nullptr;
    return createMeshBuffer(where, mask, driver, counts);
}

// A new mesh holding the buffer, with the box of its vertices.
boost::intrusive_ptr<CMesh>
makeMesh(const boost::intrusive_ptr<CMeshBuffer>& buffer,
         const boost::intrusive_ptr<video::CMaterial>& material = nullptr,
         const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap = nullptr)
{
    // Positions must be final by now, since the box is computed from them once, here. A builder
    // that moves vertices later has to deal with the box itself, as createArrowMesh does.
    const boost::intrusive_ptr<CMesh> mesh(new (memory::EMH_DEFAULT) CMesh());
    mesh->addMeshBuffer(buffer, material, attributeMap);
    mesh->recalculateBoundingBox();
    return mesh;
}

// The vertex streams of one buffer mapped while it lives. Texture coordinates, normals and
// colours go only where the buffer has them; positions are always there.
class SVertexWriter {
public:
    // Keeps a reference to the buffer's streams, so the buffer must outlive the writer.
    explicit SVertexWriter(CMeshBuffer& buffer) : m_streams(*buffer.getVertexStreams())
    {
        map(video::EVA_POSITION, m_positions);
        map(video::EVA_TEXCOORD0, m_texCoords);
        map(video::EVA_NORMAL, m_normals);
        map(video::EVA_COLOR0, m_colors);
    }

    // Null data is the sign that the buffer has no such attribute, because map leaves the target
    // untouched in that case.
    bool hasNormals() const { return m_normals.getData() != nullptr; }
    bool hasTexCoords() const { return m_texCoords.getData() != nullptr; }

    // Not range checked; the index must stay below the vertex count the buffer was created with.
    vector3d<float>& position(unsigned i) const { return m_positions[i]; }
    void setNormal(unsigned i, const vector3d<float>& normal) const
    {
        if (hasNormals())
            m_normals[i] = normal;
    }
    void setTexCoord(unsigned i, float u, float v) const
    {
        if (hasTexCoords())
            m_texCoords[i] = core::vector2d<float>(u, v);
    }
    // Lets the sphere read back a coordinate it wrote earlier. Without texture coordinates the 0.5
    // is harmless, as setTexCoord then drops what is derived from it.
    float getU(unsigned i) const { return hasTexCoords() ? m_texCoords[i].X : 0.5f; }
    void setColor(unsigned i, SColor color) const
    {
        if (m_colors.getData())
            m_colors[i] = color;
    }

    // The position, its normalised self as normal, and the colour.
    void setRadial(unsigned i, const vector3d<float>& p, SColor color) const
    {
        position(i) = p;
        // A copy, because normalize changes the vector in place and the position must keep its
        // length. The normal points away from the origin, not from an axis: a cylinder's top
        // vertex at (3, 4, 0) gets (0.6, 0.8, 0), tilted upwards.
        vector3d<float> normal = p;
        setNormal(i, normal.normalize());
        setColor(i, color);
    }

    // Every attribute of vertex `from`, also those no shape writes. The position leads the
    // interleaved vertex, so its stream spans the whole vertex.
    void copyVertex(unsigned to, unsigned from) const
    {
        unsigned char* data = m_positions.getData();
        const SVertexStream* first = m_streams.begin();
        std::memmove(data + first->getBytePosition(to), data + first->getBytePosition(from),
                     first->Stride);
    }

private:
    // getStream answers with the end of the streams for an attribute outside the mask; the target
    // then stays unmapped and the setters skip it.
    template <class T> void map(unsigned attribute, SVertexStream::SMapBuffer<T>& target)
    {
        SVertexStream* stream = m_streams.getStream(attribute);
        if (stream != m_streams.end())
            target.reset(stream, video::EBMA_CLIENT_READ_WRITE);
    }

    video::CVertexStreams& m_streams;
    SVertexStream::SMapBuffer<vector3d<float>> m_positions;
    SVertexStream::SMapBuffer<core::vector2d<float>> m_texCoords;
    SVertexStream::SMapBuffer<vector3d<float>> m_normals;
    SVertexStream::SMapBuffer<SColor> m_colors;
};

// Appends triangles to the buffer's index buffer while it lives.
class SIndexWriter {
public:
    // Writing starts at the first index, so a shape has to be written through a single writer; a
    // second one would overwrite the first one's triangles.
    explicit SIndexWriter(CMeshBuffer& buffer)
        : m_indices(buffer.getPrimitiveStream(), video::EBMA_CLIENT_READ_WRITE),
          m_capacity(buffer.getPrimitiveStream().IndexCount)
    {
    }
    // Catches a shape whose loops write fewer triangles than its count promises. The indices left
    // over would keep the zeroes of the fresh block.
    ~SIndexWriter() { assert(m_count == m_capacity && "every index written"); }

    void triangle(unsigned a, unsigned b, unsigned c)
    {
        assert(m_count + 3 <= m_capacity && "the shape's index count");
        // Where asserts are compiled out, this test alone keeps the writes inside the buffer; it
        // drops the triangle whole, not in part.
        if (m_count + 3 > m_capacity)
            return;
        // The casts lose nothing, since no shape here has more than 65536 vertices.
        m_indices[m_count++] = static_cast<std::uint16_t>(a);
        m_indices[m_count++] = static_cast<std::uint16_t>(b);
        m_indices[m_count++] = static_cast<std::uint16_t>(c);
    }

private:
    video::CPrimitiveStream::SMapBuffer<std::uint16_t> m_indices;
    unsigned m_capacity;
    unsigned m_count = 0;
};

// The corners run so that (corner 1 - corner 0) x (corner 2 - corner 0) points along Normal.
// createCubeMesh joins them as 0, 1, 2 and 0, 2, 3, so another order would turn a face inwards.
struct SCubeFace {
    float Normal[3];
    float Corners[4][3];
};

constexpr SCubeFace kCubeFaces[6] = {
    {{0, 0, -1},
     {{-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}}},
    {{1, 0, 0},
     {{0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}}},
    {{0, 0, 1},
     {{0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}}},
    {{-1, 0, 0},
     {{-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}}},
    {{0, 1, 0},
     {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}}},
    {{0, -1, 0},
     {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}}}};

// Texture coordinates of corners 0 to 3 of each cube face and of the plane.
constexpr float kQuadTexCoords[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};

}  // namespace

// Uses 24 vertices rather than 8, because a corner needs a different normal on each of its three
// faces. The table is for a unit cube about the origin; a size of 2 makes it reach from -1 to 1.
boost::intrusive_ptr<CMesh> createCubeMesh(unsigned mask, video::IVideoDriver* driver, float size)
{
    const boost::intrusive_ptr<CMeshBuffer> buffer =
        createMeshBuffer("createCubeMesh", mask, driver, {24, 36});
    if (!buffer)
        return nullptr;
    {
        // The inner block ends both mappings before makeMesh reads the positions, and runs the
        // index writer's final check.
        const SVertexWriter vertices(*buffer);
        SIndexWriter indices(*buffer);
        for (unsigned f = 0; f < 6; ++f) {
            const SCubeFace& face = kCubeFaces[f];
            // The face's first vertex: face 2 has vertices 8 to 11 and the triangles 8, 9, 10 and
            // 8, 10, 11.
            const unsigned b = 4 * f;
            for (unsigned c = 0; c < 4; ++c) {
                const float* corner = face.Corners[c];
                vertices.position(b + c) = vector3d<float>(corner[0], corner[1], corner[2]) * size;
                vertices.setNormal(b + c, {face.Normal[0], face.Normal[1], face.Normal[2]});
                vertices.setTexCoord(b + c, kQuadTexCoords[c][0], kQuadTexCoords[c][1]);
                vertices.setColor(b + c, SColor(255, 255, 255, 255));
            }
            indices.triangle(b, b + 1, b + 2);
            indices.triangle(b, b + 2, b + 3);
        }
    }
    return makeMesh(buffer);
}

// Builds a grid of rings, each with one extra vertex at the seam, and a single vertex for each
// pole. Counts below 2 are raised to 2, and too fine a grid is made coarser instead of being
// refused, so the result may have fewer segments or rings than asked for.
boost::intrusive_ptr<CMesh> createSphereMesh(unsigned mask, video::IVideoDriver* driver,
                                             float radius, unsigned segmentCount,
                                             unsigned ringCount)
{
    const char* const where = "createSphereMesh";
    // Signed 64 bits: the cut below may leave a count of 0 or -1, refused after it.
    std::int64_t segments = std::max<std::int64_t>(segmentCount, 2);
    std::int64_t rings = std::max<std::int64_t>(ringCount, 2);
    // Both below 2^32: the product fits in 64 unsigned bits.
    if (static_cast<std::uint64_t>(segments) * static_cast<std::uint64_t>(rings) >
        static_cast<std::uint64_t>(kSphereGridLimit)) {
        // Cuts the larger of the two and allows for the seam vertex of each ring. 1000 segments
        // with 100 rings become 327 - 1 = 326 segments, a grid of 327 * 100 = 32700. 200 by 200
        // keeps its segments and gets 32767 / 201 = 163 rings.
        if (segments > rings)
            segments = kSphereGridLimit / rings - 1;
        else
            rings = kSphereGridLimit / (segments + 1);
    }
    // Reached when the side that was not cut is too large by itself: 40000 by 40000 leaves 32767 /
    // 40001 = 0 rings.
    if (segments < 2 || rings < 2) {
        os::logFailure(
            where, "%u segments and %u rings leave fewer than 2 of either below the vertex limit",
            segmentCount, ringCount);
        return nullptr;
    }
    const auto X = static_cast<unsigned>(segments);
    const auto Y = static_cast<unsigned>(rings);
    // The step from a vertex to the one below it in the next ring. With 8 segments and 4 rings it
    // is 9, giving 9 * 4 + 2 = 38 vertices. The 3 bands of 8 quads and the two caps of 8 triangles
    // make 192 indices, which is 6 * 8 * 4.
    const unsigned pitch = X + 1;
    const boost::intrusive_ptr<CMeshBuffer> buffer =
        createMeshBuffer(where, mask, driver, {std::uint64_t{pitch} * Y + 2, 6ull * X * Y});
    if (!buffer)
        return nullptr;
    {
        SIndexWriter indices(*buffer);
        for (unsigned r = 0; r + 1 < Y; ++r) {
            const unsigned level = r * pitch;
            for (unsigned p = 0; p + 1 < X; ++p) {
                const unsigned c = level + p;
                indices.triangle(c + pitch, c, c + 1);
                indices.triangle(c + pitch, c + 1, c + 1 + pitch);
            }
            // The band's last quad ends on the seam vertex, number X of the ring, and not on
            // vertex 0. Both have the same position, but the seam vertex carries the texture's
            // right edge; vertex 0 would squeeze the texture backwards into this one quad.
            indices.triangle(level + X - 1 + pitch, level + X - 1, level + X);
            indices.triangle(level + X - 1 + pitch, level + X, level + X + pitch);
        }
        // The poles follow the grid: with 8 segments and 4 rings the top is 36, the bottom 37, and
        // the last ring starts at 27. The vertex code below has to write them in this order.
        const unsigned top = pitch * Y;
        const unsigned bottom = top + 1;
        const unsigned last = (Y - 1) * pitch;
        for (unsigned p = 0; p + 1 < X; ++p) {
            indices.triangle(top, p + 1, p);
            indices.triangle(last + p, last + p + 1, bottom);
        }
        indices.triangle(top, X, X - 1);
        indices.triangle(last + X - 1, last, bottom);
    }
    {
        const SVertexWriter vertices(*buffer);
        const SColor color(255, 255, 255, 100);
        const double angleX = kTwoPi / static_cast<float>(X);
        const double angleY = kPi / static_cast<float>(Y);
        unsigned i = 0;
        double ay = 0;
        for (unsigned y = 0; y < Y; ++y) {
            // Advanced before use, so the first ring lies one step below the top pole: with 4
            // rings the angles are 45, 90, 135 and 180 degrees.
            ay += angleY;
            const double sinay = std::sin(ay);
            double axz = 0;
            for (unsigned x = 0; x < X; ++x, ++i, axz += angleX) {
                const vector3d<double> p(radius * std::cos(axz) * sinay, radius * std::cos(ay),
                                         radius * std::sin(axz) * sinay);
                vertices.setRadial(i,
                                   vector3d<float>(static_cast<float>(p.X), static_cast<float>(p.Y),
                                                   static_cast<float>(p.Z)),
                                   color);
                float u = 0.5f;
                // Lower rings take u from the vertex straight above, so a column of vertices
                // shares one u. It also avoids dividing by the sine of the last ring's angle,
                // which is almost 0.
                if (y > 0) {
                    u = vertices.getU(i - pitch);
                } else {
                    vector3d<float> normal = vertices.position(i);
                    normal.normalize();
                    // A normal that has rounded to straight up or down has no direction around the
                    // axis; u then stays 0.5.
                    if (normal.Y != -1.0f && normal.Y != 1.0f) {
                        // The quotient is the cosine of the angle around the axis. It is clamped
                        // because rounding may push it just past 1, where acos gives NaN. acos
                        // covers half the circle, so the sign of Z picks the other half: X of 0
                        // gives u = 0.25 with positive Z and 0.75 with negative Z.
                        const double cosine = std::min(1.0, std::max(-1.0, normal.X / sinay));
                        u = static_cast<float>(std::acos(cosine) * 0.5 * kInversePi);
                        if (normal.Z < 0.0f)
                            u = 1.0f - u;
                    }
                }
                vertices.setTexCoord(i, u, static_cast<float>(ay * kInversePi));
            }
            // The seam: the ring's first vertex again, at the right edge of the texture.
            vertices.copyVertex(i, i - X);
            vertices.setTexCoord(i, 1.0f, static_cast<float>(ay * kInversePi));
            ++i;
        }
        // By now i equals pitch * Y, the number the cap triangles use for the top pole.
        vertices.position(i) = vector3d<float>(0, radius, 0);
        vertices.setNormal(i, {0, 1, 0});
        vertices.setTexCoord(i, 0.5f, 0.0f);
        vertices.setColor(i, color);
        ++i;
        vertices.position(i) = vector3d<float>(0, -radius, 0);
        vertices.setNormal(i, {0, -1, 0});
        vertices.setTexCoord(i, 0.5f, 1.0f);
        vertices.setColor(i, color);
    }
    return makeMesh(buffer);
}

// Makes a square centred on the origin at height 0; a size of 10 reaches from -5 to 5 along X and
// Z.
boost::intrusive_ptr<CMesh> createPlaneMesh(unsigned mask, video::IVideoDriver* driver, float size,
                                            const SColor& color)
{
    static const float corners[4][3] = {
        {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}};
    const boost::intrusive_ptr<CMeshBuffer> buffer =
        createMeshBuffer("createPlaneMesh", mask, driver, {4, 6});
    if (!buffer)
        return nullptr;
    {
        const SVertexWriter vertices(*buffer);
        for (unsigned c = 0; c < 4; ++c) {
            vertices.position(c) =
                vector3d<float>(corners[c][0], corners[c][1], corners[c][2]) * size;
            vertices.setNormal(c, {0, 1, 0});
            vertices.setTexCoord(c, kQuadTexCoords[c][0], kQuadTexCoords[c][1]);
            vertices.setColor(c, color);
        }
        SIndexWriter indices(*buffer);
        // The corners run the other way round than a cube face's, so the last two indices of each
        // triangle are swapped. (corner 2 - corner 0) x (corner 1 - corner 0) then points up, like
        // the normals.
        indices.triangle(0, 2, 1);
        indices.triangle(0, 3, 2);
    }
    return makeMesh(buffer);
}

boost::intrusive_ptr<CMesh> createHillPlaneMesh(
    unsigned mask, video::IVideoDriver* driver, const core::dimension2d<float>& tileSize,
    const core::dimension2d<unsigned>& tileCount,
    const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap, float hillHeight,
    const core::dimension2d<float>& hillCount, const core::dimension2d<float>& textureRepeat)
{
    const std::uint64_t W = tileCount.Width;
    const std::uint64_t H = tileCount.Height;
    const char* const where = "createHillPlaneMesh";
    const SCounts counts = hillPlaneCounts(W, H);
    char request[40];
    std::snprintf(request, sizeof request, "%u x %u tiles", tileCount.Width, tileCount.Height);
    if (!checkCounts(where, request, counts))
        return nullptr;
    const boost::intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(where, mask, driver, counts);
    if (!buffer)
        return nullptr;

    // Anything below 0.01, zero and negative counts included, is taken as 1. A factor of 0 would
    // make the sine, and with it the whole ground, flat.
    const float hillsX = hillCount.Width < 0.01f ? 1.0f : hillCount.Width;
    const float hillsZ = hillCount.Height < 0.01f ? 1.0f : hillCount.Height;
    const float cx = static_cast<float>(W) * tileSize.Width * 0.5f;
    const float cz = static_cast<float>(H) * tileSize.Height * 0.5f;
    // checkCounts has refused a side without tiles, so W and H are at least 1 in these divisions.
    const float tu = textureRepeat.Width / static_cast<float>(W);
    const float tv = textureRepeat.Height / static_cast<float>(H);
    // Stays mapped past the index block, because the normals at the end are computed from the
    // finished positions.
    const SVertexWriter vertices(*buffer);
    unsigned k = 0;
    float sx = 0, su = 0;
    for (unsigned i = 0; i <= W; ++i, sx += tileSize.Width, su += tu) {
        float sz = 0, sv = 0;
        for (unsigned j = 0; j <= H; ++j, ++k, sz += tileSize.Height, sv += tv) {
            float y = 0;
            // From edge to edge the sine runs through hillsX full waves. With one hill, a point
            // halfway from the centre to the +X edge and central in Z has sin(pi / 2) * cos(0) = 1
            // and so the full hillHeight. A height of 0 also skips the divisions by cx and cz,
            // which are 0 for tiles of size 0.
            if (hillHeight != 0.0f)
                y = std::sin((sx - cx) * hillsX * kPi / cx) *
                    std::cos((sz - cz) * hillsZ * kPi / cz) * hillHeight;
            vertices.position(k) = vector3d<float>(sx - cx, y, sz - cz);
            // v falls as Z grows: the first row gets 1 and the last 1 - textureRepeat.Height.
            vertices.setTexCoord(k, su, 1.0f - sv);
            vertices.setColor(k, SColor(255, 255, 255, 255));
        }
    }

    const auto rows = static_cast<unsigned>(H + 1);
    {
        // In a block of its own, so that this mapping has ended before the normals map the same
        // index buffer for reading.
        SIndexWriter indices(*buffer);
        for (unsigned i = 0; i < W; ++i) {
            for (unsigned j = 0; j < H; ++j) {
                // With 2 tiles along Z there are 3 vertices per line. Tile (1, 0) then starts at c
                // = 3, has 4 next to it along Z and 6 along X, and gets the triangles 3, 4, 6 and
                // 4, 7, 6.
                const unsigned c = i * rows + j;
                indices.triangle(c, c + 1, c + rows);
                indices.triangle(c + 1, c + rows + 1, c + rows);
            }
        }
    }
    if (vertices.hasNormals()) {
        // Shared vertices keep the normal of the last triangle that uses them. The plane through
        // a, c, b: plane3d's normal of (a, b, c) points to the side the triangle faces away
        // from, and the ground must face up, to the side its triangles wind towards as every
        // other shape's do.
        const video::CPrimitiveStream::SMapBuffer<const std::uint16_t> indices(
            buffer->getPrimitiveStream(), video::EBRMA_CLIENT);
        for (unsigned t = 0; t < counts.Indices; t += 3) {
            const unsigned a = indices[t], b = indices[t + 1], c = indices[t + 2];
            const core::plane3d<float> plane(vertices.position(a), vertices.position(c),
                                             vertices.position(b));
            vertices.setNormal(a, plane.Normal);
            vertices.setNormal(b, plane.Normal);
            vertices.setNormal(c, plane.Normal);
        }
    }
    return makeMesh(buffer, material, attributeMap);
}

// Builds the wall from pairs of vertices, the bottom one even and the top one odd, so that k + 2
// is the next pair around the rim. The base lies at height 0 about the origin; slant shifts the
// top along X and leaves the base where it is.
boost::intrusive_ptr<CMesh> createCylinderMesh(unsigned mask, video::IVideoDriver* driver,
                                               float radius, float length, unsigned segments,
                                               const SColor& color, bool closeTop, float slant)
{
    const boost::intrusive_ptr<CMeshBuffer> buffer = createSegmentedBuffer(
        "createCylinderMesh", mask, driver, segments, cylinderCounts(segments, closeTop));
    if (!buffer)
        return nullptr;
    const unsigned T = segments;
    {
        const SVertexWriter vertices(*buffer);
        const float step = 1.0f / static_cast<float>(T) * kTwoPi;
        // The texture step to a segment's middle. With 4 segments, segment 1 starts at 90 degrees
        // with u = 0.25 and has its middle at 135 degrees with u = 0.375.
        const float halfU = 0.5f / static_cast<float>(T);
        float u = 0;
        for (unsigned j = 0, k = 0; j < T; ++j, k += 4, u += 1.0f / static_cast<float>(T)) {
            const float a = static_cast<float>(j) * step;
            const float h = a + step * 0.5f;
            const vector3d<float> rim(radius * std::cos(a), 0, radius * std::sin(a));
            const vector3d<float> half(radius * std::cos(h), 0, radius * std::sin(h));
            const vector3d<float> up(slant, length, 0);
            vertices.setRadial(k, rim, color);
            vertices.setTexCoord(k, u, 0);
            vertices.setRadial(k + 1, rim + up, color);
            vertices.setTexCoord(k + 1, u, 1);
            vertices.setRadial(k + 2, half, color);
            vertices.setTexCoord(k + 2, u + halfU, 0);
            vertices.setRadial(k + 3, half + up, color);
            vertices.setTexCoord(k + 3, u + halfU, 1);
        }
        // The centres follow the 4 * T wall vertices, the bottom first; the fans below count on
        // these numbers.
        const unsigned bottom = 4 * T;
        vertices.position(bottom) = vector3d<float>(0, 0, 0);
        vertices.setNormal(bottom, {0, -1, 0});
        vertices.setTexCoord(bottom, 1, 1);
        vertices.setColor(bottom, color);
        if (closeTop) {
            vertices.position(bottom + 1) = vector3d<float>(slant, length, 0);
            vertices.setNormal(bottom + 1, {0, 1, 0});
            vertices.setTexCoord(bottom + 1, 0, 0);
            vertices.setColor(bottom + 1, color);
        }
    }
    {
        SIndexWriter indices(*buffer);
        const unsigned end = 4 * T;
        // Stops one quad short, because the last pair has to join the first again. With 2 segments
        // `end` is 8: the loop takes k = 0, 2 and 4, and the two triangles after it join vertices
        // 6 and 7 to 0 and 1.
        for (unsigned k = 0; k + 4 <= end; k += 2) {
            indices.triangle(k + 2, k, k + 1);
            indices.triangle(k + 2, k + 1, k + 3);
        }
        indices.triangle(0, end - 2, end - 1);
        indices.triangle(0, end - 1, 1);
        const unsigned b = end;
        // Centre, rim, next rim makes this fan face down.
        for (unsigned k = 0; k + 4 <= end; k += 2)
            indices.triangle(b, k, k + 2);
        indices.triangle(b, end - 2, 0);
        if (closeTop) {
            const unsigned t = end + 1;
            // Goes over the odd, upper vertices, with the centre in the middle of each triangle:
            // rim, centre, next rim faces up, the reverse of the bottom fan.
            for (unsigned k = 0; k + 4 <= end; k += 2)
                indices.triangle(k + 1, t, k + 3);
            indices.triangle(end - 1, t, 1);
        }
    }
    return makeMesh(buffer);
}

// Builds a ring of 2 * segments vertices at height 0, a tip at `length`, which slant shifts along
// X, and a base centre. Side and base share the rim vertices, so these have one colour, colorTop;
// colorBottom goes to the base centre alone. Texture coordinates are not written and keep the
// zeroes of the fresh block.
boost::intrusive_ptr<CMesh> createConeMesh(unsigned mask, video::IVideoDriver* driver, float radius,
                                           float length, unsigned segments, const SColor& colorTop,
                                           const SColor& colorBottom, float slant)
{
    const boost::intrusive_ptr<CMeshBuffer> buffer =
        createSegmentedBuffer("createConeMesh", mask, driver, segments, coneCounts(segments));
    if (!buffer)
        return nullptr;
    const unsigned T = segments;
    const unsigned tip = 2 * T;
    const unsigned bottom = tip + 1;
    {
        const SVertexWriter vertices(*buffer);
        const float step = kTwoPi / static_cast<float>(T);
        for (unsigned j = 0; j < T; ++j) {
            const float a = static_cast<float>(j) * step;
            const float h = a + step * 0.5f;
            // Two rim points per segment, at its start and its middle: 3 segments put vertices 0
            // to 5 at steps of 60 degrees, with the tip at 6 and the base centre at 7.
            vertices.setRadial(2 * j, {radius * std::cos(a), 0, radius * std::sin(a)}, colorTop);
            vertices.setRadial(2 * j + 1, {radius * std::cos(h), 0, radius * std::sin(h)},
                               colorTop);
        }
        vertices.position(tip) = vector3d<float>(slant, length, 0);
        vertices.setNormal(tip, {0, 1, 0});
        vertices.setColor(tip, colorTop);
        vertices.position(bottom) = vector3d<float>(0, 0, 0);
        vertices.setNormal(bottom, {0, -1, 0});
        vertices.setColor(bottom, colorBottom);
    }
    {
        SIndexWriter indices(*buffer);
        // Covers all rim edges but the one from the last point, tip - 1, back to 0, which the line
        // after the loop adds. The base fan below is closed in the same way.
        for (unsigned i = 0; i + 1 < tip; ++i)
            indices.triangle(i, tip, i + 1);
        indices.triangle(tip - 1, tip, 0);
        for (unsigned i = 0; i + 1 < tip; ++i)
            indices.triangle(bottom, i, i + 1);
        indices.triangle(bottom, tip - 1, 0);
    }
    return makeMesh(buffer);
}

boost::intrusive_ptr<CMesh> createArrowMesh(unsigned mask, video::IVideoDriver* driver,
                                            unsigned shaftSegments, unsigned headSegments,
                                            float height, float shaftHeight, float shaftRadius,
                                            float headRadius, SColor shaftColor, SColor headColor)
{
    const char* const where = "createArrowMesh";
    // Both parts are checked before either is built, so a bad head count costs no shaft and the
    // log names the arrow instead of the cylinder or the cone.
    if (!checkSegments(where, "shaft segments", shaftSegments,
                       cylinderCounts(shaftSegments, false)) ||
        !checkSegments(where, "head segments", headSegments, coneCounts(headSegments)))
        return nullptr;
    const boost::intrusive_ptr<CMesh> shaft = createCylinderMesh(
        mask, driver, shaftRadius, shaftHeight, shaftSegments, shaftColor, false, 0);
    // The head takes the height that the shaft leaves: a height of 1 with a shaft of 0.6 gives a
    // cone 0.4 long. Its base centre gets the shaft's colour. If the shaft failed, no head is
    // tried.
    const boost::intrusive_ptr<CMesh> head =
        shaft ? createConeMesh(mask, driver, headRadius, height - shaftHeight, headSegments,
                               headColor, shaftColor, 0)
              : nullptr;
    if (!head)
        return nullptr;
    for (unsigned b = 0; b < head->getMeshBufferCount(); ++b) {
        const boost::intrusive_ptr<CMeshBuffer> buffer = head->getMeshBuffer(b);
        {
            // The cone was built with its base at height 0, so it is lifted onto the shaft's end:
            // with a shaft of 0.6 it then reaches from 0.6 to 1. Normals need no change, as moving
            // a shape does not turn it.
            const SVertexWriter vertices(*buffer);
            const unsigned count = buffer->getVertexStreams()->getVertexCount();
            for (unsigned i = 0; i < count; ++i)
                vertices.position(i).Y += shaftHeight;
        }
        // The box stays the shaft's: arrows are picked by their shaft.
        shaft->addMeshBuffer(buffer, nullptr, nullptr);
    }
    return shaft;
}

boost::intrusive_ptr<CMesh> createTerrainMesh(const boost::intrusive_ptr<video::CImage>&,
                                              const boost::intrusive_ptr<video::CImage>&,
                                              const core::dimension2d<float>&, float,
                                              video::IVideoDriver*, const core::dimension2d<int>&,
                                              bool)
{
    return nullptr;
}

}  // namespace scene
}  // namespace talvek
