// Building the edge list from small hand-made buffers: welding (first index met, -0 and +0, NaN),
// shared and overfull edges with their warning, degenerate triangles, leftover indices, a second
// build, and the buffers that cannot be read as 16-bit triangle lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ConnectivityTestSupport.h"
#include "talvek/video/StreamTestSupport.h"

namespace {

using namespace connectivitytest;
using namespace talvek;
using selectortest::SLayout;

// Builds connectivity from buffers made in memory and compares its faces, edges and log lines with
// values worked out by hand. Small buffers run through one table of cases and refused buffers
// through a second; separate tests cover normals, rebuilding, large vertex counts and edges added
// directly. The log gathers lines from whatever ran before, so a test that counts lines clears it
// just ahead of the call in question. Edges and faces are compared by position, which makes their
// order part of what is tested.
class ConnectivityBuild : public ::testing::Test, protected streamtest::SRunningEngine {};

// An edge as (first vertex, second vertex, faces...).
struct SExpectedEdge {
    // The lower index stands first whichever way the face runs: corners 3, 1 are expected as the
    // edge 1, 3.
    std::uint16_t A, B;
    // Faces in the order they joined the edge, two at most because a third is refused; the length
    // doubles as the expected FaceCount.
    std::vector<std::uint32_t> Faces;
};

struct SBuildCase {
    const char* Name;
    std::vector<Position> Positions;
    std::vector<std::uint16_t> Indices;
    bool Weld;
    // Three corners per face after welding, so the length is three times the expected face count
    // and leftover indices do not appear here.
    std::vector<std::uint16_t> FaceIndices;
    std::vector<SExpectedEdge> Edges;
    // Serves as the count of edge warnings and as the count of all log lines, so a line of another
    // kind fails the case.
    std::size_t Warnings;
};

// NaN compares unequal even to itself, so two corners holding the same NaN still count as
// different places.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Two triangles over a shared edge, the second with its own copies of the edge's corners.
const std::vector<Position> kSplitQuad = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                          {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
// Three triangles on the edge 0-1.
const std::vector<Position> kFan = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};

// Edges are listed as the faces bring them, corners 0-1, 1-2, then 2-0. In the welded split quad,
// vertices 3 and 4 lie on 1 and 2, so the second face 3, 5, 4 becomes 1, 5, 2. It adds 1-5 and
// 2-5, and its last side 2-1 joins the edge 1-2 that face 0 made, giving five edges where the
// unwelded build has six.
std::vector<SBuildCase> buildCases()
{
    // In the fan, face 1 runs 1, 0, 3 and still joins the edge 0-1 of face 0, as direction does
    // not matter. Face 2 finds that edge full, so it is left out there with one warning, yet its
    // sides 1-4 and 0-4 are added as usual.
    return {
        {"split quad welded",
         kSplitQuad,
         {0, 1, 2, 3, 5, 4},
         true,
         {0, 1, 2, 1, 5, 2},
         {{0, 1, {0}}, {1, 2, {0, 1}}, {0, 2, {0}}, {1, 5, {1}}, {2, 5, {1}}},
         0},
        {"split quad not welded",
         kSplitQuad,
         {0, 1, 2, 3, 5, 4},
         false,
         {0, 1, 2, 3, 5, 4},
         {{0, 1, {0}}, {1, 2, {0}}, {0, 2, {0}}, {3, 5, {1}}, {4, 5, {1}}, {3, 4, {1}}},
         0},
        {"third face on an edge",
         kFan,
         {0, 1, 2, 1, 0, 3, 0, 1, 4},
         false,
         {0, 1, 2, 1, 0, 3, 0, 1, 4},
         {{0, 1, {0, 1}},
          {1, 2, {0}},
          {0, 2, {0}},
          {0, 3, {1}},
          {1, 3, {1}},
          {1, 4, {2}},
          {0, 4, {2}}},
         1},
        // Vertex 3 is met before vertex 0 at the same place: the weld goes to 3.
        {"first index met wins",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}},
         {3, 1, 2, 0, 2, 1},
         true,
         {3, 1, 2, 3, 2, 1},
         {{1, 3, {0, 1}}, {1, 2, {0, 1}}, {2, 3, {0, 1}}},
         0},
        {"minus zero welds to plus zero",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.f, 0, -0.f}},
         {0, 1, 2, 3, 2, 1},
         true,
         {0, 1, 2, 0, 2, 1},
         {{0, 1, {0, 1}}, {1, 2, {0, 1}}, {0, 2, {0, 1}}},
         0},
        {"NaN never welds",
         {{kNaN, 0, 0}, {1, 0, 0}, {0, 1, 0}, {kNaN, 0, 0}},
         {0, 1, 2, 3, 2, 1},
         true,
         {0, 1, 2, 3, 2, 1},
         {{0, 1, {0}}, {1, 2, {0, 1}}, {0, 2, {0}}, {2, 3, {1}}, {1, 3, {1}}},
         0},
        // A repeated corner gives an edge of one vertex and one edge named twice by the face.
        {"degenerate triangle",
         kFan,
         {0, 0, 1},
         false,
         {0, 0, 1},
         {{0, 0, {0}}, {0, 1, {0, 0}}},
         0},
        // Seven indices make two faces; the seventh, even one past the vertices, is never read.
        {"leftover index ignored",
         kSplitQuad,
         {0, 1, 2, 3, 5, 4, 60000},
         false,
         {0, 1, 2, 3, 5, 4},
         {{0, 1, {0}}, {1, 2, {0}}, {0, 2, {0}}, {3, 5, {1}}, {4, 5, {1}}, {3, 4, {1}}},
         0},
        {"fewer than three indices", kSplitQuad, {0, 1}, true, {}, {}, 0},
    };
}

// A failed ASSERT leaves the whole test, so the cases after it do not run; a failed EXPECT lets
// the table go on.
TEST_F(ConnectivityBuild, FacesAndEdgesOfSmallBuffers)
{
    for (const SBuildCase& c : buildCases()) {
        SCOPED_TRACE(c.Name);
        const BufferPtr buffer = bufferOf(c.Positions, c.Indices);
        CMeshConnectivity connectivity(buffer);
        // Cleared after the buffer and the connectivity are made, so that just the build's own
        // lines are counted.
        log.clear();
        ASSERT_TRUE(connectivity.creatEdgeList(c.Weld));
        EXPECT_EQ(countOf(log, kEdgeWarning), c.Warnings);
        EXPECT_EQ(log.count(), c.Warnings);

        // The face count is multiplied rather than the list divided, so an expected list that is
        // no multiple of three cannot pass. The ASSERT also keeps the loop below inside
        // FaceIndices.
        ASSERT_EQ(connectivity.getFaceCount() * 3, c.FaceIndices.size());
        for (std::uint32_t f = 0; f < connectivity.getFaceCount(); ++f) {
            const SFace& face = connectivity.getFaces()[f];
            for (unsigned k = 0; k < 3; ++k)
                EXPECT_EQ(face.Index[k], c.FaceIndices[3 * f + k]) << "face " << f;
            // The padding is part of the 20-byte face record in the file, so it needs a fixed
            // value for equal builds to give equal bytes.
            EXPECT_EQ(face.Padding, 0u);
        }
        // Has to stop the test on a mismatch, since the loop indexes c.Edges by the built edge
        // number.
        ASSERT_EQ(connectivity.getEdgeCount(), c.Edges.size());
        for (std::uint32_t e = 0; e < connectivity.getEdgeCount(); ++e) {
            const SEdge& edge = connectivity.getEdges()[e];
            const SExpectedEdge& want = c.Edges[e];
            EXPECT_EQ(edge.Vertex[0], want.A) << "edge " << e;
            EXPECT_EQ(edge.Vertex[1], want.B) << "edge " << e;
            ASSERT_EQ(edge.FaceCount, want.Faces.size()) << "edge " << e;
            // Both slots are checked whatever the count: an edge with the one face 0 must hold 0
            // and then NO_FACE.
            for (unsigned k = 0; k < 2; ++k)
                EXPECT_EQ(edge.Face[k], k < want.Faces.size() ? want.Faces[k] : SEdge::NO_FACE)
                    << "edge " << e;
        }
    }
}

// The length is kept, so it is twice the triangle's area: legs of 3 and 2 give an area of 3 and a
// normal of length 6. Swapping the last two corners flips the sign, which is what the second face
// checks.
TEST_F(ConnectivityBuild, NormalIsTheUnnormalisedCrossProductOfTheCornersInIndexOrder)
{
    // (C - A) x (B - A) with A = (1, 1, 1), B = (4, 1, 1), C = (1, 3, 1): (0, 2, 0) x (3, 0, 0).
    const BufferPtr buffer = bufferOf({{1, 1, 1}, {4, 1, 1}, {1, 3, 1}}, {0, 1, 2, 0, 2, 1});
    CMeshConnectivity connectivity(buffer);
    ASSERT_TRUE(connectivity.creatEdgeList(false));
    ASSERT_EQ(connectivity.getFaceCount(), 2u);
    const Position n0 = connectivity.getFaces()[0].Normal;
    const Position n1 = connectivity.getFaces()[1].Normal;
    EXPECT_EQ(n0, Position(0, 0, -6));
    EXPECT_EQ(n1, Position(0, 0, 6));
}

TEST_F(ConnectivityBuild, ASecondBuildGivesTheSameEdgesNotDoubledOnes)
{
    // Welded, this quad has a shared edge 1-2 that already holds two faces after the first build.
    const BufferPtr buffer = bufferOf(kSplitQuad, {0, 1, 2, 3, 5, 4});
    CMeshConnectivity connectivity(buffer);
    ASSERT_TRUE(connectivity.creatEdgeList(true));
    const Lines first = textOf(connectivity, 6, 6);
    log.clear();
    ASSERT_TRUE(connectivity.creatEdgeList(true));
    // Had the old edges stayed, the full edge 1-2 would have refused a further face and logged a
    // warning.
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(textOf(connectivity, 6, 6), first);
    // And a build without welding replaces the welded one.
    ASSERT_TRUE(connectivity.creatEdgeList(false));
    // Six edges against the welded five: the copies 3 and 4 count as vertices of their own again.
    EXPECT_EQ(connectivity.getEdgeCount(), 6u);
}

TEST_F(ConnectivityBuild, MoreVerticesThanSixteenBitIndicesReachStillWeld)
{
    // 70,000 vertices at the origin but two; vertex 65535, met first, takes vertex 0's weld.
    std::vector<Position> positions(70000, Position(0, 0, 0));
    // Vertices 1 and 2 are moved off the origin so that the two triangles keep three distinct
    // corners after welding.
    positions[1] = Position(1, 0, 0);
    positions[2] = Position(0, 1, 0);
    // 65535 is the highest index 16 bits can hold; the vertices beyond it exist in the buffer but
    // no index can name them.
    const BufferPtr buffer = bufferOf(positions, {65535, 1, 2, 0, 2, 1});
    CMeshConnectivity connectivity(buffer);
    log.clear();
    ASSERT_TRUE(connectivity.creatEdgeList(true));
    EXPECT_EQ(log.count(), 0u);
    // Corner 0 has become 65535. The last three words are the normal's floats as hex bits: (1, 0,
    // 0) x (0, 1, 0) is (0, 0, 1), and 3f800000 is 1.0.
    EXPECT_EQ(faceLine(connectivity.getFaces()[1]), "face 65535 2 1 0 00000000 00000000 3f800000");
    ASSERT_EQ(connectivity.getEdgeCount(), 3u);
    // The side runs from 65535 to 1 and is stored lower index first. After the vertices come the
    // two face slots, the face count and a last field of 0.
    EXPECT_EQ(edgeLine(connectivity.getEdges()[0]), "edge 1 65535 0 1 2 0");
    EXPECT_EQ(edgeLine(connectivity.getEdges()[1]), "edge 1 2 0 1 2 0");
    EXPECT_EQ(edgeLine(connectivity.getEdges()[2]), "edge 2 65535 0 1 2 0");
}

TEST_F(ConnectivityBuild, AddEdgeWithFaceJoinsAnEqualEdgeOrAppends)
{
    // Adding edges directly needs no mesh buffer, so the edge list can be tested without a build.
    CMeshConnectivity connectivity(nullptr);
    SEdge a;
    a.Vertex[0] = 2;
    a.Vertex[1] = 7;
    // Copied before a is passed on, so b matches it by its vertices and carries nothing from the
    // first call.
    SEdge b = a;
    SEdge c;
    c.Vertex[0] = 2;
    c.Vertex[1] = 8;
    connectivity.addEdgeWithFace(a, 4);
    connectivity.addEdgeWithFace(c, 5);
    connectivity.addEdgeWithFace(b, 6);
    log.clear();
    // Names the edge 2-7 a third time, after faces 4 and 6 have filled it; face 9 must be refused
    // with a warning and leave the edge as it was.
    SEdge d = a;
    connectivity.addEdgeWithFace(d, 9);
    EXPECT_EQ(log.texts(), Lines{kEdgeWarning});
    ASSERT_EQ(connectivity.getEdgeCount(), 2u);
    EXPECT_EQ(edgeLine(connectivity.getEdges()[0]), "edge 2 7 4 6 2 0");
    // 4294967295 is NO_FACE printed as an unsigned number: this edge has one face and an empty
    // second slot.
    EXPECT_EQ(edgeLine(connectivity.getEdges()[1]), "edge 2 8 5 4294967295 1 0");
}

// A buffer that is no 16-bit triangle list with indices below its vertex count builds nothing.
struct SRefusalCase {
    const char* Name;
    SLayout Layout;
    std::vector<std::uint16_t> Indices;
    // Null when the layout or the indices alone spoil the buffer; otherwise it runs after the
    // connectivity has been made.
    void (*Change)(CMeshConnectivity&, BufferPtr&);
    // The full text of the one line the refusal logs.
    const char* Line;
};

TEST_F(ConnectivityBuild, BuffersThatAreNoSixteenBitTriangleListsBuildNothing)
{
    const std::vector<std::uint16_t> quad = {0, 1, 2, 3, 5, 4};
    auto layout = [](auto change) {
        SLayout l;
        change(l);
        return l;
    };
    // The figures in the lines follow from the six 16-bit indices, which fill 12 bytes: nine would
    // need 18. In "index 4 names vertex 6 of 6" the 4 is the place in the index list, and 6 is the
    // first number past the vertices 0 to 5. An index type of -1 is reported as 255.
    const std::vector<SRefusalCase> cases = {
        {"32-bit indices", layout([](SLayout& l) {
             l.IndexType = video::EIT_32BIT;
             // Three 32-bit indices take exactly the 12 bytes there are, so the type is what gets
             // refused and not the size.
             l.Count = 3;
         }),
         quad, nullptr, "CMeshConnectivity::creatEdgeList: index type 2 is not 16-bit"},
        {"8-bit indices", layout([](SLayout& l) { l.IndexType = video::EIT_8BIT; }), quad, nullptr,
         "CMeshConnectivity::creatEdgeList: index type 0 is not 16-bit"},
        {"no indices", layout([](SLayout& l) { l.IndexType = -1; }), quad, nullptr,
         "CMeshConnectivity::creatEdgeList: index type 255 is not 16-bit"},
        {"triangle strip", SLayout(), quad,
         [](CMeshConnectivity&, BufferPtr& b) {
             b->getPrimitiveStream().PrimitiveType = video::EPT_TRIANGLE_STRIP;
         },
         "CMeshConnectivity::creatEdgeList: primitive type 4 is not a triangle list"},
        {"index past the vertices",
         SLayout(),
         {0, 1, 2, 3, 6, 4},
         nullptr,
         "CMeshConnectivity::creatEdgeList: index 4 names vertex 6 of 6"},
        {"indices past the index buffer", layout([](SLayout& l) { l.Count = 9; }), quad, nullptr,
         "CMeshConnectivity::creatEdgeList: 9 indices from byte 0 past the index buffer (12 "
         "bytes)"},
        {"index offset past the index buffer", layout([](SLayout& l) {
             l.IndexOffset = 8;
             // Three indices take 6 bytes, and 8 + 6 = 14 runs past the 12 in the buffer, though
             // three from byte 0 would fit.
             l.Count = 3;
         }),
         quad, nullptr,
         "CMeshConnectivity::creatEdgeList: 3 indices from byte 8 past the index buffer (12 "
         "bytes)"},
        {"short positions", layout([](SLayout& l) { l.ValueType = video::EVAVT_SHORT; }), quad,
         nullptr,
         "CMeshConnectivity::creatEdgeList: positions of value type 2 with 3 components are not "
         "three floats"},
        {"two-component positions", layout([](SLayout& l) { l.Components = 2; }), quad, nullptr,
         "CMeshConnectivity::creatEdgeList: positions of value type 6 with 2 components are not "
         "three floats"},
        {"more vertices than positions", SLayout(), quad,
         [](CMeshConnectivity&, BufferPtr& b) { b->getVertexStreams()->setVertexCount(7); },
         "CMeshConnectivity::creatEdgeList: positions of 7 vertices past the vertex buffer"},
        {"no vertex streams", SLayout(), quad,
         [](CMeshConnectivity&, BufferPtr& b) { b->setVertexStreams(nullptr); },
         "CMeshConnectivity::creatEdgeList: no position data"},
        {"no mesh buffer", SLayout(), quad,
         [](CMeshConnectivity& c, BufferPtr&) { c = CMeshConnectivity(nullptr); },
         "CMeshConnectivity::creatEdgeList: no mesh buffer"},
    };
    for (const SRefusalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        BufferPtr buffer = bufferOf(kSplitQuad, c.Indices, c.Layout);
        // Made before Change runs, so a buffer altered later must still be refused: the checks
        // belong to the build, not to the constructor.
        CMeshConnectivity connectivity(buffer);
        if (c.Change)
            c.Change(connectivity, buffer);
        // Whatever a file held before goes too.
        SEdge held;
        held.Vertex[0] = 0;
        held.Vertex[1] = 1;
        // Added after Change because the "no mesh buffer" case replaces the whole connectivity and
        // would drop the edge.
        connectivity.addEdgeWithFace(held, 0);
        log.clear();
        EXPECT_FALSE(connectivity.creatEdgeList(true));
        EXPECT_EQ(log.texts(), Lines{c.Line});
        // The held edge must be gone too: a refused build leaves both lists empty rather than the
        // earlier records.
        EXPECT_EQ(connectivity.getEdgeCount(), 0u);
        EXPECT_EQ(connectivity.getFaceCount(), 0u);
    }
}

}  // namespace
