// Wrapping a 2 KB paragraph with the kit's block font, against a plain UTF-8 walk over the same
// bytes summing the same advances from a table made beforehand (the least a wrap must do: decode
// every character and add its advance).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "databuild/Sprite.h"
#include "generic/anim/ASpriteData.h"
#include "generic/texts/CFont.h"

namespace {

// The block font's glyphs are 3 to 111 pixels wide: some 30 lines of about 40 characters.
constexpr int kWrapWidth = 2400;

// Words of 1 to 12 letters, some with 2- and 3-byte characters, a newline now and then.
std::string paragraph()
{
    static const char* const words[] = {
        "the",   "quick",  "brown",        "fox",         "jumps",
        "over",  "lazy",   "dog",          "caf\xc3\xa9", "d\xc3\xa9j\xc3\xa0",
        "vu",    "a",      "\xe4\xb8\xad", "tower",       "lighthouse,",
        "river", "stones", "(yes)",        "wandering!",  "over-there",
    };
    std::string text;
    for (unsigned k = 0; text.size() < 2048; ++k) {
        text += words[(k * 7 + k / 3) % (sizeof words / sizeof words[0])];
        text += k % 37 == 36 ? "\n" : " ";
    }
    text.resize(2048);
    // Never end inside a character.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    return text;
}

// The font over the sprite bytes themselves: the benchmark program's other fixtures own the
// process's resource manager and data root.
class BenchFont : public CFont {
public:
    explicit BenchFont(std::vector<uint8_t>& sprite)
    {
        m_data = sprite.data();
        m_dataSize = int(sprite.size());
    }
};

struct Fixture {
    Fixture()
    {
        const databuild::BlockFont blocks = databuild::sampleBlockFont();
        sprite = databuild::buildSprite(databuild::blockFontSprite(blocks));
        if (!ASpriteData::Check(sprite.data(), int(sprite.size())))
            return;
        font = std::make_unique<BenchFont>(sprite);
        const std::vector<uint8_t> table = databuild::buildCharTable(blocks.codes);
        font->SetFontTable(table.data(), int(table.size()));
        // The floor's advances by 16-bit code, as the font measures them.
        advances.assign(0x10000, int16_t(font->GetCharAdvance(0)));
        for (int code = 0; code < 0x10000; ++code)
            advances[size_t(code)] = int16_t(font->GetCharAdvance(font->GetGlyphOfChar(code)));
        text = paragraph();
    }

    std::vector<uint8_t> sprite;
    std::unique_ptr<CFont> font;
    std::vector<int16_t> advances;
    std::string text;
};

Fixture& fixture()
{
    static Fixture made;
    return made;
}

void BM_WrapParagraph(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.font || !f.font->HasGlyphs()) {
        state.SkipWithError("no font");
        return;
    }
    int table[CFont::WRAP_TABLE_SIZE];
    for (auto _ : state) {
        f.font->WrapText_NoTrans(f.text.c_str(), table, kWrapWidth);
        benchmark::DoNotOptimize(table);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(BM_WrapParagraph);

void BM_WrapParagraph_floor_utf8_walk(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(f.text.c_str());
        int sum = 0;
        while (*p) {
            unsigned code = *p++;
            if (code >= 0xC0) {
                const int extra = code < 0xE0 ? 1 : code < 0xF0 ? 2 : 3;
                code &= 0x3Fu >> extra;
                for (int k = 0; k < extra && *p; ++k)
                    code = code << 6 | (*p++ & 0x3Fu);
            }
            sum += f.advances[code & 0xFFFF];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(BM_WrapParagraph_floor_utf8_walk);

}  // namespace
