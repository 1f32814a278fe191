/*
 * Checks how a font wraps text into a table of ints: element 0 holds the number of lines, and each
 * line adds two more, the byte offset where it ends and its width. Three tests collect cases and
 * the font's answers in two lists kept in step and hand both to a model for comparison. The others
 * compare with fixed numbers, sums of glyph advances or a freshly made font. Each test builds its
 * own screen from the sample font data and takes its fonts from there, and the tables it passes in
 * are longer than the font may fill.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FontMeasureTestSupport.h"
#include "generic/texts/CFont.h"

namespace {

using fonttest::FontData;
using fonttest::FontScreen;
using fonttest::FontSetup;

// Fills the elements no wrap has written yet. A wrap that wrote this very value would pass for
// untouched, so it is one that no offset can take.
constexpr int kGuard = -7;

// A wrap table with room behind it, so that a write past its 200 ints shows.
struct GuardedTable {
    // The eight elements behind the table are filled like the rest, so one check covers both the
    // unused tail and a write past the end.
    GuardedTable() { values.assign(CFont::WRAP_TABLE_SIZE + 8, kGuard); }
    int* data() { return values.data(); }
    // Element 0 and the lines it counts, as the model prints them.
    std::string text() const
    {
        std::string out = std::to_string(values[0]);
        // A count of n lines reaches to element 2n, so {2, 4, 30, 7, 30} prints as "2 4 30 7 30".
        // The second bound keeps a wrong count from reading beyond the table.
        for (int k = 1; k <= 2 * values[0] && k < CFont::WRAP_TABLE_SIZE; ++k)
            out += " " + std::to_string(values[size_t(k)]);
        return out;
    }
    // The index given is the last element that may have been written. With 2, everything from
    // element 3 to the end of the guard must still hold the filler.
    bool untouchedAfter(int last) const
    {
        return std::all_of(values.begin() + last + 1, values.end(),
                           [](int v) { return v == kGuard; });
    }
    std::vector<int> values;
};

// The text goes in as hex digits, so quotes, line breaks and bytes that are not valid UTF-8 need
// no escaping inside the JSON string.
std::string wrapCase(const std::string& text, int maxWidth)
{
    return "{\"op\": \"wrap\", \"text\": \"" + fonttest::hexOf(text) +
           "\", \"max\": " + std::to_string(maxWidth) + "}";
}

std::string repeat(const std::string& piece, int count)
{
    std::string out;
    for (int k = 0; k < count; ++k)
        out += piece;
    return out;
}

// Texts far longer than a table holds or a 16-bit width counts.
const std::vector<std::string>& bigTexts()
{
    // The sizes step just over 16 bits: 65536 letters are one more than 65535, and 21846
    // characters of three bytes make 65538 bytes. The first two texts have far more lines or words
    // than the table has room for.
    static const std::vector<std::string> texts = {
        repeat("x\n", 10000),
        repeat("word ", 10000),
        repeat("a", 65536),
        repeat("\xe4\xb8\xad", 21846),
        repeat("ab", 32768) + " " + repeat("c", 65536),
        repeat(" ", 65536) + "a",
    };
    return texts;
}

const std::vector<FontSetup>& setups()
{
    // The first value is the character spacing, the second is added to the line height, and the
    // last two are the scale. The spacings run through negative, zero and positive values.
    static const std::vector<FontSetup> list = {
        {}, {-2, 6}, {1, 0, true}, {3, -1, false, true}, {-1, 2, true, true, true, 1.5f, 0.75f},
    };
    return list;
}

// Every corpus text at widths from none to wider than any line, on two screens and five
// setups, against the model; the table is written no further than its lines.
TEST(FontWrap, TablesAsTheModelWrapsThem)
{
    const FontData data = fonttest::sampleFont();
    // 40000 lies above 32767, so a maximum squeezed into a signed 16-bit value would turn negative
    // here and wrap differently.
    const std::vector<int> widths = {-5, 0, 1, 15, 40, 64, 100, 180, 1000, 40000};
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{480, 320}, {800, 480}}) {
        SCOPED_TRACE(width);
        FontScreen fonts(data, width, height);
        ASSERT_TRUE(fonts.screen.ready()) << fonts.screen.error();
        std::vector<std::string> cases;
        std::vector<std::string> ours;
        for (const FontSetup& setup : setups()) {
            const auto font = fonts.font(setup);
            // The font case comes before the wraps that use it, since the model measures them with
            // the font it was given last. The answer "font" below fills the matching place, so
            // that both lists keep the same length and order.
            cases.push_back(fonttest::modelFont(data, setup, width, height));
            ours.push_back("font");
            for (const std::string& text : fonttest::kCorpus) {
                for (int maxWidth : widths) {
                    // A new table for each wrap: what a longer text left behind would otherwise
                    // look like a write past the lines of a shorter one.
                    GuardedTable table;
                    font->WrapText_NoTrans(text.c_str(), table.data(), maxWidth);
                    cases.push_back(wrapCase(text, maxWidth));
                    ours.push_back(table.text());
                    // Three lines may use elements 1 to 6, so the check starts at 7. The floor of
                    // 2 is the single line that even an empty text gets.
                    EXPECT_TRUE(table.untouchedAfter(std::max(2, 2 * table.values[0])))
                        << cases.back();
                }
            }
        }
        fonttest::expectModelAnswers(cases, ours);
    }
}

// Wrapping to logical widths: the sizes, the number of lines, and the font's own table.
TEST(FontWrap, WrappedSizesAsTheModelGivesThem)
{
    const FontData data = fonttest::sampleFont();
    // The second screen is 854 wide, so logical and pixel widths differ by a factor that is not
    // whole, and rounding shows.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{480, 320}, {854, 480}}) {
        SCOPED_TRACE(width);
        FontScreen fonts(data, width, height);
        ASSERT_TRUE(fonts.screen.ready()) << fonts.screen.error();
        std::vector<std::string> cases;
        std::vector<std::string> ours;
        for (const FontSetup& setup : setups()) {
            const auto font = fonts.font(setup);
            cases.push_back(fonttest::modelFont(data, setup, width, height));
            ours.push_back("font");
            for (const std::string& text : fonttest::kCorpus) {
                for (int maxWidth : {0, 10, 50, 120, 479}) {
                    int w = 0;
                    int h = 0;
                    font->GetWrappedSize(text.c_str(), &w, &h, maxWidth);
                    int lw = 0;
                    int lh = 0;
                    // Both calls take the same logical maximum, but they report the size in
                    // different units, so the model has to answer with both pairs.
                    font->GetWrappedSize_Scaled(text.c_str(), &lw, &lh, maxWidth);
                    // This is the last call before the comparison that wraps into the font's own
                    // table, so that table must hold exactly these lines.
                    const int lines = font->GetStringWrappedLine(text.c_str(), maxWidth);
                    cases.push_back("{\"op\": \"wrapped\", \"text\": \"" + fonttest::hexOf(text) +
                                    "\", \"max\": " + std::to_string(maxWidth) + "}");
                    ours.push_back(std::to_string(lines) + " " + std::to_string(w) + " " +
                                   std::to_string(h) + " " + std::to_string(lw) + " " +
                                   std::to_string(lh));
                    // The font's own table holds the last wrap.
                    GuardedTable table;
                    // This call takes its maximum in pixels, so the logical width is scaled by
                    // hand and cut to a whole number: on the 854 screen 120 becomes 213.5 and then
                    // 213.
                    font->WrapText_NoTrans(text.c_str(), table.data(),
                                           int(float(maxWidth) * (float(width) / 480.0f)));
                    // The count and two elements for each line are compared. What lies behind them
                    // in the font's own table may stem from an earlier, longer text.
                    EXPECT_TRUE(std::equal(font->GetWrapTable(),
                                           font->GetWrapTable() + 1 + 2 * lines,
                                           table.values.begin()));
                }
            }
        }
        fonttest::expectModelAnswers(cases, ours);
    }
}

TEST(FontWrap, TheWordAfterTheLastFittingSpaceStartsTheNextLine)
{
    const FontData data = fonttest::sampleFont();
    FontScreen fonts(data, 480, 320);
    ASSERT_TRUE(fonts.screen.ready()) << fonts.screen.error();
    const auto font = fonts.font();
    const auto advance = [&](char c) { return font->GetCharAdvance(font->GetModuleByChar(c)); };
    const int a = advance('a');
    const int b = advance('b');
    // Room for "aaa" and one more glyph (or the space).
    const int maxWidth = 3 * a + std::max(b, font->GetSpaceAdvance());
    GuardedTable table;
    font->WrapText_NoTrans("aaa bbb", table.data(), maxWidth);
    // The first line ends at offset 4, behind the space, yet its width of three letters leaves the
    // space out. The second ends at 7, the length of the text.
    EXPECT_EQ(std::vector<int>(table.values.begin(), table.values.begin() + 5),
              (std::vector<int>{2, 4, 3 * a, 7, 3 * b}));

    // A single word wider than the width, without the automatic break: one wider line.
    const std::string word = "Supercalifragilistic";
    int wordWidth = 0;
    for (char c : word)
        wordWidth += advance(c);
    font->WrapText_NoTrans(word.c_str(), table.data(), 20);
    EXPECT_EQ(std::vector<int>(table.values.begin(), table.values.begin() + 3),
              (std::vector<int>{1, int(word.size()), wordWidth}));
    // Shows that the word really passes the maximum of 20. Were it narrower, a single line would
    // prove nothing about breaking.
    EXPECT_GT(wordWidth, 20);
    // Letters never break, even with it.
    font->SetAutoLineBreak(true);
    font->WrapText_NoTrans(word.c_str(), table.data(), 20);
    EXPECT_EQ(table.values[0], 1);
}

// Characters that may break a line anywhere (neither letters, digits nor symbols): the one that
// passes the width starts the next line and is measured there, so the lines cover the whole text
// and each line's width is that of its own characters.
TEST(FontWrap, TheAutomaticBreakKeepsTheBreakingCharacterOnTheNextLine)
{
    const FontData data = fonttest::sampleFont();
    FontScreen fonts(data, 480, 320);
    ASSERT_TRUE(fonts.screen.ready()) << fonts.screen.error();
    const auto font = fonts.font();
    font->SetAutoLineBreak(true);
    const char* const han = "\xE4\xB8\xAD";  // U+4E2D, three bytes
    const int advance = font->GetCharAdvance(font->GetGlyphOfChar(0x4E2D));
    // With an advance of 0 every character would fit on one line and all the expected widths below
    // would be 0.
    ASSERT_GT(advance, 0);
    struct Case {
        int characters;
        int perLine;
    };
    for (const Case& c : {Case{6, 2}, Case{5, 2}, Case{2, 1}, Case{3, 3}}) {
        std::string text;
        for (int k = 0; k < c.characters; ++k)
            text += han;
        GuardedTable table;
        // Room for perLine characters and less than one more.
        font->WrapText_NoTrans(text.c_str(), table.data(), c.perLine * advance + advance / 2);
        // Rounds up, so a started line counts: 5 characters at 2 a line give (5 + 1) / 2 = 3
        // lines.
        const int lines = (c.characters + c.perLine - 1) / c.perLine;
        std::vector<int> expected{lines};
        for (int line = 0; line < lines; ++line) {
            // The last line may be short, hence the cap at the number of characters. For 5
            // characters at 2 a line this runs 2, 4, 5, which gives the byte offsets 6, 12, 15 and
            // widths of 2, 2 and 1 advances.
            const int last = std::min(c.characters, (line + 1) * c.perLine);
            expected.push_back(3 * last);
            expected.push_back((last - line * c.perLine) * advance);
        }
        EXPECT_EQ(std::vector<int>(table.values.begin(), table.values.begin() + 1 + 2 * lines),
                  expected)
            << c.characters << " characters, " << c.perLine << " a line";
    }
}

TEST(FontWrap, EmptyAndNullTexts)
{
    const FontData data = fonttest::sampleFont();
    FontScreen fonts(data, 480, 320);
    ASSERT_TRUE(fonts.screen.ready()) << fonts.screen.error();
    const auto font = fonts.font({1, 3});
    // Text made of nothing but these control marks wraps like an empty one: a single line that
    // ends at offset 0 with no width. A null text fills the table in the same way.
    for (const char* text : {"", "^\r\t^", static_cast<const char*>(nullptr)}) {
        GuardedTable table;
        font->WrapText_NoTrans(text, table.data(), 100);
        EXPECT_EQ(table.text(), "1 0 0");
        EXPECT_TRUE(table.untouchedAfter(2));
    }
    // Without a table there is nothing to fill, and the call has to return without writing or
    // logging.
    font->WrapText_NoTrans("ab", nullptr, 100);
    int w = -1;
    int h = -1;
    font->GetWrappedSize("", &w, &h, 100);
    EXPECT_EQ(w, 0);
    // An empty text is still one line high, and the 3 is the line spacing this font was made with.
    EXPECT_EQ(h, font->GetHeight() + 3);
    EXPECT_EQ(font->GetStringWrappedLine("", 100), 1);
    // Here null and empty part ways: null has no lines and no height, while the empty text above
    // counts as one line.
    EXPECT_EQ(font->GetStringWrappedLine(nullptr, 100), 0);
    font->GetWrappedSize(nullptr, &w, &h, 100);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(fonts.screen.log.texts(), std::vector<std::string>{});
}

// Ten thousand lines keep the table's 99 and say so once; 64 KB words wrap (and overflow their
// 16-bit widths) as the model has it.
TEST(FontWrap, LongTextsStopAt99LinesAndLongWordsWrapAsModelled)
{
    const FontData data = fonttest::sampleFont();
    FontScreen fonts(data, 480, 320);
    ASSERT_TRUE(fonts.screen.ready()) << fonts.screen.error();
    const std::string capped = "CFont::WrapText_NoTrans: more than 99 lines, the rest is dropped";

    std::vector<std::string> cases;
    std::vector<std::string> ours;
    for (const FontSetup& setup : {FontSetup{}, FontSetup{1, 0, false, true}}) {
        const auto font = fonts.font(setup);
        cases.push_back(fonttest::modelFont(data, setup, 480, 320));
        ours.push_back("font");
        for (const std::string& text : bigTexts()) {
            for (int maxWidth : {30, 200}) {
                // The log is emptied before each wrap, so the messages read below belong to this
                // text and width alone.
                fonts.screen.log.clear();
                GuardedTable table;
                font->WrapText_NoTrans(text.c_str(), table.data(), maxWidth);
                cases.push_back(wrapCase(text, maxWidth));
                ours.push_back(table.text());
                // 99 lines fill elements 0 to 198, so the last element of the table stays free
                // even when the lines run out.
                EXPECT_TRUE(table.untouchedAfter(CFont::WRAP_TABLE_SIZE - 2));
                const auto lines = fonts.screen.log.texts();
                // A count of 99 may mean a text that fits exactly or one that was cut, so both a
                // silent log and the message are accepted. With fewer lines nothing may be logged.
                if (table.values[0] == CFont::MAX_WRAP_LINES)
                    EXPECT_TRUE(lines.empty() || lines == (std::vector<std::string>{capped, "\n"}));
                else
                    EXPECT_TRUE(lines.empty());
            }
        }
    }
    fonttest::expectModelAnswers(cases, ours);

    // Exactly 99 lines say nothing; one more is dropped with the line.
    const auto font = fonts.font();
    GuardedTable table;
    fonts.screen.log.clear();
    // 98 pieces with a line break and a last "x" without one make 99 lines, the most that the
    // table takes.
    font->WrapText_NoTrans(repeat("x\n", 98).append("x").c_str(), table.data(), 100);
    EXPECT_EQ(table.values[0], 99);
    EXPECT_TRUE(fonts.screen.log.texts().empty());
    font->WrapText_NoTrans(repeat("x\n", 99).append("x").c_str(), table.data(), 100);
    EXPECT_EQ(table.values[0], 99);
    EXPECT_EQ(table.values[197], 98 * 2 + 1);
    EXPECT_EQ(fonts.screen.log.texts(), (std::vector<std::string>{capped, "\n"}));
    fonts.screen.log.clear();
    font->WrapText_NoTrans(repeat("x\n", 10000).c_str(), table.data(), 100);
    EXPECT_EQ(table.values[0], 99);
    EXPECT_EQ(fonts.screen.log.texts(), (std::vector<std::string>{capped, "\n"}));
    EXPECT_TRUE(table.untouchedAfter(CFont::WRAP_TABLE_SIZE - 2));
}

}  // namespace

// What the font keeps of its measures follows every change: spacing, scale, table and data
// measure as on a font made with them.
TEST(FontWrap, MeasuresFollowChangesOfTheFont)
{
    const FontData data = fonttest::sampleFont();
    // Twice the width plus one changes every glyph, so an advance kept from the old sprite cannot
    // pass for a new one.
    FontData wider = data;
    for (databuild::SpriteModule& module : wider.sprite.modules)
        module.width = int16_t(module.width * 2 + 1);
    // The same codes in another order lead characters to other glyphs; only the first code keeps
    // its place.
    std::reverse(wider.tableCodes.begin() + 1, wider.tableCodes.end());
    FontScreen fonts(data, 480, 320);
    ASSERT_TRUE(fonts.screen.ready()) << fonts.screen.error();
    std::string text;
    for (const std::string& piece : fonttest::kCorpus)
        text += piece + " ";
    const auto font = fonts.font();
    // Compares wrapping, advances and text size of the long-lived font with those of the one
    // passed in, which was made with the settings and never changed its spacing or scale.
    const auto same = [&](CFont& fresh) {
        GuardedTable ours;
        GuardedTable expected;
        font->WrapText_NoTrans(text.c_str(), ours.data(), 150);
        fresh.WrapText_NoTrans(text.c_str(), expected.data(), 150);
        EXPECT_EQ(ours.text(), expected.text());
        EXPECT_EQ(font->GetSpaceAdvance(), fresh.GetSpaceAdvance());
        for (int g = 0; g < fresh.GetGlyphCount(); ++g)
            EXPECT_EQ(font->GetCharAdvance(g), fresh.GetCharAdvance(g)) << g;
        int w = 0;
        int h = 0;
        int freshW = 0;
        int freshH = 0;
        font->GetStringSize(text.c_str(), &w, &h);
        fresh.GetStringSize(text.c_str(), &freshW, &freshH);
        EXPECT_EQ(w, freshW);
        EXPECT_EQ(h, freshH);
    };
    // The font is measured before the first change, so that anything it keeps is already filled
    // and would show if it went stale.
    same(*font);

    font->SetCharSpacing(4);
    same(*fonts.font({4}));
    font->SetScale(1.5f, 0.5f);
    same(*fonts.font({4, 0, false, false, true, 1.5f, 0.5f}));
    // Only the scale goes back. The spacing of 4 set earlier has to survive, as the comparison
    // shows.
    font->ResetScale();
    same(*fonts.font({4}));

    const std::vector<uint8_t> reversed = databuild::buildCharTable(wider.tableCodes);
    font->SetFontTable(reversed.data(), int(reversed.size()));
    {
        auto fresh = fonts.font({4});
        fresh->SetFontTable(reversed.data(), int(reversed.size()));
        same(*fresh);
    }

    // Another sprite in a new root: the old block is gone before the new one loads.
    FileManager::s_mgr->_Unload(font->GetResourceId());
    ASSERT_TRUE(fonts.screen.index(FontScreen::files(wider))) << fonts.screen.error();
    // The id is the same as before, but the new index leads it to the wider sprite. The character
    // table is loaded again as well, and the spacing of 4 still holds afterwards.
    font->Load(fonttest::kSpriteId);
    font->LoadFontTable(fonttest::kTableId);
    same(*fonts.font({4}));
}
