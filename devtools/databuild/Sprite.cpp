/*
 * Serialises sprites, their texture table and character tables, and makes the sample fonts, icons
 * and quadrant pictures that fill a test data root. A block font draws each glyph as a plain
 * coloured rectangle; layoutBlocks places the rectangles for both the sprite and its PNG, so the
 * two agree. buildSprite first computes where everything goes and then writes it in the same
 * order, with hooks able to replace single stored values. writeFontRoot gathers the files, draws
 * the pictures through ImageMagick's convert and hands everything to writeDataRoot.
 */
#include "databuild/Sprite.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

#include "databuild/Bytes.h"
#include "databuild/DefaultEffects.h"
#include "databuild/GameRoot.h"
#include "databuild/ResArray.h"
#include "databuild/layout.h"

namespace databuild {
namespace {

namespace sl = layout::sprite;

// Gives the hook's value when one is set, else the computed one. Only the stored number changes,
// never the layout, so a hook can make a file contradict itself in one chosen field.
template <typename T> T hooked(const std::optional<T>& stored, T value)
{
    return stored ? *stored : value;
}

// The same for one record of a table. The index counts through the whole file's table, not within
// one frame, animation or image.
template <typename T> T hooked(const std::map<int, T>& stored, size_t index, T value)
{
    const auto found = stored.find(static_cast<int>(index));
    return found == stored.end() ? value : found->second;
}

// Fields in either byte order, appended.
class Fields {
public:
    explicit Fields(bool bigEndian) : m_bigEndian(bigEndian) {}
    void u8(uint32_t value) { m_data.push_back(static_cast<uint8_t>(value)); }
    void u16(uint32_t value) { put(value, 2); }
    void u32(uint32_t value) { put(value, 4); }
    void i16(int32_t value) { put(static_cast<uint32_t>(value), 2); }
    void i32(int32_t value) { put(static_cast<uint32_t>(value), 4); }
    void raw(const uint8_t* bytes, size_t size)
    {
        m_data.insert(m_data.end(), bytes, bytes + size);
    }
    size_t size() const { return m_data.size(); }
    std::vector<uint8_t>& data() { return m_data; }

private:
    // Writes the low `size` bytes of the value. For 0x1234 and size 2 the shifts are 8 then 0 in
    // big-endian order, giving 12 34, and 0 then 8 in little-endian order, giving 34 12. Negative
    // numbers arrive cast to unsigned, which keeps their two's complement bits.
    void put(uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (m_bigEndian ? size - 1 - i : i);
            m_data.push_back(static_cast<uint8_t>(value >> shift));
        }
    }

    bool m_bigEndian;
    std::vector<uint8_t> m_data;
};

int32_t int32Of(size_t value)
{
    return static_cast<int32_t>(value);
}

// Only ever shortens: a cut at or past the end leaves the bytes alone.
void cut(std::vector<uint8_t>& bytes, const std::optional<size_t>& cutAt)
{
    if (cutAt && *cutAt < bytes.size())
        bytes.resize(*cutAt);
}

// The block layout of a block font: one module per glyph, and the power-of-two image size.
struct BlockLayout {
    std::vector<SpriteModule> modules;
    int width = 1;
    int height = 1;
    int widest = 0;  // the widest block
};

// The smallest power of two not below the value: 33 gives 64, 64 stays 64, and 1 or less gives 1.
// The value must not exceed 2^30, as doubling beyond that overflows an int.
int powerOfTwo(int value)
{
    int side = 1;
    while (side < value)
        side *= 2;
    return side;
}

// Fills rows from left to right with one free pixel between neighbours and between rows. Widths 3
// and 32 stand at x = 0 and x = 4, and the next block starts at 37 if it still fits. Module k
// belongs to glyph k, an order the sprite, the texture and the character table all rely on.
BlockLayout layoutBlocks(const BlockFont& font)
{
    BlockLayout layout;
    int x = 0, y = 0, right = 0;
    for (int16_t width : font.widths) {
        // The test for x > 0 keeps a block wider than a whole row from leaving an empty row above
        // it; it gets a row of its own.
        if (x > 0 && x + width > kBlockRowWidth) {
            x = 0;
            y += font.height + 1;
        }
        SpriteModule module;
        module.x = static_cast<int16_t>(x);
        module.y = static_cast<int16_t>(y);
        module.width = width;
        module.height = font.height;
        layout.modules.push_back(module);
        // Measured without the gap after the block, so a row that just fills a power of two does
        // not double the image.
        right = std::max(right, x + width);
        layout.widest = std::max<int>(layout.widest, width);
        x += width + 1;
    }
    layout.width = powerOfTwo(right);
    // y is the top of the last row, so its height is added. A font without glyphs gives a 1 by 1
    // image.
    layout.height = powerOfTwo(font.widths.empty() ? 1 : y + font.height);
    return layout;
}

// ImageMagick's colour of an ARGB value.
std::string colourText(uint32_t argb)
{
    // Alpha moves from the front to the back: 0xFF00E0FF becomes "#00E0FFFF". Those nine
    // characters and the terminator fit the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "#%06X%02X", argb & 0xFFFFFF, argb >> 24);
    return text;
}

// ImageMagick's rectangle includes both corners, hence the - 1: x = 4 and width 32 cover pixels 4
// to 35.
std::string rectangle(int x, int y, int width, int height)
{
    return "rectangle " + std::to_string(x) + "," + std::to_string(y) + " " +
           std::to_string(x + width - 1) + "," + std::to_string(y + height - 1);
}

struct Block {
    int x, y, width, height;
    uint32_t colour;
};

// Draws all the blocks in one run of convert on a transparent canvas. Antialiasing is switched off
// so that edge pixels keep the exact block colour.
bool drawBlocks(int width, int height, const std::vector<Block>& blocks, const std::string& path)
{
    std::vector<std::string> arguments = {"convert", "-size",
                                          std::to_string(width) + "x" + std::to_string(height),
                                          "xc:none", "+antialias"};
    for (const Block& block : blocks) {
        // An empty block would put its second corner before its first and still draw pixels.
        if (block.width <= 0 || block.height <= 0)
            continue;
        arguments.insert(arguments.end(), {"-fill", colourText(block.colour), "-draw",
                                           rectangle(block.x, block.y, block.width, block.height)});
    }
    // The prefix sets the format to RGBA PNG whatever the path looks like; the temporary files
    // have no extension to tell it by.
    arguments.push_back("PNG32:" + path);
    std::string error;
    if (runProgram(".", arguments, error))
        return true;
    std::cerr << "databuild: " << error << " writing " << path << "\n";
    return false;
}

// Opaque colours whose channels are 0x30 to 0xF0 in steps of 0x30: every two differ by 0x30 in
// at least one channel, far beyond what blending rounds away.
constexpr int kGridColours = 125;

// Reads the index as three base-5 digits, red the lowest. Index 7 has the digits 2, 1, 0 and gives
// 0xFF906030. Indices wrap at 125, negative ones too, so -1 is the same as 124.
uint32_t gridColour(int index)
{
    const int i = ((index % kGridColours) + kGridColours) % kGridColours;
    const uint32_t r = 0x30u * static_cast<uint32_t>(1 + i % 5);
    const uint32_t g = 0x30u * static_cast<uint32_t>(1 + i / 5 % 5);
    const uint32_t b = 0x30u * static_cast<uint32_t>(1 + i / 25);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// Euclid's algorithm; sampleBlockFont uses it to find a step coprime to the glyph count.
int greatestDivisor(int a, int b)
{
    while (b) {
        const int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The order is left, right, top, bottom, with right and bottom just past the last pixel.
SpriteRect boundOf(int width, int height)
{
    return {0, width, 0, height};
}

// Temporary picture files, removed when the scope ends.
class TempFile {
public:
    // mkstemp creates the file, so the name is reserved; the descriptor is closed because convert
    // and readBytes open the file by its path. On failure the path stays empty, which users have
    // to check.
    TempFile()
    {
        char name[] = "/tmp/databuild-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
            m_path = name;
        }
    }
    ~TempFile()
    {
        if (!m_path.empty())
            std::remove(m_path.c_str());
    }
    // A copy would remove the file while the other object still refers to it.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

bool readBytes(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

// Runs in two passes. The first flattens the per-frame and per-animation lists into tables and
// computes each offset; the second writes the bytes. Both must go through the parts in the same
// order and with the same sizes: header, seven tables, then palettes and indices image by image,
// then names. A field added to a record therefore needs its size in the layout constants changed
// as well.
std::vector<uint8_t> buildSprite(const Sprite& sprite, const SpriteHooks& hooks)
{
    std::vector<SpriteRect> rects;
    std::vector<SpriteFModule> fmodules;
    std::vector<SpriteAFrame> aframes;
    for (const SpriteFrame& frame : sprite.frames) {
        rects.insert(rects.end(), frame.rects.begin(), frame.rects.end());
        fmodules.insert(fmodules.end(), frame.fmodules.begin(), frame.fmodules.end());
    }
    for (const SpriteAnim& anim : sprite.anims)
        aframes.insert(aframes.end(), anim.frames.begin(), anim.frames.end());
    // In table order, the order of kRecordSizes and of the hooks' counts and offsets.
    const size_t counts[sl::kTableCount] = {
        sprite.images.size(), sprite.modules.size(), rects.size(),  sprite.frames.size(),
        fmodules.size(),      sprite.anims.size(),   aframes.size()};
    // Runs through the whole file as the next free offset, starting just behind the header.
    size_t at = sl::kHeaderSize;
    size_t offsets[sl::kTableCount];
    for (size_t t = 0; t < sl::kTableCount; ++t) {
        offsets[t] = at;
        at += counts[t] * sl::kRecordSizes[t];
    }
    // Per image: its palette records, their colours, its indices.
    std::vector<size_t> palettesAt, dataAt, coloursAt;
    // An image's palette records come first, then the colours of all its palettes, then its pixel
    // indices. coloursAt gets one entry per palette, counted across the images.
    for (const SpriteImage& image : sprite.images) {
        palettesAt.push_back(at);
        at += image.palettes.size() * sl::kPaletteSize;
        for (const std::vector<uint32_t>& palette : image.palettes) {
            coloursAt.push_back(at);
            at += palette.size() * sl::kColourSize;
        }
        dataAt.push_back(at);
        at += image.indices.size();
    }
    // Frame names first, then animation names, each with one byte for the terminator.
    std::vector<size_t> namesAt;
    for (const SpriteFrame& frame : sprite.frames) {
        namesAt.push_back(at);
        at += frame.name.size() + 1;
    }
    for (const SpriteAnim& anim : sprite.anims) {
        namesAt.push_back(at);
        at += anim.name.size() + 1;
    }

    Fields out(hooks.bigEndian);
    // The header: all the counts, then all the offsets.
    for (size_t t = 0; t < sl::kTableCount; ++t)
        out.i32(hooked(hooks.counts[t], int32Of(counts[t])));
    for (size_t t = 0; t < sl::kTableCount; ++t)
        out.i32(hooked(hooks.offsets[t], int32Of(offsets[t])));
    for (size_t i = 0; i < sprite.images.size(); ++i) {
        const SpriteImage& image = sprite.images[i];
        out.i32(image.width);
        out.i32(image.height);
        out.i32(int32Of(image.palettes.size()));
        out.i32(hooked(hooks.imagePalettes, i, int32Of(palettesAt[i])));
        out.i32(hooked(hooks.imageData, i, int32Of(dataAt[i])));
    }
    for (size_t m = 0; m < sprite.modules.size(); ++m) {
        const SpriteModule& module = sprite.modules[m];
        out.u8(module.type);
        out.u8(hooked(hooks.moduleImages, m, module.image));
        out.i16(module.x);
        out.i16(module.y);
        out.i16(module.width);
        out.i16(module.height);
    }
    // Shared by the rect table and each frame's bound, so both have the same four-field form.
    auto rect = [&](const SpriteRect& r) {
        out.i32(r.left);
        out.i32(r.right);
        out.i32(r.top);
        out.i32(r.bottom);
    };
    for (const SpriteRect& r : rects)
        rect(r);
    // Each frame stores where its run begins in the flattened tables. Frames with 2, 0 and 3
    // modules start at 0, 2 and 2. The sums use the real sizes, so a hooked count does not shift
    // the frames after it.
    size_t firstFModule = 0, firstRect = 0;
    for (size_t f = 0; f < sprite.frames.size(); ++f) {
        const SpriteFrame& frame = sprite.frames[f];
        out.i16(hooked(hooks.frameCounts, f, static_cast<int16_t>(frame.fmodules.size())));
        out.i16(hooked(hooks.frameRectCounts, f, static_cast<int16_t>(frame.rects.size())));
        rect(frame.bound);
        out.i16(hooked(hooks.frameStarts, f, static_cast<int16_t>(firstFModule)));
        out.i16(hooked(hooks.frameRectStarts, f, static_cast<int16_t>(firstRect)));
        out.i32(hooked(hooks.nameOffsets, f, int32Of(namesAt[f])));
        firstFModule += frame.fmodules.size();
        firstRect += frame.rects.size();
    }
    for (size_t i = 0; i < fmodules.size(); ++i) {
        const SpriteFModule& fmodule = fmodules[i];
        out.u16(hooked(hooks.fmoduleModules, i, fmodule.module));
        out.i16(fmodule.ox);
        out.i16(fmodule.oy);
        out.u8(fmodule.palette);
        out.u8(fmodule.flags);
    }
    // Works as for the frames: each animation stores the start of its run in the flattened list.
    size_t firstAFrame = 0;
    for (size_t a = 0; a < sprite.anims.size(); ++a) {
        const SpriteAnim& anim = sprite.anims[a];
        out.i16(hooked(hooks.animCounts, a, static_cast<int16_t>(anim.frames.size())));
        out.i16(hooked(hooks.animStarts, a, static_cast<int16_t>(firstAFrame)));
        out.i32(anim.duration);
        // namesAt and the name hooks hold the frames' names first, so animation a is found behind
        // them.
        const size_t name = sprite.frames.size() + a;
        out.i32(hooked(hooks.nameOffsets, name, int32Of(namesAt[name])));
        firstAFrame += anim.frames.size();
    }
    for (size_t i = 0; i < aframes.size(); ++i) {
        const SpriteAFrame& aframe = aframes[i];
        out.u16(hooked(hooks.aframeFrames, i, aframe.frame));
        out.u16(aframe.time);
        out.i16(aframe.ox);
        out.i16(aframe.oy);
        out.u8(aframe.flags);
    }
    // Counts across all images, matching the way coloursAt was filled.
    size_t palette = 0;
    for (const SpriteImage& image : sprite.images) {
        for (const std::vector<uint32_t>& colours : image.palettes) {
            out.i32(hooked(hooks.paletteCounts, palette, int32Of(colours.size())));
            out.i32(hooked(hooks.paletteColours, palette, int32Of(coloursAt[palette])));
            ++palette;
        }
        // A second loop, because the colours lie behind all of this image's palette records and
        // not between them.
        for (const std::vector<uint32_t>& colours : image.palettes)
            for (uint32_t colour : colours)
                out.u32(colour);
        out.raw(image.indices.data(), image.indices.size());
    }
    // The substitute is also one byte long, so the name offsets stay right while the names run
    // into each other.
    const uint8_t terminator = hooks.noNameTerminators ? '#' : 0;
    auto name = [&](const std::string& text) {
        out.raw(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        out.u8(terminator);
    };
    for (const SpriteFrame& frame : sprite.frames)
        name(frame.name);
    for (const SpriteAnim& anim : sprite.anims)
        name(anim.name);
    std::vector<uint8_t> bytes = std::move(out.data());
    // Comes last, so the counts and offsets still describe the full file.
    cut(bytes, hooks.cutAt);
    return bytes;
}

// Two lists, each led by its count. Sprites and textures are paired by position, so callers pass
// lists in matching order.
std::vector<uint8_t> buildSpriteTextureTable(const std::vector<int32_t>& sprites,
                                             const std::vector<int32_t>& textures,
                                             const SpriteTextureHooks& hooks)
{
    Bytes out;
    out.i32(hooked(hooks.spriteCount, int32Of(sprites.size())));
    for (int32_t id : sprites)
        out.i32(id);
    out.i32(hooked(hooks.textureCount, int32Of(textures.size())));
    for (int32_t id : textures)
        out.i32(id);
    std::vector<uint8_t> bytes = std::move(out.data());
    cut(bytes, hooks.cutAt);
    return bytes;
}

// The first 16-bit value is 0 and the codes follow, so glyph k's code is value k + 1.
std::vector<uint8_t> buildCharTable(const std::vector<uint16_t>& codes)
{
    Bytes out;
    out.i16(0);
    for (uint16_t code : codes)
        out.i16(code);
    return std::move(out.data());
}

// Gives each glyph a width and a colour of its own, so a drawn block tells which glyph it is. The
// 95 ASCII codes and 14 others make 109 glyphs, fewer than the 125 grid colours.
BlockFont sampleBlockFont()
{
    BlockFont font;
    for (uint16_t code = 32; code <= 126; ++code)
        font.codes.push_back(code);
    font.codes.insert(font.codes.end(), {0x00E9, 0x00FC, 0x201C, 0x201D, 0x2026, 0x3002, 0x4E2D,
                                         0x65E5, 0xFF01, 0xFF08, 0xFF09, 0xFF0C, 0xFF1A, 0xFF1F});
    const int count = static_cast<int>(font.codes.size());
    // k -> k x step mod count is a permutation when the step shares no divisor with the count.
    int step = 29;
    // Since 109 is prime, 29 is kept as it stands. The loop matters once codes are added or
    // removed, as a shared divisor would repeat widths.
    while (greatestDivisor(step, count) != 1)
        ++step;
    for (int k = 0; k < count; ++k) {
        // Gives the widths 3, 32, 61, 90, 10 and so on: each value from 3 to 111 once, with
        // neighbouring glyphs clearly different.
        font.widths.push_back(static_cast<int16_t>(3 + k * step % count));
        font.colours.push_back(gridColour(k));
    }
    return font;
}

// Makes one image, one module per glyph and a single frame "glyphs" whose frame module k shows
// module k.
Sprite blockFontSprite(const BlockFont& font)
{
    const BlockLayout layout = layoutBlocks(font);
    Sprite sprite;
    SpriteImage image;
    image.width = layout.width;
    image.height = layout.height;
    image.indices.assign(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height), 0);
    // Index 0 is transparent and fills the gaps, so glyph colours start at 1.
    std::vector<uint32_t> palette = {0};
    SpriteFrame glyphs;
    glyphs.name = "glyphs";
    glyphs.bound = boundOf(layout.widest, font.height);
    for (size_t k = 0; k < layout.modules.size(); ++k) {
        const SpriteModule& module = layout.modules[k];
        // The index wraps after kBlockFontMaxGlyphs glyphs; later ones then share the indices, and
        // so the colours, of the first.
        const uint8_t index = static_cast<uint8_t>(1 + k % kBlockFontMaxGlyphs);
        for (int y = module.y; y < module.y + module.height; ++y)
            for (int x = module.x; x < module.x + module.width; ++x)
                image.indices[static_cast<size_t>(y) * static_cast<size_t>(layout.width) +
                              static_cast<size_t>(x)] = index;
        // Adds a colour only when its index is new. Glyphs without a colour in the font are white,
        // as in writeBlockFontTexture.
        if (palette.size() <= index)
            palette.push_back(k < font.colours.size() ? font.colours[k] : 0xFFFFFFFF);
        SpriteFModule fmodule;
        fmodule.module = static_cast<uint16_t>(k);
        // The offsets may be shorter than the glyph list; the rest get 0.
        fmodule.ox = k < font.offsets.size() ? font.offsets[k] : 0;
        glyphs.fmodules.push_back(fmodule);
    }
    image.palettes.push_back(palette);
    sprite.images.push_back(image);
    sprite.modules = layout.modules;
    sprite.frames.push_back(glyphs);
    return sprite;
}

// Uses the same layout as blockFontSprite, so each module's rectangle covers its glyph's block in
// the picture.
bool writeBlockFontTexture(const BlockFont& font, const std::string& path)
{
    const BlockLayout layout = layoutBlocks(font);
    std::vector<Block> blocks;
    for (size_t k = 0; k < layout.modules.size(); ++k) {
        const SpriteModule& m = layout.modules[k];
        blocks.push_back(
            {m.x, m.y, m.width, m.height, k < font.colours.size() ? font.colours[k] : 0xFFFFFFFF});
    }
    return drawBlocks(layout.width, layout.height, blocks, path);
}

namespace {

// Side of one quadrant in pixels; the whole picture is 64 by 64.
constexpr int kQuadrant = 32;
// The quadrants' corners, from the upper left clockwise.
constexpr int kQuadrantX[4] = {0, kQuadrant, kQuadrant, 0};
constexpr int kQuadrantY[4] = {0, 0, kQuadrant, kQuadrant};

}  // namespace

// Red, green, blue and white, from the upper left clockwise, turned by the variant so that each
// variant's picture can be told apart. Variant 1 gives green, blue, white, red. The variant wraps
// at 4, and -1 counts as 3.
std::array<uint32_t, 4> quadrantColours(int variant)
{
    constexpr uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    const int turn = ((variant % 4) + 4) % 4;
    std::array<uint32_t, 4> result;
    for (int i = 0; i < 4; ++i)
        result[static_cast<size_t>(i)] = colours[(i + turn) % 4];
    return result;
}

// A sprite with a known answer for each feature: four quadrants and the whole as modules, a single
// frame for each, a frame composed of several modules, two palettes and two animations.
Sprite quadrantSprite(int variant)
{
    constexpr int side = 2 * kQuadrant;
    Sprite sprite;
    SpriteImage image;
    image.width = image.height = side;
    image.indices.resize(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Palette indices run clockwise like quadrantColours: 0 and 1 in the upper half, 3 and
            // 2 in the lower.
            const bool right = x >= kQuadrant, lower = y >= kQuadrant;
            image.indices[static_cast<size_t>(y * side + x)] =
                static_cast<uint8_t>(lower ? (right ? 2 : 3) : (right ? 1 : 0));
        }
    const std::array<uint32_t, 4> colours = quadrantColours(variant);
    image.palettes.push_back(std::vector<uint32_t>(colours.begin(), colours.end()));
    std::vector<uint32_t> inverted;
    // The second palette flips the colour channels and keeps alpha, so red 0xFFFF0000 becomes
    // 0xFF00FFFF and stays opaque.
    for (uint32_t colour : colours)
        inverted.push_back(colour ^ 0x00FFFFFF);
    image.palettes.push_back(inverted);
    sprite.images.push_back(image);

    const char* const names[5] = {"upper_left", "upper_right", "lower_right", "lower_left",
                                  "whole"};
    for (int q = 0; q < 5; ++q) {
        SpriteModule module;
        // The fifth round is the whole picture; it must not index the corner tables, which have
        // four entries.
        const bool whole = q == 4;
        module.x = static_cast<int16_t>(whole ? 0 : kQuadrantX[q]);
        module.y = static_cast<int16_t>(whole ? 0 : kQuadrantY[q]);
        module.width = module.height = static_cast<int16_t>(whole ? side : kQuadrant);
        sprite.modules.push_back(module);
        SpriteFrame frame;
        frame.name = names[q];
        frame.bound = boundOf(module.width, module.height);
        frame.fmodules.push_back({static_cast<uint16_t>(q), 0, 0, 0, 0});
        frame.rects.push_back(frame.bound);
        sprite.frames.push_back(frame);
    }
    // Puts the four quadrants back where they lie in the picture, so it should look just like
    // "whole". Its two rects cover only the upper left and lower right, unlike its bound.
    SpriteFrame composed;
    composed.name = "composed";
    composed.bound = boundOf(side, side);
    for (int q = 0; q < 4; ++q)
        composed.fmodules.push_back({static_cast<uint16_t>(q), static_cast<int16_t>(kQuadrantX[q]),
                                     static_cast<int16_t>(kQuadrantY[q]), 0, 0});
    composed.rects = {{0, kQuadrant, 0, kQuadrant}, {kQuadrant, side, kQuadrant, side}};
    // This is frame 5, the one the "still" animation shows.
    sprite.frames.push_back(composed);

    SpriteAnim cycle;
    cycle.name = "cycle";
    cycle.duration = 100;
    // Frame, time, x offset, y offset, flags. The times 10, 20, 30 and 40 add up to the duration
    // of 100; change them together.
    cycle.frames = {{0, 10, 0, 0, 0}, {1, 20, 8, 0, 0}, {2, 30, 0, 8, 0}, {3, 40, -8, -8, 0}};
    SpriteAnim still;
    still.name = "still";
    still.duration = 5;
    still.frames = {{5, 5, 2, 3, 1}};
    sprite.anims = {cycle, still};
    return sprite;
}

// Draws the colours of quadrantSprite's first palette at the same corners, so sprite and picture
// of one variant match.
bool writeQuadrantTexture(const std::string& path, int variant)
{
    const std::array<uint32_t, 4> colours = quadrantColours(variant);
    std::vector<Block> blocks;
    for (int q = 0; q < 4; ++q)
        blocks.push_back(
            {kQuadrantX[q], kQuadrantY[q], kQuadrant, kQuadrant, colours[static_cast<size_t>(q)]});
    return drawBlocks(2 * kQuadrant, 2 * kQuadrant, blocks, path);
}

// Block 0 stands for the frames before kFirstIconFrame, and one more block follows for each frame
// from there on, hence the <= in the loop. The widths are 6, 8, 10 and so on.
BlockFont iconBlocks()
{
    BlockFont icons;
    icons.height = 16;
    for (int k = 0; k <= kIconFrameCount - kFirstIconFrame; ++k) {
        icons.widths.push_back(static_cast<int16_t>(6 + 2 * k));
        // A step of 9 shares no divisor with 125, so colours repeat only after 125 icons.
        icons.colours.push_back(gridColour(9 * k + 3));
    }
    return icons;
}

Sprite iconSprite()
{
    const BlockFont icons = iconBlocks();
    Sprite sprite = blockFontSprite(icons);
    // Drops the "glyphs" frame and keeps the image and modules; each icon gets a frame of its own
    // instead.
    sprite.frames.clear();
    for (int f = 0; f < kIconFrameCount; ++f) {
        // Frames before kFirstIconFrame share block 0; kFirstIconFrame itself takes block 1, the
        // next one block 2.
        const int module = f < kFirstIconFrame ? 0 : f - kFirstIconFrame + 1;
        SpriteFrame frame;
        frame.name = "icon_" + std::to_string(f);
        frame.bound = boundOf(icons.widths[static_cast<size_t>(module)], icons.height);
        frame.fmodules.push_back({static_cast<uint16_t>(module), 0, 0, 0, 0});
        sprite.frames.push_back(frame);
    }
    return sprite;
}

// Builds the seven slots from three rows per language and two rows common to all of them.
// Languages without a case, en among them, take the default row.
std::array<FontSlot, kFontSlotCount> fontSlots(int language)
{
    // Only the languages with fonts of their own are named; counting on from the given values
    // makes KR 6, CN 7, TC 10 and RU 11.
    enum { FR = 1, JP = 5, KR, CN, SC = 9, TC, RU };
    // Slots 0, 1 (= 2) and 3 of the languages with fonts of their own; slot 4 is slot 3's
    // sprite but for en and fr.
    struct Row {
        FontSlot first, second, third;
        int fourth;  // slot 4's sprite (en, fr) or -1: as slot 3
    };
    // Takes the two switches as 0 or 1 to keep the rows below short. The colour starts as opaque
    // white.
    const auto row = [](int sprite, int table, int line, int chars, int asian, int autoBreak) {
        return FontSlot{sprite, table, line, chars, asian != 0, autoBreak != 0, 0xFFFFFFFF};
    };
    Row r;
    switch (language) {
    case FR:
        r = {row(118, 124, 6, -1, 0, 0), row(9, 124, -1, -2, 0, 0), row(68, 124, -2, -1, 0, 0), 71};
        break;
    case JP:
        r = {row(14, 13, 2, -2, 1, 0), row(14, 13, 0, -2, 1, 0), row(77, 76, 2, 1, 1, 0), -1};
        break;
    case KR:
        r = {row(21, 20, 2, -2, 0, 0), row(21, 20, 0, -2, 0, 0), row(84, 83, -1, 1, 0, 0), -1};
        break;
    case CN:
    case SC:
    case TC:
    case RU: {
        // One row per language in the order CN, SC, TC, RU: sprite and table of slots 0 to 2, then
        // sprite and table of slots 3 and 4.
        const int ids[4][4] = {
            {5, 4, 64, 63}, {37, 36, 100, 99}, {46, 45, 109, 108}, {29, 28, 92, 91}};
        const int* id = ids[language == CN ? 0 : language == SC ? 1 : language == TC ? 2 : 3];
        const FontSlot first = row(id[0], id[1], 0, -2, 0, 1);
        r = {first, first, row(id[2], id[3], -1, 1, 0, 1), -1};
        break;
    }
    default:
        r = {row(119, 124, 6, -1, 0, 0), row(40, 124, -1, -2, 0, 0), row(103, 124, -2, -1, 0, 0),
             72};
        break;
    }
    std::array<FontSlot, kFontSlotCount> slots = {r.first,
                                                  r.second,
                                                  r.second,
                                                  r.third,
                                                  r.third,
                                                  row(128, 123, 0, -3, 0, 0),
                                                  row(52, 122, 0, -1, 0, 0)};
    // Slot 4 either has its own sprite or shares slot 3's. When shared, the two slots get
    // different colours, as nothing else would tell them apart.
    if (r.fourth >= 0) {
        slots[4].sprite = r.fourth;
    } else {
        slots[3].colour = 0xFF00E0FF;
        slots[4].colour = 0xFF00FF2C;
    }
    return slots;
}

// Derives the font from the first slot that uses the same sprite, so slots sharing a sprite agree
// on it. For JP, slots 0 to 2 share sprite 14 and get height 12; slots 3 and 4 share sprite 77,
// first seen in slot 3, and get height 18. A slot out of range gives the plain sample font.
BlockFont fontRootFont(int language, int slot)
{
    BlockFont font = sampleBlockFont();
    if (slot < 0 || slot >= kFontSlotCount)
        return font;
    const std::array<FontSlot, kFontSlotCount> slots = fontSlots(language);
    int first = 0;
    // Ends at `slot` itself at the latest, so it needs no bound.
    while (slots[static_cast<size_t>(first)].sprite != slots[static_cast<size_t>(slot)].sprite)
        ++first;
    font.height = static_cast<int16_t>(12 + 2 * first);
    // Shifts the colours by 16 per slot so that fonts differ at the same glyph. The 109 colours
    // within one font stay distinct, since they are consecutive indices modulo 125.
    for (size_t k = 0; k < font.colours.size(); ++k)
        font.colours[k] = gridColour(static_cast<int>(k) + 16 * first);
    return font;
}

// Collects the files in memory first, so a picture that cannot be made stops the work before the
// root is touched. On failure it returns early with ok still unset and the reason in error.
FontRoot writeFontRoot(const std::string& root, int language)
{
    FontRoot result;
    std::vector<RootFile> files;
    auto add = [&](const std::string& dvdName, int id, const std::vector<uint8_t>& bytes) {
        RootFile file;
        file.entry.dvdName = dvdName;
        file.entry.id = id;
        file.content.assign(bytes.begin(), bytes.end());
        files.push_back(file);
    };
    // Has the picture drawn into a temporary file and takes its bytes as the resource's content.
    // The temporary file goes when the lambda returns.
    auto picture = [&](const std::string& dvdName, int id, auto write) {
        TempFile temp;
        RootFile file;
        file.entry.dvdName = dvdName;
        file.entry.id = id;
        // The checks run in order and stop at the first failure, so nothing is drawn without a
        // path and nothing read that was not drawn.
        if (temp.path().empty() || !write(temp.path()) || !readBytes(temp.path(), file.content)) {
            result.error = "cannot make the picture " + dvdName;
            return false;
        }
        files.push_back(file);
        return true;
    };

    const std::array<FontSlot, kFontSlotCount> slots = fontSlots(language);
    // Slots share sprites and tables; these sets let each id be added once, as a second file with
    // the same pin would make buildResArray fail.
    std::set<int> sprites, tables;
    for (int slot = 0; slot < kFontSlotCount; ++slot) {
        const FontSlot& s = slots[static_cast<size_t>(slot)];
        if (tables.insert(s.table).second)
            add("data/fonts/chars_" + std::to_string(s.table) + ".bin", s.table,
                buildCharTable(sampleBlockFont().codes));
        if (!sprites.insert(s.sprite).second)
            continue;
        const BlockFont font = fontRootFont(language, slot);
        const std::string name = "data/fonts/font_" + std::to_string(s.sprite);
        const std::vector<uint8_t> bytes = buildSprite(blockFontSprite(font));
        add(name + ".sprite", s.sprite, bytes);
        // The 2x variant has the same bytes under a shifted id and no picture of its own;
        // textureOfRootSprite leads it back to the base's.
        add(name + "_2x.sprite", s.sprite + kVariant2xIdOffset, bytes);
        if (!picture(name + ".png", s.sprite + kTextureIdOffset,
                     [&](const std::string& path) { return writeBlockFontTexture(font, path); }))
            return result;
    }
    const std::vector<uint8_t> icons = buildSprite(iconSprite());
    add("data/sprites/icons.sprite", kIconSprite, icons);
    add("data/sprites/icons_2x.sprite", kIconSprite + kVariant2xIdOffset, icons);
    if (!picture("data/sprites/icons.png", kIconSprite + kTextureIdOffset,
                 [](const std::string& path) { return writeBlockFontTexture(iconBlocks(), path); }))
        return result;
    const char* const quadrants[3] = {"quad", "quad_2x", "quad_3x"};
    // Unlike the fonts' 2x sprites, each quadrant variant has its own colours and its own picture.
    // The ids are consecutive and must be those rootSprites lists.
    for (int variant = 0; variant < 3; ++variant) {
        const std::string name = std::string("data/sprites/") + quadrants[variant];
        add(name + ".sprite", kQuadrantSprite + variant, buildSprite(quadrantSprite(variant)));
        if (!picture(name + ".png", kQuadrantSprite + variant + kTextureIdOffset,
                     [&](const std::string& path) { return writeQuadrantTexture(path, variant); }))
            return result;
    }
    add("data/sprite_textures.bin", kSpriteTextureTable, spriteTextureTable());
    files.push_back(gameGraphFile());

    const ResArray index = writeDataRoot(root, files, false);
    if (!index.ok) {
        result.error = index.error;
        return result;
    }
    // Comes after the data root is written, so a failure here leaves the root's files in place but
    // ok unset.
    if (!writeDefaultEffects(root, result.error))
        return result;
    // index.ids follows the manifest's order, which is the order of `files`, so i fits both. This
    // also records the ids of files added without one.
    for (size_t i = 0; i < files.size(); ++i)
        result.ids[files[i].entry.dvdName] = index.ids[i];
    result.quadrantSprite = kQuadrantSprite;
    result.ok = true;
    return result;
}

// Covers the sprites of every language, not just the one written, so the texture table is the same
// for each root. The set removes sprites shared between slots and languages and sorts the ids.
std::vector<int32_t> rootSprites()
{
    std::set<int32_t> ids;
    for (int language = 0; language < kFontLanguageCount; ++language)
        for (const FontSlot& slot : fontSlots(language)) {
            ids.insert(slot.sprite);
            ids.insert(slot.sprite + kVariant2xIdOffset);
        }
    ids.insert({kIconSprite, kIconSprite + kVariant2xIdOffset, kQuadrantSprite, kQuadrantSprite2x,
                kQuadrantSprite3x});
    return std::vector<int32_t>(ids.begin(), ids.end());
}

// Adds one texture per sprite in the same order, which keeps the pairs aligned; a texture appears
// twice when a base and its 2x variant share it.
std::vector<uint8_t> spriteTextureTable()
{
    const std::vector<int32_t> sprites = rootSprites();
    std::vector<int32_t> textures;
    for (int32_t id : sprites)
        textures.push_back(textureOfRootSprite(id));
    return buildSpriteTextureTable(sprites, textures);
}

// Sprite 14 and sprite 14 + kVariant2xIdOffset both give 14 + kTextureIdOffset, the id
// writeFontRoot pins the picture to. The quadrant ids have to stay below kVariant2xIdOffset, or
// they would be taken for 2x variants.
int textureOfRootSprite(int sprite)
{
    // A 2x font or icon variant draws from its base's picture; the quadrant variants have their
    // own.
    return (sprite >= kVariant2xIdOffset ? sprite - kVariant2xIdOffset : sprite) + kTextureIdOffset;
}

}  // namespace databuild
