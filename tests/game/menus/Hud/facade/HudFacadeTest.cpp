// The facade over kit HUD trees: menus by depth, answers, tutorial locks, the trophy widget above
// the menus, the script widget, references that never outlive their widgets, loading without a
// HUD list.
#include "HudFacadeSupport.h"

#include "databuild/StrTable.h"
#include "game/menus/Hud/engine/HudEngineTestSupport.h"
#include "game/testsupport/GameLog.h"
#include "generic/io/BufferStream.h"
#include "generic/texts/StringMgr.h"
#include "testsupport/LogCapture.h"

namespace hudfacadetest {
namespace {

// The fixture's SetUp has already run Load, so the test only reads what that left behind.
TEST_F(HudFacade, LoadPushesTheFirstListedHudAndBindsItsButtons)
{
    EXPECT_EQ(top(), "HUD_InGame");
    EXPECT_EQ(hud.GetInGameRoot(), hud.GetEngine()->GetRoot());
    EXPECT_EQ(hud.GetHudListCount(), 1);
    // Both sides are null for a name the tree lacks, so this loop alone would pass with nothing
    // bound. The two checks after it pin one binding that must exist and one that must not.
    for (int which = 0; which < Hud::W_COUNT; ++which) {
        const std::string name = Hud::s_namedWidgets[which];
        EXPECT_EQ(hud.GetNamedWidget(Hud::NamedWidget(which)), inGame(name)) << name;
    }
    EXPECT_NE(hud.GetNamedWidget(Hud::W_ATTACK), nullptr);
    EXPECT_EQ(hud.GetNamedWidget(Hud::W_MINI_MAP), nullptr) << "absent from the tree";
    // Load builds the trophy widget as well, but not as a menu on the stack: SetUp found an engine
    // size of 1 after the same call.
    ASSERT_NE(hud.GetTrophyMessageWidget(), nullptr);
    EXPECT_STREQ(hud.GetTrophyMessageWidget()->GetName(), "TrophyMessage");
}

// SetHudResult plays the part of the answered menu. A result of 1 is yes, 0 is no and -1 means
// there is no answer to take.
TEST_F(HudFacade, TheQuestionsAnswerIsConsumedByTheMatchingQuery)
{
    hud.AskYesNo(0x10005);
    EXPECT_EQ(top(), "QuestionMenu");
    struct Case {
        int answer;
        bool yes, no;
        int left;
    } const cases[] = {
        {1, true, false, -1},
        {0, false, true, -1},
        {-1, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        hud.SetHudResult(c.answer);
        // The no query runs first and must leave a yes alone. For 1 it returns false, then the yes
        // query takes the answer and resets it to -1. For 0 the no query takes it and the yes
        // query is skipped. For -1 both return false and the result stays -1.
        EXPECT_EQ(hud.IsHudResultNo() || hud.IsHudResultYes(), c.yes || c.no);
        EXPECT_EQ(hud.GetHudResult(), c.left);
        // A second query finds nothing left.
        EXPECT_FALSE(hud.IsHudResultYes());
        EXPECT_FALSE(hud.IsHudResultNo());
    }
    // The query of the other answer leaves it.
    hud.SetHudResult(1);
    EXPECT_FALSE(hud.IsHudResultNo());
    EXPECT_EQ(hud.GetHudResult(), 1);
    EXPECT_TRUE(hud.IsHudResultYes());
    EXPECT_FALSE(hud.IsHudResultYes());
}

// A menu's depth is the engine's size just after its push, and 0 means it is not open. The in-game
// HUD is at 1, so the system menu records 2 and the viewer above it makes the size 3.
TEST_F(HudFacade, PoppingAMenuPopsEveryMenuPushedAboveIt)
{
    hud.PushSysIGM();
    EXPECT_TRUE(hud.IsInSysIGM());
    EXPECT_EQ(hud.GetSysIGMDepth(), 2);
    hud.PushMenu(kHelpViewer, false);
    EXPECT_EQ(top(), "HelpViewer");
    EXPECT_EQ(hud.GetEngine()->Size(), 3);
    // A second push while open changes nothing.
    hud.PushSysIGM();
    EXPECT_EQ(hud.GetEngine()->Size(), 3);

    // Everything from the recorded depth upwards goes: the viewer at 3, then the system menu at 2,
    // which leaves the in-game HUD.
    hud.PopSysIGM();
    EXPECT_FALSE(hud.IsInSysIGM());
    EXPECT_EQ(hud.GetSysIGMDepth(), 0);
    EXPECT_EQ(hud.GetEngine()->Size(), 1);
    EXPECT_EQ(top(), "HUD_InGame");
    EXPECT_TRUE(hud.GetInGameRoot()->IsVisible()) << "shown again";
    // Popping a menu that is not open pops nothing.
    hud.PopSysIGM();
    // Each of these depths is 0 here. A pop that did not check for that would take the in-game HUD
    // off the stack.
    hud.PopIGM();
    hud.PopShopping();
    hud.PopAirShipMenu();
    EXPECT_EQ(hud.GetEngine()->Size(), 1);
}

// The stack grows to in-game HUD 1, shop 2, in-game menu 3, viewer 4. PopIGM cuts it back to below
// 3, so the shop is on top again with its own state untouched, and PopShopping then cuts back to
// below 2.
TEST_F(HudFacade, EachMenuRecordsItsDepthAndPopsOnlyFromIt)
{
    hud.PushShopping();
    hud.PushIGM(0);
    hud.PushMenu(kHelpViewer, true);
    EXPECT_EQ(hud.GetShopDepth(), 2);
    EXPECT_EQ(hud.GetIGMDepth(), 3);
    EXPECT_EQ(hud.GetEngine()->Size(), 4);
    hud.PopIGM();
    EXPECT_EQ(top(), "Shop");
    EXPECT_TRUE(hud.IsShopping());
    EXPECT_FALSE(hud.IsInIGM());
    hud.PopShopping();
    EXPECT_EQ(top(), "HUD_InGame");
}

// Three conditions must hold together: a main character in the world, hit points above zero and no
// mini-game. Each refused row breaks just one of them, so a failure names the condition that was
// dropped.
TEST_F(HudFacade, TheInGameMenuNeedsALivingHeroOutsideTheMiniGame)
{
    struct Case {
        const char* what;
        int hp;
        bool withHero, miniGame, opens;
    } const cases[] = {
        {"alive", 1, true, false, true},        {"dead", 0, true, false, false},
        {"below zero", -3, true, false, false}, {"no hero", 1, false, false, false},
        {"mini-game", 1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hero.SetHP(c.hp);
        // The world may have no main character at all, so PushIGM has to test the pointer before
        // it reads the hit points.
        world.SetMainCharacter(c.withHero ? &hero : nullptr);
        play.SetMiniGame(c.miniGame);
        hud.PushIGM(2);
        EXPECT_EQ(hud.IsInIGM(), c.opens);
        EXPECT_EQ(hud.GetEngine()->Size(), c.opens ? 2 : 1);
        // In the refused rows nothing was opened and this pop does nothing. Either way the next
        // row starts from a stack of one.
        hud.PopIGM();
    }
    play.SetMiniGame(false);
}

// The locks live in eight slots. Ids 1 to 9 are the first nine names of inGameButtons, numbered
// from 1 by inGameTree, so each of them has a widget to ask about.
TEST_F(HudFacade, TheNinthTutorialLockIsIgnored)
{
    for (int id = 1; id <= 9; ++id)
        hud.SetTutorialLock(id, true);
    EXPECT_EQ(hud.GetTutorialLockCount(), 8);
    for (int id = 1; id <= 8; ++id)
        EXPECT_TRUE(hud.IsLockedInTutorial(hud.GetInGameRoot()->FindWidgetById(id))) << id;
    // Id 9 is button_block. It found no free slot, and it must not have pushed out one of the
    // first eight either.
    EXPECT_FALSE(hud.IsLockedInTutorial(hud.GetInGameRoot()->FindWidgetById(9)));

    // Locking an id again, or unlocking one that is not locked, changes nothing.
    hud.SetTutorialLock(3, true);
    // Id 12 belongs to a real widget, button_ironEagle, that was never locked. Were the count
    // lowered without a matching slot, it would read 7 below.
    hud.SetTutorialLock(12, false);
    EXPECT_EQ(hud.GetTutorialLockCount(), 8);
    // A freed slot takes the next lock.
    hud.SetTutorialLock(3, false);
    EXPECT_EQ(hud.GetTutorialLockCount(), 7);
    EXPECT_FALSE(hud.IsLockedInTutorial(hud.GetInGameRoot()->FindWidgetById(3)));
    // The count is 7 at this point, so id 9, refused earlier, now gets the slot that id 3 gave up.
    hud.SetTutorialLock(9, true);
    EXPECT_TRUE(hud.IsLockedInTutorial(hud.GetInGameRoot()->FindWidgetById(9)));
    // Id -1 frees every slot; a widget of id -1 is never locked.
    hud.SetTutorialLock(-1, true);
    EXPECT_EQ(hud.GetTutorialLockCount(), 0);
    EXPECT_FALSE(hud.IsLockedInTutorial(hud.GetInGameRoot()->FindWidgetById(1)));
    EXPECT_FALSE(hud.IsLockedInTutorial(nullptr));
}

// The same touch is made twice at the same place, first with the lock and then without it. The
// second half shows that the first was refused because of the lock and not because the finger
// missed.
TEST_F(HudFacade, ALockedWidgetTakesNoTouch)
{
    hudtest::TestTouchScreen touches;
    hud.GetEngine()->SetTouchScreen(&touches);
    HudWidget* attack = inGame("button_attack");
    ASSERT_NE(attack, nullptr);
    // The kit's in-game buttons are made by node, which sets no place or size, so the test
    // supplies them. The finger at (200, 200) then lands on the button's own position.
    attack->SetSize(40, 40);
    attack->SetTouchDetectionZoneSize(40, 40);
    attack->SetRelativePosition(talvek::core::position2d<float>(200, 200));
    hud.SetTutorialLock(attack->GetId(), true);
    ASSERT_TRUE(hud.IsLockedInTutorial(attack));

    touches.down(1, 200, 200);
    touches.frame();
    hud.Update(16);
    EXPECT_FALSE(attack->IsTouched());
    EXPECT_FALSE(attack->IsPressed());
    // The refused finger is lifted and the release is carried through an update before the lock
    // goes. The press that follows is a new touch with id 2, not a leftover of touch 1.
    touches.up(1, 200, 200);
    touches.frame();
    hud.Update(16);

    // Unlocked, the same finger presses it.
    hud.SetTutorialLock(attack->GetId(), false);
    touches.down(2, 200, 200);
    touches.frame();
    hud.Update(16);
    EXPECT_TRUE(attack->IsTouched());
    EXPECT_TRUE(attack->IsPressed());
}

TEST_F(HudFacade, TutorialFlashMarksTheWidgetsOfTheIds)
{
    // Id 2 does exist in the tree, so this shows that the first id decides: when it finds no
    // widget, the tutorial does not start.
    hud.SetTutorialFlash(404, 2);
    EXPECT_FALSE(hud.IsInTutorial()) << "no widget has the first id";
    hud.SetTutorialFlash(1, 2);
    HudWidget* first = hud.GetInGameRoot()->FindWidgetById(1);
    HudWidget* second = hud.GetInGameRoot()->FindWidgetById(2);
    EXPECT_TRUE(hud.IsInTutorial());
    EXPECT_TRUE(first->IsTutorialFlash());
    EXPECT_TRUE(second->IsTutorialFlash());
    EXPECT_TRUE(hud.IsTutorialWidget(first));
    EXPECT_TRUE(hud.IsTutorialWidget(second));
    EXPECT_FALSE(hud.IsTutorialWidget(hud.GetInGameRoot()));
    // Without b the second keeps flashing.
    hud.EndTutorialFlash(1, -1);
    EXPECT_FALSE(first->IsTutorialFlash());
    EXPECT_TRUE(second->IsTutorialFlash());
    // Being in a tutorial follows the first widget alone. It is already over here, although the
    // second widget still flashes.
    EXPECT_FALSE(hud.IsInTutorial());
    // No widget of the in-game tree has id 0, yet the second one stops flashing. The call works on
    // the widgets the facade remembers, not on a fresh search by these ids.
    hud.EndTutorialFlash(0, 0);
    EXPECT_FALSE(second->IsTutorialFlash());
    EXPECT_FALSE(hud.IsTutorialWidget(second));
}

// Life frames count a widget's updates, which makes them a way to see which trees Update reaches:
// the trophy widget and the top menu, but not the HUD covered by that menu.
TEST_F(HudFacade, TheTrophyWidgetLivesAboveEveryMenu)
{
    HudWidget* trophy = hud.GetTrophyMessageWidget();
    ASSERT_NE(trophy, nullptr);
    hud.PushSysIGM();
    EXPECT_FALSE(hud.GetInGameRoot()->IsVisible());
    const int inGameFrames = hud.GetInGameRoot()->GetLifeFrames();
    const int menuFrames = hud.GetEngine()->GetRoot()->GetLifeFrames();
    for (int frame = 0; frame < 3; ++frame)
        hud.Update(33);
    // This is a plain 3 and not a difference because nothing in this test or in SetUp updated the
    // facade before the loop.
    EXPECT_EQ(trophy->GetLifeFrames(), 3);
    EXPECT_EQ(hud.GetEngine()->GetRoot()->GetLifeFrames(), menuFrames + 3) << "the top's tree";
    EXPECT_EQ(hud.GetInGameRoot()->GetLifeFrames(), inGameFrames) << "covered: not updated";
    // Loading it again keeps the one built.
    hud.LoadTrophyDoneMessageWidget();
    EXPECT_EQ(hud.GetTrophyMessageWidget(), trophy);
}

// The title depends on the hero's hit points and the outcome on the button tapped. With 0 hit
// points the title is 0x10002, with 5 it is 0x10003. The two buttons are 40 units wide with
// centres 200 apart, so a tap can reach only one.
TEST_F(HudFacade, TheGameOverButtonsQuitOrRestart)
{
    hudtest::TestTouchScreen touches;
    hud.GetEngine()->SetTouchScreen(&touches);
    struct Case {
        const char* button;
        int x, y;
        int quits, restarts;
        int title;
    } const cases[] = {
        {"igm_BackToMM", 100, 100, 1, 0, 0x10002},
        {"igm_BackToLastCP", 300, 100, 0, 1, 0x10003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The counters belong to the fixture's gameplay state and keep growing over the rounds.
        // Each round compares with its own starting values: in the second, the quit count is
        // already 1 and must stay there.
        const int quits = play.GetQuitToMenuCount();
        const int restarts = play.GetRestartChapterCount();
        hero.SetHP(c.title == 0x10002 ? 0 : 5);
        hud.PushGameOverMenu();
        EXPECT_TRUE(hud.IsInGameOverMenu());
        EXPECT_TRUE(play.IsPaused());
        ASSERT_NE(named("GameOver_Title"), nullptr);
        EXPECT_EQ(named("GameOver_Title")->GetStrId(), c.title);
        // Without a click nothing happens.
        for (int frame = 0; frame < 3; ++frame)
            hud.Update(16);
        EXPECT_TRUE(hud.IsInGameOverMenu());
        // A tap on the button: one click, then the menu's buttons are forgotten.
        touches.down(1, c.x, c.y);
        touches.frame();
        hud.Update(16);
        touches.up(1, c.x, c.y);
        // The click need not arrive in the same update as the release, so up to five are allowed.
        // The loop stops at the first update that handles the click, which keeps a second one from
        // hiding a wrong count.
        for (int frame = 0; frame < 5 && hud.IsInGameOverMenu(); ++frame) {
            touches.frame();
            hud.Update(16);
        }
        EXPECT_FALSE(hud.IsInGameOverMenu());
        EXPECT_FALSE(play.IsPaused());
        EXPECT_EQ(play.GetQuitToMenuCount(), quits + c.quits);
        EXPECT_EQ(play.GetRestartChapterCount(), restarts + c.restarts);
        // The menu itself goes with the gameplay state.
        EXPECT_EQ(top(), "GameOver");
        // The click clears the game-over flag but leaves the menu on the stack, so the test
        // removes it before the next round.
        hud.PopMenu();
    }
}

// The buttons' scripts come from hudFiles. button_close pops the menu and then pushes the viewer,
// and button_open pushes the viewer and then the in-game menu. The resulting stack shows which
// scripts ran, and in what order.
TEST_F(HudFacade, AScriptWidgetRunsOnceOnTheNextUpdate)
{
    hud.PushMenu(kSelfPoppingMenu, true);
    HudWidget* close = named("button_close");
    ASSERT_NE(close, nullptr);
    hud.RegisterScriptWidget(close);
    // One at a time: a second registration is ignored until the first has run.
    hud.RegisterScriptWidget(hud.GetInGameRoot());
    EXPECT_EQ(hud.GetRegisterScriptWidget(), close);
    // Only the registered widget can unregister itself. Otherwise any widget going away would
    // cancel another one's pending scripts.
    hud.UnRegisterScriptWidget(hud.GetInGameRoot());
    EXPECT_EQ(hud.GetRegisterScriptWidget(), close);

    // Its first script pops its own menu, which leaves the stack at once; the widget lives on
    // until the update is over, so its second script pushes the viewer.
    hud.Update(33);
    EXPECT_EQ(hud.GetRegisterScriptWidget(), nullptr);
    EXPECT_EQ(top(), "HelpViewer");
    // From 2 the pop leads to 1 and the viewer's push back to 2. Had the second script been lost
    // with the menu, the size would be 1.
    EXPECT_EQ(hud.GetEngine()->Size(), 2);
    EXPECT_EQ(named("button_close"), nullptr);
    hud.PopMenu();

    // A widget whose menu stays runs every script once, then is unregistered.
    hud.PushMenu(kSelfPoppingMenu, true);
    HudWidget* open = named("button_open");
    ASSERT_NE(open, nullptr);
    hud.RegisterScriptWidget(open);
    hud.Update(33);
    EXPECT_EQ(hud.GetRegisterScriptWidget(), nullptr);
    EXPECT_EQ(top(), "IGM") << "the second of its two pushes";
    // The in-game HUD, the menu that stayed, the viewer and the in-game menu make 4.
    EXPECT_EQ(hud.GetEngine()->Size(), 4);
    hud.Update(33);
    EXPECT_EQ(hud.GetEngine()->Size(), 4) << "once only";
}

// The facade holds plain pointers to widgets that the menus own. Whichever way a menu leaves the
// stack, those pointers have to be cleared, or the next update or query would use a destroyed
// widget.
TEST_F(HudFacade, NoReferenceOutlivesItsWidget)
{
    hud.PushCutSceneMenu();
    EXPECT_TRUE(hud.IsInCutSceneMenu());
    hud.RegisterScriptWidget(named("HUD_CutScene"));
    // Id 211 is HUD_CutScene, the widget just registered for scripts. One widget is now held by
    // the cut scene, the script slot and the tutorial at once, and a single pop must clear all
    // three.
    hud.SetTutorialFlash(211, -1);
    EXPECT_TRUE(hud.IsInTutorial());
    // Popped by another path than PopCutSceneMenu: every reference to its widgets goes.
    hud.PopMenu();
    EXPECT_FALSE(hud.IsInCutSceneMenu());
    EXPECT_EQ(hud.GetRegisterScriptWidget(), nullptr);
    // The cleared tutorial references are null, so a bare pointer comparison would take null for a
    // tutorial widget.
    EXPECT_FALSE(hud.IsTutorialWidget(nullptr));
    // This call and the update after it both work through the remembered widgets, so they would
    // reach a destroyed one if a reference had been left.
    hud.EndTutorialFlash(0, 0);
    hud.Update(33);

    // A new load drops the whole in-game HUD with its bindings and the trophy widget.
    hud.LoadMenu();
    // The fixture's root has no menu HUD list, so LoadMenu pushes nothing in place of the old HUD,
    // and what is null here was cleared by the load itself.
    EXPECT_EQ(hud.GetInGameRoot(), nullptr);
    EXPECT_EQ(hud.GetTrophyMessageWidget(), nullptr);
    for (int which = 0; which < Hud::W_COUNT; ++which)
        EXPECT_EQ(hud.GetNamedWidget(Hud::NamedWidget(which)), nullptr) << which;
}

// Three ways to open a dialog run through the same checks. The info and talk dialogs share one
// widget, count as the root dialog and hide the HUD below. The tutorial dialog has its own widget,
// is not the root dialog and leaves the HUD visible.
TEST_F(HudFacade, OneDialogAtATimeUntilItsInfoEnds)
{
    struct Case {
        const char* what;
        void (*begin)(Hud&);
        const char* dialog;
        bool root;
        bool lowerShown;
    } const cases[] = {
        {"info", [](Hud& h) { h.BeginShowInfo("text", 1, 2, false); }, "button_HintGroup", true,
         false},
        {"talk", [](Hud& h) { h.Talk(0x10007, 3, true); }, "button_HintGroup", true, false},
        {"tutorial", [](Hud& h) { h.BegintShowTutorialDialog(0x10008, false); },
         "button_TutorialHintGroup", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(hud.IsTalkEnd());
        c.begin(hud);
        ASSERT_TRUE(hud.IsShowInfo());
        EXPECT_STREQ(hud.GetShownDialog()->GetName(), c.dialog);
        EXPECT_EQ(hud.IsTalkRootDialog(), c.root);
        EXPECT_EQ(hud.GetInGameRoot()->IsVisible(), c.lowerShown);
        EXPECT_TRUE(hud.IsWeaponListHidden());
        for (const char* weapon :
             {"button_sword", "button_ironEagle", "button_ironFist", "button_ironChain"}) {
            EXPECT_FALSE(inGame(weapon)->IsVisible()) << weapon;
            // Hiding a weapon button must also make it inactive, so both states are checked.
            EXPECT_FALSE(inGame(weapon)->IsActive()) << weapon;
        }
        EXPECT_FALSE(inGame("button_switchWeapon")->IsVisible());
        // A second dialog waits for the first.
        hud.BeginShowInfo("more", -1, -1, false);
        EXPECT_EQ(hud.GetEngine()->Size(), 2);
        // Only the root dialog ends in time; EndShowInfo ends either.
        hud.EndAllTalkInTime();
        // The info and talk dialogs are already closed at this point. The tutorial dialog is not a
        // root dialog, so it is still open and needs the explicit end.
        if (hud.IsShowInfo())
            hud.EndShowInfo();
        EXPECT_TRUE(hud.IsTalkEnd());
        EXPECT_EQ(top(), "HUD_InGame");
        EXPECT_TRUE(hud.GetInGameRoot()->IsVisible());
        // The hidden flag outlasts the dialog that set it. Clearing it here means the next round's
        // check can pass only through its own dialog.
        hud.SetWeaponListHidden(false);
    }
}

TEST_F(HudFacade, TheEngineEndsAPushedInfoDialog)
{
    hud.BeginShowInfo("text", -1, -1, false);
    // The engine cannot close the dialog itself. It raises this flag, and the facade's next Update
    // closes the dialog and lowers the flag again, so that it does not end the following dialog
    // too.
    hud.GetEngine()->SetEndInfo(true);
    hud.Update(16);
    EXPECT_TRUE(hud.IsTalkEnd());
    EXPECT_FALSE(hud.GetEngine()->GetEndInfo());
    EXPECT_EQ(top(), "HUD_InGame");
}

TEST_F(HudFacade, CutScenesHideTheWeaponListWhenTheyEnd)
{
    hud.PushCutSceneMenu();
    ASSERT_TRUE(hud.IsInCutSceneMenu());
    EXPECT_TRUE(named("HUD_CutScene")->IsVisible());
    // The flag is still down while the cut scene runs, so its rise below comes from
    // PopCutSceneMenu.
    EXPECT_FALSE(hud.IsWeaponListHidden());
    hud.PopCutSceneMenu();
    EXPECT_FALSE(hud.IsInCutSceneMenu());
    EXPECT_TRUE(hud.IsWeaponListHidden());
    EXPECT_EQ(top(), "HUD_InGame");
}

TEST_F(HudFacade, InTheMiniGameTheMenuButtonCannotBeTouched)
{
    EXPECT_NE(inGame("button_toIGM")->GetTouchZoneWidth(), 0);
    play.SetMiniGame(true);
    // The facade adapts the button while loading, so the mode has to be set before this call. The
    // button is looked up again afterwards because Load replaces the whole tree.
    hud.Load();
    EXPECT_EQ(inGame("button_toIGM")->GetTouchZoneWidth(), 0);
    EXPECT_EQ(inGame("button_toIGM")->GetTouchZoneHeight(), 0);
    play.SetMiniGame(false);
}

TEST_F(HudFacade, HidingTheChangeWeaponButtonFreesItsTouch)
{
    hudtest::TestTouchScreen touches;
    hud.GetEngine()->SetTouchScreen(&touches);
    HudWidget* change = inGame("button_switchWeapon");
    ASSERT_NE(change, nullptr);
    touches.down(7, 10, 10);
    touches.frame();
    // MapTouch ties finger 7 to the button directly, so the button needs no place or size here. If
    // hiding kept the tie, the finger would go on belonging to a button nobody can see.
    EXPECT_TRUE(hud.GetEngine()->MapTouch(7, change));
    EXPECT_TRUE(hud.GetEngine()->IsTouchMapped(7));
    hud.HideChangeWeaponButton();
    EXPECT_FALSE(change->IsVisible());
    EXPECT_FALSE(hud.GetEngine()->IsTouchMapped(7));
}

// String 196771 is data: only "%d" (a, then b) and "%%" are expanded, every other byte stays,
// and the text is cut to 255 bytes.
TEST_F(HudFacade, TheMiniGameOverTitleFormatsOnlyItsTwoNumbers)
{
    // The numbers are always 12 and -3. A third %d finds no number left and stays as text. The
    // limit counts the finished text: 250 letters plus "12-3" make 254 and fit, while 252 plus the
    // same four make 256, so the last character is dropped.
    struct Case {
        std::string format;
        std::string shown;
    } const cases[] = {
        {"Score %d of %d", "Score 12 of -3"},
        {"100%% %d", "100% 12"},
        {"%s %n %x %d %d %d", "%s %n %x 12 -3 %d"},
        {"%", "%"},
        {"end %", "end %"},
        {std::string(300, 'a'), std::string(255, 'a')},
        {std::string(250, 'b') + "%d%d", std::string(250, 'b') + "12-3"},
        {std::string(252, 'c') + "%d%d", std::string(252, 'c') + "12-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.substr(0, 40));
        // Table 3, string 163: 196771.
        std::vector<databuild::Table> tables(4);
        for (int t = 0; t < 4; ++t)
            tables[size_t(t)].name = "t" + std::to_string(t);
        // An id is the table times 65536 plus the index: 3 * 65536 + 163 = 196771. The table
        // therefore needs 164 strings, with the format as the last one.
        for (int k = 0; k <= 163; ++k)
            tables[3].strings.push_back({"s" + std::to_string(k), k == 163 ? c.format : "x"});
        std::vector<uint8_t> bytes = databuild::buildStringTables(tables);
        BufferStream stream(1, int(bytes.size()), bytes.data());
        StringMgr strings(0);
        strings.SetLanguage(TypeLanguage(0), stream);
        // The format has to come out of the table unchanged, or a failure below could not be
        // blamed on the formatting.
        ASSERT_STREQ(strings.GetString(196771), c.format.c_str());

        hud.PushMiniGameOverMenu(12, -3);
        EXPECT_TRUE(play.IsPaused());
        HudWidget* title = named("MiniGameOver_Title");
        ASSERT_NE(title, nullptr);
        ASSERT_NE(title->GetOwnStr(), nullptr);
        EXPECT_EQ(std::string(title->GetOwnStr()), c.shown);
        hud.PopMenu();
        // Popping through PopMenu is not relied on to end the pause. With it cleared here, the
        // next round's check shows that its own push paused the game.
        play.SetPaused(false);
    }
}

TEST(HudFacadeLoading, ABrokenListedHudLeavesTheFacadeEmptyButWorking)
{
    using gameplaytest::resource;
    const std::vector<uint8_t> whole = tree(inGameTree());
    // The cuts run from an empty file to one that lacks only its last byte. A tree that is nearly
    // whole must be refused as a whole, with no half-built HUD pushed.
    for (const size_t cut : {size_t(0), size_t(3), size_t(4), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        gameplaytest::LevelRoot root;
        ASSERT_TRUE(root.writeOnly(
            {resource(Hud::RES_HUD_LIST_INGAME, databuild::writeHudList({kInGameHud})),
             resource(kInGameHud, std::vector<uint8_t>(whole.begin(), whole.begin() + cut))}))
            << root.error();
        Hud hud;
        hud.Load();
        ASSERT_NE(hud.GetEngine(), nullptr);
        EXPECT_EQ(hud.GetEngine()->Size(), 0);
        EXPECT_EQ(hud.GetInGameRoot(), nullptr);
        for (int which = 0; which < Hud::W_COUNT; ++which)
            EXPECT_EQ(hud.GetNamedWidget(Hud::NamedWidget(which)), nullptr);
        hud.Update(16);
        hud.Render();
        hud.SetTutorialFlash(1, 2);
        EXPECT_FALSE(hud.IsInTutorial());
        hud.SetTutorialLock(1, true);
        // This root has no system menu either, so the push has nothing to load and the pop nothing
        // to remove.
        hud.PushSysIGM();
        hud.PopSysIGM();
        hud.SetHudByMC();
    }
}

TEST(HudFacadeLoading, TheMenuAndTheLanguageChoiceLoadTheirOwn)
{
    using gameplaytest::resource;
    gameplaytest::LevelRoot root;
    ASSERT_TRUE(root.writeOnly({
        resource(Hud::RES_HUD_LIST_MENU, databuild::writeHudList({4050, 4051})),
        resource(4050, tree(node("MainMenu", 1))),
        resource(4051, tree(node("OtherMenu", 2))),
        resource(Hud::RES_CHOOSE_LANGUAGE, tree(node("ChooseLanguage", 3))),
        resource(Hud::RES_SYS_IGM, tree(node("SysIGM", 4))),
    })) << root.error();
    Hud hud;
    hud.LoadMenu();
    ASSERT_EQ(hud.GetEngine()->Size(), 1);
    EXPECT_STREQ(hud.GetEngine()->GetRoot()->GetName(), "MainMenu") << "the first listed only";
    EXPECT_EQ(hud.GetHudListCount(), 2);
    EXPECT_EQ(hud.GetInGameRoot(), nullptr);
    hud.PushSysIGM();
    EXPECT_TRUE(hud.IsInSysIGM());
    // A new engine: the menu flags go with the old one's menus.
    hud.LoadChooseLanguage();
    ASSERT_EQ(hud.GetEngine()->Size(), 1);
    EXPECT_STREQ(hud.GetEngine()->GetRoot()->GetName(), "ChooseLanguage");
    EXPECT_FALSE(hud.IsInSysIGM());
    // While the menu counts as open, a second push is ignored. Had the flag survived the change of
    // engine, this push would do nothing and the size would stay 1.
    hud.PushSysIGM();
    EXPECT_EQ(hud.GetEngine()->Size(), 2);
    EXPECT_EQ(hud.GetSysIGMDepth(), 2);
}

TEST(HudFacadeLoading, WithoutAHudListLoadsNothing)
{
    using gameplaytest::resource;
    // The cut list announces two entries and holds one. The last two rows keep one real entry but
    // give a count that is negative or far beyond the data, so the count cannot be used before it
    // is checked against the size.
    struct Case {
        const char* what;
        std::vector<databuild::RootFile> files;
    } const cases[] = {
        {"missing", {}},
        {"empty", {resource(Hud::RES_HUD_LIST_INGAME, databuild::writeHudList({}))}},
        {"cut", {resource(Hud::RES_HUD_LIST_INGAME, {2, 0, 0, 0, 0x28, 0x0F, 0, 0})}},
        {"count -1", {resource(Hud::RES_HUD_LIST_INGAME, databuild::writeHudList({4040}, -1))}},
        {"count INT_MAX",
         {resource(Hud::RES_HUD_LIST_INGAME, databuild::writeHudList({4040}, 0x7FFFFFFF))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameplaytest::LevelRoot root;
        std::vector<databuild::RootFile> files = c.files;
        // The HUD itself is present and whole in every row, so an empty stack can only come from
        // the list.
        files.push_back(resource(kInGameHud, tree(inGameTree())));
        ASSERT_TRUE(root.writeOnly(files)) << root.error();
        testsupport::LogCapture log;
        Hud hud;
        EXPECT_EQ(Hud::s_pInstance, &hud);
        hud.Load();
        ASSERT_NE(hud.GetEngine(), nullptr);
        EXPECT_EQ(hud.GetEngine()->Size(), 0);
        EXPECT_EQ(hud.GetInGameRoot(), nullptr);
        EXPECT_EQ(hud.GetTrophyMessageWidget(), nullptr);
        EXPECT_TRUE(log.contains("Hud::LoadHudList: HUD list 4021 is missing or empty"))
            << testing::PrintToString(gamelog::lines(log));
        // Everything still answers on the empty HUD.
        hud.Update(33);
        hud.Render();
        hud.SetHudByMC();
        hud.PopSysIGM();
        hud.ShowCrossTarget();
        hud.HideWeaponList();
    }
    // Each round's facade registered itself when it was built. The last one is gone by now and
    // must have taken its pointer with it.
    EXPECT_EQ(Hud::s_pInstance, nullptr);
}

}  // namespace
}  // namespace hudfacadetest
