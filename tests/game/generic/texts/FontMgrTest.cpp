// The font manager on the kit's font roots: each language's seven fonts with their sprites,
// character tables, spacings, flags, partners and colours, as the kit's table of the languages
// lists them; the sprite blocks they hold, counted by the resource manager, all released again.
#include "generic/texts/CFontMgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "databuild/Sprite.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "generic/res/FileManager.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kSlot3Colour = 0xFF00E0FFu;
constexpr std::uint32_t kSlot4Colour = 0xFF00FF2Cu;

// A root of the language whose character tables tell apart by their number of codes: table t
// holds the first t % 40 + 2 codes of the kit's font.
int codesOfTable(int table)
{
    return table % 40 + 2;
}

::testing::AssertionResult writeRoot(game2dtest::Screen& screen, int language)
{
    const databuild::FontRoot root = databuild::writeFontRoot(screen.root(), language);
    if (!root.ok)
        return ::testing::AssertionFailure() << "the font root: " << root.error;
    const std::vector<std::uint16_t> codes = databuild::sampleBlockFont().codes;
    for (const databuild::FontSlot& slot : databuild::fontSlots(language)) {
        const std::vector<std::uint16_t> some(codes.begin(),
                                              codes.begin() + codesOfTable(slot.table));
        const std::vector<std::uint8_t> bytes = databuild::buildCharTable(some);
        std::ofstream file(screen.root() + "/data/fonts/chars_" + std::to_string(slot.table) +
                               ".bin",
                           std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!file)
            return ::testing::AssertionFailure() << "cannot write table " << slot.table;
    }
    screen.reloadIndex();
    ASprite::ForgetTextureTable();
    return ::testing::AssertionSuccess();
}

// The partner of each slot: 1 and 2, 3 and 4 pair up; the others are their own.
int partnerSlot(int slot)
{
    switch (slot) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 4;
    case 4:
        return 3;
    default:
        return slot;
    }
}

TEST(FontMgr, EachLanguageMakesItsSevenFonts)
{
    REQUIRE_GAME_2D(screen, 800, 480);
    // Every language, and values outside them (as English).
    for (int language : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 99, -1}) {
        SCOPED_TRACE("language " + std::to_string(language));
        ASSERT_TRUE(writeRoot(screen, language));
        const auto slots = databuild::fontSlots(language);
        const bool asian = language >= 5 && language <= 11 && language != 8;
        CFontMgr fonts;
        EXPECT_EQ(CFontMgr::Get(), &fonts);
        fonts.LoadFonts(language);
        for (int slot = 0; slot < CFontMgr::FONT_COUNT; ++slot) {
            SCOPED_TRACE("slot " + std::to_string(slot));
            const databuild::FontSlot& expected = slots[size_t(slot)];
            CFont* font = fonts.GetFont(slot);
            ASSERT_NE(font, nullptr);
            EXPECT_TRUE(font->HasData());
            EXPECT_EQ(font->GetResourceId(), expected.sprite);
            EXPECT_EQ(font->GetGlyphCount(), codesOfTable(expected.table));
            EXPECT_EQ(font->GetLineSpacing(), expected.lineSpacing);
            EXPECT_EQ(font->GetCharSapcing(), expected.charSpacing);
            EXPECT_EQ(font->IsUseAssianMap(), expected.asianMap);
            EXPECT_EQ(font->IsAutoLineBreak(), expected.autoBreak);
            EXPECT_EQ(font->GetHilightFont(), fonts.GetFont(partnerSlot(slot)));
            EXPECT_FALSE(font->IsUseHilight());
            const std::uint32_t colour = asian && slot == 3   ? kSlot3Colour
                                         : asian && slot == 4 ? kSlot4Colour
                                                              : kWhite;
            EXPECT_EQ(game2dtest::hex(font->GetVertexColor().toA8R8G8B8()),
                      game2dtest::hex(colour));
            EXPECT_EQ(expected.colour, colour) << "the kit's table";
        }
        EXPECT_EQ(fonts.GetFont(-1), nullptr);
        EXPECT_EQ(fonts.GetFont(CFontMgr::FONT_COUNT), nullptr);
        // Every sprite, table and texture is found.
        for (const std::string& text : screen.log.texts())
            EXPECT_TRUE(text.rfind("ASprite::", 0) && text.rfind("CFont::", 0)) << text;
    }
    EXPECT_EQ(CFontMgr::Get(), nullptr);
}

// The number of fonts of the language that hold each sprite block.
std::map<int, int> spriteUses(int language, int idOffset)
{
    std::map<int, int> uses;
    for (const databuild::FontSlot& slot : databuild::fontSlots(language))
        ++uses[slot.sprite + idOffset];
    return uses;
}

void expectRefCounts(const std::map<int, int>& counts)
{
    for (const auto& [id, count] : counts)
        EXPECT_EQ(FileManager::s_mgr->_GetRefCount(id), count) << "resource " << id;
}

std::map<int, int> none(std::map<int, int> counts)
{
    for (auto& entry : counts)
        entry.second = 0;
    return counts;
}

TEST(FontMgr, ReleaseFontsUnloadsEveryBlock)
{
    // On screens other than 800 wide the fonts draw from their "_2x" files.
    struct Screen {
        int width, height, idOffset;
    } const screens[] = {{800, 480, 0}, {854, 480, databuild::kVariant2xIdOffset}};
    for (const Screen& s : screens) {
        SCOPED_TRACE(std::to_string(s.width) + " wide");
        REQUIRE_GAME_2D(screen, s.width, s.height);
        for (int language : {0, 5, 7}) {
            SCOPED_TRACE("language " + std::to_string(language));
            ASSERT_TRUE(writeRoot(screen, language));
            const std::map<int, int> uses = spriteUses(language, s.idOffset);
            std::map<int, int> tables;
            for (const databuild::FontSlot& slot : databuild::fontSlots(language))
                tables[slot.table] = 0;
            {
                CFontMgr fonts;
                fonts.LoadFonts(language);
                expectRefCounts(uses);
                // The character tables are read and let go.
                expectRefCounts(tables);
                for (const auto& [id, count] : uses) {
                    (void)count;
                    bool found = false;
                    for (int slot = 0; slot < CFontMgr::FONT_COUNT; ++slot)
                        found = found || fonts.GetFont(slot)->GetResourceId() == id;
                    EXPECT_TRUE(found) << "no font of resource " << id;
                }
                // A second load first lets the fonts of the first go.
                fonts.LoadFonts(language);
                expectRefCounts(uses);
                fonts.ReleaseFonts();
                expectRefCounts(none(uses));
                for (int slot = 0; slot < CFontMgr::FONT_COUNT; ++slot)
                    EXPECT_EQ(fonts.GetFont(slot), nullptr);
                fonts.LoadFonts(language);
                expectRefCounts(uses);
            }
            // The manager's end releases its fonts.
            expectRefCounts(none(uses));
        }
    }
}

TEST(FontMgr, FontsWithoutSpritesReleaseNothing)
{
    REQUIRE_GAME_2D(screen, 800, 480, game2dtest::Driver::Null);
    // The index lists the fonts' sprites, but their files are gone: none loads.
    ASSERT_TRUE(writeRoot(screen, 0));
    const std::map<int, int> uses = spriteUses(0, 0);
    for (const auto& entry : uses)
        ASSERT_EQ(std::remove((screen.root() + "/data/fonts/font_" + std::to_string(entry.first) +
                               ".sprite")
                                  .c_str()),
                  0);
    CFontMgr fonts;
    fonts.LoadFonts(0);
    for (int slot = 0; slot < CFontMgr::FONT_COUNT; ++slot) {
        ASSERT_NE(fonts.GetFont(slot), nullptr);
        EXPECT_FALSE(fonts.GetFont(slot)->HasData());
    }
    fonts.ReleaseFonts();
    // A block never loaded is never let go: the counts stay at 0.
    expectRefCounts(none(uses));
    fonts.LoadFonts(0);
    expectRefCounts(none(uses));
}

}  // namespace
