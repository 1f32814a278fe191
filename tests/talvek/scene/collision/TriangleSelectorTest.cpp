// The selectors' edge cases as one table, the transformations a query goes through, and bad
// geometry: unreadable value types and component counts, indices past the vertices or past the
// index buffer, buffers that cannot be mapped, non-finite positions and queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "SelectorTestSupport.h"
#include "talvek/core/quaternion.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/COctTreeTriangleSelector.h"
#include "talvek/scene/CTriangleSelector.h"

namespace {

using namespace selectortest;
using testsupport::scene::collisionMesh;
using namespace talvek;
using core::aabbox3d;
using core::line3d;
using scene::COctTreeTriangleSelector;
using scene::CTriangleSelector;
using scene::ITriangleSelector;

// Ordered comparisons with NaN are false, so whether an overlap test accepts or rejects it depends
// on how the test is written. The NaN queries below fix the answer as nothing found.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<std::uint8_t> floatBytes(const std::vector<float>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * sizeof(float));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The element type sets the index width, and the layout has to agree with it: the tables below
// pair unsigned short with index type 1 and uint32_t with 2. Callers name the type because it
// cannot be deduced from a braced list.
template <class T> std::vector<std::uint8_t> indexBytes(const std::vector<T>& indices)
{
    std::vector<std::uint8_t> bytes(indices.size() * sizeof(T));
    if (!bytes.empty())
        std::memcpy(bytes.data(), indices.data(), bytes.size());
    return bytes;
}

// A small triangle around a point, lying in the plane y = centre.Y.
Triangle flatTriangle(const Vector& c, float size = 1)
{
    // Around the origin with size 1 the corners are (-1, 0, -1), (1, 0, -1) and (0, 0, 1).
    return Triangle(Vector(c.X - size, c.Y, c.Z - size), Vector(c.X + size, c.Y, c.Z - size),
                    Vector(c.X, c.Y, c.Z + size));
}

// Small triangles spread through [-100, 100]^3.
Triangles spread(int count)
{
    // The result depends on count alone, so a second call can serve as the expected value for a
    // mesh built from the first. The multipliers share no factor with 180, so the remainders
    // repeat only after 180 triangles.
    Triangles triangles;
    for (int i = 0; i < count; ++i) {
        // For i = 1 the centre is (37 - 90 + 5, 53 - 90 + 3, 71 - 90 - 3) = (-48, -34, -22). The
        // remainders run from -90 to 89, so offsets and triangle size still leave every corner
        // inside 100.
        const float x = float((i * 37) % 180 - 90) + (i % 2 ? 5.f : -5.f);
        const float y = float((i * 53) % 180 - 90) + 3.f;
        const float z = float((i * 71) % 180 - 90) - 3.f;
        triangles.push_back(flatTriangle(Vector(x, y, z), 1));
    }
    return triangles;
}

// Picks which getTriangles overload a row calls.
enum EQuery { ALL, BOX, SEGMENT };

// Both markers are negative, so neither can be mistaken for a node count.
constexpr int kUnchecked = -1;
constexpr int kSplit = -2;

// One row: how to build the mesh and selector, one query, and the exact triangles in the order
// they must come back.
struct SEdgeCase {
    const char* Name;
    // A function, so that each mesh is built when its row runs, with the fixture already set up.
    std::function<MeshPtr()> Mesh;
    // Must be true in a row that checks Nodes, since the selector is then cast to the oct-tree
    // class.
    bool OctTree;
    // Reaches only the oct-tree; the flat list has no use for it.
    int MinimalPolys;
    EQuery Query;
    // Read only by BOX rows, as Segment is only by SEGMENT rows; the others leave them empty.
    aabbox3d<float> Box;
    line3d<float> Segment;
    // Passed to the query as it stands, so it may be 0 or negative.
    int ArraySize;
    Triangles Expected;
    // kUnchecked, kSplit (more than one node) or the node count.
    int Nodes;
};

class TriangleSelector : public streamtest::EngineTest {
protected:
    // Returns the interface so one test body can run on both classes; a test that needs the root
    // or the node count casts back to the oct-tree. Without a node, no node transformation is
    // involved.
    static boost::intrusive_ptr<ITriangleSelector> make(const MeshPtr& mesh, bool octTree,
                                                        int minimalPolys,
                                                        const scene::ISceneNode* node = nullptr)
    {
        if (octTree)
            return testsupport::adopt<ITriangleSelector>(
                new COctTreeTriangleSelector(mesh.get(), node, minimalPolys));
        return testsupport::adopt<ITriangleSelector>(new CTriangleSelector(mesh, node));
    }

    // Asks for everything, with one spare slot to expose a surplus triangle. Should the query
    // leave count at -1, the resize throws and the test fails.
    static Triangles all(const ITriangleSelector& selector)
    {
        Triangles out(static_cast<size_t>(selector.getTriangleCount()) + 1);
        int count = -1;
        selector.getTriangles(out.data(), static_cast<int>(out.size()), count);
        out.resize(static_cast<size_t>(count));
        return out;
    }

    // The box is in world space. The optional matrix is applied to the triangles found and not to
    // the box.
    static Triangles inBox(const ITriangleSelector& selector, const aabbox3d<float>& box,
                           const core::CMatrix4<float>* transform = nullptr)
    {
        Triangles out(static_cast<size_t>(selector.getTriangleCount()) + 1);
        int count = -1;
        selector.getTriangles(out.data(), static_cast<int>(out.size()), count, box, transform);
        out.resize(static_cast<size_t>(count));
        return out;
    }

    // Same scheme as inBox, with a segment in world space.
    static Triangles onSegment(const ITriangleSelector& selector, const line3d<float>& segment,
                               const core::CMatrix4<float>* transform = nullptr)
    {
        Triangles out(static_cast<size_t>(selector.getTriangleCount()) + 1);
        int count = -1;
        selector.getTriangles(out.data(), static_cast<int>(out.size()), count, segment, transform);
        out.resize(static_cast<size_t>(count));
        return out;
    }
};

TEST_F(TriangleSelector, EdgeCases)
{
    const Vector a(1, 2, 3), b(4, 5, 6), c(7, 8, 9);
    // Builds a mesh of the three vertices A, B and C with the given indices. The points are
    // captured by value, so the lambda does not depend on the locals.
    const auto abc = [a, b, c](std::vector<unsigned short> indices) {
        SLayout layout;
        // The count is in indices, not triangles; it need not be a multiple of three.
        layout.Count = static_cast<unsigned>(indices.size());
        return meshOf(floatBytes({a.X, a.Y, a.Z, b.X, b.Y, b.Z, c.X, c.Y, c.Z}),
                      indexBytes(indices), layout);
    };
    const Triangles thirtyThree = spread(33);
    // One triangle across all three centre planes of the root, and 40 small ones around.
    Triangles across = {Triangle(Vector(-50, -50, -50), Vector(50, 50, 50), Vector(50, -50, 50))};
    // The low three bits of k choose the signs of x, y and z, which puts five triangles in each
    // octant. For k = 5 the centre is (60, -60, 60).
    for (int k = 0; k < 40; ++k) {
        across.push_back(flatTriangle(
            Vector(k & 1 ? 60.f : -60.f, k & 2 ? 60.f : -60.f, k & 4 ? 60.f : -60.f), 2));
    }
    // Its first corner has x = 10, just where the query box in the table ends, so the two meet in
    // a single point.
    const Triangle onFace(Vector(10, 0, 0), Vector(20, 0, 5), Vector(20, 0, -5));
    // The origin lies inside this triangle, away from its edges, so segments down the y axis test
    // only where they end: at y = 0 there is no hit, at y = -0.001 there is.
    const Triangle floor(Vector(-10, 0, -10), Vector(10, 0, -10), Vector(0, 0, 10));
    // All three lie in the query box, so an array of one shows which comes first.
    const Triangles stacked = {flatTriangle(Vector(0, 1, 0)), flatTriangle(Vector(0, 2, 0)),
                               flatTriangle(Vector(0, 3, 0))};
    const Triangles all33 = thirtyThree;
    // All corners coincide, so a hundred copies give a cell without extent. Splitting could never
    // separate them, and the count alone must not make the build go on.
    const Triangle point(Vector(3, -4, 5), Vector(3, -4, 5), Vector(3, -4, 5));

    const std::vector<SEdgeCase> table = {
        {"indices 0 1 2 over A B C give C B A",
         [&] {
             // Corners are read from the last index of a triple to the first, so 0 1 2 comes out
             // as C, B, A.
             return abc({0, 1, 2});
         },
         false,
         32,
         ALL,
         {},
         {},
         4,
         {Triangle(c, b, a)},
         kUnchecked},
        {"seven indices give two triangles, the seventh ignored",
         [&] {
             // 7 / 3 leaves two whole triples. The second, 2 1 0, is read backwards as well and so
             // gives A, B, C.
             return abc({0, 1, 2, 2, 1, 0, 1});
         },
         false,
         32,
         ALL,
         {},
         {},
         4,
         {Triangle(c, b, a), Triangle(a, b, c)},
         kUnchecked},
        {"two components give z 0",
         [] {
             SLayout layout;
             layout.Components = 2;
             // Two floats of four bytes each. The six values are then the points (1, 2), (3, 4)
             // and (5, 6), returned last first with z = 0.
             layout.Stride = 8;
             layout.Count = 3;
             return meshOf(floatBytes({1, 2, 3, 4, 5, 6}), indexBytes<unsigned short>({0, 1, 2}),
                           layout);
         },
         false,
         32,
         ALL,
         {},
         {},
         4,
         {Triangle(Vector(5, 6, 0), Vector(3, 4, 0), Vector(1, 2, 0))},
         kUnchecked},
        {"32 triangles make one node",
         [] { return collisionMesh(spread(32)); },
         true,
         32,
         ALL,
         {},
         {},
         40,
         spread(32),
         1},
        {"33 spread triangles are split",
         [&] { return collisionMesh(thirtyThree); },
         true,
         32,
         ALL,
         {},
         {},
         40,
         all33,
         kSplit},
        {"triangles on one point are not split",
         [&] { return collisionMesh(Triangles(100, point)); },
         true,
         32,
         BOX,
         aabbox3d<float>(3, -4, 5, 3, -4, 5),
         {},
         2,
         Triangles(2, point),
         1},
        {"a triangle across the centre planes answers a query in octant 0",
         [&] { return collisionMesh(across); },
         true,
         4,
         BOX,
         aabbox3d<float>(-32, -32, -32, -28, -28, -28),
         {},
         8,
         {across[0]},
         kUnchecked},
        {"a triangle across the centre planes answers a query in octant 7",
         [&] { return collisionMesh(across); },
         true,
         4,
         BOX,
         aabbox3d<float>(28, 28, 28, 32, 32, 32),
         {},
         8,
         {across[0]},
         kUnchecked},
        {"a box touching a cell on one face visits it and returns a corner on its face",
         [&] { return collisionMesh({onFace}); },
         true,
         32,
         BOX,
         aabbox3d<float>(0, -1, -1, 10, 1, 1),
         {},
         4,
         {onFace},
         1},
        {"the flat list returns a corner on the box's face as well",
         [&] { return collisionMesh({onFace}); },
         false,
         32,
         BOX,
         aabbox3d<float>(0, -1, -1, 10, 1, 1),
         {},
         4,
         {onFace},
         kUnchecked},
        {"a segment ending exactly on a triangle does not return it",
         [&] { return collisionMesh({floor}); },
         true,
         32,
         SEGMENT,
         {},
         line3d<float>(Vector(0, 10, 0), Vector(0, 0, 0)),
         4,
         {},
         kUnchecked},
        {"the flat list skips a segment ending exactly on a triangle too",
         [&] { return collisionMesh({floor}); },
         false,
         32,
         SEGMENT,
         {},
         line3d<float>(Vector(0, 10, 0), Vector(0, 0, 0)),
         4,
         {},
         kUnchecked},
        {"a segment through a triangle returns it",
         [&] { return collisionMesh({floor}); },
         true,
         32,
         SEGMENT,
         {},
         line3d<float>(Vector(0, 10, 0), Vector(0, -0.001f, 0)),
         4,
         {floor},
         kUnchecked},
        {"an array of one gets the first triangle in traversal order",
         [&] { return collisionMesh(across); },
         true,
         4,
         BOX,
         aabbox3d<float>(-70, -70, -70, 70, 70, 70),
         {},
         1,
         {across[0]},
         kUnchecked},
        {"an array of one gets the first of the flat list",
         [&] { return collisionMesh(stacked); },
         false,
         32,
         BOX,
         aabbox3d<float>(-5, 0, -5, 5, 5, 5),
         {},
         1,
         {stacked[0]},
         kUnchecked},
        {"the oct-tree's all-triangles query keeps construction order",
         [&] { return collisionMesh(across); },
         true,
         4,
         ALL,
         {},
         {},
         41,
         across,
         kSplit},
        {"an array size of 0 writes nothing",
         [&] { return collisionMesh(stacked); },
         true,
         32,
         BOX,
         aabbox3d<float>(-5, 0, -5, 5, 5, 5),
         {},
         0,
         {},
         kUnchecked},
        {"a negative array size writes nothing",
         [&] { return collisionMesh(stacked); },
         false,
         32,
         ALL,
         {},
         {},
         -3,
         {},
         kUnchecked},
        {"a mesh without buffers gives an empty selector",
         [] { return MeshPtr(new scene::CMesh()); },
         true,
         32,
         BOX,
         aabbox3d<float>(-kInf, -kInf, -kInf, kInf, kInf, kInf),
         {},
         4,
         {},
         0},
    };

    // Differs from every expected triangle, so a slot that was written to can be told from one
    // that was not.
    const Triangle sentinel(Vector(-7, -7, -7), Vector(-7, -7, -7), Vector(-7, -7, -7));
    for (const SEdgeCase& row : table) {
        SCOPED_TRACE(row.Name);
        const MeshPtr mesh = row.Mesh();
        const auto selector = make(mesh, row.OctTree, row.MinimalPolys);
        // Room for what the row asks and sentinels after it, which must stay untouched.
        const size_t room = static_cast<size_t>(row.ArraySize > 0 ? row.ArraySize : 0);
        // The four extra slots catch writes past the limit and keep out.data() a usable pointer
        // when the room is 0.
        Triangles out(room + 4, sentinel);
        int count = -1;
        switch (row.Query) {
        case ALL:
            // The row's own limit is passed, not the size of the vector, which is larger.
            selector->getTriangles(out.data(), row.ArraySize, count);
            break;
        case BOX:
            selector->getTriangles(out.data(), row.ArraySize, count, row.Box);
            break;
        case SEGMENT:
            selector->getTriangles(out.data(), row.ArraySize, count, row.Segment);
            break;
        }
        // Both bounds must hold before the range below is formed, or its end could lie outside the
        // vector.
        ASSERT_GE(count, 0);
        ASSERT_LE(static_cast<size_t>(count), room);
        EXPECT_TRUE(sameTriangles(Triangles(out.begin(), out.begin() + count), row.Expected));
        // Starts at the count, not at the room, so unused slots within the limit are checked too:
        // with a size of 8 and one result, slots 1 to 11 must be untouched.
        for (size_t i = static_cast<size_t>(count); i < out.size(); ++i)
            EXPECT_TRUE(sameBits(out[i], sentinel)) << "written past the count at " << i;
        // Keeps flat selectors away from the cast below, which is valid only for an oct-tree.
        if (row.Nodes != kUnchecked) {
            const int nodes =
                static_cast<const COctTreeTriangleSelector&>(*selector).getNodeCount();
            if (row.Nodes == kSplit)
                EXPECT_GT(nodes, 1);
            else
                EXPECT_EQ(nodes, row.Nodes);
        }
    }
}

TEST_F(TriangleSelector, OctTreeLogsItsBuildOnceAndNothingWhenEmpty)
{
    const MeshPtr mesh = collisionMesh(spread(32));
    // Drops whatever building the mesh may have logged; the count below is for the selector alone.
    log.clear();
    // The selector is released at the end of this statement, so the single line expected next also
    // means that its destruction logs nothing.
    make(mesh, true, 32);
    ASSERT_EQ(log.texts().size(), 1u);
    // 32 triangles with a minimum of 32 stay in one node.
    EXPECT_TRUE(isBuildLine(log.texts()[0], 1, 32)) << log.texts()[0];
    log.clear();
    // No buffers means no triangles: there is no root, and no build line either.
    const MeshPtr empty(new scene::CMesh());
    const auto selector = make(empty, true, 32);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(static_cast<const COctTreeTriangleSelector&>(*selector).getRoot(), nullptr);
    EXPECT_EQ(selector->getTriangleCount(), 0);
}

// A node moved, turned and scaled: queries are world space, results pass through the node's
// transformation and then the caller's matrix.
TEST_F(TriangleSelector, QueriesAndResultsPassThroughTheNodeAndTheCallersMatrix)
{
    // Given in mesh space. The node scales by 2 and then moves by (100, 10, 0), so corner (-1, 0,
    // -1) becomes (98, 10, -2) in the world triangle below.
    const Triangle local = flatTriangle(Vector(0, 0, 0), 1);
    const MeshPtr mesh = collisionMesh({local, flatTriangle(Vector(50, 0, 0), 1)});
    const auto node = testsupport::adopt(
        new scene::CEmptySceneNode(1, Vector(100, 10, 0), core::quaternion(), Vector(2, 2, 2)));
    // Brings the node's absolute transformation up to date before the queries that depend on it.
    node->updateAbsolutePosition(false);
    const Triangle world(Vector(98, 10, -2), Vector(102, 10, -2), Vector(100, 10, 2));
    // Moves results down by 10, so the world triangle at y = 10 is expected at y = 0.
    core::CMatrix4<float> shift;
    shift.setTranslation(Vector(0, -10, 0));
    const Triangle shifted(Vector(98, 0, -2), Vector(102, 0, -2), Vector(100, 0, 2));

    for (bool octTree : {false, true}) {
        SCOPED_TRACE(octTree ? "oct-tree" : "flat");
        // Two triangles exceed the minimum of 1, so the tree has cause to split.
        const auto selector = make(mesh, octTree, 1, node.get());
        // The box around the first triangle in world space; in mesh space the second lies at
        // x = 50, far outside it.
        const aabbox3d<float> box(97, 9, -3, 103, 11, 3);
        // Taken back into mesh space, the box spans (97 - 100) / 2 = -1.5 to 1.5 in x, while the
        // second triangle starts at x = 49.
        EXPECT_TRUE(sameTriangles(inBox(*selector, box), {world}));
        EXPECT_TRUE(sameTriangles(inBox(*selector, box, &shift), {shifted}));
        // This box would hold the first triangle if it were read as mesh space. As world space it
        // lies near x = -50 in the mesh, where there is nothing.
        EXPECT_TRUE(inBox(*selector, aabbox3d<float>(-3, -3, -3, 3, 3, 3)).empty());
        // In mesh space this runs down x = 0.25, z = 0, through the first triangle and clear of
        // its edges.
        const line3d<float> drop(Vector(100.5f, 20, 0), Vector(100.5f, 0, 0));
        EXPECT_TRUE(sameTriangles(onSegment(*selector, drop), {world}));
        EXPECT_TRUE(sameTriangles(onSegment(*selector, drop, &shift), {shifted}));
        // The same idea for a segment: it would hit in mesh coordinates, but misses once taken
        // back through the node.
        EXPECT_TRUE(
            onSegment(*selector, line3d<float>(Vector(0.5f, 5, 0), Vector(0.5f, -5, 0))).empty());
        Triangles out(4);
        int count = -1;
        // The query without a box or segment applies the matrix as well. Both triangles come back,
        // the first of the mesh in front.
        selector->getTriangles(out.data(), 4, count, &shift);
        ASSERT_EQ(count, 2);
        EXPECT_TRUE(sameBits(out[0], shifted));
    }
}

// A node scaled to nothing has no inverse: the queries find nothing rather than anything.
TEST_F(TriangleSelector, ANodeWithoutInverseFindsNothing)
{
    const MeshPtr mesh = collisionMesh(spread(40));
    // Zero scale on all axes makes the transformation singular, so a world query cannot be taken
    // back into mesh space.
    const auto node = testsupport::adopt(
        new scene::CEmptySceneNode(1, Vector(0, 0, 0), core::quaternion(), Vector(0, 0, 0)));
    node->updateAbsolutePosition(false);
    for (bool octTree : {false, true}) {
        const auto selector = make(mesh, octTree, 8, node.get());
        EXPECT_TRUE(inBox(*selector, aabbox3d<float>(-1, -1, -1, 1, 1, 1)).empty());
        EXPECT_TRUE(onSegment(*selector, line3d<float>(Vector(0, 1, 0), Vector(0, -1, 0))).empty());
        // Fetching everything needs no inverse, so the same selector still returns all 40.
        EXPECT_EQ(all(*selector).size(), 40u);
    }
}

TEST_F(TriangleSelector, QueriesWithNaNFindNothingAndInfiniteBoxesFindAll)
{
    const MeshPtr mesh = collisionMesh(spread(100));
    for (bool octTree : {false, true}) {
        SCOPED_TRACE(octTree ? "oct-tree" : "flat");
        const auto selector = make(mesh, octTree, 8);
        // One NaN coordinate is enough to empty the result; here it is in the minimum edge, in the
        // next check in the maximum edge.
        EXPECT_TRUE(inBox(*selector, aabbox3d<float>(kNaN, -1, -1, 1, 1, 1)).empty());
        EXPECT_TRUE(inBox(*selector, aabbox3d<float>(-1, -1, -1, 1, kNaN, 1)).empty());
        EXPECT_TRUE(
            onSegment(*selector, line3d<float>(Vector(0, kNaN, 0), Vector(0, -1, 0))).empty());
        EXPECT_EQ(inBox(*selector, aabbox3d<float>(-kInf, -kInf, -kInf, kInf, kInf, kInf)).size(),
                  100u);
        // These bounds are finite, but their squares exceed the float range, so arithmetic on them
        // can overflow where the coordinates themselves do not.
        EXPECT_EQ(
            inBox(*selector, aabbox3d<float>(-1e30f, -1e30f, -1e30f, 1e30f, 1e30f, 1e30f)).size(),
            100u);
        // Infinite and huge segments end without harm.
        onSegment(*selector, line3d<float>(Vector(0, kInf, 0), Vector(0, -kInf, 0)));
        onSegment(*selector, line3d<float>(Vector(-1e30f, 1e30f, 3), Vector(1e30f, -1e30f, -3)));
        // A segment without length has no direction and must find nothing.
        EXPECT_TRUE(onSegment(*selector, line3d<float>(Vector(1, 1, 1), Vector(1, 1, 1))).empty());
    }
}

// A buffer with something wrong or unusual in it, the number of triangles that must survive, and
// the one line expected in the log.
struct SBadBuffer {
    const char* Name;
    SLayout Layout;
    std::vector<std::uint8_t> Positions;
    std::vector<std::uint8_t> Indices;
    size_t Triangles;
    const char* Line;  // null: no line
};

TEST_F(TriangleSelector, BadBuffersAddWhatTheyCanAndSaySo)
{
    // Four positions of three floats, 48 bytes: the origin and one point on each axis. Valid
    // indices are therefore 0 to 3.
    const std::vector<std::uint8_t> four = floatBytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    // Sets the four fields the rows vary; stride and offsets keep their defaults.
    const auto layout = [](unsigned valueType, unsigned components, int indexType, unsigned count) {
        SLayout l;
        l.ValueType = valueType;
        l.Components = components;
        l.IndexType = indexType;
        l.Count = count;
        return l;
    };
    // In the row with indices past the vertices, the triples are (0, 1, 4), (1, 2, 3) and (9, 0,
    // 1). Only the second stays within 0 to 3, so one triangle is kept and two are reported. In
    // the row that claims 300 indices, five fit, which is one whole triple. The unindexed row
    // claims nine vertices: the first three fit, the other two triples reach past the end.
    const std::vector<SBadBuffer> table = {
        {"value type 9", layout(9, 3, 1, 3), four, indexBytes<unsigned short>({0, 1, 2}), 0,
         "CTriangleSelector: buffer 0: position value type 9 cannot be read"},
        {"one component", layout(6, 1, 1, 3), four, indexBytes<unsigned short>({0, 1, 2}), 0,
         "CTriangleSelector: buffer 0: positions of 1 components cannot be read"},
        {"five components", layout(6, 5, 1, 3), four, indexBytes<unsigned short>({0, 1, 2}), 0,
         "CTriangleSelector: buffer 0: positions of 5 components cannot be read"},
        {"indices past the vertices", layout(6, 3, 1, 9), four,
         indexBytes<unsigned short>({0, 1, 4, 1, 2, 3, 9, 0, 1}), 1,
         "CTriangleSelector: buffer 0: 2 triangles past the position data skipped"},
        {"32-bit index near the top", layout(6, 3, 2, 6), four,
         indexBytes<std::uint32_t>({0xFFFFFFFFu, 0, 1, 0, 1, 2}), 1,
         "CTriangleSelector: buffer 0: 1 triangles past the position data skipped"},
        {"more indices than the index buffer holds", layout(6, 3, 1, 300), four,
         indexBytes<unsigned short>({0, 1, 2, 1, 2}), 1,
         "CTriangleSelector: buffer 0: indices past the index buffer ignored (5 fit)"},
        {"index type 7", layout(6, 3, 7, 3), four, indexBytes<unsigned short>({0, 1, 2}), 0,
         "CTriangleSelector: buffer 0: index type 7 cannot be read"},
        {"unindexed, more vertices than held",
         layout(6, 3, -1, 9),
         four,
         {},
         1,
         "CTriangleSelector: buffer 0: 2 triangles past the position data skipped"},
        {"zero-area triangles are kept", layout(6, 3, 1, 6), four,
         indexBytes<unsigned short>({0, 0, 0, 1, 1, 2}), 2, nullptr},
    };
    for (const SBadBuffer& row : table) {
        SCOPED_TRACE(row.Name);
        const MeshPtr mesh = meshOf(row.Positions, row.Indices, row.Layout);
        // The oct-tree must report the same lines as the flat list, under the same class name.
        for (bool octTree : {false, true}) {
            log.clear();
            const auto selector = make(mesh, octTree, 32);
            EXPECT_EQ(selector->getTriangleCount(), static_cast<int>(row.Triangles));
            // The box encloses all four points, so every triangle kept must also be found,
            // including those without area.
            EXPECT_EQ(inBox(*selector, aabbox3d<float>(-1, -1, -1, 2, 2, 2)).size(), row.Triangles);
            const std::vector<std::string> texts = log.texts();
            // The oct-tree adds its build line only when there are triangles to build from.
            const size_t build = octTree && row.Triangles ? 1 : 0;
            if (row.Line) {
                ASSERT_EQ(texts.size(), 1 + build);
                // The complaint comes first, because the buffers are read before the tree is
                // built.
                EXPECT_EQ(texts[0], row.Line);
            } else {
                EXPECT_EQ(texts.size(), build);
            }
        }
    }
}

TEST_F(TriangleSelector, BuffersThatCannotBeMappedAddNothing)
{
    using namespace video;
    const std::vector<std::uint8_t> four = floatBytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    // Contents only on the driver side, where the null driver keeps none.
    const BufferPtr unmappable =
        streamtest::clientBuffer(EBT_VERTEX, EBU_STATIC, 48, nullptr, false);
    SLayout layout;
    // One triple, so each readable buffer would add exactly one triangle.
    layout.Count = 3;
    const BufferPtr indices =
        streamtest::bufferOf(indexBytes<unsigned short>({0, 1, 2}), EBT_INDEX);

    MeshPtr mesh(new scene::CMesh());
    // Three buffers: the first fails on its positions, the second on its indices, and the third is
    // sound. A failure must skip only its own buffer, so the third still counts.
    mesh->addMeshBuffer(meshBuffer(unmappable, indices, layout), nullptr, nullptr);
    mesh->addMeshBuffer(meshBuffer(streamtest::bufferOf(four), unmappable, layout), nullptr,
                        nullptr);
    mesh->addMeshBuffer(meshBuffer(streamtest::bufferOf(four), indices, layout), nullptr, nullptr);
    log.clear();
    const auto selector = make(mesh, false, 32);
    EXPECT_EQ(selector->getTriangleCount(), 1) << "only the third buffer is readable";
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "CTriangleSelector: buffer 0: position buffer cannot be mapped",
                               "CTriangleSelector: buffer 1: index buffer cannot be mapped"}));
    EXPECT_FALSE(unmappable->isMapped());
    // This buffer is shared by the first and third mesh buffers. It must end up unmapped whether
    // its mesh buffer failed or was read.
    EXPECT_FALSE(indices->isMapped());
}

TEST_F(TriangleSelector, BuffersAddTheirTrianglesInOrder)
{
    const Triangles first = spread(3);
    const Triangles second = {flatTriangle(Vector(7, 7, 7))};
    MeshPtr mesh(new scene::CMesh());
    for (const Triangles* part : {&first, &second}) {
        const MeshPtr one = collisionMesh(*part);
        // The mesh it came from goes away at the end of this pass, so the buffer has to live on
        // through the mesh it is added to.
        mesh->addMeshBuffer(one->getMeshBuffer(0), nullptr, nullptr);
    }
    Triangles expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_TRUE(sameTriangles(all(*make(mesh, false, 32)), expected));
    // Four triangles with a minimum of 1 give the tree cause to split, yet the full list must keep
    // the buffers' order.
    EXPECT_TRUE(sameTriangles(all(*make(mesh, true, 1)), expected));
}

TEST_F(TriangleSelector, NonFinitePositionsAreKeptAndTreesOfThemEnd)
{
    const Vector nan(kNaN, 0, 0), inf(kInf, kInf, kInf);
    Triangles triangles = spread(50);
    // Three kinds of trouble: a NaN corner, an infinite corner, and finite corners so large that
    // their squares overflow. The rest stay ordinary, so the tree has real work to do.
    triangles[3] = Triangle(nan, Vector(1, 1, 1), Vector(2, 0, 0));
    triangles[20] = Triangle(Vector(1, 1, 1), inf, Vector(0, -1, 0));
    triangles[21] = Triangle(Vector(1e30f, 1, 1), Vector(-1e30f, 0, 0), Vector(0, -1e30f, 0));
    const MeshPtr mesh = collisionMesh(triangles);
    for (bool octTree : {false, true}) {
        const auto selector = make(mesh, octTree, 4);
        // Only a comparison by bits can succeed here, because a NaN never equals itself as a
        // float.
        EXPECT_TRUE(sameTriangles(all(*selector), triangles));
        const Triangles near =
            inBox(*selector, aabbox3d<float>(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f));
        // Asks only that a query near the origin still finds something despite the odd triangles.
        EXPECT_FALSE(near.empty());
    }
    // Only infinite corners: no octant can be smaller than the cell, which stays a leaf.
    const auto infinite = make(collisionMesh(Triangles(40, Triangle(inf, inf, inf))), true, 32);
    // 40 triangles exceed the minimum of 32, so the count alone would call for a split; the single
    // node shows that the size of the cell stopped it.
    EXPECT_EQ(static_cast<const COctTreeTriangleSelector&>(*infinite).getNodeCount(), 1);
}

TEST_F(TriangleSelector, IsHeldByItsNodeAndGoesWithIt)
{
    const MeshPtr mesh = collisionMesh(spread(5));
    auto node = testsupport::adopt(new scene::CEmptySceneNode(1));
    // A raw pointer on purpose: the test follows the reference count by hand. It starts with the
    // one reference held by the creator.
    auto* selector = new COctTreeTriangleSelector(mesh.get(), node.get(), 32);
    node->setTriangleSelector(selector);
    // Gives up the creator's reference. The node's is then the only one left, and the raw pointer
    // stays valid only as long as the node keeps it.
    selector->drop();
    EXPECT_EQ(selector->getReferenceCount(), 1);
    EXPECT_EQ(node->getTriangleSelector(), selector);
    // Releases the node and with it the selector, so the pointer must not be used after this. A
    // counted reference from the selector back to the node would keep both alive.
    node.reset();
}

}  // namespace
