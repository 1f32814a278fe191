// The game's 2D data: sprite files, the sprite texture table (resource 4074), character tables
// of the fonts, their textures, and data roots that pin the fonts' ids of a language. Hooks store
// wrong fields for tests of the readers; the layout stays that of the true data (layout.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace databuild {

struct SpriteImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> indices;                 // width x height palette indices, by rows
    std::vector<std::vector<uint32_t>> palettes;  // ARGB colours
};

struct SpriteModule {
    uint8_t type = 0;  // 0: a rectangle of an image
    uint8_t image = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
};

struct SpriteRect {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

struct SpriteFModule {
    uint16_t module = 0;
    int16_t ox = 0, oy = 0;
    uint8_t palette = 0;
    uint8_t flags = 0;  // 1 mirror x, 2 mirror y, 4 a quarter turn
};

struct SpriteFrame {
    std::string name;
    SpriteRect bound;
    std::vector<SpriteFModule> fmodules;
    std::vector<SpriteRect> rects;
};

struct SpriteAFrame {
    uint16_t frame = 0;
    uint16_t time = 0;
    int16_t ox = 0, oy = 0;
    uint8_t flags = 0;
};

struct SpriteAnim {
    std::string name;
    int32_t duration = 0;
    std::vector<SpriteAFrame> frames;
};

// The tables are written in file order, each record's start index into the next table counted
// from the records before it. File order: the header, the seven tables in the header's order,
// then per image its palette records, their colours and its indices, then the names (frames
// first, then animations).
struct Sprite {
    std::vector<SpriteImage> images;
    std::vector<SpriteModule> modules;
    std::vector<SpriteFrame> frames;
    std::vector<SpriteAnim> anims;
};

// The seven record kinds with a table: images, modules, rects, frames, frame modules,
// animations, animation frames (the header's order).
constexpr int kSpriteTableCount = 7;

struct SpriteHooks {
    std::array<std::optional<int32_t>, kSpriteTableCount> counts;   // header counts
    std::array<std::optional<int32_t>, kSpriteTableCount> offsets;  // header table offsets
    std::map<int, uint16_t> fmoduleModules;  // frame module -> stored module index
    std::map<int, uint16_t> aframeFrames;    // animation frame -> stored frame index
    std::map<int, int16_t> frameStarts;      // frame -> stored startFModule
    std::map<int, int16_t> frameCounts;      // frame -> stored numFModules
    std::map<int, int16_t> frameRectStarts;  // frame -> stored startRect
    std::map<int, int16_t> frameRectCounts;  // frame -> stored numRects
    std::map<int, int16_t> animStarts;       // animation -> stored startFrame
    std::map<int, int16_t> animCounts;       // animation -> stored numFrames
    std::map<int, uint8_t> moduleImages;     // module -> stored image index
    std::map<int, int32_t> nameOffsets;      // frame (then animations after the frames) -> desc
    std::map<int, int32_t> imageData;        // image -> stored data offset
    std::map<int, int32_t> imagePalettes;    // image -> stored palettes offset
    std::map<int, int32_t> paletteColours;   // palette (all images' in order) -> colors offset
    std::map<int, int32_t> paletteCounts;    // palette (all images' in order) -> colorCount
    bool noNameTerminators = false;          // the zero after each name stored as '#'
    bool bigEndian = false;       // every field in big-endian order (a file with no image reads as
                                  // little-endian: its first int32 is 0)
    std::optional<size_t> cutAt;  // the file ends after this many bytes
};

std::vector<uint8_t> buildSprite(const Sprite& sprite, const SpriteHooks& hooks = {});

// Resource 4074: n sprite ids, m texture ids; the counts may be given apart (hostile tables).
struct SpriteTextureHooks {
    std::optional<int32_t> spriteCount;
    std::optional<int32_t> textureCount;
    std::optional<size_t> cutAt;
};
std::vector<uint8_t> buildSpriteTextureTable(const std::vector<int32_t>& sprites,
                                             const std::vector<int32_t>& textures,
                                             const SpriteTextureHooks& hooks = {});

// A character table: one leading value that the game skips (0), then the codes as they are
// given (tests give unsorted ones on purpose).
std::vector<uint8_t> buildCharTable(const std::vector<uint16_t>& codes);

// A block font: glyph k a solid block of its width and of one height, in a colour of its own.
// The blocks lie left to right with a one-pixel gap of palette index 0 (transparent black),
// starting a new row (one pixel below the last) where a block would pass kBlockRowWidth; the
// image is padded to power-of-two sides with index 0. Glyph k is palette index k + 1 and module
// k; frame 0 ("glyphs") holds one frame module per glyph, module k at (offsets[k], 0). Glyph 0
// is the space's measure.
struct BlockFont {
    std::vector<uint16_t> codes;    // ascending
    std::vector<int16_t> widths;    // per glyph
    std::vector<uint32_t> colours;  // per glyph, ARGB
    std::vector<int16_t> offsets;   // per glyph frame-module x offset; empty: all 0
    int16_t height = 12;
};
constexpr int kBlockRowWidth = 1024;
constexpr int kBlockFontMaxGlyphs = 255;  // palette indices 1 to 255

// A block font of the printable ASCII range (32 to 126, so "^" and "\\" too), the 2-byte
// U+00E9 and U+00FC, the 3-byte U+4E2D and U+65E5, and the symbols the line-breaking rule names
// above ASCII (U+201C, U+201D, U+2026, U+3002, U+FF01, U+FF08, U+FF09, U+FF0C, U+FF1A, U+FF1F).
// A 4-byte UTF-8 code (above U+FFFF) has no place in a 16-bit table: the font holds none, so
// such a character finds no glyph (its low 16 bits name no code of the font either). Every
// glyph has a width of its own, 3 to 3 + count - 1 pixels in an order scattered over the codes
// (glyph 0, the space, is 3 wide), every glyph a colour of its own (channels of 0x30 to 0xF0 in
// steps of 0x30, opaque), offsets 0, height 12.
BlockFont sampleBlockFont();
Sprite blockFontSprite(const BlockFont& font);

// The quadrant sprite: one 64 x 64 image of four 32 x 32 quadrants, from the upper left
// clockwise quadrantColours(variant) (palette 0; palette 1 holds each colour with its RGB
// inverted). Modules 0 to 3 are the quadrants in that order, module 4 the whole picture; frames
// 0 to 4 ("upper_left", "upper_right", "lower_right", "lower_left", "whole") hold module k at
// (0, 0), bound and one rect of its size; frame 5 ("composed") the four quadrants at their
// places in the picture. Animation 0 ("cycle") steps through frames 0 to 3 with times 10, 20,
// 30, 40 (duration 100) at offsets (0, 0), (8, 0), (0, 8), (-8, -8); animation 1 ("still") is
// frame 5 for time 5 at (2, 3) with flags 1.
// Variant 0 is red, green, blue, white; variant v turns that list by v places (1: green, blue,
// white, red), so that the variants of a screen size tell apart by colour alone.
std::array<uint32_t, 4> quadrantColours(int variant = 0);
Sprite quadrantSprite(int variant = 0);

// The icon sprite (resource 145): 155 frames; frames 143 to 154 each hold a module of their
// own (modules 1 to 12, blocks of iconBlocks()), the frames below 143 module 0.
constexpr int kIconSprite = 145;
constexpr int kIconFrameCount = 155;
constexpr int kFirstIconFrame = 143;
BlockFont iconBlocks();  // 13 blocks, laid out as a block font's glyphs, height 16
Sprite iconSprite();

// Writes a picture the sprite draws from through ImageMagick ("convert"), as a 32-bit PNG: for
// a block font (or iconBlocks()) its glyph blocks on transparent black, for the quadrant sprite
// its four quadrants. False (told on standard error) when the tool fails.
bool writeBlockFontTexture(const BlockFont& font, const std::string& path);
bool writeQuadrantTexture(const std::string& path, int variant = 0);

// The fonts of a language (the game's language index: 0 en, 1 fr, 2 de, 3 it, 4 sp, 5 jp, 6 kr,
// 7 cn, 8 br, 9 sc, 10 tc, 11 ru; any other value as en), slot by slot.
constexpr int kFontLanguageCount = 12;
struct FontSlot {
    int sprite = -1;
    int table = -1;
    int lineSpacing = 0;
    int charSpacing = 0;
    bool asianMap = false;
    bool autoBreak = false;
    uint32_t colour = 0xFFFFFFFF;  // ARGB vertex colour
};
constexpr int kFontSlotCount = 7;
std::array<FontSlot, kFontSlotCount> fontSlots(int language);

// The block font a data root holds for the sprite of a slot: sampleBlockFont() with height
// 12 + 2 f and its colours moved on by 16 f places (wrapping over the 125 colours), f being the
// first slot of the language that uses the sprite; so every font sprite of a language differs
// from the others in height and colours.
BlockFont fontRootFont(int language, int slot);

// Where a data root puts its sprites: the quadrant sprite and its screen variants, every
// sprite's texture at the sprite's id + kTextureIdOffset, and the "_2x" variant of a font or of
// the icons (the same file, drawing from the same texture) at its id + kVariant2xIdOffset. The
// fonts and icons have no "_3x" variant: a 960-wide screen falls back to "_2x" for them.
constexpr int kQuadrantSprite = 150;       // "data/sprites/quad.sprite", short name quad_sprite
constexpr int kQuadrantSprite2x = 151;     // "data/sprites/quad_2x.sprite" (variant 1)
constexpr int kQuadrantSprite3x = 152;     // "data/sprites/quad_3x.sprite" (variant 2)
constexpr int kTextureIdOffset = 200;      // texture of sprite s: resource s + 200
constexpr int kVariant2xIdOffset = 400;    // "data/fonts/font_<id>_2x.sprite" and so on
constexpr int kSpriteTextureTable = 4074;  // "data/sprite_textures.bin"

// The sprite ids every data root's resource 4074 lists (ascending), the texture id it pairs
// with each, and the table itself.
std::vector<int32_t> rootSprites();
int textureOfRootSprite(int sprite);
std::vector<uint8_t> spriteTextureTable();

// A data root for the game's 2D layer in a language: Res.array with the fonts of that
// language's table at their sprite ids ("data/fonts/font_<id>.sprite", their "_2x" variants,
// textures "data/fonts/font_<id>.png") and character-table ids ("data/fonts/chars_<id>.bin"), the
// icon sprite ("data/sprites/icons.sprite", its "_2x" variant, texture "data/sprites/icons.png"),
// the quadrant sprite and its variants (textures "data/sprites/quad.png", "quad_2x.png",
// "quad_3x.png"), resource 4074 (spriteTextureTable(): the same for every language, so that one
// table read for a process serves the root of any language), the game's top-level state graph
// (GameRoot.h) and the default effects (DefaultEffects.h) in the root folder. Every id below the
// highest is listed (placeholders name no file). The ids of the written files come back by dvd
// name.
struct FontRoot {
    bool ok = false;
    std::string error;
    std::map<std::string, int> ids;  // dvd name -> resource id
    int quadrantSprite = -1;         // the "_sprite" name's id
};
FontRoot writeFontRoot(const std::string& root, int language);

}  // namespace databuild
