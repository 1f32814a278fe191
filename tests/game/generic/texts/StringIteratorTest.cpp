/*
 * Checks the walk over text of 8-bit or 16-bit units, chosen by a leading mark of two bytes or by
 * force. One table of cases compares step and units, and the static helpers are then tried on
 * marked, plain and null text.
 */
#include "generic/texts/StringIterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StringIteratorTest, UnitsStepsAndHelpers)
{
    struct Case {
        const char* what;
        std::string text;
        bool force;
        int step;
        std::vector<int> units;  // up to the first 0
    };
    const Case cases[] = {
        {"8-bit", "A\xe9z", false, 1, {'A', 0xE9, 'z'}},
        {"marked 16-bit",
         std::string("\xff\xfe"
                     "A\0\x01\x04",
                     6),
         false,
         2,
         {'A', 0x0401}},
        {"forced", std::string("B\0C\0", 4), true, 2, {'B', 'C'}},
        {"high byte 2",
         std::string("\xff\xfe"
                     "\xe9\x02"
                     "x\x03",
                     6),
         false,
         2,
         {0xE9, 0x0378}},
        {"empty", "", false, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A 16-bit text ends with a zero unit of two bytes, while c_str() adds only one.
        const std::string text = c.text + std::string(2, '\0');
        StringIterator it(text.c_str(), c.force);
        EXPECT_EQ(it.GetStep(), c.step);
        std::vector<int> units;
        for (; *it != 0; it++)
            units.push_back(*it);
        EXPECT_EQ(units, c.units);
        // The helpers take no force flag, so they could not tell the forced text from 8-bit text.
        if (!c.force) {
            EXPECT_EQ(StringIterator::Length(text.c_str()), static_cast<int>(c.units.size()));
            EXPECT_EQ(StringIterator::IsUnicode(text.c_str()), c.step == 2);
        }
    }
    char marked[] = "\xff\xfeH\0i\0\0";
    EXPECT_EQ(StringIterator::Start(marked), marked + 2);
    EXPECT_EQ(StringIterator::Start("plain"), std::string("plain"));
    // The mark takes bytes 0 and 1 and 'H' bytes 2 and 3, so 'i' starts at 4.
    EXPECT_EQ(StringIterator::StrChr(marked, 'i'), marked + 4);
    EXPECT_EQ(StringIterator::StrChr(marked, 'x'), nullptr);
    char plain[] = "abc";
    EXPECT_EQ(StringIterator::StrChr(plain, 'c'), plain + 2);
    EXPECT_EQ(StringIterator::Length(nullptr), 0);
}

}  // namespace
