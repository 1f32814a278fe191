#include "talvek/core/fast_atof.h"
#include "testsupport/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

using talvek::core::fast_atof_move;

namespace {

struct ParseCase {
    const char* text;
    float value;
    int consumed;  // characters taken
};

const ParseCase kCases[] = {
    {"", 0.0f, 0},
    {"0", 0.0f, 1},
    {"123", 123.0f, 3},
    {"-0.25", -0.25f, 5},
    {"2.5e2", 250.0f, 5},
    {"1.5e-2", 0.015f, 6},
    {"2e2", 2.0f, 1},     // an exponent needs a fraction part before it
    {"1.5E2", 1.5f, 3},   // uppercase E is no exponent
    {"5.", 5.0f, 2},      // an empty fraction scales to 0
    {"5.e2", 500.0f, 4},  // ... but still allows an exponent
    {".5", 0.5f, 2},
    {"-.5", -0.5f, 3},
    {"1.5e", 1.5f, 4},  // exponent without digits multiplies by 1
    {"1.5e-", 1.5f, 5},
    {"3.40282e+38", 3.40282e38f, 11},  // the exponent form default output streams print
    {"1.5e+", 1.5f, 5},
    {"-", -0.0f, 1},
    {"--1", -0.0f, 1},
    {"+1", 0.0f, 0},    // no plus sign
    {" 2.5", 0.0f, 0},  // no leading white space
    {"abc", 0.0f, 0},
    {"1,5", 1.0f, 1},  // a comma is never a decimal separator
    {"12.34abc", 12.34f, 5},
    {"3.14159 2", 3.14159f, 7},
    {"4294967295", 4294967295.0f, 10},
    {"4294967296", 0.0f, 10},  // the accumulator wraps past 2^32
    {"4294967297.5", 1.5f, 12},
    {"0.000000000000001", 1e-15f, 17},   // last entry of the scale table
    {"0.0000000000000001", 1e-16f, 18},  // longer fractions keep scaling
    {"0.00000000000000000001", 1e-20f, 22},
    {"1.0e38", 1e38f, 6},
    {"-1.0e-3x", -0.001f, 7},
};

}  // namespace

TEST(FastAtof, FollowsTheEngineGrammar)
{
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        float out = 42.0f;
        const char* end = fast_atof_move(c.text, out);
        EXPECT_EQ(end - c.text, c.consumed);
        EXPECT_FLOAT_EQ(out, c.value);
        EXPECT_EQ(std::signbit(out), std::signbit(c.value));
    }
}

TEST(FastAtof, HugeExponentOverflowsToInfinity)
{
    float out = 0.0f;
    fast_atof_move("1.0e99", out);
    EXPECT_EQ(out, std::numeric_limits<float>::infinity());
    fast_atof_move("-1.0e99", out);
    EXPECT_EQ(out, -std::numeric_limits<float>::infinity());
}

// Short decimals must come out as close as the C library's own correctly rounded parse.
TEST(FastAtof, AgreesWithStrtofOnShortDecimals)
{
    locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    ASSERT_NE(cLocale, nullptr);
    char text[32];
    for (int whole = 0; whole < 1000; whole += 37) {
        for (int fraction = 0; fraction < 10000; fraction += 7) {
            std::snprintf(text, sizeof text, "-%d.%04d", whole, fraction);
            float out = 0.0f;
            fast_atof_move(text, out);
            const float reference = strtof_l(text, nullptr, cLocale);
            ASSERT_NEAR(out, reference, std::fabs(reference) * 2e-7f + 1e-7f) << text;
        }
    }
    freelocale(cLocale);
}

TEST(FastAtof, IgnoresACommaDecimalLocale)
{
    REQUIRE_COMMA_LOCALE(locale);
    float out = 0.0f;
    const char* text = "2.5e1";
    EXPECT_EQ(fast_atof_move(text, out), text + 5);
    EXPECT_FLOAT_EQ(out, 25.0f);
    text = "2,5";
    EXPECT_EQ(fast_atof_move(text, out), text + 1);
    EXPECT_FLOAT_EQ(out, 2.0f);
}
