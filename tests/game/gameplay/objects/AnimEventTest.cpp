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
#include "game/testsupport/Game2DTestSupport.h"
#include "game/testsupport/GameObjectWithId.h"
#include "gameplay/CameraManager.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/Character.h"
#include "gameplay/objects/MainCharacter.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using Calls = std::vector<std::string>;

// Every effect number n plays sound 10000 + n while a test runs.
constexpr int kSoundBase = 10000;

// What the recorder writes down when the effect plays in 2D: flat(18) is "2D 10018". The base
// tells sounds taken from the table apart from numbers fixed in the code, such as 2262.
std::string flat(int effect)
{
    return "2D " + std::to_string(kSoundBase + effect);
}

// The effect table is static and so shared by the whole test program. Each test swaps in its own
// numbers and must put the old ones back, or later tests would look up sounds from 10000 upwards.
class AnimEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied before the loop overwrites the table. The copy serves the restore in TearDown and
        // is also what TheGameSoundTableKnowsItsRows inspects.
        std::copy(std::begin(GameObject::s_sounds), std::end(GameObject::s_sounds), m_saved);
        for (int n = 0; n < GameObject::kSoundCount; ++n)
            GameObject::s_sounds[n] = kSoundBase + n;
        GameObject::initSFXRandomList();
        // A fixed seed before each test makes draws from the drand48 family repeat from run to
        // run.
        srand48(5);
    }
    void TearDown() override
    {
        std::copy(std::begin(m_saved), std::end(m_saved), GameObject::s_sounds);
        // A test's hero is a local of the test body and already destroyed here, so the world must
        // not keep its pointer.
        world.SetMainCharacter(nullptr);
    }

    // Sends one event and returns only the calls it caused, in order, because the record is
    // emptied first. The result is a copy, so it outlives the next call.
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
    // The footsteps follow the abilities of the world's hero, not of the object that receives the
    // event. That is why the hero is set up here although the events go to the other object.
    gametest::WithId<MainCharacter> hero(world, 1, GameObject::kTypeHero);
    gametest::WithId<> object(world, 20);
    const struct {
        const char* event;
        bool high;
        // The expected calls in order. Numbers such as 2262 and 2632 stand without the base
        // because they do not come from the table.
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
    // The same object serves all rows, so what one row picked is still behind it in the next. The
    // second sfx_r1_5_5_5 therefore starts when 5 was the last effect drawn, and must still play
    // it.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.event) + (row.high ? " (high)" : ""));
        world.SetMainCharacter(&hero);
        // 7 and 3 differ only in the bit of value 4, and that bit alone turns sfx_f5 from effect
        // 18 into 26.
        hero.SetAbilityMask(row.high ? 7 : 3);
        EXPECT_EQ(play(object, row.event), row.calls);
    }
    // Without a hero the footsteps are the low ones.
    world.SetMainCharacter(nullptr);
    // With a high hero this event would give effect 26, as in the table above.
    EXPECT_EQ(play(object, "sfx_f5"), Calls{flat(18)});
    // Nothing is compared here: the line passes if the call with a null name returns.
    object.OnAnimEvent(nullptr);
}

TEST_F(AnimEvents, ShakeShakesTheGameCameraWithItsDefaults)
{
    gametest::WithId<> object(world, 20);
    // Drops whatever was recorded before, so the comparison below sees only what the event caused.
    world.GetCameraManager()->ClearCalls();
    EXPECT_EQ(play(object, "shake"), Calls{"2D 2262"});
    EXPECT_EQ(world.GetCameraManager()->GetCalls(),
              std::vector<std::string>{"ShakeCamera 200 200 10"});
    // No time passes between the event and this check, so the full 200 is still left.
    EXPECT_EQ(world.GetCameraManager()->GetShakeTimeLeft(), 200);
    // Other events leave the camera alone.
    world.GetCameraManager()->ClearCalls();
    // One letter too many: the name has to match as a whole, not just by its beginning.
    play(object, "shakes");
    play(object, "sfx_1");
    EXPECT_TRUE(world.GetCameraManager()->GetCalls().empty());
}

TEST_F(AnimEvents, EntriesWithoutSoundPlayNothing)
{
    // An entry of -1 means that the effect has no sound, so every lookup now comes back empty.
    std::fill(std::begin(GameObject::s_sounds), std::end(GameObject::s_sounds), -1);
    gametest::WithId<> object(world, 20);
    for (const char* event : {"sfx_0", "sfx_1", "sfx_f5", "sfx_r1_3_4"})
        EXPECT_EQ(play(object, event), Calls{}) << event;
    // The loop is not looked up in the table and still starts. Only the step that would follow it,
    // effect 11 or 12, is missing.
    EXPECT_EQ(play(object, "sfx_f1"), Calls{"loop 2632"});
}

// Reads the saved copy, since SetUp has already overwritten the live table with the test's
// numbers.
TEST_F(AnimEvents, TheGameSoundTableKnowsItsRows)
{
    // The rows known to the code; the rest of the 781 are the data's.
    EXPECT_EQ(m_saved[0], -1);
    EXPECT_EQ(m_saved[1], 2449);
    EXPECT_EQ(m_saved[11], 2453);
    EXPECT_EQ(m_saved[12], 2634);
    EXPECT_EQ(m_saved[14], 2425);
    EXPECT_EQ(m_saved[780], -1);
    // Four rows carry a sound, namely 1, 11, 12 and 14, which leaves 777 entries of -1.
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
        // True where a pick may not equal the one before it. Where it is false a repeat is
        // allowed, so it is not checked: sfx_r1 lists avoid repeats, sfx_r0 lists do not.
        bool neverTwice;
    } rows[] = {
        {"sfx_f2", false, {15, 16, 17}, false},    {"sfx_f3", true, {23, 24, 25}, false},
        {"sfx_f4", false, {15, 16, 17}, false},    {"sfx_f6", false, {15, 17}, true},
        {"sfx_f6", true, {23, 25}, true},          {"sfx_r1_3_4_5", false, {3, 4, 5}, true},
        {"sfx_r0_t100_6_7", false, {6, 7}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        // As with 7 and 3 above, 15 has the bit of value 4 and 2 lacks it.
        hero.SetAbilityMask(row.high ? 15 : 2);
        // Empty at first, so the first of the 20 draws has nothing to differ from.
        std::string last;
        for (int i = 0; i < 20; ++i) {
            const Calls calls = play(object, row.event);
            // Has to stop the test on a wrong count, because calls[0] is read next.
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
    // The list holds one effect, so each event adds 1 when the gate lets it through and 0 when it
    // does not.
    for (int i = 0; i < 1000; ++i)
        played += int(play(object, "sfx_r0_t30_1").size());
    // 30 % of the draws, give or take what 1000 draws may stray.
    EXPECT_GT(played, 240);
    // About 300 are expected with a standard deviation near 14.5 (the root of 1000 x 0.3 x 0.7),
    // so the limits lie some four deviations away on either side.
    EXPECT_LT(played, 360);
}

// A world on a null-driver screen whose scene has an active camera at the origin.
class AnimEventsNearTheCamera : public AnimEvents {
protected:
    void SetUp() override
    {
        AnimEvents::SetUp();
        ASSERT_TRUE(screen.ready()) << screen.error();
        talvek::scene::CSceneManager* scenes = screen.device().getSceneManager();
        camera = testsupport::adopt(
            new talvek::scene::CCameraSceneNode(-1, {0, 0, 0}, {0, 0, 100}, false));
        scenes->getRootSceneNode()->addChild(camera.get());
        scenes->setActiveCamera(camera.get());
        // No frame runs in these tests, so the camera's absolute position is worked out by hand.
        camera->updateAbsolutePosition(true);
        // The inherited world is a base member and so is constructed before the screen. This one
        // is made once the screen is ready, and the assertion checks that it uses the scene
        // holding the camera.
        chapter = std::make_unique<WorldManager>();
        ASSERT_EQ(chapter->GetSceneManager(), scenes);
    }
    void TearDown() override
    {
        if (chapter)
            chapter->SetMainCharacter(nullptr);
        chapter.reset();
        camera->remove();
        AnimEvents::TearDown();
    }

    game2dtest::Screen screen{800, 480, game2dtest::Driver::Null};
    boost::intrusive_ptr<talvek::scene::CCameraSceneNode> camera;
    std::unique_ptr<WorldManager> chapter;
};

// The recorder's text for a 3D sound. %g drops needless zeros, so spatial(27, 100, 0, 0) is "3D
// 10027 at 100 0 0".
std::string spatial(int effect, float x, float y, float z)
{
    return "3D " + std::to_string(kSoundBase + effect) +
           objecttest::format(" at %g %g %g", x, y, z);
}

TEST_F(AnimEventsNearTheCamera, OtherEffectsPlayWhereTheObjectIsWhenTheCameraIsNear)
{
    gametest::WithId<MainCharacter> hero(*chapter, 1, GameObject::kTypeHero);
    const struct {
        const char* what;
        int id;
        // The camera is at the origin and y and z stay 0, so x is also the distance. The limit is
        // inclusive: 8000 still plays and 8001 does not.
        float x;
        const char* event;
        bool high;
        Calls calls;
    } rows[] = {
        {"a 3D effect", 20, 100, "sfx_27", false, {spatial(27, 100, 0, 0)}},
        {"between the flat ranges", 20, 100, "sfx_102", false, {spatial(102, 100, 0, 0)}},
        {"past them", 20, 100, "sfx_780", false, {spatial(780, 100, 0, 0)}},
        {"at 8000 units", 20, 8000, "sfx_27", false, {spatial(27, 8000, 0, 0)}},
        {"too far from the camera", 20, 8001, "sfx_27", false, {}},
        {"flat effects play however far", 20, 90000, "sfx_14", false, {flat(14)}},
        {"the river of object 5049", 5049, 100, "sfx_88", false, {"2D 2592"}},
        {"the river of object 5050", 5050, 100, "sfx_88", false, {"2D 2592"}},
        {"the river far away", 5050, 9000, "sfx_88", false, {}},
        {"effect 88 of other objects", 20, 9000, "sfx_88", false, {flat(88)}},
        {"the high last step", 20, 100, "sfx_f8", true, {"stop 2632 0.1", spatial(131, 100, 0, 0)}},
        {"the low swim steps", 20, 100, "sfx_f7", false, {spatial(153, 100, 0, 0)}},
        {"a random list of one", 20, 100, "sfx_r1_700", false, {spatial(700, 100, 0, 0)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        chapter->SetMainCharacter(&hero);
        hero.SetAbilityMask(row.high ? 7 : 2);
        // Made anew for each row because the id matters: for 5049 and 5050, sfx_88 plays sound
        // 2592 and falls silent far away, while for object 20 it is an ordinary flat effect.
        gametest::WithId<> object(*chapter, row.id);
        object.ForceSetPosition({row.x, 0, 0});
        Calls calls = play(object, row.event);
        // sfx_f7 picks effect 153 or 154 at random. A 154 is rewritten as 153 so that the row can
        // name a single result; the emptiness test comes first because back() needs an element.
        if (std::string(row.event) == "sfx_f7" && !calls.empty() &&
            calls.back() == spatial(154, 100, 0, 0))
            calls.back() = spatial(153, 100, 0, 0);  // either swim step
        EXPECT_EQ(calls, row.calls);
    }
    // Without a camera nothing plays in 3D.
    screen.device().getSceneManager()->setActiveCamera(nullptr);
    gametest::WithId<> object(*chapter, 20);
    EXPECT_EQ(play(object, "sfx_27"), Calls{});
}

TEST_F(AnimEventsNearTheCamera, ADyingCharacterUsesTheDyingVoices)
{
    gametest::WithId<Character> character(*chapter, 30, 10);
    character.ForceSetPosition({10, 0, 0});
    const struct {
        const char* event;
        // The effects allowed once the hit points are 0. Rows 577 and 591 show where the
        // replacement ends: 576 and 592 beside them are swapped for dying voices, but these two
        // stay as they are.
        std::vector<int> dying;
    } rows[] = {
        {"sfx_r0_573", {584, 585, 586, 587}},
        {"sfx_r0_576", {584, 585, 586, 587}},
        {"sfx_r0_592", {599, 600}},
        {"sfx_r0_595", {599, 600}},
        {"sfx_r0_564", {570, 571, 572}},
        {"sfx_r0_566", {570, 571, 572}},
        {"sfx_r0_522", {525, 526, 527}},
        {"sfx_r0_524", {525, 526, 527}},
        {"sfx_r0_703", {525, 526, 527}},
        {"sfx_r0_577", {577}},
        {"sfx_r0_591", {591}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        // The previous row left the character at 0 hit points, so it has to be revived before its
        // living voice is checked.
        character.SetHP(1);
        // "sfx_r0_" is seven characters long, so "sfx_r0_573" leaves "573", the one effect in the
        // list.
        const std::string alive = std::string(row.event).substr(7);
        EXPECT_EQ(play(character, row.event), Calls{spatial(std::stoi(alive), 10, 0, 0)});
        character.SetHP(0);
        std::string last;
        for (int i = 0; i < 12; ++i) {
            const Calls calls = play(character, row.event);
            ASSERT_EQ(calls.size(), 1u);
            const bool dying = std::any_of(row.dying.begin(), row.dying.end(),
                                           [&](int e) { return calls[0] == spatial(e, 10, 0, 0); });
            EXPECT_TRUE(dying) << calls[0];
            // The dying voice is picked in mode 1: never the same twice running.
            if (row.dying.size() > 1) {
                // Holds although the event itself asks for mode 0. Lists of one are excluded, as
                // they can only repeat.
                EXPECT_NE(calls[0], last);
            }
            last = calls[0];
        }
    }
    // A plain object has no hit points: it never dies.
    gametest::WithId<> plain(*chapter, 31);
    plain.ForceSetPosition({10, 0, 0});
    // Effect 573 stays 573 here, while the character at 0 hit points turned it into one of 584 to
    // 587.
    EXPECT_EQ(play(plain, "sfx_r0_573"), Calls{spatial(573, 10, 0, 0)});
}

}  // namespace
