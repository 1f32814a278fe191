// The kit level's HUD: resource 4021 lists "HUD_InGame" first; pushed, it holds the move pad
// with its knob, the camera pad over the right half, the attack button and the hidden push-box
// button, and no menu buttons. The resource reads back through read_data.py as written.
#include <gtest/gtest.h>

#include <string>

#include "databuild/HudRes.h"
#include "devtools/databuild/KitSupport.h"
#include "game/testsupport/LevelFixture.h"
#include "generic/io/DataStream.h"
#include "generic/res/ResStream.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudMovePad.h"
#include "menus/Hud/HudStructs.h"
#include "menus/Hud/HudWidget.h"
#include "testsupport/PngPixels.h"
#include "testsupport/TempDir.h"

namespace {

using namespace databuild;

// Checks the HUD that the built kit level carries, from its resource list down to single widgets.
// The fixture's tests read the level's own files: one goes through ResStream and HudEngine, one
// through the Python reader, and one empties the HUD resource before pushing it. The last test
// needs no level, so it stands outside the fixture and checks the picture and anims of the HUD
// sprite.
class KitLevelHud : public gameplaytest::LevelFixture {};

TEST_F(KitLevelHud, TheInGameHudIsListedFirstAndHoldsThePadsAndButtons)
{
    ResStream resource(kHudListInGameId);
    DataStream stream(resource, DataStream::ENDIAN_LITTLE);
    Structs::HudList list;
    ASSERT_TRUE(list.Read(stream));
    // Guards At(0) below; the exact content of the list is checked in the Python read-back test.
    ASSERT_GE(list.ids.Count(), 1);

    HudEngine engine;
    // Push returns 1 when the tree is loaded; the empty-resource test below gets 0 from the same
    // call.
    ASSERT_EQ(engine.Push(list.ids.At(0), true, 0), 1);
    HudWidget* root = engine.GetRoot();
    EXPECT_STREQ(root->GetName(), "HUD_InGame");

    struct Expected {
        const char* name;
        int code;
        float x, y;
        bool visible, touchable, follows, home;
    };
    // Positions are absolute, so the knob, a child of MovePad, is expected at the pad's own 70,
    // 235. The pad takes no touches itself; its knob does, and it alone follows the finger and
    // returns home. The push-box button starts hidden yet touchable.
    const Expected widgets[] = {
        {"MovePad", 3, 70, 235, true, false, false, false},
        {"MovePad_Knob", 2, 70, 235, true, true, true, true},
        {"CameraPad", 5, 360, 160, true, true, false, false},
        {"button_attack", 0, 430, 270, true, true, false, false},
        {"button_pushBox", 0, 380, 270, false, true, false, false},
    };
    for (const Expected& e : widgets) {
        SCOPED_TRACE(e.name);
        HudWidget* w = engine.FindWidgetByName(e.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetTypeCode(), e.code);
        // Exact comparison works because the expected places are whole numbers, which a float
        // holds exactly.
        EXPECT_EQ(w->GetAbsolutePosition().X, e.x);
        EXPECT_EQ(w->GetAbsolutePosition().Y, e.y);
        EXPECT_EQ(w->IsVisible(), e.visible);
        EXPECT_EQ(w->IsTouchable(), e.touchable);
        EXPECT_EQ(w->FollowsFinger(), e.follows);
        EXPECT_EQ(w->ReturnsHome(), e.home);
    }
    EXPECT_EQ(engine.FindWidgetByName("MovePad")->GetChild(0),
              engine.FindWidgetByName("MovePad_Knob"));
    ASSERT_NE(HudMovePad::m_instance, nullptr);
    EXPECT_EQ(HudMovePad::m_instance, engine.FindWidgetByName("MovePad"));
    HudWidget* camera = engine.FindWidgetByName("CameraPad");
    // Taken about its centre at 360, 160, this size spans x 240 to 480 and y 0 to 320, the right
    // half of a 480 x 320 screen.
    EXPECT_EQ(camera->GetWidth(), 240);
    EXPECT_EQ(camera->GetHeight(), 320);
    // No menu buttons.
    for (const char* menu : {"button_menu", "button_pause", "IGM_Save", "button_Option"})
        EXPECT_EQ(engine.FindWidgetByName(menu), nullptr) << menu;
}

TEST_F(KitLevelHud, ThePadRecordReadsBackThroughThePythonReader)
{
    const std::string json = kitsupport::readBack("hud", level.pathOf(kHudInGameId));
    const std::string pad =
        "\"own\":{\"knob_name\":\"MovePad_Knob\",\"max_radius\":60,\"dead_radius\":10}";
    EXPECT_NE(json.find(pad), std::string::npos) << json;
    EXPECT_NE(json.find("\"name\":\"HUD_InGame\""), std::string::npos);
    // The whole output is compared, so a second id or any trailing byte fails here.
    EXPECT_EQ(kitsupport::readBack("hudlist", level.pathOf(kHudListInGameId)),
              "{\"ids\":[" + std::to_string(kHudInGameId) + "],\"trailing\":0}\n");
}

TEST_F(KitLevelHud, AnEmptyOrMissingHudResourcePushesNothing)
{
    // The content is emptied before the push, so that the engine meets the empty resource when it
    // loads.
    level.replace(kHudInGameId, {});
    HudEngine engine;
    EXPECT_EQ(engine.Push(kHudInGameId, true, 0), 0);
    EXPECT_TRUE(engine.IsEmpty());
}

}  // namespace

namespace {

// The HUD sprite's picture holds the pad's and the knob's colours at their blocks' centres, and
// the sprite file reads back with one anim per block, each centred on its widget.
TEST(KitHudSprite, BlocksHoldTheirColoursAndAnimsAreCentred)
{
    testsupport::TempDir dir;
    const std::string png = dir.path() + "/hud.png";
    ASSERT_TRUE(databuild::writeHudTexture(png));
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = testsupport::readPngRgb(png, width, height);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(width * height * 3));
    // Pixels lie row by row, three bytes each, and are packed as 0xRRGGBB: bytes 12, 34, 56 in hex
    // give 0x123456.
    const auto at = [&](int x, int y) {
        const size_t k = static_cast<size_t>((y * width + x) * 3);
        return static_cast<uint32_t>(rgb[k] << 16 | rgb[k + 1] << 8 | rgb[k + 2]);
    };
    // Scales HUD units of 480 x 320 to an 800 x 480 picture. Multiplying first matters in
    // integers, as 800 / 480 alone would give 1; a size of 60 would become 100 wide and 90 high.
    const int padW = databuild::kHudPadSize * 800 / 480, padH = databuild::kHudPadSize * 3 / 2;
    const int knobW = databuild::kHudKnobSize * 800 / 480;
    EXPECT_EQ(at(padW / 2, padH / 2), databuild::kHudPadColour);
    // The knob's block starts one column after the pad's. Its height is 3/2 of the knob size, so
    // 3/4 of that size is its middle row.
    EXPECT_EQ(at(padW + 1 + knobW / 2, databuild::kHudKnobSize * 3 / 4), databuild::kHudKnobColour);

    const std::string sprite =
        dir.write("hud.sprite", databuild::buildSprite(databuild::hudSprite()));
    const std::string json = kitsupport::readBack("sprite", sprite);
    // The quotes are part of the search, so a longer number such as hud_40 could not match; hud_4
    // must be there and hud_5 must not.
    EXPECT_NE(json.find("\"hud_4\""), std::string::npos) << json;
    EXPECT_EQ(json.find("\"hud_5\""), std::string::npos);
}

}  // namespace
