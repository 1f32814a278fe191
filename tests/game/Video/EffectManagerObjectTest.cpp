// The effect manager's effect objects on the null driver's scene, each the scene of its
// metatype's record: ghosts rising, drifting and homing to the hero with their amounts and the
// hero's count, batches carrying their amount on the first ghost, the hero's bonus items, village
// energy, hit and death effects, what waits without a hero or while paused, what goes with the
// world, and full slots.
#include "Video/EffectManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Audio/SoundManager.h"
#include "databuild/GameRecords.h"
#include "databuild/GameScenes.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "game/testsupport/GameObjectWithId.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/MainCharacter.h"
#include "gameplay/objects/SceneObject.h"
#include "talvek/scene/CSceneManager.h"

namespace {

using talvek::core::vector3d;
using V3 = vector3d<float>;

// The sounds started, "<id>" without place, "<id>@x,y,z" in 3D, each with its volume and pitch.
class SoundRecorder : public SoundManager {
public:
    // Builds one line per call so that tests compare whole lists of sounds. Coordinates are cut to
    // whole numbers, and the suffix with loop, gain, pitch and fade appears as soon as one of them
    // differs from its default. An expected "2328" therefore also proves that the sound had no
    // place and default settings. The last flag is not recorded.
    int PlayEx(int id, const V3* position, bool loop, float gain, float pitch, int fadeIn,
               bool) override
    {
        std::string line = std::to_string(id);
        if (position)
            line += "@" + std::to_string(int(position->X)) + "," +
                    std::to_string(int(position->Y)) + "," + std::to_string(int(position->Z));
        if (loop || gain != 1 || pitch != 1 || fadeIn != 0)
            line += " loop " + std::to_string(loop) + " gain " + std::to_string(gain) + " pitch " +
                    std::to_string(pitch) + " fade " + std::to_string(fadeIn);
        Played.push_back(line);
        return 1;
    }
    std::vector<std::string> Played;
};

// The effects' scenes: the ghosts' and the energy's metatypes have one each, a cube on a node
// named "m<metatype>" turning over the clip "move"; metatype kNodeless names no scene; every
// other metatype has the kit's animated scene, whose automatic clip plays at once.
constexpr int kNodeless = 999;
// The table holds records 0 to 999, so kNodeless is its last entry. Raising kNodeless without
// raising this count would leave it without a record.
constexpr int kMetatypes = 1000;
// Scene k of kOwnScenes gets the id 4300 + k: metatype 435 has scene 4300, metatype 432 has 4304.
constexpr int kOwnSceneId = 4300;
constexpr int kOwnScenes[] = {435, 429, 434, 433, 432};

// Makes a scene of one box whose rotation alone is animated. Since the clip never changes a
// position, the position checks in the tests see just what the manager does to the scene's node.
databuild::bdae::Document movingScene(const std::string& node)
{
    databuild::bdae::Document d = databuild::boxScene({{node, {0, 0, 0}, {5, 5, 5}}});
    databuild::bdae::Animation turn;
    turn.id = node + "-turn";
    // Two keys, at 0 and 1000, each with a quaternion of four floats: from no rotation to a half
    // turn about Y. The clip "move" spans both keys.
    turn.sources = {{databuild::layout::bdae::S32, 1, {0, 1000}},
                    {databuild::layout::bdae::Float, 4, {0, 0, 0, 1, 0, 1, 0, 0}}};
    turn.samplers = {{1, 0, 1, {-1, -1}}};
    turn.channels = {{node, databuild::layout::bdae::animation::kRotationChannel, 0, ""}};
    d.animations = {turn};
    d.clips = {{"move", 0, 1000}};
    return d;
}

// Adds the effects' scenes and the metatype table to the kit's files. Records are appended in
// counting order, so a record's index in the table is its metatype number; skipping one would
// shift those after it.
std::vector<databuild::RootFile> effectFiles()
{
    std::vector<databuild::RootFile> files = databuild::sceneObjectFiles();
    databuild::records::EntryList table;
    for (int metatype = 0; metatype < kMetatypes; ++metatype) {
        databuild::records::Basic record;
        record.header.type = 0;
        record.header.name = "Effect_" + std::to_string(metatype);
        record.meshRes = metatype == kNodeless ? -1 : databuild::kAnimSceneId;
        // Runs after the default mesh is set and overrides it for the five metatypes with a scene
        // of their own.
        for (size_t k = 0; k < std::size(kOwnScenes); ++k)
            if (kOwnScenes[k] == metatype)
                record.meshRes = kOwnSceneId + int(k);
        table.entries.push_back(record);
    }
    for (size_t k = 0; k < std::size(kOwnScenes); ++k)
        files.push_back(databuild::sceneFile(
            kOwnSceneId + int(k), "data/effects/m" + std::to_string(kOwnScenes[k]) + ".bdae",
            movingScene("m" + std::to_string(kOwnScenes[k]))));
    databuild::RootFile metatypes;
    metatypes.entry.dvdName = "data/level/metatypes.bin";
    metatypes.entry.id = WorldManager::kMetatypeResource;
    const std::vector<uint8_t> bytes = databuild::records::writeMetatypeTable(table);
    metatypes.content.assign(bytes.begin(), bytes.end());
    files.push_back(metatypes);
    return files;
}

// A world with a hero at the origin and the effects' metatypes, the manager on a null-driver
// screen.
class EffectManagerObjects : public ::testing::Test {
protected:
    // The screen is built first because it brings the files that LoadMetatypes reads. The current
    // Gameplay and SoundManager instances are saved before they are replaced, so that the
    // destructor can put them back for other tests.
    EffectManagerObjects()
        : screen(800, 480, game2dtest::Driver::Null, effectFiles()),
          hero(world, 1, GameObject::kTypeHero), previous(Gameplay::s_instance)
    {
        world.GetGameObjectManager()->LoadMetatypes(WorldManager::kMetatypeResource);
        world.SetMainCharacter(&hero);
        world.GetGameObjectManager()->Add(&hero);
        play.SetWorld(&world);
        Gameplay::s_instance = &play;
        previousSound = SoundManager::s_instance;
        SoundManager::s_instance = &sounds;
        manager = std::make_unique<EffectManager>(&screen.device());
    }
    ~EffectManagerObjects() override
    {
        // The manager goes first, while the screen, the world and the replaced instances are still
        // there for its effects to be taken down.
        manager.reset();
        // The list would delete what it holds: these objects are the fixture's.
        world.GetGameObjectManager()->Remove(&village);
        world.GetGameObjectManager()->Remove(&hero);
        SoundManager::s_instance = previousSound;
        Gameplay::s_instance = previous;
    }

    // The effects in the scene, in the order they were made: the names of their scenes' nodes
    // ("body" for the kit's animated scene).
    std::vector<std::string> made() const
    {
        std::vector<std::string> names;
        for (const auto& root :
             screen.device().getSceneManager()->getRootSceneNode()->getChildren())
            names.push_back(root.getChildren().empty() ? "" : root.getChildren().front().getName());
        return names;
    }

    // Counts the nodes directly under the scene's root. Comparing it with the slots shows whether
    // a freed effect also took its node out of the scene.
    std::size_t rootChildren() const
    {
        return screen.device().getSceneManager()->getRootSceneNode()->getChildren().size();
    }
    // Gives null for a slot that holds no object, so a test that is not sure of the slot has to
    // check before it uses the node.
    talvek::scene::ISceneNode* ghostNode(int slot) const
    {
        const SceneObject* object = manager->GetGhost(slot).object;
        return object ? object->GetSceneNode() : nullptr;
    }
    int liveGhosts() const
    {
        int n = 0;
        for (int i = 0; i < EffectManager::kGhostSlots; ++i)
            n += manager->GetGhost(i).state != EffectManager::Ghost::FREE;
        return n;
    }

    // Members are destroyed in reverse order, so the screen and the world outlive the characters,
    // and the screen's device outlives the manager that was given its pointer. Keep screen and
    // world ahead of what is built from them.
    game2dtest::Screen screen;
    WorldManager world;
    gametest::WithId<MainCharacter> hero;
    // A character of the world, not in it until a test adds it.
    gametest::WithId<Character> village{world, 30, 10};
    Gameplay play;
    Gameplay* previous;
    SoundRecorder sounds;
    SoundManager* previousSound = nullptr;
    std::unique_ptr<EffectManager> manager;
};

// Compares axis by axis within 0.001, which leaves room for float rounding in the moves.
void expectNear(const V3& a, const V3& b, const std::string& what)
{
    EXPECT_NEAR(a.X, b.X, 1e-3f) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-3f) << what;
    EXPECT_NEAR(a.Z, b.Z, 1e-3f) << what;
}

// Follows one ghost through its whole life by feeding update chosen times: 500 ms rising, 500 ms
// drifting, then homing until it is collected. The amount reaches the hero at the end, not when
// the ghost is made.
TEST_F(EffectManagerObjects, ASingleGhostRisesStraightDriftsThenHomesToTheHero)
{
    ASSERT_TRUE(screen.ready()) << screen.error();
    hero.ForceSetPosition({1000, 0, 0});
    manager->AddGhost({0, 10, 0}, 30, 0, 1, 1);
    ASSERT_EQ(made(), std::vector<std::string>{"m435"});
    // A reference to the slot, not a copy: later checks read the slot's current state, even after
    // the ghost has been freed.
    const EffectManager::Ghost& ghost = manager->GetGhost(0);
    EXPECT_EQ(ghost.state, EffectManager::Ghost::RISING);
    EXPECT_EQ(ghost.amountA, 30);
    EXPECT_EQ(ghost.moveDuration, 500);
    expectNear(ghost.direction, {0, 1, 0}, "straight up");
    EXPECT_TRUE(ghost.object->IsCurrentAnim("move"));
    EXPECT_TRUE(ghost.object->IsPlayingAnim("move"));
    EXPECT_EQ(ghostNode(0)->getParent(), screen.device().getSceneManager()->getRootSceneNode());

    // 499 ms and then 1 ms pin the end of rising to exactly 500 ms. The timer restarts from 0 for
    // the drift, and the first sound comes at that change, at the ghost's place.
    manager->update(499);
    EXPECT_EQ(ghost.state, EffectManager::Ghost::RISING);
    expectNear(ghostNode(0)->getPosition(), {0, 10, 0}, "rising does not move");
    EXPECT_TRUE(sounds.Played.empty());
    manager->update(1);
    EXPECT_EQ(ghost.state, EffectManager::Ghost::DRIFTING);
    EXPECT_EQ(ghost.timer, 0);
    EXPECT_TRUE(ghostNode(0)->isVisible());
    EXPECT_EQ(sounds.Played, std::vector<std::string>{"2329@0,10,0"});
    // 300 units a second along the direction while the move lasts.
    manager->update(100);
    expectNear(ghostNode(0)->getPosition(), {0, 40, 0}, "drifting 100 ms");
    // Brings the drift to 100 + 400 = 500 ms, its moveDuration. This update just changes the
    // state, so the height stays at 10 + 300 * 0.1 = 40.
    manager->update(400);
    EXPECT_EQ(ghost.state, EffectManager::Ghost::HOMING);
    expectNear(ghostNode(0)->getPosition(), {0, 40, 0}, "the move's end does not move");
    // 1800 units a second towards the hero.
    manager->update(100);
    // 100 ms at 1800 units a second is 180 units, laid along the line from (0, 40, 0) to the hero
    // at (1000, 0, 0).
    const V3 toHero = V3(1000, -40, 0) * (180.0f / V3(1000, -40, 0).getLength());
    expectNear(ghostNode(0)->getPosition(), V3(0, 40, 0) + toHero, "homing 100 ms");
    EXPECT_EQ(hero.GetGhosts(), 0);
    // About 821 units remain, at 180 an update: five updates bring the ghost onto the hero and a
    // sixth collects it. The limit of 20 keeps a ghost that never arrives from hanging the test.
    for (int frame = 0; frame < 20 && ghost.state != EffectManager::Ghost::FREE; ++frame)
        manager->update(100);
    EXPECT_EQ(ghost.state, EffectManager::Ghost::FREE);
    EXPECT_EQ(ghost.object, nullptr);
    EXPECT_EQ(hero.GetGhosts(), 30);
    EXPECT_EQ(hero.GetMoney(), 0);
    EXPECT_EQ(hero.GetCollectedGhosts(), 1);
    EXPECT_EQ(sounds.Played, (std::vector<std::string>{"2329@0,10,0", "2328"}));
    EXPECT_EQ(rootChildren(), 0u);
}

// Uses village energy because it starts out homing, so one update measures one step with no rising
// or drifting before it.
TEST_F(EffectManagerObjects,
       AHomingGhostMovesTheSmallerOfItsStepAndTheDistanceAndIsCollectedWithin50)
{
    ASSERT_TRUE(screen.ready()) << screen.error();
    struct Case {
        float distance;
        int ms;
        float left;  // distance after the update; -1: collected
    };
    // The distance is tested before the move. 60 at 20 ms steps 36 and leaves 24, although that is
    // within 50; 50 is collected at once; 50.5 at 1 ms steps 1.8 to 48.7. For 51 at 1000 ms the
    // step of 1800 is cut to 51, which puts the ghost on the hero but not yet collected.
    const Case cases[] = {{60, 20, 24},      {40, 20, -1},  {50, 20, -1},
                          {50.5f, 1, 48.7f}, {51, 1000, 0}, {3000, 0, 3000}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.distance) + " at " + std::to_string(c.ms);
        manager->Reset();
        hero.ForceSetPosition({0, 0, 0});
        world.GetGameObjectManager()->Add(&village);
        village.SetBeAttackPos({0, 0, c.distance});
        manager->AddVillageEnergy(EffectManager::VILLAGE_ENERGY_0, village.GetId());
        // The ghost took its start position when it was made and no longer needs the character.
        // Taking the village out here also lets the next case add it again.
        world.GetGameObjectManager()->Remove(&village);
        ASSERT_EQ(manager->GetGhost(0).state, EffectManager::Ghost::HOMING) << what;
        // The hero's count runs on through the cases, as Reset clears the manager and not the
        // hero, so each case compares with the count before its update.
        const int collected = hero.GetCollectedGhosts();
        manager->update(c.ms);
        if (c.left < 0) {
            EXPECT_EQ(manager->GetGhost(0).state, EffectManager::Ghost::FREE) << what;
            EXPECT_EQ(hero.GetCollectedGhosts(), collected + 1) << what;
        } else {
            ASSERT_NE(ghostNode(0), nullptr) << what;
            EXPECT_NEAR(ghostNode(0)->getPosition().getLength(), c.left, 1e-3f) << what;
            EXPECT_EQ(hero.GetCollectedGhosts(), collected) << what;
        }
    }
}

// Slots 0 to 4 hold the five ghosts of amount A and slots 5 and 6 the two of amount B, so indices
// 0 and 5 are the first of their kinds. The others carry 0, yet still count as collected ghosts.
TEST_F(EffectManagerObjects, ABatchCarriesItsAmountOnItsFirstGhostAndTheOthersHideWhileRising)
{
    ASSERT_TRUE(screen.ready()) << screen.error();
    hero.ForceSetPosition({0, 0, 400});
    manager->AddGhost({0, 0, 0}, 100, 7, 5, 2);
    EXPECT_EQ(made(),
              (std::vector<std::string>{"m435", "m435", "m435", "m435", "m435", "m429", "m429"}));
    EXPECT_EQ(liveGhosts(), 7);
    for (int i = 0; i < 7; ++i) {
        const EffectManager::Ghost& g = manager->GetGhost(i);
        EXPECT_EQ(g.amountA, i == 0 ? 100 : 0) << i;
        EXPECT_EQ(g.amountB, i == 5 ? 7 : 0) << i;
        // Several ghosts leave sideways, upwards, for 800 to 1399 ms.
        EXPECT_NEAR(g.direction.getLength(), 1, 1e-4f) << i;
        EXPECT_GE(g.direction.Y, 0) << i;
        EXPECT_GE(g.moveDuration, 800) << i;
        EXPECT_LT(g.moveDuration, 1400) << i;
    }
    manager->update(16);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ghostNode(i)->isVisible(), i == 0 || i == 5) << i;
    // 16 + 500 ms is past the 500 ms of rising, so the whole batch is drifting and visible.
    manager->update(500);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(ghostNode(i)->isVisible()) << i;
    // Only the ghosts with an amount sound, B before A.
    EXPECT_EQ(sounds.Played, (std::vector<std::string>{"2329@0,0,0", "2258@0,0,0"}));
    sounds.Played.clear();
    // Up to 5 seconds of updates, ample for a drift below 1.4 seconds and the flight to a hero 400
    // units from the start.
    for (int frame = 0; frame < 100 && liveGhosts() > 0; ++frame)
        manager->update(50);
    EXPECT_EQ(liveGhosts(), 0);
    // In the order the two arrive.
    std::sort(sounds.Played.begin(), sounds.Played.end());
    EXPECT_EQ(sounds.Played, (std::vector<std::string>{"2257", "2328"}));
    EXPECT_EQ(hero.GetGhosts(), 100);
    EXPECT_EQ(hero.GetMoney(), 7);
    EXPECT_EQ(hero.GetCollectedGhosts(), 7);
}

TEST_F(EffectManagerObjects, TheHerosBonusItemsRaiseTheAmounts)
{
    ASSERT_TRUE(screen.ready()) << screen.error();
    const ItemRecord bonus{10, 20, 50, 100};
    struct Case {
        int items;
        int a, b;
    };
    // Counts 5 to 8 use the record's first two percentages and 9 the last two; 4 and 10 lie
    // outside and add nothing. With 5 items, 40 + 10% is 44 and 30 + 20% is 36; with 9, 40 + 50%
    // and 30 + 100% are both 60.
    const Case cases[] = {{0, 40, 30}, {4, 40, 30}, {5, 44, 36},
                          {8, 44, 36}, {9, 60, 60}, {10, 40, 30}};
    for (const Case& c : cases) {
        manager->Reset();
        hero.GetInventory().SetItem(EffectManager::kBonusItemMetatype, c.items, bonus);
        manager->AddGhost({0, 0, 0}, 40, 30, 1, 1);
        EXPECT_EQ(manager->GetGhost(0).amountA, c.a) << c.items;
        EXPECT_EQ(manager->GetGhost(1).amountB, c.b) << c.items;
    }
    // Amounts that would pass the int range stop at its end.
    manager->Reset();
    // 2000000000 with 200% added would be 6000000000, far past the largest int.
    hero.GetInventory().SetItem(EffectManager::kBonusItemMetatype, 9, {0, 0, 200, 0});
    manager->AddGhost({0, 0, 0}, 2000000000, 0, 1, 0);
    EXPECT_EQ(manager->GetGhost(0).amountA, 2147483647);
}

TEST_F(EffectManagerObjects, NoAmountNoCountOrNoNodeMakesNoGhost)
{
    ASSERT_TRUE(screen.ready()) << screen.error();
    manager->AddGhost({0, 0, 0}, 0, 0, 5, 5);
    manager->AddGhost({0, 0, 0}, -3, -1, 5, 5);
    // Here the amounts are good and the counts are not: zero and a negative count both make
    // nothing.
    manager->AddGhost({0, 0, 0}, 10, 10, 0, -2);
    EXPECT_EQ(liveGhosts(), 0);
    EXPECT_TRUE(made().empty());
    // Cleared so that the message found below can come from this AddEffect call alone.
    screen.log.clear();
    manager->AddEffect({0, 0, 0}, kNodeless);
    EXPECT_EQ(manager->GetEffect(0), nullptr);
    const std::vector<std::string> lines = screen.log.texts();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "EffectManager: metatype 999 has no scene node"),
        lines.end())
        << testing::PrintToString(lines);
}

TEST_F(EffectManagerObjects, VillageEnergyFliesFromACharacterOfTheWorld)
{
    ASSERT_TRUE(screen.ready()) << screen.error();
    world.GetGameObjectManager()->Add(&village);
    village.SetBeAttackPos({5, 6, 7});
    gametest::WithId<> plain(world, 40);
    world.GetGameObjectManager()->Add(&plain);
    struct Case {
        int kind;
        int id;
        int metatype;  // -1: none
    };
    // Kinds 0 to 2 pick the metatype, while 3 and -1 are out of range. Id 40 is an object that is
    // no character and 41 is not in the world, so neither gives a ghost. Id -2 stands for the
    // hero, whose attack position is then the start.
    const Case cases[] = {{0, 30, 434}, {1, 30, 433}, {2, 30, 432}, {3, 30, -1},
                          {-1, 30, -1}, {0, 40, -1},  {0, 41, -1},  {1, -2, 433}};
    for (const Case& c : cases) {
        manager->Reset();
        manager->AddVillageEnergy(EffectManager::VillageEnergy(c.kind), c.id);
        const std::string what = std::to_string(c.kind) + " from " + std::to_string(c.id);
        if (c.metatype < 0) {
            EXPECT_EQ(liveGhosts(), 0) << what;
            continue;
        }
        EXPECT_EQ(made(), std::vector<std::string>{"m" + std::to_string(c.metatype)}) << what;
        const EffectManager::Ghost& g = manager->GetGhost(0);
        EXPECT_EQ(g.state, EffectManager::Ghost::HOMING) << what;
        EXPECT_EQ(g.amountA + g.amountB, 0) << what;
        expectNear(ghostNode(0)->getPosition(),
                   c.id == -2 ? hero.GetBeAttackPos() : village.GetBeAttackPos(), what);
    }
    // plain lives on this function's stack and the world's list deletes what it still holds, so it
    // has to be taken out before the test returns.
    world.GetGameObjectManager()->Remove(&plain);
    world.GetGameObjectManager()->Remove(&village);
}

TEST_F(EffectManagerObjects, AHitEffectSitsOnTheBodyTowardsThePointAtTheAttackHeight)
{
    ASSERT_TRUE(screen.ready()) << screen.error();
    village.SetBeAttackPos({10, 5, 0});
    village.SetBodyRadius(2);
    manager->AddHitEffect(&village, {10, 100, 30}, 77);
    ASSERT_NE(manager->GetEffect(0), nullptr);
    EXPECT_EQ(manager->GetEffect(0)->GetResource(), databuild::kAnimSceneId);
    // From the attack position (10, 5, 0) the point (10, 100, 30) lies along +Z on the ground
    // plane. The radius 2 in that direction gives z = 2, and the height stays 5 whatever the
    // point's own height of 100.
    expectNear(manager->GetEffect(0)->GetSceneNode()->getPosition(), {10, 5, 2}, "hit");
    manager->AddHitEffect(nullptr, {0, 0, 0}, 77);
    EXPECT_EQ(manager->GetEffect(1), nullptr);
}

TEST_F(EffectManagerObjects, FullSlotsMakeNothingAndAnEndedAnimationFreesItsSlot)
{
    ASSERT_TRUE(screen.ready()) << screen.error();
    // So far away that no ghost can arrive and free its slot during the test.
    hero.ForceSetPosition({0, 0, 100000});
    for (int i = 0; i < 21; ++i)
        manager->AddGhost({0, 0, 0}, 1, 0, 1, 0);
    EXPECT_EQ(liveGhosts(), EffectManager::kGhostSlots);
    // Village energy takes its slot from the same array as the other ghosts, so it is refused as
    // well.
    manager->AddVillageEnergy(EffectManager::VILLAGE_ENERGY_0, -2);
    EXPECT_EQ(liveGhosts(), EffectManager::kGhostSlots);
    for (int i = 0; i < 25; ++i) {
        manager->AddEffect({0, 0, 0}, 100 + i);
        manager->AddDeadEffect({0, 0, 0}, 200 + i);
    }
    EXPECT_EQ(made().size(), 20u + 20u + 10u);
    EXPECT_NE(manager->GetEffect(EffectManager::kEffectSlots - 1), nullptr);
    EXPECT_NE(manager->GetDeadEffect(EffectManager::kDeadEffectSlots - 1), nullptr);
    EXPECT_EQ(rootChildren(), 50u);

    // The kit's animation plays its automatic clip; a stopped one has ended.
    manager->update(16);
    EXPECT_EQ(rootChildren(), 50u);
    // Stopping does not free the slot by itself; the next update notices the ended animation, then
    // clears the slot and removes the node. Two stopped effects take the root from 50 nodes to 48.
    manager->GetEffect(3)->StopAnim();
    manager->GetDeadEffect(0)->StopAnim();
    manager->update(16);
    EXPECT_EQ(manager->GetEffect(3), nullptr);
    EXPECT_EQ(manager->GetDeadEffect(0), nullptr);
    EXPECT_EQ(rootChildren(), 48u);
    // Slot 3 is the one free effect slot, so the new effect has to land there.
    manager->AddEffect({0, 0, 0}, 300);
    EXPECT_NE(manager->GetEffect(3), nullptr);
}

// Slot 0 holds energy that is already homing and slot 1 a ghost that is still rising, so one
// update shows how the two states differ when there is no hero.
TEST_F(EffectManagerObjects, GhostsWaitWithoutAHeroOrWhilePausedAndGoWithTheWorld)
{
    ASSERT_TRUE(screen.ready()) << screen.error();
    world.GetGameObjectManager()->Add(&village);
    village.SetBeAttackPos({0, 0, 500});
    manager->AddVillageEnergy(EffectManager::VILLAGE_ENERGY_2, village.GetId());
    manager->AddGhost({0, 0, 0}, 5, 0, 1, 0);
    manager->AddEffect({0, 0, 0}, 1);
    manager->AddDeadEffect({0, 0, 0}, 2);

    world.SetMainCharacter(nullptr);
    // Rising needs no target, so 600 ms still take slot 1 into its drift. The 100 ms beyond the
    // 500 are dropped, which is why its timer reads 0 after the paused update below.
    manager->update(600);
    expectNear(ghostNode(0)->getPosition(), {0, 0, 500}, "no hero: homing waits");
    EXPECT_EQ(manager->GetGhost(1).state, EffectManager::Ghost::DRIFTING);

    world.SetMainCharacter(&hero);
    play.SetPaused(true);
    manager->update(600);
    expectNear(ghostNode(0)->getPosition(), {0, 0, 500}, "paused");
    EXPECT_EQ(manager->GetGhost(1).timer, 0);
    play.SetPaused(false);
    EXPECT_EQ(rootChildren(), 4u);

    // Taking the world from the gameplay clears nothing by itself; the update that follows finds
    // no world and frees the ghosts, the effect and the death effect with their nodes.
    play.SetWorld(nullptr);
    manager->update(16);
    EXPECT_EQ(liveGhosts(), 0);
    EXPECT_EQ(manager->GetEffect(0), nullptr);
    EXPECT_EQ(manager->GetDeadEffect(0), nullptr);
    EXPECT_EQ(rootChildren(), 0u);
    world.GetGameObjectManager()->Remove(&village);
}

}  // namespace
