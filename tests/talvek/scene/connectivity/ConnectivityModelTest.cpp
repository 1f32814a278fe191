// The connectivity of every geometry-creator shape, welded and not, against connectivity_model.py
// (the plain scans of the construction rules in numpy): faces, normals, edges and their order,
// and the warnings. The same records go through the file both ways: what save writes is read by
// connectivity_file.py, and what that script writes from the model loads back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ConnectivityTestSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace connectivitytest;
using namespace talvek;
using geometrytest::GeometryTest;
using geometrytest::kFullMask;
using geometrytest::MeshPtr;

// Puts buffers through both the C++ build and a Python model and requires the same text from each.
// The test first writes the positions and indices of its buffers to a temporary directory, then
// asks the model about all cases in one call, and last walks the answers in step with the cases.
// The text form, one line per record, is the common ground: the model's answers, the built
// connectivity, the dumped file and the loaded file are all compared in it. The list of cases and
// the list of buffers run in parallel, so an entry added to one needs its partner in the other.
constexpr const char* kModel = "talvek/scene/connectivity/connectivity_model.py";

struct SShape {
    std::string Name;
    MeshPtr Mesh;
};

// Returns the command up to the script's path; callers append the subcommand and its files. The
// path is quoted because the source directory may hold spaces or other characters the shell would
// act on.
std::string fileScript()
{
    return std::string(testsupport::kPython) + " " +
           testsupport::shellQuote(testsupport::testSourceDir() +
                                   "/talvek/scene/connectivity/connectivity_file.py");
}

// The text form of a saved file, as connectivity_file.py reads it.
Lines dumped(const testsupport::TempDir& dir, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = dir.write("saved.connectivity", bytes);
    std::istringstream in(
        testsupport::commandOutput(fileScript() + " dump " + testsupport::shellQuote(path)));
    Lines lines;
    // getline drops the line ends, so the lines compare directly with those of textOf.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The file connectivity_file.py writes from the text form.
std::vector<std::uint8_t> written(const testsupport::TempDir& dir, const Lines& text)
{
    std::string joined;
    for (const std::string& line : text)
        joined += line + "\n";
    const std::string in = dir.write("records.txt", joined);
    const std::string out = dir.file("written.connectivity");
    // Checked with EXPECT since ASSERT cannot be used in a function that returns a value; if the
    // script fails, the test goes on with whatever readFile gives.
    EXPECT_EQ(testsupport::runCommand(fileScript() + " write " + testsupport::shellQuote(in) + " " +
                                      testsupport::shellQuote(out)),
              0);
    const std::string bytes = testsupport::readFile(out);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// 150 triangles over 300 vertices that share 18 places (a +0 and a -0 among them, and one NaN
// corner): welded, edges collect many faces and refuse the rest; not welded, the edges outgrow
// the first guess of their number.
BufferPtr triangleSoup()
{
    std::vector<Position> places;
    for (int i = 0; i < 16; ++i)
        places.push_back(Position(float(i % 4), float(i / 4), float((i * 7) % 3)));
    places[0] = Position(0.f, 0.f, 0.f);
    places.push_back(Position(-0.f, 0.f, -0.f));
    places.push_back(Position(std::nanf(""), 1.f, 2.f));
    std::vector<Position> positions;
    // 5 and 18 share no factor, so 18 vertices in a row visit each place once. Vertices 0 and 18
    // land on the same place, and 300 vertices give each place 16 or 17 copies.
    for (unsigned v = 0; v < 300; ++v)
        positions.push_back(places[(v * 5u) % places.size()]);
    std::vector<std::uint16_t> indices;
    // A fixed start value gives the same triangles on every run, so a failure can be repeated.
    std::uint32_t state = 41;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped before the remainder is taken.
        return std::uint16_t((state >> 8) % 300);
    };
    for (unsigned t = 0; t < 150; ++t) {
        const std::uint16_t a = next();
        std::uint16_t b = next(), c = next();
        // Keeps the three indices of a triangle distinct, but not their places: vertices 0 and 18
        // may both be drawn, and welding then makes the triangle degenerate.
        while (b == a)
            b = next();
        while (c == a || c == b)
            c = next();
        indices.insert(indices.end(), {a, b, c});
    }
    return bufferOf(positions, indices);
}

class ConnectivityModel : public GeometryTest {
protected:
    // Makes the meshes anew with the fixture's driver. Sizes and subdivisions are small, which
    // keeps the model's plain scans short.
    std::vector<SShape> shapes()
    {
        using core::dimension2d;
        const video::SColor white(255, 255, 255, 255);
        return {
            {"cube", scene::createCubeMesh(kFullMask, driver, 10.f)},
            {"sphere", scene::createSphereMesh(kFullMask, driver, 5.f, 8, 6)},
            {"plane", scene::createPlaneMesh(kFullMask, driver, 4.f, white)},
            {"hill", scene::createHillPlaneMesh(kFullMask, driver, dimension2d<float>(2.f, 3.f),
                                                dimension2d<unsigned>(3, 2), nullptr, nullptr, 1.5f,
                                                dimension2d<float>(1.f, 1.f),
                                                dimension2d<float>(1.f, 1.f))},
            {"cylinder",
             scene::createCylinderMesh(kFullMask, driver, 2.f, 6.f, 7, white, true, 0.f)},
            {"open-cylinder",
             scene::createCylinderMesh(kFullMask, driver, 1.f, 3.f, 5, white, false, 0.5f)},
            {"cone", scene::createConeMesh(kFullMask, driver, 2.f, 4.f, 6, white, white, 1.f)},
            {"arrow",
             scene::createArrowMesh(kFullMask, driver, 4, 8, 10.f, 6.f, 0.5f, 1.f, white, white)},
        };
    }
};

TEST_F(ConnectivityModel, EveryShapeWeldedOrNotMatchesTheModelAndCrossesTheFileBothWays)
{
    testsupport::TempDir dir;
    std::vector<std::string> cases;
    std::vector<BufferPtr> buffers;
    for (const SShape& shape : shapes()) {
        // Checked before the loop below calls into the mesh.
        ASSERT_TRUE(shape.Mesh) << shape.Name;
        for (unsigned b = 0; b < shape.Mesh->getMeshBufferCount(); ++b) {
            const BufferPtr buffer = shape.Mesh->getMeshBuffer(b);
            // Taken from the buffer the build will read, so the model and the C++ code start from
            // the same values.
            const std::vector<float> positions =
                geometrytest::valuesOf<float>(*buffer, video::EVA_POSITION);
            const std::vector<std::uint16_t> indices = geometrytest::indicesOf(*buffer);
            const std::string stem = shape.Name + "-" + std::to_string(b);
            // The sizes are in bytes: four for each float here, two for each index below.
            dir.write(stem + ".pos", bytesOf(positions.data(), positions.size() * 4));
            dir.write(stem + ".idx", bytesOf(indices.data(), indices.size() * 2));
            // Both cases name the same pair of files and differ in the weld flag alone.
            for (const char* weld : {"0", "1"}) {
                cases.push_back(dir.file(stem) + " " + weld);
                buffers.push_back(buffer);
            }
        }
    }
    {
        const BufferPtr soup = triangleSoup();
        const std::vector<float> positions =
            geometrytest::valuesOf<float>(*soup, video::EVA_POSITION);
        const std::vector<std::uint16_t> indices = geometrytest::indicesOf(*soup);
        dir.write("soup.pos", bytesOf(positions.data(), positions.size() * 4));
        dir.write("soup.idx", bytesOf(indices.data(), indices.size() * 2));
        for (const char* weld : {"0", "1"}) {
            cases.push_back(dir.file("soup") + " " + weld);
            buffers.push_back(soup);
        }
    }

    // One call for the whole list, made once the files are on disk; the answers come back as lines
    // split into words.
    const std::vector<std::vector<std::string>> answers = testsupport::modelAnswers(kModel, cases);
    // Runs through the answers across all cases, because the number of lines in an answer depends
    // on its edges and faces.
    std::size_t next = 0;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c]);
        ASSERT_LT(next, answers.size());
        ASSERT_EQ(answers[next].at(0), "case");
        // The flag is taken from the answer itself, so the build uses the setting the model says
        // it used.
        const bool weld = answers[next].at(2) == "1";
        Lines expected;
        // An answer starts with a "case" line and ends with a "warnings" line; what lies between
        // are the expected records. The words are joined again with single spaces to match the
        // lines of textOf.
        for (++next; next < answers.size() && answers[next].at(0) != "warnings"; ++next) {
            std::string line;
            for (const std::string& word : answers[next])
                line += (line.empty() ? "" : " ") + word;
            expected.push_back(line);
        }
        ASSERT_LT(next, answers.size());
        // The increment steps past the "warnings" line, leaving next on the "case" line of the
        // following answer.
        const std::size_t warnings = std::stoul(answers[next++].at(1));

        const BufferPtr& buffer = buffers[c];
        const unsigned vertices = geometrytest::vertexCountOf(*buffer);
        const unsigned indices = buffer->getPrimitiveStream().IndexCount;
        CMeshConnectivity built(buffer);
        log.clear();
        ASSERT_TRUE(built.creatEdgeList(weld));
        EXPECT_EQ(countOf(log, kEdgeWarning), warnings);
        // Together with the line before, this rules out log lines of any other kind.
        EXPECT_EQ(log.count(), warnings);
        const Lines text = textOf(built, vertices, indices);
        EXPECT_TRUE(sameText(text, expected));

        long result = 0;
        const std::vector<std::uint8_t> saved = savedBytes(built, &result);
        EXPECT_EQ(result, long(saved.size()));
        // The fixed 20 bytes are the two header counts, the edge count, the face count and the
        // tag. Five edges and two faces would give 20 + 80 + 40 = 140.
        EXPECT_EQ(saved.size(), 20 + 16 * built.getEdgeCount() + 20 * built.getFaceCount());
        EXPECT_EQ(dumped(dir, saved), text);

        CMeshConnectivity loaded(buffer);
        // Written from the model's lines and not from the built ones, so this load does not depend
        // on save.
        const std::vector<std::uint8_t> file = written(dir, expected);
        log.clear();
        EXPECT_EQ(loadBytes(loaded, file), long(file.size()));
        // Silence shows that the counts and the closing tag in the script's file were accepted as
        // well.
        EXPECT_EQ(log.count(), 0u);
        // The records are only carried through the file here, with no normal computed anew, so 0.f
        // is passed as the last argument.
        EXPECT_TRUE(sameText(textOf(loaded, vertices, indices), expected, 0.f));
    }
    // Fails when the model gave more answers than there were cases, which the loop alone would not
    // notice.
    EXPECT_EQ(next, answers.size());
}

}  // namespace
