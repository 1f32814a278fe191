// Fonts drawing on Mesa's GL ES 2.0 with the kit's block font, whose glyphs are solid blocks of
// distinct colours and widths: every frame is compared pixel for pixel with the picture that
// font_pen_model.py (the pen rules, written apart from our code) puts together from the glyphs'
// rectangles. Wrapped lines take their line ends and widths from the font's own wrap table
// (WrapText_NoTrans, tested against its own model); the model places the lines.
#include "generic/texts/CFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "databuild/Sprite.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "generic/texts/StringMgr.h"
#include "generic/texts/TypeLanguage.h"
#include "testsupport/Tools.h"

namespace {

using talvek::video::SColor;

// The fonts of slots 0 and 3 of the kit's English root, each with glyphs of its own.
constexpr int kFontSlot = 0;
constexpr int kPartnerSlot = 3;
// Resource ids passed to CFont::Load, while the slots above pick the BlockFont data sent to the
// model. Sprite and slot have to name the same font, or the model would place other glyphs than
// the font draws.
constexpr int kFontSprite = 119;
constexpr int kFontTable = 124;
constexpr int kPartnerSprite = 103;
// A tint unlike the font's own white, so that a glyph drawn by the wrong font shows up in the
// colour as well as in the shape.
constexpr std::uint32_t kPartnerColour = 0xFF00E0FFu;
// picture() starts from this same opaque black by leaving its colour bytes at zero; a change here
// needs the same change there.
constexpr std::uint32_t kBackground = 0xFF000000u;
constexpr const char* kModel = "game/generic/texts/font_pen_model.py";
// Compared for equality with whole log entries in expect(), so it has to match the font's message
// letter by letter, spelling included.
constexpr const char* kUnpaired = "Warning: Font switch hilight symbol ^ NOT IN PAIR int text";

// Texts travel to the model as hex, so control bytes, quotes, backslashes and broken UTF-8 need no
// JSON escaping: "A^" goes out as 415e.
std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned because a signed char from 0x80 up would be negative, and the
    // shifted value would index before the start of digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Writes a JSON array: the values 1 and 2 give [1,2], and an empty vector gives [].
template <class T> std::string list(const std::vector<T>& values)
{
    std::ostringstream out;
    out << '[';
    for (size_t i = 0; i < values.size(); ++i)
        out << (i ? "," : "") << values[i];
    out << ']';
    return out.str();
}

// What a font of the test is: the kit's glyphs and what the test set on the font.
struct FontLook {
    // Borrowed, not owned: FontScreen points it at its own BlockFont members. It has no default,
    // so it must be set before json() is called.
    const databuild::BlockFont* glyphs;
    int charSpacing = 2;
    int lineSpacing = 3;
    bool asian = false;
    float scaleX = 1, scaleY = 1;
    std::uint32_t colour = 0xFFFFFFFFu;

    // Describes to the model the same settings that apply() puts on the font. A field added to one
    // of the two has to be added to the other, or the frames and the model's pictures part.
    std::string json() const
    {
        std::ostringstream out;
        out << "{\"codes\":" << list(glyphs->codes) << ",\"glyphs\":[";
        // Entry g belongs to codes[g]; its fields are width, height, offset, a constant 0 and the
        // colour without its alpha byte. A font without an offsets list sends 0 for each glyph.
        for (size_t g = 0; g < glyphs->codes.size(); ++g)
            out << (g ? "," : "") << '[' << glyphs->widths[g] << ',' << glyphs->height << ','
                << (glyphs->offsets.empty() ? 0 : glyphs->offsets[g]) << ",0,"
                << (glyphs->colours[g] & 0xFFFFFF) << ']';
        out << "],\"char\":" << charSpacing << ",\"line\":" << lineSpacing
            << ",\"asian\":" << (asian ? "true" : "false") << ",\"scale\":";
        // Scale is null while both factors are 1, and a pair of factors as soon as either one
        // differs.
        if (scaleX != 1 || scaleY != 1)
            out << '[' << scaleX << ',' << scaleY << ']';
        else
            out << "null";
        // The full ARGB value is written in decimal, since JSON has no hex numbers: the default
        // white goes out as 4294967295.
        out << ",\"colour\":" << colour << '}';
        return out.str();
    }
    void apply(CFont& font) const
    {
        font.SetCharSpacing(charSpacing);
        font.SetLineSpacing(lineSpacing);
        font.SetUseAssianMap(asian);
        font.SetScale(scaleX, scaleY);
        font.SetVertexColor(SColor::fromA8R8G8B8(colour));
    }
};

// Half-open pixel box: picture() fills x0 up to x1 - 1 and y0 up to y1 - 1, so a box with x0 equal
// to x1 paints nothing. The colour is packed as 0xRRGGBB.
struct Rect {
    int x0, y0, x1, y1;
    std::uint32_t rgb;
};

struct Answer {
    int warnings = 0;
    bool hilight = false;
    std::vector<Rect> rects;
};

// The answer is a flat row of words: the warning count, the final highlight flag, then x0, y0, x1,
// y1 and colour for each rectangle. A well-formed answer therefore has 2 + 5n words, 12 for two
// rectangles.
Answer parse(const std::vector<std::string>& words)
{
    Answer answer;
    if (words.size() < 2 || (words.size() - 2) % 5)
        ADD_FAILURE() << "the model answered " << words.size() << " words";
    // ADD_FAILURE records the failure but does not leave the function, so a short answer has to
    // return here before words[0] and words[1] are read.
    if (words.size() < 2)
        return answer;
    answer.warnings = std::stoi(words[0]);
    answer.hilight = words[1] == "1";
    // The bound i + 5 keeps a trailing incomplete group from being read; the word count check
    // above has already reported it.
    for (size_t i = 2; i + 5 <= words.size(); i += 5)
        answer.rects.push_back({std::stoi(words[i]), std::stoi(words[i + 1]),
                                std::stoi(words[i + 2]), std::stoi(words[i + 3]),
                                std::uint32_t(std::stoul(words[i + 4]))});
    return answer;
}

// The picture of the rectangles over the background, RGBA top row first.
std::vector<std::uint8_t> picture(const Answer& answer, int width, int height)
{
    std::vector<std::uint8_t> rgba(size_t(width) * height * 4);
    // Only the alpha bytes need setting: the vector starts zeroed, which is already the black of
    // kBackground.
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    // Rectangles are painted in the order of the answer and overwrite without blending, so where
    // two overlap the later one shows.
    for (const Rect& r : answer.rects) {
        // Clipping to the screen keeps the writes inside the buffer: a box from x = -4 to 6 fills
        // columns 0 to 5, and one wholly outside fills nothing.
        for (int y = std::max(r.y0, 0); y < std::min(r.y1, height); ++y) {
            for (int x = std::max(r.x0, 0); x < std::min(r.x1, width); ++x) {
                // Four bytes a pixel, row by row: on an 800 pixel wide screen, pixel (3, 2) starts
                // at byte (2 * 800 + 3) * 4 = 6412.
                std::uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
                p[0] = std::uint8_t(r.rgb >> 16);
                p[1] = std::uint8_t(r.rgb >> 8);
                p[2] = std::uint8_t(r.rgb);
            }
        }
    }
    return rgba;
}

::testing::AssertionResult samePicture(const std::vector<std::uint8_t>& expected,
                                       const std::vector<std::uint8_t>& actual, int width)
{
    // The loop below indexes both buffers by the expected size, so differing sizes have to return
    // first.
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "read " << actual.size() << " bytes";
    int wrong = 0;
    std::ostringstream first;
    for (size_t i = 0; i < expected.size(); i += 4) {
        bool same = true;
        // Alpha is not compared, and each colour channel may be off by 2 for rounding in the
        // renderer: 253 passes for 255, 252 does not.
        for (int c = 0; c < 3; ++c)
            same = same && std::abs(int(expected[i + c]) - int(actual[i + c])) <= 2;
        if (same)
            continue;
        // All wrong pixels are counted, but only the first eight are spelled out, so a shifted
        // text does not flood the failure message.
        if (wrong++ < 8) {
            const size_t pixel = i / 4;
            char line[96];
            // The colour read from the screen comes before "not", the model's colour after it.
            std::snprintf(line, sizeof line, " (%zu, %zu) %02X%02X%02X not %02X%02X%02X;",
                          pixel % size_t(width), pixel / size_t(width), actual[i], actual[i + 1],
                          actual[i + 2], expected[i], expected[i + 1], expected[i + 2]);
            first << line;
        }
    }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ:" << first.str();
}

std::string describe(const Answer& answer)
{
    std::ostringstream out;
    for (const Rect& r : answer.rects)
        out << " [" << r.x0 << ',' << r.y0 << ' ' << r.x1 << ',' << r.y1 << ']';
    return out.str();
}

std::string logged(const testsupport::LogCapture& log)
{
    std::string out;
    for (const std::string& text : log.texts())
        out += "\nlogged: " + text;
    return out;
}

// One call for the model; extra holds its other fields (",\"range\":[0,4]").
std::string call(const std::string& kind, const std::string& text, int x, int y, int align,
                 const std::string& extra = "")
{
    // kind and extra are pasted in as they are, so kind must need no escaping, and a non-empty
    // extra must bring its own leading comma.
    std::ostringstream out;
    out << "{\"call\":\"" << kind << "\",\"text\":\"" << hexOf(text) << "\",\"x\":" << x
        << ",\"y\":" << y << ",\"align\":" << align << extra << '}';
    return out.str();
}

// Sends the whole table, not just the drawn lines: entry 0 is the line count, followed by an end
// and a width for each line. first and count go out unchecked, so that the model has to settle
// values such as -1 or 100 by its own rules.
std::string lines(const std::vector<int>& table, int first, int count)
{
    return ",\"table\":" + list(table) + ",\"first_line\":" + std::to_string(first) +
           ",\"count\":" + std::to_string(count);
}

// Both ends are passed on unaltered, so reversed, negative and too large ranges reach the model
// just as they reach the font.
std::string range(int a, int b)
{
    return ",\"range\":[" + std::to_string(a) + "," + std::to_string(b) + "]";
}

// Pairs with the Load of a test font. A font that holds no data has nothing to unload and is
// passed over.
void release(CFont& font)
{
    if (font.HasData())
        FileManager::s_mgr->_Unload(font.GetResourceId());
}

// One drawing case: the model's case and the calls on the font.
struct PenCase {
    std::string name;
    // Has to describe the same calls as draw, in the same order and with the same arguments;
    // nothing else ties the two together.
    std::string json;
    // Runs only later, inside FontScreen::expect(). Whatever it captures by reference must live
    // until then, which is why loop variables are captured by value and the texts of a whole test
    // by reference.
    std::function<void(CFont& font)> draw;
};

// A screen with the kit's font root of a language, the block font loaded as a font and a
// partner font, as a test sets them up.
class FontScreen {
public:
    // The order counts: the font files are written first, then the index is reread so that it
    // covers them, and the static texture table is cleared before a font loads. The glyph lists
    // come from the same databuild kit that writes the files.
    explicit FontScreen(game2dtest::Screen& screen) : m_screen(screen)
    {
        databuild::FontRoot root = databuild::writeFontRoot(screen.root(), LANGUAGE_EN);
        if (!root.ok) {
            ADD_FAILURE() << "the font root: " << root.error;
            return;
        }
        screen.reloadIndex();
        ASprite::ForgetTextureTable();
        glyphs = databuild::fontRootFont(LANGUAGE_EN, kFontSlot);
        partnerGlyphs = databuild::fontRootFont(LANGUAGE_EN, kPartnerSlot);
        // The looks point into this object, so a copied FontScreen would still refer to the glyphs
        // of the first one.
        look.glyphs = &glyphs;
        partnerLook.glyphs = &partnerGlyphs;
        partnerLook.colour = kPartnerColour;
        // Frame f of the icons holds block f - first + 1 at (0, 0).
        const databuild::BlockFont blocks = databuild::iconBlocks();
        std::ostringstream out;
        out << '{';
        // Builds a JSON object keyed by frame number, each value in the five-field form of
        // FontLook::json(). The first icon frame takes block 1, so block 0 is not sent as an icon.
        for (int frame = databuild::kFirstIconFrame; frame < databuild::kIconFrameCount; ++frame) {
            const size_t block = size_t(frame - databuild::kFirstIconFrame + 1);
            out << (frame > databuild::kFirstIconFrame ? "," : "") << '"' << frame << "\":["
                << blocks.widths[block] << ',' << blocks.height << ",0,0,"
                << (blocks.colours[block] & 0xFFFFFF) << ']';
        }
        out << '}';
        icons = out.str();
    }
    // The texture table is static and outlives this object; clearing it here as well keeps the
    // next screen from meeting entries of this one.
    ~FontScreen() { ASprite::ForgetTextureTable(); }

    // Each case drawn on a cleared screen and compared with the model's picture; the fonts are
    // made anew for each case.
    void expect(const std::vector<PenCase>& cases)
    {
        // All cases go to the model in a single run, and answer i belongs to case i. The size
        // check must therefore come before the loop; if it fails, expect() returns without
        // drawing.
        std::vector<std::string> lines;
        for (const PenCase& c : cases)
            lines.push_back(c.json);
        const auto answers = testsupport::modelAnswers(kModel, lines);
        ASSERT_EQ(answers.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            const Answer answer = parse(answers[i]);
            // Cleared for each case, so that the warnings counted below, and the log shown on a
            // failure, are this case's own.
            m_screen.log.clear();
            // Highlight state, typewriter count, scale and map setting live on the font, so a
            // reused one would carry them from case to case. The looks applied are those held now,
            // when expect() runs, and not those held when the case's json was made.
            CFont font;
            CFont partner;
            load(font, look);
            load(partner, partnerLook, kPartnerSprite);
            // The font works with the address of partner, so partner has to stay loaded until the
            // frame is drawn; both are released only at the end of the round.
            font.SetHilightFont(&partner);
            ASSERT_TRUE(font.HasData() && partner.HasData()) << logged(m_screen.log);
            m_screen.frame(SColor::fromA8R8G8B8(kBackground), [&] { cases[i].draw(font); });
            EXPECT_TRUE(samePicture(picture(answer, m_screen.width(), m_screen.height()),
                                    m_screen.pixels(), m_screen.width()))
                << "model:" << describe(answer) << logged(m_screen.log);
            // Checks the state left behind as well as the pixels: a wrong count of marks may show
            // only in the next text drawn.
            EXPECT_EQ(font.IsUseHilight(), answer.hilight);
            int warnings = 0;
            for (const std::string& text : m_screen.log.texts())
                warnings += text == kUnpaired ? 1 : 0;
            EXPECT_EQ(warnings, answer.warnings);
            release(font);
            release(partner);
        }
    }

    // The model's case: the calls made one after the other on the fonts as they are set up.
    std::string model(const std::vector<std::string>& calls, const std::string& extra = "") const
    {
        // The looks are written out at the moment of the call. A test that varies look must set it
        // before calling model(), and must also set it on the font inside draw, because expect()
        // applies only the last value. Here extra adds fields to the whole case, while the extra
        // of call() belongs to one call.
        std::ostringstream out;
        out << "{\"screen\":[" << m_screen.width() << ',' << m_screen.height()
            << "],\"font\":" << look.json() << ",\"partner\":" << partnerLook.json()
            << ",\"icons\":" << icons << extra << ",\"calls\":[";
        for (size_t i = 0; i < calls.size(); ++i)
            out << (i ? "," : "") << calls[i];
        out << "]}";
        return out.str();
    }

    // The font's own wrap table of a text for a width in pixels (or logical units).
    std::vector<int> wrap(const std::string& text, int width, bool logical = false)
    {
        // Uses a throwaway font with the present look, so spacing, scale and the Asian map have to
        // be set in look before wrapping.
        CFont font;
        load(font, look);
        std::vector<int> table(CFont::WRAP_TABLE_SIZE);
        if (logical) {
            font.GetStringWrappedLine(text.c_str(), width);
            // In logical units the lines land in the font's own table, so they are copied out
            // before the font is released and destroyed.
            table.assign(font.GetWrapTable(), font.GetWrapTable() + CFont::WRAP_TABLE_SIZE);
        } else {
            font.WrapText_NoTrans(text.c_str(), table.data(), width);
        }
        release(font);
        return table;
    }

    databuild::BlockFont glyphs;
    databuild::BlockFont partnerGlyphs;
    FontLook look;
    FontLook partnerLook;
    std::string icons = "{}";  // the icon sprite's frames for the model

private:
    void load(CFont& font, const FontLook& how, int sprite = kFontSprite)
    {
        // Sprite and character table are loaded before the look is applied. Both fonts share the
        // one table and differ in their sprite.
        font.Load(sprite);
        font.LoadFontTable(kFontTable);
        how.apply(font);
    }
    game2dtest::Screen& m_screen;
};

}  // namespace

// Draws the same texts through DrawString_NoTrans and DrawSubString_NoTrans, since the two differ:
// the first aligns each line by itself and draws control codes as glyph 0, the second aligns the
// lines as one block and ignores control codes.
TEST(FontDraw, GlyphsLandWhereThePenPutsThem)
{
    REQUIRE_GAME_2D(screen, 800, 480);
    FontScreen fonts(screen);
    const std::string hello = "Hello, World!";
    const std::string lines = "ab\nlonger line\n\nc d";
    // The literal is split because a hex escape takes in all hex digits that follow: "\x01e" would
    // be the single character 0x1E, and "\x7ff" would not fit in a char.
    const std::string controls = "a\tb\\c\rd\x01"
                                 "e\x7f"
                                 "f";
    const std::string utf8 = "\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 z";
    std::vector<PenCase> cases;
    for (int align : {0, 1, 2, 4, 8, 4 | 1, 8 | 2}) {
        cases.push_back({"one line, alignment " + std::to_string(align),
                         fonts.model({call("string", hello, 400, 240, align)}),
                         [&, align](CFont& font) {
                             font.DrawString_NoTrans(hello.c_str(), 400, 240, align, 0, -1);
                         }});
    }
    for (int align : {0, 4, 8, 4 | 1}) {
        cases.push_back({"lines aligned each, alignment " + std::to_string(align),
                         fonts.model({call("string", lines, 400, 200, align)}),
                         [&, align](CFont& font) {
                             font.DrawString_NoTrans(lines.c_str(), 400, 200, align, 0, -1);
                         }});
        cases.push_back(
            {"lines aligned as one, alignment " + std::to_string(align),
             fonts.model({call("sub", lines, 400, 200, align, range(0, int(lines.size())))}),
             [&, align](CFont& font) {
                 font.DrawSubString_NoTrans(lines.c_str(), 400, 200, align, 0, int(lines.size()));
             }});
    }
    struct Range {
        int first, last;
    };
    // The text has 13 bytes, so the pairs cover a plain range, a reversed one, an end past the
    // text, a negative start, and a start past the text with -1 as its end.
    for (Range r : {Range{3, 7}, Range{7, 3}, Range{5, 200}, Range{-4, 2}, Range{40, -1}}) {
        const std::string name = std::to_string(r.first) + ".." + std::to_string(r.last);
        cases.push_back({"string range " + name,
                         fonts.model({call("string", hello, 100, 50, 8, range(r.first, r.last))}),
                         [&, r](CFont& font) {
                             font.DrawString_NoTrans(hello.c_str(), 100, 50, 8, r.first, r.last);
                         }});
        cases.push_back({"substring range " + name,
                         fonts.model({call("sub", hello, 100, 50, 8, range(r.first, r.last))}),
                         [&, r](CFont& font) {
                             font.DrawSubString_NoTrans(hello.c_str(), 100, 50, 8, r.first, r.last);
                         }});
    }
    cases.push_back(
        {"control codes as glyph 0 in a string", fonts.model({call("string", controls, 20, 20, 0)}),
         [&](CFont& font) { font.DrawString_NoTrans(controls.c_str(), 20, 20, 0, 0, -1); }});
    cases.push_back(
        {"control codes ignored in a substring",
         fonts.model({call("sub", controls, 20, 20, 0, range(0, int(controls.size())))}),
         [&](CFont& font) {
             font.DrawSubString_NoTrans(controls.c_str(), 20, 20, 0, 0, int(controls.size()));
         }});
    // Each of the two flag bits alone, then both together; the case names show them in decimal as
    // 16, 32 and 48.
    for (unsigned flags : {0x10u, 0x20u, 0x30u}) {
        cases.push_back(
            {"glyph flags " + std::to_string(flags),
             fonts.model(
                 {call("string", lines, 400, 200, 0, ",\"glyph_flags\":" + std::to_string(flags)),
                  call("sub", hello, 400, 400, 8,
                       range(0, 5) + ",\"glyph_flags\":" + std::to_string(flags))}),
             [&, flags](CFont& font) {
                 font.DrawString_NoTrans(lines.c_str(), 400, 200, 0, 0, -1, flags);
                 font.DrawSubString_NoTrans(hello.c_str(), 400, 400, 8, 0, 5, flags);
             }});
    }
    // In turn: a continuation byte without a lead, two bytes that UTF-8 never uses, a two-byte
    // lead followed by a plain letter, and a three-byte sequence cut by the end of the text. The
    // pieces are split so that the letters are not read as hex digits.
    const std::string broken = "a\x80"
                               "b\xFE"
                               "c\xFF"
                               "d\xC3"
                               "e\xE4\xB8";
    cases.push_back(
        {"invalid and cut UTF-8", fonts.model({call("string", broken, 30, 350, 0)}),
         [&](CFont& font) { font.DrawString_NoTrans(broken.c_str(), 30, 350, 0, 0, -1); }});
    cases.push_back(
        {"UTF-8 of 2 to 4 bytes", fonts.model({call("string", utf8, 30, 300, 0)}),
         [&](CFont& font) { font.DrawString_NoTrans(utf8.c_str(), 30, 300, 0, 0, -1); }});
    cases.push_back({"logical units",
                     fonts.model({call("string", hello, 240, 160, 8, ",\"logical\":true")}),
                     [&](CFont& font) { font.DrawString(hello.c_str(), 240, 160, 8); }});
    // A model case without calls yields the bare background, so a single pixel drawn for a null or
    // empty text fails it.
    cases.push_back({"nothing for an empty text", fonts.model({}), [&](CFont& font) {
                         font.DrawString("", 240, 160, 0);
                         font.DrawString(nullptr, 240, 160, 0);
                         font.DrawString_NoTrans(nullptr, 240, 160, 0, 0, -1);
                         font.DrawSubString_NoTrans(nullptr, 240, 160, 0, 0, 4);
                     }});
    // The lambdas run in here, while the strings they refer to are still in scope.
    fonts.expect(cases);
}

TEST(FontDraw, TheAsianMapHidesItsMarks)
{
    REQUIRE_GAME_2D(screen, 800, 480);
    FontScreen fonts(screen);
    const std::string text = "a|b~c";
    std::vector<PenCase> cases;
    for (bool asian : {false, true}) {
        // Set before model() so that the JSON carries the right value for this case.
        fonts.look.asian = asian;
        cases.push_back({asian ? "Asian map" : "plain",
                         fonts.model({call("string", text, 50, 50, 0),
                                      call("sub", text, 50, 90, 0, range(0, 5))}),
                         [&, asian](CFont& font) {
                             // After the loop look.asian stays true and expect() applies it to
                             // both cases, so the plain case has to switch the map off again on
                             // its own font.
                             font.SetUseAssianMap(asian);
                             font.DrawString_NoTrans(text.c_str(), 50, 50, 0, 0, -1);
                             font.DrawSubString_NoTrans(text.c_str(), 50, 90, 0, 0, 5);
                         }});
    }
    fonts.expect(cases);
}

TEST(FontDraw, ThePartnerDrawsTheHighlightedGlyphs)
{
    REQUIRE_GAME_2D(screen, 800, 480);
    FontScreen fonts(screen);
    struct Text {
        const char* name;
        std::string text;
    } const texts[] = {
        {"A^B^C", "A^B^C"},          {"two pairs over two lines", "a^bc^d\ne^f g^h"},
        {"an empty pair", "AB^^CD"}, {"unpaired: the rest highlighted, then a warning", "AB^CD"},
        {"a lone mark", "^"},
    };
    std::vector<PenCase> cases;
    for (const Text& t : texts) {
        // Refers to an element of texts, which outlives the loop, so the lambdas may hold it by
        // reference.
        const std::string& text = t.text;
        cases.push_back(
            {std::string("string ") + t.name, fonts.model({call("string", text, 60, 60, 0)}),
             [&](CFont& font) { font.DrawString_NoTrans(text.c_str(), 60, 60, 0, 0, -1); }});
        // A substring leaves the state as the text leaves it: no warning.
        cases.push_back({std::string("substring ") + t.name,
                         fonts.model({call("sub", text, 60, 60, 0, range(0, int(text.size())))}),
                         [&](CFont& font) {
                             font.DrawSubString_NoTrans(text.c_str(), 60, 60, 0, 0,
                                                        int(text.size()));
                         }});
    }
    // The font itself as its partner draws every glyph as its own.
    cases.push_back({"no partner", "", [](CFont&) {}});
    {
        FontLook self = fonts.partnerLook;
        // The model has no notion of a font being its own partner, so it is given a partner with
        // the font's own glyphs and colour. The real partner look has to come back afterwards,
        // because expect() loads every case's partner from it.
        fonts.partnerLook = fonts.look;
        cases.back().json = fonts.model({call("string", "A^B^C", 60, 60, 0)});
        fonts.partnerLook = self;
        cases.back().draw = [](CFont& font) {
            font.SetHilightFont(&font);
            font.DrawString_NoTrans("A^B^C", 60, 60, 0, 0, -1);
        };
    }
    fonts.expect(cases);
}

// The limit counts glyphs drawn, not characters: "a b  cdef" with limit 3 shows a, b and c. The
// count is not reset between calls, so with limit 5 "abc" uses three and only "de" of "defgh"
// follows.
TEST(FontDraw, TheTypewriterLimitStopsTheGlyphs)
{
    REQUIRE_GAME_2D(screen, 800, 480);
    FontScreen fonts(screen);
    struct Limit {
        const char* name;
        int limit;
        std::vector<std::string> texts;  // drawn one under the other
    } const limits[] = {
        {"six letters, limit 3", 3, {"abcdef"}},
        {"spaces are not glyphs", 3, {"a b  cdef"}},
        {"limit 0", 0, {"abcdef"}},
        {"no limit", -1, {"abcdef"}},
        {"the count goes on over calls", 5, {"abc", "defgh"}},
        {"highlighted glyphs count", 2, {"^abc^"}},
    };
    std::vector<PenCase> cases;
    for (const Limit& l : limits) {
        std::vector<std::string> calls;
        for (size_t i = 0; i < l.texts.size(); ++i)
            calls.push_back(call("string", l.texts[i], 40, 40 + 30 * int(i), 0));
        // The limit is a field of the case and not of a call, because one count spans all the
        // calls.
        cases.push_back({l.name, fonts.model(calls, ",\"limit\":" + std::to_string(l.limit)),
                         [&l](CFont& font) {
                             // Set once, before the first text; setting it inside the loop would
                             // no longer test a count that runs over several calls.
                             font.SetWrapDrawLimit(l.limit);
                             for (size_t i = 0; i < l.texts.size(); ++i)
                                 font.DrawString_NoTrans(l.texts[i].c_str(), 40, 40 + 30 * int(i),
                                                         0, 0, -1);
                             // A limit of 0 is still a limit, one that lets no glyph through; -1
                             // stands for none.
                             EXPECT_EQ(font.IsWrapLimited(), l.limit >= 0);
                         }});
    }
    fonts.expect(cases);
}

TEST(FontDraw, NumbersGrowAboutTheirGlyphsCentres)
{
    REQUIRE_GAME_2D(screen, 800, 480);
    FontScreen fonts(screen);
    struct Number {
        const char* name;
        float scale;
        int align;
    } const numbers[] = {
        {"unscaled", 1, 0},  {"unscaled, centred", 1, 8 | 2},    {"grown", 1.5f, 0},
        {"shrunk", 0.8f, 0}, {"grown, right-aligned", 2, 4 | 1},
    };
    std::vector<PenCase> cases;
    const FontLook plain = fonts.look;
    for (const Number& n : numbers) {
        // The scale goes into look for the model's JSON only. look is put back below, so the font
        // gets the same scale inside draw.
        fonts.look.scaleX = fonts.look.scaleY = n.scale;
        cases.push_back({n.name, fonts.model({call("number", "1,234-5", 240, 160, n.align)}),
                         [&n](CFont& font) {
                             font.SetScale(n.scale, n.scale);
                             font.DrawNumberStr("1,234-5", 240, 160, n.align);
                         }});
        fonts.look = plain;
    }
    // Grouped the way of the application's string tables (no language yet: by threes with ",").
    cases.push_back({"a number", fonts.model({call("number", "-1,234,567", 100, 100, 0)}),
                     [](CFont& font) { font.DrawNumber(-1234567, 100, 100, 0); }});
    fonts.expect(cases);
}

TEST(FontDraw, IconsOfTheEscapes)
{
    REQUIRE_GAME_2D(screen, 800, 480);
    FontScreen fonts(screen);
    // The doubled backslash makes "\\x01" four characters, a backslash, x, 0 and 1, which the font
    // itself interprets; it is not the control byte 0x01.
    struct Text {
        const char* name;
        std::string text;
        int align;
    } const texts[] = {
        {"icons 1 to 5", "a\\x01b\\x02c\\x03d\\x04e\\x05", 0},
        {"icons 6 to 9, centred", "f\\x06g\\x07h\\x08i\\x09j", 8 | 2},
        {"no icon: a backslash alone draws nothing", "\\x0a\\x1 \\y\\\\x00\\", 0},
        {"icons over two lines", "\\x03ab\n\\x08", 4},
    };
    std::vector<PenCase> cases;
    for (const Text& t : texts) {
        const std::string& text = t.text;
        const int align = t.align;
        cases.push_back(
            {t.name, fonts.model({call("sub", text, 400, 100, align, range(0, int(text.size())))}),
             [&text, align](CFont& font) {
                 font.DrawSubString_NoTrans(text.c_str(), 400, 100, align, 0, int(text.size()));
             }});
        // DrawString_NoTrans knows no icons, so the same escape shows as its separate characters.
        cases.push_back({std::string("in a string, glyphs: ") + t.name,
                         fonts.model({call("string", text, 400, 100, align)}),
                         [&text, align](CFont& font) {
                             font.DrawString_NoTrans(text.c_str(), 400, 100, align, 0, -1);
                         }});
    }
    // An escape that the range's end cuts is no icon.
    const std::string cut = "a\\x01b";
    // The range ends before index 4, so it holds a, the backslash, x and 0, while the final 1 of
    // the escape lies outside it.
    cases.push_back(
        {"an escape cut by the range", fonts.model({call("sub", cut, 50, 50, 0, range(0, 4))}),
         [&](CFont& font) { font.DrawSubString_NoTrans(cut.c_str(), 50, 50, 0, 0, 4); }});
    fonts.expect(cases);
}

TEST(FontDraw, WrappedLinesStartWhereTheTableSays)
{
    REQUIRE_GAME_2D(screen, 800, 480);
    FontScreen fonts(screen);
    const std::string text = "The quick brown fox jumps over the lazy dog\nand runs away";
    const std::vector<int> table = fonts.wrap(text, 500);
    // Four lines at least make the starts 0, 1, 2 and table[0] - 1 four different lines; with
    // fewer, some cases would repeat each other.
    ASSERT_GE(table[0], 4);
    struct Lines {
        int first, count, align;
    } const drawn[] = {
        {0, -1, 0},
        {0, -1, 4},
        {0, -1, 8},
        {0, -1, 1},
        {0, -1, 2},
        {0, -1, 8 | 2},
        {1, 2, 0},
        {2, -1, 4 | 1},
        {0, 100, 0},
        {0, 0, 0},
        {table[0] - 1, -1, 0},
    };
    std::vector<PenCase> cases;
    // The counts include -1 for all remaining lines, 100 for more than there are, and 0.
    for (const Lines& l : drawn) {
        cases.push_back(
            {"lines from " + std::to_string(l.first) + ", " + std::to_string(l.count) +
                 ", alignment " + std::to_string(l.align),
             fonts.model({call("wrap", text, 400, 240, l.align, lines(table, l.first, l.count))}),
             [&, l](CFont& font) {
                 font.DrawWrap_NoTrans(text.c_str(), table.data(), 400, 240, l.first, l.count,
                                       l.align);
             }});
    }
    // The marks of the lines before and after the drawn ones are counted: a pair over lines
    // highlights the right glyphs, and only a text left highlighted at its end warns.
    const std::string marks = "one ^two three four five^ six ^seven";
    const std::vector<int> marked = fonts.wrap(marks, 250);
    ASSERT_GE(marked[0], 3);
    for (Lines l : {Lines{0, 1, 0}, Lines{1, 1, 0}, Lines{1, -1, 0}, Lines{0, -1, 8}}) {
        cases.push_back(
            {"marks, lines from " + std::to_string(l.first) + ", " + std::to_string(l.count),
             fonts.model({call("wrap", marks, 100, 100, l.align, lines(marked, l.first, l.count))}),
             [&, l](CFont& font) {
                 font.DrawWrap_NoTrans(marks.c_str(), marked.data(), 100, 100, l.first, l.count,
                                       l.align);
             }});
    }
    fonts.expect(cases);
}

TEST(FontDraw, LinesStartAfterTheirBreak)
{
    REQUIRE_GAME_2D(screen, 800, 480);
    FontScreen fonts(screen);
    std::vector<PenCase> cases;
    for (bool asian : {false, true}) {
        // Has to come before wrap() as well as model(): wrap() loads its own font with this look,
        // and the map decides where the lines break.
        fonts.look.asian = asian;
        const std::string text = asian ? "ab|cd~ef|gh|ij~kl" : "ab\ncd\n\nef";
        const std::vector<int> table = fonts.wrap(text, 150);
        cases.push_back({asian ? "Asian marks" : "newlines",
                         fonts.model({call("wrap", text, 60, 60, 0, lines(table, 0, -1))}),
                         [text, table, asian](CFont& font) {
                             // As expect() applies the last look to every case, each case sets its
                             // own map on the font.
                             font.SetUseAssianMap(asian);
                             font.DrawWrap_NoTrans(text.c_str(), table.data(), 60, 60, 0, -1, 0);
                         }});
    }
    fonts.expect(cases);
}

TEST(FontDraw, PagesWrapToTheirWidth)
{
    REQUIRE_GAME_2D(screen, 854, 480);
    FontScreen fonts(screen);
    const std::string text =
        "A page of ^several^ lines wrapped to its width, drawn in logical units";
    // Wrapped to 200 logical units, the same width that DrawWrappedPage gets below; with another
    // width the model's table would hold other lines than the font draws.
    const std::vector<int> table = fonts.wrap(text, 200, true);
    ASSERT_GE(table[0], 3);
    struct Page {
        int first, count, align;
        // The return value expected: false for a first line equal to the line count, far past it
        // or negative, true as long as the first line exists, even if count asks for more lines
        // than are left.
        bool exists;
    } const pages[] = {
        {0, -1, 0, true},         {1, 2, 8, true},    {table[0] - 1, 5, 4 | 1, true},
        {table[0], -1, 0, false}, {500, 1, 0, false}, {-1, 1, 0, false},
    };
    std::vector<PenCase> cases;
    for (const Page& p : pages) {
        cases.push_back(
            {"page from line " + std::to_string(p.first),
             fonts.model({call("page", text, 240, 60, p.align, lines(table, p.first, p.count))},
                         ",\"hilight\":1"),
             [&text, p](CFont& font) {
                 // The page starts out highlighted, which the "hilight" field of the case tells
                 // the model, so the marks in the text toggle from on instead of off.
                 font.SetUseHilight(true);
                 EXPECT_EQ(
                     font.DrawWrappedPage(text.c_str(), 240, 60, 200, p.first, p.count, p.align),
                     p.exists);
             }});
    }
    fonts.expect(cases);
}

TEST(FontDraw, WrapsReadOnlyTheLinesTheTableHolds)
{
    REQUIRE_GAME_2D(screen, 800, 480);
    FontScreen fonts(screen);
    // A table claiming more lines than it can hold, with line ends past the text and before
    // its start: the 99 lines it holds are read, each inside the text.
    std::string text;
    for (int k = 0; k < 120; ++k)
        text += char('a' + k % 26);
    std::vector<int> table(CFont::WRAP_TABLE_SIZE);
    // Far more lines than the array has room for, so a walk that relied on this count would run
    // off its end.
    table[0] = 250;
    for (int k = 0; k < CFont::MAX_WRAP_LINES; ++k) {
        table[size_t(1 + 2 * k)] = k == 97 ? 100000 : k == 3 ? -50 : k + 1;
        table[size_t(2 + 2 * k)] = 40;
    }
    // Index 199 is 1 + 2 * 99, where the end of a hundredth line would lie. The value is inside
    // the text, so reading it as a line would add visible glyphs and fail the comparison.
    table[199] = 110;
    struct Lines {
        const char* name;
        int first, count;
    } const drawn[] = {
        {"from line 200", 200, -1}, {"from line 99", 99, -1},        {"the last line held", 98, -1},
        {"lines 95 on", 95, 10},    {"from a negative line", -3, 2}, {"lines 2 to 5", 2, 4},
    };
    std::vector<PenCase> cases;
    for (const Lines& l : drawn) {
        cases.push_back(
            {l.name, fonts.model({call("wrap", text, 300, 20, 0, lines(table, l.first, l.count))}),
             [&, l](CFont& font) {
                 font.DrawWrap_NoTrans(text.c_str(), table.data(), 300, 20, l.first, l.count, 0);
             }});
    }
    cases.push_back({"no text or no table", fonts.model({}), [&](CFont& font) {
                         font.DrawWrap_NoTrans(nullptr, table.data(), 300, 20, 0, -1, 0);
                         font.DrawWrap_NoTrans(text.c_str(), nullptr, 300, 20, 0, -1, 0);
                     }});
    fonts.expect(cases);
}

TEST(FontDraw, HostileTextsDrawWithoutFault)
{
    // Every drawing call over texts of many lines, long words and broken UTF-8 on the null
    // driver: the walks stay inside the texts and the tables (the sanitizers watch), and end.
    REQUIRE_GAME_2D(screen, 800, 480, game2dtest::Driver::Null);
    // There is no model picture to compare, so the root is set up by hand, in the same order as in
    // FontScreen's constructor.
    ASSERT_TRUE(databuild::writeFontRoot(screen.root(), LANGUAGE_EN).ok);
    screen.reloadIndex();
    ASprite::ForgetTextureTable();
    std::string manyLines;
    for (int k = 0; k < 10000; ++k)
        manyLines += "line ^" + std::to_string(k) + "\n";
    // 65536 letters without a space or newline, so no line can break at a word's end.
    const std::string longWord(64 * 1024, 'w');
    const std::string texts[] = {
        manyLines,
        longWord,
        "\xF0\x9F",
        "\\x0",
        "\\",
        "^",
        "\xFF\xFE\x80\xBF\xC0",
        std::string("cut \xE4\xB8", 6),
        "a\\x09",
    };
    CFont font;
    font.Load(kFontSprite);
    font.LoadFontTable(kFontTable);
    ASSERT_TRUE(font.HasData());
    for (const std::string& text : texts) {
        const char* t = text.c_str();
        const int size = int(text.size());
        for (int align : {0, 1 | 4, 2 | 8}) {
            font.DrawString(t, 10, 10, align);
            // Starts in the middle of the text, possibly inside a multi-byte sequence, and asks
            // for ten bytes more than there are.
            font.DrawString_NoTrans(t, 10, 10, align, size / 2, size + 10);
            // For a text of one byte the start is -1, so short texts test a negative start here
            // too.
            font.DrawSubString_NoTrans(t, 10, 10, align, size - 2, size + 3);
            font.DrawSubString_NoTrans(t, 10, 10, align, -5, -1);
            for (int first : {0, 98, 200, -1})
                font.DrawWrappedPage(t, 10, 10, 100, first, -1, align);
            // Reads the table the font itself holds at this point, with a count above the 99 lines
            // that fit in it.
            font.DrawWrap_NoTrans(t, font.GetWrapTable(), 10, 10, 0, 200, align);
            font.DrawNumberStr(t, 10, 10, align);
        }
        // One font serves all the texts, so a highlight left on by one of them would carry over
        // into the next.
        EXPECT_FALSE(font.IsUseHilight());
    }
    release(font);
}

TEST(FontDraw, LogicalUnitsFollowTheScreen)
{
    // The font's pixel spacings and the logical positions scale with the viewport it is made on;
    // the fonts draw from their "_2x" files off 800 pixels wide.
    struct Size {
        int width, height;
    } const sizes[] = {{854, 480}, {960, 640}, {1280, 720}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        // Made anew in each round, so the screen, the font root and the fonts all belong to the
        // present size.
        REQUIRE_GAME_2D(screen, size.width, size.height);
        FontScreen fonts(screen);
        const std::string text = "Scaled text\nin two lines";
        // The wrap is redone for each size: its width is in logical units, so line ends and widths
        // from another viewport could not be reused.
        const std::vector<int> table = fonts.wrap(text, 100, true);
        fonts.expect({
            {"a string", fonts.model({call("string", text, 240, 160, 8 | 2, ",\"logical\":true")}),
             [&](CFont& font) { font.DrawString(text.c_str(), 240, 160, 8 | 2); }},
            {"a number", fonts.model({call("number", "-42,195", 470, 310, 4 | 1)}),
             [](CFont& font) { font.DrawNumberStr("-42,195", 470, 310, 4 | 1); }},
            {"a page", fonts.model({call("page", text, 17, 23, 0, lines(table, 0, -1))}),
             [&](CFont& font) { font.DrawWrappedPage(text.c_str(), 17, 23, 100, 0, -1, 0); }},
        });
    }
}
