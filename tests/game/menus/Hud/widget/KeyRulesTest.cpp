// Hardware keys on kit trees through the real touch screen's key flags: which widget a key
// presses (and whether it consumes the key), the named menus' navigation (the dead-hero menu's
// wrap before its centre press, missing children), one step a key press however many ancestors
// see a menu, the left physical pad and the direction keys steering a finger-following widget,
// and what a reported click sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "generic/core/Application.h"
#include "menus/Hud/MenuGlobals.h"

namespace {

using game2dtest::Driver;
using talvek::core::position2d;
using widgettest::Rig;
using TS = TouchScreenBase;

databuild::HudNode item(const std::string& name, bool visible = true, int x = 100, int y = 100)
{
    databuild::HudNode n = widgettest::plainNode(name, x, y, 20, 20);
    n.common.visible = visible ? 1 : 0;
    return n;
}

// Restores the process-wide input state a test sets.
struct Globals {
    Globals() { ResetMenuGlobals(); }
    ~Globals()
    {
        ResetMenuGlobals();
        g_nScreenState = 0;
        isTouchPadDown = touchPadPosX = touchPadPosY = 0;
        diagonal = 0;
    }
};

// BACK and MENU live in the screen's key press flags, the other six in its function keys; press
// and held hide that split from the tests.
enum Key { BACK, MENU, EXTRA, CENTRE, UP, DOWN, LEFT, RIGHT };

// Only raises the flag. Nothing reacts until the next rig.frame, so several presses before one
// frame are seen together by that frame.
void press(Rig& rig, Key key)
{
    TS& s = rig.screen();
    switch (key) {
    case BACK:
        s.SetKeyPress(TS::KEY_PRESS_BACK, true);
        break;
    case MENU:
        s.SetKeyPress(TS::KEY_PRESS_MENU, true);
        break;
    case EXTRA:
        s.SetFunctionKey(TS::FK_KEY227, true);
        break;
    case CENTRE:
        s.SetFunctionKey(TS::FK_CONFIRM, true);
        break;
    case UP:
        s.SetFunctionKey(TS::FK_UP, true);
        break;
    case DOWN:
        s.SetFunctionKey(TS::FK_DOWN, true);
        break;
    case LEFT:
        s.SetFunctionKey(TS::FK_LEFT, true);
        break;
    case RIGHT:
        s.SetFunctionKey(TS::FK_RIGHT, true);
        break;
    }
}

// A widget that consumes a key clears its flag, so a flag still set after a frame means that
// nobody took the key.
bool held(Rig& rig, Key key)
{
    TS& s = rig.screen();
    switch (key) {
    case BACK:
        return s.GetKeyPress(TS::KEY_PRESS_BACK);
    case MENU:
        return s.GetKeyPress(TS::KEY_PRESS_MENU);
    case EXTRA:
        return s.GetFunctionKey(TS::FK_KEY227);
    case CENTRE:
        return s.GetFunctionKey(TS::FK_CONFIRM);
    case UP:
        return s.GetFunctionKey(TS::FK_UP);
    case DOWN:
        return s.GetFunctionKey(TS::FK_DOWN);
    case LEFT:
        return s.GetFunctionKey(TS::FK_LEFT);
    case RIGHT:
        return s.GetFunctionKey(TS::FK_RIGHT);
    }
    // Reached only by a value outside the enum, since every enumerator returns above.
    return false;
}

TEST(KeyPresses, PressTheWidgetTheRulesName)
{
    Globals globals;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    // The order of the items is part of the test: in "yes before no" the losing button comes first
    // in the tree, so the choice must come from the rule's priority and not from the position.
    struct Case {
        const char* what;
        std::vector<databuild::HudNode> items;
        Key key;
        const char* pressed;  // null: none
        bool consumed;
    } const cases[] = {
        {"back: yes before no",
         {item("button_No"), item("button_YesYes")},
         BACK,
         "button_YesYes",
         true},
        {"back: no when yes is hidden",
         {item("button_YesYes", false), item("button_No")},
         BACK,
         "button_No",
         true},
        {"back: the in-game menu button", {item("button_toIGM")}, BACK, "button_toIGM", true},
        {"back: the system menu's back when the menu button is hidden",
         {item("button_toIGM", false), item("Sys_IGM_Back"), item("IGM_ResumeToGame")},
         BACK,
         "Sys_IGM_Back",
         true},
        {"back: resume when the system back is missing",
         {item("button_toSysIGM", false), item("IGM_ResumeToGame")},
         BACK,
         "IGM_ResumeToGame",
         true},
        {"back: back to the main menu last", {item("IGM_BackToMM")}, BACK, "IGM_BackToMM", true},
        {"back: nothing visible, the key stays",
         {item("IGM_BackToMM", false)},
         BACK,
         nullptr,
         false},
        {"extra: resume to game",
         {item("IGM_ResumeToGame"), item("Sys_IGM_Back")},
         EXTRA,
         "IGM_ResumeToGame",
         true},
        {"extra: a hidden first choice does nothing", {item("back", false)}, EXTRA, nullptr, false},
        {"extra: a choice in another branch is found from its own update",
         {item("back", false), item("Sys_IGM_Back")},
         EXTRA,
         "Sys_IGM_Back",
         true},
        {"menu: no widget with a menu script", {item("button_toIGM")}, MENU, nullptr, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.push(widgettest::rootNode(c.items))) << c.what;
        press(rig, c.key);
        rig.frame(33);
        // Consumption is checked apart from the press: a key that finds no visible target has to
        // stay set.
        EXPECT_EQ(held(rig, c.key), !c.consumed) << c.what;
        // Goes through all the items and not just the expected one, so a key that pressed two
        // widgets would fail here.
        for (const databuild::HudNode& n : c.items) {
            HudWidget* w = rig.find(n.common.name.c_str());
            const bool expected = c.pressed && n.common.name == c.pressed;
            // Reads the raw flag, because asking IsClicked reports the click and changes the menu
            // globals.
            EXPECT_EQ(w->GetClickedFlag(), expected) << c.what << ": " << n.common.name;
        }
    }
}

TEST(KeyPresses, TheMenuKeysClickAWidgetWhoseFirstScriptOpensAMenu)
{
    Globals globals;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    // 197 and 147 let the menu key press the widget; 150 is the counterexample, where the widget
    // stays unpressed and the key stays set.
    for (int script : {197, 147, 150}) {
        Rig rig;
        databuild::HudNode menu = item("menuButton");
        menu.common.scriptIds = {script};
        menu.common.scriptParameters = {0};
        ASSERT_TRUE(rig.push(widgettest::rootNode({menu})));
        press(rig, MENU);
        rig.frame(33);
        const bool opens = script != 150;
        EXPECT_EQ(rig.find("menuButton")->GetClickedFlag(), opens) << script;
        EXPECT_EQ(held(rig, MENU), !opens) << script;
    }
}

// The dead-hero menu: child 2 holds the two choices; the position wraps before the centre key
// picks one.
TEST(KeyMenus, TheDeadHeroMenuWrapsBeforeItsCentrePress)
{
    Globals globals;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    // Start 0 with UP gives -1, which wraps to 1, so the centre key in the same frame clicks
    // choice 1. Start 1 with DOWN gives 2, which wraps to 0. The wrap is no remainder: 9 becomes
    // 0, although 9 % 2 is 1, while -7 becomes 1, the last position.
    struct Case {
        int start;
        std::vector<Key> keys;
        int menuCurr;
        int clicked;  // child of child 2, -1 none
    } const cases[] = {
        {0, {CENTRE}, 0, 0}, {1, {DOWN, CENTRE}, 0, 0}, {0, {UP, CENTRE}, 1, 1},
        {0, {DOWN}, 1, -1},  {-7, {}, 1, -1},           {9, {CENTRE}, 0, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        databuild::HudNode choices = item("choices");
        choices.children = {item("choice0"), item("choice1")};
        databuild::HudNode dead = item("igm_MCDead");
        // "a" and "b" fill places 0 and 1, so that the choices become child 2, where the menu
        // looks for them.
        dead.children = {item("a"), item("b"), choices};
        ASSERT_TRUE(rig.push(widgettest::rootNode({dead})));
        menuCurr = c.start;
        for (Key k : c.keys)
            press(rig, k);
        // The first frame takes the keys, the second shows the click, which IsClicked reports for
        // one frame. The second also proves that a step is not repeated: DOWN from 0 must still
        // read 1 and not wrap back to 0.
        rig.frame(33);
        rig.frame(33);
        EXPECT_EQ(menuCurr, c.menuCurr) << c.start;
        // With clicked at -1 neither index matches, so both choices must be unclicked.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(rig.find(i ? "choice1" : "choice0")->IsClicked(), i == c.clicked)
                << c.start << " choice " << i;
        EXPECT_EQ(rig.find(c.menuCurr ? "choice1" : "choice0")->GetCurrentAnim(), 0)
            << "no sprite: the highlight is ignored";
    }
}

TEST(KeyMenus, MissingChildrenDoNothing)
{
    Globals globals;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    // Each menu is a single node without children. There is nothing to compare: the test passes if
    // two frames with all five keys set, and a position of 5, run through without a crash.
    for (const char* name : {"igm_MCDead", "Hud_SysIGM_Option", "Hud_SysIGM_Help",
                             "Hud_SysIGM_Help_Weapon", "HUD_IGM_Restart"}) {
        Rig rig;
        ASSERT_TRUE(rig.push(widgettest::rootNode({item(name)})));
        for (Key k : {UP, DOWN, LEFT, RIGHT, CENTRE})
            press(rig, k);
        menuCurr = 5;
        rig.frame(33);
        rig.frame(33);
    }
    // The option menu with its children: position 0 becomes 1, child 2 stays visible but inactive.
    Rig rig;
    // Nine children, so that every lookup by index succeeds this time; their names follow the
    // index, and "option2" is child 2.
    databuild::HudNode option = item("Hud_SysIGM_Option");
    for (int i = 0; i < 9; ++i)
        option.children.push_back(item("option" + std::to_string(i)));
    ASSERT_TRUE(rig.push(widgettest::rootNode({option})));
    menuCurr = 0;
    rig.frame(33);
    EXPECT_EQ(menuCurr, 1);
    EXPECT_FALSE(rig.find("option2")->IsActive());
    EXPECT_TRUE(rig.find("option2")->IsVisible());
}

// The root, "page" and "list" all stand above the five items. If each of them handled the key, one
// DOWN would move the position several steps; it must end at 1.
TEST(KeyMenus, OneStepAKeyPressHoweverManyAncestorsSeeTheMenu)
{
    Globals globals;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    Rig rig;
    databuild::HudNode list = item("list");
    for (const char* name :
         {"button_Menu_Back", "IGM_RestartRC", "IGM_Option", "IGM_Help", "IGM_BackToMM"})
        list.children.push_back(item(name));
    databuild::HudNode page = item("page");
    page.children = {list};
    ASSERT_TRUE(rig.push(widgettest::rootNode({page})));
    // The same value that a click on "IGM_BackToMM" sets, which is why it is still 4 at the end.
    selTypeMenu = 4;
    press(rig, DOWN);
    rig.frame(33);
    EXPECT_EQ(inGameMenuPos, 1);
    // Each UP gets its own frame, because setting a flag twice before a frame is still one press.
    // The position goes from 1 to 0 and then wraps to 4, the last of the five items.
    press(rig, UP);
    rig.frame(33);
    press(rig, UP);
    rig.frame(33);
    EXPECT_EQ(inGameMenuPos, 4) << "wraps";
    // The root presses the item before its children update: the click shows this frame.
    press(rig, CENTRE);
    rig.frame(33);
    EXPECT_TRUE(rig.find("IGM_BackToMM")->IsClicked());
    EXPECT_EQ(selTypeMenu, 4) << "the click of \"IGM_BackToMM\" keeps the in-game menu";
}

TEST(KeyMenus, TheExitQuestionTogglesItsChoice)
{
    Globals globals;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    Rig rig;
    databuild::HudNode yes = item("yes");
    yes.common.textStringId = 0x30004;
    databuild::HudNode no = item("no");
    no.common.textStringId = 0x30005;
    ASSERT_TRUE(rig.push(widgettest::rootNode({yes, no})));
    // Opens the question. RIGHT then has to move the choice to "yes" and be consumed, before the
    // centre key can press that widget in the next frame.
    isClickBtnExit = 1;
    press(rig, RIGHT);
    rig.frame(33);
    EXPECT_EQ(isSelectOK, 1);
    EXPECT_FALSE(held(rig, RIGHT));
    press(rig, CENTRE);
    rig.frame(33);
    // This has to come before the check of isClickBtnExit, since the question ends when the click
    // is reported by this call.
    EXPECT_TRUE(rig.find("yes")->IsClicked());
    EXPECT_EQ(isClickBtnExit, 0) << "a reported click ends the question";
}

TEST(KeySteering, ThePadAndTheDirectionKeysPlaceAFingerFollowingWidget)
{
    Globals globals;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    // The knob's home is (100, 100) and a direction key moves it by 50, so RIGHT gives (150, 100).
    // The two pad rows fit a factor of 4/9 for x: 225 gives 100, and 100 gives 44.4, cut to 44.
    struct Case {
        const char* what;
        int padDown, padX, padY;
        std::vector<Key> keys;
        int diagonalHeld;
        int screenState;
        float x, y;
        bool touched;
    } const cases[] = {
        {"the left pad, scaled", 1, 225, 210, {}, 0, 0, 100, 170, true},
        {"the left pad, quotients truncated", 1, 100, 100, {}, 0, 0, 44, 117, true},
        {"right", 0, 0, 0, {RIGHT}, 0, 0, 150, 100, true},
        {"up, then left overrides it", 0, 0, 0, {UP, LEFT}, 0, 0, 50, 100, true},
        {"down and right: right is tested last", 0, 0, 0, {DOWN, RIGHT}, 0, 0, 150, 100, true},
        {"a diagonal", 0, 0, 0, {RIGHT}, 2, 0, 150, 150, true},
        {"the up-left diagonal", 0, 0, 0, {}, 4, 0, 50, 50, true},
        {"no arrows in the main menu", 0, 0, 0, {RIGHT}, 0, 2, 100, 100, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        databuild::HudNode knob = item("knob");
        knob.common.followsFinger = 1;
        // Needed for the last check of the loop: once the input ends, the knob must go back to x =
        // 100.
        knob.common.returnsHome = 1;
        ASSERT_TRUE(rig.push(widgettest::rootNode({knob})));
        isTouchPadDown = c.padDown;
        touchPadPosX = c.padX;
        touchPadPosY = c.padY;
        diagonal = c.diagonalHeld;
        g_nScreenState = c.screenState;
        for (Key k : c.keys)
            press(rig, k);
        rig.frame(33);
        HudWidget* w = rig.find("knob");
        EXPECT_EQ(w->GetAbsolutePosition().X, c.x) << c.what;
        EXPECT_EQ(w->GetAbsolutePosition().Y, c.y) << c.what;
        EXPECT_EQ(w->IsTouched(), c.touched) << c.what;
        // The knob is placed and not dragged: it counts as touched, yet no movement may be
        // reported for it.
        EXPECT_EQ(w->GetTouchDelta().X, 0) << c.what;
        EXPECT_EQ(w->GetTouchDelta().Y, 0) << c.what;
        // The scaled position must not be written back to the global, or it would be scaled again
        // in the next frame.
        EXPECT_EQ(touchPadPosX, c.padX) << "the host's pad position is kept";
        // Every input is released before the second frame, function keys included, so nothing
        // steers the knob and it can return home.
        isTouchPadDown = 0;
        diagonal = 0;
        g_nScreenState = 0;
        rig.screen().ClearFunctionKey();
        rig.frame(33);
        EXPECT_EQ(w->GetAbsolutePosition().X, 100) << c.what << ": home again";
    }
}

TEST(KeyClicks, AReportedClickSetsTheMenuState)
{
    Globals globals;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    // inforMenuCurr starts at 9 as a marker, and only "button_Info" may set it to 0. The row
    // "anything else" shows what each click does whatever the name: it ends the exit question and
    // clears the menu key.
    struct Case {
        const char* name;
        bool before, after;  // g_isCustomizing
        int selType;
        int infoCurr;
    } const cases[] = {
        {"Customize", false, true, 0, 9},     {"accept", true, false, 0, 9},
        {"back", true, false, 0, 9},          {"button_Menu_Back", true, true, 13, 9},
        {"IGM_BackToMM", false, false, 4, 9}, {"button_Info", true, true, 7, 0},
        {"anything else", true, true, 0, 9},
    };
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.push(widgettest::rootNode({item(c.name)})));
        g_isCustomizing = c.before;
        selTypeMenu = 0;
        inforMenuCurr = 9;
        isClickBtnExit = 1;
        HudWidget* w = rig.find(c.name);
        w->PressByKey(false);
        rig.frame(33);
        // Raised after the frame, so that no widget's update can consume it and the later check
        // shows that IsClicked cleared it.
        rig.screen().SetKeyPress(TS::KEY_PRESS_MENU, true);
        EXPECT_EQ(g_isCustomizing, c.before) << "nothing before it is asked";
        // This call does the work: asking reports the click and sets the globals checked below.
        // The check of g_isCustomizing above must therefore stay before it.
        ASSERT_TRUE(w->IsClicked()) << c.name;
        EXPECT_EQ(g_isCustomizing, c.after) << c.name;
        EXPECT_EQ(selTypeMenu, c.selType) << c.name;
        EXPECT_EQ(inforMenuCurr, c.infoCurr) << c.name;
        EXPECT_EQ(isClickBtnExit, 0) << c.name;
        EXPECT_FALSE(rig.screen().GetKeyPress(TS::KEY_PRESS_MENU)) << c.name;
        rig.frame(33);
        EXPECT_FALSE(w->IsClicked()) << c.name << ": one frame only";
    }
}

}  // namespace
