// Copying one parameter between owners reads with the source's value type and writes as the
// converting setters do, as many values as the smaller array holds; comparing needs the same
// type and count and then equal values, float colours within 0.000001, matrices flagged identity
// or equal element by element, textures and lights by identity. One table of cases over both.
#include "MaterialParameterTestSupport.h"

#include <array>
#include <functional>

#include "talvek/video/materialParameterHelpers.h"

namespace {

using namespace paramtest;

using Fill = std::function<void(CTestOwner& first, CTestOwner& second)>;
using Check = std::function<void(const CTestOwner& first)>;

// Parameter 0 of each owner takes part (of that value type and array size): the first owner is
// the copy's destination.
struct SCase {
    const char* name;
    E_SHADER_PARAMETER_VALUE_TYPE firstType;
    unsigned firstSize;
    E_SHADER_PARAMETER_VALUE_TYPE secondType;
    unsigned secondSize;
    // Gives both owners their values.
    Fill fill;
    bool equalBefore;
    bool copies;
    // What the destination holds after the copy (nothing to check when empty).
    Check check;
    bool equalAfter;
};

// The second owner's element 0 takes the value.
template <class T> Fill toSecond(T value)
{
    return [value](CTestOwner&, CTestOwner& b) { b.setParameter(0, 0, value); };
}

// Each owner's element 0 takes its value.
template <class T> Fill toBoth(T first, T second)
{
    return [first, second](CTestOwner& a, CTestOwner& b) {
        a.setParameter(0, 0, first);
        b.setParameter(0, 0, second);
    };
}

// The second owner's whole array takes the values.
template <class T, std::size_t N> Fill toSecondArray(std::array<T, N> values)
{
    return [values](CTestOwner&, CTestOwner& b) { b.setParameter(0, values.data(), 0); };
}

// Element 0 of the destination reads back as `expected`, read into `start` (a value other than
// the expected one shows that the read wrote it).
template <class T> Check reads(T expected, T start = T())
{
    return [expected, start](const CTestOwner& a) {
        T v = start;
        a.getParameter(0, 0, v);
        EXPECT_EQ(v, expected);
    };
}

// The destination's whole array reads back as `expected`.
template <class T, std::size_t N> Check readsArray(std::array<T, N> expected)
{
    return [expected](const CTestOwner& a) {
        T v[N] = {};
        a.getParameter(0, v, 0);
        for (std::size_t i = 0; i < N; ++i)
            EXPECT_EQ(v[i], expected[i]) << "element " << i;
    };
}

const float SMALL = 5e-7f;
const float LARGE = 2e-6f;

class MaterialParameterCopy : public EngineTest {};

TEST_F(MaterialParameterCopy, CopyAndCompareTable)
{
    const TexturePtr texture = makeTexture();
    const TexturePtr other = makeTexture();
    const LightPtr light = makeLight();
    Matrix translated;
    translated[13] = 4;
    // The identity's elements without its flag, and the identity but for 1e-7 (which
    // isIdentity() would call the identity).
    Matrix unflagged;
    unflagged[0] = 1;
    Matrix nearly;
    nearly[1] = 1e-7f;
    const SColorf grey(0.5f, 0.5f, 0.5f, 1);

    const SCase table[] = {
        {"float from int converts", ESPVT_FLOAT, 1, ESPVT_INT, 1, toSecond(7), false, true,
         reads(7.0f), false},
        {"int from float truncates toward zero", ESPVT_INT, 2, ESPVT_FLOAT, 2,
         toSecondArray(std::array<float, 2>{2.9f, -2.9f}), false, true,
         readsArray(std::array<int, 2>{2, -2}), false},
        {"colorf from color", ESPVT_COLORF, 1, ESPVT_COLOR, 1, toSecond(SColor(255, 0, 51, 255)),
         false, true,
         [](const CTestOwner& a) {
             SColorf v;
             a.getParameter(0, 0, v);
             EXPECT_TRUE(v.equals(SColorf(1, 0, 0.2f, 1))) << v.r << " " << v.g << " " << v.b;
         },
         false},
        {"float4 from colorf", ESPVT_FLOAT4, 1, ESPVT_COLORF, 1,
         toSecond(SColorf(0.25f, 0.5f, 0.75f, 1)), false, true,
         reads(core::vector4d<float>(0.25f, 0.5f, 0.75f, 1)), false},
        {"float3 takes no int", ESPVT_FLOAT3, 1, ESPVT_INT, 1, toSecond(7), false, false,
         reads(core::vector3d<float>(), core::vector3d<float>(1, 1, 1)), false},
        {"float3x3 takes no float4x4", ESPVT_FLOAT3X3, 1, ESPVT_FLOAT4X4, 1, toSecond(translated),
         false, false, nullptr, false},
        {"ubyte from ubyte component by component", ESPVT_UBYTE, 1, ESPVT_UBYTE, 1,
         [](CTestOwner&, CTestOwner& b) {
             b.setParameterElement(0, 0, 0, static_cast<unsigned char>(9));
         },
         false, true, nullptr, true},
        {"ubyte takes no int", ESPVT_UBYTE, 1, ESPVT_INT, 1, toSecond(9), false, false, nullptr,
         false},
        {"shorter destination takes the first values", ESPVT_FLOAT, 2, ESPVT_FLOAT, 3,
         toSecondArray(std::array<float, 3>{1, 2, 3}), false, true,
         readsArray(std::array<float, 2>{1, 2}), false},
        {"longer destination keeps its last value", ESPVT_FLOAT, 3, ESPVT_FLOAT, 2,
         [](CTestOwner& a, CTestOwner& b) {
             toSecondArray(std::array<float, 2>{1, 2})(a, b);
             a.setParameter(0, 2, 8.0f);
         },
         false, true, readsArray(std::array<float, 3>{1, 2, 8}), false},
        {"empty arrays", ESPVT_FLOAT, 0, ESPVT_FLOAT, 0, nullptr, true, true, nullptr, true},
        {"one empty array", ESPVT_FLOAT, 0, ESPVT_FLOAT, 1, nullptr, false, true, nullptr, false},
        {"colorf 5e-7 apart", ESPVT_COLORF, 1, ESPVT_COLORF, 1,
         toBoth(grey, SColorf(0.5f, 0.5f + SMALL, 0.5f, 1)), true, true, nullptr, true},
        {"colorf 2e-6 apart", ESPVT_COLORF, 1, ESPVT_COLORF, 1,
         toBoth(grey, SColorf(0.5f, 0.5f, 0.5f + LARGE, 1)), false, true,
         [](const CTestOwner& a) {
             SColorf v;
             a.getParameter(0, 0, v);
             EXPECT_EQ(v.b, 0.5f + LARGE);
         },
         true},
        {"identity matrices", ESPVT_FLOAT4X4, 1, ESPVT_FLOAT4X4, 1, nullptr, true, true, nullptr,
         true},
        {"identity elements without the flag", ESPVT_FLOAT4X4, 1, ESPVT_FLOAT4X4, 1,
         toSecond(unflagged), true, true, nullptr, true},
        {"a matrix 1e-7 off the identity", ESPVT_FLOAT4X4, 1, ESPVT_FLOAT4X4, 1, toSecond(nearly),
         false, true, reads(nearly), true},
        {"a translation against the identity", ESPVT_FLOAT4X4, 1, ESPVT_FLOAT4X4, 1,
         toSecond(translated), false, true, reads(translated), true},
        {"two textures", ESPVT_SAMPLER2D, 1, ESPVT_SAMPLER2D, 1, toBoth(other, texture), false,
         true, reads(texture), true},
        {"one texture", ESPVT_SAMPLER2D, 1, ESPVT_SAMPLER2D, 1, toBoth(texture, texture), true,
         true, nullptr, true},
        {"a cube texture into a 2D sampler", ESPVT_SAMPLER2D, 1, ESPVT_SAMPLER_CUBE, 1,
         toSecond(texture), false, true, reads(texture), false},
        // By reference: the table holds no reference of the light.
        {"lights", ESPVT_LIGHT, 1, ESPVT_LIGHT, 1,
         [&](CTestOwner&, CTestOwner& b) { b.setParameter(0, 0, light); }, false, true, nullptr,
         true},
    };
    const int textureReferences = texture->getReferenceCount();
    for (const SCase& c : table) {
        SCOPED_TRACE(c.name);
        {
            CTestOwner first({{"a", c.firstType, c.firstSize}});
            CTestOwner second({{"b", c.secondType, c.secondSize}});
            if (c.fill)
                c.fill(first, second);
            EXPECT_EQ(core::compareParameter(first, 0, second, 0), c.equalBefore);
            EXPECT_EQ(core::compareParameter(second, 0, first, 0), c.equalBefore);
            first.clearDirty();
            EXPECT_EQ(core::copyParameter(first, 0, second, 0), c.copies);
            if (!c.copies) {
                EXPECT_FALSE(first.dirty());
            }
            if (c.check)
                c.check(first);
            EXPECT_EQ(core::compareParameter(first, 0, second, 0), c.equalAfter);
        }
        EXPECT_EQ(texture->getReferenceCount(), textureReferences);
        EXPECT_EQ(light->getReferenceCount(), 1);
    }
    EXPECT_EQ(log.count(), 0u);
}

}  // namespace
