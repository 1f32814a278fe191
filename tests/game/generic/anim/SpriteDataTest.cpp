// Sprite files checked whole before use, converted from big-endian once, dumped, and the sprite
// texture table read; every broken field and every prefix of a valid file refused with one line.
#include "generic/anim/ASpriteData.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SpriteTestSupport.h"
#include "databuild/Sprite.h"
#include "generic/anim/ASprite.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using spritetest::lines;

using Bytes = std::vector<std::uint8_t>;

// Reads an int32 at a byte offset in the machine's own order, so it suits the little-endian builds
// here. The copy avoids an unaligned read; the offset is not checked, and four bytes must follow
// it.
std::int32_t field(const Bytes& data, int offset)
{
    std::int32_t value;
    std::memcpy(&value, data.data() + offset, 4);
    return value;
}

// The name is a trace label and also a key: the dump test skips the large sprites by comparing it,
// so renaming one there changes what is dumped.
struct KitSprite {
    const char* name;
    databuild::Sprite sprite;
};

std::vector<KitSprite> kitSprites()
{
    return {{"quadrant", databuild::quadrantSprite()},
            {"quadrant variant", databuild::quadrantSprite(1)},
            {"block font", databuild::blockFontSprite(databuild::sampleBlockFont())},
            {"icons", databuild::iconSprite()}};
}

// A sprite that checks, with every query answering from it.
void expectUsable(const ASprite& sprite, const databuild::Sprite& source)
{
    // A failed ASSERT leaves only this helper; the calling test goes on with its next statement.
    ASSERT_TRUE(sprite.HasData());
    EXPECT_EQ(sprite.GetNumberOfModules(), int(source.modules.size()));
    EXPECT_EQ(sprite.GetNumberOfFrames(), int(source.frames.size()));
    EXPECT_EQ(sprite.GetNumberOfAnims(), int(source.anims.size()));
    // Asking frame by frame also shows that each frame's own record is read correctly, not just
    // the table sizes from the header.
    for (size_t f = 0; f < source.frames.size(); ++f)
        EXPECT_EQ(sprite.GetNumberOfFModules(int(f)), int(source.frames[f].fmodules.size()));
}

// The little-endian build is the reference: constructing an ASprite on the big-endian build must
// turn that buffer, in place, into exactly the same bytes.
TEST(SpriteDataTest, KitSpritesCheckInEitherByteOrderAndBigEndianOnesBecomeTheirTwin)
{
    for (const KitSprite& kit : kitSprites()) {
        SCOPED_TRACE(kit.name);
        const Bytes little = databuild::buildSprite(kit.sprite);
        databuild::SpriteHooks hooks;
        hooks.bigEndian = true;
        Bytes big = databuild::buildSprite(kit.sprite, hooks);
        ASSERT_EQ(big.size(), little.size());
        // Guards the comparison made after the conversion, which would hold from the start if the
        // hook had no effect.
        ASSERT_NE(big, little);
        EXPECT_FALSE(ASpriteData::IsBigEndian(little.data(), int(little.size())));
        EXPECT_TRUE(ASpriteData::IsBigEndian(big.data(), int(big.size())));
        EXPECT_TRUE(ASpriteData::Check(little.data(), int(little.size())));

        testsupport::LogCapture log;
        // The sprite works on the caller's buffer and may write to it, so it gets a copy and the
        // reference bytes stay untouched.
        Bytes copy = little;
        {
            const ASprite sprite(copy.data(), int(copy.size()));
            expectUsable(sprite, kit.sprite);
            EXPECT_EQ(copy, little) << "a little-endian block is left as it is";
        }
        {
            const ASprite first(big.data(), int(big.size()));
            expectUsable(first, kit.sprite);
            EXPECT_EQ(big, little);
            // The same block again (a second load of the id, a copy): converted once only.
            const ASprite second(big.data(), int(big.size()));
            expectUsable(second, kit.sprite);
            // A copied sprite points at the same block and does not duplicate it, so the buffer
            // has to outlive both.
            const ASprite shared(first);
            EXPECT_EQ(shared.GetData(), first.GetData());
            expectUsable(shared, kit.sprite);
            EXPECT_EQ(big, little);
        }
        // One capture spans all the constructions above, so a single warning from any of them
        // fails the test.
        EXPECT_EQ(lines(log), std::vector<std::string>{});
    }
}

TEST(SpriteDataTest, RecordsSharedByTwoOthersConvertOnce)
{
    // Two images on one palette block and one pixel block, and two frames on one name: each
    // shared field converts once, read as it was checked.
    databuild::Sprite sprite = databuild::quadrantSprite();
    // Both images start out alike, each with its own palette and pixel blocks; the hooks below
    // make the second one point at the blocks of the first.
    sprite.images.push_back(sprite.images[0]);
    // Module 1 now draws from the second image, so that the pixel query at the end goes through
    // the shared blocks.
    sprite.modules[1].image = 1;
    const Bytes plain = databuild::buildSprite(sprite);
    // The 56-byte header holds seven record counts and then seven table offsets, four bytes each.
    // Offsets start at 28 with the images, and the frames, fourth in order, are at 28 + 3 * 4 =
    // 40.
    const int images = field(plain, 28);
    const int frames = field(plain, 40);
    databuild::SpriteHooks hooks;
    // Offsets 12 and 16 in an image record lead to its palettes and pixels, and 24 in a frame
    // record to its name. Taking them from the plain build works only as long as the hooks replace
    // values and do not move anything in the file.
    hooks.imagePalettes[1] = field(plain, images + 12);
    hooks.imageData[1] = field(plain, images + 16);
    hooks.nameOffsets[1] = field(plain, frames + 24);
    Bytes little = databuild::buildSprite(sprite, hooks);
    hooks.bigEndian = true;
    Bytes big = databuild::buildSprite(sprite, hooks);
    testsupport::LogCapture log;
    // Converting a shared field twice would swap its bytes back to big-endian, so the converter
    // has to visit each shared record once although two others lead to it.
    const ASprite converted(big.data(), int(big.size()));
    ASSERT_TRUE(converted.HasData());
    EXPECT_EQ(lines(log), std::vector<std::string>{});
    // The image the hooks left without a reference stays as it was: the records are compared.
    ASpriteData::Debug(big.data());
    const std::vector<std::string> convertedDump = lines(log);
    // Cleared so that the second dump is compared alone and not with the first one in front of it.
    log.clear();
    ASpriteData::Debug(little.data());
    EXPECT_EQ(convertedDump, lines(log));
    log.clear();
    // Frames 0 and 1 now have the same name, and the lookup answers with the lower index.
    EXPECT_EQ(converted.GetFrameIdx("upper_left"), 0);
    int fmodule = -1, colour = 0;
    EXPECT_TRUE(converted.GetPixelInfoInFrame(1, 2, 2, fmodule, colour));
    // The query returns the colour without alpha, so the expected value is cut to its low 24 bits.
    EXPECT_EQ(colour, int(databuild::quadrantColours()[1] & 0xFFFFFF));
    EXPECT_EQ(lines(log), std::vector<std::string>{});
}

TEST(SpriteDataTest, AHeaderWithoutRecordsChecks)
{
    // All 14 header values are 0. Such a header reads the same in both byte orders, and empty
    // tables at offset 0 are accepted.
    Bytes header(56, 0);
    EXPECT_TRUE(ASpriteData::Check(header.data(), int(header.size())));
    const ASprite sprite(header.data(), int(header.size()));
    EXPECT_TRUE(sprite.HasData());
    EXPECT_EQ(sprite.GetNumberOfFrames(), 0);
    // A block that checks may still have no animations, so the lookup has to answer -1 and not
    // read a record.
    EXPECT_EQ(sprite.GetAFrame(0, 0), -1);
}

// One broken field of the quadrant sprite, the line it gives in each byte order ("%s" stands
// for "little-endian" or "big-endian"; "%n" for the file's size).
struct BrokenCase {
    const char* name;
    // Runs once for each byte order on fresh hooks, so it should set its values outright and keep
    // no state between calls.
    std::function<void(databuild::SpriteHooks&)> hook;
    std::string line;
    // A broken image count is the first int32, which tells the byte order: only little-endian.
    bool littleOnly = false;
};

// Fills in what is known only after the file is built. Each loop searches from the start until no
// placeholder is left, which ends because neither the order's name nor a number contains one.
std::string expand(std::string line, const char* order, size_t size)
{
    for (size_t at; (at = line.find("%s")) != std::string::npos;)
        line.replace(at, 2, order);
    for (size_t at; (at = line.find("%n")) != std::string::npos;)
        line.replace(at, 2, std::to_string(size));
    return line;
}

// Each case breaks one thing in an otherwise valid quadrant sprite, so the expected line can name
// the exact record. The table cases are generated for all seven tables, and the field cases are
// listed by hand.
TEST(SpriteDataTest, EveryBrokenFieldIsRefusedWithOneLineAndLeavesTheBlockAlone)
{
    const std::string prefix = "ASpriteData::Check: %s sprite: ";
    const char* const tables[7] = {"image",        "module",    "rect",           "frame",
                                   "frame-module", "animation", "animation-frame"};
    const databuild::Sprite quadrant = databuild::quadrantSprite();
    const Bytes valid = databuild::buildSprite(quadrant);
    std::vector<BrokenCase> cases;
    // The index selects the name, the count and the offset together, so the names above must keep
    // the header's order. The lambdas take it by value because they run after this loop has ended.
    for (int t = 0; t < 7; ++t) {
        const std::string table = tables[t];
        cases.push_back({"negative count", [t](databuild::SpriteHooks& h) { h.counts[t] = -1; },
                         prefix + "-1 " + table + " records", t == 0});
        cases.push_back({"table past the end",
                         [t](databuild::SpriteHooks& h) {
                             // Offset 56 is the first byte behind the header and valid in itself;
                             // it is the length of 1000 records that leaves the block.
                             h.counts[t] = 1000;
                             h.offsets[t] = 56;
                         },
                         prefix + "1000 " + table + " records at 56 run past %n bytes", t == 0});
        // The count is left alone here, so the message must show the real one, read from the valid
        // build. The image count is intact too, which is why this case runs in both byte orders.
        cases.push_back({"table at a negative offset",
                         [t](databuild::SpriteHooks& h) { h.offsets[t] = -4; },
                         prefix + std::to_string(field(valid, 4 * t)) + " " + table +
                             " records at -4 run past %n bytes"});
        // Wraps in 32 bits: only 64-bit sums see that it leaves the block.
        cases.push_back({"table far past the end",
                         [t](databuild::SpriteHooks& h) {
                             h.counts[t] = 60000;
                             h.offsets[t] = INT_MAX - 40;
                         },
                         prefix + "60000 " + table + " records at " + std::to_string(INT_MAX - 40) +
                             " run past %n bytes",
                         t == 0});
    }
    // Indexes are checked against the tables they point into, and ranges by start and count. The
    // name hooks number the frames first and then the animations: with six frames, 7 is the name
    // of animation 1. Palette faults are reported with the image that owns the palette.
    const std::vector<BrokenCase> fields = {
        {"module index", [](databuild::SpriteHooks& h) { h.fmoduleModules[2] = 5; },
         prefix + "module index out of range in frame module 2"},
        {"frame index", [](databuild::SpriteHooks& h) { h.aframeFrames[1] = 6; },
         prefix + "frame index out of range in animation frame 1"},
        {"negative frame-module start", [](databuild::SpriteHooks& h) { h.frameStarts[1] = -1; },
         prefix + "frame modules out of range in frame 1"},
        {"frame modules past the table", [](databuild::SpriteHooks& h) { h.frameCounts[5] = 5; },
         prefix + "frame modules out of range in frame 5"},
        {"negative frame-module count", [](databuild::SpriteHooks& h) { h.frameCounts[0] = -1; },
         prefix + "frame modules out of range in frame 0"},
        {"rect start past the table", [](databuild::SpriteHooks& h) { h.frameRectStarts[4] = 7; },
         prefix + "rects out of range in frame 4"},
        {"rects past the table", [](databuild::SpriteHooks& h) { h.frameRectCounts[3] = 5; },
         prefix + "rects out of range in frame 3"},
        {"negative animation start", [](databuild::SpriteHooks& h) { h.animStarts[1] = -2; },
         prefix + "animation frames out of range in animation 1"},
        {"animation frames past the table", [](databuild::SpriteHooks& h) { h.animCounts[0] = 6; },
         prefix + "animation frames out of range in animation 0"},
        {"image index", [](databuild::SpriteHooks& h) { h.moduleImages[3] = 1; },
         prefix + "image index out of range in module 3"},
        {"frame name outside", [](databuild::SpriteHooks& h) { h.nameOffsets[2] = -1; },
         prefix + "unterminated name of frame 2"},
        {"animation name outside", [](databuild::SpriteHooks& h) { h.nameOffsets[7] = 1 << 20; },
         prefix + "unterminated name of animation 1"},
        {"names without terminators", [](databuild::SpriteHooks& h) { h.noNameTerminators = true; },
         prefix + "unterminated name of frame 0"},
        {"pixels outside", [](databuild::SpriteHooks& h) { h.imageData[0] = 1 << 16; },
         prefix + "pixels outside the block in image 0"},
        {"pixels at a negative offset", [](databuild::SpriteHooks& h) { h.imageData[0] = -1; },
         prefix + "pixels outside the block in image 0"},
        {"palettes outside", [](databuild::SpriteHooks& h) { h.imagePalettes[0] = -8; },
         prefix + "palettes outside the block in image 0"},
        {"colours outside", [](databuild::SpriteHooks& h) { h.paletteColours[1] = INT_MAX; },
         prefix + "palette colours outside the block in image 0"},
        {"negative colour count", [](databuild::SpriteHooks& h) { h.paletteCounts[0] = -1; },
         prefix + "palette colours outside the block in image 0"},
        {"too many colours", [](databuild::SpriteHooks& h) { h.paletteCounts[1] = 1 << 20; },
         prefix + "palette colours outside the block in image 0"},
    };
    cases.insert(cases.end(), fields.begin(), fields.end());

    for (BrokenCase& c : cases) {
        for (const bool bigEndian : {false, true}) {
            // Stored big-endian, a broken image count could make the block look little-endian, and
            // the expected line would no longer fit.
            if (bigEndian && c.littleOnly)
                continue;
            databuild::SpriteHooks hooks;
            c.hook(hooks);
            hooks.bigEndian = bigEndian;
            Bytes data = databuild::buildSprite(quadrant, hooks);
            // Kept for the last comparison below: checking has to finish before the first byte is
            // swapped, or a fault found late would leave a half-converted block.
            const Bytes before = data;
            const std::string line =
                expand(c.line, bigEndian ? "big-endian" : "little-endian", data.size());
            SCOPED_TRACE(std::string(c.name) + (bigEndian ? " (big-endian)" : ""));
            testsupport::LogCapture log;
            const ASprite sprite(data.data(), int(data.size()));
            EXPECT_FALSE(sprite.HasData());
            // The check stops at its first fault. With no name terminated, for example, only frame
            // 0 is reported.
            EXPECT_EQ(lines(log), std::vector<std::string>{line});
            EXPECT_EQ(data, before) << "a block that does not check is not converted";
        }
    }
}

TEST(SpriteDataTest, EveryPrefixOfAValidFileIsRefusedWithOneLine)
{
    for (const KitSprite& kit : kitSprites()) {
        for (const bool bigEndian : {false, true}) {
            databuild::SpriteHooks hooks;
            hooks.bigEndian = bigEndian;
            const Bytes whole = databuild::buildSprite(kit.sprite, hooks);
            // The cuts run up to one byte short of the whole file. Even that one must fail, so the
            // last byte of each kit file has to belong to something the check covers; padding at
            // the end would break this test.
            for (size_t cut = 0; cut < whole.size(); ++cut) {
                // A block of exactly the prefix's size, so that a read past it is caught.
                Bytes prefix(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
                testsupport::LogCapture log;
                // A cut of 0 stands for no block at all: it is passed as null with size 0, gives
                // no data and, unlike the other cuts, logs nothing.
                const ASprite sprite(prefix.empty() ? nullptr : prefix.data(), int(cut));
                // ASSERT ends the test at the first wrong prefix, which keeps one mistake from
                // being reported again for thousands of cuts.
                ASSERT_FALSE(sprite.HasData()) << kit.name << " cut at " << cut;
                ASSERT_EQ(lines(log).size(), cut == 0 ? 0u : 1u)
                    << kit.name << " cut at " << cut << (bigEndian ? " big-endian" : "");
            }
        }
    }
}

TEST(SpriteDataTest, ShortBlocksAndNullAreRefused)
{
    testsupport::LogCapture log;
    // A null block is reported as 0 bytes, whatever size comes with it.
    EXPECT_FALSE(ASpriteData::Check(nullptr, 100));
    // One byte less than the 56-byte header.
    Bytes shortBlock(55, 0);
    EXPECT_FALSE(ASpriteData::Check(shortBlock.data(), int(shortBlock.size())));
    EXPECT_FALSE(ASpriteData::Check(shortBlock.data(), -1));
    // The byte order is read from the first int32, so a null block or fewer than four bytes answer
    // false.
    EXPECT_FALSE(ASpriteData::IsBigEndian(nullptr, 4));
    EXPECT_FALSE(ASpriteData::IsBigEndian(shortBlock.data(), 3));
    EXPECT_TRUE(ASpriteData::Swap(nullptr, 0));
    // Exactly three lines, one for each Check call, which also shows that IsBigEndian and Swap say
    // nothing about short or null blocks.
    EXPECT_EQ(lines(log), (std::vector<std::string>{
                              "ASpriteData::Check: 0 bytes, too few for the sprite header",
                              "ASpriteData::Check: 55 bytes, too few for the sprite header",
                              "ASpriteData::Check: -1 bytes, too few for the sprite header"}));
}

// The dump's lines, as the independent reader's JSON of the same file gives them.
std::vector<std::string> readerDump(const Bytes& data)
{
    // The folder has to live until the command has finished, since both the sprite file and the
    // script are in it.
    testsupport::TempDir folder;
    const std::string file = folder.write("sprite.bin", data);
    // The script prints only keys with a dot, in the form the dump uses, and walks the records in
    // the dump's order: the header, each image followed by its palettes, then the other tables.
    // Names of frames and animations have no dot in their key and are printed separately after
    // their record. A new field or order in the dump has to be matched here.
    const std::string json = folder.write(
        "dump.py", "import json, sys\n"
                   "s = json.load(sys.stdin)\n"
                   "def show(record):\n"
                   "    for key, value in record.items():\n"
                   "        if '.' in key:\n"
                   "            print('%s : %s' % (key, value))\n"
                   "show(s['header'])\n"
                   "for image in s['images']:\n"
                   "    show(image)\n"
                   "    for palette in image['palettes']:\n"
                   "        show(palette)\n"
                   "for table in ('modules', 'rects', 'frames', 'fmodules', 'anims', 'aframes'):\n"
                   "    prefix = {'frames': 'frame', 'anims': 'anim'}.get(table)\n"
                   "    for record in s[table]:\n"
                   "        show(record)\n"
                   "        if prefix:\n"
                   "            print('%s.name : %s' % (prefix, record['name']))\n");
    // The reader parses the file and its JSON is piped into the script. The paths are quoted
    // because the whole line goes through a shell.
    const std::string output = testsupport::commandOutput(
        std::string(testsupport::kPython) + " " + testsupport::shellQuote(DATABUILD_READER) +
        " sprite " + testsupport::shellQuote(file) + " | " + testsupport::kPython + " " +
        testsupport::shellQuote(json));
    std::vector<std::string> result;
    size_t start = 0;
    // Takes only lines that end in a newline, which print always writes; a tail without one would
    // be dropped.
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(output.substr(start, end - start));
    return result;
}

TEST(SpriteDataTest, DebugDumpsWhatTheReaderReads)
{
    for (const KitSprite& kit : kitSprites()) {
        SCOPED_TRACE(kit.name);
        if (std::string(kit.name) == "block font" || std::string(kit.name) == "icons")
            continue;  // large; the quadrant sprites hold every record kind
        Bytes data = databuild::buildSprite(kit.sprite);
        const std::vector<std::string> expected = readerDump(data);
        // The header alone gives 14 values, so more lines mean that records were read too. It also
        // stops an empty output, from a command that failed, from being compared.
        ASSERT_GT(expected.size(), 14u);
        {
            // The scope ends this capture before the one further down begins.
            testsupport::LogCapture log;
            ASpriteData::Debug(data.data());
            EXPECT_EQ(lines(log), expected);
        }
        // A big-endian file dumps the same once converted.
        databuild::SpriteHooks hooks;
        hooks.bigEndian = true;
        Bytes big = databuild::buildSprite(kit.sprite, hooks);
        // The reader handles both byte orders by itself, so this has to run before Swap changes
        // the buffer.
        EXPECT_EQ(readerDump(big), expected);
        // Debug gets no size and does no conversion, so the block must be checked and in
        // little-endian order first; Swap does both and returns whether the block was accepted.
        ASSERT_TRUE(ASpriteData::Swap(big.data(), int(big.size())));
        testsupport::LogCapture log;
        ASpriteData::Debug(big.data());
        EXPECT_EQ(lines(log), expected);
    }
}

// The hooks falsify the counts or shorten the file, while the two id lists say what it really
// holds. An empty line means that nothing may be logged.
struct TableCase {
    const char* name;
    std::vector<std::int32_t> sprites, textures;
    databuild::SpriteTextureHooks hooks;
    bool ok;
    std::map<int, int> pairs;
    std::string line;
};

TEST(SpriteDataTest, TheTextureTablePairsOnlyWhatItHolds)
{
    // A count left as nullopt keeps the true value, so each case breaks one thing. The cut is the
    // number of bytes that remain.
    auto hooks = [](std::optional<std::int32_t> n, std::optional<std::int32_t> m,
                    std::optional<size_t> cut = std::nullopt) {
        databuild::SpriteTextureHooks h;
        h.spriteCount = n;
        h.textureCount = m;
        h.cutAt = cut;
        return h;
    };
    const std::string prefix = "SpriteTextureEntry::Read: ";
    // The table is a sprite count, its ids, a texture count and its ids, four bytes each: one pair
    // takes 16 bytes, two take 24. Ids pair by position, and surplus ones on either side are
    // dropped. A sprite count of 3 in 16 bytes uses 4 + 12, leaving no room for the texture count,
    // so it is refused. Cut at 22, the two texture ids need 8 bytes after byte 16 but find 6.
    const std::vector<TableCase> cases = {
        {"pairs", {10, 11, 12}, {20, 21, 22}, {}, true, {{10, 20}, {11, 21}, {12, 22}}, ""},
        {"fewer textures", {10, 11, 12}, {20, 21}, {}, true, {{10, 20}, {11, 21}}, ""},
        {"fewer sprites", {10}, {20, 21}, {}, true, {{10, 20}}, ""},
        {"first entry wins", {10, 11, 10}, {20, 21, 22}, {}, true, {{10, 20}, {11, 21}}, ""},
        {"empty", {}, {}, {}, true, {}, ""},
        {"negative sprite count",
         {10},
         {20},
         hooks(-1, std::nullopt),
         false,
         {},
         prefix + "-1 sprite ids do not fit 16 bytes"},
        {"sprite count past the end",
         {10},
         {20},
         hooks(INT_MAX, std::nullopt),
         false,
         {},
         prefix + std::to_string(INT_MAX) + " sprite ids do not fit 16 bytes"},
        {"sprite ids cover the texture count",
         {10},
         {20},
         hooks(3, std::nullopt),
         false,
         {},
         prefix + "3 sprite ids do not fit 16 bytes"},
        {"negative texture count",
         {10},
         {20},
         hooks(std::nullopt, -5),
         false,
         {},
         prefix + "-5 texture ids do not fit 16 bytes"},
        {"texture count past the end",
         {10, 11},
         {20, 21},
         hooks(std::nullopt, 1 << 30),
         false,
         {},
         prefix + std::to_string(1 << 30) + " texture ids do not fit 24 bytes"},
        {"cut in the texture ids",
         {10, 11},
         {20, 21},
         hooks(std::nullopt, std::nullopt, 22),
         false,
         {},
         prefix + "2 texture ids do not fit 22 bytes"},
        {"cut in the sprite count",
         {10},
         {20},
         hooks(std::nullopt, std::nullopt, 3),
         false,
         {},
         prefix + "3 bytes, too few for the sprite count"},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes table = databuild::buildSpriteTextureTable(c.sprites, c.textures, c.hooks);
        Bytes block(table);  // exactly its size
        std::map<int, int> pairs;
        testsupport::LogCapture log;
        EXPECT_EQ(Structs::SpriteTextureEntry::Read(block.empty() ? nullptr : block.data(),
                                                    int(block.size()), pairs),
                  c.ok);
        // For the refused tables this expects an empty map: the ids must be known to fit before
        // the first pair is stored, so that a caller does not end up with half a table.
        EXPECT_EQ(pairs, c.pairs);
        EXPECT_EQ(lines(log),
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

}  // namespace
