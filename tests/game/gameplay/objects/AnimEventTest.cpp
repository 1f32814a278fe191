// The sounds of animation events, row by row, against a sound manager that writes down what it
// is asked: "shake", plain effect numbers (2D ones; 3D ones only near the camera), footsteps with
// and without the hero's high abilities, random lists with their percentage gate and the dying
// voices, and the bad names that must play nothing (and end).
#include "gameplay/objects/GameObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/gameplay/objects/ObjectTestSupport.h"
#include "game/testsupport/GameObjectWithId.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/Character.h"
#include "gameplay/objects/MainCharacter.h"

namespace {

using Calls = std::vector<std::string>;

// Every effect number n plays sound 10000 + n while a test runs.
constexpr int kSoundBase = 10000;

std::string flat(int effect)
{
    return "2D " + std::to_string(kSoundBase + effect);
}

class AnimEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::copy(std::begin(GameObject::s_sounds), std::end(GameObject::s_sounds), m_saved);
        for (int n = 0; n < GameObject::kSoundCount; ++n)
            GameObject::s_sounds[n] = kSoundBase + n;
        GameObject::initSFXRandomList();
        srand48(5);
    }
    void TearDown() override
    {
        std::copy(std::begin(m_saved), std::end(m_saved), GameObject::s_sounds);
        world.SetMainCharacter(nullptr);
    }

    Calls play(GameObject& object, const char* event)
    {
        sounds.calls.clear();
        object.OnAnimEvent(event);
        return sounds.calls;
    }

    WorldManager world;
    objecttest::SoundRecorder sounds;
    // The game's own table, put back after the test.
    int m_saved[GameObject::kSoundCount];
};

TEST_F(AnimEvents, TableOfFixedRows)
{
    gametest::WithId<MainCharacter> hero(world, 1, GameObject::kTypeHero);
    gametest::WithId<> object(world, 20);
    const struct {
        const char* event;
        bool high;
        Calls calls;
    } rows[] = {
        {"shake", false, {"2D 2262"}},
        {"sfx_1", false, {flat(1)}},
        {"sfx_26", false, {flat(26)}},
        {"sfx_103", false, {flat(103)}},
        {"sfx_127", false, {flat(127)}},
        {"sfx_73", false, {flat(73)}},
        {"sfx_77", false, {flat(77)}},
        {"sfx_210", false, {flat(210)}},
        {"sfx_211", false, {flat(211)}},
        {"sfx_410", false, {flat(410)}},
        {"sfx_414", false, {flat(414)}},
        {"sfx_88", false, {flat(88)}},
        {"sfx_f1", false, {"loop 2632", flat(11)}},
        {"sfx_f1", true, {"loop 2632", flat(12)}},
        {"sfx_f5", false, {flat(18)}},
        {"sfx_f5", true, {flat(26)}},
        {"sfx_f8", false, {"stop 2632 0.1", flat(0)}},
        // Bad names play nothing.
        {"sfx_f0", false, {}},
        {"sfx_f10", false, {}},
        {"sfx_f", false, {}},
        {"sfx_f99999999999", false, {}},
        {"sfx_781", false, {}},
        {"sfx_99999999999", false, {}},
        {"sfx_-1", false, {}},
        {"sfx_", false, {}},
        {"sfx_x", false, {}},
        {"sfx", false, {}},
        {"walk", false, {}},
        {"", false, {}},
        {"sfx_r", false, {}},
        {"sfx_r1", false, {}},
        {"sfx_rx_1", false, {}},
        {"sfx_r1_t", false, {}},
        {"sfx_r1_t0_3", false, {}},
        // A list of equal values can avoid nothing: it is drawn once and ends.
        {"sfx_r1_5_5_5", false, {flat(5)}},
        {"sfx_r1_5_5_5", false, {flat(5)}},
        {"sfx_r2_t100_4", false, {flat(4)}},
        {"sfx_r0_9_x_8", false, {flat(9)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.event) + (row.high ? " (high)" : ""));
        world.SetMainCharacter(&hero);
        hero.SetAbilityMask(row.high ? 7 : 3);
        EXPECT_EQ(play(object, row.event), row.calls);
    }
    // Without a hero the footsteps are the low ones.
    world.SetMainCharacter(nullptr);
    EXPECT_EQ(play(object, "sfx_f5"), Calls{flat(18)});
    object.OnAnimEvent(nullptr);
}

TEST_F(AnimEvents, EntriesWithoutSoundPlayNothing)
{
    std::fill(std::begin(GameObject::s_sounds), std::end(GameObject::s_sounds), -1);
    gametest::WithId<> object(world, 20);
    for (const char* event : {"sfx_0", "sfx_1", "sfx_f5", "sfx_r1_3_4"})
        EXPECT_EQ(play(object, event), Calls{}) << event;
    EXPECT_EQ(play(object, "sfx_f1"), Calls{"loop 2632"});
}

TEST_F(AnimEvents, TheGameSoundTableKnowsItsRows)
{
    // The rows known to the code; the rest of the 781 are the data's.
    EXPECT_EQ(m_saved[0], -1);
    EXPECT_EQ(m_saved[1], 2449);
    EXPECT_EQ(m_saved[11], 2453);
    EXPECT_EQ(m_saved[12], 2634);
    EXPECT_EQ(m_saved[14], 2425);
    EXPECT_EQ(m_saved[780], -1);
    EXPECT_EQ(std::count(std::begin(m_saved), std::end(m_saved), -1), 781 - 4);
}

TEST_F(AnimEvents, RandomFootstepsPickFromTheirSets)
{
    gametest::WithId<MainCharacter> hero(world, 1, GameObject::kTypeHero);
    gametest::WithId<> object(world, 20);
    world.SetMainCharacter(&hero);
    const struct {
        const char* event;
        bool high;
        std::vector<int> effects;
        bool neverTwice;
    } rows[] = {
        {"sfx_f2", false, {15, 16, 17}, false},    {"sfx_f3", true, {23, 24, 25}, false},
        {"sfx_f4", false, {15, 16, 17}, false},    {"sfx_f6", false, {15, 17}, true},
        {"sfx_f6", true, {23, 25}, true},          {"sfx_r1_3_4_5", false, {3, 4, 5}, true},
        {"sfx_r0_t100_6_7", false, {6, 7}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        hero.SetAbilityMask(row.high ? 15 : 2);
        std::string last;
        for (int i = 0; i < 20; ++i) {
            const Calls calls = play(object, row.event);
            ASSERT_EQ(calls.size(), 1u);
            const bool known = std::any_of(row.effects.begin(), row.effects.end(),
                                           [&](int e) { return calls[0] == flat(e); });
            EXPECT_TRUE(known) << calls[0];
            if (row.neverTwice) {
                EXPECT_NE(calls[0], last);
            }
            last = calls[0];
        }
    }
}

TEST_F(AnimEvents, APercentageGatesTheList)
{
    gametest::WithId<> object(world, 20);
    int played = 0;
    for (int i = 0; i < 1000; ++i)
        played += int(play(object, "sfx_r0_t30_1").size());
    // 30 % of the draws, give or take what 1000 draws may stray.
    EXPECT_GT(played, 240);
    EXPECT_LT(played, 360);
}

}  // namespace
