#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScriptsFixture.h"
#include "game/testsupport/GameObjectWithId.h"

namespace {

using scripttest::ScriptsTest;
using namespace scripttest;

// What a condition case sets on the hero before asking.
struct Hero {
    int state = IDLE;  // -1: no behaviour state
    bool riding = false;
    int bomb = -1;
    int mirror = -1;
    int treasure = -1;
    int status = 2;
    int mask = 2;
    int chapter = 0;
    int horse = 0;
};

struct Case {
    int id;
    Hero hero;
    int expected;
};

class HeroConditionsTest : public ScriptsTest {
protected:
    void apply(const Hero& h)
    {
        if (h.state < 0)
            heroWithoutState();
        else
            heroIn(h.state);
        hero->SetRiding(h.riding);
        hero->SetNearbyBomb(hero->GetNearbyBomb(), false);
        hero->SetNearbyMirror(hero->GetNearbyMirror(), false);
        hero->SetNearbyTreasure(hero->GetNearbyTreasure(), false);
        if (h.bomb != -1)
            hero->SetNearbyBomb(h.bomb, true);
        if (h.mirror != -1)
            hero->SetNearbyMirror(h.mirror, true);
        if (h.treasure != -1)
            hero->SetNearbyTreasure(h.treasure, true);
        hero->SetMCStatus(h.status);
        hero->SetAbilityMask(h.mask);
        play.SetChapter(h.chapter);
        hero->SetHorseAbility(h.horse);
    }
};

Hero with(std::function<void(Hero&)> change)
{
    Hero h;
    change(h);
    return h;
}

TEST_F(HeroConditionsTest, HeroConditionsReadTheHero)
{
    const Case cases[] = {
        // A bomb to pick up: idle or moving, not riding.
        {146, with([](Hero& h) { h.bomb = 12; }), 1},
        {146, with([](Hero& h) { h.bomb = 12, h.state = MOVE; }), 1},
        {146, with([](Hero& h) { h.bomb = 12, h.state = PUSH; }), 0},
        {146, with([](Hero& h) { h.bomb = 12, h.riding = true; }), 0},
        {146, with([](Hero& h) { h.bomb = 12, h.state = -1; }), 0},
        {146, Hero{}, 0},
        {148, with([](Hero& h) { h.mirror = 3; }), 1},
        {148, with([](Hero& h) { h.mirror = 3, h.state = -1, h.riding = true; }), 1},
        {148, Hero{}, 0},
        // A treasure to open: idle or moving, not riding.
        {150, with([](Hero& h) { h.treasure = 30; }), 1},
        {150, with([](Hero& h) { h.treasure = 30, h.state = MOVE; }), 1},
        {150, with([](Hero& h) { h.treasure = 30, h.state = CLIMB; }), 0},
        {150, with([](Hero& h) { h.treasure = 30, h.riding = true; }), 0},
        {150, Hero{}, 0},
        // Weapon status.
        {151, with([](Hero& h) { h.status = 8; }), 1},
        {151, with([](Hero& h) { h.status = 16; }), 0},
        {152, with([](Hero& h) { h.status = 16; }), 1},
        {152, with([](Hero& h) { h.status = 4; }), 0},
        {153, with([](Hero& h) { h.status = 4; }), 1},
        {153, with([](Hero& h) { h.status = 1; }), 0},
        {154, with([](Hero& h) { h.status = 1; }), 1},
        {154, with([](Hero& h) { h.status = 2; }), 1},
        {154, with([](Hero& h) { h.status = 8; }), 0},
        {154, with([](Hero& h) { h.status = 3; }), 0},
        // Idle on the horse: the state's name begins with all of "horse_idle".
        {156, with([](Hero& h) { h.riding = true, h.state = HORSE_IDLE; }), 1},
        {156, with([](Hero& h) { h.riding = true, h.state = HORSE_IDLE_LOOK; }), 1},
        {156, with([](Hero& h) { h.riding = true, h.state = HORSE_IDL; }), 0},
        {156, with([](Hero& h) { h.riding = true, h.state = HORSE_RUN; }), 0},
        {156, with([](Hero& h) { h.riding = true, h.state = -1; }), 0},
        {156, with([](Hero& h) { h.state = HORSE_IDLE; }), 0},
        // Mounting: riding unlocked, chapter 0, idle, not riding yet.
        {157, with([](Hero& h) { h.horse = 1; }), 1},
        {157, with([](Hero& h) { h.horse = 1, h.chapter = 1; }), 0},
        {157, with([](Hero& h) { h.horse = 0; }), 0},
        {157, with([](Hero& h) { h.horse = 1, h.riding = true; }), 0},
        {157, with([](Hero& h) { h.horse = 1, h.state = MOVE; }), 0},
        // Ability masks: each condition one mask.
        {164, with([](Hero& h) { h.mask = 2; }), 1},
        {164, with([](Hero& h) { h.mask = 3; }), 0},
        {165, with([](Hero& h) { h.mask = 3; }), 1},
        {165, with([](Hero& h) { h.mask = 7; }), 0},
        {166, with([](Hero& h) { h.mask = 7; }), 1},
        {166, with([](Hero& h) { h.mask = 15; }), 0},
        {167, with([](Hero& h) { h.mask = 15; }), 1},
        {167, with([](Hero& h) { h.mask = 31; }), 0},
        {168, with([](Hero& h) { h.mask = 31; }), 1},
        {168, with([](Hero& h) { h.mask = 2; }), 0},
        {171, with([](Hero& h) { h.state = SPRINT; }), 1},
        {171, with([](Hero& h) { h.state = MOVE; }), 0},
        // Always, and ids that are no widget condition.
        {-1, with([](Hero& h) { h.state = -1; }), 1},
        {144, Hero{}, 0},
        {155, Hero{}, 0},
        {158, Hero{}, 0},
        {160, Hero{}, 0},
        {173, Hero{}, 0},
    };
    for (const Case& c : cases) {
        apply(c.hero);
        EXPECT_EQ(check(c.id), c.expected)
            << "condition " << c.id << " state " << c.hero.state << " riding " << c.hero.riding
            << " status " << c.hero.status << " mask " << c.hero.mask;
    }
}

// The same conditions as transitions of kit widget graphs: each fires its state's instruction
// only once its condition holds.
TEST_F(HeroConditionsTest, GraphTransitionsFireOnTheirConditions)
{
    struct GraphCase {
        int id;
        Hero falseHero;
        Hero trueHero;
    };
    const GraphCase cases[] = {
        {146, Hero{}, with([](Hero& h) { h.bomb = 3; })},
        {148, Hero{}, with([](Hero& h) { h.mirror = 3; })},
        {150, with([](Hero& h) { h.treasure = 3, h.riding = true; }),
         with([](Hero& h) { h.treasure = 3; })},
        {151, Hero{}, with([](Hero& h) { h.status = 8; })},
        {152, Hero{}, with([](Hero& h) { h.status = 16; })},
        {153, Hero{}, with([](Hero& h) { h.status = 4; })},
        {154, with([](Hero& h) { h.status = 4; }), Hero{}},
        {156, with([](Hero& h) { h.riding = true, h.state = HORSE_RUN; }),
         with([](Hero& h) { h.riding = true, h.state = HORSE_IDLE; })},
        {157, Hero{}, with([](Hero& h) { h.horse = 1; })},
        {164, with([](Hero& h) { h.mask = 3; }), Hero{}},
        {165, Hero{}, with([](Hero& h) { h.mask = 3; })},
        {166, Hero{}, with([](Hero& h) { h.mask = 7; })},
        {167, Hero{}, with([](Hero& h) { h.mask = 15; })},
        {168, Hero{}, with([](Hero& h) { h.mask = 31; })},
        {171, Hero{}, with([](Hero& h) { h.state = SPRINT; })},
    };
    HudEngine& engine = *facade->GetEngine();
    const int base = engine.Size();
    for (const GraphCase& c : cases) {
        for (bool holds : {false, true}) {
            apply(holds ? c.trueHero : c.falseHero);
            const int quits = play.GetQuitToMenuCount();
            facade->PushMenu(kConditionHud + c.id, true);
            ASSERT_EQ(engine.Size(), base + 1) << c.id;
            frames.frames(2, 16);
            EXPECT_EQ(play.GetQuitToMenuCount() - quits, holds ? 1 : 0) << c.id << " " << holds;
            facade->PopMenu();
        }
    }

    // The facade's and the once-a-change conditions.
    struct Once {
        int id;
        std::function<void(bool)> set;
    };
    const Once others[] = {
        {159,
         [this](bool on) {
             if (on)
                 facade->PushIGM(0);
         }},
        {170, [this](bool on) { facade->SetWeaponListHidden(on); }},
        {172, [this](bool on) { hero->SetAbilityMaskSeen(on ? -1 : hero->GetAbilityMask()); }},
    };
    for (const Once& c : others) {
        for (bool holds : {false, true}) {
            c.set(holds);
            const int quits = play.GetQuitToMenuCount();
            const int size = engine.Size();
            facade->PushMenu(kConditionHud + c.id, true);
            frames.frames(2, 16);
            EXPECT_EQ(play.GetQuitToMenuCount() - quits, holds ? 1 : 0) << c.id << " " << holds;
            while (engine.Size() > size)
                facade->PopMenu();
        }
        facade->PopIGM();
        facade->SetWeaponListHidden(false);
    }
}

// The hero's nearby slots: a treasure is taken only into an empty slot, a mirror or a bomb
// always; a slot is emptied only by the id it holds.
TEST_F(HeroConditionsTest, NearbySlotsKeepTheirRules)
{
    hero->SetNearbyTreasure(5, true);
    hero->SetNearbyTreasure(6, true);
    EXPECT_EQ(hero->GetNearbyTreasure(), 5);
    hero->SetNearbyTreasure(6, false);
    EXPECT_EQ(hero->GetNearbyTreasure(), 5);
    hero->SetNearbyTreasure(5, false);
    EXPECT_EQ(hero->GetNearbyTreasure(), -1);
    for (auto slot :
         {std::make_pair(&MainCharacter::SetNearbyMirror, &MainCharacter::GetNearbyMirror),
          std::make_pair(&MainCharacter::SetNearbyBomb, &MainCharacter::GetNearbyBomb)}) {
        (hero->*slot.first)(5, true);
        (hero->*slot.first)(6, true);
        EXPECT_EQ((hero->*slot.second)(), 6);
        (hero->*slot.first)(5, false);
        EXPECT_EQ((hero->*slot.second)(), 6);
        (hero->*slot.first)(6, false);
        EXPECT_EQ((hero->*slot.second)(), -1);
    }
}

// A treasure offers the talk button only through its own talk flag, which no treasure keeps
// yet: the answer is false even for a treasure that exists, and for a nearby id that is no
// treasure.
TEST_F(HeroConditionsTest, TheTalkButtonNeedsATreasure)
{
    auto* chest = new gametest::WithId<GameObject>(world, 30, 16);
    world.GetGameObjectManager()->Add(chest);
    auto* box = new gametest::WithId<GameObject>(world, 31, GameObject::kTypeBox);
    world.GetGameObjectManager()->Add(box);
    for (int id : {30, 31, 99}) {
        apply(with([id](Hero& h) { h.treasure = id; }));
        EXPECT_EQ(check(149), 0) << id;
    }
}

// Condition 172 answers once for each change of the ability mask.
TEST_F(HeroConditionsTest, AChangedAbilityMaskIsReportedOnce)
{
    EXPECT_EQ(hero->GetAbilityMaskSeen(), -1);
    EXPECT_EQ(check(172), 1) << "the first mask is news";
    EXPECT_EQ(hero->GetAbilityMaskSeen(), 2);
    EXPECT_EQ(check(172), 0);
    hero->SetAbilityMask(3);
    EXPECT_EQ(check(172), 1);
    EXPECT_EQ(check(172), 0);
    EXPECT_EQ(check(172), 0);
    hero->SetAbilityMask(7);
    hero->SetAbilityMask(3);
    EXPECT_EQ(check(172), 0) << "back to the mask last reported";
}

// Condition 147: a box near the hero, in the order of the object list; the first one becomes the
// hero's script target.
TEST_F(HeroConditionsTest, ANearBoxBecomesTheHerosTarget)
{
    hero->SetPosition({100, 0, 0});
    auto* farBox = new gametest::WithId<GameObject>(world, 40, GameObject::kTypeBox);
    farBox->SetPosition({1000, 0, 0});
    auto* nearBox = new gametest::WithId<GameObject>(world, 41, GameObject::kTypeBox);
    nearBox->SetPosition({0, 0, 0});
    auto* nearToo = new gametest::WithId<GameObject>(world, 42, GameObject::kTypeBox);
    nearToo->SetPosition({50, 0, 0});
    auto* notABox = new gametest::WithId<GameObject>(world, 43, 16);
    notABox->SetPosition({100, 0, 0});
    for (GameObject* object : std::vector<GameObject*>{notABox, farBox, nearBox, nearToo})
        world.GetGameObjectManager()->Add(object);

    const struct {
        int state;
        bool riding;
        int expected;
    } cases[] = {{IDLE, false, 1},  {MOVE, false, 1},   {PUSH, false, 1}, {CLIMB, true, 1},
                 {CLIMB, false, 0}, {SPRINT, false, 0}, {-1, true, 0}};
    for (const auto& c : cases) {
        hero->SetScriptTargetId(-1);
        apply(with([&c](Hero& h) { h.state = c.state, h.riding = c.riding; }));
        EXPECT_EQ(check(147), c.expected) << c.state << " " << c.riding;
        EXPECT_EQ(hero->GetScriptTargetId(), c.expected ? 41 : -1) << c.state;
    }

    nearBox->SetPosition({1000, 0, 500});
    nearToo->SetPosition({1000, 0, 600});
    apply(Hero{});
    hero->SetScriptTargetId(-1);
    EXPECT_EQ(check(147), 0) << "no box near";
    EXPECT_EQ(hero->GetScriptTargetId(), -1);
}

// Without a hero (no gameplay state, or a world without one) every hero condition is false.
TEST_F(HeroConditionsTest, WithoutAHeroHeroConditionsAreFalse)
{
    const int heroIds[] = {146, 147, 148, 149, 150, 151, 152, 153, 154,
                           156, 157, 164, 165, 166, 167, 168, 171, 172};
    // Everything the hero could say true to.
    apply(with([](Hero& h) {
        h.bomb = 1, h.mirror = 2, h.treasure = 3, h.status = 1, h.mask = 2, h.horse = 1;
    }));
    world.SetMainCharacter(nullptr);
    for (int id : heroIds)
        EXPECT_EQ(check(id), 0) << "world without hero, " << id;
    world.SetMainCharacter(hero);
    Gameplay::s_instance = nullptr;
    for (int id : heroIds)
        EXPECT_EQ(check(id), 0) << "no gameplay, " << id;
    Gameplay::s_instance = &play;
    EXPECT_EQ(check(154), 1) << "the hero is back";
}

// The facade's conditions: the in-game menu, the change-weapon button pressed once, the weapon
// list hidden; all false without the facade.
TEST_F(ScriptsTest, FacadeConditionsReadTheFacade)
{
    EXPECT_EQ(check(159), 0);
    facade->PushIGM(0);
    ASSERT_TRUE(facade->IsInIGM());
    EXPECT_EQ(check(159), 1);
    facade->PopIGM();
    EXPECT_EQ(check(159), 0);

    facade->SetWeaponListHidden(true);
    EXPECT_EQ(check(170), 1);
    facade->SetWeaponListHidden(false);
    EXPECT_EQ(check(170), 0);

    EXPECT_EQ(check(169), 0);
    frames.down(0, 300, 40);
    frames.frame(16);
    EXPECT_EQ(check(169), 1) << "pressed this frame";
    EXPECT_EQ(check(169), 0) << "a press is reported once";
    frames.frame(16);
    EXPECT_EQ(check(169), 0) << "still held";
    frames.up(0, 300, 40);
    frames.frames(2, 16);

    facade->SetWeaponListHidden(true);
    Hud* kept = Hud::s_pInstance;
    Hud::s_pInstance = nullptr;
    for (int id : {159, 169, 170})
        EXPECT_EQ(check(id), 0) << "no facade, " << id;
    Hud::s_pInstance = kept;
}

// Through the widget's own automaton: touched fires its transition, the click the next; each
// state entered runs its instruction; the last registers the widget, whose script list the
// facade then runs once.
TEST_F(ScriptsTest, AWidgetGraphRunsOnTouchAndClick)
{
    HudWidget* scripted = frames.find("scripted");
    ASSERT_NE(scripted, nullptr);
    auto stateName = [&] {
        const StateAutomat::State* current = scripted->GetAutomat()->GetCurrentState();
        return std::string(current && current->m_data.name ? current->m_data.name : "");
    };
    EXPECT_EQ(stateName(), "rest");
    EXPECT_EQ(menu.GetRequests(), std::vector<MenuState::Request>{MenuState::CONTINUE_GAME})
        << "the first state's instruction runs as the tree is pushed";
    frames.frame(16);
    EXPECT_EQ(stateName(), "rest") << "untouched";

    frames.down(0, 200, 250);
    frames.frame(16);
    EXPECT_TRUE(scripted->IsTouched());
    // The automaton enters the target of a true transition on its next update.
    frames.frame(16);
    EXPECT_EQ(stateName(), "touched");
    EXPECT_EQ(play.GetQuitToMenuCount(), 1);
    frames.frame(16);
    EXPECT_EQ(stateName(), "touched") << "held, no click yet";

    frames.up(0, 200, 250);
    for (int i = 0; i < 5 && stateName() != "clicked"; ++i)
        frames.frame(16);
    EXPECT_EQ(stateName(), "clicked");
    frames.frame(16);
    EXPECT_EQ(play.GetRestartChapterCount(), 1) << "its script list ran";
    ASSERT_EQ(sound.stopped.size(), 1u);
    EXPECT_EQ(sound.stopped[0].first, 77);
    EXPECT_FLOAT_EQ(sound.stopped[0].second, 0.1f);
    EXPECT_EQ(facade->GetRegisterScriptWidget(), nullptr) << "once";
    frames.frames(3, 16);
    EXPECT_EQ(play.GetRestartChapterCount(), 1);
    EXPECT_EQ(play.GetQuitToMenuCount(), 1);
}

}  // namespace
