// The in-game HUD the facade loads, drawn by Mesa's GL ES 2.0 driver at three screen sizes: each
// widget's sprite lands at its HUD place scaled by the viewport over 480 x 320, within a pixel;
// the 1024 x 768 place of a descriptor is taken only at that size; the trophy widget is drawn
// above a menu that hides the HUD; text is drawn by the widget's font at the widget's place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HudFacadeSupport.h"
#include "databuild/StrTable.h"
#include "game/generic/anim/SpriteTestSupport.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "generic/io/BufferStream.h"
#include "generic/texts/CFont.h"
#include "generic/texts/CFontMgr.h"
#include "generic/texts/StringMgr.h"
#include "generic/texts/TypeLanguage.h"

namespace hudfacadetest {
namespace {

const talvek::video::SColor kClear(0, 0, 0, 255);
// The quadrant sprite's first anim shows its upper-left quadrant, 32 pixels square, with its
// corner at the widget's place.
constexpr int kQuadrant = 32;

struct Placed {
    const char* name;
    int x, y;
    int x1024, y1024;  // -1: none
};
const Placed kPlaced[] = {
    {"left", 60, 50, -1, -1},
    {"moved_at_1024", 300, 200, 120, 240},
    {"corner", 420, 270, -1, -1},
};

databuild::HudNode spriteNode(const Placed& placed)
{
    databuild::HudNode result = node(placed.name, -1);
    result.common.spriteId = spritetest::kSpriteId;
    result.common.defaultAnim = 0;
    result.common.x = placed.x;
    result.common.y = placed.y;
    result.common.x1024 = placed.x1024;
    result.common.y1024 = placed.y1024;
    return result;
}

std::vector<databuild::RootFile> mesaFiles()
{
    using gameplaytest::resource;
    std::vector<databuild::RootFile> files = spritetest::spriteRoot(
        spritetest::sameSprite(databuild::buildSprite(databuild::quadrantSprite())));
    databuild::HudNode root = node("HUD_InGame", 100);
    for (const Placed& placed : kPlaced)
        root.children.push_back(spriteNode(placed));
    Placed trophy = {"TrophyMessage", 200, 20, -1, -1};
    files.push_back(resource(Hud::RES_HUD_LIST_INGAME, databuild::writeHudList({kInGameHud})));
    files.push_back(resource(kInGameHud, tree(root)));
    files.push_back(resource(Hud::RES_TROPHY_MESSAGE, tree(spriteNode(trophy))));
    files.push_back(resource(Hud::RES_SYS_IGM, tree(node("SysIGM", 200))));
    return files;
}

std::uint32_t red()
{
    // 0xAARRGGBB from the kit, as 0xRRGGBBAA the screen reads.
    const std::uint32_t argb = databuild::quadrantColours(0)[0];
    return (argb << 8) | 0xFF;
}

// The quadrant's corner inside and outside at the place scaled to the screen.
void expectQuadrantAt(game2dtest::Screen& screen, float hudX, float hudY, const std::string& what)
{
    const float sx = float(screen.width()) / 480;
    const float sy = float(screen.height()) / 320;
    const int x = int(hudX * sx);
    const int y = int(hudY * sy);
    const std::uint32_t colour = red();
    // One pixel in from the corner either way allows the place to be off by one.
    EXPECT_TRUE(game2dtest::near(screen.pixel(x + 1, y + 1), colour, 2))
        << what << " at " << x + 1 << "," << y + 1 << ": "
        << game2dtest::hex(screen.pixel(x + 1, y + 1));
    EXPECT_TRUE(game2dtest::near(screen.pixel(x + kQuadrant - 2, y + kQuadrant - 2), colour, 2))
        << what << " far corner";
    EXPECT_FALSE(game2dtest::near(screen.pixel(x - 2, y - 2), colour, 2)) << what << " before";
    EXPECT_FALSE(game2dtest::near(screen.pixel(x + kQuadrant + 1, y + kQuadrant + 1), colour, 2))
        << what << " after";
}

class HudFacadeMesa : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(HudFacadeMesa, SpritesLandAtTheirHudPlacesScaledToTheScreen)
{
    const auto [width, height] = GetParam();
    REQUIRE_GAME_2D(screen, width, height, game2dtest::Driver::Gles2, mesaFiles());
    {
        Hud hud;
        hud.Load();
        ASSERT_NE(hud.GetInGameRoot(), nullptr);
        screen.frame(kClear, [&] { hud.Render(); });
        const bool at1024 = width == 1024 && height == 768;
        for (const Placed& placed : kPlaced) {
            const bool moved = at1024 && placed.x1024 != -1;
            expectQuadrantAt(screen, float(moved ? placed.x1024 : placed.x),
                             float(moved ? placed.y1024 : placed.y), placed.name);
        }
        expectQuadrantAt(screen, 200, 20, "the trophy widget");

        // A menu that hides the HUD: only the trophy widget is drawn over it.
        hud.PushSysIGM();
        hud.Update(16);
        screen.frame(kClear, [&] { hud.Render(); });
        expectQuadrantAt(screen, 200, 20, "the trophy widget over the menu");
        const float sx = float(width) / 480;
        const float sy = float(height) / 320;
        EXPECT_FALSE(game2dtest::near(screen.pixel(int(60 * sx) + 1, int(50 * sy) + 1), red(), 2))
            << "the HUD under the menu is hidden";
    }
}

// The kit's font root of English with the facade's HUD added: a widget's own text and a text of
// the string tables, each drawn through the HUD and then straight through its font at the
// widget's place plus its text offset, with its width and anchor (where the font puts its glyphs
// is held to its pen model by the font's own tests): the two frames are the same, and show text.
struct TextWidget {
    const char* name;
    int x, y, font, offsetX, offsetY, maxWidth, anchor, stringId;
    const char* own;
};
const TextWidget kTexts[] = {
    {"own_text", 80, 60, 0, 4, -6, 200, 0, -1, "ABC abc"},
    {"table_text", 300, 220, 3, -10, 8, 120, 1, 0x00000001, nullptr},
};

std::vector<databuild::RootFile> textFiles(const std::string& root, std::string& error)
{
    const databuild::FontRoot fonts = databuild::writeFontRoot(root, LANGUAGE_EN);
    if (!fonts.ok) {
        error = fonts.error;
        return {};
    }
    std::vector<databuild::RootFile> files;
    for (const auto& [name, id] : fonts.ids) {
        databuild::RootFile file;
        file.entry.dvdName = name;
        file.entry.id = id;
        file.content = testsupport::readFile(root + "/" + name);
        files.push_back(file);
    }
    databuild::HudNode tree_ = node("HUD_InGame", 100);
    for (const TextWidget& t : kTexts) {
        databuild::HudNode text = node(t.name, -1);
        text.common.x = t.x;
        text.common.y = t.y;
        text.common.font = t.font;
        text.common.textOffsetX = t.offsetX;
        text.common.textOffsetY = t.offsetY;
        text.common.textMaxWidth = t.maxWidth;
        text.common.textAnchor = t.anchor;
        text.common.textStringId = t.stringId;
        tree_.children.push_back(text);
    }
    files.push_back(
        gameplaytest::resource(Hud::RES_HUD_LIST_INGAME, databuild::writeHudList({kInGameHud})));
    files.push_back(gameplaytest::resource(kInGameHud, tree(tree_)));
    return files;
}

TEST_P(HudFacadeMesa, TextLandsAsItsFontDrawsItAtTheWidgetsPlace)
{
    const auto [width, height] = GetParam();
    REQUIRE_GAME_2D(screen, width, height);
    std::string error;
    const std::vector<databuild::RootFile> files = textFiles(screen.root(), error);
    ASSERT_FALSE(files.empty()) << error;
    ASSERT_TRUE(screen.index(files)) << screen.error();
    ASprite::ForgetTextureTable();
    std::vector<databuild::Table> tables(1);
    tables[0].name = "menu";
    tables[0].strings = {{"zero", "unused"}, {"one", "Table TEXT"}};
    const std::vector<uint8_t> bytes = databuild::buildStringTables(tables);
    BufferStream stream(1, int(bytes.size()), const_cast<uint8_t*>(bytes.data()));
    ASSERT_NE(StringMgr::Get(), nullptr);
    StringMgr::Get()->SetLanguage(LANGUAGE_EN, stream);
    ASSERT_STREQ(StringMgr::Get()->GetString(1), "Table TEXT");
    ASSERT_NE(CFontMgr::Get(), nullptr);
    CFontMgr::Get()->LoadFonts(LANGUAGE_EN);
    {
        Hud hud;
        hud.Load();
        ASSERT_NE(hud.GetInGameRoot(), nullptr);
        for (const TextWidget& t : kTexts)
            if (t.own)
                hud.GetEngine()->FindWidgetByName(t.name)->SetStr(t.own);
        screen.frame(kClear, [&] { hud.Render(); });
        const std::vector<std::uint8_t> drawn = screen.pixels();
        screen.frame(kClear, [&] {
            for (const TextWidget& t : kTexts) {
                CFont* font = CFontMgr::Get()->GetFont(t.font);
                ASSERT_NE(font, nullptr) << t.font;
                font->DrawWrappedPage(t.own ? t.own : "Table TEXT", t.x + t.offsetX,
                                      t.y + t.offsetY, t.maxWidth, 0, -1, t.anchor);
            }
        });
        const std::vector<std::uint8_t> expected = screen.pixels();
        ASSERT_EQ(drawn.size(), expected.size());
        size_t differing = 0, lit = 0;
        for (size_t i = 0; i < drawn.size(); i += 4) {
            differing += std::memcmp(&drawn[i], &expected[i], 3) != 0;
            lit += drawn[i] || drawn[i + 1] || drawn[i + 2];
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(lit, 100u) << "the text is drawn";
    }
    // The fonts' sprite data goes back to the resource manager, which goes before the screen's
    // application.
    CFontMgr::Get()->ReleaseFonts();
    ASprite::ForgetTextureTable();
}

INSTANTIATE_TEST_SUITE_P(Screens, HudFacadeMesa,
                         ::testing::Values(std::make_pair(800, 480), std::make_pair(854, 480),
                                           std::make_pair(1024, 768)),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace hudfacadetest
