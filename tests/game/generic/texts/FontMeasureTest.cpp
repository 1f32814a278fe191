/*
 * Checks how CFont walks UTF-8 text, classes characters, finds glyphs through its character table
 * and turns glyph measures into string sizes. Small rules are pinned by tables of cases with fixed
 * answers. The walk over the shared corpus and the string sizes are also compared with a Python
 * model: a test collects JSON queries, runs them as one batch and matches the answers by position.
 * Tests that need real glyphs build a FontScreen first, stop if it is not ready, and then load
 * fonts through it, because the sprite and the character table come from its data root.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FontMeasureTestSupport.h"
#include "generic/texts/CFont.h"

namespace {

using fonttest::FontData;
using fonttest::FontScreen;
using fonttest::FontSetup;

// -------------------------------------------------------------------------------------------
// UTF-8 walking

struct CharCase {
    const char* name;
    std::string bytes;
    bool atEnd;  // the terminating zero follows the bytes
    int code;
    int length;  // bytes moved over
};

TEST(FontTextWalk, NextCharDecodesOneSequenceAndNeverPassesTheZero)
{
    // Payload bits are joined without checking that the following bytes are continuations: 0xC3
    // gives 3, 'A' (0x41) gives its low six bits, 1, so the pair decodes to 3 * 64 + 1 = 0xC1. A
    // sequence cut by the zero keeps the bits read so far: 0xE4 0xB8 gives 4 * 64 + 0x38 = 0x138
    // in two bytes.
    const std::vector<CharCase> cases = {
        {"ascii", "A", false, 65, 1},
        {"two bytes", "\xc3\xa9", false, 0xE9, 2},
        {"three bytes", "\xe4\xb8\xad", false, 0x4E2D, 3},
        {"four bytes", "\xf0\x9f\x98\x80", false, 0x1F600, 4},
        {"five bytes", "\xf8\x88\x80\x80\x80", false, 0x200000, 5},
        {"six bytes", "\xfc\x84\x80\x80\x80\x80", false, 0x4000000, 6},
        {"largest six bytes", "\xfd\xbf\xbf\xbf\xbf\xbf", false, 0x7FFFFFFF, 6},
        {"lead 0xFE is a byte", "\xfe\x80", false, 0xFE, 1},
        {"lead 0xFF is a byte", "\xff", false, 0xFF, 1},
        {"stray continuation", "\x80\x80", false, 0x80, 1},
        {"unchecked continuation",
         "\xc3"
         "A",
         false, 0xC1, 2},
        {"two cut by the zero", "\xc3", true, 0x03, 1},
        {"three cut by the zero", "\xe4\xb8", true, 0x138, 2},
        {"six cut by the zero", "\xfc\x84", true, 0x04, 2},
        {"the zero", "", true, 0, 0},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The added 'Z' gives complete sequences a byte that must stay unread. Cut sequences get
        // nothing added, so the terminating zero of the string is the next byte the decoder meets.
        const std::string text = c.atEnd ? c.bytes : c.bytes + "Z";
        const char* p = text.c_str();
        EXPECT_EQ(NextChar(p), c.code);
        // NextChar moves the pointer it is given, so the distance from the start of the text is
        // the number of bytes consumed.
        EXPECT_EQ(p - text.c_str(), c.length);
    }
    // At the zero, again and again: no step.
    const char* end = "";
    EXPECT_EQ(NextChar(end), 0);
    EXPECT_EQ(NextChar(end), 0);
    EXPECT_EQ(*end, '\0');
}

TEST(FontTextWalk, PrevCharStepsBackToTheLeadByte)
{
    struct Back {
        const char* name;
        std::string before;  // bytes before the pointer (after a guard 'g')
        int code;
        int back;
    };
    // The expected step is counted from the end of the text to where the pointer lands, which can
    // be more than the decoded sequence is long. For 0xC3 0xA9 0xA9 the walk goes back three bytes
    // to the lead, yet only the first two form 0xE9.
    const std::vector<Back> cases = {
        {"ascii", "A", 65, 1},
        {"two bytes", "\xc3\xa9", 0xE9, 2},
        {"three bytes", "\xe4\xb8\xad", 0x4E2D, 3},
        {"four bytes", "\xf0\x9f\x98\x80", 0x1F600, 4},
        {"six bytes", "\xfc\x84\x80\x80\x80\x80", 0x4000000, 6},
        // Only five continuation bytes are skipped: the sixth back is decoded as it is.
        {"seven continuations", "\x80\x81\x82\x83\x84\x85\x86", 0x81, 6},
        {"longer than its lead", "\xc3\xa9\xa9", 0xE9, 3},
        {"stray after ascii", "A\xa9", 65, 2},
    };
    for (const Back& c : cases) {
        SCOPED_TRACE(c.name);
        // The guard keeps a step that goes one byte too far inside the string, where it shows up
        // as a wrong code instead of a read before the buffer.
        const std::string text = "g" + c.before;
        const char* p = text.c_str() + text.size();
        const char* end = p;
        EXPECT_EQ(PrevChar(p), c.code);
        EXPECT_EQ(end - p, c.back);
    }
}

TEST(FontTextWalk, ForwardAndBackWalksAgreeOnValidText)
{
    for (const std::string& text : fonttest::kCorpus) {
        // The two directions split such text differently: going forward, 0xC3 takes the space
        // after it as its second byte, while going backward that space is a character of its own.
        if (text == fonttest::kInvalidText)
            continue;  // stray bytes have no lead to step back to
        SCOPED_TRACE(fonttest::hexOf(text));
        std::vector<int> forward;
        const char* p = text.c_str();
        while (*p)
            forward.push_back(NextChar(p));
        std::vector<int> backward;
        // Starts from the terminating zero, where the forward loop left the pointer. Each code is
        // put in front, so the list ends up in reading order and can be compared directly.
        while (p != text.c_str())
            backward.insert(backward.begin(), PrevChar(p));
        EXPECT_EQ(forward, backward);
    }
}

TEST(FontTextWalk, NextCharWalksAsTheModelDecodes)
{
    std::vector<std::string> cases;
    // Texts travel as hex because the corpus holds newlines, quotes, control bytes and invalid
    // UTF-8, which could not stand unescaped in a JSON string.
    for (const std::string& text : fonttest::kCorpus)
        cases.push_back("{\"op\": \"chars\", \"text\": \"" + fonttest::hexOf(text) + "\"}");
    const auto answers = fonttest::modelAnswers(cases);
    // The loop below indexes the answers by corpus position, so a missing answer has to stop the
    // test here.
    ASSERT_EQ(answers.size(), fonttest::kCorpus.size());
    for (size_t k = 0; k < fonttest::kCorpus.size(); ++k) {
        SCOPED_TRACE(fonttest::hexOf(fonttest::kCorpus[k]));
        std::vector<std::string> ours;
        const char* p = fonttest::kCorpus[k].c_str();
        while (*p) {
            // The start must be saved before NextChar moves the pointer. Each character becomes
            // "code:bytes", so 0xC3 0xA9 is written as "233:2".
            const char* start = p;
            const int code = NextChar(p);
            ours.push_back(std::to_string(code) + ":" + std::to_string(p - start));
        }
        // An empty text yields no characters, and the model answers it with a single "-" instead
        // of an empty line.
        if (ours.empty())
            ours.push_back("-");
        EXPECT_EQ(ours, answers[k]);
    }
}

// -------------------------------------------------------------------------------------------
// Character classes

TEST(FontCharClasses, LettersDigitsAndSymbols)
{
    struct Class {
        int c;
        bool numOrLetter;
        bool symbol;
    };
    // Many codes sit in pairs on both sides of a change of class: 57 ('9') is a word character and
    // 58 (':') a symbol, 63 ('?') is a symbol and 64 ('@') is neither. Letters beyond ASCII such
    // as 0xE9 count as neither, and so do 0 and -1.
    const std::vector<Class> cases = {
        {0, false, false},       {32, false, false},    {33, false, true},
        {47, false, true},       {48, true, false},     {57, true, false},
        {58, false, true},       {63, false, true},     {64, false, false},
        {65, true, false},       {90, true, false},     {91, false, true},
        {96, false, true},       {97, true, false},     {122, true, false},
        {123, false, true},      {126, false, true},    {127, false, false},
        {0xE9, false, false},    {8219, false, false},  {8220, false, true},
        {8221, false, true},     {8222, false, false},  {8230, false, true},
        {12289, false, false},   {12290, false, true},  {0x4E2D, false, false},
        {65281, false, true},    {65287, false, false}, {65288, false, true},
        {65289, false, true},    {65290, false, false}, {65292, false, true},
        {65306, false, true},    {65311, false, true},  {65312, false, false},
        {0x1F600, false, false}, {-1, false, false},
    };
    for (const Class& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(CFont::IsNumOrLetter(c.c), c.numOrLetter);
        EXPECT_EQ(CFont::IsSymbol(c.c), c.symbol);
    }
}

TEST(FontCharClasses, BreaksFallBeforeWhatIsNeitherSymbolNorWordCharacter)
{
    struct Break {
        int previous;
        int current;
        bool allowed;
    };
    // In these cases a symbol is not parted from what precedes it, and two word characters stay
    // together. A word character may start a line after a space, a symbol or 0x4E2D. Codes that
    // are neither, such as '@' or 0x43F, may start one even straight after 'a'.
    const std::vector<Break> cases = {
        {'a', '!', false},      {0x4E2D, '!', false}, {0x4E2D, 12290, false}, {'a', 0x4E2D, true},
        {0x4E2D, 0x4E2D, true}, {'a', '@', true},     {'a', 'b', false},      {'1', '2', false},
        {0x4E2D, 'b', true},    {' ', '1', true},     {'!', 'a', true},       {'a', 0x43F, true},
    };
    for (const Break& c : cases) {
        SCOPED_TRACE(std::to_string(c.previous) + " " + std::to_string(c.current));
        EXPECT_EQ(CFont::CanBreakLine(c.previous, c.current), c.allowed);
    }
}

// -------------------------------------------------------------------------------------------
// Character tables

TEST(FontCharTable, ShortTablesHaveNoCodesAndOddBytesAreLeftOver)
{
    // Little-endian 16-bit values: a leading one that is skipped, then 'A' and 'B', then half a
    // value. Four bytes therefore hold one code and seven hold two, with the last byte ignored.
    const unsigned char bytes[] = {0x00, 0x00, 0x41, 0x00, 0x42, 0x00, 0x43};
    struct Size {
        int size;
        int codes;
    };
    const std::vector<Size> cases = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {7, 2}};
    for (const Size& c : cases) {
        SCOPED_TRACE(c.size);
        CFont font;
        font.SetFontTable(bytes, c.size);
        EXPECT_EQ(font.GetGlyphCount(), c.codes);
        EXPECT_EQ(font.GetModuleByChar('A'), 0);
        // Glyph 0 is both the place of 'A' and the answer for a code not found, so 'B' is the
        // lookup that shows whether the table was really read: it becomes 1 once two codes fit.
        EXPECT_EQ(font.GetModuleByChar('B'), c.codes >= 2 ? 1 : 0);
        EXPECT_EQ(font.GetModuleByChar('C'), 0);
    }
    CFont font;
    // Two codes are loaded first so that the null table is seen to empty the font instead of
    // leaving the old codes in place.
    font.SetFontTable(bytes, 7);
    font.SetFontTable(nullptr, 7);
    EXPECT_EQ(font.GetGlyphCount(), 0);
    font.SetFontTable(bytes, -4);
    EXPECT_EQ(font.GetGlyphCount(), 0);
}

TEST(FontCharTable, CodesAreFoundByHalvingTheTable)
{
    struct Lookup {
        std::vector<uint16_t> codes;
        std::vector<std::pair<int, int>> found;  // code -> glyph
    };
    // Lookup depends on ascending codes, and a miss gives glyph 0, the same number as a hit on the
    // first entry. In the last table the search for 9 looks at 7, goes right to 10, then left to
    // 4, and ends without having seen the 9 at index 1.
    const std::vector<Lookup> cases = {
        {{32, 65, 66, 0x4E2D, 0xFFFF},
         {{32, 0}, {65, 1}, {66, 2}, {0x4E2D, 3}, {0xFFFF, 4}, {67, 0}, {0, 0}, {31, 0}}},
        // Unsorted: 40 is where the first halving looks; 30 and 50 lie on the wrong sides of it.
        {{50, 40, 30}, {{40, 1}, {30, 0}, {50, 0}}},
        // The halving looks at 3, then 1 or 5, then 0, 2, 4 or 6: 10 and 12 lie on the path;
        // 9 (at 1) is looked for right of 7, 2 and 4 left of 9.
        {{1, 9, 2, 7, 4, 10, 12}, {{7, 3}, {10, 5}, {12, 6}, {9, 0}, {2, 0}, {4, 0}}},
    };
    for (const Lookup& c : cases) {
        const std::vector<uint8_t> table = databuild::buildCharTable(c.codes);
        CFont font;
        font.SetFontTable(table.data(), int(table.size()));
        ASSERT_EQ(font.GetGlyphCount(), int(c.codes.size()));
        for (const auto& [code, glyph] : c.found) {
            SCOPED_TRACE(code);
            EXPECT_EQ(font.GetModuleByChar(uint16_t(code)), glyph);
            EXPECT_EQ(font.GetGlyphOfChar(code), glyph);
        }
    }
    // Beyond the 16-bit table: no glyph, never the code cut to 16 bits.
    const std::vector<uint8_t> table = databuild::buildCharTable({32, 0xF600});
    CFont font;
    font.SetFontTable(table.data(), int(table.size()));
    EXPECT_EQ(font.GetGlyphOfChar(0xF600), 1);
    // Cut to 16 bits, 0x1F600 would be 0xF600, which this table holds as glyph 1, so a cut code
    // would answer 1 here instead of 0.
    EXPECT_EQ(font.GetGlyphOfChar(0x1F600), 0);
    EXPECT_EQ(font.GetGlyphOfChar(-1), 0);
}

TEST(FontCharTable, LoadsThroughTheResourceManagerAndReleasesIt)
{
    const FontData data = fonttest::sampleFont();
    FontScreen fonts(data, 480, 320);
    ASSERT_TRUE(fonts.screen.ready()) << fonts.screen.error();
    CFont font;
    font.LoadFontTable(fonttest::kTableId);
    EXPECT_EQ(font.GetGlyphCount(), int(data.tableCodes.size()));
    for (size_t k = 0; k < data.tableCodes.size(); ++k)
        EXPECT_EQ(font.GetModuleByChar(data.tableCodes[k]), int(k));
    // The font must not keep a reference on the table's resource once loading is done.
    EXPECT_EQ(FileManager::s_mgr->_GetRefCount(fonttest::kTableId), 0);

    // Cleared so that the comparison below sees just the messages of the failed load. The log
    // keeps each message and its newline as separate entries.
    fonts.screen.log.clear();
    // The font already holds a full table at this point, so the count of 0 also shows that a
    // failed load drops the earlier codes.
    font.LoadFontTable(5000);
    EXPECT_EQ(font.GetGlyphCount(), 0);
    EXPECT_EQ(fonts.screen.log.texts(),
              (std::vector<std::string>{"FileManager::_Load: no resource 5000", "\n",
                                        "CFont::LoadFontTable: no character table 5000", "\n"}));
}

// -------------------------------------------------------------------------------------------
// Metrics and sizes

TEST(FontMetrics, GlyphMeasuresComeFromFrameZeroWithTheScale)
{
    const FontData data = fonttest::sampleFont();
    FontScreen fonts(data, 480, 320);
    ASSERT_TRUE(fonts.screen.ready()) << fonts.screen.error();
    const auto font = fonts.font();
    const std::vector<databuild::SpriteFModule>& glyphs = data.sprite.frames[0].fmodules;
    const int count = int(glyphs.size());
    // With more than three glyphs the indexes 0, 1, 2 and count - 1 used below are all different.
    ASSERT_GT(count, 3);
    struct Scale {
        bool on;
        float x, y;
    };
    for (const Scale scale :
         {Scale{false, 1, 1}, Scale{true, 1.5f, 0.75f}, Scale{true, 0.5f, 2.25f}}) {
        SCOPED_TRACE(scale.x);
        if (scale.on)
            font->SetScale(scale.x, scale.y);
        else
            font->ResetScale();
        // Every measure is scaled and cut to an integer on its own, before any adding. At 1.5 a
        // width of 5 and an offset of 1 give 7 + 1 = 8, whereas scaling their sum would give 9.
        const auto sx = [&](int v) { return scale.on ? int(float(v) * scale.x) : v; };
        const auto sy = [&](int v) { return scale.on ? int(float(v) * scale.y) : v; };
        // Outside the frame a glyph index is glyph 0.
        for (int g : {0, 1, 2, count - 1, count, -1, 100000}) {
            SCOPED_TRACE(g);
            const int k = g >= 0 && g < count ? g : 0;
            const databuild::SpriteModule& module = data.sprite.modules[glyphs[size_t(k)].module];
            EXPECT_EQ(font->GetScaleModuleWidth(g), sx(module.width));
            EXPECT_EQ(font->GetScaleModuleHeight(g), sy(module.height));
            EXPECT_EQ(font->GetScaleFModuleOx(g), sx(glyphs[size_t(k)].ox));
            ASSERT_NE(font->GetCharModule(g), nullptr);
            EXPECT_EQ(font->GetCharModule(g)->width, module.width);
            // An advance adds glyph 0's offset and takes away the glyph's own. Unscaled, glyph 3
            // has offset 2, glyph 0 has offset 1 and the spacing is 1, so its advance is width + 1
            // + 1 - 2, just its width.
            EXPECT_EQ(font->GetCharAdvance(g), sx(module.width) + sx(glyphs[0].ox) +
                                                   font->GetScaleModuleSpacing() -
                                                   sx(glyphs[size_t(k)].ox));
        }
        EXPECT_EQ(font->GetHeight(), sy(data.font.height));
        // A space does not take its own offset away, so it is wider than GetCharAdvance(0) by
        // glyph 0's scaled offset. At a scale of 0.5 that offset of 1 is cut to 0 and the two
        // agree.
        EXPECT_EQ(font->GetSpaceAdvance(), sx(data.sprite.modules[glyphs[0].module].width) +
                                               sx(glyphs[0].ox) + font->GetScaleModuleSpacing());
    }
    font->SetCharSpacing(-3);
    font->SetLineSpacing(7);
    font->SetScale(1.5f, 0.75f);
    // The cut goes toward zero, also for negative spacing: -3 * 1.5 = -4.5 becomes -4, and 7 *
    // 0.75 = 5.25 becomes 5. The spacings were set before the scale, so they are scaled when read.
    EXPECT_EQ(font->GetScaleModuleSpacing(), int(-3 * 1.5f));
    EXPECT_EQ(font->GetScaleLineSpacing(), int(7 * 0.75f));
}

// Sprites a font cannot measure with: no frames, or a frame 0 without frame modules.
TEST(FontMetrics, NoGlyphZeroMeasuresZero)
{
    FontData noFrames = fonttest::sampleFont();
    noFrames.sprite.frames.clear();
    FontData emptyFrame = fonttest::sampleFont();
    emptyFrame.sprite.frames[0].fmodules.clear();
    for (const FontData* data : {&noFrames, &emptyFrame}) {
        FontScreen fonts(*data, 480, 320);
        ASSERT_TRUE(fonts.screen.ready()) << fonts.screen.error();
        const auto font = fonts.font({4, 9});
        // Having data and having glyphs are separate states: the sprite did load, but there is no
        // glyph 0 to fall back on, so measures must be 0 and the module pointer null.
        ASSERT_TRUE(font->HasData());
        EXPECT_FALSE(font->HasGlyphs());
        EXPECT_EQ(font->GetCharModule(0), nullptr);
        EXPECT_EQ(font->GetScaleModuleWidth(0), 0);
        EXPECT_EQ(font->GetScaleFModuleOx(1), 0);
        EXPECT_EQ(font->GetHeight(), 0);
        EXPECT_EQ(font->GetCharAdvance(1), 0);
        EXPECT_EQ(font->GetSpaceAdvance(), 0);
        // Starting from -1 proves that GetStringSize writes zeros instead of leaving its outputs
        // untouched.
        int width = -1;
        int height = -1;
        font->GetStringSize("ab\ncd \x01", &width, &height);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        int table[CFont::WRAP_TABLE_SIZE];
        font->WrapText_NoTrans("ab cd\nef", table, 1);
        EXPECT_EQ(std::vector<int>(table, table + 3), (std::vector<int>{1, 0, 0}));
    }
}

TEST(FontStringSize, TwoLinesMeasureTheWiderAndBothHeights)
{
    const FontData data = fonttest::sampleFont();
    FontScreen fonts(data, 480, 320);
    ASSERT_TRUE(fonts.screen.ready()) << fonts.screen.error();
    const auto font = fonts.font({1, 5});
    const auto advance = [&](char c) { return font->GetCharAdvance(font->GetModuleByChar(c)); };
    int width = 0;
    int height = 0;
    font->GetStringSize("ab\nMW", &width, &height);
    const int first = advance('a') + advance('b');
    const int second = advance('M') + advance('W');
    // Each advance in a line includes glyph 0's offset, and the size takes that offset off once
    // from the wider line. The line spacing of 5 counts once in the height, since two lines have a
    // single gap.
    EXPECT_EQ(width, std::max(first, second) - font->GetScaleFModuleOx(0));
    EXPECT_EQ(height, 2 * font->GetHeight() + 5);
    // A null text and null outputs.
    font->GetStringSize(nullptr, &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // Either output may be null; this call has nothing to compare and only has to return.
    font->GetStringSize("ab", nullptr, nullptr);
}

// Every corpus text, whole and in ranges, on three screens and five setups, against the model.
TEST(FontStringSize, SizesAsTheModelMeasuresThem)
{
    FontData data = fonttest::sampleFont();
    // One code more than frame 0 has glyphs: it is measured as glyph 0.
    data.tableCodes.push_back(0xFFF0);
    // Values follow the field order of FontSetup: character spacing, line spacing, Asian map,
    // automatic line break, scale switch, then the x and y scale. The last setup turns everything
    // on together.
    const std::vector<FontSetup> setups = {
        {}, {-2, 6}, {1, 0, true}, {3, -1, false, true}, {-1, 2, true, true, true, 1.5f, 0.75f},
    };
    struct Range {
        int first, last;
    };
    // The pair 0, -1 stands for the whole text. The others cover a plain inner range, bounds
    // beyond both ends, a last before the first, and a negative last other than -1.
    const std::vector<Range> ranges = {{0, -1}, {2, 5}, {-3, 1000}, {5, 2}, {1, 0}, {4, -7}};
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{480, 320}, {800, 480}, {854, 480}}) {
        SCOPED_TRACE(width);
        FontScreen fonts(data, width, height);
        ASSERT_TRUE(fonts.screen.ready()) << fonts.screen.error();
        // The text opens with U+201C and U+FFF0; the second is the extra code added to the table
        // above, whose glyph index lies outside frame 0.
        const std::string beyondFrame = "\xe2\x80\x9c\xef\xbf\xb0 beyond the frame";
        std::vector<std::string> cases;
        std::vector<std::string> ours;
        for (const FontSetup& setup : setups) {
            const auto font = fonts.font(setup);
            // The font query has to come before the size queries that are measured with it. It
            // gets an answer line too, so "font" is pushed alongside to keep both lists in step.
            cases.push_back(fonttest::modelFont(data, setup, width, height));
            ours.push_back("font");
            std::vector<std::string> texts = fonttest::kCorpus;
            texts.push_back(beyondFrame);
            for (const std::string& text : texts) {
                for (const Range& range : ranges) {
                    for (const bool logical : {false, true}) {
                        cases.push_back(std::string("{\"op\": \"") +
                                        (logical ? "size_scaled" : "size") + "\", \"text\": \"" +
                                        fonttest::hexOf(text) +
                                        "\", \"first\": " + std::to_string(range.first) +
                                        ", \"last\": " + std::to_string(range.last) + "}");
                        int w = 0;
                        int h = 0;
                        if (logical)
                            font->GetStringSize_Scaled(text.c_str(), &w, &h, range.first,
                                                       range.last);
                        else
                            font->GetStringSize(text.c_str(), &w, &h, range.first, range.last);
                        ours.push_back(std::to_string(w) + " " + std::to_string(h));
                    }
                }
            }
        }
        // One model run per screen covers all setups, texts and ranges. Answers are matched by
        // index, so each query above needs exactly one entry in both lists.
        fonttest::expectModelAnswers(cases, ours);
    }
}

}  // namespace
