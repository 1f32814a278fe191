// Movement on the kit level's world 0, loaded as the game loads it (floors with their oct-trees,
// the block and the pushable pair, the hero of hero.bdae) on a null-driver screen, and stepped
// by the world manager's frame: a drop at the fall speed that comes to rest with its air time,
// a walk at a set speed, the stop at the solid block with its target and near-by test, the
// steep ramp refused, a floor steeper than the slope, no gravity, a push, a rider carried over
// the floor, and positions and speeds that are not numbers or lie far outside every floor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "databuild/GameScenes.h"
#include "databuild/Level.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/PhysicalMap.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/MainCharacter.h"
#include "gameplay/objects/SceneObject.h"
#include "testsupport/LogCapture.h"

namespace {

using vector3df = talvek::core::vector3d<float>;
using aabbox3df = talvek::core::aabbox3d<float>;

constexpr int kFrame = 33;
// One frame's fall at 1500 units per second.
constexpr float kFallStep = 1500.0f * kFrame / 1000.0f;
// The hero's box: 80 wide and deep, 160 high, its base at his position.
constexpr float kHeroHalf = 40;

aabbox3df boxOf(const GameObject& object)
{
    aabbox3df box;
    object.GetBoundingVolume(box);
    return box;
}

class ObjectMovement : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.ready()) << screen.error();
        const databuild::ResArray written = databuild::writeLevelRoot(screen.root());
        ASSERT_TRUE(written.ok) << written.error;
        screen.reloadIndex();
        m_previousPlay = Gameplay::s_instance;
        Gameplay::s_instance = &play;
        manager = std::make_unique<WorldManager>(databuild::kLevelWorldListId,
                                                 databuild::kLevelRoomMapId);
        play.SetWorld(manager.get());
        manager->m_loadQueue = {0};
        float progress = 0;
        for (int call = 0; call < 100 && !manager->RunLoopLoadTask(progress); ++call) {
        }
        ASSERT_NE(manager->GetWorld(0), nullptr);
        ASSERT_GT(manager->GetPhysicalMap()->GetFloorCount(0), 0);
        manager->InitToWorld(0);
        hero = manager->GetMainCharacter();
        ASSERT_NE(hero, nullptr);
        ASSERT_NE(hero->GetSceneObject(), nullptr);
        ASSERT_NE(hero->GetSceneObject()->GetSceneNode(), nullptr);
        block = object(databuild::kLevelBlock);
        ASSERT_NE(block, nullptr);
        // Every object's first update only counts.
        frame();
    }
    void TearDown() override
    {
        manager.reset();
        Gameplay::s_instance = m_previousPlay;
    }

    GameObject* object(int id) const
    {
        return manager->GetGameObjectManager()->GetGameObjectByID(id);
    }
    void frame() { manager->Update(kFrame); }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }
    // Puts the object at a place and lets it fall until it rests on the floor.
    void settle(GameObject& object, const vector3df& at)
    {
        object.SetSpeed({0, 0, 0});
        object.ForceSetPosition(at);
        frames(30);
        ASSERT_NEAR(boxOf(object).MinEdge.Y, 0, 0.5) << "the object rests on the floor";
    }

    testsupport::LogCapture quiet;
    game2dtest::Screen screen{800, 480, game2dtest::Driver::Null};
    Gameplay play;
    std::unique_ptr<WorldManager> manager;
    MainCharacter* hero = nullptr;
    GameObject* block = nullptr;

private:
    Gameplay* m_previousPlay = nullptr;
};

TEST_F(ObjectMovement, ADroppedObjectFallsAtTheFallSpeedAndRests)
{
    hero->ForceSetPosition({0, 600, -300});
    float previous = boxOf(*hero).MinEdge.Y;
    ASSERT_FLOAT_EQ(previous, 600);
    int falling = 0;
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        frame();
        const float bottom = boxOf(*hero).MinEdge.Y;
        if (bottom > 0.5f) {
            // Still in the air: a whole step down, the air time counting.
            ++falling;
            EXPECT_NEAR(previous - bottom, kFallStep, 0.01);
            EXPECT_EQ(hero->GetAirTime(), falling * kFrame);
            EXPECT_EQ((hero->GetFlags() & GameObject::FLAG_IN_AIR) != 0, falling * kFrame > 99);
        } else {
            EXPECT_NEAR(bottom, 0, 0.5);
            EXPECT_EQ(hero->GetAirTime(), 0);
            EXPECT_EQ(hero->GetFlags() & GameObject::FLAG_IN_AIR, 0);
        }
        previous = bottom;
    }
    EXPECT_EQ(falling, int(600 / kFallStep));
    EXPECT_NEAR(hero->GetPosition().X, 0, 0.01);
    EXPECT_NEAR(hero->GetPosition().Z, -300, 0.01);
    // The floor he stands on is remembered: a triangle of the ground at y = 0.
    const float* t = hero->GetFloorTriangle();
    for (int corner = 0; corner < 3; ++corner)
        EXPECT_FLOAT_EQ(t[3 * corner + 1], 0);
    // Resting, the fall is no block.
    EXPECT_EQ(hero->GetFlags() & GameObject::FLAG_BLOCKED, 0);
}

TEST_F(ObjectMovement, AWalkerKeepsItsSetSpeedOnTheFloor)
{
    settle(*hero, {0, 60, -300});
    hero->SetSpeed({-400, 0, 0});
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const float x = hero->GetPosition().X;
        frame();
        EXPECT_NEAR(x - hero->GetPosition().X, 400.0f * kFrame / 1000.0f, 0.05);
        EXPECT_NEAR(boxOf(*hero).MinEdge.Y, 0, 0.5);
        EXPECT_EQ(hero->GetFlags() & (GameObject::FLAG_BLOCKED | GameObject::FLAG_IN_AIR), 0);
    }
    EXPECT_NEAR(hero->GetPosition().X, -132, 0.5);
    EXPECT_NEAR(hero->GetPosition().Z, -300, 0.01);
}

TEST_F(ObjectMovement, TheHeroStopsAtTheSolidBlock)
{
    settle(*hero, {0, 60, 0});
    const vector3df blockAt = block->GetPosition();
    const float face = boxOf(*block).MinEdge.Z;
    ASSERT_NEAR(face, 500, 0.5);
    EXPECT_FALSE(block->NearBy(hero));
    hero->SetSpeed({0, 0, 400});
    frames(5);
    EXPECT_EQ(hero->GetFlags() & GameObject::FLAG_BLOCKED, 0);
    frames(55);
    const float front = boxOf(*hero).MaxEdge.Z;
    EXPECT_LE(front, face + 0.01f);
    EXPECT_GT(front, face - 400.0f * kFrame / 1000.0f);
    EXPECT_NE(hero->GetFlags() & GameObject::FLAG_BLOCKED, 0);
    EXPECT_NEAR(boxOf(*hero).MinEdge.Y, 0, 0.5);
    // The block is not pushed away.
    EXPECT_TRUE(block->GetPosition() == blockAt);
    // Standing at its face, the hero is near the block.
    EXPECT_TRUE(block->NearBy(hero));

    // The block turns to face the hero.
    block->SetMoveToTargetType(0, 0);
    EXPECT_TRUE(block->GetMoveTarget() == hero->GetRealPosition());
    EXPECT_NEAR(block->GetDirection().Z, -1, 1e-4);
}

TEST_F(ObjectMovement, TheHeroCannotWalkUpTheSteepRamp)
{
    const float x = (databuild::kRampX0 + databuild::kRampX1) / 2;
    settle(*hero, {x, 60, databuild::kRampZ0 - 200});
    hero->SetSpeed({0, 0, 400});
    for (int i = 0; i < 30; ++i) {
        frame();
        ASSERT_NEAR(boxOf(*hero).MinEdge.Y, 0, 0.5) << "frame " << i;
    }
    // He got as far as the ramp's foot (his round front a little into the box above it) and no
    // further, and knows he is blocked.
    EXPECT_LT(boxOf(*hero).MaxEdge.Z, databuild::kRampZ0 + 20);
    EXPECT_GT(boxOf(*hero).MaxEdge.Z, databuild::kRampZ0 - 100);
    EXPECT_NE(hero->GetFlags() & GameObject::FLAG_BLOCKED, 0);
    EXPECT_NEAR(hero->GetPosition().X, x, 0.01);
}

// A mesh-less floor walker of radius 40 whose steepest walkable slope the test sets.
class Climber : public GameObject {
public:
    Climber(WorldManager& world, int id) : GameObject(0, nullptr, world, 0)
    {
        m_id = id;
        m_radius = 40;
        m_flags = FLAG_ACTIVE | FLAG_FLOOR_COLLISION;
        Load3DData();
    }
    float GetMaxMoveSlope() override { return slope; }
    float slope = 0.3f;
};

TEST_F(ObjectMovement, AFloorSteeperThanTheObjectsSlopeKeepsItWhereItWas)
{
    // The ramp's normal has a y of 1 / sqrt(1 + (height / depth)^2).
    const float rise = databuild::kRampHeight / (databuild::kRampZ1 - databuild::kRampZ0);
    const float rampNormalY = 1 / std::sqrt(1 + rise * rise);
    auto* climber = new Climber(*manager, 500);
    manager->GetGameObjectManager()->Add(climber);
    climber->Update(0);
    // Dropped onto the middle of the ramp, it lands on it: a slope it may stand on.
    const float x = (databuild::kRampX0 + databuild::kRampX1) / 2;
    const float z = (databuild::kRampZ0 + databuild::kRampZ1) / 2;
    climber->ForceSetPosition({x, rise * z + 150, z});
    frames(10);
    ASSERT_EQ(climber->GetAirTime(), 0) << "it stands";
    const float* t = climber->GetFloorTriangle();
    vector3df n = (vector3df(t[3], t[4], t[5]) - vector3df(t[0], t[1], t[2]))
                      .crossProduct(vector3df(t[6], t[7], t[8]) - vector3df(t[0], t[1], t[2]));
    n.normalize();
    EXPECT_NEAR(n.Y, rampNormalY, 1e-3) << "the ramp is the floor it stands on";

    // Along the ramp, level: with a slope it may take it walks on; with a stricter slope it
    // stays where it was and is blocked.
    for (const float slope : {0.3f, rampNormalY + 0.1f}) {
        SCOPED_TRACE(slope);
        climber->slope = slope;
        const vector3df before = climber->GetPosition();
        climber->SetSpeed({-400, 0, 0});
        frame();
        climber->SetSpeed({0, 0, 0});
        const vector3df after = climber->GetPosition();
        if (slope < rampNormalY) {
            // (Gravity slides it down the ramp meanwhile.)
            EXPECT_NEAR(after.X - before.X, -400.0f * kFrame / 1000.0f, 0.05);
        } else {
            EXPECT_TRUE(after == before);
            EXPECT_NE(climber->GetFlags() & GameObject::FLAG_BLOCKED, 0);
        }
    }
}

TEST_F(ObjectMovement, WithoutGravityAFloorWalkerNeitherFallsNorGainsAirTime)
{
    auto* floater = new Climber(*manager, 501);
    floater->SetFlags(floater->GetFlags() | GameObject::FLAG_NO_GRAVITY);
    manager->GetGameObjectManager()->Add(floater);
    floater->Update(0);
    floater->ForceSetPosition({300, 400, -300});
    frames(10);
    EXPECT_TRUE(floater->GetPosition() == vector3df(300, 400, -300));
    EXPECT_EQ(floater->GetAirTime(), 0);
    EXPECT_EQ(floater->GetFlags() & GameObject::FLAG_IN_AIR, 0);
}

TEST_F(ObjectMovement, APusherPushesTheObjectAheadOfIt)
{
    GameObject* pusher = object(databuild::kLevelPusher);
    GameObject* pushed = object(databuild::kLevelPushed);
    ASSERT_NE(pusher, nullptr);
    ASSERT_NE(pushed, nullptr);
    frames(30);
    ASSERT_NEAR(boxOf(*pusher).MinEdge.Y, 0, 0.5);
    ASSERT_NEAR(boxOf(*pushed).MinEdge.Y, 0, 0.5);
    const float start = pushed->GetPosition().Z;
    pusher->SetSpeed({0, 0, 300});
    frames(20);
    // The pusher reached it and moved it on by pushes of at least 30.
    EXPECT_GT(pushed->GetPosition().Z, start + 30);
    EXPECT_GT(pusher->GetPosition().Z, 0);
    EXPECT_NEAR(boxOf(*pushed).MinEdge.Y, 0, 0.5);
    EXPECT_NEAR(pushed->GetPosition().X, pusher->GetPosition().X, 0.5);
}

TEST_F(ObjectMovement, ARiderFollowsItsCarrierOverTheFloor)
{
    GameObject* rider = object(databuild::kLevelPusher);
    ASSERT_NE(rider, nullptr);
    settle(*hero, {0, 60, -300});
    const vector3df riderAt = rider->GetPosition();
    hero->LinkSubObj(rider);
    hero->SetSpeed({-400, 0, 0});
    frames(10);
    hero->SetSpeed({0, 0, 0});
    frames(2);
    const float moved = hero->GetPosition().X - 0;
    EXPECT_NEAR(moved, -132, 0.5);
    EXPECT_NEAR(rider->GetPosition().X - riderAt.X, moved, 0.5);
    EXPECT_NEAR(rider->GetPosition().Z, riderAt.Z, 0.5);
    EXPECT_NEAR(boxOf(*rider).MinEdge.Y, 0, 0.5);
}

TEST_F(ObjectMovement, PlacesAndSpeedsThatAreNotNumbersOrLieFarOutStayPut)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        vector3df at;
        vector3df speed;
    } cases[] = {
        {"NaN place", {nan, 0, 0}, {0, 0, 400}},
        {"infinite place", {0, inf, 0}, {0, 0, 400}},
        {"far outside every floor", {1e30f, 60, 1e30f}, {0, 0, 400}},
        {"outside the floors' boxes", {5000, 60, 0}, {400, 0, 0}},
        {"NaN speed", {0, 60, -300}, {nan, 0, 0}},
        {"infinite speed", {0, 60, -300}, {0, 0, -inf}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hero->ForceSetPosition(c.at);
        hero->SetSpeed(c.speed);
        frames(5);
        // Nowhere to stand or nowhere to go: the hero stays where he was put.
        const vector3df& at = hero->GetPosition();
        const float now[3] = {at.X, at.Y, at.Z};
        const float then[3] = {c.at.X, c.at.Y, c.at.Z};
        for (int axis = 0; axis < 3; ++axis) {
            if (std::isnan(then[axis]))
                EXPECT_TRUE(std::isnan(now[axis])) << axis;
            else
                EXPECT_EQ(now[axis], then[axis]) << axis;
        }
    }
    // Back over the floor, he falls and rests again.
    settle(*hero, {0, 60, -300});
}

}  // namespace
