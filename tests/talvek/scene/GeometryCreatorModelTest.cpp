// Every shape's vertices and indices against the numpy model in geometry_model.py, which lists the
// cases (function and arguments) and writes the positions, normals, texture coordinates, colours
// and indices each buffer must hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "GeometryCreatorTestSupport.h"
#include "talvek/video/ReferenceModelTest.h"
#include "testsupport/TempDir.h"

namespace {

using namespace geometrytest;
using namespace talvek;
using video::SColor;

// The class passes itself to the base template, so the base can read kScript from it; that is why
// the constant is public. checkCase takes one manifest line, has build() make the shape and
// compares each buffer with the arrays that expected() loads.
class GeometryModel : public GeometryTestOn<videotest::ReferenceModelTest<GeometryModel>> {
public:
    static constexpr const char* kScript = "talvek/scene/geometry_model.py";

protected:
    // The model's arrays of one buffer, as T.
    template <class T> static std::vector<T> expected(const std::string& file)
    {
        // The qualified name is needed because the parameter called file hides the inherited
        // function.
        const Bytes bytes = ReferenceModelTest::file(file);
        // The file is raw memory, so T must have the width the model wrote: 12 bytes give three
        // floats or six 16-bit indices. Copying the bytes puts no alignment demand on the source
        // buffer.
        std::vector<T> values(bytes.size() / sizeof(T));
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
        return values;
    }

    void checkCase(const std::string& function, const std::string& line);
};

SColor readColor(std::istream& in)
{
    // Read as unsigned because an eight-bit target would take the text "255" as the single
    // character '2'. Each call moves the stream on by four numbers, so a shape with two colours
    // reads them in separate statements: the order in which function arguments are evaluated is
    // not fixed.
    unsigned r, g, b, a;
    in >> r >> g >> b >> a;
    return SColor(r, g, b, a);
}

// The shape a manifest line names, made from its arguments.
MeshPtr build(const std::string& function, std::istream& in, video::IVideoDriver* driver)
{
    using core::dimension2d;
    // checkCase has already taken the id and buffer count off the stream. Each branch must read
    // the remaining numbers in exactly the order the script writes them, or every later argument
    // shifts.
    if (function == "cube") {
        float size;
        in >> size;
        return scene::createCubeMesh(kFullMask, driver, size);
    }
    if (function == "sphere") {
        float radius;
        unsigned segments, rings;
        in >> radius >> segments >> rings;
        return scene::createSphereMesh(kFullMask, driver, radius, segments, rings);
    }
    if (function == "plane") {
        float size;
        in >> size;
        return scene::createPlaneMesh(kFullMask, driver, size, readColor(in));
    }
    if (function == "hill") {
        dimension2d<float> tile, hills, repeat;
        dimension2d<unsigned> tiles;
        float height;
        in >> tile.Width >> tile.Height >> tiles.Width >> tiles.Height >> height >> hills.Width >>
            hills.Height >> repeat.Width >> repeat.Height;
        return scene::createHillPlaneMesh(kFullMask, driver, tile, tiles, nullptr, nullptr, height,
                                          hills, repeat);
    }
    if (function == "cylinder") {
        float radius, length, slant;
        unsigned segments, closeTop;
        in >> radius >> length >> segments;
        // The colour stands between the segments and closeTop in the line, so the reads are split
        // around it.
        const SColor color = readColor(in);
        in >> closeTop >> slant;
        return scene::createCylinderMesh(kFullMask, driver, radius, length, segments, color,
                                         closeTop != 0, slant);
    }
    if (function == "cone") {
        float radius, length, slant;
        unsigned segments;
        in >> radius >> length >> segments;
        const SColor top = readColor(in);
        const SColor bottom = readColor(in);
        in >> slant;
        return scene::createConeMesh(kFullMask, driver, radius, length, segments, top, bottom,
                                     slant);
    }
    if (function == "arrow") {
        unsigned shaftSegments, headSegments;
        float height, shaftHeight, shaftRadius, headRadius;
        in >> shaftSegments >> headSegments >> height >> shaftHeight >> shaftRadius >> headRadius;
        const SColor shaft = readColor(in);
        const SColor head = readColor(in);
        return scene::createArrowMesh(kFullMask, driver, shaftSegments, headSegments, height,
                                      shaftHeight, shaftRadius, headRadius, shaft, head);
    }
    // The null returned here makes checkCase stop at its assertion on the mesh.
    ADD_FAILURE() << "unknown shape " << function;
    return nullptr;
}

// Element-wise within tolerance × max(1, |expected|); reports the count and the first miss.
void expectClose(const std::vector<float>& actual, const std::vector<float>& expected,
                 float tolerance, const std::string& what)
{
    // Asserted because the loop indexes both arrays by the length of one.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    std::size_t misses = 0, first = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // With a tolerance of 1e-5, an expected 0.5 may be off by 1e-5 and an expected 20 by 2e-4.
        const float limit = tolerance * std::fmax(1.0f, std::fabs(expected[i]));
        // Written as a negated "within the limit" so that NaN, for which every comparison is
        // false, counts as a miss.
        if (!(std::fabs(actual[i] - expected[i]) <= limit) && misses++ == 0)
            first = i;
    }
    // The message is evaluated only on a failure, so empty arrays are not indexed here.
    EXPECT_EQ(misses, 0u) << what << ": first at element " << first << ", " << actual[first]
                          << " instead of " << expected[first];
}

// One manifest line's shape against the model's arrays of each of its buffers.
void GeometryModel::checkCase(const std::string& function, const std::string& line)
{
    SCOPED_TRACE(function + " " + line);
    std::istringstream in(line);
    std::string id;
    unsigned buffers;
    in >> id >> buffers;
    const MeshPtr mesh = build(function, in, driver);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->getMeshBufferCount(), buffers);
    for (unsigned b = 0; b < buffers; ++b) {
        const scene::CMeshBuffer& buffer = *mesh->getMeshBuffer(b);
        // The second buffer of a case with id "7" reads its positions from "7-1.pos".
        const std::string stem = id + "-" + std::to_string(b) + ".";
        const std::vector<float> positions = expected<float>(stem + "pos");
        // Three floats per vertex. A wrong vertex count ends the case here, before the
        // element-wise checks.
        ASSERT_EQ(vertexCountOf(buffer) * 3, positions.size()) << stem;
        EXPECT_EQ(indicesOf(buffer), expected<std::uint16_t>(stem + "idx")) << stem;
        expectClose(valuesOf<float>(buffer, video::EVA_POSITION), positions, 1e-5f, stem + "pos");
        expectClose(valuesOf<float>(buffer, video::EVA_NORMAL), expected<float>(stem + "nrm"),
                    1e-5f, stem + "nrm");
        // Cones (also the arrow's head) write no texture coordinates: they stay zero.
        const bool cone = function == "cone" || (function == "arrow" && b == 1);
        const std::vector<float> texCoords =
            cone ? std::vector<float>(2 * vertexCountOf(buffer)) : expected<float>(stem + "tex");
        // u on the sphere's first ring comes through acos, steep next to the seam.
        expectClose(valuesOf<float>(buffer, video::EVA_TEXCOORD0), texCoords, 2e-4f, stem + "tex");
        EXPECT_EQ(valuesOf<std::uint8_t>(buffer, video::EVA_COLOR0),
                  expected<std::uint8_t>(stem + "col"))
            << stem;
    }
}

TEST_F(GeometryModel, EveryShapeHoldsTheModelsVerticesAndIndices)
{
    for (const std::string function :
         {"cube", "sphere", "plane", "hill", "cylinder", "cone", "arrow"}) {
        const std::vector<std::string> lines = cases(function);
        // An empty list would let the loop below pass without checking a single shape.
        ASSERT_FALSE(lines.empty()) << function;
        for (const std::string& line : lines)
            checkCase(function, line);
    }
}

}  // namespace
