// The kit's 2D writers against the independent reader (read_data.py), hand-made goldens and
// Pillow's view of the pictures ImageMagick draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "databuild/Sprite.h"
#include "databuild/layout.h"
#include "devtools/databuild/KitSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace databuild;
using kitsupport::hex;
using kitsupport::json;
using testsupport::shellQuote;

// Runs sprite_check.py with the reader's path as its first argument and returns what it prints,
// error lines included, so a caller compares the whole output as one string. The arguments go to
// the shell as they stand: a caller must quote each path itself and keep an empty argument as '',
// or the ones after it move up a place.
std::string spriteCheck(const std::string& arguments)
{
    return testsupport::commandOutput(
        std::string(testsupport::kPython) + " " +
        shellQuote(testsupport::testSourceDir() + "/devtools/databuild/sprite_check.py") + " " +
        shellQuote(DATABUILD_READER) + " " + arguments);
}

// A golden file's hex digits, without its comment lines and spaces.
std::string golden(const std::string& name)
{
    std::ifstream in(testsupport::testSourceDir() + "/devtools/databuild/goldens/" + name);
    // Does not stop the test: a missing file is reported by name, then read as no digits at all,
    // so the caller's comparison fails too.
    EXPECT_TRUE(in) << name;
    std::string digits;
    for (std::string line; std::getline(in, line);) {
        // Only a # in the first column makes a comment line. Elsewhere only spaces are dropped, so
        // any other character in a golden ends up among the digits and breaks the match.
        if (!line.empty() && line[0] == '#')
            continue;
        for (char c : line)
            if (c != ' ')
                digits += c;
    }
    return digits;
}

// What the reader must find in a sprite file, without its byte offsets: the records of the
// sprite in the reader's order, start indices counted from the records before.
std::string semanticJson(const Sprite& s)
{
    // Joins the items in index order, calling each exactly once per item. The running start
    // indices of the frames and animations below depend on that order.
    auto list = [](auto items, auto each) {
        std::string out = "[";
        for (size_t i = 0; i < items.size(); ++i)
            out += (i ? "," : "") + each(items[i]);
        return out + "]";
    };
    // Writes one "name":number pair with a comma in front unless it is the first in its object.
    // Widening to long long keeps both ends of the fields: -32768 stays negative and 65535 stays
    // positive.
    auto field = [](const char* name, long long value, bool first = false) {
        return std::string(first ? "" : ",") + "\"" + name + "\":" + std::to_string(value);
    };
    // The file keeps rects, frame modules and animation frames in tables of their own, while the
    // sprite nests them in frames and animations. Their header counts are therefore sums over the
    // owners.
    size_t rects = 0, fmodules = 0, aframes = 0;
    for (const SpriteFrame& f : s.frames) {
        rects += f.rects.size();
        fmodules += f.fmodules.size();
    }
    for (const SpriteAnim& a : s.anims)
        aframes += a.frames.size();
    // The text is compared as a string, so names, order and the lack of spaces must match the
    // reader's output exactly. Changing the order of two fields here fails every semantic check.
    std::string out = "{\"header\":{" + field("sprite.numImages", long(s.images.size()), true) +
                      field("sprite.numModules", long(s.modules.size())) +
                      field("sprite.numRects", long(rects)) +
                      field("sprite.numFrames", long(s.frames.size())) +
                      field("sprite.numFModules", long(fmodules)) +
                      field("sprite.numAnims", long(s.anims.size())) +
                      field("sprite.numAFrames", long(aframes)) + "}";
    out += ",\"images\":" + list(s.images, [&](const SpriteImage& image) {
               return "{" + field("img.width", image.width, true) +
                      field("img.height", image.height) +
                      field("img.palCount", long(image.palettes.size())) + ",\"palettes\":" +
                      list(image.palettes,
                           [&](const std::vector<uint32_t>& colours) {
                               // Colours are printed as plain unsigned decimals, so 0x80FF0000
                               // becomes 2164195328.
                               return "{" + field("pal.colorCount", long(colours.size()), true) +
                                      ",\"colours\":" +
                                      list(colours, [](uint32_t c) { return std::to_string(c); }) +
                                      "}";
                           }) +
                      ",\"indices\":\"" + hex(image.indices) + "\"}";
           });
    out += ",\"modules\":" + list(s.modules, [&](const SpriteModule& m) {
               return "{" + field("mod.type", m.type, true) + field("mod.image", m.image) +
                      field("mod.x", m.x) + field("mod.y", m.y) + field("mod.width", m.width) +
                      field("mod.height", m.height) + "}";
           });
    // The prefix lets the same four edges serve a rect record ("rect.left") and a frame's bound
    // ("frame.rcBound.left"). Within a frame the bound follows other fields, hence the flag for
    // the leading comma.
    auto rect = [&](const char* prefix, const SpriteRect& r, bool first) {
        const std::string p = prefix;
        return field((p + "left").c_str(), r.left, first) + field((p + "right").c_str(), r.right) +
               field((p + "top").c_str(), r.top) + field((p + "bottom").c_str(), r.bottom);
    };
    // Flattened frame by frame, in the order that the start indices of the frames count in.
    std::vector<SpriteRect> allRects;
    std::vector<SpriteFModule> allFModules;
    for (const SpriteFrame& f : s.frames) {
        allRects.insert(allRects.end(), f.rects.begin(), f.rects.end());
        allFModules.insert(allFModules.end(), f.fmodules.begin(), f.fmodules.end());
    }
    out += ",\"rects\":" +
           list(allRects, [&](const SpriteRect& r) { return "{" + rect("rect.", r, true) + "}"; });
    size_t firstFModule = 0, firstRect = 0;
    out += ",\"frames\":" + list(s.frames, [&](const SpriteFrame& f) {
               // The text is built before the counters move on, so a frame's start is the number
               // of records in the frames before it. With frames of 0 and 3 frame modules both
               // starts are 0, and a third frame would start at 3.
               std::string r = "{" + field("frame.numFModules", long(f.fmodules.size()), true) +
                               field("frame.numRects", long(f.rects.size())) +
                               rect("frame.rcBound.", f.bound, false) +
                               field("frame.startFModule", long(firstFModule)) +
                               field("frame.startRect", long(firstRect)) +
                               ",\"name\":" + json(f.name) + "}";
               firstFModule += f.fmodules.size();
               firstRect += f.rects.size();
               return r;
           });
    out += ",\"fmodules\":" + list(allFModules, [&](const SpriteFModule& m) {
               return "{" + field("fmod.moduleIndex", m.module, true) + field("fmod.ox", m.ox) +
                      field("fmod.oy", m.oy) + field("fmod.palette", m.palette) +
                      field("fmod.flags", m.flags) + "}";
           });
    size_t firstAFrame = 0;
    std::vector<SpriteAFrame> allAFrames;
    // One pass does two jobs: it writes the animation records and gathers their frames. The
    // aframes list must therefore come after it, or it would be empty.
    out += ",\"anims\":" + list(s.anims, [&](const SpriteAnim& a) {
               std::string r = "{" + field("anim.numFrames", long(a.frames.size()), true) +
                               field("anim.startFrame", long(firstAFrame)) +
                               field("anim.duration", a.duration) + ",\"name\":" + json(a.name) +
                               "}";
               firstAFrame += a.frames.size();
               allAFrames.insert(allAFrames.end(), a.frames.begin(), a.frames.end());
               return r;
           });
    out += ",\"aframes\":" + list(allAFrames, [&](const SpriteAFrame& a) {
               return "{" + field("aframe.frame", a.frame, true) + field("aframe.time", a.time) +
                      field("aframe.ox", a.ox) + field("aframe.oy", a.oy) +
                      field("aframe.flags", a.flags) + "}";
           });
    return out + "}\n";
}

// Every record kind, the unusual values too: two images (one without palettes), an empty frame
// name, a frame and an animation without records, indices that point nowhere (the writer
// stores what it is given), the widest fields.
Sprite oddSprite()
{
    Sprite s;
    SpriteImage a;
    a.width = 3;
    a.height = 2;
    a.indices = {0, 1, 2, 2, 1, 0};
    // The second palette holds one colour although the pixels use indices up to 2, so palettes of
    // one image may differ in length.
    a.palettes = {{0x00000000, 0x80FF0000, 0xFFFFFFFF}, {0x12345678}};
    SpriteImage b;
    b.width = b.height = 1;
    b.indices = {7};
    s.images = {a, b};
    // The last module names image 200 of a sprite with two images and takes the ends of the signed
    // 16-bit range, which a wrong field width or sign would spoil.
    s.modules = {{0, 0, 1, 0, 2, 2}, {1, 1, -3, -4, 0, 0}, {255, 200, 32767, -32768, 1, 1}};
    SpriteFrame empty;
    // The empty frame comes first on purpose of the count: it shares start index 0 with the frame
    // after it, which shows that a frame without records does not move the starts.
    s.frames.push_back(empty);
    SpriteFrame busy;
    busy.name = "Busy Frame";
    busy.bound = {-10, 20, -30, 40};
    busy.fmodules = {{0, -1, -2, 1, 7}, {2, 100, 200, 0, 0xFF}, {65535, 0, 0, 255, 0}};
    busy.rects = {{1, 2, 3, 4}, {-5, -6, -7, -8}};
    s.frames.push_back(busy);
    SpriteAnim none;
    none.name = "none";
    SpriteAnim two;
    two.name = "TWO";
    two.duration = -1;
    // The second entry points at frame 500 of a sprite with two frames, and the first has the time
    // 65535, which a signed 16-bit reading would turn into -1.
    two.frames = {{1, 65535, -5, 5, 0x0F}, {500, 0, 0, 0, 0xFF}};
    s.anims = {none, two};
    return s;
}

// One record of each kind, as goldens/one_module_sprite.hex describes it.
Sprite oneModuleSprite()
{
    // The values here are tied to the two golden files, one for each byte order. A change to any
    // of them means working out the bytes of both files by hand again.
    Sprite s;
    SpriteImage image;
    image.width = 2;
    image.height = 1;
    image.indices = {0, 1};
    image.palettes = {{0x00000000, 0xFF123456}};
    s.images = {image};
    s.modules = {{0, 0, 1, 0, 1, 1}};
    SpriteFrame frame;
    frame.name = "f";
    frame.bound = {0, 2, 0, 1};
    frame.fmodules = {{0, -1, 2, 0, 1}};
    frame.rects = {{-1, 5, -2, 6}};
    s.frames = {frame};
    SpriteAnim anim;
    anim.name = "a";
    anim.duration = 7;
    anim.frames = {{0, 7, 3, -4, 2}};
    s.anims = {anim};
    return s;
}

// Holds a function rather than a sprite, so each sprite is built inside the test that uses it and
// not while the program starts up.
struct NamedSprite {
    const char* name;
    std::function<Sprite()> make;
};

// The kit's functions are wrapped in lambdas to fix their arguments; the two local ones take none
// and stand as they are.
const NamedSprite kSprites[] = {
    {"quadrant", [] { return quadrantSprite(); }},
    {"quadrant 2x", [] { return quadrantSprite(1); }},
    {"quadrant 3x", [] { return quadrantSprite(2); }},
    {"sample font", [] { return blockFontSprite(sampleBlockFont()); }},
    {"icons", [] { return iconSprite(); }},
    {"odd", oddSprite},
    {"one module", oneModuleSprite},
};

// Writes each sprite in both byte orders and expects the same semantic text from both, taken from
// the sprite in memory and not from the writer's bytes. A field written with the wrong width,
// place or order shows up as a difference in the text.
TEST(SpriteKitTest, ReaderFindsEveryRecordInEitherByteOrder)
{
    testsupport::TempDir dir;
    for (const NamedSprite& named : kSprites) {
        SCOPED_TRACE(named.name);
        const Sprite sprite = named.make();
        SpriteHooks big;
        big.bigEndian = true;
        const std::vector<uint8_t> little = buildSprite(sprite),
                                   bigBytes = buildSprite(sprite, big);
        const std::string littlePath = dir.write("little.sprite", little);
        const std::string bigPath = dir.write("big.sprite", bigBytes);
        const std::string expected = semanticJson(sprite);
        EXPECT_EQ(spriteCheck("semantic " + shellQuote(littlePath)), expected);
        EXPECT_EQ(spriteCheck("semantic " + shellQuote(bigPath)), expected);
        // The semantic text is the same for both orders and so cannot tell them apart. The byte
        // order the reader settled on is looked up in its full output instead.
        EXPECT_NE(kitsupport::readBack("sprite", littlePath).find("\"byteOrder\":\"little\""),
                  std::string::npos);
        EXPECT_NE(kitsupport::readBack("sprite", bigPath).find("\"byteOrder\":\"big\""),
                  std::string::npos);
        ASSERT_EQ(little.size(), bigBytes.size());
        // Guards against a bigEndian hook that does nothing: two little-endian files would pass
        // the semantic comparison, but they would be equal here.
        EXPECT_NE(little, bigBytes);
    }
}

// Without images the first int32 is 0 in both orders: such a big-endian file reads as a
// little-endian one, whose offsets then point far past the end.
TEST(SpriteKitTest, BigEndianFileWithoutImagesReadsAsLittleEndian)
{
    testsupport::TempDir dir;
    Sprite sprite;
    sprite.modules = {{0, 0, 0, 0, 1, 1}};
    SpriteHooks big;
    big.bigEndian = true;
    const std::string path = dir.write("big.sprite", buildSprite(sprite, big));
    const std::string base = dir.write("base.sprite", buildSprite(sprite));
    // The images offset 56 is stored as 00 00 00 38 and reads as 0x38000000, which is 939524096.
    // The size 66 is the 56-byte header plus one module record of 10 bytes. The quoted empty
    // strings keep the places of the path and restored arguments.
    EXPECT_EQ(spriteCheck("field " + shellQuote(base) + " " + shellQuote(path) + " '' ''"),
              "error: images: 0 bytes at 939524096 pass the end (66)\n");
}

TEST(SpriteKitTest, EmptySpriteIsAHeaderOfZeroCountsAndPackedOffsets)
{
    // Seven counts and seven offsets of four bytes make a header of 56 bytes, 0x38. Tables without
    // records take no room, so each offset is the header's end.
    EXPECT_EQ(hex(buildSprite({})), "00000000000000000000000000000000000000000000000000000000"
                                    "38000000380000003800000038000000380000003800000038000000");
}

TEST(SpriteKitTest, OneModuleSpriteMatchesItsGoldens)
{
    testsupport::TempDir dir;
    SpriteHooks big;
    big.bigEndian = true;
    EXPECT_EQ(hex(buildSprite(oneModuleSprite())), golden("one_module_sprite.hex"));
    EXPECT_EQ(hex(buildSprite(oneModuleSprite(), big)), golden("one_module_sprite_be.hex"));
    // The reader finds the records in the hand-made bytes as well.
    for (const char* name : {"one_module_sprite.hex", "one_module_sprite_be.hex"}) {
        const std::string digits = golden(name);
        std::string bytes;
        // Two digits make a byte, so "38" becomes 56. The bound i + 1 leaves out a single digit at
        // the end instead of reading past the string.
        for (size_t i = 0; i + 1 < digits.size(); i += 2)
            bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
        EXPECT_EQ(spriteCheck("semantic " + shellQuote(dir.write("golden.sprite", bytes))),
                  semanticJson(oneModuleSprite()))
            << name;
    }
}

// A hook stores one field (or cuts the file); the reader shows the stored value where the hook
// was aimed, and once that field has its true value again the file reads as the true one. Hooks
// the reader cannot follow stop it with one line.
struct HookCase {
    const char* name;
    // Gets hooks in their default state and sets just the ones the case is about, so the rest of
    // the file stays as it would be without hooks.
    std::function<void(SpriteHooks&)> set;
    const char* path;      // the value the hook stored
    const char* restored;  // what differs from the true file, set back before comparing
    const char* expected;  // the reader's two lines
};

// The numbers are worked out for quadrantSprite(). Names are numbered frames first, so with six
// frames nameOffsets[6 + 1] is animation 1. An offset of 56 aims at the first image record, which
// starts with 64, 64, 2; read as colours, these are the numbers expected. Image data at 4000 needs
// 64 * 64 = 4096 bytes and so passes 4764. The last name starts at 4758, and a cut at 4763 takes
// just its terminator. Expected "changed" goes with cases where nothing, or not everything, is set
// back.
const HookCase kHookCases[] = {
    {"module count", [](SpriteHooks& h) { h.counts[layout::sprite::Modules] = 4; },
     "[\"header\"][\"sprite.numModules\"]", "", "4\nchanged\n"},
    {"frame-module count", [](SpriteHooks& h) { h.counts[layout::sprite::FModules] = 0; },
     "len(hooked[\"fmodules\"])", "", "0\nchanged\n"},
    {"negative count", [](SpriteHooks& h) { h.counts[layout::sprite::Rects] = -1; }, "", "",
     "error: -1 rects\n"},
    {"rect table offset", [](SpriteHooks& h) { h.offsets[layout::sprite::Rects] = 56; },
     "[\"header\"][\"sprite.rects\"]", "", "56\nchanged\n"},
    {"image table past the end",
     [](SpriteHooks& h) { h.offsets[layout::sprite::Images] = 0x40000000; }, "", "",
     "error: images: 20 bytes at 1073741824 pass the end (4764)\n"},
    {"frame module's module", [](SpriteHooks& h) { h.fmoduleModules[2] = 999; },
     "[\"fmodules\"][2][\"fmod.moduleIndex\"]", "[\"fmodules\"][2]", "999\nsame\n"},
    {"animation frame's frame", [](SpriteHooks& h) { h.aframeFrames[3] = 77; },
     "[\"aframes\"][3][\"aframe.frame\"]", "[\"aframes\"][3]", "77\nsame\n"},
    {"frame start", [](SpriteHooks& h) { h.frameStarts[1] = -5; },
     "[\"frames\"][1][\"frame.startFModule\"]", "[\"frames\"][1]", "-5\nsame\n"},
    {"frame module count", [](SpriteHooks& h) { h.frameCounts[5] = 300; },
     "[\"frames\"][5][\"frame.numFModules\"]", "[\"frames\"][5]", "300\nsame\n"},
    {"frame rect start", [](SpriteHooks& h) { h.frameRectStarts[2] = 40; },
     "[\"frames\"][2][\"frame.startRect\"]", "[\"frames\"][2]", "40\nsame\n"},
    {"frame rect count", [](SpriteHooks& h) { h.frameRectCounts[5] = -1; },
     "[\"frames\"][5][\"frame.numRects\"]", "[\"frames\"][5]", "-1\nsame\n"},
    {"animation start", [](SpriteHooks& h) { h.animStarts[1] = 9; },
     "[\"anims\"][1][\"anim.startFrame\"]", "[\"anims\"][1]", "9\nsame\n"},
    {"animation count", [](SpriteHooks& h) { h.animCounts[0] = 0; },
     "[\"anims\"][0][\"anim.numFrames\"]", "[\"anims\"][0]", "0\nsame\n"},
    {"module's image", [](SpriteHooks& h) { h.moduleImages[4] = 3; },
     "[\"modules\"][4][\"mod.image\"]", "[\"modules\"][4]", "3\nsame\n"},
    // Offset 8 is the rect count (7): the name is that byte.
    {"animation name", [](SpriteHooks& h) { h.nameOffsets[6 + 1] = 8; }, "[\"anims\"][1][\"name\"]",
     "[\"anims\"][1]", "\"\\u0007\"\nsame\n"},
    {"frame name past the end", [](SpriteHooks& h) { h.nameOffsets[0] = 5000; }, "", "",
     "error: frame 0: name at 5000 outside the file (4764)\n"},
    {"image data", [](SpriteHooks& h) { h.imageData[0] = 56; }, "[\"images\"][0][\"img.data\"]",
     "[\"images\"][0]", "56\nsame\n"},
    {"image data past the end", [](SpriteHooks& h) { h.imageData[0] = 4000; }, "", "",
     "error: image 0 data: 4096 bytes at 4000 pass the end (4764)\n"},
    // The palette records read from the image record: 64 colours at 64.
    {"image palettes", [](SpriteHooks& h) { h.imagePalettes[0] = 56; },
     "[\"images\"][0][\"palettes\"][0][\"pal.colorCount\"]", "[\"images\"][0]", "64\nsame\n"},
    {"palette colours", [](SpriteHooks& h) { h.paletteColours[1] = 56; },
     "[\"images\"][0][\"palettes\"][1][\"colours\"][:3]", "[\"images\"][0][\"palettes\"][1]",
     "[64, 64, 2]\nsame\n"},
    {"palette count", [](SpriteHooks& h) { h.paletteCounts[0] = 2; },
     "[\"images\"][0][\"palettes\"][0][\"colours\"]", "[\"images\"][0][\"palettes\"][0]",
     "[4294901760, 4278255360]\nsame\n"},
    {"negative palette count", [](SpriteHooks& h) { h.paletteCounts[1] = -2; }, "", "",
     "error: image 0 palette 1: -2 colours\n"},
    {"big-endian frame module's module",
     [](SpriteHooks& h) {
         // Both hooks together show that a hooked value follows the file's byte order: 0x1234 must
         // read as 4660, where swapped bytes would give 13330. Setting one record back cannot make
         // the files equal, as they still differ in byte order.
         h.bigEndian = true;
         h.fmoduleModules[0] = 0x1234;
     },
     "[\"fmodules\"][0][\"fmod.moduleIndex\"]", "[\"fmodules\"][0]", "4660\nchanged\n"},
    {"no name terminators", [](SpriteHooks& h) { h.noNameTerminators = true; }, "", "",
     "error: frame 0: the name at 4691 has no terminator\n"},
    {"cut in the header", [](SpriteHooks& h) { h.cutAt = 55; }, "", "",
     "error: header: 56 bytes at 0 pass the end (55)\n"},
    {"cut in the names", [](SpriteHooks& h) { h.cutAt = 4763; }, "", "",
     "error: anim 1: the name at 4758 has no terminator\n"},
    {"cut past the end", [](SpriteHooks& h) { h.cutAt = 99999; },
     "[\"header\"][\"sprite.numFrames\"]", "", "6\nsame\n"},
};

// Builds the same sprite with and without the case's hooks and lets the checker compare the two
// files. A case without a path to look at expects the reader's error line instead.
TEST(SpriteKitTest, EveryHookLandsWhereAsked)
{
    testsupport::TempDir dir;
    const std::vector<uint8_t> plain = buildSprite(quadrantSprite());
    // The sizes and name offsets in the expected texts rest on this number. When the quadrant
    // sprite changes, this stops the test first, before a row of puzzling mismatches.
    ASSERT_EQ(plain.size(), 4764u);
    const std::string base = dir.write("base.sprite", plain);
    for (const HookCase& c : kHookCases) {
        SCOPED_TRACE(c.name);
        SpriteHooks hooks;
        c.set(hooks);
        const std::vector<uint8_t> bytes = buildSprite(quadrantSprite(), hooks);
        // Hooks store other values without moving anything, so the size stays the same, even
        // without name terminators. A cut file must be the start of the plain one, and a cut past
        // the end leaves it whole. std::equal reads as many bytes from plain as the hooked file
        // has, so that file must not be the longer one.
        if (!hooks.cutAt)
            EXPECT_EQ(bytes.size(), plain.size());
        else
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), plain.begin()));
        const std::string path = dir.write("hooked.sprite", bytes);
        // The paths hold brackets and double quotes, which the shell would take for its own
        // without the quoting.
        EXPECT_EQ(spriteCheck("field " + shellQuote(base) + " " + shellQuote(path) + " " +
                              shellQuote(c.path) + " " + shellQuote(c.restored)),
                  c.expected);
    }
}

// A hook of a header field changes those four bytes only.
TEST(SpriteKitTest, HeaderHooksChangeTheirFieldOnly)
{
    const std::vector<uint8_t> plain = buildSprite(quadrantSprite());
    // Table t has its count at kCounts + 4 * t and its offset at kOffsets + 4 * t. For the rect
    // table, t is 2 and the count lies at byte 8, the offset at byte 36.
    for (size_t t = 0; t < layout::sprite::kTableCount; ++t) {
        for (bool offset : {false, true}) {
            // Fresh hooks for each field, so no value from the round before is left in the file.
            SpriteHooks hooks;
            (offset ? hooks.offsets : hooks.counts)[t] = 0x01020304;
            const kitsupport::Difference d =
                kitsupport::difference(plain, buildSprite(quadrantSprite(), hooks));
            const size_t at = (offset ? layout::sprite::kOffsets : layout::sprite::kCounts) + 4 * t;
            EXPECT_TRUE(d.sameSize);
            // The hooked bytes are 04 03 02 01, four different values, none of them zero. The
            // first and last differing bytes can then mark the whole field: against a true offset
            // of 56, 38 00 00 00, all four differ.
            EXPECT_EQ(d.first, at) << t << offset;
            EXPECT_EQ(d.last, at + 3) << t << offset;
        }
    }
}

TEST(SpriteKitTest, SpriteTextureTableMatchesItsGoldenAndReadsBack)
{
    testsupport::TempDir dir;
    // The lists differ in length on purpose: pairs are made by position up to the shorter one, so
    // texture 7 is stored and read back but belongs to no sprite.
    const std::vector<uint8_t> table = buildSpriteTextureTable({119, 40}, {319, 240, 7});
    EXPECT_EQ(hex(table), golden("sprite_textures.hex"));
    EXPECT_EQ(kitsupport::readBack("spritetex", dir.write("table.bin", table)),
              "{\"sprites\":[119,40],\"textures\":[319,240,7],\"pairs\":[[119,319],[40,240]]}\n");
}

TEST(SpriteKitTest, SpriteTextureHooksStoreCountsApartAndCut)
{
    // The plain table is the sprite count, the sprite 119, the texture count and the texture 1,
    // four bytes each. An empty brace leaves a value as it is and is not the same as 0. A stored
    // count leaves the records alone: 5 goes into the first field, yet one sprite follows it. A
    // cut at 6 ends inside the sprite's number, and a cut at 99 changes nothing.
    struct Case {
        SpriteTextureHooks hooks;
        const char* hex;
    } cases[] = {
        {{5, {}, {}}, "05000000770000000100000001000000"},
        {{{}, -1, {}}, "0100000077000000ffffffff01000000"},
        {{{}, {}, 6}, "010000007700"},
        {{-3, 0x7FFFFFFF, 99}, "fdffffff77000000ffffff7f01000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(buildSpriteTextureTable({119}, {1}, c.hooks)), c.hex);
}

TEST(SpriteKitTest, CharacterTablesKeepTheGivenOrderAfterASkippedValue)
{
    testsupport::TempDir dir;
    // The table opens with one 16-bit value that is not a code, so even an empty list gives two
    // bytes. The codes follow low byte first: 0x4E2D is stored as 2d4e. The third case has its
    // codes out of order, so a writer that sorts them would fail.
    struct Case {
        std::vector<uint16_t> codes;
        const char* hex;
        const char* json;
    } cases[] = {
        {{}, "0000", "{\"codes\":[],\"trailing\":0}\n"},
        {{0x41}, "00004100", "{\"codes\":[65],\"trailing\":0}\n"},
        {{0x41, 0x20, 0xFFFF, 0x4E2D},
         "000041002000ffff2d4e",
         "{\"codes\":[65,32,65535,20013],\"trailing\":0}\n"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> table = buildCharTable(c.codes);
        EXPECT_EQ(hex(table), c.hex);
        EXPECT_EQ(kitsupport::readBack("chartable", dir.write("chars.bin", table)), c.json);
    }
    // Odd sizes: the last byte is no value.
    EXPECT_EQ(kitsupport::readBack("chartable", dir.write("odd.bin", std::string("\0\0A", 3))),
              "{\"codes\":[],\"trailing\":1}\n");
}

// Counts the bytes of a code in UTF-8. A 16-bit code never needs four: 0x41 takes 1, 0xE9 takes 2
// and 0x4E2D takes 3.
int utf8Length(uint16_t code)
{
    return code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
}

TEST(SpriteKitTest, SampleFontHoldsWhatTheTextRulesNeed)
{
    const BlockFont font = sampleBlockFont();
    // The lists are parallel, entry k of each describing glyph k. Unequal lengths stop the test
    // here, before the checks below rely on them.
    ASSERT_EQ(font.widths.size(), font.codes.size());
    ASSERT_EQ(font.colours.size(), font.codes.size());
    EXPECT_TRUE(font.offsets.empty());
    EXPECT_LE(font.codes.size(), size_t(kBlockFontMaxGlyphs));
    EXPECT_EQ(font.codes[0], 32);  // glyph 0 measures the space
    EXPECT_EQ(font.widths[0], 3);
    EXPECT_TRUE(std::is_sorted(font.codes.begin(), font.codes.end()));
    // is_sorted lets equal neighbours pass, so the set's size is what rules out a code given
    // twice.
    EXPECT_EQ(std::set<uint16_t>(font.codes.begin(), font.codes.end()).size(), font.codes.size());
    const std::set<uint16_t> codes(font.codes.begin(), font.codes.end());
    for (uint16_t code = 32; code <= 126; ++code)
        EXPECT_TRUE(codes.count(code)) << code;
    for (uint16_t code :
         {0x00E9, 0x4E2D, 8220, 8221, 8230, 12290, 65281, 65288, 65289, 65292, 65306, 65311})
        EXPECT_TRUE(codes.count(code)) << code;
    // The font must hold characters of one, two and three UTF-8 bytes, so that text drawn with it
    // goes through each of these lengths.
    std::set<int> lengths;
    for (uint16_t code : font.codes)
        lengths.insert(utf8Length(code));
    EXPECT_EQ(lengths, (std::set<int>{1, 2, 3}));
    // Widths 3 up, each once, not in the order of the codes.
    std::vector<int16_t> widths = font.widths;
    // Once sorted, the widths must be 3, 4, 5 and so on without a gap. No two glyphs share a
    // width, so a glyph taken for another one shows in the measured text.
    std::sort(widths.begin(), widths.end());
    for (size_t k = 0; k < widths.size(); ++k)
        EXPECT_EQ(widths[k], int16_t(3 + k));
    EXPECT_FALSE(std::is_sorted(font.widths.begin(), font.widths.end()));
    const std::set<uint32_t> colours(font.colours.begin(), font.colours.end());
    EXPECT_EQ(colours.size(), font.colours.size());
    // The top byte is the alpha, so each glyph is fully opaque.
    for (uint32_t colour : font.colours)
        EXPECT_EQ(colour >> 24, 0xFFu);
}

// A font made to fill several rows and to use what the sample font leaves out: offsets from -4 to
// 5, one per glyph. Its widths run from 300 to 309 and its greys from 0x101010 to 0xA0A0A0, all
// different.
BlockFont wideFont()
{
    BlockFont font;
    for (uint16_t k = 0; k < 10; ++k) {
        font.codes.push_back(uint16_t(65 + k));
        font.widths.push_back(int16_t(300 + k));
        font.colours.push_back(0xFF000000u | (0x101010u * (k + 1)));
        font.offsets.push_back(int16_t(k - 4));
    }
    font.height = 5;
    return font;
}

// Glyph k is module k, a block of its own index on the image, and frame module k of frame 0.
TEST(SpriteKitTest, BlockFontGlyphsAreBlocksOfTheirOwnIndex)
{
    for (const BlockFont& font : {sampleBlockFont(), wideFont(), iconBlocks()}) {
        const Sprite sprite = blockFontSprite(font);
        ASSERT_EQ(sprite.images.size(), 1u);
        const SpriteImage& image = sprite.images[0];
        // A power of two has a single bit set, so n & (n - 1) is 0: 1024 & 1023 is 0, while 1000 &
        // 999 is 992.
        EXPECT_EQ(image.width & (image.width - 1), 0) << image.width;
        EXPECT_EQ(image.height & (image.height - 1), 0) << image.height;
        ASSERT_EQ(sprite.modules.size(), font.widths.size());
        ASSERT_EQ(sprite.frames.size(), 1u);
        ASSERT_EQ(sprite.frames[0].fmodules.size(), font.widths.size());
        ASSERT_EQ(image.palettes.size(), 1u);
        // One entry more than there are glyphs: index 0 is the empty space with colour 0, and
        // glyph k has index k + 1.
        ASSERT_EQ(image.palettes[0].size(), font.widths.size() + 1);
        EXPECT_EQ(image.palettes[0][0], 0u);
        // A second drawing of the image, made from the module rectangles alone and compared with
        // the real pixels once all the blocks are in.
        std::vector<int> owner(image.indices.size(), 0);
        for (size_t k = 0; k < sprite.modules.size(); ++k) {
            const SpriteModule& m = sprite.modules[k];
            EXPECT_EQ(m.type, 0);
            EXPECT_EQ(m.width, font.widths[k]);
            EXPECT_EQ(m.height, font.height);
            // These two must stop the test, as the loops below write into owner at the module's
            // coordinates and would leave the vector otherwise.
            ASSERT_LE(m.x + m.width, image.width);
            ASSERT_LE(m.y + m.height, image.height);
            // A block may pass the row's width only if it is wider than a whole row by itself;
            // then its own width is the limit, which forces x to 0.
            EXPECT_LE(m.x + m.width, std::max<int>(kBlockRowWidth, m.width));
            for (int y = m.y; y < m.y + m.height; ++y)
                for (int x = m.x; x < m.x + m.width; ++x)
                    owner[size_t(y * image.width + x)] = int(k + 1);
            EXPECT_EQ(image.palettes[0][k + 1], font.colours[k]);
            const SpriteFModule& f = sprite.frames[0].fmodules[k];
            EXPECT_EQ(f.module, k);
            // An empty offsets list means 0 for each glyph. Otherwise it is parallel to the
            // widths.
            EXPECT_EQ(f.ox, font.offsets.empty() ? 0 : font.offsets[k]);
            EXPECT_EQ(f.oy, 0);
        }
        // Each pixel holds the index of the block over it, 0 between blocks.
        for (size_t i = 0; i < owner.size(); ++i)
            ASSERT_EQ(image.indices[i], owner[i]) << i;
        // Left to right a pixel apart; a new row, a pixel lower, only where the block would
        // pass the row's width.
        for (size_t k = 1; k < sprite.modules.size(); ++k) {
            const SpriteModule &before = sprite.modules[k - 1], &m = sprite.modules[k];
            // The 1 is the empty column between blocks. In the wide font, module 0 is 300 wide, so
            // module 1 starts at 301, and with its width of 301 module 2 starts at 603.
            const int next = before.x + before.width + 1;
            if (next + m.width <= kBlockRowWidth) {
                EXPECT_EQ(m.x, next) << k;
                EXPECT_EQ(m.y, before.y) << k;
            } else {
                EXPECT_EQ(m.x, 0) << k;
                EXPECT_EQ(m.y, before.y + font.height + 1) << k;
            }
        }
    }
    // Ten 300-pixel blocks: three to a row of 1024.
    const Sprite wide = blockFontSprite(wideFont());
    // Module 2 ends at 603 + 302 = 905, and 906 + 303 passes 1024, so module 3 opens a new row at
    // 5 + 1 = 6. Ten blocks take four rows; the last starts at 18 and ends at 23, and the next
    // power of two is 32.
    EXPECT_EQ(wide.modules[3].x, 0);
    EXPECT_EQ(wide.modules[3].y, 6);
    EXPECT_EQ(wide.modules[2].x, 603);
    EXPECT_EQ(wide.images[0].height, 32);
}

// Each case pairs a sprite with the function that draws its picture. The two are made separately
// from the same font or variant, and the checker compares them pixel by pixel.
TEST(SpriteKitTest, PicturesShowTheSpritesPixels)
{
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        Sprite sprite;
        std::function<bool(const std::string&)> write;
    } cases[] = {
        {"sample font", blockFontSprite(sampleBlockFont()),
         [](const std::string& p) { return writeBlockFontTexture(sampleBlockFont(), p); }},
        {"wide font", blockFontSprite(wideFont()),
         [](const std::string& p) { return writeBlockFontTexture(wideFont(), p); }},
        {"icons", iconSprite(),
         [](const std::string& p) { return writeBlockFontTexture(iconBlocks(), p); }},
        {"quadrant", quadrantSprite(),
         [](const std::string& p) { return writeQuadrantTexture(p); }},
        {"quadrant 2x", quadrantSprite(1),
         [](const std::string& p) { return writeQuadrantTexture(p, 1); }},
        {"quadrant 3x", quadrantSprite(2),
         [](const std::string& p) { return writeQuadrantTexture(p, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string picture = dir.file("picture.png");
        // All cases share one picture path. A failed write has to end the test, or the checker
        // would look at the picture left by the case before.
        ASSERT_TRUE(c.write(picture));
        const std::string sprite = dir.write("sprite.sprite", buildSprite(c.sprite));
        EXPECT_EQ(spriteCheck("pixels " + shellQuote(sprite) + " " + shellQuote(picture)), "ok\n");
    }
    // A picture that cannot be written must be reported through the return value.
    EXPECT_FALSE(writeQuadrantTexture(dir.file("no/such/folder/picture.png")));
}

TEST(SpriteKitTest, QuadrantSpriteAndItsVariants)
{
    using Colours = std::array<uint32_t, 4>;
    // Each variant turns the list one step further: variant 1 starts with green and has red last.
    // The variant wraps around after four, below zero as well, so -1 equals 3.
    EXPECT_EQ(quadrantColours(), (Colours{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
    EXPECT_EQ(quadrantColours(1), (Colours{0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000}));
    EXPECT_EQ(quadrantColours(2), (Colours{0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00}));
    EXPECT_EQ(quadrantColours(-1), quadrantColours(3));
    const Sprite s = quadrantSprite(1);
    ASSERT_EQ(s.images.size(), 1u);
    const SpriteImage& image = s.images[0];
    // Upper left, upper right, lower right, lower left: the palette's colours in that order.
    const std::pair<int, int> corners[] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
    for (size_t q = 0; q < 4; ++q) {
        const auto [x, y] = corners[q];
        // Row-major on an image 64 pixels wide: the lower right corner is 63 * 64 + 63 = 4095, the
        // last pixel.
        const uint8_t index = image.indices[size_t(y * 64 + x)];
        EXPECT_EQ(image.palettes[0][index], quadrantColours(1)[q]) << q;
        // The second palette has the same colours inverted with the alpha kept: 0xFF00FF00 becomes
        // 0xFFFF00FF. The image's indices serve both palettes.
        EXPECT_EQ(image.palettes[1][index], quadrantColours(1)[q] ^ 0x00FFFFFFu) << q;
        const SpriteModule& m = s.modules[q];
        // Module q must cover corner q, which ties the order of the modules to that of the
        // colours.
        EXPECT_TRUE(x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) << q;
    }
    ASSERT_EQ(s.frames.size(), 6u);
    ASSERT_EQ(s.anims.size(), 2u);
    int total = 0;
    for (const SpriteAFrame& f : s.anims[0].frames)
        total += f.time;
    // An animation's duration is stored apart from its frames' times and has to be their sum.
    EXPECT_EQ(total, s.anims[0].duration);
}

// Frames below kFirstIconFrame all show module 0. From there on, each frame must have a module no
// other icon uses, and insert().second is false as soon as one comes up twice.
TEST(SpriteKitTest, IconSpriteFramesAboveTheFirstIconHaveModulesOfTheirOwn)
{
    const Sprite icons = iconSprite();
    ASSERT_EQ(icons.frames.size(), size_t(kIconFrameCount));
    std::set<uint16_t> modules;
    for (int f = 0; f < kIconFrameCount; ++f) {
        ASSERT_EQ(icons.frames[size_t(f)].fmodules.size(), 1u);
        const uint16_t module = icons.frames[size_t(f)].fmodules[0].module;
        if (f < kFirstIconFrame)
            EXPECT_EQ(module, 0) << f;
        else
            EXPECT_TRUE(modules.insert(module).second) << f;
    }
    EXPECT_EQ(modules.size(), size_t(kIconFrameCount - kFirstIconFrame));
    // The set holds the icons' modules only, so this keeps module 0 for the frames below the first
    // icon.
    EXPECT_EQ(modules.count(0), 0u);
}

// Reads the file unchanged: binary mode and istreambuf_iterator keep line ends and spaces, which
// formatted reading would skip. A file that cannot be opened gives an empty vector, which equals
// no sprite, as even an empty one has a 56-byte header.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// The program writes the kit's sprites (the fuzz targets' seeds) in either byte order.
TEST(SpriteKitTest, VerbWritesTheKitsSprites)
{
    testsupport::TempDir dir;
    SpriteHooks big;
    big.bigEndian = true;
    const struct {
        const char* kind;
        Sprite sprite;
    } cases[] = {{"quad", quadrantSprite()},
                 {"font", blockFontSprite(sampleBlockFont())},
                 {"icons", iconSprite()}};
    for (const auto& c : cases) {
        const std::string out = dir.file(std::string(c.kind) + ".sprite");
        const std::string command =
            std::string(DATABUILD_TOOL) + " sprite " + c.kind + " " + shellQuote(out);
        ASSERT_EQ(testsupport::runCommand(command), 0) << command;
        EXPECT_EQ(fileBytes(out), buildSprite(c.sprite)) << c.kind;
        // Writes to the same path again, so this also needs the tool to replace the little-endian
        // file from the run before.
        ASSERT_EQ(testsupport::runCommand(command + " big-endian"), 0) << command;
        EXPECT_EQ(fileBytes(out), buildSprite(c.sprite, big)) << c.kind;
    }
    // An unknown kind of sprite and an unknown word for the byte order both end with status 2.
    // Little-endian is chosen by leaving the word out, so "little" is refused as well. The
    // redirection keeps the expected messages out of the test's output.
    EXPECT_EQ(testsupport::runCommand(std::string(DATABUILD_TOOL) + " sprite other " +
                                      shellQuote(dir.file("x")) + " 2>/dev/null"),
              2);
    EXPECT_EQ(testsupport::runCommand(std::string(DATABUILD_TOOL) + " sprite quad " +
                                      shellQuote(dir.file("x")) + " little 2>/dev/null"),
              2);
}

}  // namespace
