// The cell split of a compile: which triangles share a piece for a table of cell sizes and
// triangle centres (truncation, cells whose texts collide, saturated and NaN quotients), pieces
// that start at vertex 0 and copy shared vertices once, interleaved and separate streams, and the
// draws that stay whole.
#include "CompileTestSupport.h"

#include <algorithm>
#include <limits>

namespace {

using namespace compiletest;
using scene::CBatchMesh;

// Triangles per segment, smallest first.
std::vector<unsigned> trianglesPerSegment(const CBatchMesh& mesh)
{
    // A segment's index range holds three indices a triangle, so the range 6 to 18 counts as (18 -
    // 6) / 3 = 4 triangles.
    std::vector<unsigned> counts;
    for (unsigned s = 0; s < mesh.getSegmentCount(); ++s) {
        const scene::SSegment& segment = *mesh.getSegment(s);
        counts.push_back((segment.IndexEnd - segment.IndexStart) / 3);
    }
    // Sorted because the tests fix how the triangles are grouped, not the order in which the
    // compile emits the pieces.
    std::sort(counts.begin(), counts.end());
    return counts;
}

// Each case puts one triangle per centre into a single node, compiles it and compares the sizes of
// the resulting segments. The sizes alone tell which centres shared a cell, since the centres of a
// case are chosen so that a wrong grouping changes the counts.
TEST_F(CompileTest, TrianglesShareAPieceByTheTextOfTheirCell)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct SCase {
        const char* Name;
        V3 CellSize;
        std::vector<V3> Centres;
        std::vector<unsigned> TrianglesPerSegment;
    };
    // A centre is divided by the cell size on each axis, truncated, and the three numbers are
    // written one after the other without a separator. So (1.5, 23.5, 4.5) and (12.5, 3.5, 4.5)
    // both read 1234 and share a piece, while (0.5, 0.5, 0.5) reads 000. With size 10, 5 and 9
    // fall in cell 0 and 15 in cell 1. A size of 0 on some axes still splits, there by sign: y = 1
    // and y = 2 saturate alike, y = -1 at the other end. Only the size (0, 0, 0) leaves the draw
    // whole.
    const SCase cases[] = {
        {"no cell size", V3(0, 0, 0), {V3(0.5f, 0.5f, 0.5f), V3(100.5f, 0.5f, 0.5f)}, {2}},
        {"one cell", V3(1, 1, 1), {V3(0.2f, 0.5f, 0.5f), V3(0.8f, 0.1f, 0.9f)}, {2}},
        {"two cells", V3(1, 1, 1), {V3(0.5f, 0.5f, 0.5f), V3(1.5f, 0.5f, 0.5f)}, {1, 1}},
        {"1 23 4 and 12 3 4 read 1234",
         V3(1, 1, 1),
         {V3(1.5f, 23.5f, 4.5f), V3(0.5f, 0.5f, 0.5f), V3(12.5f, 3.5f, 4.5f)},
         {1, 2}},
        {"truncated towards 0", V3(1, 1, 1), {V3(-0.5f, 0.5f, 0.5f), V3(0.5f, 0.5f, 0.5f)}, {2}},
        {"scaled", V3(10, 10, 10), {V3(5, 5, 5), V3(9, 1, 1), V3(15, 5, 5)}, {1, 2}},
        {"divided by 0 saturates",
         V3(10, 0, 0),
         {V3(5, 1, 1), V3(15, 1, 1), V3(5, -1, 1), V3(6, 2, 3)},
         {1, 1, 2}},
        {"NaN as 0, 1e38 saturated",
         V3(1, 1, 1),
         {V3(nan, nan, nan), V3(0.5f, 0.5f, 0.5f), V3(1e38f, 1e38f, 1e38f),
          V3(-1e38f, -1e38f, -1e38f)},
         {1, 1, 2}},
    };
    for (const SCase& c : cases) {
        // Without this the nodes of the previous case would be compiled again and add their
        // triangles to the counts.
        manager->getRootSceneNode()->removeAll();
        SGeometry geometry;
        for (const V3& centre : c.Centres)
            geometry.addTriangle(centre);
        addNode(geometry, stone);
        const auto batch = compile(c.CellSize);
        EXPECT_EQ(trianglesPerSegment(*batch->getBatchMesh()), c.TrianglesPerSegment) << c.Name;
    }
}

TEST_F(CompileTest, PiecesStartAtVertexZeroAndCopySharedVerticesOnce)
{
    // Two quads of two triangles each, in two cells, around an unused vertex.
    SGeometry geometry;
    // Shifts the quads to source vertices 1 to 4 and 5 to 8, so a piece that kept its source
    // numbering would not start at 0. No index names this vertex, so it must not reach the batch
    // either.
    geometry.addVertex(V3(-100, -100, -100));
    // With cells of 2, x from 0 to 1 truncates to cell 0 and x from 4 to 5 to cell 2, so both
    // triangles of a quad land in one piece.
    for (float x : {0.0f, 4.0f}) {
        const std::uint32_t first = geometry.vertexCount();
        for (const V3& p : {V3(x, 0, 0), V3(x + 1, 0, 0), V3(x, 1, 0), V3(x + 1, 1, 0)})
            geometry.addVertex(p);
        geometry.Indices.insert(geometry.Indices.end(),
                                {first, first + 1, first + 2, first + 2, first + 1, first + 3});
    }
    // The offset in z lets the check on the batched positions show that the node's transform was
    // applied to them.
    addNode(geometry, stone, V3(0, 0, 10));
    SRecordingSegmentCallback callback;
    const auto batch = compile(V3(2, 2, 2), &callback);

    // Fatal on a mismatch: the callback must have run once for each piece, or the loop below would
    // pass while checking too few.
    ASSERT_EQ(callback.calls.size(), 2u);
    for (const SRecordingSegmentCallback::SCall& call : callback.calls) {
        EXPECT_EQ(call.Primitives.VertexStart, 0u);
        // Six indices but four vertices: the two corners on the diagonal are used by both
        // triangles and are copied once. Copying per index would give 6.
        EXPECT_EQ(call.Primitives.VertexEnd, 4u);
        EXPECT_EQ(call.Primitives.IndexCount, 6u);
        EXPECT_EQ(call.Primitives.IndexType, video::EIT_16BIT);
        EXPECT_EQ(call.Primitives.PrimitiveType, video::EPT_TRIANGLES);
        EXPECT_EQ(call.Info.VertexStreams->getVertexCount(), 4u);
        // The piece's own buffers; the source buffer still names the draw.
        EXPECT_NE(call.Info.VertexStreams, call.Info.MeshBuffer->getVertexStreams());
        const auto indices = streamtest::contentsOf<std::uint16_t>(*call.Primitives.IndexBuffer);
        // Vertices are renumbered in the order of first use: 1, 2, 3, 3, 2, 4 in the source and 5,
        // 6, 7, 7, 6, 8 both become this list.
        EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3}));
    }

    const CBatchMesh& mesh = *batch->getBatchMesh();
    ASSERT_EQ(mesh.getBatchCount(), 1u);
    ASSERT_EQ(mesh.getSegmentCount(), 2u);
    const std::vector<V3> positions = positionsOf(mesh, 0);
    // Two pieces of four vertices; a ninth would be the unused one.
    ASSERT_EQ(positions.size(), 8u);
    std::vector<float> quadX;
    for (unsigned s = 0; s < 2; ++s) {
        const scene::SSegment& segment = *mesh.getSegment(0u, s);
        // The segments lie back to back in the batch's vertices: 0 to 4, then 4 to 8, with the end
        // exclusive.
        EXPECT_EQ(segment.VertexStart, 4 * s);
        EXPECT_EQ(segment.VertexEnd, 4 * s + 4);
        const V3 first = positions[segment.VertexStart];
        quadX.push_back(first.X);
        // The corners relative to the first one, in source order, so the check holds whichever
        // quad came first.
        const V3 expected[] = {first, first + V3(1, 0, 0), first + V3(0, 1, 0),
                               first + V3(1, 1, 0)};
        for (unsigned v = 0; v < 4; ++v)
            EXPECT_EQ(positions[segment.VertexStart + v], expected[v]) << s << " " << v;
        EXPECT_EQ(first.Z, 10.0f);
    }
    std::sort(quadX.begin(), quadX.end());
    EXPECT_EQ(quadX, (std::vector<float>{0, 4}));
    const std::vector<std::uint16_t> indices = indicesOf(mesh, 0);
    // The second piece's indices are raised by the four vertices ahead of it, so its 0 to 3 become
    // 4 to 7.
    EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
}

// Streams of position and TexCoord0 for two triangles in two cells: one interleaved buffer
// (texture coordinates first, after 4 bytes of padding) or one buffer each.
struct STexturedGeometry {
    explicit STexturedGeometry(bool interleaved)
    {
        // With cells of 1 the first triangle's centre is at x = 0.5, cell 0, and the second's at x
        // = 5.5, cell 5. The other axes give 0 for both.
        const float positions[6][3] = {{0.1f, 0.1f, 0}, {0.9f, 0.1f, 0}, {0.5f, 0.9f, 0},
                                       {5.1f, 0.1f, 0}, {5.9f, 0.1f, 0}, {5.5f, 0.9f, 0}};
        streams = video::CVertexStreams::allocate(1, 0);
        if (interleaved) {
            std::vector<float> vertices;
            for (unsigned v = 0; v < 6; ++v) {
                // One float of padding, two of texture coordinates, then three of position below:
                // 24 bytes a vertex, with the coordinates at byte 4 and the position at byte 12.
                vertices.insert(vertices.end(), {-1.0f, float(v), 10.0f + v});
                vertices.insert(vertices.end(), positions[v], positions[v] + 3);
            }
            // This local hides the member of the same name, which is only set at the end of the
            // constructor.
            const auto buffer = streamtest::bufferOf(vertices);
            streams->getStream(video::EVA_TEXCOORD0)->set(buffer, 4, video::EVAVT_FLOAT, 2, 24);
            streams->getStream(video::EVA_POSITION)->set(buffer, 12, video::EVAVT_FLOAT, 3, 24);
        } else {
            std::vector<float> xyz, uv;
            for (unsigned v = 0; v < 6; ++v) {
                xyz.insert(xyz.end(), positions[v], positions[v] + 3);
                uv.insert(uv.end(), {float(v), 10.0f + v});
            }
            streams->getStream(video::EVA_POSITION)
                ->set(streamtest::bufferOf(xyz), 0, video::EVAVT_FLOAT, 3, 12);
            streams->getStream(video::EVA_TEXCOORD0)
                ->set(streamtest::bufferOf(uv), 0, video::EVAVT_FLOAT, 2, 8);
        }
        streams->updateStates();
        streams->setVertexCount(6);
        // The indices name the second triangle first, so the order of the draw differs from the
        // order of the vertices.
        buffer = testsupport::adopt(new scene::CMeshBuffer(
            streams, video::CPrimitiveStream(
                         streamtest::bufferOf(std::vector<std::uint16_t>{3, 4, 5, 0, 1, 2},
                                              video::EBT_INDEX),
                         0, 6, 0, 6, video::EIT_16BIT, video::EPT_TRIANGLES)));
    }

    intrusive_ptr<video::CVertexStreams> streams;
    intrusive_ptr<scene::CMeshBuffer> buffer;
};

// Reads the pieces as the callback received them, before they are merged, and checks both their
// layout and that each vertex kept its own attributes.
TEST_F(CompileTest, CellPiecesKeepAnInterleavedLayoutAndPackSeparateStreams)
{
    struct SCase {
        bool Interleaved;
        unsigned PositionOffset;
        unsigned TexCoordOffset;
        unsigned Stride;
    };
    // Interleaved, the lowest offset is taken off and the stride stays: 4 becomes 0, 12 becomes 8,
    // in 24 bytes. Separate streams are packed into one buffer: 12 bytes of position, then 8 of
    // texture coordinates, 20 in all.
    const SCase cases[] = {{true, 8, 0, 24}, {false, 0, 12, 20}};
    for (const SCase& c : cases) {
        manager->getRootSceneNode()->removeAll();
        STexturedGeometry geometry(c.Interleaved);
        const intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
        mesh->addMeshBuffer(geometry.buffer, stone, nullptr);
        auto* node = new scene::CMeshSceneNode(mesh, 1, V3(0, 0, 0), core::quaternion(0, 0, 0, 1),
                                               V3(1, 1, 1));
        manager->getRootSceneNode()->addChild(node);
        // Gives up the reference from new; the root keeps the node alive until the next removeAll.
        node->drop();
        SRecordingSegmentCallback callback;
        compile(V3(1, 1, 1), &callback);

        SCOPED_TRACE(c.Interleaved ? "interleaved" : "separate");
        ASSERT_EQ(callback.calls.size(), 2u);
        std::vector<float> firstU;
        for (const SRecordingSegmentCallback::SCall& call : callback.calls) {
            const video::CVertexStreams& piece = *call.Info.VertexStreams;
            const video::SVertexStream& position = *piece.getStream(video::EVA_POSITION);
            const video::SVertexStream& uv = *piece.getStream(video::EVA_TEXCOORD0);
            EXPECT_EQ(position.Offset, c.PositionOffset);
            EXPECT_EQ(uv.Offset, c.TexCoordOffset);
            EXPECT_EQ(position.Stride, c.Stride);
            EXPECT_EQ(uv.Stride, c.Stride);
            // Fatal on a mismatch, since both attributes are read below through the bytes of this
            // one buffer.
            ASSERT_EQ(position.Buffer, uv.Buffer);
            EXPECT_EQ(position.Buffer->getSize(), 3 * c.Stride);
            EXPECT_EQ(piece.getVertexCount(), 3u);
            const auto* bytes = static_cast<const unsigned char*>(position.Buffer->getData());
            for (unsigned v = 0; v < 3; ++v) {
                float xyz[3], st[2];
                std::memcpy(xyz, bytes + position.getBytePosition(v), sizeof xyz);
                std::memcpy(st, bytes + uv.getBytePosition(v), sizeof st);
                // Vertex k of the source has texture coordinates (k, 10 + k).
                EXPECT_EQ(st[1], 10.0f + st[0]);
                // Source vertices 3 to 5 are those with x of 5 or more, so position and texture
                // coordinates must come from the same vertex and the same triangle.
                EXPECT_EQ(xyz[0] >= 5, st[0] >= 3) << st[0];
            }
            float u;
            std::memcpy(&u, bytes + uv.getBytePosition(0), sizeof u);
            firstU.push_back(u);
        }
        std::sort(firstU.begin(), firstU.end());
        // Each piece starts with the first vertex of its triangle: 0 for one, 3 for the other.
        EXPECT_EQ(firstU, (std::vector<float>{0, 3}));
    }
}

// Each case after the first changes one property of a draw that would otherwise split in two, and
// expects a single segment with all six vertices.
TEST_F(CompileTest, DrawsTheSplitCannotReadStayWhole)
{
    struct SCase {
        const char* Name;
        video::E_PRIMITIVE_TYPE Primitive;
        std::vector<std::uint32_t> Indices;
        video::E_VERTEX_ATTRIBUTE_VALUE_TYPE PositionType;
        unsigned PositionComponents;
        unsigned BatchedIndices;
    };
    // BatchedIndices is 0 for the draw that does split. A strip or fan of 6 indices holds 4
    // triangles and is batched as a list of 12 indices; the lists stay at 6.
    const SCase cases[] = {
        {"a triangle list", video::EPT_TRIANGLES, {0, 1, 2, 3, 4, 5}, video::EVAVT_FLOAT, 3, 0},
        {"a strip", video::EPT_TRIANGLE_STRIP, {0, 1, 2, 3, 4, 5}, video::EVAVT_FLOAT, 3, 12},
        {"a fan", video::EPT_TRIANGLE_FAN, {0, 1, 2, 3, 4, 5}, video::EVAVT_FLOAT, 3, 12},
        {"an index past the vertex end",
         video::EPT_TRIANGLES,
         {0, 1, 2, 3, 4, 60000},
         video::EVAVT_FLOAT,
         3,
         6},
        {"short positions", video::EPT_TRIANGLES, {0, 1, 2, 3, 4, 5}, video::EVAVT_SHORT, 3, 6},
        {"four floats", video::EPT_TRIANGLES, {0, 1, 2, 3, 4, 5}, video::EVAVT_FLOAT, 4, 6},
    };
    for (const SCase& c : cases) {
        manager->getRootSceneNode()->removeAll();
        // Six vertices, the first three near the origin, the others 100 cells away.
        std::vector<unsigned char> bytes;
        const unsigned valueBytes = c.PositionType == video::EVAVT_SHORT ? 2 : 4;
        for (unsigned v = 0; v < 6; ++v) {
            for (unsigned k = 0; k < c.PositionComponents; ++k) {
                // All components of a vertex get the same value: 0 or 0.5 for the first three, 100
                // or 100.5 for the rest. As shorts these become 0 and 100, still in different
                // cells, so the value type alone keeps that draw whole.
                const float value = (v >= 3 ? 100.0f : 0.0f) + float(v % 2) * 0.5f;
                const short whole = static_cast<short>(value);
                const unsigned char* from = valueBytes == 2
                                                ? reinterpret_cast<const unsigned char*>(&whole)
                                                : reinterpret_cast<const unsigned char*>(&value);
                bytes.insert(bytes.end(), from, from + valueBytes);
            }
        }
        auto streams = video::CVertexStreams::allocate(0, 0);
        streams->getStream(video::EVA_POSITION)
            ->set(streamtest::bufferOf(bytes), 0, c.PositionType, c.PositionComponents,
                  valueBytes * c.PositionComponents);
        streams->setVertexCount(6);
        // Only its index buffer is used; the vertices come from the streams above, whose format
        // varies by case.
        SGeometry indices;
        indices.Indices = c.Indices;
        const auto buffer = testsupport::adopt(new scene::CMeshBuffer(
            streams, video::CPrimitiveStream(indices.indexBuffer(), 0, 6, 0, 6, video::EIT_16BIT,
                                             c.Primitive)));
        const intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
        mesh->addMeshBuffer(buffer, stone, nullptr);
        auto* node = new scene::CMeshSceneNode(mesh, 1, V3(0, 0, 0), core::quaternion(0, 0, 0, 1),
                                               V3(1, 1, 1));
        manager->getRootSceneNode()->addChild(node);
        node->drop();
        const auto batch = compile(V3(1, 1, 1));
        const CBatchMesh& result = *batch->getBatchMesh();
        SCOPED_TRACE(c.Name);
        if (c.BatchedIndices == 0) {
            // The reference: a triangle list split into its two cells.
            EXPECT_EQ(result.getSegmentCount(), 2u);
            continue;
        }
        ASSERT_EQ(result.getSegmentCount(), 1u);
        // The only segment starts at index 0, so its end is also the number of indices batched.
        EXPECT_EQ(result.getSegment(0u)->IndexEnd, c.BatchedIndices);
        EXPECT_EQ(result.getSegment(0u)->VertexEnd, 6u);
    }
}

}  // namespace
