// The facade tests' data root: kit HUD trees at the ids the facade pushes, the in-game HUD with
// every named button, a hero in a world of a gameplay state. One per test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "databuild/HudRes.h"
#include "databuild/StateGraph.h"
#include "game/testsupport/LevelFixture.h"
#include "gameplay/Gameplay.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/MainCharacter.h"
#include "menus/Hud/Hud.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudWidget.h"

namespace hudfacadetest {

// The in-game HUD's resource in these tests (listed by 4021).
constexpr int kInGameHud = 4040;
// A menu of no facade operation (the help viewer pushed over the system menu).
constexpr int kHelpViewer = 5001;
// The hero's behaviour states: graph resource and state types by index.
constexpr int kHeroGraph = 5003;
constexpr int kHeroStateTypes[] = {10, 12, 13, 23};
// A menu of two buttons: one pops the menu from its own script (instruction 183, then 182 of
// the viewer), one pushes the viewer and the in-game menu (182 twice).
constexpr int kSelfPoppingMenu = 5002;

inline databuild::HudNode node(const std::string& name, int id,
                               std::vector<databuild::HudNode> children = {})
{
    databuild::HudNode result;
    result.common.name = name;
    result.common.id = id;
    result.children = std::move(children);
    return result;
}

// A button of 40 x 40 units centred at (x, y).
inline databuild::HudNode button(const std::string& name, int id, int x, int y)
{
    databuild::HudNode result = node(name, id);
    result.common.x = x;
    result.common.y = y;
    result.common.width = 40;
    result.common.height = 40;
    return result;
}

inline std::vector<uint8_t> tree(const databuild::HudNode& root)
{
    databuild::HudResource resource;
    resource.root = root;
    return databuild::writeHudResource(resource);
}

// The weapon buttons' anims (default, press), distinct so that a copied pair shows its source.
struct WeaponLook {
    const char* name;
    int defaultAnim, pressAnim;
};
constexpr WeaponLook kWeaponLooks[] = {
    {"button_sword", 10, 11},
    {"button_ironFist", 12, 13},
    {"button_ironEagle", 14, 15},
    {"button_ironChain", 16, 17},
};

// Every named button of the in-game HUD; ids from 1 in this order.
inline const std::vector<std::string>& inGameButtons()
{
    static const std::vector<std::string> names = {
        "button_action",    "button_attack",       "button_pickUpBomb",   "button_pushBox",
        "button_talkToNPC", "button_openTreasure", "button_rotateMirror", "button_defense",
        "button_block",     "button_switchWeapon", "button_sword",        "button_ironEagle",
        "button_ironFist",  "button_ironChain",    "target_cross",        "button_toIGM",
    };
    return names;
}

inline databuild::HudNode inGameTree()
{
    databuild::HudNode root = node("HUD_InGame", 100);
    int id = 1;
    for (const std::string& name : inGameButtons()) {
        databuild::HudNode button = node(name, id++);
        for (const WeaponLook& look : kWeaponLooks)
            if (name == look.name) {
                button.common.defaultAnim = look.defaultAnim;
                button.common.pressAnim = look.pressAnim;
            }
        root.children.push_back(button);
    }
    return root;
}

inline databuild::StateGraph heroGraph()
{
    databuild::StateGraph graph;
    for (const int type : kHeroStateTypes) {
        databuild::GraphState state;
        state.type = type;
        state.name = "state_" + std::to_string(type);
        graph.states.push_back(state);
    }
    return graph;
}

inline std::vector<databuild::RootFile> hudFiles()
{
    using gameplaytest::resource;
    databuild::HudNode selfPopping =
        node("SelfPopping", 300, {node("button_close", 301), node("button_open", 302)});
    selfPopping.children[0].common.scriptIds = {183, 182};
    selfPopping.children[0].common.scriptParameters = {0, kHelpViewer};
    selfPopping.children[1].common.scriptIds = {182, 182};
    selfPopping.children[1].common.scriptParameters = {kHelpViewer, Hud::RES_IGM};
    return {
        resource(Hud::RES_HUD_LIST_INGAME, databuild::writeHudList({kInGameHud})),
        resource(kInGameHud, tree(inGameTree())),
        resource(Hud::RES_SYS_IGM, tree(node("SysIGM", 200))),
        resource(Hud::RES_IGM, tree(node("IGM", 201))),
        resource(Hud::RES_SHOP, tree(node("Shop", 202))),
        resource(Hud::RES_QUESTION, tree(node("QuestionMenu", 203, {node("Question", 204)}))),
        resource(Hud::RES_TROPHY_MESSAGE, tree(node("TrophyMessage", 205))),
        resource(Hud::RES_GAME_OVER,
                 tree(node("GameOver", 206,
                           {node("GameOver_Title", 207), button("igm_BackToMM", 208, 100, 100),
                            button("igm_BackToLastCP", 209, 300, 100)}))),
        resource(Hud::RES_CUTSCENE, tree(node("CutScene", 210, {node("HUD_CutScene", 211)}))),
        resource(kHelpViewer, tree(node("HelpViewer", 212))),
        resource(Hud::RES_MINI_GAME_OVER,
                 tree(node("MiniGameOver", 217, {node("MiniGameOver_Title", 218)}))),
        resource(Hud::RES_INFO_DIALOG,
                 tree(node("InfoDialog", 213, {node("button_HintGroup", 214)}))),
        resource(Hud::RES_TUTORIAL_DIALOG,
                 tree(node("TutorialDialog", 215, {node("button_TutorialHintGroup", 216)}))),
        resource(kSelfPoppingMenu, tree(selfPopping)),
        resource(kHeroGraph, databuild::writeStateGraph(heroGraph())),
    };
}

// A data root of the HUD files, a gameplay state whose world has a living hero, and a facade
// that has loaded the in-game HUD.
class HudFacade : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.writeOnly(hudFiles())) << root.error();
        Gameplay::s_instance = &play;
        play.SetWorld(&world);
        hero.SetHP(10);
        world.SetMainCharacter(&hero);
        hud.Load();
        ASSERT_NE(hud.GetEngine(), nullptr);
        ASSERT_EQ(hud.GetEngine()->Size(), 1);
    }
    void TearDown() override
    {
        world.SetMainCharacter(nullptr);
        play.SetWorld(nullptr);
        Gameplay::s_instance = nullptr;
    }

    HudWidget* named(const char* name) const { return hud.GetEngine()->FindWidgetByName(name); }
    HudWidget* inGame(const std::string& name) const
    {
        return hud.GetInGameRoot() ? hud.GetInGameRoot()->FindWidgetByName(name.c_str()) : nullptr;
    }
    std::string top() const
    {
        const HudWidget* root = hud.GetEngine()->GetRoot();
        return root && root->GetName() ? root->GetName() : "";
    }

    gameplaytest::LevelRoot root;
    Gameplay play;
    WorldManager world;
    MainCharacter hero{11, nullptr, world, 0};
    Hud hud;
};

}  // namespace hudfacadetest
