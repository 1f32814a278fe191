// The world the widget scripts read and act on: a gameplay double with a world manager and a
// hero (whose behaviour states come from a kit graph), a main-menu double, a sound manager that
// records, and the HUD facade loaded from kit resources: the in-game HUD (resource 4100, listed
// first by 4021) and the menus the scripts open.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Audio/SoundManager.h"
#include "game/testsupport/HudFrames.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/MainCharacter.h"
#include "generic/core/Application.h"
#include "menus/Hud/Hud.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudWidget.h"
#include "menus/Hud/MenuGlobals.h"
#include "states/MenuState.h"
#include "testsupport/LogCapture.h"

namespace scripttest {

constexpr int kInGameHud = 4100;
constexpr int kHeroGraph = 5100;
constexpr int kProbeGraph = 5101;
constexpr int kScriptedGraph = 5102;
// Per condition id c: graph kConditionGraph + c waits in "wait" until c is true, then enters
// "fired", which asks the gameplay state to quit; HUD resource kConditionHud + c is one widget
// running it.
constexpr int kConditionGraph = 5200;
constexpr int kConditionHud = 4200;
constexpr int kGraphConditions[] = {146, 148, 150, 151, 152, 153, 154, 156, 157,
                                    159, 164, 165, 166, 167, 168, 170, 171, 172};

// The hero's behaviour states, by index in kHeroGraph: name and state type.
struct HeroState {
    const char* name;
    int type;
};
constexpr HeroState kHeroStates[] = {
    {"idle", 10},
    {"move", 12},
    {"push", 23},
    {"climb", 13},
    {"sprint", 29},
    {"horse_idle", 10},
    {"horse_idle_look", 12},
    {"horse_idl", 10},
    {"horse_run", 12},
};
enum HeroStateIndex {
    IDLE,
    MOVE,
    PUSH,
    CLIMB,
    SPRINT,
    HORSE_IDLE,
    HORSE_IDLE_LOOK,
    HORSE_IDL,
    HORSE_RUN,
};

// Menus the scripts and the facade push, each a root of that name.
struct Menu {
    int id;
    const char* name;
};
constexpr Menu kMenus[] = {
    {4043, "HUD_IGM"},     {4065, "HUD_SysIGM"},   {4064, "HUD_Shop"},   {4023, "HUD_AirShip"},
    {4060, "HUD_Confirm"}, {4057, "HUD_MiniGame"}, {4031, "HUD_Finish"}, {4067, "HUD_Trophy"},
};

class RecordingSound : public SoundManager {
public:
    int PlayEx(int id, const talvek::core::vector3d<float>*, bool, float, float, int, bool) override
    {
        played.push_back(id);
        return 1;
    }
    void Stop(int id, float fade) override { stopped.emplace_back(id, fade); }

    std::vector<int> played;
    std::vector<std::pair<int, float>> stopped;
};

inline databuild::HudNode hidden(databuild::HudNode node)
{
    node.common.visible = 0;
    node.common.active = 0;
    return node;
}

// The in-game HUD of the scripts' tests.
inline databuild::HudNode inGameTree()
{
    using hudtest::widgetNode;
    databuild::HudNode root = widgetNode(0, "HUD_InGame", 0, 0, 480, 320);
    root.common.touchable = 0;

    // A widget of id 4 in the top-left quarter with five hidden children (two share id 3).
    databuild::HudNode probe = widgetNode(0, "probe", 100, 100, 60, 60);
    probe.common.id = 4;
    probe.common.automatonGraph = kProbeGraph;
    const int childIds[] = {1, 2, 3, 3, 5};
    for (int i = 0; i < 5; ++i) {
        databuild::HudNode child =
            hidden(widgetNode(0, "child_" + std::to_string(i), 0, 0, 10, 10));
        child.common.id = childIds[i];
        probe.children.push_back(child);
    }
    root.children.push_back(probe);

    // Two children only, in the bottom-right quarter.
    databuild::HudNode far = widgetNode(0, "probe_far", 400, 250, 60, 60);
    far.common.id = 7;
    far.common.automatonGraph = kProbeGraph;
    for (int i = 0; i < 2; ++i) {
        databuild::HudNode child =
            hidden(widgetNode(0, "far_child_" + std::to_string(i), 0, 0, 10, 10));
        child.common.id = i + 1;
        far.children.push_back(child);
    }
    root.children.push_back(far);

    root.children.push_back(widgetNode(0, "button_switchWeapon", 300, 40, 40, 40));

    // Scripted by its graph and its list: touched, clicked, then its list runs once.
    databuild::HudNode scripted = widgetNode(0, "scripted", 200, 250, 40, 40);
    scripted.common.automatonGraph = kScriptedGraph;
    scripted.common.scriptIds = {195, 207};
    scripted.common.scriptParameters = {0, 77};
    root.children.push_back(scripted);
    return root;
}

inline std::vector<databuild::RootFile> scriptFiles()
{
    std::vector<databuild::RootFile> files;
    files.push_back(
        gameplaytest::resource(Hud::RES_HUD_LIST_INGAME, databuild::writeHudList({kInGameHud})));
    files.push_back(hudtest::hudResource(kInGameHud, inGameTree()));
    for (const Menu& menu : kMenus) {
        databuild::HudNode root = hudtest::widgetNode(0, menu.name, 0, 0, 480, 320);
        root.common.touchable = 0;
        if (menu.id == Hud::RES_FINISH_GAME)
            root.children.push_back(hudtest::widgetNode(0, "finish_about", 240, 160, 100, 100));
        files.push_back(hudtest::hudResource(menu.id, root));
    }

    databuild::StateGraph heroGraph;
    for (const HeroState& state : kHeroStates) {
        databuild::GraphState record;
        record.type = state.type;
        record.name = state.name;
        heroGraph.states.push_back(record);
    }
    files.push_back(gameplaytest::resource(kHeroGraph, databuild::writeStateGraph(heroGraph)));
    files.push_back(hudtest::widgetGraph(kProbeGraph, {{"rest", -1, 0, {}}}));
    files.push_back(hudtest::widgetGraph(kScriptedGraph, {
                                                             {"rest", 184, 0, {{145, 1}}},
                                                             {"touched", 196, 0, {{161, 2}}},
                                                             {"clicked", 180, 0, {}},
                                                         }));
    for (int id : kGraphConditions) {
        files.push_back(hudtest::widgetGraph(kConditionGraph + id, {
                                                                       {"wait", -1, 0, {{id, 1}}},
                                                                       {"fired", 196, 0, {}},
                                                                   }));
        databuild::HudNode root =
            hudtest::widgetNode(0, "condition_" + std::to_string(id), 0, 0, 480, 320);
        root.common.touchable = 0;
        root.common.automatonGraph = kConditionGraph + id;
        files.push_back(hudtest::hudResource(kConditionHud + id, root));
    }
    return files;
}

class ScriptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frames.write(scriptFiles())) << frames.root.error();
        ResetMenuGlobals();
        g_nScreenState = 0;
        g_isResetHightligh = false;
        previousPlay = Gameplay::s_instance;
        Gameplay::s_instance = &play;
        play.SetWorld(&world);
        previousSound = SoundManager::s_instance;
        SoundManager::s_instance = &sound;

        hero = new MainCharacter(11, nullptr, world, 0);
        world.GetGameObjectManager()->Add(hero);
        world.SetMainCharacter(hero);
        hero->SetAbilityMask(2);
        hero->SetMCStatus(2);
        hero->LoadBehaviourGraph(kHeroGraph);
        ASSERT_NE(hero->GetAutomat(), nullptr);
        ASSERT_EQ(hero->GetAutomat()->GetStateCount(), 9);

        facade = std::make_unique<Hud>();
        facade->Load();
        ASSERT_NE(facade->GetEngine(), nullptr);
        frames.drive(*facade);
        probe = frames.find("probe");
        ASSERT_NE(probe, nullptr);
        ASSERT_NE(probe->GetAutomat(), nullptr);
        state = probe->GetAutomat()->GetCurrentState();
        ASSERT_NE(state, nullptr) << "the probe's automaton is entered by Init";
        log.clear();
    }
    void TearDown() override
    {
        facade.reset();
        Gameplay::s_instance = previousPlay;
        SoundManager::s_instance = previousSound;
        ResetMenuGlobals();
        g_nScreenState = 0;
        g_isResetHightligh = false;
    }

    // The hero in a behaviour state of kHeroStates (the automaton entered, then sent there).
    void heroIn(int index)
    {
        StateAutomat& automat = *hero->GetAutomat();
        if (!automat.IsEntered())
            automat.Enter(true);
        automat.RequestTransitionTo(index);
        automat.Update(0);
        ASSERT_EQ(hero->GetBehaviourStateType(), kHeroStates[index].type);
    }
    void heroWithoutState()
    {
        hero->GetAutomat()->Exit();
        ASSERT_EQ(hero->GetBehaviourStateType(), -1);
    }

    int check(HudWidget& widget, int id) { return widget.SA_CheckCondition(*state, id, 0, 0); }
    int check(int id) { return check(*probe, id); }

    std::string topName() const
    {
        HudWidget* top = facade->GetEngine()->GetRoot();
        return top && top->GetName() ? top->GetName() : "";
    }

    hudtest::HudFrames frames;
    testsupport::LogCapture log;
    Gameplay play;
    WorldManager world;
    MenuState menu;
    RecordingSound sound;
    MainCharacter* hero = nullptr;
    std::unique_ptr<Hud> facade;
    HudWidget* probe = nullptr;
    const StateAutomat::State* state = nullptr;

private:
    Gameplay* previousPlay = nullptr;
    SoundManager* previousSound = nullptr;
};

}  // namespace scripttest
