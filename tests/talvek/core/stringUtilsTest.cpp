/*
 * Checks the conversions between 8-bit and 16-bit strings, the comparison of 16-bit strings and
 * the random text generator. Widening sign-extends a byte and narrowing keeps the low byte, so a
 * trip through both restores it. narrowName is the stricter form, which reports failure and leaves
 * its output alone. The random text depends on the shared lrand48 state, so the tests seed it
 * before each draw they compare.
 */
#include "talvek/core/stringUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "testsupport/talvek/TestTalvekAlloc.h"

using talvek::WCSCMP;
using talvek::core::narrowName;
using talvek::core::randomString;
using talvek::core::stringc;
using talvek::core::stringc2stringw;
using talvek::core::stringw;
using talvek::core::stringw2stringc;

namespace {

TEST(stringUtilsTest, WideningSignExtendsEachByte)
{
    const stringw wide = stringc2stringw("a\xE9\x7F\x80z");
    ASSERT_EQ(wide.size(), 5u);
    EXPECT_EQ(wide[0], u'a');
    // 0xE9 as a signed byte is -23, which becomes 0xFFE9 in 16 bits; 0x7F has its top bit clear
    // and stays 0x007F.
    EXPECT_EQ(wide[1], char16_t(0xFFE9));
    EXPECT_EQ(wide[2], char16_t(0x007F));
    EXPECT_EQ(wide[3], char16_t(0xFF80));
    EXPECT_EQ(wide[4], u'z');
    EXPECT_TRUE(stringc2stringw(nullptr).empty());
    EXPECT_TRUE(stringc2stringw("").empty());
}

TEST(stringUtilsTest, NarrowingKeepsTheLowByte)
{
    // The high byte is dropped whatever it holds: 0x0141 becomes 0x41 and 0x20AC becomes 0xAC.
    const char16_t wide[] = {u'H', 0xFFE9, 0x0141, 0x20AC, u'!', 0};
    const stringc narrow = stringw2stringc(wide);
    EXPECT_EQ(narrow, stringc("H\xE9\x41\xAC!"));
    EXPECT_TRUE(stringw2stringc(nullptr).empty());
    // Widening then narrowing gives every byte back.
    std::string all;
    // Starts at 1 because a zero byte would end the C string.
    for (int b = 1; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(stringw2stringc(stringc2stringw(all.c_str()).c_str()), stringc(all.c_str()));
}

TEST(stringUtilsTest, NamesNarrowWholeOrNotAtAll)
{
    struct SCase {
        const char* what;
        std::u16string text;
        bool accepted;
        std::string name;
    };
    // What decides is the low byte: 0x0141 passes as 'A', but 0x0100 and 0x6C00 would put a zero
    // in the name and cut it short, so the whole name is refused. An empty name is refused too.
    const SCase cases[] = {
        {"ASCII", u"lit", true, "lit"},
        {"Latin-1", u"caf\u00E9", true, "caf\xE9"},
        {"sign-extended byte", u"caf\uFFE9", true, "caf\xE9"},
        {"low byte not 0", u"\u0141it", true, "Ait"},
        {"empty", u"", false, ""},
        {"U+0100 first", u"\u0100lit", false, ""},
        {"U+0100 inside", u"li\u0100t", false, ""},
        {"U+6C00 first", u"\u6C00it", false, ""},
        {"U+6C00 inside", u"l\u6C00it", false, ""},
        {"U+6C00 last", u"lit\u6C00", false, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        stringc name("untouched");
        EXPECT_EQ(narrowName(c.text.c_str(), name), c.accepted);
        // Built with the explicit size, so a zero inside the name would show as a difference.
        EXPECT_EQ(std::string(name.c_str(), name.size()), c.accepted ? c.name : "untouched");
    }
    stringc name("untouched");
    EXPECT_FALSE(narrowName(nullptr, name));
    EXPECT_EQ(name, "untouched");
}

TEST(stringUtilsTest, ConversionsAllocateThroughTheEngineHooks)
{
    testsupport::TalvekAllocScope scope;
    {
        // The inner block destroys the string before the leak check below.
        const stringw wide = stringc2stringw("a text long enough not to fit in place");
        EXPECT_GT(scope.allocationsSince(), 0);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(stringUtilsTest, WcscmpOrdersByUnsignedUnits)
{
    const struct {
        const char16_t* a;
        const char16_t* b;
        int expected;
    } cases[] = {
        {u"", u"", 0},
        {u"abc", u"abc", 0},
        {u"abc", u"abd", -1},
        {u"abd", u"abc", 1},
        {u"ab", u"abc", -1},
        {u"abc", u"ab", 1},
        {u"", u"a", -1},
        // Units above 0x7FFF order after ASCII, as unsigned values.
        {u"\xFFE9", u"z", 1},
        {u"a\x8000", u"a\x7FFF", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WCSCMP(c.a, c.b), c.expected);
    }
}

TEST(stringUtilsTest, RandomStringDrawsFromTheDigitsAndLetters)
{
    srand48(42);
    const stringc first = randomString(20);
    ASSERT_EQ(first.size(), 20u);
    for (char c : first) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            << c;
    }
    // The C library generator decides: the same seed gives the same text.
    srand48(42);
    EXPECT_EQ(randomString(20), first);
    srand48(42);
    stringc expected;
    const char* alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < 20; ++i) {
        // Expects one lrand48 call per character and this order of the alphabet, where index 10 is
        // 'A' and 36 is 'a'.
        expected.push_back(alphabet[lrand48() % 62]);
    }
    EXPECT_EQ(first, expected);
    EXPECT_TRUE(randomString(0).empty());
    EXPECT_TRUE(randomString(-3).empty());

    std::set<char> seen;
    // About 64 draws per character, continuing from the seed above, so the outcome is repeatable.
    for (char c : randomString(4000)) {
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 62u);
}

}  // namespace
