// Loading a sprite on Mesa's GL ES 2.0: the variant for the screen's width, the texture found
// through resource 4074 (read once per process), nearest filters, no mip-maps for the sprite's
// texture only, big-endian files, and what a sprite without name, data, entry or texture does.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "SpriteTestSupport.h"
#include "databuild/Sprite.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "generic/anim/ASprite.h"
#include "generic/res/FileManager.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/ITexture.h"
#include "testsupport/Tools.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using game2dtest::Driver;
using talvek::video::SColor;
using namespace spritetest;

// 0xRRGGBBAA of an opaque ARGB colour.
std::uint32_t opaque(std::uint32_t argb)
{
    // Moves the colour from 0xAARRGGBB to 0xRRGGBBAA. The mask drops the source's alpha and 0xFF
    // takes its place, so 0xFFFF0000 becomes 0xFF0000FF.
    return (argb & 0xFFFFFF) << 8 | 0xFF;
}

// Opaque black. The tests for an empty picture depend on it: a pixel whose red, green and blue are
// 0 counts as untouched.
const SColor kClear(0, 0, 0, 255);

// Draws the whole picture (module 4) at the upper left and answers the pixel inside its upper
// left quadrant.
std::uint32_t upperLeftColour(game2dtest::Screen& screen, const ASprite& sprite)
{
    // The sprite must be loaded already. The pixel is read back after the frame has been drawn, so
    // each call stands for one fresh picture.
    screen.frame(kClear, [&] { sprite.PaintModule_NoTrans(4, 0, 0, 0, 0); });
    return screen.pixel(10, 10);
}

class SpriteLoadTest : public ::testing::Test {
protected:
    // Each test makes its own roots; the table read for the process is forgotten between them.
    void SetUp() override { ASprite::ForgetTextureTable(); }
    // Forgetting at the end as well keeps a later test without this fixture from meeting a table
    // read from a root of this one.
    void TearDown() override { ASprite::ForgetTextureTable(); }
};

// Loads by the base id at four widths and checks the choice in three ways: the id the sprite
// reports, the colour on the screen (each variant's texture has its own colours) and the one line
// in the log.
TEST_F(SpriteLoadTest, TheScreenWidthPicksTheVariant)
{
    struct Case {
        int width, height;
        int id;       // loaded
        int variant;  // colours seen
    };
    // 1280 goes with 2x although it is wider than 960, which gets 3x. Picking the largest variant
    // whose width the screen reaches would therefore fail the last case.
    const Case cases[] = {{800, 480, databuild::kQuadrantSprite, 0},
                          {854, 480, databuild::kQuadrantSprite2x, 1},
                          {960, 640, databuild::kQuadrantSprite3x, 2},
                          {1280, 720, databuild::kQuadrantSprite2x, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Each pass has a screen and root of its own. Nothing in the loop forgets the texture
        // table, so the later passes use the one read in the first; the roots are written alike.
        REQUIRE_GAME_2D(screen, c.width, c.height);
        const databuild::FontRoot root = databuild::writeFontRoot(screen.root(), 0);
        ASSERT_TRUE(root.ok) << root.error;
        // The files went into the root after the screen was made, so the index must be read again
        // before an id can be looked up.
        screen.reloadIndex();
        spritetest::LoadedSprite sprite;
        sprite.Load(databuild::kQuadrantSprite);
        EXPECT_EQ(sprite.GetResourceId(), c.id);
        ASSERT_TRUE(sprite.HasData());
        EXPECT_EQ(upperLeftColour(screen, sprite),
                  opaque(databuild::quadrantColours(c.variant)[0]));
        // Comparing the whole log also shows that no other variant's texture was read and that
        // nothing was reported.
        EXPECT_EQ(lines(screen.log),
                  std::vector<std::string>{"Loaded texture: data/sprites/quad" +
                                           std::string(c.variant == 0   ? ""
                                                       : c.variant == 1 ? "_2x"
                                                                        : "_3x") +
                                           ".png"});
    }
}

TEST_F(SpriteLoadTest, At960WithoutA3xFileThe2xOneLoads)
{
    RootSprites sprites = sameSprite(databuild::buildSprite(databuild::quadrantSprite()));
    // Leaving the 3x data empty makes a root without that file, while the base and 2x sprites
    // stay.
    sprites.x3.clear();
    REQUIRE_GAME_2D(screen, 960, 640, Driver::Gles2, spriteRoot(sprites));
    spritetest::LoadedSprite sprite;
    sprite.Load(kSpriteId);
    // The id is that of the file really loaded, neither the one asked for nor the 3x one that 960
    // pixels would prefer.
    EXPECT_EQ(sprite.GetResourceId(), kSprite2xId);
    EXPECT_TRUE(sprite.HasData());
}

// At 854 pixels the 2x variant is wanted, and it is found by name: the sprite's short name is
// turned into the variant's, and that name gives the id to load. The three parts try a name too
// short to lose an ending, an id without a name, and a variant name that nothing bears.
TEST_F(SpriteLoadTest, ShortNamesStayWholeAndAMissingNameOrVariantLoadsNothing)
{
    const Bytes data = databuild::buildSprite(databuild::quadrantSprite());
    std::vector<databuild::RootFile> files = spriteRoot(sameSprite(data));
    // The short name here is plain "ab", with no "_sprite" to replace. By contrast
    // "data/solo.sprite" is known as "solo_sprite" and turns into "solo_2x_sprite", as the last
    // log of this test shows.
    files.push_back({{"data/ab", 10, std::nullopt}, bytes(data)});
    files.push_back({{"data/ab_2x.sprite", 11, std::nullopt}, bytes(data)});
    files.push_back({{"data/solo.sprite", 12, std::nullopt}, bytes(data)});
    REQUIRE_GAME_2D(screen, 854, 480, Driver::Gles2, files);
    {
        spritetest::LoadedSprite shortName;
        shortName.Load(10);  // "ab" + "_2x_sprite"
        EXPECT_EQ(shortName.GetResourceId(), 11);
        EXPECT_TRUE(shortName.HasData());
    }
    // Drops what the first load logged, so that the next comparison sees just the line of the
    // unnamed sprite.
    screen.log.clear();
    spritetest::LoadedSprite unnamed;
    // No file has id 9999. The load ends at the missing name: a single line is logged, and no line
    // from FileManager comes with it.
    unnamed.Load(9999);
    EXPECT_FALSE(unnamed.HasData());
    EXPECT_EQ(lines(screen.log),
              std::vector<std::string>{"ASprite::Load: resource 9999 has no short name"});
    screen.log.clear();
    spritetest::LoadedSprite noVariant;
    // Here the load goes on with id -1 after the name was not found. FileManager reports it first,
    // then the texture lookup does, so both lines are expected in this order.
    noVariant.Load(12);  // no "solo_2x_sprite"
    EXPECT_FALSE(noVariant.HasData());
    EXPECT_EQ(lines(screen.log),
              (std::vector<std::string>{
                  "FileManager::_Load: no resource -1",
                  "ASprite::Load: sprite -1 (solo_2x_sprite) has no texture in resource 4074"}));
}

// Sprite and texture ids are paired by position in the table. The sprite is listed twice, first
// with texture 5 and then with its usual one, and the colour on the screen tells which pair was
// taken.
TEST_F(SpriteLoadTest, TheFirstTableEntryOfASpriteWins)
{
    std::vector<databuild::RootFile> files =
        spriteRoot(sameSprite(databuild::buildSprite(databuild::quadrantSprite())));
    testsupport::TempDir pictures;
    const std::string other = pictures.file("other.png");
    // Painted in the colours of variant 1. The usual picture has those of variant 0, so the two
    // cannot be mistaken for each other.
    ASSERT_TRUE(databuild::writeQuadrantTexture(other, 1));
    files.push_back({{"data/other.png", 5, std::nullopt}, testsupport::readFile(other)});
    for (databuild::RootFile& file : files)
        if (file.entry.id == kTableId)
            file.content =
                bytes(databuild::buildSpriteTextureTable({kSpriteId, kSpriteId}, {5, kTextureId}));
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Gles2, files);
    spritetest::LoadedSprite sprite;
    sprite.Load(kSpriteId);
    EXPECT_EQ(upperLeftColour(screen, sprite), opaque(databuild::quadrantColours(1)[0]));
}

TEST_F(SpriteLoadTest, TexturesAreNearestWithoutMipMapsAndTheOptionComesBack)
{
    // With the option on, the sprite's load has to override it; with it off, the load must not
    // leave it on. Both start values are needed to tell restoring from setting a fixed value.
    for (const bool mipMaps : {true, false}) {
        SCOPED_TRACE(mipMaps);
        REQUIRE_GAME_2D(
            screen, 800, 480, Driver::Gles2,
            spriteRoot(sameSprite(databuild::buildSprite(databuild::quadrantSprite()))));
        talvek::video::IVideoDriver& driver = screen.driver();
        driver.setOption(talvek::video::EDO_MIPMAPS, mipMaps);
        spritetest::LoadedSprite sprite;
        sprite.Load(kSpriteId);
        EXPECT_EQ(driver.getOption(talvek::video::EDO_MIPMAPS), mipMaps);
        // "quad_png" is the name under which the sprite's texture is kept, so this returns the
        // texture the sprite loaded. With the option on, a newly read one would have mip-maps and
        // fail the check below.
        const boost::intrusive_ptr<talvek::video::ITexture> texture =
            driver.getTextureManager()->getTexture("data/quad.png", "quad_png");
        ASSERT_TRUE(texture);
        EXPECT_FALSE(texture->hasState(talvek::video::ITexture::ETS_HAS_MIPMAPS));
        EXPECT_EQ(texture->getMinFilter(), 0);
        EXPECT_EQ(texture->getMagFilter(), 0);
        // A texture read after the load follows the option again.
        const boost::intrusive_ptr<talvek::video::ITexture> later =
            driver.getTextureManager()->getTexture("data/quad.png", "later");
        ASSERT_TRUE(later);
        EXPECT_EQ(later->hasState(talvek::video::ITexture::ETS_HAS_MIPMAPS), mipMaps);
    }
}

// The same scene is built in both byte orders, and the two screens must agree byte for byte. The
// calls take in a frame, a turned and mirrored animation frame and a second animation, so many of
// the converted fields affect the picture.
TEST_F(SpriteLoadTest, ABigEndianFileDrawsAsItsTwin)
{
    const QuadrantSprite scene;
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const bool bigEndian : {false, true}) {
        databuild::SpriteHooks hooks;
        hooks.bigEndian = bigEndian;
        REQUIRE_GAME_2D(screen, 854, 480, Driver::Gles2,
                        spriteRoot(sameSprite(databuild::buildSprite(scene.sprite, hooks))));
        // Two sprites of the id share the block, converted once.
        spritetest::LoadedSprite first;
        first.Load(kSpriteId);
        spritetest::LoadedSprite second;
        second.Load(kSpriteId);
        ASSERT_TRUE(first.HasData());
        // The same address, not just equal contents. Swapping the bytes of a shared block a second
        // time would undo the first conversion, so the second load must find it converted already.
        EXPECT_EQ(second.GetData(), first.GetData());
        screen.frame(kClear, [&] {
            first.PaintFrame(5, 10, 10, 0, 0);
            second.PaintAFrame(0, 2, 200, 100, 30, 0x10);
            first.PaintAFrame(1, 0, 300, 20, 0, 0x20);
        });
        // The pixels are copied out here because the screen lives for one pass of the loop, and
        // the comparison comes after both.
        pictures.push_back(screen.pixels());
        EXPECT_EQ(lines(screen.log), std::vector<std::string>{"Loaded texture: data/quad.png"});
    }
    // Both pictures exist at this point, because a failed ASSERT in the loop leaves the test at
    // once.
    EXPECT_TRUE(pictures[0] == pictures[1]);
}

TEST_F(SpriteLoadTest, TheTableIsReadOncePerProcess)
{
    const Bytes data = databuild::buildSprite(databuild::quadrantSprite());
    std::vector<databuild::RootFile> files = spriteRoot(sameSprite(data));
    testsupport::TempDir pictures;
    const std::string other = pictures.file("other.png");
    // The other picture has the colours of variant 2, so first and second below differ.
    ASSERT_TRUE(databuild::writeQuadrantTexture(other, 2));
    files.push_back({{"data/other.png", 5, std::nullopt}, testsupport::readFile(other)});
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Gles2, files);
    const std::uint32_t first = opaque(databuild::quadrantColours(0)[0]);
    const std::uint32_t second = opaque(databuild::quadrantColours(2)[0]);
    {
        spritetest::LoadedSprite sprite;
        sprite.Load(kSpriteId);
        EXPECT_EQ(upperLeftColour(screen, sprite), first);
    }
    // The table now pairs the sprite with the other picture: the process keeps the first.
    for (databuild::RootFile& file : files)
        if (file.entry.id == kTableId)
            file.content = bytes(databuild::buildSpriteTextureTable({kSpriteId}, {5}));
    // Puts the changed table in force for the file system. The first sprite is gone by then, so
    // the next one goes through a whole load of its own.
    ASSERT_TRUE(screen.index(files));
    {
        spritetest::LoadedSprite sprite;
        sprite.Load(kSpriteId);
        EXPECT_EQ(upperLeftColour(screen, sprite), first);
    }
    // After this the next load reads the table again and finds texture 5. That also proves the new
    // table was in place before, and that the kept one hid it.
    ASprite::ForgetTextureTable();
    spritetest::LoadedSprite sprite;
    sprite.Load(kSpriteId);
    EXPECT_EQ(upperLeftColour(screen, sprite), second);
}

// One way to spoil a good root. The change is applied to the file list before the root is made
// from it, and the log must then match the lines exactly, in number and order.
struct MissingCase {
    const char* name;
    std::function<void(std::vector<databuild::RootFile>&)> change;
    std::vector<std::string> lines;
};

TEST_F(SpriteLoadTest, WithoutEntryOrTextureNothingIsDrawn)
{
    // The returned function holds its own copy of the table. The argument is a temporary that is
    // gone by the time the loop below calls the function.
    const auto table = [](const Bytes& content) {
        return [content](std::vector<databuild::RootFile>& files) {
            for (databuild::RootFile& file : files)
                if (file.entry.id == kTableId)
                    file.content = bytes(content);
        };
    };
    databuild::SpriteTextureHooks hostile;
    // A count far beyond what the file holds. The reader must refuse it before it trusts the
    // count, and the load then goes on as if there were no entry, hence two lines.
    hostile.spriteCount = INT_MAX;
    const std::string noEntry = "ASprite::Load: sprite 1 (quad_sprite) has no texture in "
                                "resource 4074";
    // In "more sprites than textures", sprite 1 stands at position 1 while the texture list ends
    // at position 0, so it counts as having no entry. A negative texture id does too. Texture 5000
    // is different: the entry is there but its file is not, which has a message of its own.
    const std::vector<MissingCase> cases = {
        {"no entry", table(databuild::buildSpriteTextureTable({2, 3}, {4, 4})), {noEntry}},
        {"negative texture id", table(databuild::buildSpriteTextureTable({1}, {-3})), {noEntry}},
        {"more sprites than textures",
         table(databuild::buildSpriteTextureTable({2, 1}, {4})),
         {noEntry}},
        {"hostile table",
         table(databuild::buildSpriteTextureTable({1}, {4}, hostile)),
         {"SpriteTextureEntry::Read: 2147483647 sprite ids do not fit 16 bytes", noEntry}},
        {"no table",
         [](std::vector<databuild::RootFile>& files) {
             // Goes by index because erase would invalidate the iterators of a range-for. The step
             // after an erase passes over one entry, so this relies on the table being listed
             // once.
             for (size_t k = 0; k < files.size(); ++k)
                 if (files[k].entry.id == kTableId)
                     files.erase(files.begin() + std::ptrdiff_t(k));
         },
         {"FileManager::_Load: no resource 4074", noEntry}},
        {"texture id names no file",
         table(databuild::buildSpriteTextureTable({1}, {5000})),
         {"ASprite::Load: texture resource 5000 of sprite 1 has no file"}},
        {"unreadable texture",
         [](std::vector<databuild::RootFile>& files) {
             // The file stays in the index under its id, so the failure comes from decoding and
             // not from the lookup. The first expected entry contains a line break itself: it is
             // one log entry, not two.
             for (databuild::RootFile& file : files)
                 if (file.entry.id == kTextureId)
                     file.content = "not a picture";
         },
         {"LOAD PNG: not really a png\n: data/quad.png", "Could not load texture: data/quad.png",
          "ASprite::Load: texture quad_png of sprite 1 cannot be read"}},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so without this each case after the first could be
        // judged by an earlier case's table.
        ASprite::ForgetTextureTable();
        std::vector<databuild::RootFile> files =
            spriteRoot(sameSprite(databuild::buildSprite(databuild::quadrantSprite())));
        c.change(files);
        REQUIRE_GAME_2D(screen, 800, 480, Driver::Gles2, files);
        spritetest::LoadedSprite sprite;
        sprite.Load(kSpriteId);
        // A missing texture does not take the data away. The paint calls below therefore run on a
        // sprite that has modules and frames but nothing to draw them with.
        EXPECT_TRUE(sprite.HasData());
        EXPECT_EQ(lines(screen.log), c.lines);
        screen.frame(kClear, [&] {
            sprite.PaintModule(4, 0, 0, 0, 0);
            sprite.PaintFrame(5, 100, 100, 30, 0);
        });
        const std::vector<std::uint8_t> picture = screen.pixels();
        // Steps through the pixels four bytes at a time and leaves out the alpha byte, which is
        // 255 in a frame cleared to opaque black.
        bool clear = true;
        for (size_t k = 0; k < picture.size(); k += 4)
            clear &= picture[k] == 0 && picture[k + 1] == 0 && picture[k + 2] == 0;
        EXPECT_TRUE(clear);
    }
}

TEST_F(SpriteLoadTest, AFileThatDoesNotCheckIsGivenBack)
{
    databuild::SpriteHooks broken;
    // Frame module 0 now names module 77, while the kit's sprite has modules 0 to 4.
    broken.fmoduleModules[0] = 77;
    REQUIRE_GAME_2D(
        screen, 800, 480, Driver::Gles2,
        spriteRoot(sameSprite(databuild::buildSprite(databuild::quadrantSprite(), broken))));
    spritetest::LoadedSprite sprite;
    sprite.Load(kSpriteId);
    EXPECT_FALSE(sprite.HasData());
    // The load had taken the file before the check refused it. A count of 0 shows that the hold
    // was released, so a refused sprite does not keep its file in memory.
    EXPECT_EQ(FileManager::s_mgr->_GetRefCount(kSpriteId), 0);
    EXPECT_EQ(lines(screen.log),
              (std::vector<std::string>{"ASpriteData::Check: little-endian sprite: module index "
                                        "out of range in frame module 0",
                                        "Loaded texture: data/quad.png"}));
}

}  // namespace
