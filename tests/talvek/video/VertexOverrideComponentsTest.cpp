// The pieces of a vertex rewrite: the dequantisation folded into a transform matrix (and the
// copies it makes, which must not change), and typed bounding boxes over strided values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "talvek/video/vertexDataHelpers.h"

namespace {

using namespace talvek::video;
using talvek::core::aabbox3d;
using talvek::core::CMatrix4;
using talvek::core::vector2d;
using talvek::core::vector3d;
namespace core = talvek::core;

// Starts from the identity, so a list names just the elements that differ from it. A diagonal
// element that should vanish has to be listed as 0, as 5 and 10 are in kSwap; translation sits at
// 12 to 14.
CMatrix4<float> matrix(std::initializer_list<std::pair<int, float>> entries)
{
    CMatrix4<float> m;
    for (const auto& e : entries)
        m[e.first] = e.second;
    return m;
}

// x doubled, y and z swapped, then moved by (10, 20, 30).
const CMatrix4<float> kSwap =
    matrix({{0, 2}, {5, 0}, {6, 1}, {9, 1}, {10, 0}, {12, 10}, {13, 20}, {14, 30}});
// u' = 2u + v + 5, v' = -v + 7; z moved by 100, which texture coordinates never see.
const CMatrix4<float> kUv = matrix({{0, 2}, {4, 1}, {5, -1}, {12, 5}, {13, 7}, {14, 100}});
// Scale first, then offset: a stored x stands for x * scale + offset, so the short position (1, 2,
// 3) means (1.5, 4, 2), which kSwap moves to (13, 22, 34).
const CVertexStreams::STransform kPositionRecord = {vector3d<float>(0.5f, 2, 1),
                                                    vector3d<float>(1, 0, -1)};
// Z of a texture-coordinate record plays no part.
const CVertexStreams::STransform kUvRecord = {vector3d<float>(0.5f, 0.25f, 9),
                                              vector3d<float>(0, 1, 9)};

// T must be trivially copyable, since its object bytes are taken as they lie in memory, in the
// machine's own byte order.
template <class T> std::vector<unsigned char> bytesOf(const std::vector<T>& values)
{
    std::vector<unsigned char> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// A fold needs three things at once: a matrix that is not the identity, a value type other than
// float, and a record. The cases drop one of them at a time, then fold for both kinds of
// component.
TEST(VertexOverrideConvertType, FoldsDequantisationOnlyIntoARealTransform)
{
    const struct {
        const char* what;
        bool texcoord;
        CMatrix4<float> matrix;
        E_VERTEX_ATTRIBUTE_VALUE_TYPE type;
        const CVertexStreams::STransform* record;
        // When set, the record pointer must be gone after the fold; otherwise it must be the one
        // passed in, and `folded` repeats the input matrix.
        bool folds;
        CMatrix4<float> folded;
    } cases[] = {
        {"identity positions: the copy dequantises", false, CMatrix4<float>(), EVAVT_SHORT,
         &kPositionRecord, false, CMatrix4<float>()},
        {"float positions are never dequantised", false, kSwap, EVAVT_FLOAT, &kPositionRecord,
         false, kSwap},
        {"no record", false, kSwap, EVAVT_SHORT, nullptr, false, kSwap},
        // Columns times (0.5, 2, 1); translation + 3x3 (1, 0, -1) = (10 + 2, 20 - 1, 30).
        {"short positions", false, kSwap, EVAVT_SHORT, &kPositionRecord, true,
         matrix({{0, 1}, {5, 0}, {6, 2}, {9, 1}, {10, 0}, {12, 12}, {13, 19}, {14, 30}})},
        {"identity texture coordinates", true, CMatrix4<float>(), EVAVT_SHORT, &kUvRecord, false,
         CMatrix4<float>()},
        // Columns u and v times (0.5, 0.25); translation + 2x2 (0, 1); z untouched.
        {"short texture coordinates", true, kUv, EVAVT_SHORT, &kUvRecord, true,
         matrix({{0, 1}, {4, 0.25f}, {5, -0.25f}, {12, 6}, {13, 6}, {14, 100}})},
    };
    // Six numbers serve as two positions or as three texture coordinates, of which two are copied.
    // The -4 makes a sign error in reading shorts show.
    const std::vector<unsigned char> shorts = bytesOf(std::vector<std::int16_t>{1, 2, 3, -4, 5, 6});
    const std::vector<unsigned char> floats = bytesOf(std::vector<float>{1, 2, 3, -4, 5, 6});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char>& source = c.type == EVAVT_SHORT ? shorts : floats;
        // Two values at a target stride of 12. Texture coordinates fill 8 bytes of that, and the 4
        // left over stay zero in both vectors, so whole vectors can be compared.
        std::vector<unsigned char> plain(2 * 12), folded(2 * 12);
        // The fold into a component of that kind, and two values copied with and without it.
        const auto foldAndCopy = [&](const auto& before, auto value) {
            using Value = decltype(value);
            // The fold changes the component in place, so it runs on a copy and `before` keeps the
            // record for the unfolded path.
            auto after = before;
            after.setConvertType(c.type);
            EXPECT_EQ(after.Matrix, c.folded);
            EXPECT_EQ(after.Matrix.getIdentityFlag(), before.Matrix.getIdentityFlag());
            // A record left in place after folding would be applied twice: the short x = 1 would
            // become 1.5 first and end at 13.5 instead of 13.
            EXPECT_EQ(after.Quantization, c.folds ? nullptr : c.record);
            // The source is tightly packed: a position takes 3 * 2 = 6 bytes as shorts and 12 as
            // floats, a texture coordinate 4 as shorts.
            const unsigned stride =
                unsigned(sizeof(Value) / sizeof(float)) * (c.type == EVAVT_SHORT ? 2 : 4);
            core::copyComponentSF<Value>(plain.data(), 12, source.data(), stride, c.type, 2,
                                         before);
            core::copyComponentSF<Value>(folded.data(), 12, source.data(), stride, c.type, 2,
                                         after);
        };
        if (c.texcoord)
            foldAndCopy(core::STransformTexCoordComponent{c.matrix, c.record}, vector2d<float>());
        else
            foldAndCopy(core::STransformPositionComponent{c.matrix, c.record}, vector3d<float>());
        // The values are exact in binary, so folding must not change a bit of the copy.
        EXPECT_EQ(folded, plain);
    }
}

// `count` values of `components` T each, `stride` bytes apart (filler between them).
template <class T>
std::vector<unsigned char> strided(const std::vector<T>& flat, unsigned components, unsigned stride)
{
    // Counts whole values, so a trailing partial one is dropped. The stride must be at least
    // components * sizeof(T), or neighbours overlap and the last copy runs past the end.
    const std::size_t count = flat.size() / components;
    std::vector<unsigned char> bytes(count * stride, 0x7F);
    for (std::size_t v = 0; v < count; ++v)
        std::memcpy(&bytes[v * stride], &flat[v * components], components * sizeof(T));
    return bytes;
}

// `stored` is how many components lie in memory for each value, `counted` how many the box is told
// to use; the two differ to show that the surplus is ignored.
template <class T>
void expectBox(const std::vector<T>& flat, unsigned stored, unsigned counted,
               const aabbox3d<T>& expected)
{
    // The 3 extra bytes put later values of the wider types at odd addresses: with three floats
    // the stride is 15, so the second value starts at byte 15.
    const unsigned stride = stored * sizeof(T) + 3;
    const std::vector<unsigned char> bytes = strided(flat, stored, stride);
    const unsigned count = static_cast<unsigned>(flat.size() / stored);
    // The box starts at 9 so that leftovers show: the result must replace the old bounds, not
    // extend them. A kept 9 would beat the expected z maximum of 5 in the signed char case.
    aabbox3d<T> box(T(9), T(9), T(9), T(9), T(9), T(9));
    core::computeBoundingBox(bytes.data(), counted, stride, count, box);
    EXPECT_EQ(box, expected);
    // The box still holds the previous result here, so the zero box has to be written and not
    // merely left alone.
    core::computeBoundingBox(bytes.data(), counted, stride, 0, box);
    EXPECT_EQ(box, aabbox3d<T>()) << "no values: the zero box";
}

TEST(VertexOverrideBoundingBox, EveryValueTypeAtItsLimits)
{
    using S8 = signed char;
    using U8 = unsigned char;
    using S16 = short;
    using U16 = unsigned short;
    using S32 = int;
    using U32 = unsigned int;
    {
        SCOPED_TRACE("signed char, three components");
        expectBox<S8>({-128, 127, 5, 3, -7, 0, 10, 10, -128}, 3, 3,
                      aabbox3d<S8>(-128, -7, -128, 10, 127, 5));
    }
    {
        SCOPED_TRACE("unsigned char, two components: z is 0");
        expectBox<U8>({255, 0, 1, 200}, 2, 2, aabbox3d<U8>(1, 0, 0, 255, 200, 0));
    }
    {
        // The fourth component, 999 and -999, would widen the box if a count of 4 were taken
        // literally.
        SCOPED_TRACE("short, four stored, at most three used");
        expectBox<S16>({-32768, 32767, 1, 999, 5, -5, -1, -999}, 4, 4,
                       aabbox3d<S16>(-32768, -5, -1, 5, 32767, 1));
    }
    {
        SCOPED_TRACE("unsigned short, three stored, one used");
        expectBox<U16>({65535, 7, 7, 0, 8, 8}, 3, 1, aabbox3d<U16>(0, 0, 0, 65535, 0, 0));
    }
    {
        SCOPED_TRACE("int");
        // Both limits must survive exactly, which rules out comparing as float: there the maximum
        // 2147483647 rounds to 2147483648.
        const S32 lo = std::numeric_limits<S32>::min(), hi = std::numeric_limits<S32>::max();
        expectBox<S32>({lo, 0, hi, hi, lo, 0}, 3, 3, aabbox3d<S32>(lo, lo, 0, hi, 0, hi));
    }
    {
        SCOPED_TRACE("unsigned int");
        // Read as signed, this value would be -1 and turn up as the minimum instead of the
        // maximum.
        const U32 hi = std::numeric_limits<U32>::max();
        expectBox<U32>({hi, 1, 2, 0, hi, 2}, 3, 3, aabbox3d<U32>(0, 1, 2, hi, hi, 2));
    }
    {
        SCOPED_TRACE("float: a NaN after the first value widens nothing");
        // Ordered comparisons with NaN are false, so neither bound moves when the second value is
        // met.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        expectBox<float>({-1e38f, 2, 0.5f, nan, nan, nan, 3e38f, -2, 0.25f}, 3, 3,
                         aabbox3d<float>(-1e38f, -2, 0.25f, 3e38f, 2, 0.5f));
    }
}

TEST(VertexOverrideBoundingBox, TheValueTypeDispatchConvertsTheTypedBox)
{
    // 4000000000 does not fit a signed int, yet it is exact as a float (1953125 * 2^11), so the
    // converted box can be compared for equality.
    const std::vector<unsigned char> bytes =
        strided(std::vector<unsigned>{4000000000u, 3, 1, 0, 9, 2}, 3, 12);
    aabbox3d<float> box;
    core::computeBoundingBox(bytes.data(), EVAVT_UINT, 3, 12, 2, box);
    EXPECT_EQ(box, aabbox3d<float>(0, 3, 1, 4000000000.0f, 9, 2));
    // Unknown value types leave the box alone; known ones without data give the zero box.
    for (unsigned type : {unsigned(EVAVT_COUNT), 200u}) {
        // Six different numbers, set anew for each type, so that a single overwritten bound is
        // noticed.
        box = aabbox3d<float>(1, 2, 3, 4, 5, 6);
        core::computeBoundingBox(bytes.data(), E_VERTEX_ATTRIBUTE_VALUE_TYPE(type), 3, 12, 2, box);
        EXPECT_EQ(box, aabbox3d<float>(1, 2, 3, 4, 5, 6)) << type;
    }
    // The count is still 2, so the missing data alone must produce the zero box; the box held 1 to
    // 6 before.
    core::computeBoundingBox(nullptr, EVAVT_FLOAT, 3, 12, 2, box);
    EXPECT_EQ(box, aabbox3d<float>());
}

}  // namespace
