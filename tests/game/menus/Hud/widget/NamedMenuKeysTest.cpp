// The named menus that answer keys are told apart by their exact names: every name of each menu
// takes its key, and a near name (another case, a longer name) takes none.
#include <gtest/gtest.h>

#include <string>

#include "WidgetTestSupport.h"
#include "menus/Hud/MenuGlobals.h"

namespace {

using game2dtest::Driver;
using widgettest::Rig;
using TS = TouchScreenBase;

databuild::HudNode item(const std::string& name)
{
    return widgettest::plainNode(name, 100, 100, 20, 20);
}

// The children's names are built from the menu's name, as in "Hud_SysIGM_Help_Basic_child0", so
// none of them equals a name that answers keys.
databuild::HudNode withChildren(const std::string& name, int count)
{
    databuild::HudNode menu = item(name);
    for (int i = 0; i < count; ++i)
        menu.children.push_back(item(name + "_child" + std::to_string(i)));
    return menu;
}

// Resets afterwards only, so each test sets the globals it depends on itself.
struct ResetGlobalsAfter {
    ~ResetGlobalsAfter() { ResetMenuGlobals(); }
};

TEST(NamedMenuKeys, AHelpPageTakesTheCentreKey)
{
    ResetGlobalsAfter reset;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    // The near names change one thing each: another last word, all lower case, or one extra
    // character at the end. A prefix match or a comparison that ignores case would fail here.
    const struct {
        const char* name;
        bool takes;
    } cases[] = {
        {"Hud_SysIGM_Help_Basic", true},   {"Hud_SysIGM_Help_Collection", true},
        {"Hud_SysIGM_Help_Weapon", true},  {"Hud_SysIGM_Help_History", true},
        {"Hud_SysIGM_Help_Other", false},  {"hud_sysigm_help_basic", false},
        {"Hud_SysIGM_Help_Basic2", false},
    };
    for (const auto& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.push(widgettest::rootNode({withChildren(c.name, 5)}))) << c.name;
        rig.screen().SetFunctionKey(TS::FK_CONFIRM, true);
        rig.frame(33);
        // The menu's sign of having taken the key is the cleared flag; no click is checked.
        EXPECT_EQ(rig.screen().GetFunctionKey(TS::FK_CONFIRM), !c.takes) << c.name;
    }
}

TEST(NamedMenuKeys, TheRestartQuestionTogglesOnLeft)
{
    ResetGlobalsAfter reset;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    const struct {
        const char* name;
        bool takes;
    } cases[] = {
        {"HUD_IGM_Restart", true},
        {"HUD_IGM_BackToMM", true},
        {"IGM_BackToMM", false},
        {"HUD_IGM_Restart_", false},
    };
    for (const auto& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.push(widgettest::rootNode({item(c.name)}))) << c.name;
        // Set again for every case, since a menu that takes the key leaves 2 behind.
        selMenuItem = 1;
        rig.screen().SetFunctionKey(TS::FK_LEFT, true);
        rig.frame(33);
        // LEFT moves the choice from 1 to 2. For the near names both the choice and the key must
        // stay as they were.
        EXPECT_EQ(selMenuItem, c.takes ? 2 : 1) << c.name;
        EXPECT_EQ(rig.screen().GetFunctionKey(TS::FK_LEFT), !c.takes) << c.name;
    }
}

TEST(NamedMenuKeys, TheOptionMenuPressesItsBackButtonOnCentre)
{
    ResetGlobalsAfter reset;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    // Only the first name is exact; the second has an extra letter and the third differs in case.
    // All three hold the same button, so the name alone decides.
    for (const char* name : {"HUD_Menu_Option", "HUD_Menu_Options", "Hud_Menu_Option"}) {
        Rig rig;
        databuild::HudNode menu = item(name);
        menu.children = {item("button_Menu_Back")};
        ASSERT_TRUE(rig.push(widgettest::rootNode({menu}))) << name;
        // The centre key acts on the current selection, so it is put back to 3 before each menu's
        // frame.
        selMenuItem = 3;
        rig.screen().SetFunctionKey(TS::FK_CONFIRM, true);
        rig.frame(33);
        EXPECT_EQ(rig.find("button_Menu_Back")->GetClickedFlag(),
                  std::string(name) == "HUD_Menu_Option")
            << name;
    }
}

}  // namespace
