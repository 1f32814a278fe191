// Saving and loading connectivity files: what is kept with a warning (another mesh's counts, a
// wrong or missing closing tag) and what refuses the file (cut records, counts the file cannot
// hold, vertices past the mesh, faces past the count, edges of three faces), and writes that fall
// short.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ConnectivityTestSupport.h"
#include "talvek/video/StreamTestSupport.h"

namespace {

using namespace connectivitytest;
using namespace talvek;
using Bytes = std::vector<std::uint8_t>;

// Two triangles over a shared, welded edge: 6 vertices, 6 indices, 5 edges, 2 faces.
const std::vector<Position> kQuad = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                     {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
// Vertices 3 and 4 lie on 1 and 2, so welding turns the second triangle into 1, 5, 2 and it shares
// the edge 1-2.
const std::vector<std::uint16_t> kQuadIndices = {0, 1, 2, 3, 5, 4};
constexpr std::size_t kEdges = 5, kFaces = 2;
// The vertex count is at byte 0, the index count at 4 and the edge count at 8; edge records of 16
// bytes start at 12. Five of them end at 92, where the face count stands.
constexpr std::size_t kFaceCountAt = 12 + 16 * kEdges;
constexpr std::size_t kFacesAt = kFaceCountAt + 4;
// Two face records of 20 bytes from byte 96 put the closing tag at 136, and its four bytes make
// the file 140 long.
constexpr std::size_t kTagAt = kFacesAt + 20 * kFaces;
constexpr std::size_t kFileSize = kTagAt + 4;

// Writes the lowest byte first, the file's byte order, whatever the host uses. at() throws on an
// offset past the end, so a wrong offset in a test cannot write outside the vector.
void put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

void put16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

// Each test starts from a connectivity already built with welding over the quad. Tests save it,
// alter or cut the bytes, load them into another connectivity over the same buffer, and compare
// the text forms.
class ConnectivityFile : public ::testing::Test, protected streamtest::SRunningEngine {
protected:
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    ConnectivityFile() : built(buffer) { EXPECT_TRUE(built.creatEdgeList(true)); }

    Bytes saved()
    {
        long result = 0;
        const Bytes bytes = savedBytes(built, &result);
        // save reports the bytes written, which must agree with both the computed layout and the
        // bytes that arrived.
        EXPECT_EQ(result, long(kFileSize));
        EXPECT_EQ(bytes.size(), kFileSize);
        return bytes;
    }

    Lines builtText() { return textOf(built, 6, 6); }

    // Must stay declared ahead of built: members are initialised in declaration order, and built
    // takes this buffer.
    BufferPtr buffer = bufferOf(kQuad, kQuadIndices);
    CMeshConnectivity built;
};

TEST_F(ConnectivityFile, ASavedFileLoadsBackWithoutALine)
{
    const Bytes bytes = saved();
    CMeshConnectivity loaded(buffer);
    log.clear();
    EXPECT_EQ(loadBytes(loaded, bytes), long(kFileSize));
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(textOf(loaded, 6, 6), builtText());
}

TEST_F(ConnectivityFile, AWrongClosingTagIsLoggedAndTheRecordsStay)
{
    Bytes bytes = saved();
    // Only the four tag bytes change, so the records before them stay valid and are kept.
    put32(bytes, kTagAt, 0xC0FFE809u);
    CMeshConnectivity loaded(buffer);
    log.clear();
    EXPECT_EQ(loadBytes(loaded, bytes), long(kFileSize));
    EXPECT_EQ(log.texts(), Lines{kLoadError});
    EXPECT_EQ(textOf(loaded, 6, 6), builtText());
}

TEST_F(ConnectivityFile, AnotherMeshsCountsAreLoggedAndTheFileLoads)
{
    // The same triangles over a buffer with one vertex more: its file names 7 vertices.
    std::vector<Position> more = kQuad;
    // No index names the new vertex, so edges and faces stay the same and the two files differ in
    // the vertex count alone.
    more.push_back({5, 5, 5});
    const BufferPtr larger = bufferOf(more, kQuadIndices);
    CMeshConnectivity other(larger);
    ASSERT_TRUE(other.creatEdgeList(true));
    const Bytes bytes = savedBytes(other);

    CMeshConnectivity loaded(buffer);
    log.clear();
    EXPECT_EQ(loadBytes(loaded, bytes), long(kFileSize));
    EXPECT_EQ(log.texts(), Lines{kCountMismatch});
    EXPECT_EQ(textOf(loaded, 6, 6), builtText());

    // An index count of 0xFFFFFFFF is a mismatch, not a size.
    Bytes hostile = saved();
    put32(hostile, 4, 0xFFFFFFFFu);
    log.clear();
    // Loads into the connectivity filled just above; the count is compared with the mesh's and
    // nothing is sized by it.
    EXPECT_EQ(loadBytes(loaded, hostile), long(kFileSize));
    EXPECT_EQ(log.texts(), Lines{kCountMismatch});
}

TEST_F(ConnectivityFile, EveryPrefixIsRefusedOrLoadsWithTheTagMissing)
{
    const Bytes whole = saved();
    // Stops one byte short of the whole file, which has its own test.
    for (std::size_t length = 0; length < kFileSize; ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        CMeshConnectivity loaded(buffer);
        // What the connectivity held before goes whatever the file does.
        loaded = built;
        log.clear();
        const long result = loadBytes(loaded, Bytes(whole.begin(), whole.begin() + length));
        // From byte 136 on the records are complete and just the tag is cut. Lengths 136 to 139
        // load with a warning and return the length itself, so 138 bytes give 138; shorter files
        // are refused and leave nothing.
        if (length >= kTagAt) {
            EXPECT_EQ(result, long(length));
            EXPECT_EQ(log.texts(), Lines{kLoadError});
            EXPECT_EQ(textOf(loaded, 6, 6), builtText());
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(log.count(), 1u);
            EXPECT_EQ(loaded.getEdgeCount(), 0u);
            EXPECT_EQ(loaded.getFaceCount(), 0u);
        }
    }
}

struct SRefusal {
    const char* Name;
    std::size_t Length;  // of the saved file kept; 0: all
    // Runs after the cut, on a copy of the saved bytes; null leaves them as they are.
    void (*Change)(Bytes&);
    const char* Line;
};

TEST_F(ConnectivityFile, FilesThatCannotHoldOrNameTheirRecordsAreRefused)
{
    // The bytes left are counted from behind the count just read: a file of 40 bytes has 40 - 12 =
    // 28 for its edges. A cut at 92 leaves exactly the 80 bytes of five edges and is still
    // refused, as the face count must follow them. Inside an edge record the vertices are at 0 and
    // 2, the faces at 4 and 8, and the number of faces at 12. Edge 1 is the shared one, so its
    // second face slot is in use and gets checked.
    const std::vector<SRefusal> cases = {
        {"cut in the header", 5, nullptr,
         "CMeshConnectivity::load: truncated header (5 of 8 bytes)"},
        {"cut in the edge count", 10, nullptr, "CMeshConnectivity::load: truncated edge count"},
        {"cut in the edges", 40, nullptr,
         "CMeshConnectivity::load: 5 edges past the end of the file (28 bytes left)"},
        {"cut before the face count", kFaceCountAt, nullptr,
         "CMeshConnectivity::load: 5 edges past the end of the file (80 bytes left)"},
        {"cut in the faces", kFacesAt + 30, nullptr,
         "CMeshConnectivity::load: 2 faces past the end of the file (30 bytes left)"},
        {"edge count 0xFFFFFFFF", 0, [](Bytes& b) { put32(b, 8, 0xFFFFFFFFu); },
         "CMeshConnectivity::load: 4294967295 edges past the end of the file (128 bytes left)"},
        {"face count 0xFFFFFFFF", 0, [](Bytes& b) { put32(b, kFaceCountAt, 0xFFFFFFFFu); },
         "CMeshConnectivity::load: 4294967295 faces past the end of the file (44 bytes left)"},
        {"edge vertex past the mesh", 0, [](Bytes& b) { put16(b, 12 + 16 * 3 + 2, 6); },
         "CMeshConnectivity::load: edge 3 names vertex 6 of 6"},
        {"face corner past the mesh", 0, [](Bytes& b) { put16(b, kFacesAt + 20 + 4, 0xFFFF); },
         "CMeshConnectivity::load: face 1 names vertex 65535 of 6"},
        {"edge face past the faces", 0, [](Bytes& b) { put32(b, 12 + 16 * 1 + 8, 2); },
         "CMeshConnectivity::load: edge 1 names face 2 of 2"},
        {"edge of three faces", 0, [](Bytes& b) { put16(b, 12 + 16 * 2 + 12, 3); },
         "CMeshConnectivity::load: edge 2 has 3 faces"},
    };
    const Bytes whole = saved();
    for (const SRefusal& c : cases) {
        SCOPED_TRACE(c.Name);
        // A Length of 0 stands for the whole file, so the table cannot express an empty one; the
        // prefix test covers that.
        Bytes bytes(whole.begin(), whole.begin() + (c.Length ? c.Length : whole.size()));
        if (c.Change)
            c.Change(bytes);
        CMeshConnectivity loaded(buffer);
        // Gives the connectivity records to lose, so the zero counts below show that a refused
        // load clears them.
        loaded = built;
        log.clear();
        EXPECT_EQ(loadBytes(loaded, bytes), 0);
        EXPECT_EQ(log.texts(), Lines{c.Line});
        EXPECT_EQ(loaded.getEdgeCount(), 0u);
        EXPECT_EQ(loaded.getFaceCount(), 0u);
    }
}

TEST_F(ConnectivityFile, AnUnusedFaceSlotIsNotChecked)
{
    // A one-face edge keeps its second slot as it lies; only the slots counted name faces.
    Bytes bytes = saved();
    // Byte 20 is the second face slot of edge 0, the edge 0-1, which has face 0 alone.
    put32(bytes, 12 + 8, 0x12345678u);
    CMeshConnectivity loaded(buffer);
    log.clear();
    EXPECT_EQ(loadBytes(loaded, bytes), long(kFileSize));
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(loaded.getEdges()[0].Face[1], 0x12345678u);
}

TEST_F(ConnectivityFile, AFileForNoMeshLoadsOnlyWhenEmpty)
{
    CMeshConnectivity empty(nullptr);
    const Bytes bytes = savedBytes(empty);
    // Two header counts, an edge count, a face count and the tag, four bytes each, with no records
    // between.
    EXPECT_EQ(bytes.size(), 20u);
    CMeshConnectivity loaded(nullptr);
    log.clear();
    EXPECT_EQ(loadBytes(loaded, bytes), 20);
    EXPECT_EQ(log.count(), 0u);
    log.clear();
    // The differing counts alone would only be logged; the load fails because a mesh of no
    // vertices has no vertex 0 for the first edge.
    EXPECT_EQ(loadBytes(loaded, saved()), 0);
    EXPECT_EQ(log.texts(),
              (Lines{kCountMismatch, "CMeshConnectivity::load: edge 0 names vertex 0 of 0"}));
}

TEST_F(ConnectivityFile, NoFileAndShortWritesFailWithALine)
{
    log.clear();
    // save goes first because the failed load after it empties built.
    EXPECT_EQ(built.save(nullptr), 0);
    EXPECT_EQ(built.load(nullptr), 0);
    EXPECT_EQ(log.texts(),
              (Lines{"CMeshConnectivity::save: no file", "CMeshConnectivity::load: no file"}));
    // load(nullptr) refused: nothing is left.
    EXPECT_EQ(built.getEdgeCount(), 0u);

    // Built again to have 140 bytes to write: an empty connectivity takes 20, which would fit into
    // the 100 allowed here.
    ASSERT_TRUE(built.creatEdgeList(true));
    testsupport::CMemoryWriteFile shortFile(100);
    log.clear();
    // A short write returns 0, not the 100 bytes that did arrive.
    EXPECT_EQ(built.save(&shortFile), 0);
    EXPECT_EQ(log.texts(), Lines{"CMeshConnectivity::save: 100 of 140 bytes written"});
}

}  // namespace
