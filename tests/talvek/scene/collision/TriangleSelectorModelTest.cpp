// The selectors against collision_model.py: the triangles read from buffers of every value type
// and layout, the oct-tree's cells and its build line, and the results of random box and segment
// queries on the flat list and on the tree, in the order each returns them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SelectorTestSupport.h"
#include "talvek/scene/COctTreeTriangleSelector.h"
#include "talvek/scene/CTriangleSelector.h"
#include "talvek/video/ReferenceModelTest.h"

namespace {

using namespace selectortest;
using namespace talvek;
using scene::COctTreeTriangleSelector;
using scene::CTriangleSelector;

// Fixture whose data comes through cases() and file(): a case line names a data set, and files
// called after that name with a suffix such as .vertices, .nodes or .log hold its bytes and the
// expected answers.
class SelectorModel : public videotest::ReferenceModelTest<SelectorModel>,
                      protected streamtest::SRunningEngine {
public:
    static constexpr const char* kScript = "talvek/scene/collision/collision_model.py";

protected:
    static std::vector<std::uint8_t> bytes(const std::string& name) { return file(name); }

    // getline drops the line ends and keeps blank lines as empty strings. Query results rely on
    // this: an empty line means no triangles, and dropping it would shift the later answers onto
    // the wrong queries.
    static std::vector<std::string> textLines(const std::string& name)
    {
        const Bytes data = file(name);
        std::istringstream in(std::string(data.begin(), data.end()));
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }

    // The tree named in a "tree" line, built from the model's vertex bytes.
    struct STree {
        // Also the prefix of the tree's files, so "x" leads to x.vertices, x.triangles, x.nodes
        // and x.log.
        std::string Name;
        int MinimalPolys = 0;
        int NodeCount = 0;
        // Triangles in the tree; the mesh holds three vertices for each.
        unsigned Polys = 0;
    };

    // Fields are read by position, so their order here must match the order in the "tree" lines.
    static std::vector<STree> trees()
    {
        std::vector<STree> found;
        for (const std::string& line : cases("tree")) {
            std::istringstream in(line);
            STree tree;
            in >> tree.Name >> tree.MinimalPolys >> tree.NodeCount >> tree.Polys;
            found.push_back(tree);
        }
        return found;
    }

    // An index type of -1 with no index bytes makes the mesh unindexed: each run of three vertices
    // is one triangle, so 33 polys need a count of 99. The other layout fields keep their
    // defaults.
    static MeshPtr treeMesh(const std::string& name, unsigned polys)
    {
        SLayout layout;
        layout.IndexType = -1;
        layout.Count = polys * 3;
        return meshOf(bytes(name + ".vertices"), {}, layout);
    }
};

std::string hexOf(float value)
{
    // Copying the bits avoids the undefined behaviour of reading a float through an integer
    // pointer. 1.0f gives 3f800000, and the text tells 0 from -0 and lets equal NaN bits match.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Eight hex digits and the terminating zero.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// Writes one line for a node before its children and takes the children by octant number. Depth
// and octant in that fixed order pin down the tree's shape, so comparing text compares the trees.
void dumpNodes(const COctTreeTriangleSelector::SOctTreeNode& node, int depth, int octant,
               std::vector<std::string>& lines)
{
    std::string line = std::to_string(depth) + " " + std::to_string(octant) + " " +
                       std::to_string(node.Triangles.size());
    for (float v : {node.Box.MinEdge.X, node.Box.MinEdge.Y, node.Box.MinEdge.Z, node.Box.MaxEdge.X,
                    node.Box.MaxEdge.Y, node.Box.MaxEdge.Z}) {
        line += " " + hexOf(v);
    }
    lines.push_back(line);
    for (int k = 0; k < 8; ++k) {
        // An absent child writes no line; its gap shows in the octant numbers that do appear.
        if (node.Child[k])
            dumpNodes(*node.Child[k], depth + 1, k, lines);
    }
}

TEST_F(SelectorModel, BuffersOfEveryLayoutReadAsTheModelReadsThem)
{
    const std::vector<std::string> buffers = cases("buffer");
    // Without a minimum, an empty case list would let the loop below pass without testing
    // anything.
    ASSERT_GE(buffers.size(), 30u);
    for (const std::string& line : buffers) {
        std::istringstream in(line);
        std::string name;
        SLayout layout;
        in >> name >> layout.ValueType >> layout.Components >> layout.Stride >> layout.Offset >>
            layout.IndexType >> layout.IndexOffset >> layout.Count;
        SCOPED_TRACE(name);
        // A negative index type marks an unindexed buffer, which has no .indices file to read.
        const std::vector<std::uint8_t> indices =
            layout.IndexType >= 0 ? bytes(name + ".indices") : std::vector<std::uint8_t>();
        const MeshPtr mesh = meshOf(bytes(name + ".vertices"), indices, layout);
        const auto selector = testsupport::adopt(new CTriangleSelector(mesh, nullptr));
        const Triangles expected = trianglesFromFloats(bytes(name + ".expected"));
        ASSERT_EQ(selector->getTriangleCount(), static_cast<int>(expected.size()));
        // One slot more than expected, so a surplus triangle shows in the count instead of being
        // cut off by the array size.
        Triangles out(expected.size() + 1);
        int count = -1;
        selector->getTriangles(out.data(), static_cast<int>(out.size()), count);
        // If the query left count at -1, the cast would turn it into a huge size; the clamp makes
        // it an empty result that fails the comparison.
        out.resize(static_cast<size_t>(std::max(count, 0)));
        EXPECT_TRUE(sameTriangles(out, expected));
    }
}

TEST_F(SelectorModel, TreesHaveTheModelsCellsAndLogTheirSize)
{
    const std::vector<STree> all = trees();
    ASSERT_GE(all.size(), 10u);
    for (const STree& tree : all) {
        SCOPED_TRACE(tree.Name);
        const MeshPtr mesh = treeMesh(tree.Name, tree.Polys);
        // Cleared after the mesh is built, so that only lines from the constructor are counted
        // below.
        log.clear();
        const auto selector = testsupport::adopt(
            new COctTreeTriangleSelector(mesh.get(), nullptr, tree.MinimalPolys));
        EXPECT_EQ(selector->getNodeCount(), tree.NodeCount);
        EXPECT_EQ(selector->getTriangleCount(), static_cast<int>(tree.Polys));
        EXPECT_TRUE(sameTriangles(copyOf(selector->getMeshTriangles()),
                                  trianglesFromFloats(bytes(tree.Name + ".triangles"))));
        std::vector<std::string> nodes;
        ASSERT_NE(selector->getRoot(), nullptr);
        // The root has no parent, hence octant -1.
        dumpNodes(*selector->getRoot(), 0, -1, nodes);
        EXPECT_EQ(nodes, textLines(tree.Name + ".nodes"));

        const std::vector<std::string> texts = log.texts();
        ASSERT_EQ(texts.size(), 1u);
        const Bytes expectedLine = file(tree.Name + ".log");
        const std::string pattern(expectedLine.begin(), expectedLine.end());
        // The build time differs from run to run, so the expected line carries {ms} in its place.
        // The text before it and the text after it are compared separately.
        const size_t ms = pattern.find("{ms}");
        ASSERT_NE(ms, std::string::npos);
        EXPECT_EQ(texts[0].compare(0, ms, pattern, 0, ms), 0) << texts[0];
        EXPECT_TRUE(isBuildLine(texts[0], tree.NodeCount, tree.Polys)) << texts[0];
        // Skips the four characters of {ms}.
        const std::string tail = pattern.substr(ms + 4);
        EXPECT_EQ(texts[0].substr(texts[0].size() - tail.size()), tail);
        EXPECT_EQ(log.records()[0].priority, 4) << "information level";
    }
}

// Both selectors over a tree's mesh, answering each query as the model lists it.
TEST_F(SelectorModel, QueriesReturnTheModelsTrianglesInTraversalOrder)
{
    std::map<std::string, STree> byName;
    for (const STree& tree : trees())
        byName[tree.Name] = tree;
    size_t boxes = 0;
    size_t segments = 0;
    for (const std::string& line : cases("queries")) {
        std::istringstream in(line);
        std::string name, kind;
        size_t count = 0;
        in >> name >> kind >> count;
        SCOPED_TRACE(name + " " + kind);
        // Must come before the lookup below, because operator[] would quietly insert an empty tree
        // for an unknown name.
        ASSERT_TRUE(byName.count(name));
        const STree& tree = byName[name];
        const MeshPtr mesh = treeMesh(name, tree.Polys);
        const auto flat = testsupport::adopt(new CTriangleSelector(mesh, nullptr));
        const auto octTree = testsupport::adopt(
            new COctTreeTriangleSelector(mesh.get(), nullptr, tree.MinimalPolys));
        // The expected lines for both selectors hold indices into this one list, which is in
        // construction order.
        const Triangles list = copyOf(flat->getMeshTriangles());

        // The suffix is the kind plus "s", so box queries are in a file ending in .boxs and
        // segment queries in .segments.
        const std::vector<std::uint8_t> queryBytes = bytes(name + "." + kind + "s");
        // Six floats per query. The copy below takes its length from the file, so a wrong size has
        // to stop the test here.
        ASSERT_EQ(queryBytes.size(), count * 6 * sizeof(float));
        std::vector<float> values(count * 6);
        std::memcpy(values.data(), queryBytes.data(), queryBytes.size());
        const std::vector<std::string> flatLines = textLines(name + "." + kind + "_flat");
        const std::vector<std::string> treeLines = textLines(name + "." + kind + "_tree");
        ASSERT_EQ(flatLines.size(), count);
        ASSERT_EQ(treeLines.size(), count);

        // The triangles an index line names.
        auto named = [&list](const std::string& indices) {
            Triangles out;
            // An empty line yields no triangles, and at() throws on an index outside the list.
            std::istringstream in(indices);
            size_t i;
            while (in >> i)
                out.push_back(list.at(i));
            return out;
        };
        // Room for the whole list, so the array size does not cut a query short. Later queries
        // reuse it, as only the first count entries are read.
        Triangles out(list.size());
        for (size_t q = 0; q < count; ++q) {
            SCOPED_TRACE("query " + std::to_string(q));
            // Query 2 starts at float 12. The first three floats are the box's minimum or the
            // segment's start, the last three its maximum or end.
            const float* v = &values[q * 6];
            const Vector a(v[0], v[1], v[2]);
            const Vector b(v[3], v[4], v[5]);
            int flatCount = -1;
            int treeCount = -1;
            Triangles fromFlat, fromTree;
            if (kind == "box") {
                const core::aabbox3d<float> box(a, b);
                flat->getTriangles(out.data(), static_cast<int>(out.size()), flatCount, box);
                fromFlat.assign(out.begin(), out.begin() + flatCount);
                octTree->getTriangles(out.data(), static_cast<int>(out.size()), treeCount, box);
                fromTree.assign(out.begin(), out.begin() + treeCount);
                ++boxes;
            } else {
                const core::line3d<float> segment(a, b);
                flat->getTriangles(out.data(), static_cast<int>(out.size()), flatCount, segment);
                fromFlat.assign(out.begin(), out.begin() + flatCount);
                octTree->getTriangles(out.data(), static_cast<int>(out.size()), treeCount, segment);
                fromTree.assign(out.begin(), out.begin() + treeCount);
                ++segments;
            }
            // The order matters in these two checks, so they have to run before the sorts below.
            ASSERT_TRUE(sameTriangles(fromFlat, named(flatLines[q])));
            ASSERT_TRUE(sameTriangles(fromTree, named(treeLines[q])));
            // The tree finds what the list finds, only in its own order.
            const auto byBytes = [](const Triangle& x, const Triangle& y) {
                return std::memcmp(&x, &y, sizeof(Triangle)) < 0;
            };
            std::sort(fromFlat.begin(), fromFlat.end(), byBytes);
            std::sort(fromTree.begin(), fromTree.end(), byBytes);
            ASSERT_TRUE(sameTriangles(fromTree, fromFlat));
        }
    }
    // Random queries enough to trust the tree's answers equal the list's.
    EXPECT_GE(boxes, 1000u);
    EXPECT_GE(segments, 1000u);
}

}  // namespace
