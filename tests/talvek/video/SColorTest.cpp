/*
 * Checks a colour packed into four bytes and its counterpart in floats: memory order, the ARGB
 * word form, interpolation, conversion both ways and comparison. The packed form keeps red in the
 * lowest byte, so red and blue change places on the way to an ARGB word. Going from floats back to
 * bytes scales by 255 and truncates, and values out of range or not finite have fixed results that
 * the cases spell out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <type_traits>

#include "talvek/video/SColor.h"

using talvek::video::SColor;
using talvek::video::SColorf;

namespace {

TEST(SColor, MemoryOrderIsRedGreenBlueAlpha)
{
    const SColor c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.color, 0x44332211u);
    unsigned char bytes[4];
    std::memcpy(bytes, &c, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x33);
    EXPECT_EQ(bytes[3], 0x44);
    EXPECT_EQ(c.getRed(), 0x11u);
    EXPECT_EQ(c.getGreen(), 0x22u);
    EXPECT_EQ(c.getBlue(), 0x33u);
    EXPECT_EQ(c.getAlpha(), 0x44u);
    // This is what makes the memcpy above well defined.
    EXPECT_TRUE(std::is_trivially_copyable<SColor>::value);
}

TEST(SColor, DefaultIsAllZeroAndChannelSettersTouchOneByte)
{
    SColor c;
    EXPECT_EQ(c.color, 0u);
    c.setRed(0x1FF);  // modulo 256
    c.setGreen(2);
    c.setBlue(3);
    c.setAlpha(4);
    EXPECT_EQ(c.color, 0x040302FFu);
    c.setGreen(0xAB);
    EXPECT_EQ(c.color, 0x0403ABFFu);
    c.set(1, 2, 3, 4);
    EXPECT_EQ(c, SColor(0x04030201u));
    EXPECT_NE(c, SColor(1, 2, 3, 5));
}

TEST(SColor, ArgbWordForm)
{
    const SColor opaqueRed(255, 0, 0, 255);
    EXPECT_EQ(opaqueRed.toA8R8G8B8(), 0xFFFF0000u);
    // The stored word is 0x78563412. Alpha stays on top while red and blue swap, which gives
    // 0x78123456.
    EXPECT_EQ(SColor(0x12, 0x34, 0x56, 0x78).toA8R8G8B8(), 0x78123456u);
    EXPECT_EQ(SColor::fromA8R8G8B8(0x78123456u), SColor(0x12, 0x34, 0x56, 0x78));
    EXPECT_EQ(SColor::fromA8R8G8B8(0x80FF0000u), SColor(255, 0, 0, 128));
}

struct SInterpolationCase {
    SColor a, b;
    float f;
    SColor expected;
};

// The factor is the share of the object itself, not of the argument: 10 and 110 at 0.25 give 2.5 +
// 82.5 = 85. A NaN factor acts like 0 and gives the argument.
TEST(SColor, GetInterpolatedWeighsThisByF)
{
    const SColor white(255, 255, 255, 255);
    const SColor black(0, 0, 0, 0);
    const SInterpolationCase cases[] = {
        {white, black, 1.0f, white},
        {white, black, 0.0f, black},
        {white, black, 0.5f, SColor(127, 127, 127, 127)},  // 127.5 truncated
        {SColor(10, 20, 30, 40), SColor(110, 120, 130, 140), 0.25f, SColor(85, 95, 105, 115)},
        {white, black, 2.0f, white},   // f clamped to 1
        {white, black, -3.0f, black},  // f clamped to 0
        {white, black, std::numeric_limits<float>::quiet_NaN(), black},
        {SColor(200, 0, 255, 1), SColor(0, 200, 255, 3), 0.75f, SColor(150, 50, 255, 1)},
    };
    for (const SInterpolationCase& c : cases) {
        EXPECT_EQ(c.a.getInterpolated(c.b, c.f).color, c.expected.color) << "f " << c.f;
    }
}

TEST(SColorf, FromColorDividesEachByteBy255)
{
    const SColorf c(SColor(255, 0, 128, 51));
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.0f);
    EXPECT_FLOAT_EQ(c.b, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 0.2f);
    const SColorf d;
    EXPECT_EQ(d.r, 0.0f);
    EXPECT_EQ(d.g, 0.0f);
    EXPECT_EQ(d.b, 0.0f);
    EXPECT_EQ(d.a, 1.0f);
}

TEST(SColorf, ToColorTruncatesAndKeepsTheLowByte)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(SColorf(1.0f, 0.5f, 0.0f, 1.0f).toSColor(), SColor(255, 127, 0, 255));
    // Truncation, not rounding: 0.999 × 255 is 254.7 and gives 254, 0.0039 × 255 is 0.99 and gives
    // 0, and 0.004 × 255 is 1.02 and gives 1.
    EXPECT_EQ(SColorf(0.999f, 0.0039f, 0.004f, 0.2f).toSColor(), SColor(254, 0, 1, 51));
    // 1.5 × 255 = 382, whose low byte is 126.
    EXPECT_EQ(SColorf(1.5f, 2.0f, -0.5f, -inf).toSColor(), SColor(126, 254, 0, 0));
    // C++ leaves the conversion of such floats to an integer undefined, so the 0 has to come from
    // an explicit check before the cast.
    EXPECT_EQ(SColorf(nan, inf, 1e30f, 1.0f).toSColor(), SColor(0, 0, 0, 255));
    // Every byte survives the round trip through floats.
    for (unsigned v = 0; v < 256; ++v) {
        const SColor c(v, 255 - v, v ^ 0x5A, v);
        ASSERT_EQ(SColorf(c).toSColor(), c) << v;
    }
}

TEST(SColorf, EqualsWithinTolerance)
{
    const SColorf c(0.5f, 0.25f, 0.125f, 1.0f);
    EXPECT_TRUE(c.equals(c));
    // Off by 0.0000005, which the default tolerance accepts. The next case is off by 0.00001 and
    // is refused.
    EXPECT_TRUE(c.equals(SColorf(0.5f + 0.0000005f, 0.25f, 0.125f, 1.0f)));
    EXPECT_FALSE(c.equals(SColorf(0.5f, 0.25f, 0.125f, 1.00001f)));
    EXPECT_FALSE(c.equals(SColorf(0.5f, 0.2501f, 0.125f, 1.0f)));
    EXPECT_TRUE(c.equals(SColorf(0.5f, 0.2501f, 0.125f, 1.0f), 0.001f));
    const SColorf nan(std::numeric_limits<float>::quiet_NaN(), 0.25f, 0.125f, 1.0f);
    // Comparisons with NaN are false, so such a colour does not even equal itself.
    EXPECT_FALSE(nan.equals(nan));
}

}  // namespace
