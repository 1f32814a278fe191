// SetHudByMC against set_hud_model.py, a table of its steps: for every case of the hero's weapon
// status, ability mask, carried object, behaviour state, riding and horse sprint, and of the
// bomb pick-up and attack buttons starting active or not, the buttons' visible and active flags
// and the anims the change-weapon, attack and block buttons take.
#include <sstream>
#include <string>
#include <vector>

#include "HudFacadeSupport.h"
#include "automat/StateAutomat.h"
#include "testsupport/Tools.h"

namespace hudfacadetest {
namespace {

// The buttons of the model's lines, in its order.
const char* const kModelButtons[] = {
    "button_action",    "button_attack",       "button_pickUpBomb",   "button_pushBox",
    "button_talkToNPC", "button_openTreasure", "button_rotateMirror", "button_defense",
    "button_block",     "button_switchWeapon", "button_sword",        "button_ironEagle",
    "button_ironFist",  "button_ironChain",    "target_cross",
};

// Runs SetHudByMC over a table of cases printed by a Python model and compares the outcome as
// text. modelCases() turns each line into one of these records: the hero's inputs, the two
// buttons' starting activity, and the expected flags and anims. For each case the test sets up the
// hero, moves its automat to the state, resets the buttons, calls SetHudByMC and reads the widgets
// back. One HUD and one hero serve all the cases, so the reset must come before every call. A last
// test covers a world without a main character.
struct ModelCase {
    int status, mask, carried, state, horse, sprint, bombActive, attackActive;
    std::string flags, anims;
};

std::vector<ModelCase> modelCases()
{
    const std::string out = testsupport::commandOutput(
        std::string(testsupport::kPython) + " " +
        testsupport::shellQuote(std::string(TEST_SOURCE_DIR) +
                                "/game/menus/Hud/facade/set_hud_model.py"));
    std::vector<ModelCase> cases;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find(" | ");
        // If the first separator is absent, first + 3 wraps round to 2 and this search is
        // harmless; the check below then skips the line.
        const size_t second = line.find(" | ", first + 3);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        ModelCase c;
        std::istringstream inputs(line.substr(0, first));
        // The order of the reads is the order of the script's columns, so the two must change
        // together.
        inputs >> c.status >> c.mask >> c.carried >> c.state >> c.horse >> c.sprint >>
            c.bombActive >> c.attackActive;
        // For "2 31 -1 -1 0 0 1 1 | 11 10 | 3 4" first is 18 and second is 26, so the flags start
        // at 21 and run for 26 - 18 - 3 = 5 characters.
        c.flags = line.substr(first + 3, second - first - 3);
        c.anims = line.substr(second + 3);
        cases.push_back(c);
    }
    return cases;
}

class HudFacadeSetHud : public HudFacade {
protected:
    void SetUp() override
    {
        // The base set-up runs first, since the lines below use its hero and look up widgets in
        // its HUD.
        HudFacade::SetUp();
        hero.LoadBehaviourGraph(kHeroGraph);
        ASSERT_NE(hero.GetAutomat(), nullptr);
        for (const char* name : kModelButtons) {
            HudWidget* widget = inGame(name);
            ASSERT_NE(widget, nullptr) << name;
            buttons.push_back(widget);
            // Pushed together with the widget, so anims[k] holds the original anims of buttons[k];
            // resetButtons() relies on the shared index.
            anims.push_back({widget->GetDefaultAnim(), widget->GetPressAnim()});
        }
    }

    // Brings the automat to a state given by type, where -1 means no state and exits it. A type
    // that is not in kHeroStateTypes requests nothing, which the caller's check of
    // GetBehaviourStateType() would catch.
    void heroIn(int stateType)
    {
        StateAutomat& automat = *hero.GetAutomat();
        if (stateType == -1) {
            automat.Exit();
            return;
        }
        if (!automat.IsEntered())
            automat.Enter(true);
        // Transitions are requested by index, so the type is first looked up in kHeroStateTypes,
        // whose order has to match the graph's states.
        for (int index = 0; index < int(std::size(kHeroStateTypes)); ++index)
            if (kHeroStateTypes[index] == stateType)
                automat.RequestTransitionTo(index);
        // The update after the request passes zero time, so the state is not advanced by any
        // elapsed time.
        automat.Update(0);
    }

    // Every button visible and active with its tree's anims, but for the two the case starts
    // inactive.
    void resetButtons(const ModelCase& c)
    {
        for (size_t k = 0; k < buttons.size(); ++k) {
            buttons[k]->ActiveAndShow();
            buttons[k]->SetDefaultAnim(anims[k].first);
            buttons[k]->SetPressAnim(anims[k].second);
        }
        // Has to follow the loop, because ActiveAndShow() there would make the button active
        // again.
        if (!c.bombActive)
            inGame("button_pickUpBomb")->DeActivate();
        if (!c.attackActive)
            inGame("button_attack")->DeActivate();
    }

    // Writes two digits per button, visible then active, in the order of kModelButtons: "10" is a
    // button shown but inactive. The text must match the model's spacing exactly, since the test
    // compares whole strings.
    std::string flagsNow() const
    {
        std::string flags;
        for (const HudWidget* button : buttons) {
            if (!flags.empty())
                flags += ' ';
            flags +=
                std::to_string(int(button->IsVisible())) + std::to_string(int(button->IsActive()));
        }
        return flags;
    }
    // Writes the default anim and then the press anim of three buttons, six numbers in all, in the
    // order the model prints them.
    std::string animsNow() const
    {
        std::string out;
        for (const char* name : {"button_switchWeapon", "button_attack", "button_block"}) {
            const HudWidget* button = inGame(name);
            if (!out.empty())
                out += ' ';
            out += std::to_string(button->GetDefaultAnim()) + " " +
                   std::to_string(button->GetPressAnim());
        }
        return out;
    }

    std::vector<HudWidget*> buttons;
    std::vector<std::pair<int, int>> anims;
};

TEST_F(HudFacadeSetHud, TheButtonsFollowTheHeroAsTheTableSays)
{
    const std::vector<ModelCase> cases = modelCases();
    // Stops the test if the script fails or lines are skipped in parsing; with an empty table the
    // loop would otherwise pass without checking anything.
    ASSERT_EQ(cases.size(), 2400u) << "the model's table";
    int failures = 0;
    for (const ModelCase& c : cases) {
        hero.SetMCStatus(c.status);
        hero.SetAbilityMask(c.mask);
        hero.SetCarriedObject(c.carried);
        hero.SetRiding(c.horse != 0);
        hero.SetHorseSprintAbility(c.sprint);
        heroIn(c.state);
        ASSERT_EQ(hero.GetBehaviourStateType(), c.state);
        // Reset comes after the hero is set up, so only SetHudByMC lies between the reset and the
        // reading of the buttons.
        resetButtons(c);
        hud.SetHudByMC();
        const std::string flags = flagsNow();
        const std::string anims = animsNow();
        if (flags != c.flags || anims != c.anims) {
            // The first few only: one wrong step fails hundreds of cases alike.
            if (++failures <= 5)
                ADD_FAILURE() << "status " << c.status << " mask " << c.mask << " carried "
                              << c.carried << " state " << c.state << " horse " << c.horse
                              << " sprint " << c.sprint << " bomb active " << c.bombActive
                              << " attack active " << c.attackActive << "\n  flags " << flags
                              << "\n  model " << c.flags << "\n  anims " << anims << "\n  model "
                              << c.anims;
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(HudFacadeSetHud, WithoutAHeroNothingChanges)
{
    world.SetMainCharacter(nullptr);
    // resetButtons() uses only the bomb and attack fields; both are 1, so every button starts
    // visible and active.
    const ModelCase all{2, 31, -1, -1, 0, 0, 1, 1, "", ""};
    resetButtons(all);
    const std::string before = flagsNow() + " / " + animsNow();
    hud.SetHudByMC();
    hud.ShowAcDeWeaponButton();
    EXPECT_EQ(flagsNow() + " / " + animsNow(), before);
    // Hiding needs no hero.
    hud.HideAcDeWeaponButton();
    // These were still visible in the comparison above, so it is the hide call that must have
    // changed them.
    for (const char* name :
         {"button_action", "button_defense", "button_switchWeapon", "target_cross"})
        EXPECT_FALSE(inGame(name)->IsVisible()) << name;
}

}  // namespace
}  // namespace hudfacadetest
