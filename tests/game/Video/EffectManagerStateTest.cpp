// The effect manager's state stack, fades and waiting fades against effect_state_model.py (the
// rules in plain Python): named sequences of the cases that matter and generated ones, each
// operation's resulting stack, current state, night proxy, waiting fade and flicker frames
// compared word for word; and the stack's rules as a table.
#include "Video/EffectManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Video/FlickerImageEffectProxy.h"
#include "Video/NightEffectProxy.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/WorldManager.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Tools.h"

namespace {

constexpr const char* kModel = "game/Video/effect_state_model.py";

// The gameplay instance with or without a world while it lives.
class ScopedGameplay {
public:
    explicit ScopedGameplay(bool world) : m_previous(Gameplay::s_instance)
    {
        Gameplay::s_instance = &m_play;
        if (world)
            m_play.SetWorld(&m_world);
    }
    ~ScopedGameplay() { Gameplay::s_instance = m_previous; }
    ScopedGameplay(const ScopedGameplay&) = delete;
    ScopedGameplay& operator=(const ScopedGameplay&) = delete;

    Gameplay& play() { return m_play; }

private:
    Gameplay* m_previous;
    Gameplay m_play;
    WorldManager m_world;
};

int fadeDuration(float seconds)
{
    if (!(seconds > 0))
        return 0;
    const double ms = double(seconds) * 1000.0;
    return ms >= 2147483647.0 ? 2147483647 : int(ms);
}

// The state as the model writes it.
std::string word(const EffectManager& manager)
{
    std::string stack;
    for (const EFFECTSTATE state : manager.getStateStack())
        stack += (stack.empty() ? "" : ".") + std::to_string(state);
    const NightEffectProxy& n = *manager.GetNightProxy();
    const FlickerImageEffectProxy& f = *manager.GetFlickerProxy();
    char text[256];
    std::snprintf(text, sizeof text, "%s:%d:%d,%d,%d,%d,%d,%d:%d,%d:%d,%d", stack.c_str(),
                  manager.getCurrentState(), n.GetMode(), n.GetDuration(), n.GetElapsed(),
                  int(n.GetAutoPop()), n.GetAlpha(), int(n.GetVisibleObjects().size()),
                  manager.GetPendingFadeMode(), fadeDuration(manager.GetPendingFadeSeconds()),
                  f.GetFramesShown(), f.GetFramesToShow());
    return text;
}

// Runs a case line of the model on a new manager; one word a op.
std::vector<std::string> run(const std::string& line)
{
    std::istringstream in(line);
    std::string world;
    in >> world;
    ScopedGameplay gameplay(world == "1");
    EffectManager manager(nullptr);
    std::vector<std::string> words;
    for (std::string op; in >> op;) {
        const std::string arg = op.substr(1);
        switch (op[0]) {
        case 'P':
            manager.pushState(EFFECTSTATE(std::stoi(arg)));
            break;
        case 'O':
            manager.popState();
            break;
        case 'S':
            manager.switchState(EFFECTSTATE(std::stoi(arg)));
            break;
        case 'R':
            manager.Reset();
            break;
        case 'I':
            manager.setScreenFadeIn(std::stof(arg));
            break;
        case 'F':
            manager.setScreenFadeOut(std::stof(arg));
            break;
        case 'T':
            manager.setScreenFadeOutTwo(std::stof(arg));
            break;
        case 'V':
            manager.setVisibleObject(std::stoi(arg));
            break;
        case 'C':
            manager.SetFlickerImageEffect(-1, std::stoi(arg));
            break;
        case 'D':
            manager.render();
            break;
        case 'U':
            manager.update(std::stoi(arg));
            break;
        default:
            ADD_FAILURE() << "op " << op;
            return words;
        }
        words.push_back(word(manager));
    }
    return words;
}

void expectModel(const std::vector<std::string>& cases)
{
    const std::vector<std::vector<std::string>> answers = testsupport::modelAnswers(kModel, cases);
    ASSERT_EQ(answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::vector<std::string> ours = run(cases[i]);
        ASSERT_EQ(ours.size(), answers[i].size()) << cases[i];
        for (std::size_t k = 0; k < ours.size(); ++k)
            ASSERT_EQ(ours[k], answers[i][k]) << cases[i] << "\nafter op " << k + 1;
    }
}

TEST(EffectManagerModel, TheInstanceIsMadeOnFirstUseWithState0AndNoFadeWaiting)
{
    EffectManager* first = EffectManager::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(EffectManager::GetInstance(), first);
    EXPECT_EQ(first->getStateStack(), std::vector<EFFECTSTATE>{EFFECTSTATE_DEFAULT});
    EXPECT_EQ(first->getCurrentState(), EFFECTSTATE_DEFAULT);
    EXPECT_EQ(first->GetPendingFadeMode(), EffectManager::kNoPendingFade);
    first->pushState(EFFECTSTATE_SHOW_ITEM);
    EffectManager::DestroyInstance();
    EffectManager::DestroyInstance();
    EffectManager* second = EffectManager::GetInstance();
    EXPECT_EQ(second->getStateStack(), std::vector<EFFECTSTATE>{EFFECTSTATE_DEFAULT});
    EffectManager::DestroyInstance();
}

TEST(EffectManagerModel, NamedSequencesFollowTheModel)
{
    const testsupport::LogCapture log;
    expectModel({
        // A fade from black over 3 s: 255 down to 0, then popped once its time has passed.
        "1 F3 U1000 U1000 U1000 U16 U16",
        // A fade to black over 3 s reaches 255 and stays, never popped.
        "1 I3 U1000 U1000 U1000 U16 U16",
        // An instant fade from black: alpha 0 at the next update, popped after that.
        "1 F0 U16 U16 U16",
        // NaN and negative times fade at once too.
        "1 Fnan U16 U16",
        "1 F-2 U16 U16",
        "1 Inan U16",
        // A fade from black asked for while one shows waits until that one's time has passed,
        // then starts at 255.
        "1 I1 U500 F2 U500 U16 U16 U1000 U1000 U16",
        // A waiting fade is replaced by the next one asked for.
        "1 I1 F2 I3 U1016 U16 U16",
        // The emerging fade never waits and never pops.
        "1 I1 U100 T0.5 U250 U250 U16 U16",
        // The in-game night is popped before a fade starts.
        "1 P5 I1 U16",
        "1 P5 F0.25 U300 U16",
        // Keeping objects visible: the night state current, pushed once.
        "1 V7 V8 P0 V9 O O",
        // Popping the last state does nothing; a state without a proxy keeps the current one.
        "1 O O",
        "1 P3 P7 O O O",
        "1 P2 S4 S1 O",
        // Switching reinits the current proxy: a fade in progress goes idle.
        "1 I2 U100 S0 U100",
        // A flicker of 3 frames: drawn in 3, popped during the update after the third.
        "1 C3 D U16 D U16 D U16 U16",
        // A flicker of no frames pops at the next update.
        "1 C0 U16",
        // Reset empties the stack to state 0.
        "1 P2 P4 P6 R U16",
        // Without a world nothing pops and no waiting fade starts.
        "0 F0 U16 U16 U16",
        "0 I1 F1 U2000 U16",
        "0 C1 D U16 U16",
        // Long fades: the duration stops at the largest int.
        "1 I3e9 U1000",
    });
}

TEST(EffectManagerModel, GeneratedSequencesFollowTheModel)
{
    const testsupport::LogCapture log;
    std::mt19937 random(20261228);
    const char* seconds[] = {"0", "0.25", "0.5", "0.7", "1", "2", "-1", "nan", "0.016"};
    const int states[] = {0, 1, 2, 3, 4, 5, 6, 7};
    const int steps[] = {0, 1, 16, 33, 250, 700, 1000, 3000};
    std::vector<std::string> cases;
    for (int c = 0; c < 300; ++c) {
        std::string line = random() % 5 == 0 ? "0" : "1";
        const int count = 5 + int(random() % 40);
        for (int k = 0; k < count; ++k) {
            const auto pick = [&](const auto& table) {
                return table[random() % (sizeof table / sizeof table[0])];
            };
            switch (random() % 13) {
            case 0:
                line += " P" + std::to_string(pick(states));
                break;
            case 1:
                line += " O";
                break;
            case 2:
                line += " S" + std::to_string(pick(states));
                break;
            case 3:
                line += random() % 4 == 0 ? " R" : " D";
                break;
            case 4:
                line += std::string(" I") + pick(seconds);
                break;
            case 5:
                line += std::string(" F") + pick(seconds);
                break;
            case 6:
                line += std::string(" T") + pick(seconds);
                break;
            case 7:
                line += " V" + std::to_string(random() % 10);
                break;
            case 8:
                line += " C" + std::to_string(random() % 4);
                break;
            default:
                line += " U" + std::to_string(pick(steps));
                break;
            }
        }
        cases.push_back(line);
    }
    expectModel(cases);
}

}  // namespace
