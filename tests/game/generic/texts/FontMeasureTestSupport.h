// What the font measuring and wrapping tests share: the kit's block font with frame-module x
// offsets of its own (so that every term of a glyph's advance counts), a font loaded from it on
// the null driver through the resource manager, and the Python model of the measuring and
// wrapping (wrap_model.py) fed the same glyphs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "databuild/Sprite.h"
#include "devtools/databuild/KitSupport.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "generic/texts/CFont.h"
#include "testsupport/Tools.h"

namespace fonttest {

constexpr int kSpriteId = 1;
constexpr int kTableId = 2;
constexpr int kSpriteId2x = 3;
constexpr int kSpriteId3x = 4;

// The kit's sample block font; glyph k's frame module gets the x offset (k % 4) - 1, glyph 0 (the
// space's measure) 1.
struct FontData {
    databuild::BlockFont font;
    databuild::Sprite sprite;
    std::vector<uint16_t> tableCodes;  // the character table as stored (after the skipped value)
};

inline FontData sampleFont()
{
    FontData data;
    data.font = databuild::sampleBlockFont();
    data.sprite = databuild::blockFontSprite(data.font);
    std::vector<databuild::SpriteFModule>& glyphs = data.sprite.frames.at(0).fmodules;
    for (size_t k = 0; k < glyphs.size(); ++k)
        glyphs[k].ox = int16_t(k == 0 ? 1 : int(k % 4) - 1);
    data.tableCodes = data.font.codes;
    return data;
}

// Invalid and cut UTF-8: stray continuation bytes, leads 0xFE and 0xFF, a lead cut by a space,
// a sequence cut by the end.
inline const std::string kInvalidText = "\x80\xbf\xfe\xff abc \xc3 de \xe4\xb8";

// Texts every measuring and wrapping test runs over: spaces, newlines, long words, 1 to 4 byte
// UTF-8, the Asian map's marks, "^", markers, punctuation and invalid UTF-8.
inline const std::vector<std::string> kCorpus = {
    "",
    "Hello world",
    "aaa bbb",
    "The quick brown fox jumps over the lazy dog",
    "  leading and trailing spaces   ",
    "many    spaces    between     words",
    "line one\nline two\n\nline four\n",
    "\r\nwindows\r\nlines\r\n",
    "Supercalifragilisticexpialidocious tail",
    "x Pneumonoultramicroscopicsilicovolcanoconiosis",
    "a^b^c highlight ^marks^ ^unpaired",
    "caf\xc3\xa9 cr\xc3\xa8me \xc3\xa9t\xc3\xa9 d\xc3\xa9j\xc3\xa0 vu",
    "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe3\x80\x82\xe4\xb8\xad\xef\xbc\x8c\xe4\xb8\xad\xe4\xb8"
    "\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad",
    "\xf0\x9f\x98\x80 four bytes \xf0\x9f\x98\x80\xf0\x9f\x98\x80",
    "\xe4\xb8\xad|\xe4\xb8\xad~|x||~~ bar|tilde~ mix | | ||  |",
    "\x01\x02 \x05markers\xff \\x01 icon \\x09\\q",
    kInvalidText,
    "Hello, world! (yes) \"quoted\" 1.5 @home #tag",
    "\tTab\tbed\x7f del",
    "ab\ncd",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
    "word word word word word word word word word word word word word word word",
    "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xbc\xd0\xb8\xd1\x80",
};

inline std::string hexOf(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The settings a font is measured with.
struct FontSetup {
    int charSpacing = 1;
    int lineSpacing = 0;
    bool asian = false;
    bool autoBreak = false;
    bool scale = false;
    float scaleX = 1;
    float scaleY = 1;
};

// The model's description of a font made from the data with the setup on a viewport.
inline std::string modelFont(const FontData& data, const FontSetup& setup, int viewportWidth,
                             int viewportHeight)
{
    std::string json = "{\"font\": {\"codes\": [";
    for (size_t k = 0; k < data.tableCodes.size(); ++k)
        json += (k ? "," : "") + std::to_string(data.tableCodes[k]);
    json += "], \"glyphs\": [";
    const std::vector<databuild::SpriteFModule>& glyphs =
        data.sprite.frames.empty() ? std::vector<databuild::SpriteFModule>{}
                                   : data.sprite.frames[0].fmodules;
    for (size_t k = 0; k < glyphs.size(); ++k) {
        const databuild::SpriteModule& module = data.sprite.modules.at(glyphs[k].module);
        json += std::string(k ? "," : "") + "[" + std::to_string(module.width) + "," +
                std::to_string(module.height) + "," + std::to_string(glyphs[k].ox) + "]";
    }
    char scale[64] = "null";
    if (setup.scale)
        std::snprintf(scale, sizeof scale, "[%.9g, %.9g]", double(setup.scaleX),
                      double(setup.scaleY));
    json += "], \"char_spacing\": " + std::to_string(setup.charSpacing) +
            ", \"line_spacing\": " + std::to_string(setup.lineSpacing) + ", \"viewport\": [" +
            std::to_string(viewportWidth) + ", " + std::to_string(viewportHeight) +
            "], \"scale\": " + scale + ", \"asian\": " + (setup.asian ? "true" : "false") +
            ", \"auto_break\": " + (setup.autoBreak ? "true" : "false") + "}}";
    return json;
}

inline std::vector<std::vector<std::string>> modelAnswers(const std::vector<std::string>& cases)
{
    return testsupport::modelAnswers("game/generic/texts/wrap_model.py", cases);
}

// Our answers, one line each, equal the model's for the same cases (font lines answer "font").
inline void expectModelAnswers(const std::vector<std::string>& cases,
                               const std::vector<std::string>& ours)
{
    const auto answers = modelAnswers(cases);
    ASSERT_EQ(answers.size(), cases.size());
    ASSERT_EQ(ours.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        std::string model;
        for (const std::string& word : answers[k])
            model += (model.empty() ? "" : " ") + word;
        EXPECT_EQ(ours[k], model) << cases[k].substr(0, 400);
    }
}

// A null-driver screen of the given size whose data root holds the font's sprite (with its
// texture and the sprite texture table) and its character table.
class FontScreen {
public:
    FontScreen(const FontData& data, int width, int height)
        : screen(width, height, game2dtest::Driver::Null, files(data))
    {
    }

    // The sprite under its plain name and the names of its wider screens' variants (the same
    // file: measures in pixels do not change with the screen) and the character table. No
    // texture: nothing is drawn on the null driver.
    static std::vector<databuild::RootFile> files(const FontData& data)
    {
        const std::string sprite = kitsupport::bytesOf(databuild::buildSprite(data.sprite));
        return {
            {{"data/fonts/block.sprite", kSpriteId, {}}, sprite, false},
            {{"data/fonts/block_2x.sprite", kSpriteId2x, {}}, sprite, false},
            {{"data/fonts/block_3x.sprite", kSpriteId3x, {}}, sprite, false},
            {{"data/fonts/block.chartable", kTableId, {}},
             kitsupport::bytesOf(databuild::buildCharTable(data.tableCodes)),
             false},
        };
    }

    // A font made on this screen, loaded and set up. The log starts after it (without a texture
    // the sprite says so).
    std::unique_ptr<CFont> font(const FontSetup& setup = {})
    {
        auto made = std::make_unique<CFont>();
        made->Load(kSpriteId);
        made->LoadFontTable(kTableId);
        made->SetCharSpacing(setup.charSpacing);
        made->SetLineSpacing(setup.lineSpacing);
        made->SetUseAssianMap(setup.asian);
        made->SetAutoLineBreak(setup.autoBreak);
        if (setup.scale)
            made->SetScale(setup.scaleX, setup.scaleY);
        screen.log.clear();
        return made;
    }

    game2dtest::Screen screen;
};

}  // namespace fonttest
