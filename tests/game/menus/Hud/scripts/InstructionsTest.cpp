/*
 * Runs widget script instructions by number through the probe widget of the in-game HUD and checks
 * what they change in the menu and gameplay doubles, the HUD facade, the hero and the recording
 * sound manager. SetUp builds these anew per test, but the game reaches them through static
 * pointers and globals. A test that nulls such a pointer or alters the shared settings therefore
 * puts the old value back itself. Counters and request lists keep growing within a test, so checks
 * either clear them first or compare against a count taken beforehand.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ScriptsFixture.h"
#include "generic/sys/GameSettings.h"

namespace {

using scripttest::ScriptsTest;
using talvek::core::position2d;
using Request = MenuState::Request;

TEST_F(ScriptsTest, MenuAndGameplayInstructionsReachTheirStates)
{
    // Expected effect of one instruction: the exact list of menu requests, and by how much the
    // quit and restart counters rise.
    struct Case {
        int id;
        std::vector<Request> requests;
        int quits;
        int restarts;
    } const cases[] = {
        {184, {MenuState::CONTINUE_GAME}, 0, 0},
        {186, {MenuState::START_NEW_GAME}, 0, 0},
        {188, {MenuState::TO_ZEQ}, 0, 0},
        {189, {MenuState::TO_TRVLIVE}, 0, 0},
        {190, {MenuState::RESET_GAME}, 0, 0},
        {203, {MenuState::START_MINI_GAME}, 0, 0},
        {195, {}, 0, 1},
        {196, {}, 1, 0},
        // A fresh game has nothing to lose: straight to a new game.
        {185, {MenuState::START_NEW_GAME}, 0, 0},
    };
    for (const Case& c : cases) {
        // Loading the HUD already leaves one request behind, because the widget "scripted" enters
        // a state whose instruction is 184; later rounds would also see the request of the round
        // before.
        menu.ClearRequests();
        // The counters are never reset, so the checks use the difference: after 196 the quit count
        // stays raised, yet the 185 row that follows must show a rise of 0.
        const int quits = play.GetQuitToMenuCount();
        const int restarts = play.GetRestartChapterCount();
        probe->ProcessScriptInstruction(c.id, 0);
        EXPECT_EQ(menu.GetRequests(), c.requests) << c.id;
        EXPECT_EQ(play.GetQuitToMenuCount() - quits, c.quits) << c.id;
        EXPECT_EQ(play.GetRestartChapterCount() - restarts, c.restarts) << c.id;
    }
    // Without the states nothing happens.
    MenuState* keptMenu = MenuState::s_pInstance;
    // Just the static pointers go null; the doubles stay alive, so their records can still be read
    // after the loop.
    MenuState::s_pInstance = nullptr;
    Gameplay::s_instance = nullptr;
    for (int id : {184, 185, 186, 188, 189, 190, 195, 196, 203})
        probe->ProcessScriptInstruction(id, 0);
    MenuState::s_pInstance = keptMenu;
    Gameplay::s_instance = &play;
    // This one request comes from the last row of the table, 185. The list was not cleared since,
    // so an unchanged list shows that nothing was added while the pointers were null.
    EXPECT_EQ(menu.GetRequests(), std::vector<Request>{MenuState::START_NEW_GAME});
}

// A new game over saved progress asks first (menu 4060, lower menus hidden); only the three
// progress values of a fresh game (0, 5, 0) go straight on.
TEST_F(ScriptsTest, ANewGameOverSavedProgressAsksFirst)
{
    GameSettings& settings = *GameSettings::GetInstance();
    struct Case {
        int chapter, world, spawn;
    } const cases[] = {{1, 5, 0}, {0, 4, 0}, {0, 5, 3}};
    // Each row departs from the fresh values 0, 5, 0 in exactly one place: chapter 1, world 4,
    // then spawn point 3. One differing value must be enough to bring up the question.
    for (const Case& c : cases) {
        settings.SetSavedChapter(c.chapter);
        settings.SetCurrentWorld(c.world);
        settings.SetSpawnPoint(c.spawn);
        menu.ClearRequests();
        // Menu indexes start at 0, so the size before the push is also the index of the menu
        // pushed next, which is why HidesLower is asked about depth.
        const int depth = facade->GetEngine()->Size();
        probe->ProcessScriptInstruction(185, 0);
        EXPECT_TRUE(menu.GetRequests().empty());
        EXPECT_EQ(topName(), "HUD_Confirm");
        EXPECT_EQ(facade->GetEngine()->Size(), depth + 1);
        EXPECT_TRUE(facade->GetEngine()->HidesLower(depth));
        // Takes the question off again so that the next row starts from the same depth.
        facade->PopMenu();
    }
    // The settings are a singleton that outlives the fixture; leftover progress would make 185 ask
    // first in tests that expect a fresh game.
    settings.SetSavedChapter(0);
    settings.SetCurrentWorld(GameSettings::kDefaultWorld);
    settings.SetSpawnPoint(0);
}

// The facade's menus: each instruction opens or closes what it names, and an open in-game menu
// is not opened twice (nor does the screen state change).
TEST_F(ScriptsTest, MenuInstructionsOpenAndCloseTheFacadesMenus)
{
    HudEngine& engine = *facade->GetEngine();
    // Size of the stack with no menu opened by a script. The first menu opened gets index base,
    // the second base + 1.
    const int base = engine.Size();

    probe->ProcessScriptInstruction(146, 2);
    EXPECT_TRUE(facade->IsInIGM());
    EXPECT_EQ(topName(), "HUD_IGM");
    EXPECT_EQ(g_nScreenState, 13);
    // Cleared by hand so that a second 146 writing the state again would be noticed.
    g_nScreenState = 0;
    probe->ProcessScriptInstruction(146, 2);
    EXPECT_EQ(engine.Size(), base + 1) << "open already";
    EXPECT_EQ(g_nScreenState, 0);

    // The lambda is called on the spot to build a key-down event. The assertion after it makes
    // sure the back key really registers as pressed, since otherwise the later check that 194
    // clears the keys would pass without proving anything.
    frames.touch.onEvent([] {
        talvek::SEvent event;
        event.EventType = talvek::EET_KEY_INPUT_EVENT;
        event.KeyInput = {4, true};
        return event;
    }());
    ASSERT_TRUE(frames.touch.GetKeyPress(TouchScreenBase::KEY_PRESS_BACK));
    probe->ProcessScriptInstruction(194, 0);
    EXPECT_FALSE(facade->IsInIGM());
    EXPECT_EQ(engine.Size(), base);
    EXPECT_TRUE(g_isResetHightligh);
    EXPECT_FALSE(frames.touch.GetKeyPress(TouchScreenBase::KEY_PRESS_BACK)) << "keys cleared";

    // 194 has just set this flag, so it goes back to false before 197 is tried, and again before
    // 198.
    g_isResetHightligh = false;
    probe->ProcessScriptInstruction(147, 0);
    EXPECT_TRUE(facade->IsInSysIGM());
    EXPECT_EQ(topName(), "HUD_SysIGM");
    probe->ProcessScriptInstruction(147, 0);
    EXPECT_EQ(engine.Size(), base + 1) << "open already";
    probe->ProcessScriptInstruction(197, 0);
    EXPECT_FALSE(facade->IsInSysIGM());
    EXPECT_EQ(engine.Size(), base);
    EXPECT_TRUE(g_isResetHightligh);

    g_isResetHightligh = false;
    facade->PushShopping();
    ASSERT_TRUE(facade->IsShopping());
    probe->ProcessScriptInstruction(198, 0);
    EXPECT_FALSE(facade->IsShopping());
    EXPECT_TRUE(g_isResetHightligh);

    facade->PushAirShipMenu(0, 1);
    ASSERT_TRUE(facade->IsInAirShipMenu());
    probe->ProcessScriptInstruction(201, 0);
    EXPECT_FALSE(facade->IsInAirShipMenu());
    EXPECT_EQ(engine.Size(), base);

    facade->PushFinishGameMenu();
    ASSERT_TRUE(facade->IsInFinishGameMenu());
    probe->ProcessScriptInstruction(205, 0);
    EXPECT_FALSE(facade->IsInFinishGameMenu());
    EXPECT_EQ(engine.Size(), base);

    // Any menu by id, lower menus hidden or shown; 204 the mini-game menu; 183 pops.
    probe->ProcessScriptInstruction(181, 4060);
    EXPECT_EQ(topName(), "HUD_Confirm");
    EXPECT_TRUE(engine.HidesLower(base));
    // Pushed on top of the confirm menu, so two menus are open and it takes two runs of 183 to get
    // back to base.
    probe->ProcessScriptInstruction(182, 4065);
    EXPECT_EQ(topName(), "HUD_SysIGM");
    EXPECT_FALSE(engine.HidesLower(base + 1));
    probe->ProcessScriptInstruction(183, 0);
    probe->ProcessScriptInstruction(183, 0);
    EXPECT_EQ(engine.Size(), base);
    probe->ProcessScriptInstruction(204, 0);
    EXPECT_EQ(topName(), "HUD_MiniGame");
    EXPECT_TRUE(engine.HidesLower(base));
    probe->ProcessScriptInstruction(183, 0);
    EXPECT_EQ(engine.Size(), base);

    // Set to 1 and then back to 0, so the result is seen to follow the parameter in both
    // directions.
    probe->ProcessScriptInstruction(193, 1);
    EXPECT_EQ(facade->GetHudResult(), 1);
    probe->ProcessScriptInstruction(193, 0);
    EXPECT_EQ(facade->GetHudResult(), 0);
    probe->ProcessScriptInstruction(180, 0);
    EXPECT_EQ(facade->GetRegisterScriptWidget(), probe);
}

// Without the facade the facade's instructions do nothing (and nothing breaks).
TEST_F(ScriptsTest, FacadeInstructionsWithoutTheFacadeDoNothing)
{
    Hud* kept = Hud::s_pInstance;
    // The facade object itself lives on and can be inspected afterwards; only the way the
    // instructions find it is cut.
    Hud::s_pInstance = nullptr;
    const int size = facade->GetEngine()->Size();
    // The parameters would have an effect if the facade were found: 2 is a valid fan count for
    // 132, and 4060 is a menu that 181 and 182 can open.
    for (int id : {131, 132, 146, 147, 180, 181, 182, 183, 185, 193, 194, 197, 198, 201, 204, 205})
        probe->ProcessScriptInstruction(id, id == 132 ? 2 : 4060);
    Hud::s_pInstance = kept;
    EXPECT_EQ(facade->GetEngine()->Size(), size);
    EXPECT_FALSE(facade->IsInIGM());
    EXPECT_EQ(g_nScreenState, 0);
    EXPECT_EQ(facade->GetRegisterScriptWidget(), nullptr);
}

// 131 shows the children of the parameter's id and hides the rest; the widget of id 4 plays
// its sound unless the parameter is -1 or 5.
TEST_F(ScriptsTest, ShowOneChildShowsThatIdAndHidesTheRest)
{
    // The flags in shown go by child index, not by id. The children have ids 1, 2, 3, 3, 5, so
    // parameter 3 shows indexes 2 and 3, while 99 matches no child and hides all five but still
    // plays the sound.
    struct Case {
        int parameter;
        std::vector<bool> shown;
        bool sound;
    } const cases[] = {
        {3, {false, false, true, true, false}, true},
        {1, {true, false, false, false, false}, true},
        {5, {false, false, false, false, true}, false},
        {-1, {false, false, false, false, false}, false},
        {99, {false, false, false, false, false}, true},
    };
    for (const Case& c : cases) {
        sound.played.clear();
        probe->ProcessScriptInstruction(131, c.parameter);
        ASSERT_EQ(probe->GetChildCount(), 5);
        for (int i = 0; i < 5; ++i) {
            HudWidget* child = probe->GetChild(i);
            EXPECT_EQ(child->IsVisible(), c.shown[i]) << c.parameter << " child " << i;
            EXPECT_EQ(child->IsActive(), c.shown[i]) << c.parameter << " child " << i;
            // A hidden child must also hold no click or press state, current or pending.
            if (!c.shown[i]) {
                EXPECT_FALSE(child->GetClickedFlag());
                EXPECT_FALSE(child->IsClickPending());
                EXPECT_EQ(child->GetPressState(), 0);
                EXPECT_EQ(child->GetNextPressState(), 0);
            }
        }
        EXPECT_EQ(sound.played, c.sound ? std::vector<int>{2362} : std::vector<int>{})
            << c.parameter;
    }
    HudWidget* far = frames.find("probe_far");
    ASSERT_NE(far, nullptr);
    sound.played.clear();
    // This widget has id 7 and children of ids 1 and 2, so parameter 2 shows the child at index 1
    // without a sound.
    far->ProcessScriptInstruction(131, 2);
    EXPECT_TRUE(far->GetChild(1)->IsVisible());
    EXPECT_TRUE(sound.played.empty()) << "only the widget of id 4 plays it";
}

// 132 fans one to four children around the widget, mirrored by the quarter it sits in, and
// marks the weapon list shown; a widget with fewer children shows the ones it has; counts
// outside 1 to 4 place nothing.
TEST_F(ScriptsTest, TheWeaponFanPlacesItsChildren)
{
    // Offsets from the widget in child order, for a widget in the top-left quarter, where both
    // coordinates stay positive.
    struct Case {
        int count;
        std::vector<position2d<float>> places;
    } const cases[] = {
        {1, {{45, 45}}},
        {2, {{60, 10}, {10, 60}}},
        {3, {{63, 0}, {45, 45}, {0, 63}}},
        {4, {{65, 0}, {73, 43}, {43, 73}, {0, 65}}},
    };
    for (const Case& c : cases) {
        // Hides the children and marks the list hidden first, so whatever is visible afterwards
        // was made so by 132 and not by the round before.
        probe->ProcessScriptInstruction(131, -1);
        facade->SetWeaponListHidden(true);
        probe->ProcessScriptInstruction(132, c.count);
        EXPECT_FALSE(facade->IsWeaponListHidden()) << c.count;
        for (int i = 0; i < 5; ++i) {
            HudWidget* child = probe->GetChild(i);
            const bool fanned = i < c.count;
            EXPECT_EQ(child->IsVisible(), fanned) << c.count << " child " << i;
            if (fanned) {
                EXPECT_EQ(child->GetRelativePosition(), c.places[static_cast<size_t>(i)])
                    << c.count << " child " << i;
            }
        }
    }

    HudWidget* far = frames.find("probe_far");
    ASSERT_NE(far, nullptr);
    // The count picks the layout even when children are lacking: with 4 asked and two present,
    // they take the first two places of the four-child fan, (65, 0) and (73, 43), with both signs
    // turned.
    far->ProcessScriptInstruction(132, 4);
    ASSERT_EQ(far->GetChildCount(), 2);
    EXPECT_TRUE(far->GetChild(0)->IsVisible());
    EXPECT_TRUE(far->GetChild(1)->IsVisible());
    EXPECT_EQ(far->GetChild(0)->GetRelativePosition(), position2d<float>(-65, 0))
        << "mirrored in the bottom-right quarter";
    EXPECT_EQ(far->GetChild(1)->GetRelativePosition(), position2d<float>(-73, -43));

    // The values just outside the range and the extremes of int. The weapon list must stay marked
    // hidden too, so a refused count has no partial effect.
    for (int count : {0, 5, -1, 1000, INT_MIN, INT_MAX}) {
        probe->ProcessScriptInstruction(131, -1);
        facade->SetWeaponListHidden(true);
        probe->ProcessScriptInstruction(132, count);
        EXPECT_TRUE(facade->IsWeaponListHidden()) << count;
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(probe->GetChild(i)->IsVisible()) << count << " child " << i;
    }
}

// The hero's instructions: the equipment follows the mask; 199 and 200 unlock every ability and
// send the hero to their chapters; without a hero nothing happens.
TEST_F(ScriptsTest, HeroInstructionsActOnTheHero)
{
    hero->SetAbilityMask(7);
    probe->ProcessScriptInstruction(133, 0);
    EXPECT_EQ(hero->GetSwitchAbilityCount(), 1);
    EXPECT_EQ(hero->GetLastSwitchAbility(), 7);

    struct Case {
        int id;
        int chapter, world, object;
    } const cases[] = {{199, 2, 0, 1946}, {200, 3, 0, 23}};
    for (const Case& c : cases) {
        // A smaller mask goes in before each instruction, so that the 31 read afterwards, five
        // bits set, must come from the instruction.
        hero->SetAbilityMask(3);
        const int changes = play.GetChapterChangeCount();
        probe->ProcessScriptInstruction(c.id, 0);
        EXPECT_EQ(hero->GetAbilityMask(), 31);
        EXPECT_EQ(hero->GetLastSwitchAbility(), 31);
        EXPECT_EQ(play.GetChapterChangeCount(), changes + 1);
        EXPECT_EQ(play.GetChapterChange().chapter, c.chapter);
        EXPECT_EQ(play.GetChapterChange().worldId, c.world);
        EXPECT_EQ(play.GetChapterChange().objectId, c.object);
        EXPECT_TRUE(hero->GetTransportEffect());
    }

    // The world merely forgets the hero; the object is still there to be inspected, and is
    // registered again at the end.
    world.SetMainCharacter(nullptr);
    const int switches = hero->GetSwitchAbilityCount();
    const int changes = play.GetChapterChangeCount();
    // 200 left the mask at 31, where another unlock would not show.
    hero->SetAbilityMask(3);
    for (int id : {133, 199, 200})
        probe->ProcessScriptInstruction(id, 0);
    EXPECT_EQ(hero->GetSwitchAbilityCount(), switches);
    EXPECT_EQ(hero->GetAbilityMask(), 3);
    EXPECT_EQ(play.GetChapterChangeCount(), changes);
    world.SetMainCharacter(hero);
}

// 207 stops a sound with a 0.1 s fade; a negative id stops nothing. Unknown ids do nothing.
TEST_F(ScriptsTest, SoundStopsAndUnknownIdsDoNothing)
{
    probe->ProcessScriptInstruction(207, 2400);
    // Id 0 counts as a real sound; the refusal starts at -1, so two stops are recorded for three
    // calls.
    probe->ProcessScriptInstruction(207, 0);
    probe->ProcessScriptInstruction(207, -1);
    ASSERT_EQ(sound.stopped.size(), 2u);
    EXPECT_EQ(sound.stopped[0].first, 2400);
    EXPECT_FLOAT_EQ(sound.stopped[0].second, 0.1f);
    EXPECT_EQ(sound.stopped[1].first, 0);

    const int size = facade->GetEngine()->Size();
    // Many of these ids sit right beside handled ones, such as 130 before 131 or 206 between 205
    // and 207. The parameter is a real menu id, so an instruction that wrongly opened a menu would
    // change the stack size.
    for (int id : {0, 130, 134, 145, 179, 191, 206, 208, -1, 100000, INT_MIN, INT_MAX})
        probe->ProcessScriptInstruction(id, 4060);
    EXPECT_EQ(facade->GetEngine()->Size(), size);
    // The request dates from SetUp, when the widget "scripted" entered its first state and ran
    // 184; this test never clears the list.
    EXPECT_TRUE(menu.GetRequests().size() == 1) << "only the push's own instruction";
    EXPECT_EQ(play.GetQuitToMenuCount(), 0);
    EXPECT_EQ(sound.stopped.size(), 2u);
    EXPECT_TRUE(sound.played.empty());
}

}  // namespace
