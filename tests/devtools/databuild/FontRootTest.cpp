// The kit's 2D data roots: the fonts of each language at the game's ids, their character tables,
// the icons, the quadrant sprites and resource 4074, read back through the index.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "databuild/DefaultEffects.h"
#include "databuild/Sprite.h"
#include "devtools/databuild/KitSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace databuild;
using testsupport::shellQuote;

// The game's font table: per slot the sprite, table, line and character spacing; the Asian map
// and automatic line breaks are the same for slots 0 to 4 of a language; slots 3 and 4 tinted in
// the Asian and Cyrillic languages.
struct LanguageFonts {
    // The number passed to fontSlots and writeFontRoot. The table also holds 12 and -1, which lie
    // outside the named languages 0 to 11 and must give the Latin values.
    int language;
    const char* code;
    // The four arrays run parallel, one element per slot, and the tests index them up to
    // kFontSlotCount, so they must be at least that long. Slots may repeat a sprite: Latin slots 1
    // and 2 both use 40.
    int sprites[7];
    int tables[7];
    int lines[7];
    int chars[7];
    bool asian;
    bool autoBreak;
    // Matters for slots 3 and 4 only; the other slots are expected white whatever this says.
    bool tinted;
};

// The base row that latin() copies. A change here reaches every language built from it, French
// included, since French replaces only the sprites.
const LanguageFonts kLatin = {0,
                              "en",
                              {119, 40, 40, 103, 72, 128, 52},
                              {124, 124, 124, 124, 124, 123, 122},
                              {6, -1, -1, -2, -2, 0, 0},
                              {-1, -2, -2, -1, -1, -3, -1},
                              false,
                              false,
                              false};

LanguageFonts latin(int language, const char* code)
{
    LanguageFonts fonts = kLatin;
    fonts.language = language;
    fonts.code = code;
    return fonts;
}

// Slots 0 to 2 share the first sprite and table, slots 3 and 4 the third; slots 5 and 6 keep 128
// and 52 with tables 123 and 122, as in the Latin row. The Asian map stays false here, so a
// language that needs it has to be written out in full.
LanguageFonts eastern(int language, const char* code, int first, int firstTable, int third,
                      int thirdTable, bool autoBreak)
{
    return {language,
            code,
            {first, first, first, third, third, 128, 52},
            {firstTable, firstTable, firstTable, thirdTable, thirdTable, 123, 122},
            {0, 0, 0, -1, -1, 0, 0},
            {-2, -2, -2, 1, 1, -3, -1},
            false,
            autoBreak,
            true};
}

// Feeds both the slot test and the per-language suite, and also tells the suite which sprites
// belong to other languages. A row added here is therefore checked against all the existing ones.
std::vector<LanguageFonts> languages()
{
    // Written out because it is the only row with the Asian map, and its line spacing of 2, 0, 0,
    // 2, 2 does not fit eastern().
    LanguageFonts jp = {5,
                        "jp",
                        {14, 14, 14, 77, 77, 128, 52},
                        {13, 13, 13, 76, 76, 123, 122},
                        {2, 0, 0, 2, 2, 0, 0},
                        {-2, -2, -2, 1, 1, -3, -1},
                        true,
                        false,
                        true};
    LanguageFonts kr = eastern(6, "kr", 21, 20, 84, 83, false);
    // The first slot's line spacing is the one value in which this row departs from what eastern()
    // builds.
    kr.lines[0] = 2;
    LanguageFonts fr = latin(1, "fr");
    // Arrays cannot be assigned whole, hence the copy over the sprites that latin() filled in.
    // Tables and spacing stay Latin.
    const int frSprites[7] = {118, 9, 9, 68, 71, 128, 52};
    std::copy(std::begin(frSprites), std::end(frSprites), fr.sprites);
    return {kLatin,
            fr,
            latin(2, "de"),
            latin(3, "it"),
            latin(4, "sp"),
            jp,
            kr,
            eastern(7, "cn", 5, 4, 64, 63, true),
            latin(8, "br"),
            eastern(9, "sc", 37, 36, 100, 99, true),
            eastern(10, "tc", 46, 45, 109, 108, true),
            eastern(11, "ru", 29, 28, 92, 91, true),
            latin(12, "any other"),
            latin(-1, "any other")};
}

TEST(FontRootTest, FontSlotsFollowTheGamesTable)
{
    for (const LanguageFonts& expected : languages()) {
        SCOPED_TRACE(expected.code);
        const std::array<FontSlot, kFontSlotCount> slots = fontSlots(expected.language);
        for (int s = 0; s < kFontSlotCount; ++s) {
            const FontSlot& slot = slots[size_t(s)];
            EXPECT_EQ(slot.sprite, expected.sprites[s]) << s;
            EXPECT_EQ(slot.table, expected.tables[s]) << s;
            EXPECT_EQ(slot.lineSpacing, expected.lines[s]) << s;
            EXPECT_EQ(slot.charSpacing, expected.chars[s]) << s;
            EXPECT_EQ(slot.asianMap, expected.asian && s < 5) << s;
            EXPECT_EQ(slot.autoBreak, expected.autoBreak && s < 5) << s;
            // Alpha is the top byte and full in all three colours. For Russian, slot 3 expects
            // 0xFF00E0FF and slot 4 0xFF00FF2C; for English the first branch gives white for both.
            const uint32_t colour = !expected.tinted ? 0xFFFFFFFF
                                    : s == 3         ? 0xFF00E0FF
                                    : s == 4         ? 0xFF00FF2C
                                                     : 0xFFFFFFFF;
            EXPECT_EQ(slot.colour, colour) << s;
        }
    }
}

struct Resource {
    std::string shortName;
    std::string dvdName;
    // True only when the reader reports the word "file"; an id can be in the index without its
    // file being there.
    bool file = false;
};

struct RootView {
    std::map<int, Resource> resources;  // every id of the index
    std::map<int, int> textures;        // resource 4074's pairs whose sprite is a file
    std::map<int, std::string> pixels;  // the sprite's pixels check against its texture
    std::map<int, int> heights;         // of the sprite's module 0
};

// Runs the Python checker on the root and sorts its output lines into the maps. The checker in
// turn is given the reader's path, so the root is judged by code other than the writer under test.
RootView readRoot(const std::string& root)
{
    std::istringstream lines(testsupport::commandOutput(
        std::string(testsupport::kPython) + " " +
        shellQuote(testsupport::testSourceDir() + "/devtools/databuild/sprite_check.py") + " " +
        shellQuote(DATABUILD_READER) + " root " + shellQuote(root)));
    RootView view;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        // Two line shapes arrive: "pair sprite texture check height", and "id shortName dvdName
        // present" for an index entry. The first word tells them apart.
        if (first == "pair") {
            int sprite, texture, height;
            std::string check;
            words >> sprite >> texture >> check >> height;
            view.textures[sprite] = texture;
            view.pixels[sprite] = check;
            view.heights[sprite] = height;
        } else {
            Resource r;
            std::string present;
            words >> r.shortName >> r.dvdName >> present;
            r.file = present == "file";
            // std::stoi throws when the first word is not a number, so unexpected output from the
            // checker fails the test instead of being skipped.
            view.resources[std::stoi(first)] = r;
        }
    }
    return view;
}

// Gives an empty string when the file cannot be opened, so a missing file shows up as a mismatch
// in the comparison. Binary mode keeps the bytes unchanged.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Checks for a regular file, so a folder of the same name does not count.
bool isFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// GoogleTest finds this by argument lookup and prints the parameter as, for instance, "jp (5)"
// instead of dumping its bytes.
void PrintTo(const LanguageFonts& fonts, std::ostream* out)
{
    *out << fonts.code << " (" << fonts.language << ")";
}

class FontRootLanguageTest : public testing::TestWithParam<LanguageFonts> {};

// Every id the game asks for in that language names the kit's file under the short name the
// game derives from its file name, each sprite pairs with its texture through resource 4074 and
// draws from it pixel for pixel; the fonts of a language differ in height.
TEST_P(FontRootLanguageTest, IdsResolveToTheFilesTheGameReads)
{
    const LanguageFonts& expected = GetParam();
    testsupport::TempDir dir;
    const FontRoot written = writeFontRoot(dir.path(), expected.language);
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.quadrantSprite, kQuadrantSprite);
    const RootView view = readRoot(dir.path());
    for (const auto& [dvd, id] : written.ids) {
        ASSERT_TRUE(view.resources.count(id)) << dvd;
        EXPECT_EQ(view.resources.at(id).dvdName, dvd);
        EXPECT_TRUE(view.resources.at(id).file) << dvd;
    }
    // An ASSERT inside the lambda leaves only the lambda, and the test body carries on. The checks
    // go from the sprite's id to its texture id and then to the texture's name, so each lookup is
    // guarded before the at() that would throw.
    auto expectSprite = [&](int id, const std::string& shortName, const std::string& texture) {
        SCOPED_TRACE(shortName);
        ASSERT_TRUE(view.resources.count(id));
        EXPECT_EQ(view.resources.at(id).shortName, shortName);
        EXPECT_TRUE(view.resources.at(id).file);
        ASSERT_TRUE(view.textures.count(id));
        const int textureId = view.textures.at(id);
        ASSERT_TRUE(view.resources.count(textureId));
        EXPECT_EQ(view.resources.at(textureId).shortName, texture);
        EXPECT_EQ(view.pixels.at(id), "ok");
    };
    std::map<int, int> heightBySprite;
    for (int s = 0; s < kFontSlotCount; ++s) {
        const std::string sprite = "font_" + std::to_string(expected.sprites[s]);
        expectSprite(expected.sprites[s], sprite + "_sprite", sprite + "_png");
        // The 2x variant has its own sprite file but the same texture: font_14_2x_sprite draws
        // from font_14_png.
        expectSprite(expected.sprites[s] + kVariant2xIdOffset, sprite + "_2x_sprite",
                     sprite + "_png");
        const int table = expected.tables[s];
        ASSERT_TRUE(view.resources.count(table));
        EXPECT_EQ(view.resources.at(table).shortName, "chars_" + std::to_string(table) + "_bin");
        // Every table is compared with the same sample codes, so the tables differ by id and file
        // name but not in their bytes.
        EXPECT_EQ(readFile(dir.file(view.resources.at(table).dvdName)),
                  kitsupport::bytesOf(buildCharTable(sampleBlockFont().codes)));
        // Slots that share a sprite write the same key, which leaves one height per distinct
        // sprite: six for English, four for Japanese. Without this the shared sprites would look
        // like duplicate heights below.
        heightBySprite[expected.sprites[s]] = view.heights.at(expected.sprites[s]);
        EXPECT_EQ(view.heights.at(expected.sprites[s]), fontRootFont(expected.language, s).height);
    }
    std::set<int> heights;
    // insert reports false when the height is already in the set, so two different sprites of
    // equal height fail here.
    for (const auto& sprite : heightBySprite)
        EXPECT_TRUE(heights.insert(sprite.second).second) << sprite.first;
    expectSprite(kIconSprite, "icons_sprite", "icons_png");
    expectSprite(kIconSprite + kVariant2xIdOffset, "icons_2x_sprite", "icons_png");
    // Unlike the fonts and icons, the quadrant's 2x and 3x sprites each have a texture of their
    // own.
    expectSprite(kQuadrantSprite, "quad_sprite", "quad_png");
    expectSprite(kQuadrantSprite2x, "quad_2x_sprite", "quad_2x_png");
    expectSprite(kQuadrantSprite3x, "quad_3x_sprite", "quad_3x_png");
    ASSERT_TRUE(view.resources.count(kSpriteTextureTable));
    EXPECT_EQ(view.resources.at(kSpriteTextureTable).shortName, "sprite_textures_bin");
    for (const char* file :
         {kDefaultEffectsFile, kDefaultEffectsVertexShader, kDefaultEffectsFragmentShader})
        EXPECT_TRUE(isFile(dir.file(file))) << file;
    // Fonts of other languages are not there.
    for (const LanguageFonts& other : languages()) {
        for (int sprite : other.sprites) {
            // Sprites this language uses itself are skipped, since 128 and 52 appear in every row.
            // A foreign sprite may still have an index entry; it just must not have a file.
            if (!heightBySprite.count(sprite)) {
                EXPECT_FALSE(view.resources.count(sprite) && view.resources.at(sprite).file)
                    << sprite;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, FontRootLanguageTest, testing::ValuesIn(languages()),
                         [](const testing::TestParamInfo<LanguageFonts>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores. The code "any other" is neither, so the number is
                             // used, with -1 becoming "minus1".
                             return std::string(info.param.language < 0 ? "minus" : "") +
                                    std::to_string(std::abs(info.param.language));
                         });

// One table serves every language: each root sprite pairs with its own texture, the 2x font
// and icon variants with their base's.
TEST(FontRootTest, SpriteTextureTableIsTheSameForEveryLanguage)
{
    testsupport::TempDir dir;
    const std::string table = dir.write("table.bin", spriteTextureTable());
    const std::string json = kitsupport::readBack("spritetex", table);
    std::set<int> expected = {kIconSprite, kIconSprite + kVariant2xIdOffset, kQuadrantSprite,
                              kQuadrantSprite2x, kQuadrantSprite3x};
    for (const LanguageFonts& fonts : languages())
        for (int sprite : fonts.sprites) {
            expected.insert(sprite);
            expected.insert(sprite + kVariant2xIdOffset);
        }
    const std::vector<int32_t> sprites = rootSprites();
    // Compared as sets, so neither the order of rootSprites nor a repeated id matters here.
    EXPECT_EQ(std::set<int>(sprites.begin(), sprites.end()), expected);
    std::string pairs = "\"pairs\":[";
    for (int sprite : expected) {
        // Taking the 2x offset off leads a variant back to its base, so both name the base's
        // texture.
        const int base = sprite >= kVariant2xIdOffset ? sprite - kVariant2xIdOffset : sprite;
        // The comma is left out only for the first pair, when the text still ends in the opening
        // bracket. The set iterates in ascending order, so the table must list its pairs by rising
        // sprite id.
        pairs += (pairs.back() == '[' ? "" : ",") + std::string("[") + std::to_string(sprite) +
                 "," + std::to_string(base + kTextureIdOffset) + "]";
    }
    // The closing brackets are part of the search, so further pairs after the expected ones would
    // fail too.
    EXPECT_NE(json.find(pairs + "]}"), std::string::npos) << json;
}

// The program's verb writes the same root into a folder that holds other files and keeps them.
TEST(FontRootTest, VerbWritesTheRootBesideOtherFiles)
{
    testsupport::TempDir dir;
    dir.write("keep.txt", std::string("kept"));
    dir.write("data/other.bin", std::string("other"));
    const std::string out = testsupport::commandOutput(std::string(DATABUILD_TOOL) + " fontroot " +
                                                       shellQuote(dir.path()) + " jp");
    EXPECT_TRUE(isFile(dir.file("keep.txt")));
    EXPECT_TRUE(isFile(dir.file("data/other.bin")));
    testsupport::TempDir same;
    // Builds the same root through the library, with 5 standing for the verb's "jp", to serve as
    // the expected result.
    const FontRoot written = writeFontRoot(same.path(), 5);
    ASSERT_TRUE(written.ok);
    // Keyed by id because the verb prints its lines in ascending id order.
    std::map<int, std::string> byId;
    for (const auto& [dvd, id] : written.ids)
        byId[id] = dvd;
    std::string lines;
    for (const auto& [id, dvd] : byId)
        lines += std::to_string(id) + "\t" + dvd + "\n";
    EXPECT_EQ(out, lines);
    // A literal line, so that the test does not rest only on two results of the same writer
    // agreeing.
    EXPECT_NE(lines.find("14\tdata/fonts/font_14.sprite\n"), std::string::npos);
    EXPECT_EQ(kitsupport::readBack("resarray", dir.file("data/Res.array")),
              kitsupport::readBack("resarray", same.file("data/Res.array")));
    // The verb takes language codes, not numbers: "12" and "-1" are refused here although
    // writeFontRoot accepts 12 and -1 as languages.
    for (const char* bad : {"xx", "12", "-1", ""})
        EXPECT_EQ(testsupport::runCommand(std::string(DATABUILD_TOOL) + " fontroot " +
                                          shellQuote(dir.path()) + " " + shellQuote(bad) +
                                          " 2>/dev/null"),
                  2)
            << bad;
}

TEST(FontRootTest, UnwritableRootFails)
{
    testsupport::TempDir dir;
    // A path below a regular file cannot be created whatever rights the user has, so the failure
    // does not depend on permissions.
    dir.write("file", std::string("a file, not a folder"));
    const FontRoot written = writeFontRoot(dir.file("file"), 0);
    EXPECT_FALSE(written.ok);
    EXPECT_FALSE(written.error.empty());
}

}  // namespace
