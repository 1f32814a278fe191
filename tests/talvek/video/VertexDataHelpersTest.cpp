// The vertex and index helpers of batching: boxes of positions of every value type, transformed
// copies of positions, texture coordinates and normals, and primitives unfolded into 16-bit
// triangle lists, with the draws they refuse or make degenerate.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/StreamTestSupport.h"
#include "talvek/video/vertexDataHelpers.h"

namespace {

using namespace talvek::video;
using talvek::core::aabbox3d;
using talvek::core::CMatrix4;
using talvek::core::vector2d;
using talvek::core::vector3d;
namespace core = talvek::core;

// Three vertices of up to four components, each stored as T, 'stride' bytes apart with a
// filler after the values.
template <class T>
std::vector<unsigned char> vertices(const std::vector<std::vector<double>>& values,
                                    unsigned components, unsigned stride)
{
    // The filler 0xEE makes a reader with a wrong stride or component count pick up values that
    // spoil the result.
    std::vector<unsigned char> bytes(values.size() * stride, 0xEE);
    for (std::size_t v = 0; v < values.size(); ++v) {
        for (unsigned c = 0; c < components; ++c) {
            // Through a signed integer, so that negative values wrap into unsigned types the same
            // way on every processor.
            T value;
            if constexpr (std::is_floating_point<T>::value)
                value = static_cast<T>(values[v][c]);
            else
                value = static_cast<T>(static_cast<long long>(values[v][c]));
            // Copied byte by byte because strides such as 5, 7 or 13 leave the values unaligned
            // for T.
            std::memcpy(&bytes[v * stride + c * sizeof(T)], &value, sizeof(T));
        }
    }
    return bytes;
}

// The same three vertices are stored as each value type, so the boxes differ only where a type
// cannot hold a number.
TEST(ComputeBoundingBox, EveryValueType)
{
    // The fourth column is never stored here, since the cases below ask for three components.
    const std::vector<std::vector<double>> values = {
        {3, 200, 7, 99}, {-5, 10, 250, -99}, {1, 2, 3, 0}};
    // Wrapping explains the odd bounds: as signed bytes 200 becomes -56 and 250 becomes -6, while
    // -5 becomes 251, 65531 or 4294967291 in the unsigned types. Each stride is larger than three
    // values, for example 5 for bytes and 13 for ints.
    const struct {
        E_VERTEX_ATTRIBUTE_VALUE_TYPE type;
        std::vector<unsigned char> bytes;
        aabbox3d<float> box;
    } cases[] = {
        {EVAVT_BYTE, vertices<std::int8_t>(values, 3, 5), aabbox3d<float>(-5, -56, -6, 3, 10, 7)},
        {EVAVT_UBYTE, vertices<std::uint8_t>(values, 3, 5),
         aabbox3d<float>(1, 2, 3, 251, 200, 250)},
        {EVAVT_SHORT, vertices<std::int16_t>(values, 3, 7), aabbox3d<float>(-5, 2, 3, 3, 200, 250)},
        {EVAVT_USHORT, vertices<std::uint16_t>(values, 3, 7),
         aabbox3d<float>(1, 2, 3, 65531, 200, 250)},
        {EVAVT_INT, vertices<std::int32_t>(values, 3, 13), aabbox3d<float>(-5, 2, 3, 3, 200, 250)},
        {EVAVT_UINT, vertices<std::uint32_t>(values, 3, 13),
         aabbox3d<float>(1, 2, 3, 4294967291.0f, 200, 250)},
        {EVAVT_FLOAT, vertices<float>(values, 3, 16), aabbox3d<float>(-5, 2, 3, 3, 200, 250)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The starting box reaches beyond some of the results, so a function that extended the
        // given box and did not replace it would fail.
        aabbox3d<float> box(9, 9, 9, 9, 9, 9);
        // There are three vertices in each buffer, so the stride follows from its size.
        const unsigned stride = static_cast<unsigned>(c.bytes.size() / 3);
        // The first 3 is the number of components and the second, after the stride, the number of
        // vertices.
        core::computeBoundingBox(c.bytes.data(), c.type, 3, stride, 3, box);
        EXPECT_EQ(box, c.box);
    }
}

TEST(ComputeBoundingBox, ComponentCountsAndEmptyInput)
{
    const std::vector<std::vector<double>> values = {{3, 4, 5, 6}, {-1, 8, -2, 60}};
    const std::vector<unsigned char> floats = vertices<float>(values, 4, 16);
    aabbox3d<float> box;
    // Components the data does not have count as 0, so one component gives a box that is flat in y
    // and z.
    core::computeBoundingBox(floats.data(), EVAVT_FLOAT, 1, 16, 2, box);
    EXPECT_EQ(box, aabbox3d<float>(-1, 0, 0, 3, 0, 0));
    core::computeBoundingBox(floats.data(), EVAVT_FLOAT, 2, 16, 2, box);
    EXPECT_EQ(box, aabbox3d<float>(-1, 4, 0, 3, 8, 0));
    // A fourth component is ignored: neither 6 nor 60 reaches the box.
    core::computeBoundingBox(floats.data(), EVAVT_FLOAT, 4, 16, 2, box);
    EXPECT_EQ(box, aabbox3d<float>(-1, 4, -2, 3, 8, 5));
    // No vertices reset the box to a default one. The box still holds the previous result at this
    // point, so leaving it alone would not pass.
    core::computeBoundingBox(floats.data(), EVAVT_FLOAT, 3, 16, 0, box);
    EXPECT_EQ(box, aabbox3d<float>());
    // An unknown value type leaves the box as it was.
    box = aabbox3d<float>(1, 1, 1, 2, 2, 2);
    core::computeBoundingBox(floats.data(), EVAVT_NONE, 3, 16, 2, box);
    EXPECT_EQ(box, aabbox3d<float>(1, 1, 1, 2, 2, 2));
}

// x doubled, y and z swapped, then moved by (10, 20, 30).
CMatrix4<float> transform()
{
    // The translation sits in elements 12 to 14. With the diagonal entries 5 and 10 cleared,
    // elements 6 and 9 exchange y and z. For example (1, 2, 3) becomes (2 * 1 + 10, 3 + 20, 2 +
    // 30) = (12, 23, 32).
    CMatrix4<float> m;
    m.setTranslation(vector3d<float>(10, 20, 30));
    m[0] = 2;
    m[5] = 0;
    m[6] = 1;
    m[9] = 1;
    m[10] = 0;
    return m;
}

// Reads one V from the start of each stride and skips what follows it, so the results can be
// compared without the gaps between them.
template <class V> std::vector<V> unpack(const std::vector<unsigned char>& bytes, unsigned stride)
{
    std::vector<V> out(bytes.size() / stride);
    for (std::size_t i = 0; i < out.size(); ++i)
        std::memcpy(&out[i], &bytes[i * stride], sizeof(V));
    return out;
}

// Follows the same two positions through four steps: plain copy, unpacking with a record,
// unpacking plus matrix, and matrix alone.
TEST(CopyComponent, PositionsOfShortAndFloat)
{
    const std::vector<std::vector<double>> values = {{1, 2, 3}, {-4, 5, 6}};
    const std::vector<unsigned char> shorts = vertices<std::int16_t>(values, 3, 8);
    const std::vector<unsigned char> floats = vertices<float>(values, 3, 12);
    // The first vector is the scale and the second the offset, applied as value * scale + offset.
    const CVertexStreams::STransform record = {vector3d<float>(0.5f, 2, 1),
                                               vector3d<float>(1, 0, -1)};
    // The destination stride of 16 is wider than the 12 bytes of a vector, so a copy that packed
    // its output tightly would put the second one in the wrong place.
    std::vector<unsigned char> out(2 * 16, 0);

    // Default-constructed, it leaves positions unchanged and has no record.
    core::STransformPositionComponent identity;
    core::copyComponentSF<vector3d<float>>(out.data(), 16, floats.data(), 12, EVAVT_FLOAT, 2,
                                           identity);
    EXPECT_EQ(unpack<vector3d<float>>(out, 16),
              (std::vector<vector3d<float>>{{1, 2, 3}, {-4, 5, 6}}));

    // Shorts are now unpacked through the record: (1, 2, 3) gives (1 * 0.5 + 1, 2 * 2 + 0, 3 * 1 -
    // 1) = (1.5, 4, 2). Only the record's address is stored, so the record must outlive the copy.
    identity.Quantization = &record;
    core::copyComponentSF<vector3d<float>>(out.data(), 16, shorts.data(), 8, EVAVT_SHORT, 2,
                                           identity);
    EXPECT_EQ(unpack<vector3d<float>>(out, 16),
              (std::vector<vector3d<float>>{{1.5f, 4, 2}, {-1, 10, 5}}));

    // The record is applied before the matrix. The first vertex unpacks to (1.5, 4, 2) and then
    // becomes (2 * 1.5 + 10, 2 + 20, 4 + 30) = (13, 22, 34); the other order would give different
    // numbers.
    core::STransformPositionComponent moved{transform(), &record};
    core::copyComponentSF<vector3d<float>>(out.data(), 16, shorts.data(), 8, EVAVT_SHORT, 2, moved);
    EXPECT_EQ(unpack<vector3d<float>>(out, 16),
              (std::vector<vector3d<float>>{{13, 22, 34}, {8, 25, 40}}));
    // Float values are only transformed, even with a record.
    core::copyComponentSF<vector3d<float>>(out.data(), 16, floats.data(), 12, EVAVT_FLOAT, 2,
                                           moved);
    EXPECT_EQ(unpack<vector3d<float>>(out, 16),
              (std::vector<vector3d<float>>{{12, 23, 32}, {2, 26, 35}}));

    // Other value types write nothing.
    std::vector<unsigned char> untouched(32, 0xAB);
    // The float data only serves as source bytes here. What matters is that the destination keeps
    // its 0xAB filler for a type the function does not take.
    core::copyComponentSF<vector3d<float>>(untouched.data(), 16, floats.data(), 12, EVAVT_INT, 2,
                                           moved);
    EXPECT_EQ(untouched, std::vector<unsigned char>(32, 0xAB));
}

TEST(CopyComponent, TexCoordsUseTheTwoByThreePartOfTheMatrix)
{
    const std::vector<std::vector<double>> values = {{1, 2}, {-3, 4}};
    const std::vector<unsigned char> shorts = vertices<std::int16_t>(values, 2, 4);
    const std::vector<unsigned char> floats = vertices<float>(values, 2, 8);
    // The 9s in the third components must not show up anywhere, as texture coordinates have only
    // two.
    const CVertexStreams::STransform record = {vector3d<float>(0.5f, 0.25f, 9),
                                               vector3d<float>(0, 1, 9)};
    std::vector<unsigned char> out(2 * 12, 0);

    // With an identity matrix only the record acts: (1, 2) becomes (1 * 0.5 + 0, 2 * 0.25 + 1) =
    // (0.5, 1.5).
    core::STransformTexCoordComponent plain{CMatrix4<float>(), &record};
    core::copyComponentSF<vector2d<float>>(out.data(), 12, shorts.data(), 4, EVAVT_SHORT, 2, plain);
    EXPECT_EQ(unpack<vector2d<float>>(out, 12),
              (std::vector<vector2d<float>>{{0.5f, 1.5f}, {-1.5f, 2}}));

    // Elements 0, 4 and 12 make up u' and elements 1, 5 and 13 make up v'. The point (1, 2) gives
    // (2 + 2 + 5, -2 + 7) = (9, 5), and (-3, 4) gives (3, 3).
    CMatrix4<float> m;
    m[0] = 2;
    m[4] = 1;  // u' = 2u + v + 5
    m[1] = 0;
    m[5] = -1;  // v' = -v + 7
    m[12] = 5;
    m[13] = 7;
    m[14] = 100;  // no part in texture coordinates
    // Without a record float coordinates go straight to the matrix.
    const core::STransformTexCoordComponent turned{m, nullptr};
    core::copyComponentSF<vector2d<float>>(out.data(), 12, floats.data(), 8, EVAVT_FLOAT, 2,
                                           turned);
    EXPECT_EQ(unpack<vector2d<float>>(out, 12), (std::vector<vector2d<float>>{{9, 5}, {3, 3}}));
}

TEST(CopyComponent, NormalsOfByteShortAndFloat)
{
    // Signed bytes are scaled by 1/127, so 127 and -127 land exactly on 1 and -1.
    const std::vector<std::vector<double>> values = {{127, 0, -127}, {0, 127, 0}};
    std::vector<unsigned char> out(2 * 12, 0);
    const core::STransformNormalComponent identity;
    const std::vector<unsigned char> bytes = vertices<std::int8_t>(values, 3, 4);
    // Unlike copyComponentSF, this variant also takes signed bytes.
    core::copyComponentBSF<vector3d<float>>(out.data(), 12, bytes.data(), 4, EVAVT_BYTE, 2,
                                            identity);
    EXPECT_EQ(unpack<vector3d<float>>(out, 12),
              (std::vector<vector3d<float>>{{1, 0, -1}, {0, 1, 0}}));

    // Shorts are scaled by 1/32767 in the same way, so these are the unit vectors along x and
    // against z before the matrix.
    const std::vector<std::vector<double>> shortValues = {{32767, 0, 0}, {0, 0, -32767}};
    const std::vector<unsigned char> shorts = vertices<std::int16_t>(shortValues, 3, 6);
    // The rotation part only: no translation, no renormalisation after the scale.
    const core::STransformNormalComponent turned{transform()};
    // The x axis comes out with length 2 because of the scale, and (0, 0, -1) turns into (0, -1,
    // 0) through the swap of y and z. A caller that needs unit normals after a scaling matrix must
    // normalise them itself.
    core::copyComponentBSF<vector3d<float>>(out.data(), 12, shorts.data(), 6, EVAVT_SHORT, 2,
                                            turned);
    EXPECT_EQ(unpack<vector3d<float>>(out, 12),
              (std::vector<vector3d<float>>{{2, 0, 0}, {0, -1, 0}}));

    // Float normals are neither scaled nor normalised: the 2 comes through unchanged.
    const std::vector<unsigned char> floats = vertices<float>({{0.5, 0.25, 2}}, 3, 12);
    core::copyComponentBSF<vector3d<float>>(out.data(), 12, floats.data(), 12, EVAVT_FLOAT, 1,
                                            identity);
    EXPECT_EQ(unpack<vector3d<float>>(out, 12)[0], vector3d<float>(0.5f, 0.25f, 2));

    // Unsigned bytes are not accepted as normals, and an unaccepted type leaves the destination as
    // it was.
    std::vector<unsigned char> untouched(12, 0xAB);
    core::copyComponentBSF<vector3d<float>>(untouched.data(), 12, floats.data(), 12, EVAVT_UBYTE, 1,
                                            identity);
    EXPECT_EQ(untouched, std::vector<unsigned char>(12, 0xAB));
}

// Each test unfolds source primitives into one shared destination and reads the indices back. The
// log taken from EngineTest shows which draws were refused or altered.
class OverridePrimitiveStream : public streamtest::EngineTest {
protected:
    // A destination index buffer of 16 triangles filled with 0xFFFF.
    CPrimitiveStream destination{freshIndices(), 0, 0, 0, 0, EIT_16BIT, EPT_TRIANGLES};

    static streamtest::BufferPtr freshIndices()
    {
        // 16 triangles of three corners make 48 indices. No expected index is 0xFFFF, so that
        // value marks places that were not written.
        return streamtest::bufferOf(std::vector<unsigned short>(48, 0xFFFF), EBT_INDEX);
    }

    // Copies the whole buffer out and cuts the requested part from it, so from + count must not
    // exceed 48.
    std::vector<unsigned> written(unsigned from, unsigned count) const
    {
        const std::vector<unsigned short> all =
            streamtest::contentsOf<unsigned short>(*destination.IndexBuffer);
        return std::vector<unsigned>(all.begin() + from, all.begin() + from + count);
    }

    template <class T>
    static CPrimitiveStream indexedBy(std::vector<T> indices, E_INDEX_TYPE type,
                                      E_PRIMITIVE_TYPE primitive, unsigned start, unsigned end)
    {
        // The count comes from the data itself, while start and end give the vertex range the
        // indices may use. The end is exclusive: indices 4 to 7 go with the range 4 to 8.
        const unsigned count = static_cast<unsigned>(indices.size());
        return CPrimitiveStream(streamtest::bufferOf(indices, EBT_INDEX), 0, count, start, end,
                                type, primitive);
    }
};

// Covers the three index sizes, a source without indices, and the three primitive types that can
// be unfolded.
TEST_F(OverridePrimitiveStream, ListsStripsAndFansBecomeTriangles)
{
    // Three indices make a list triangle, while strips and fans give two triangles fewer than they
    // have indices. In a strip every second triangle swaps its first two corners to keep the
    // winding: 4, 5, 6, 7 becomes (4, 5, 6) and (6, 5, 7).
    const struct {
        const char* what;
        CPrimitiveStream source;
        unsigned primitives;
        std::vector<unsigned> triangles;
    } cases[] = {
        {"list",
         indexedBy<unsigned short>({4, 5, 6, 6, 5, 7}, EIT_16BIT, EPT_TRIANGLES, 4, 8),
         2,
         {4, 5, 6, 6, 5, 7}},
        {"strip, every second triangle turned back",
         indexedBy<unsigned short>({4, 5, 6, 7, 8}, EIT_16BIT, EPT_TRIANGLE_STRIP, 4, 9),
         3,
         {4, 5, 6, 6, 5, 7, 6, 7, 8}},
        {"fan around its first index",
         indexedBy<unsigned short>({4, 5, 6, 7}, EIT_16BIT, EPT_TRIANGLE_FAN, 4, 8),
         2,
         {4, 5, 6, 4, 6, 7}},
        {"8-bit list",
         indexedBy<unsigned char>({6, 5, 4}, EIT_8BIT, EPT_TRIANGLES, 4, 7),
         1,
         {6, 5, 4}},
        {"32-bit strip",
         indexedBy<unsigned>({7, 6, 5, 4}, EIT_32BIT, EPT_TRIANGLE_STRIP, 4, 8),
         2,
         {7, 6, 5, 5, 6, 4}},
        {"no indices: the vertex range in order",
         CPrimitiveStream(nullptr, 0, 5, 4, 9, EIT_NONE, EPT_TRIANGLE_STRIP),
         3,
         {4, 5, 6, 6, 5, 7, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new buffer for each case, as the leftovers of a longer case would defeat the check for
        // untouched indices.
        destination.IndexBuffer = freshIndices();
        ASSERT_EQ(c.source.getPrimitiveCount(), c.primitives);
        // Vertex 4 of the source is vertex 10 of the batch, behind two triangles already there.
        EXPECT_EQ(core::overridePrimitiveStream(c.source, 0, c.primitives, destination, 2, 6),
                  c.primitives * 6);
        // The expected corners are listed in source numbering, so the vertex offset 6 is added
        // before comparing.
        std::vector<unsigned> expected = c.triangles;
        for (unsigned& index : expected)
            index += 6;
        // Writing starts at index 6, since destination position 2 counts triangles and not
        // indices. The next two checks make sure that the indices before and right after the
        // written part are still 0xFFFF.
        EXPECT_EQ(written(6, static_cast<unsigned>(expected.size())), expected);
        EXPECT_EQ(written(0, 6), std::vector<unsigned>(6, 0xFFFF));
        EXPECT_EQ(written(6 + static_cast<unsigned>(expected.size()), 1),
                  std::vector<unsigned>{0xFFFF});
    }
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(OverridePrimitiveStream, APartOfTheSourceAndANegativeOffset)
{
    const CPrimitiveStream strip =
        indexedBy<unsigned short>({10, 11, 12, 13, 14}, EIT_16BIT, EPT_TRIANGLE_STRIP, 10, 15);
    // The numbers 1 and 3 are a begin and an exclusive end, so two triangles or 12...
    EXPECT_EQ(core::overridePrimitiveStream(strip, 1, 3, destination, 0, -10), 12u);
    EXPECT_EQ(written(0, 7), (std::vector<unsigned>{2, 1, 3, 2, 3, 4, 0xFFFF}));
    // An empty range writes nothing and returns 0.
    EXPECT_EQ(core::overridePrimitiveStream(strip, 2, 2, destination, 0, 0), 0u);
}

TEST_F(OverridePrimitiveStream, TwoIndexStripsAndShortSourcesWriteNothing)
{
    const CPrimitiveStream twoIndexStrip =
        indexedBy<unsigned short>({0, 1}, EIT_16BIT, EPT_TRIANGLE_STRIP, 0, 2);
    // Two indices are one short of a triangle, so the count must stop at 0 and not wrap below it.
    EXPECT_EQ(twoIndexStrip.getPrimitiveCount(), 0u);
    // Asking for nothing from an empty stream is fine and silent. Only the next call, which asks
    // for one primitive, logs a message.
    EXPECT_EQ(core::overridePrimitiveStream(twoIndexStrip, 0, 0, destination, 0, 0), 0u);
    EXPECT_EQ(core::overridePrimitiveStream(twoIndexStrip, 0, 1, destination, 0, 0), 0u);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "overridePrimitiveStream: primitives up to 1 asked of a stream "
                               "of 0"}));
    EXPECT_EQ(written(0, 48), std::vector<unsigned>(48, 0xFFFF));
}

TEST_F(OverridePrimitiveStream, MissingOrTooSmallBuffersAreRefused)
{
    const CPrimitiveStream list =
        indexedBy<unsigned short>({0, 1, 2}, EIT_16BIT, EPT_TRIANGLES, 0, 3);
    // The destination holds triangles 0 to 15, so position 16 lies just past its end.
    EXPECT_EQ(core::overridePrimitiveStream(list, 0, 1, destination, 16, 0), 0u);
    // Works on a copy, so the fixture's own destination keeps its buffer for the last check.
    CPrimitiveStream noBuffer = destination;
    noBuffer.IndexBuffer = nullptr;
    EXPECT_EQ(core::overridePrimitiveStream(list, 0, 1, noBuffer, 0, 0), 0u);
    // The source claims more indices than its buffer holds.
    CPrimitiveStream cut = list;
    // Two triangles are claimed but the buffer has indices for only one. The call is refused as a
    // whole, without writing the triangle that would fit.
    cut.IndexCount = 6;
    cut.IndexBuffer = streamtest::bufferOf(std::vector<unsigned short>{0, 1, 2}, EBT_INDEX);
    EXPECT_EQ(core::overridePrimitiveStream(cut, 0, 2, destination, 0, 0), 0u);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "overridePrimitiveStream: the destination index buffer is missing or too small",
                  "overridePrimitiveStream: the destination index buffer is missing or too small",
                  "overridePrimitiveStream: the source's indices do not fit its index buffer"}));
    // Position 15 is the last that fits: it fills indices 45 to 47, right up to the end of the
    // buffer.
    EXPECT_EQ(core::overridePrimitiveStream(list, 0, 1, destination, 15, 0), 6u);
    EXPECT_EQ(written(45, 3), (std::vector<unsigned>{0, 1, 2}));
}

TEST_F(OverridePrimitiveStream, OutOfRangeCornersAndQuadsBecomeDegenerate)
{
    // The second triangle names vertex 9, which the vertex range [4, 8) does not hold.
    const CPrimitiveStream list =
        indexedBy<unsigned short>({4, 5, 6, 7, 9, 4}, EIT_16BIT, EPT_TRIANGLES, 4, 8);
    // One bad corner collapses its whole triangle onto the first vertex of the range, here 4 + 1 =
    // 5 after the offset. The return value still counts all the indices, so the batch keeps its
    // expected size.
    EXPECT_EQ(core::overridePrimitiveStream(list, 0, 2, destination, 0, 1), 12u);
    EXPECT_EQ(written(0, 6), (std::vector<unsigned>{5, 6, 7, 5, 5, 5}));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "overridePrimitiveStream: primitives of type 6 or with vertices "
                               "outside 4 to 8 became degenerate triangles"}));
    // Cleared so that the count at the end covers only the quads.
    log.clear();
    // Eight vertices without an index buffer make two quads. Quads are not unfolded: each becomes
    // one triangle with all corners on the range start, 2.
    const CPrimitiveStream quads(nullptr, 0, 8, 2, 10, EIT_NONE, EPT_QUADS);
    EXPECT_EQ(core::overridePrimitiveStream(quads, 0, 2, destination, 0, 0), 12u);
    EXPECT_EQ(written(0, 6), (std::vector<unsigned>{2, 2, 2, 2, 2, 2}));
    // One message covers the whole call, even though both primitives became degenerate.
    EXPECT_EQ(log.count(), 1u);
}

}  // namespace
