// The game's 2D data: sprite files, the sprite texture table (resource 4074), character tables
// of the fonts, their textures, and data roots that pin the fonts' ids of a language. Hooks store
// wrong fields for tests of the readers; the layout stays that of the true data.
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
// from the records before it.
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
    std::map<int, int16_t> animStarts;       // animation -> stored startFrame
    std::map<int, int16_t> animCounts;       // animation -> stored numFrames
    std::map<int, uint8_t> moduleImages;     // module -> stored image index
    std::map<int, int32_t> nameOffsets;      // frame (then animations after the frames) -> desc
    std::map<int, int32_t> imageData;        // image -> stored data offset
    std::map<int, int32_t> imagePalettes;    // image -> stored palettes offset
    bool noNameTerminators = false;          // the zero after each name stored as '#'
    bool bigEndian = false;                  // every field in big-endian order
    std::optional<size_t> cutAt;             // the file ends after this many bytes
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

// A block font: glyph k a solid block of its width and of one height, in a colour of its own,
// laid out left to right on one texture row with a one-pixel gap; frame 0 holds one frame module
// per glyph at (0, 0). Glyph 0 is the space's measure.
struct BlockFont {
    std::vector<uint16_t> codes;    // ascending
    std::vector<int16_t> widths;    // per glyph
    std::vector<uint32_t> colours;  // per glyph, ARGB
    int16_t height = 12;
};
// A block font of the printable ASCII range (32 to 126) and a few 2-, 3- and 4-byte UTF-8 codes
// below 0x10000 (the table is 16-bit), each glyph of a distinct width (from 3 pixels up) and
// colour.
BlockFont sampleBlockFont();
Sprite blockFontSprite(const BlockFont& font);

// A sprite of one 64 x 64 image of four quadrants (red, green, blue, white from the upper left,
// clockwise), one module per quadrant and one of the whole picture, a frame of each, and an
// animation stepping through the quadrant frames.
Sprite quadrantSprite();

// Writes a picture the sprite draws from through ImageMagick ("convert"): for a block font its
// glyph blocks, for the quadrant sprite its four quadrants. False (told on standard error) when
// the tool fails.
bool writeBlockFontTexture(const BlockFont& font, const std::string& path);
bool writeQuadrantTexture(const std::string& path);

// A data root for the game's 2D layer in a language: Res.array with the fonts of that
// language's table at their sprite and character-table ids, their textures, the icon sprite
// (resource 145) with its frames 143 to 154, the quadrant sprite, resource 4074 pairing every
// sprite with its texture, and the "_2x_sprite"/"_3x_sprite" variants of the quadrant sprite.
// The ids of the written files come back by dvd name.
struct FontRoot {
    bool ok = false;
    std::string error;
    std::map<std::string, int> ids;  // dvd name -> resource id
    int quadrantSprite = -1;         // the "_sprite" name's id
};
FontRoot writeFontRoot(const std::string& root, int language);

}  // namespace databuild
