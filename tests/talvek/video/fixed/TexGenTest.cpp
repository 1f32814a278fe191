// CPU sphere-map texture coordinates: both mappings in every screen orientation against a numpy
// model, the fixed points of the mapping, and strided in-place arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "talvek/video/TexGen.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using talvek::core::CMatrix4;
using talvek::core::vector2d;
using talvek::core::vector3d;
using namespace talvek::video;

// Checks the two sphere-map functions against a separate Python model on random data, at points
// that can be worked out by hand, and on interleaved, misaligned memory. The random input travels
// to the model script through a binary float file, and the answer returns as one flat array that
// the comparison slices by mapping and orientation. The order of the orientations here is also the
// order of those slices, so reordering them needs the same change in the script.
const E_ORTHO_ORIENTATION kOrientations[] = {EOO_0, EOO_90, EOO_180, EOO_270};
constexpr unsigned kOrientationCount = sizeof(kOrientations) / sizeof(kOrientations[0]);

// One set of vertices for both the model and the tested functions. Positions and normals must have
// equal lengths, because only the position count is written to the file.
struct SModelInput {
    CMatrix4<float> modelView;
    bool hasNormalMatrix = false;
    CMatrix4<float> normalMatrix;
    std::vector<vector3d<float>> positions;
    std::vector<vector3d<float>> normals;
};

// The model's coordinates: 4 orientations of the sphere map, then 2 x 4 of the simple map.
std::vector<vector2d<float>> runModel(const SModelInput& in)
{
    std::vector<float> data(in.modelView.pointer(), in.modelView.pointer() + 16);
    // The flag is followed by sixteen matrix floats even when it is 0, which keeps every later
    // offset fixed: 16 + 1 + 16 + 1 = 34 floats come before the first position.
    data.push_back(in.hasNormalMatrix ? 1.0f : 0.0f);
    data.insert(data.end(), in.normalMatrix.pointer(), in.normalMatrix.pointer() + 16);
    data.push_back(float(in.positions.size()));
    for (const auto& p : in.positions)
        data.insert(data.end(), {p.X, p.Y, p.Z});
    for (const auto& n : in.normals)
        data.insert(data.end(), {n.X, n.Y, n.Z});
    testsupport::TempDir dir;
    std::string bytes(data.size() * sizeof(float), '\0');
    std::memcpy(&bytes[0], data.data(), bytes.size());
    const std::string input = dir.write("in.f32", bytes);
    const std::string output = dir.file("out.f32");
    const std::string command = std::string(testsupport::kPython) + " " +
                                testsupport::shellQuote(testsupport::testSourceDir() +
                                                        "/talvek/video/fixed/texgen_model.py") +
                                " " + testsupport::shellQuote(input) + " " +
                                testsupport::shellQuote(output);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed script is only
    // recorded here. The caller's size check is what stops the test before it indexes the result.
    EXPECT_EQ(testsupport::runCommand(command), 0) << command;
    const std::string result = testsupport::readFile(output);
    // The division rounds down, so a trailing partial pair is dropped and the copy below stays
    // within the bytes read.
    std::vector<vector2d<float>> coords(result.size() / sizeof(vector2d<float>));
    std::memcpy(coords.data(), result.data(), coords.size() * sizeof(coords[0]));
    return coords;
}

SModelInput randomInput(unsigned seed, bool withNormalMatrix)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    SModelInput in;
    // A general (scaled, sheared, translated) model-view, so that a missing normal matrix shows.
    for (int i = 0; i < 12; ++i)
        in.modelView[i] = value(random);
    in.modelView[12] = value(random);
    in.modelView[13] = value(random);
    // The z translation falls between -8 and -4, while x and y stay within 2 of zero.
    in.modelView[14] = value(random) - 6.0f;
    in.modelView[15] = 1.0f;
    in.hasNormalMatrix = withNormalMatrix;
    // Filled even when the flag is off, so the model receives a matrix it has to ignore.
    for (int i = 0; i < 12; ++i)
        in.normalMatrix[i] = value(random);
    for (int i = 0; i < 40; ++i) {
        // The order in which the three arguments are evaluated is unspecified, so compilers may
        // assign the components differently. That does no harm, since the model and the tested
        // code get the same stored values.
        in.positions.emplace_back(value(random), value(random), value(random));
        in.normals.emplace_back(value(random), value(random), value(random));
    }
    // A zero normal stays zero through normalisation.
    in.normals[3] = vector3d<float>(0, 0, 0);
    return in;
}

// The length of `got` sets the number of comparisons, so `expected` must point at no fewer
// elements. The tolerance is absolute, in texture coordinate units.
void expectNear(const std::vector<vector2d<float>>& got, const vector2d<float>* expected,
                const char* what, unsigned orientation)
{
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].X, expected[i].X, 2e-4f)
            << what << " orientation " << orientation << " vertex " << i;
        EXPECT_NEAR(got[i].Y, expected[i].Y, 2e-4f)
            << what << " orientation " << orientation << " vertex " << i;
    }
}

TEST(TexGen, BothMappingsInEveryOrientationMatchTheModel)
{
    for (bool withNormalMatrix : {false, true}) {
        SCOPED_TRACE(withNormalMatrix ? "with normal matrix" : "without normal matrix");
        const SModelInput in = randomInput(withNormalMatrix ? 7 : 3, withNormalMatrix);
        const unsigned n = unsigned(in.positions.size());
        const std::vector<vector2d<float>> model = runModel(in);
        // Three blocks (sphere map, simple, simple normalised) of four orientations of n vertices:
        // 3 * 4 * 40 = 480 pairs. This must be fatal because the slices below index the model
        // without further checks.
        ASSERT_EQ(model.size(), 3u * kOrientationCount * n);
        std::vector<vector2d<float>> out(n);
        for (unsigned o = 0; o < kOrientationCount; ++o) {
            computeSphereMapTexCoords(in.modelView, withNormalMatrix ? &in.normalMatrix : nullptr,
                                      n, in.positions.data(), sizeof(vector3d<float>),
                                      in.normals.data(), sizeof(vector3d<float>), out.data(),
                                      sizeof(vector2d<float>), kOrientations[o]);
            expectNear(out, &model[o * n], "sphere map", kOrientations[o]);
            for (bool normalise : {false, true}) {
                computeSimpleSphereMapTexCoords(
                    in.modelView, n, in.normals.data(), sizeof(vector3d<float>), out.data(),
                    sizeof(vector2d<float>), normalise, kOrientations[o]);
                // Block 1 is the plain simple map and block 2 the normalised one. For example,
                // normalised with o = 2 and n = 40 starts at (2 * 4 + 2) * 40 = 400.
                expectNear(out, &model[((normalise ? 2 : 1) * kOrientationCount + o) * n],
                           normalise ? "simple, normalised" : "simple", kOrientations[o]);
            }
        }
    }
}

TEST(TexGen, FixedPoints)
{
    const CMatrix4<float> identity;
    const vector3d<float> position(0, 0, -1);
    const vector3d<float> towardsEye(0, 0, 1);
    // Starts outside the expected values, so a call that writes nothing fails.
    vector2d<float> st(-1, -1);
    // By the standard formula, the view direction (0, 0, -1) reflects off this normal to (0, 0,
    // 1). With no x or y part, both coordinates are the centre, 0.5. Strides 12 and 8 are three
    // and two floats.
    computeSphereMapTexCoords(identity, nullptr, 1, &position, 12, &towardsEye, 12, &st, 8, EOO_0);
    EXPECT_FLOAT_EQ(st.X, 0.5f);
    EXPECT_FLOAT_EQ(st.Y, 0.5f);

    const struct {
        E_ORTHO_ORIENTATION orientation;
        float s, t;
    } upNormal[] = {
        {EOO_0, 0.5f, 0.0f}, {EOO_180, 0.5f, 1.0f}, {EOO_90, 1.0f, 0.5f}, {EOO_270, 1.0f, 0.5f}};
    const vector3d<float> up(0, 1, 0);
    for (const auto& row : upNormal) {
        // Normalising can stay off, as the normal is already of unit length and the identity
        // matrix keeps it so.
        computeSimpleSphereMapTexCoords(identity, 1, &up, 12, &st, 8, false, row.orientation);
        EXPECT_FLOAT_EQ(st.X, row.s) << row.orientation;
        EXPECT_FLOAT_EQ(st.Y, row.t) << row.orientation;
    }
}

TEST(TexGen, NormalMatrixKeepsTheNormalUnitLength)
{
    // A uniformly scaled model-view scales the unnormalised normal and bends the reflection.
    CMatrix4<float> scaled;
    // The normal below has length 1 (0.36 + 0.64). This matrix would stretch it to (0, 1.8, 2.4),
    // of length 3.
    scaled[0] = scaled[5] = scaled[10] = 3.0f;
    const CMatrix4<float> identity;
    const vector3d<float> position(0.3f, 0.2f, -1.0f);
    const vector3d<float> normal(0.0f, 0.6f, 0.8f);
    vector2d<float> withMatrix, without;
    // Both calls share the model-view and position, so a difference can come only from the way the
    // normal is transformed.
    computeSphereMapTexCoords(scaled, &identity, 1, &position, 12, &normal, 12, &withMatrix, 8,
                              EOO_0);
    computeSphereMapTexCoords(scaled, nullptr, 1, &position, 12, &normal, 12, &without, 8, EOO_0);
    EXPECT_GT(std::abs(withMatrix.Y - without.Y), 0.01f);
}

TEST(TexGen, CountZeroWritesNothingAndWideStridesLeaveGaps)
{
    const CMatrix4<float> identity;
    // Interleaved vertices: position (12), normal (12), coordinate (8), 4 bytes of something else.
    constexpr unsigned kStride = 36;
    constexpr unsigned kCount = 5;
    // 36 * 5 + 3 = 183 bytes: one in front for the shift, 180 of vertices and two behind that
    // expose a write past the end.
    constexpr std::size_t kBytes = kStride * kCount + 3;
    std::vector<unsigned char> vertices(kBytes, 0xA5);
    for (unsigned i = 0; i < kCount; ++i) {
        // Fills the first 24 bytes of the vertex. The coordinate slot and the padding keep 0xA5.
        const float pn[6] = {0.1f * i, 0.2f, -1.0f, 0.0f, 0.6f, 0.8f};
        std::memcpy(&vertices[i * kStride], pn, sizeof(pn));
    }
    // Offset by one byte: strided data need not be aligned.
    std::vector<unsigned char> shifted(kBytes);
    shifted[0] = 0x11;
    std::memcpy(shifted.data() + 1, vertices.data(), kBytes - 1);
    const std::vector<unsigned char> before = shifted;
    auto* base = shifted.data() + 1;
    // These pointers may be misaligned, so the test only passes them on and does its own reads
    // through memcpy.
    auto* positions = reinterpret_cast<const vector3d<float>*>(base);
    auto* normals = reinterpret_cast<const vector3d<float>*>(base + 12);
    auto* out = reinterpret_cast<vector2d<float>*>(base + 24);

    computeSphereMapTexCoords(identity, nullptr, 0, positions, kStride, normals, kStride, out,
                              kStride, EOO_0);
    computeSimpleSphereMapTexCoords(identity, 0, normals, kStride, out, kStride, true, EOO_0);
    // Comparing the whole buffer also covers the coordinate slots, which a count of zero must
    // leave alone.
    EXPECT_EQ(shifted, before);

    computeSphereMapTexCoords(identity, nullptr, kCount, positions, kStride, normals, kStride, out,
                              kStride, EOO_0);
    // The reference run uses separate, tightly packed copies of the same vertices.
    std::vector<vector2d<float>> packed(kCount);
    std::vector<vector3d<float>> p(kCount), n(kCount);
    for (unsigned i = 0; i < kCount; ++i) {
        std::memcpy(&p[i], base + i * kStride, 12);
        std::memcpy(&n[i], base + i * kStride + 12, 12);
    }
    computeSphereMapTexCoords(identity, nullptr, kCount, p.data(), 12, n.data(), 12, packed.data(),
                              8, EOO_0);
    for (std::size_t byte = 0; byte < shifted.size(); ++byte) {
        // For byte 0 the unsigned subtraction wraps round, and the `byte >= 1` test below discards
        // the result. Vertex 0 has its coordinate in bytes 25 to 32; bytes 181 and 182 give a
        // vertex index of 5 and count as untouched.
        const std::size_t inVertex = (byte - 1) % kStride;
        const bool coordinate =
            byte >= 1 && (byte - 1) / kStride < kCount && inVertex >= 24 && inVertex < 32;
        if (!coordinate) {
            EXPECT_EQ(shifted[byte], before[byte]) << "byte " << byte;
        }
    }
    for (unsigned i = 0; i < kCount; ++i) {
        vector2d<float> st;
        std::memcpy(&st, base + i * kStride + 24, 8);
        // Compared exactly, without a tolerance: stride and alignment must not change the
        // arithmetic.
        EXPECT_EQ(st.X, packed[i].X);
        EXPECT_EQ(st.Y, packed[i].Y);
    }
}

}  // namespace
