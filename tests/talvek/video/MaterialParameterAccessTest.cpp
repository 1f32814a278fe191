// Typed, converting, per-component and run-time-typed access to parameter values: which value
// types take which kinds, the conversions, change detection through the owner's dirty masks,
// strides, and refusals that change nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "talvek/video/MaterialParameterTestSupport.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using namespace paramtest;
using core::vector2d;
using core::vector3d;
using core::vector4d;

// Builds a float from its exact bit pattern, so that expected values do not depend on how a
// decimal literal is rounded. The bytes are copied because reading an integer through a float
// pointer would break the aliasing rules.
float bitsToFloat(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// One parameter of every value type, id = value type, arrays of two.
std::vector<SParameter> oneOfEachValueType()
{
    // The names stand in enum order, because the loop index serves both as the index here and as
    // the value type. The array is sized by ESPVT_COUNT, so a value type added to the enum without
    // a name here would leave a null entry at the end.
    static const char* const names[ESPVT_COUNT] = {
        "ubyte",     "int",       "int2",       "int3",        "int4",        "float",
        "float2",    "float3",    "float4",     "float2x2",    "float3x3",    "float4x4",
        "sampler1D", "sampler2D", "sampler3D",  "samplerCUBE", "samplerRECT", "color",
        "colorf",    "light",     "TextureBias"};
    std::vector<SParameter> parameters;
    for (int v = 0; v < ESPVT_COUNT; ++v)
        parameters.push_back({names[v], static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(v), 2});
    return parameters;
}

// For each value type in order, '+' when a write of `value` succeeds.
template <class T> std::string acceptance(CTestOwner& owner, const T& value, bool converting)
{
    std::string row;
    // The id doubles as the value type, since the owner was built with one parameter for each in
    // enum order. A '+' at position 5 of the row therefore means that the float parameter took the
    // value.
    for (unsigned short id = 0; id < ESPVT_COUNT; ++id) {
        // Writes the second of the two values, so that an index above zero is accepted as well.
        const bool ok =
            converting ? owner.setParameterCvt(id, 1, value) : owner.setParameter(id, 1, value);
        T out{};
        const bool read =
            converting ? owner.getParameterCvt(id, 1, out) : owner.getParameter(id, 1, out);
        // Reading has to accept exactly the value types that writing accepts, so one row describes
        // both directions.
        EXPECT_EQ(ok, read) << id;
        row += ok ? '+' : '.';
    }
    return row;
}

class MaterialParameterAccess : public EngineTest {};

// Compares a row of 21 marks for each C++ kind with the table, once for the typed calls and once
// for the converting ones. For int the typed row has only position 1, the int parameter, while the
// converting row adds position 5, the float parameter. Positions 0, 9 to 11 and 20 stay refused in
// every row, as none of these kinds is a byte, a matrix or a texture bias.
TEST_F(MaterialParameterAccess, WhichValueTypesTakeWhichKinds)
{
    CTestOwner owner(oneOfEachValueType());
    const TexturePtr texture = makeTexture();
    const LightPtr light = makeLight();
    struct SRow {
        const char* kind;
        std::string plain;
        std::string converting;
    };
    //                        value type: 0    5    10   15   20
    const std::vector<SRow> expected = {
        {"int", ".+...................", ".+...+..............."},
        {"int2", "..+..................", "..+.................."},
        {"int3", "...+.................", "...+................."},
        {"int4", "....+................", "....+................"},
        {"float", ".....+...............", ".+...+..............."},
        {"float2", "......+..............", "......+.............."},
        {"float3", ".......+.............", ".......+............."},
        {"float4", "........+............", "........+........++.."},
        {"texture", "............+++++....", "............+++++...."},
        {"color", ".................+...", "........+........++.."},
        {"colorf", "..................+..", "........+........++.."},
        {"light", "...................+.", "...................+."}};
    // The calls must keep the order of the rows in the expected table, since results and rows are
    // matched by index alone. The type of each argument picks the kind: 3 is the int row and 0.5f
    // the float row.
    const auto acceptances = [&](bool converting) {
        return std::vector<std::string>{
            acceptance(owner, 3, converting),
            acceptance(owner, vector2d<int>(1, 2), converting),
            acceptance(owner, vector3d<int>(1, 2, 3), converting),
            acceptance(owner, vector4d<int>(1, 2, 3, 4), converting),
            acceptance(owner, 0.5f, converting),
            acceptance(owner, vector2d<float>(1, 2), converting),
            acceptance(owner, vector3d<float>(1, 2, 3), converting),
            acceptance(owner, vector4d<float>(1, 2, 3, 4), converting),
            acceptance(owner, texture, converting),
            acceptance(owner, SColor(1, 2, 3, 4), converting),
            acceptance(owner, SColorf(0.1f, 0.2f, 0.3f, 0.4f), converting),
            acceptance(owner, light, converting)};
    };
    const std::vector<std::string> plain = acceptances(false);
    const std::vector<std::string> converting = acceptances(true);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(plain[i], expected[i].plain) << expected[i].kind;
        EXPECT_EQ(converting[i], expected[i].converting) << expected[i].kind;
    }
}

class Conversions : public MaterialParameterAccess {
protected:
    // Parameter ids are positions in this list, so the enum below has to follow the same order.
    // Only the last parameter is an array, for the tests that convert one value among several.
    CTestOwner owner{{{"i", ESPVT_INT, 1},
                      {"f", ESPVT_FLOAT, 1},
                      {"f4", ESPVT_FLOAT4, 1},
                      {"c", ESPVT_COLOR, 1},
                      {"cf", ESPVT_COLORF, 3}}};
    enum : unsigned short { I, F, F4, C, CF };

    // Writes through the conversion but reads back with the typed getter, which converts nothing,
    // so the result is the integer the block really holds.
    int storedInt(float written)
    {
        EXPECT_TRUE(owner.setParameterCvt(I, 0, written));
        int out = 0;
        EXPECT_TRUE(owner.getParameter(I, 0, out));
        return out;
    }
};

// Conversion to int has a defined result for every float tried here, where a plain C++ cast would
// be undefined for values out of range and for NaN.
TEST_F(Conversions, FloatToIntTruncatesTowardZeroAndSaturates)
{
    EXPECT_EQ(storedInt(2.9f), 2);
    EXPECT_EQ(storedInt(-2.9f), -2);
    // 3e9 lies above INT_MAX, 2147483647, so the stored value stops at the limit instead of
    // wrapping; the negative case stops at INT_MIN in the same way.
    EXPECT_EQ(storedInt(3e9f), INT_MAX);
    EXPECT_EQ(storedInt(-3e9f), INT_MIN);
    EXPECT_EQ(storedInt(std::numeric_limits<float>::infinity()), INT_MAX);
    // NaN has no nearest limit and becomes 0.
    EXPECT_EQ(storedInt(std::numeric_limits<float>::quiet_NaN()), 0);

    // The same truncation applies when a stored float is read as an int: 7.75 gives 7. The typed
    // read at the end is refused, because without conversion an int cannot come from a float
    // parameter.
    ASSERT_TRUE(owner.setParameter(F, 0, 7.75f));
    int truncated = 0;
    EXPECT_TRUE(owner.getParameterCvt(F, 0, truncated));
    EXPECT_EQ(truncated, 7);
    EXPECT_FALSE(owner.getParameter(F, 0, truncated));
}

TEST_F(Conversions, IntToFloatIsTheNearestFloat)
{
    // 16777217 is 2^24 + 1, the first positive integer a float cannot hold. It lies halfway
    // between 16777216 and 16777218, and the tie goes to the even neighbour, 16777216.
    ASSERT_TRUE(owner.setParameterCvt(F, 0, 16777217));
    float out = 0;
    EXPECT_TRUE(owner.getParameter(F, 0, out));
    EXPECT_EQ(out, 16777216.0f);
    ASSERT_TRUE(owner.setParameter(I, 0, -5));
    EXPECT_TRUE(owner.getParameterCvt(I, 0, out));
    EXPECT_EQ(out, -5.0f);
}

TEST_F(Conversions, FloatColoursBecomeBytesAndBytesBecomeFloatColours)
{
    // Scaling to bytes truncates rather than rounds: 255 x 0.5 = 127.5 is stored as 127.
    ASSERT_TRUE(owner.setParameterCvt(C, 0, SColorf(1.0f, 0.5f, 0.0f, 1.0f)));
    SColor color;
    ASSERT_TRUE(owner.getParameter(C, 0, color));
    EXPECT_EQ(color, SColor(255, 127, 0, 255));

    // The negative component becomes 0, while the one above 1 is not held at 255 but loses its
    // high bits.
    ASSERT_TRUE(owner.setParameterCvt(C, 0, vector4d<float>(-0.5f, 0.2f, 1.5f, 0.999f)));
    ASSERT_TRUE(owner.getParameter(C, 0, color));
    // 255 x 0.2 = 51, 255 x 1.5 = 382 keeps its low byte 126, 255 x 0.999 = 254.7 gives 254.
    EXPECT_EQ(color, SColor(0, 51, 126, 254));

    ASSERT_TRUE(owner.setParameter(C, 0, SColor(255, 0, 128, 255)));
    SColorf colorf;
    ASSERT_TRUE(owner.getParameterCvt(C, 0, colorf));
    // Bytes become floats by multiplying with this one constant. The checks on red and blue are
    // exact, so the conversion must keep to the same multiplication; dividing by 255 could differ
    // in the last bit.
    const float scale = bitsToFloat(0x3B808081u);
    EXPECT_EQ(colorf.r, 255.0f * scale);
    EXPECT_EQ(colorf.g, 0.0f);
    EXPECT_EQ(colorf.b, 128.0f * scale);
    EXPECT_NEAR(colorf.b, 0.50196f, 0.00001f);
    // The product for a full byte need not be exactly 1, hence the comparison that allows a few
    // units in the last place.
    EXPECT_FLOAT_EQ(colorf.a, 1.0f);
    vector4d<float> v;
    // Reading the same byte colour as a float4 must give the same four floats as reading it as a
    // float colour.
    ASSERT_TRUE(owner.getParameterCvt(C, 0, v));
    EXPECT_EQ(v, vector4d<float>(colorf.r, colorf.g, colorf.b, colorf.a));
}

TEST_F(Conversions, Float4AndColorfTurnIntoEachOtherComponentByComponent)
{
    // Between the two float forms nothing is clamped or scaled, so -2 and 8 survive although they
    // lie outside the usual colour range.
    ASSERT_TRUE(owner.setParameterCvt(F4, 0, SColorf(0.25f, -2.0f, 8.0f, 0.5f)));
    vector4d<float> v;
    ASSERT_TRUE(owner.getParameter(F4, 0, v));
    EXPECT_EQ(v, vector4d<float>(0.25f, -2.0f, 8.0f, 0.5f));
    ASSERT_TRUE(owner.setParameterCvt(CF, 1, vector4d<float>(1, 2, 3, 4)));
    SColorf c;
    ASSERT_TRUE(owner.getParameter(CF, 1, c));
    EXPECT_TRUE(c.equals(SColorf(1, 2, 3, 4), 0.0f));
    // A byte colour also fits a float4 parameter, and goes through the same scale as when it is
    // read as a float colour.
    ASSERT_TRUE(owner.setParameterCvt(F4, 0, SColor(255, 0, 0, 255)));
    ASSERT_TRUE(owner.getParameter(F4, 0, v));
    EXPECT_EQ(v, vector4d<float>(255.0f * bitsToFloat(0x3B808081u), 0, 0,
                                 255.0f * bitsToFloat(0x3B808081u)));
    // Converting calls do not spread a scalar over a vector: one int or float is refused by a
    // float4 parameter.
    EXPECT_FALSE(owner.setParameterCvt(F4, 0, 1));
    EXPECT_FALSE(owner.setParameterCvt(F4, 0, 1.0f));
}

TEST_F(Conversions, AConvertingWriteOfOneValueOfAnArrayWritesThatValueOnly)
{
    const SColorf values[3] = {SColorf(0, 0, 0, 0), SColorf(0.1f, 0.1f, 0.1f, 0.1f),
                               SColorf(0.2f, 0.2f, 0.2f, 0.2f)};
    // A stride of 0 means that the values lie packed one after another.
    ASSERT_TRUE(owner.setParameter(CF, values, 0));
    ASSERT_TRUE(owner.setParameterCvt(CF, 2, SColor(255, 255, 255, 255)));
    SColorf read[3];
    ASSERT_TRUE(owner.getParameter(CF, read, 0));
    // The neighbours are compared with zero tolerance, as a write to element 2 must not touch
    // them. Element 2 gets the default tolerance, because a byte of 255 need not convert to
    // exactly 1.
    EXPECT_TRUE(read[0].equals(values[0], 0.0f));
    EXPECT_TRUE(read[1].equals(values[1], 0.0f));
    EXPECT_TRUE(read[2].equals(SColorf(1, 1, 1, 1)));
}

TEST_F(Conversions, ConvertingArrayWritesConvertEachPackedValue)
{
    const SColor colors[3] = {SColor(255, 0, 0, 0), SColor(0, 255, 0, 0), SColor(0, 0, 255, 0)};
    // With stride 0 the source advances by the size of the caller's type, here SColor, and not by
    // that of the stored SColorf. Stepping by the stored size would miss the second and third
    // colours.
    ASSERT_TRUE(owner.setParameterCvt(CF, colors, 0));
    vector4d<float> read[3];
    ASSERT_TRUE(owner.getParameterCvt(CF, read, 0));
    const float one = 255.0f * bitsToFloat(0x3B808081u);
    EXPECT_EQ(read[0], vector4d<float>(one, 0, 0, 0));
    EXPECT_EQ(read[1], vector4d<float>(0, one, 0, 0));
    EXPECT_EQ(read[2], vector4d<float>(0, 0, one, 0));
}

// Calls the converters on a raw slot rather than on a parameter. The template argument names the
// type stored in the slot, and the value's own type is the one converted from or to.
TEST_F(Conversions, TheElementConvertersOfTheBlock)
{
    // Sixteen bytes hold the largest type stored here, a colour of four floats.
    unsigned char slot[16] = {};
    // 9.5 is cut to 9 on its way into the int slot, and the read turns that 9 back into a float.
    owner.setParameterAt<int>(slot, 9.5f);
    float f = 0;
    CTestOwner::getParameterAt<int>(slot, f);
    EXPECT_EQ(f, 9.0f);
    owner.setParameterAt<SColorf>(slot, SColor(0, 255, 0, 255));
    vector4d<float> v;
    CTestOwner::getParameterAt<SColorf>(slot, v);
    EXPECT_EQ(v.Y, 255.0f * bitsToFloat(0x3B808081u));
    // The slot lies outside the owner's block, yet the writes mark the owner, which is why writing
    // needs an object while reading is static.
    EXPECT_TRUE(owner.dirty());
}

class Refusals : public MaterialParameterAccess {
protected:
    CTestOwner owner{{{"f", ESPVT_FLOAT, 2}, {"i3", ESPVT_INT3, 2}, {"m", ESPVT_FLOAT4X4, 1}}};
};

// Each kind of refusal is tried in turn, and only afterwards are block and masks compared with
// their state at the start, so a single stray write anywhere fails the test.
TEST_F(Refusals, ChangeNothingNotEvenTheMasks)
{
    // The block takes 40 bytes: two floats make 8, two int3 values make 24, and the matrix
    // parameter takes an 8-byte pointer, since the matrix itself is stored outside the block.
    const std::vector<unsigned char> before(owner.getParameterBlock(),
                                            owner.getParameterBlock() + 2 * 4 + 2 * 12 + 8);
    EXPECT_FALSE(owner.setParameter(0, 2, 1.0f));  // element equal to the array size
    EXPECT_FALSE(owner.setParameter(3, 0, 1.0f));  // no such parameter
    EXPECT_FALSE(owner.setParameter(0xFFFF, 0, 1.0f));
    EXPECT_FALSE(owner.setParameter(0, 0, 1));  // int on a float parameter, typed
    EXPECT_FALSE(owner.setParameterElement<float>(1, 0, 0, 1.0f));  // float component of int3
    EXPECT_FALSE(owner.setParameterElement<int>(1, 0, 3, 1));       // component past int3
    EXPECT_FALSE(owner.setParameterElement<int>(1, 2, 0, 1));       // element past the array
    // The matrix parameter holds one value, so element 1 is already past its end.
    EXPECT_FALSE(owner.setParameter(2, 1, Matrix()));
    EXPECT_FALSE(owner.setParameter(0, Matrix()));
    const float values[2] = {1, 2};
    // The value type given at run time has to agree with the parameter too: float data is refused
    // by an int3 array.
    EXPECT_FALSE(owner.setParameter(1, ESPVT_FLOAT, values, 0));
    EXPECT_FALSE(owner.setParameter(7, values, 0));
    EXPECT_EQ(std::vector<unsigned char>(owner.getParameterBlock(),
                                         owner.getParameterBlock() + before.size()),
              before);
    EXPECT_FALSE(owner.dirty());
    // A refused read leaves the caller's variable as it was, so a caller may preset a default.
    float out = 5;
    EXPECT_FALSE(owner.getParameter(0, 2, out));
    EXPECT_EQ(out, 5);
}

class ChangeDetection : public MaterialParameterAccess {
protected:
    // The tests below address these parameters by position, from 0 for the float array to 6 for
    // the light, so a new one belongs at the end.
    CTestOwner owner{{{"f", ESPVT_FLOAT, 3},
                      {"cf", ESPVT_COLORF, 1},
                      {"t", ESPVT_SAMPLER2D, 1},
                      {"m", ESPVT_FLOAT4X4, 1},
                      {"v3", ESPVT_FLOAT3, 1},
                      {"c", ESPVT_COLOR, 1},
                      {"l", ESPVT_LIGHT, 1}}};
};

TEST_F(ChangeDetection, EqualValuesLeaveTheMasksClear)
{
    // A new block is zeroed, so writing 0 succeeds without counting as a change.
    EXPECT_TRUE(owner.setParameter(0, 1, 0.0f));
    EXPECT_FALSE(owner.dirty());
    EXPECT_TRUE(owner.setParameter(0, 1, 2.0f));
    // A change sets all eight bits of both masks at once, and they stay set until cleared.
    EXPECT_EQ(owner.parametersDirty, 0xFF);
    EXPECT_EQ(owner.hashDirty, 0xFF);
    owner.clearDirty();
    EXPECT_TRUE(owner.setParameter(0, 1, 2.0f));
    EXPECT_FALSE(owner.dirty());
    EXPECT_TRUE(owner.setParameter(0, 1, -0.0f));  // equal as floats to 0? no: to 2, a change
    EXPECT_TRUE(owner.dirty());
    owner.clearDirty();
    // Values are compared as floats and not as bytes: the two zeros differ in their sign bit but
    // count as equal.
    EXPECT_TRUE(owner.setParameter(0, 1, 0.0f));  // -0.0 == 0.0
    EXPECT_FALSE(owner.dirty());
    // Vectors and converted colours are compared as well, and zeros match the untouched block in
    // both.
    EXPECT_TRUE(owner.setParameter(4, 0, vector3d<float>(0, 0, 0)));
    EXPECT_TRUE(owner.setParameterCvt(5, 0, SColorf(0, 0, 0, 0)));
    EXPECT_FALSE(owner.dirty());
}

TEST_F(ChangeDetection, FloatColoursWithinAMillionthAreEqualButStored)
{
    ASSERT_TRUE(owner.setParameter(1, 0, SColorf(0.5f, 0.5f, 0.5f, 0.5f)));
    owner.clearDirty();
    // Red and blue move by 0.0000005, below the tolerance of a millionth, so the masks stay clear.
    ASSERT_TRUE(owner.setParameter(1, 0, SColorf(0.5000005f, 0.5f, 0.4999995f, 0.5f)));
    EXPECT_FALSE(owner.dirty());
    SColorf stored;
    // The new value is stored even so; clear masks do not prove that the block is unchanged to the
    // bit.
    ASSERT_TRUE(owner.getParameter(1, 0, stored));
    EXPECT_EQ(stored.r, 0.5000005f);
    // Alpha alone moves by 0.002, which is enough to count as a change of the whole colour.
    ASSERT_TRUE(owner.setParameter(1, 0, SColorf(0.5f, 0.5f, 0.5f, 0.502f)));
    EXPECT_TRUE(owner.dirty());
}

TEST_F(ChangeDetection, ANaNAlwaysCountsAsAChange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(owner.setParameter(0, 0, nan));
    owner.clearDirty();
    // NaN is unequal to itself, so storing it again marks the owner each time.
    ASSERT_TRUE(owner.setParameter(0, 0, nan));
    EXPECT_TRUE(owner.dirty());
}

// These writes skip the comparison that single values get. Zeros over a zeroed array, and an
// identity over an empty matrix slot, still set the masks.
TEST_F(ChangeDetection, WholeArrayAndMatrixWritesAlwaysSetTheMasks)
{
    const float zeros[3] = {0, 0, 0};
    ASSERT_TRUE(owner.setParameter(0, zeros, 0));
    EXPECT_EQ(owner.parametersDirty, 0xFF);
    owner.clearDirty();
    ASSERT_TRUE(owner.setParameterCvt(0, zeros, 0));
    EXPECT_TRUE(owner.dirty());
    owner.clearDirty();
    ASSERT_TRUE(owner.setParameter(3, Matrix()));
    EXPECT_TRUE(owner.dirty());
    owner.clearDirty();
    ASSERT_TRUE(owner.setParameter(3, &core::IdentityMatrix, 0));
    EXPECT_TRUE(owner.dirty());
}

TEST_F(ChangeDetection, TheSameTextureOrLightAgainChangesNeitherCountNorMasks)
{
    const TexturePtr texture = makeTexture();
    const LightPtr light = makeLight();
    ASSERT_TRUE(owner.setParameter(2, 0, texture));
    ASSERT_TRUE(owner.setParameter(6, 0, light));
    // One reference belongs to the local pointer and one to the owner's block.
    EXPECT_EQ(texture->getReferenceCount(), 2);
    EXPECT_EQ(light->getReferenceCount(), 2);
    owner.clearDirty();
    // Storing the reference already held must not add a count, or the object would outlive its
    // last user.
    ASSERT_TRUE(owner.setParameter(2, 0, texture));
    ASSERT_TRUE(owner.setParameterCvt(6, 0, light));
    EXPECT_EQ(texture->getReferenceCount(), 2);
    EXPECT_EQ(light->getReferenceCount(), 2);
    EXPECT_FALSE(owner.dirty());
    // Writing null is a valid change that releases the owner's reference, which brings the count
    // back to 1.
    ASSERT_TRUE(owner.setParameter(2, 0, TexturePtr()));
    EXPECT_EQ(texture->getReferenceCount(), 1);
    EXPECT_TRUE(owner.dirty());
    // Starts with a texture of its own, so that the null afterwards can only come from the read.
    TexturePtr read = makeTexture();
    ASSERT_TRUE(owner.getParameter(2, 0, read));
    EXPECT_EQ(read, nullptr);
}

TEST_F(ChangeDetection, AComponentWriteComparesTheComponent)
{
    // The arguments are parameter, element, component and value, so this writes the only component
    // of the third float, which is 0 already.
    ASSERT_TRUE(owner.setParameterElement<float>(0, 2, 0, 0.0f));
    EXPECT_FALSE(owner.dirty());
    // A byte colour is addressed by channel in bytes; component 3 is alpha, as the read below
    // shows.
    ASSERT_TRUE(owner.setParameterElement<unsigned char>(5, 0, 3, 200));
    EXPECT_TRUE(owner.dirty());
    SColor c;
    ASSERT_TRUE(owner.getParameter(5, 0, c));
    EXPECT_EQ(c, SColor(0, 0, 0, 200));
}

class Components : public MaterialParameterAccess {
protected:
    CTestOwner owner{{{"m", ESPVT_FLOAT4X4, 1}, {"i3", ESPVT_INT3, 2}, {"i", ESPVT_INT, 1}}};
};

// An empty matrix slot stands for identity and owns no memory. Changing one component therefore
// has to allocate a matrix, fill it with identity and only then write, or the other fifteen
// components would be undefined.
TEST_F(Components, AMatrixComponentOnAnEmptySlotStartsFromAnIdentityCopy)
{
    const testsupport::TalvekAllocScope allocations;
    ASSERT_TRUE(owner.setParameterElement<float>(0, 0, 5, 2.0f));
    // Exactly one matrix is allocated, and its bytes stay in use because the owner now holds it.
    EXPECT_EQ(allocations.allocationsSince(), 1);
    EXPECT_EQ(allocations.leakedBytes(), static_cast<long long>(sizeof(Matrix)));
    Matrix m;
    ASSERT_TRUE(owner.getParameter(0, m));
    // The identity flag has to be cleared by a component write; a flag left set would declare the
    // changed matrix to be identity.
    EXPECT_FALSE(m.getIdentityFlag());
    // Indices 0, 5, 10 and 15 form the diagonal. Index 5 holds the written 2 and the other three
    // keep their 1.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], i == 5 ? 2.0f : (i % 5 == 0 ? 1.0f : 0.0f)) << i;
    EXPECT_TRUE(owner.dirty());
    // Dropping the parameters gives the matrix back, which leaves no block allocated since the
    // scope began.
    owner.dropParameters();
    EXPECT_EQ(allocations.leakedBlocks(), 0);
}

TEST_F(Components, IntComponentsOfAnArray)
{
    // Sets the third component of the second int3, and the read checks that the five other
    // integers stay 0.
    ASSERT_TRUE(owner.setParameterElement<int>(1, 1, 2, 7));
    vector3d<int> values[2];
    ASSERT_TRUE(owner.getParameter(1, values, 0));
    EXPECT_EQ(values[0], vector3d<int>(0, 0, 0));
    EXPECT_EQ(values[1], vector3d<int>(0, 0, 7));
    // Component access never converts: the component type has to be the parameter's own, and float
    // and byte are both refused by an int.
    EXPECT_FALSE(owner.setParameterElement<float>(2, 0, 0, 1.0f));
    EXPECT_FALSE(owner.setParameterElement<unsigned char>(2, 0, 0, 1));
}

class RunTimeTypes : public MaterialParameterAccess {};

// The data pointer is untyped here, so the value type alone decides how the bytes behind it are
// read. Both strings have one mark for each value type, in enum order. Byte, the two smaller
// matrices, the rectangle sampler and the texture bias are refused, although the typed calls do
// accept a texture for a rectangle sampler.
TEST_F(RunTimeTypes, EachValueTypeSelectsItsKind)
{
    CTestOwner owner(oneOfEachValueType());
    // Data big enough for two values of any kind; references as handles.
    const TexturePtr textures[2] = {makeTexture(), makeTexture()};
    const LightPtr lights[2] = {makeLight(), makeLight()};
    const Matrix matrices[2] = {Matrix(), Matrix()};
    // Zeroed storage for two values of the largest plain type, aligned so that it may be read as
    // any of them.
    alignas(16) unsigned char plain[2 * sizeof(SColorf)] = {};
    std::string single;
    std::string arrays;
    for (int v = 0; v < ESPVT_COUNT; ++v) {
        const auto type = static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(v);
        // Matrices, textures and lights must not be read from the plain bytes, as those hold no
        // such objects; the branches below choose real ones instead.
        const void* data = plain;
        if (v == ESPVT_FLOAT4X4)
            data = matrices;
        else if (v >= ESPVT_SAMPLER1D && v <= ESPVT_SAMPLER_RECT)
            data = textures;
        else if (v == ESPVT_LIGHT)
            data = lights;
        // Stores the first value of the data into element 1; the array write that follows replaces
        // it and fills both elements.
        single += owner.setParameter(static_cast<unsigned short>(v), 1, type, data) ? '+' : '.';
        arrays += owner.setParameterCvt(static_cast<unsigned short>(v), type, data, 0) ? '+' : '.';
    }
    //                   0    5    10   15   20
    EXPECT_EQ(single, ".++++++++..+++++.+++.");
    EXPECT_EQ(arrays, ".++++++++..+++++.+++.");
    // Four sampler parameters hold both textures now.
    EXPECT_EQ(textures[0]->getReferenceCount(), 5);
    // The local pointer and the second element of the light parameter hold one reference each.
    EXPECT_EQ(lights[1]->getReferenceCount(), 2);

    // A value type that names a different kind than the parameter's is refused.
    EXPECT_FALSE(owner.setParameter(ESPVT_FLOAT, 0, ESPVT_INT2, plain));
    // The converting call takes int data for a float parameter, in line with the table of kinds
    // above.
    EXPECT_TRUE(owner.setParameterCvt(ESPVT_FLOAT, 0, ESPVT_INT, plain));
}

TEST_F(RunTimeTypes, ReadsFillTheCallersValues)
{
    CTestOwner owner({{"f2", ESPVT_FLOAT2, 2}, {"t", ESPVT_SAMPLER3D, 1}});
    const vector2d<float> values[2] = {vector2d<float>(1, 2), vector2d<float>(3, 4)};
    // The same run-time type has to be given for writing and reading; stride 0 again means packed
    // values.
    ASSERT_TRUE(owner.setParameter(0, ESPVT_FLOAT2, values, 0));
    vector2d<float> read[2];
    ASSERT_TRUE(owner.getParameter(0, ESPVT_FLOAT2, read, 0));
    EXPECT_EQ(read[1], vector2d<float>(3, 4));
    vector2d<float> one;
    ASSERT_TRUE(owner.getParameterCvt(0, 0, ESPVT_FLOAT2, &one));
    EXPECT_EQ(one, vector2d<float>(1, 2));
    const TexturePtr texture = makeTexture();
    // For a sampler the data is the address of a reference-counted pointer, not of the texture
    // itself.
    ASSERT_TRUE(owner.setParameter(1, 0, ESPVT_SAMPLER3D, &texture));
    TexturePtr readTexture;
    ASSERT_TRUE(owner.getParameter(1, 0, ESPVT_SAMPLER3D, &readTexture));
    EXPECT_EQ(readTexture, texture);
    // Three references: the local pointer, the owner's block and the pointer filled by the read.
    EXPECT_EQ(texture->getReferenceCount(), 3);
    // Both types are samplers, but the run-time form still refuses the rectangle one.
    EXPECT_FALSE(owner.getParameter(1, 0, ESPVT_SAMPLER_RECT, &readTexture));
}

class Strides : public MaterialParameterAccess {};

TEST_F(Strides, ValuesAreTakenAndGivenAtTheCallersStride)
{
    // Interleaved records; the float sits at an odd offset, so it is only ever copied as bytes.
    struct SRecord {
        // The one-byte tag puts the float bytes at offset 1 of each record.
        unsigned char tag;
        unsigned char value[4];
        TexturePtr texture;
    };
    // Inside the block the single byte comes first, so source and destination are both unaligned
    // for the floats.
    CTestOwner owner({{"u", ESPVT_UBYTE, 1},  // shifts everything after it off alignment
                      {"f", ESPVT_FLOAT, 3},
                      {"t", ESPVT_SAMPLER2D, 3}});
    SRecord records[3];
    for (int i = 0; i < 3; ++i) {
        const float value = 1.5f * (i + 1);
        std::memcpy(records[i].value, &value, sizeof(value));
        records[i].texture = makeTexture();
    }
    // This pointer is not aligned for a float. It only carries the address and the type into the
    // call and must not be dereferenced here.
    const float* firstValue = reinterpret_cast<const float*>(records[0].value);
    // The stride is the distance in bytes from one value to the next, here a whole record, so tag
    // and texture are skipped.
    ASSERT_TRUE(owner.setParameter(1, firstValue, static_cast<int>(sizeof(SRecord))));
    ASSERT_TRUE(owner.setParameter(2, &records[0].texture, static_cast<int>(sizeof(SRecord))));
    float packed[3];
    ASSERT_TRUE(owner.getParameter(1, packed, 0));
    EXPECT_EQ(std::vector<float>(packed, packed + 3), (std::vector<float>{1.5f, 3.0f, 4.5f}));
    TexturePtr textures[3];
    // Written with the record stride but read packed: the two strides are independent of each
    // other.
    ASSERT_TRUE(owner.getParameter(2, textures, 0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(textures[i], records[i].texture);
        // The record, the owner's block and the array just read hold one reference each.
        EXPECT_EQ(records[i].texture->getReferenceCount(), 3);
    }
    // Writes the byte right before the float array, then reads a float to show that the write did
    // not spill over.
    ASSERT_TRUE(owner.setParameterElement<unsigned char>(0, 0, 0, 9));
    float second = 0;
    ASSERT_TRUE(owner.getParameter(1, 1, second));
    EXPECT_EQ(second, 3.0f);
}

TEST_F(Strides, MatrixArraysPackAtTheRecordSize)
{
    CTestOwner owner({{"m", ESPVT_FLOAT4X4, 2}});
    Matrix values[2];
    values[1].setTranslation(core::vector3d<float>(1, 2, 3));
    ASSERT_TRUE(owner.setParameter(0, values, 0));
    // An identity matrix is kept as a null slot, while the translated one needs a matrix of its
    // own.
    EXPECT_EQ(owner.slotPointer(0, 0), nullptr);
    EXPECT_NE(owner.slotPointer(0, 1), nullptr);
    Matrix read[2];
    // Spoils the destination first, so that reading the empty slot has to write a full identity,
    // flag included, and cannot simply leave the caller's matrix alone.
    read[0][0] = 9.0f;
    ASSERT_TRUE(owner.getParameterCvt(0, read, 0));
    EXPECT_TRUE(read[0].getIdentityFlag());
    EXPECT_EQ(read[0], core::IdentityMatrix);
    EXPECT_EQ(read[1], values[1]);
}

}  // namespace
