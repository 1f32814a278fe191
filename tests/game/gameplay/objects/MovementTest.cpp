// Movement without floors, on hand-placed mesh-less objects of a world manager's object list: the
// plain move by speed, air time with and without gravity, stopping at a solid object, the hit
// object's collision response, riders carried by their carrier, culling by camera distance, the
// hero's contact object, moves that are not numbers, the near-by test and the move-to-target
// points.
#include "gameplay/objects/GameObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/gameplay/objects/ObjectTestSupport.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/Character.h"
#include "gameplay/objects/MainCharacter.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ISceneCollisionManager.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using vector3df = talvek::core::vector3d<float>;
using aabbox3df = talvek::core::aabbox3d<float>;

// Short names for the flag sets used below. A mover needs kObjects to be stopped by others, and
// those others need kSolid to stop it.
constexpr int kActive = GameObject::FLAG_ACTIVE;
constexpr int kObjects = GameObject::FLAG_OBJECT_COLLISION;
constexpr int kFloors = GameObject::FLAG_FLOOR_COLLISION;
constexpr int kNoGravity = GameObject::FLAG_NO_GRAVITY;
constexpr int kSolid = GameObject::FLAG_ACTIVE | GameObject::FLAG_SOLID;
constexpr int kFrame = 33;

// A mesh-less object of a kind with the radius box around its position.
template <class Base = GameObject> class Body : public Base {
public:
    // Radius and flags are set before Load3DData, because the box is made from the radius when
    // there is no mesh. The cached real position is then brought in line with the new place, so
    // that the first real move doesn't start from a stale one. Members are reached through this->
    // because Base is a template parameter, and plain names would not be looked up in it.
    Body(WorldManager& world, int id, int type, const vector3df& at, int radius, int flags)
        : Base(type, nullptr, world, 0)
    {
        this->m_id = id;
        this->m_radius = radius;
        this->m_flags = flags;
        this->Load3DData();
        this->SetPosition(at);
        this->m_realPosition = this->GetRealPosition();
    }
    // This setter and those after it write protected fields directly, so a test can set up one
    // value without the loading or game logic that would normally fill it.
    void SetPushLevel(int level) { this->m_pushLevel = level; }
    void SetResponse(int response) { this->m_collisionResponse = response; }
    void SetYaw(float yaw) { this->m_rotation.Y = yaw; }
    void SetInitialPosition(const vector3df& at) { this->m_initialPosition = at; }
    void SetHeight(float height) { this->m_height = height; }
    void SetCullDistance(int distance) { this->m_cullDistance = distance; }
    void SetMoveTarget(const vector3df& target) { this->m_moveTarget = target; }
};

using Thing = Body<>;
using Fighter = Body<Character>;
using Hero = Body<MainCharacter>;

::testing::AssertionResult near(const vector3df& actual, const vector3df& expected,
                                float tolerance = 1e-2f)
{
    // A NaN coordinate makes the distance NaN and this comparison false, so a broken position
    // fails instead of slipping through.
    if (actual.getDistanceFrom(expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << objecttest::format("(%g, %g, %g)", actual.X, actual.Y, actual.Z) << " is not "
           << objecttest::format("(%g, %g, %g)", expected.X, expected.Y, expected.Z);
}

// Places objects by hand in a real object list and updates them one at a time, so that nothing
// moves unless a test asks for it. The list owns what add() puts in it, the hero included, and
// hero is a plain pointer to him. The log is declared before the world and so outlives it.
class Movement : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hero is there because an update without one stops before the move; at z -3000 he
        // stands well away from the objects the tests collide.
        hero = add<Hero>(1, GameObject::kTypeHero, {0, 0, -3000}, 10, kActive);
        world.SetMainCharacter(hero);
    }
    // The world must let go of the hero before it is destroyed along with the object list that
    // owns him.
    void TearDown() override { world.SetMainCharacter(nullptr); }

    // Made, put in the object list (which owns it) and past its counting first update.
    template <class T = Thing> T* add(int id, int type, const vector3df& at, int radius, int flags)
    {
        T* object = new T(world, id, type, at, radius, flags);
        world.GetGameObjectManager()->Add(object);
        // A step of 0 ms uses up the counting update without costing any life or elapsed time, so
        // the next Update in a test already moves.
        object->Update(0);
        return object;
    }
    // Updates this object alone; riders, carriers and obstacles stand still unless a test updates
    // them too.
    static void run(GameObject& object, int frames)
    {
        for (int i = 0; i < frames; ++i)
            object.Update(kFrame);
    }

    testsupport::LogCapture log;
    WorldManager world;
    Hero* hero = nullptr;
};

TEST_F(Movement, WithoutCollisionFlagsTheSpeedAloneMovesTheObject)
{
    Thing* object = add(5, 0, {0, 500, 0}, 10, kActive);
    object->SetSpeed({300, 0, -60});
    run(*object, 10);
    // Ten frames are 0.33 s, so 300 becomes 99 and -60 becomes -19.8.
    EXPECT_TRUE(near(object->GetPosition(), {99, 500, -19.8f}));
    EXPECT_EQ(object->GetAirTime(), 0);
    EXPECT_EQ(object->GetFlags() & (GameObject::FLAG_IN_AIR | GameObject::FLAG_BLOCKED), 0);
    // The last free place is kept by the collision step. A plain mover skips that step, so the
    // value is still the initial zero even though the object has moved.
    EXPECT_TRUE(near(object->GetLastFreePosition(), {0, 0, 0}));
}

TEST_F(Movement, AirTimeGrowsOnlyWhileGravityPullsWithNoFloorBelow)
{
    // Air time adds up 33 ms per frame, and the in-air flag follows later: at 99 ms it is still
    // off, at 132 ms it is on. The height stays 500 in each case, so being in the air doesn't yet
    // mean falling.
    const struct {
        const char* what;
        int flags;
        int frames;
        int airTime;
        bool inAir;
        float y;
    } cases[] = {
        // Object collision alone never falls, but it is in the air.
        {"object collision, 3 frames", kObjects, 3, 99, false, 500},
        {"object collision, 4 frames", kObjects, 4, 132, true, 500},
        {"object collision, no gravity", kObjects | kNoGravity, 10, 0, false, 500},
        // No floor holds the point: it stays, neither falling nor in the air.
        {"floor collision over no floor", kFloors, 10, 0, false, 500},
        {"floor collision, no gravity", kFloors | kNoGravity, 10, 0, false, 500},
    };
    int id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Thing* object = add(id++, 0, {0, 500, 0}, 10, kActive | c.flags);
        run(*object, c.frames);
        EXPECT_EQ(object->GetAirTime(), c.airTime);
        EXPECT_EQ((object->GetFlags() & GameObject::FLAG_IN_AIR) != 0, c.inAir);
        EXPECT_FLOAT_EQ(object->GetPosition().Y, c.y);
        // Remove takes the object off the list without deleting it, so the test has to do that
        // itself. Otherwise the cases would pile up at the same spot.
        world.GetGameObjectManager()->Remove(object);
        delete object;
    }
}

TEST_F(Movement, AWalkerStopsAtASolidObjectAndIsBlocked)
{
    // The block reaches from z 200 to 400. The walker covers 19.8 a frame and has a radius of 10,
    // so after nine steps its front is at 188.2, and the tenth would put it at 208, inside the
    // block.
    Thing* block = add(7, 0, {0, 0, 300}, 100, kSolid);
    Thing* walker = add(5, 0, {0, 0, 0}, 10, kActive | kObjects);
    walker->SetPushLevel(-1);
    walker->SetSpeed({0, 0, 600});
    run(*walker, 3);
    EXPECT_EQ(walker->GetFlags() & GameObject::FLAG_BLOCKED, 0);
    EXPECT_TRUE(near(walker->GetPosition(), {0, 0, 59.4f}));
    run(*walker, 20);
    EXPECT_NE(walker->GetFlags() & GameObject::FLAG_BLOCKED, 0);
    // Stopped short of the block's face (z 200), less than a frame's step away.
    const float front = walker->GetPosition().Z + 10;
    EXPECT_LE(front, 200);
    EXPECT_GT(front, 200 - 19.8f);
    // The block has not moved: the walker was stopped by it and did not shove it along.
    EXPECT_TRUE(near(block->GetPosition(), {0, 0, 300}));
    // Turning away frees it again.
    walker->SetSpeed({0, 0, -600});
    // The flag is worked out anew with each move, so a single frame away from the block is enough
    // to clear it.
    run(*walker, 1);
    EXPECT_EQ(walker->GetFlags() & GameObject::FLAG_BLOCKED, 0);
}

TEST_F(Movement, AMoverInsideAnObjectFollowsThatObjectsResponse)
{
    // The mover starts the tested frame at z 250, inside the block, and its speed would take it to
    // 259.9. The pushes are 10 units measured from 250 and replace that move: 240 out of the near
    // face, or 260 along a facing of +z. Response 1 also lifts by 1. A mover of the box type is
    // pushed out like that even though the block's response is 0.
    const struct {
        const char* what;
        int response;
        int moverType;
        float yaw;
        vector3df expected;
    } cases[] = {
        // Deeper in: back to the last free place.
        {"response 0 returns to the last free place", 0, 0, 0, {0, 0, -500}},
        {"response 1 pushes out and up", 1, 0, 0, {0, 1, 240}},
        {"response 2 pushes along the object's facing", 2, 0, 0, {0, 0, 260}},
        {"response 2 facing back", 2, 0, 3.14159265f, {0, 0, 240}},
        {"a box is pushed out and keeps that", 0, GameObject::kTypeBox, 0, {0, 1, 240}},
        {"other responses keep the move", 5, 0, 0, {0, 0, 259.9f}},
    };
    int id = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Thing* block = add(id++, 0, {0, 0, 300}, 100, kSolid);
        block->SetResponse(c.response);
        block->SetYaw(c.yaw);
        Thing* mover = add(id++, c.moverType, {0, 0, -500}, 10, kActive | kObjects | kNoGravity);
        mover->SetPushLevel(-1);
        // One frame in the open records z -500 as the last free place, which response 0 needs in
        // order to have somewhere to return to.
        run(*mover, 1);
        EXPECT_TRUE(near(mover->GetLastFreePosition(), {0, 0, -500}));
        mover->SetPosition({0, 0, 250});
        mover->SetSpeed({0, 0, 300});
        run(*mover, 1);
        // The tolerance has to stay well below 0.1, as it is all that separates a push to 260 from
        // a kept move to 259.9.
        EXPECT_TRUE(near(mover->GetPosition(), c.expected, 1e-2f));
        // Blocked means that something was hit, not that the move was undone: the flag is set even
        // for response 5, which keeps the move.
        EXPECT_NE(mover->GetFlags() & GameObject::FLAG_BLOCKED, 0);
        // The last free place stays where the mover last hit nothing.
        EXPECT_TRUE(near(mover->GetLastFreePosition(), {0, 0, -500}));
        for (GameObject* o : {static_cast<GameObject*>(block), static_cast<GameObject*>(mover)}) {
            world.GetGameObjectManager()->Remove(o);
            delete o;
        }
    }
}

TEST_F(Movement, ResponseZeroWithoutAKnownFreePlaceKeepsTheMove)
{
    Thing* block = add(7, 0, {0, 0, 300}, 100, kSolid);
    // Placed inside the block from the start, and the update in add() just counts, so no free
    // place has been recorded. The unset value (0, 0, 0) must not be taken for one, or the mover
    // would jump to the origin.
    Thing* mover = add(5, 0, {0, 0, 250}, 10, kActive | kObjects | kNoGravity);
    mover->SetPushLevel(-1);
    mover->SetSpeed({0, 0, 300});
    run(*mover, 1);
    EXPECT_TRUE(near(mover->GetPosition(), {0, 0, 259.9f}));
    EXPECT_TRUE(near(block->GetPosition(), {0, 0, 300}));
}

TEST_F(Movement, RidersAreCarriedByTheirCarrier)
{
    // Both kinds of rider must end at the same place, because the push goes through the plain move
    // for one and through the collision step for the other.
    for (const bool collides : {false, true}) {
        SCOPED_TRACE(collides ? "a colliding rider" : "a plain rider");
        Thing* carrier = add(30, 0, {0, 0, 0}, 50, kActive);
        Thing* rider =
            add(31, 0, {0, 100, 0}, 10, kActive | (collides ? kObjects | kNoGravity : 0));
        carrier->LinkSubObj(rider);
        carrier->SetSpeed({303, 0, 0});
        carrier->Update(kFrame);
        // The carrier's move waits as the rider's push until the rider's own update.
        EXPECT_TRUE(near(rider->GetForceSpeed(), {10, 0, 0}));
        EXPECT_TRUE(near(rider->GetPosition(), {0, 100, 0}));
        rider->Update(kFrame);
        EXPECT_TRUE(near(rider->GetPosition(), {10, 100, 0}));
        EXPECT_TRUE(near(rider->GetForceSpeed(), {0, 0, 0}));
        // The link is undone before either object is deleted, so neither goes away while the other
        // still refers to it.
        carrier->UnlinkSubObj(rider, false);
        for (GameObject* o : {static_cast<GameObject*>(carrier), static_cast<GameObject*>(rider)}) {
            world.GetGameObjectManager()->Remove(o);
            delete o;
        }
    }

    // An elevator moves its rider at once, and a rider's own rider rides along.
    Thing* elevator = add(40, GameObject::kTypeElevator, {0, 0, 0}, 50, kActive);
    Thing* rider = add(41, 0, {0, 100, 0}, 10, kActive);
    Thing* second = add(42, 0, {0, 150, 0}, 10, kActive);
    elevator->LinkSubObj(rider);
    rider->LinkSubObj(second);
    elevator->SetSpeed({0, 303, 0});
    // The elevator is the one object updated here, so the rider's new height comes from the
    // elevator's update alone. The rider is an ordinary carrier to the second object and hands its
    // 10 units on as a push, which waits for the second object's own update.
    elevator->Update(kFrame);
    EXPECT_TRUE(near(rider->GetPosition(), {0, 110, 0}));
    EXPECT_TRUE(near(second->GetForceSpeed(), {0, 10, 0}));
    second->Update(kFrame);
    EXPECT_TRUE(near(second->GetPosition(), {0, 160, 0}));
}

TEST_F(Movement, TheHerosContactObjectIsClearedBeforeHeMoves)
{
    // Both values start out equal, which shows that the update resets the current contact to -1
    // and leaves the last one as it was.
    hero->SetContactObject(55);
    hero->SetLastContactObject(55);
    hero->Update(kFrame);
    EXPECT_EQ(hero->GetContactObject(), -1);
    EXPECT_EQ(hero->GetLastContactObject(), 55);
}

TEST_F(Movement, AMoveThatIsNotANumberIsDroppedWithOneLine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The bad value comes in through the speed or through the push, with and without collision
    // steps, since each way reaches the final check by a different path. In the two floor cases
    // the move is given up before that check, hence no line.
    const struct {
        const char* what;
        int flags;
        vector3df speed;
        vector3df force;
        // Floors answer a move that is not a number with no floor, so the object stays
        // without a word.
        bool line;
    } cases[] = {
        {"NaN speed", 0, {nan, 0, 0}, {0, 0, 0}, true},
        {"infinite push", 0, {0, 0, 0}, {0, -inf, 0}, true},
        {"NaN speed with object collision", kObjects | kNoGravity, {0, 0, nan}, {0, 0, 0}, true},
        {"infinite speed with floors", kFloors, {inf, 0, 0}, {0, 0, 0}, false},
        {"NaN push with floors and objects", kFloors | kObjects, {0, 0, 0}, {nan, 0, 0}, false},
    };
    int id = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rider shows whether a dropped move leaks: had the object passed it on, the NaN or
        // infinity would sit in the rider's push.
        Thing* rider = add(id + 1, 0, {0, 100, 0}, 10, kActive);
        Thing* object = add(id, 0, {5, 0, 5}, 10, kActive | c.flags);
        object->LinkSubObj(rider);
        log.clear();
        // Speed and push are set again each round because a push is cleared once it has been used.
        // Three bad moves in a row must still give a single line for the object.
        for (int i = 0; i < 3; ++i) {
            object->SetSpeed(c.speed);
            object->SetForceSpeed(c.force);
            object->Update(kFrame);
        }
        EXPECT_TRUE(near(object->GetPosition(), {5, 0, 5}));
        EXPECT_TRUE(near(object->GetCachedRealPosition(), {5, 0, 5}));
        EXPECT_TRUE(near(rider->GetForceSpeed(), {0, 0, 0}));
        const std::string line =
            "GameObject::Update: dropping a non-finite move of object " + std::to_string(id);
        const std::vector<std::string> texts = log.texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), line), c.line ? 1 : 0);
        // Two ids per case, one for the object and one for its rider. Each case thus waits for a
        // line with its own number and isn't affected by an object that has already been reported.
        id += 2;
    }
}

TEST(MovementNearBy, FootprintsInsideTheBoxWidenedAlongOneAxis)
{
    // The rule asks whether b's footprint fits inside a's after a is widened by 150 along x or
    // along z, but not along both. For a from 0 to 100 the widened span is -150 to 250, so a b
    // that ends at 250 passes and one at 250.5 doesn't. The other axis has to fit without
    // widening, which is why -1 on z fails. The last case shows that the order of the arguments
    // matters.
    const aabbox3df a(0, 0, 0, 100, 100, 100);
    const struct {
        const char* what;
        aabbox3df b;
        bool nearBy;
    } cases[] = {
        {"inside", {10, 10, 10, 90, 90, 90}, true},
        {"the same box", {0, 0, 0, 100, 100, 100}, true},
        {"150 out along +x", {100, 0, 0, 250, 100, 100}, true},
        {"150 out along -x", {-150, 0, 10, 0, 100, 90}, true},
        {"just past 150 along x", {100, 0, 0, 250.5f, 100, 100}, false},
        {"150 out along +z", {0, 0, 100, 100, 100, 250}, true},
        {"150 out along -z", {0, 0, -150, 100, 100, 0}, true},
        {"out along x and z at once", {100, 0, 100, 120, 100, 120}, false},
        {"wider than the box on z while out on x", {110, 0, -1, 120, 100, 50}, false},
        {"heights are not compared", {10, 5000, 10, 90, 6000, 90}, true},
        {"b holds a", {-10, 0, -10, 110, 100, 110}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GameObject::NearBy(a, c.b), c.nearBy);
    }
}

TEST_F(Movement, NearByComparesTheBoundingVolumes)
{
    // With radius 50, a spans -50 to 50 and b spans 100 to 200 on x, exactly the widened limit of
    // 50 + 150. The 900 units of height between them don't count. c lies out on x and on z at once
    // and fails.
    Thing* a = add(5, 0, {0, 0, 0}, 50, kActive);
    Thing* b = add(6, 0, {150, 900, 0}, 50, kActive);
    Thing* c = add(7, 0, {150, 0, 150}, 50, kActive);
    EXPECT_TRUE(a->NearBy(b));
    EXPECT_FALSE(a->NearBy(c));
    EXPECT_FALSE(a->NearBy(nullptr));
    // Not symmetric in general, but for equal boxes it is.
    EXPECT_TRUE(b->NearBy(a));
}

TEST_F(Movement, MoveToTargetPoints)
{
    // The starting place, the initial position and the hero's place differ in their coordinates,
    // so a target taken from the wrong source can't pass by chance.
    Fighter* self = add<Fighter>(5, 10, {100, 0, 100}, 10, kActive | GameObject::FLAG_CHARACTER);
    self->SetInitialPosition({-200, 40, 0});
    self->SetHeight(60);
    add(6, 0, {500, 20, 100}, 10, kActive);
    // Stands 800 units off, inside the range used for type 13, yet is no threat here: no body kind
    // is set on it, and the next test has to give its enemy kind 9 before the object flees.
    Fighter* enemy = add<Fighter>(7, 10, {100, 0, 900}, 10, kActive | GameObject::FLAG_CHARACTER);
    enemy->SetBeAttackPos({100, 50, 900});
    hero->SetPosition({100, 70, -400});
    const vector3df heroAt = hero->GetRealPosition();
    const vector3df unchanged(1, 2, 3);

    // Type 12 adds half the height to the initial one, 40 + 60 / 2 = 70, and keeps the object's
    // own x and z. Type 11 does the reverse and takes the hero's x and z at the object's own
    // height of 0.
    const struct {
        const char* what;
        int type;
        int value;
        vector3df target;
    } cases[] = {
        {"0: the hero", 0, 0, heroAt},
        {"9: the hero", 9, 0, heroAt},
        {"99: the hero", 99, 0, heroAt},
        {"2: an object by id", 2, 6, {500, 20, 100}},
        {"5: an object by id", 5, 6, {500, 20, 100}},
        {"8: a missing object leaves the target", 8, 1234, unchanged},
        {"1: no weapon node leaves the target", 1, 0, unchanged},
        {"4: no patrol route leaves the target", 4, 0, unchanged},
        {"6: the initial position", 6, 0, {-200, 40, 0}},
        {"7: a metatype without a screen point leaves the target", 7, 0, unchanged},
        {"11: the hero at the own height", 11, 0, {heroAt.X, 0, heroAt.Z}},
        {"12: here at the initial height plus half the height", 12, 0, {100, 70, 100}},
        {"13: without a threat the own place", 13, 0, {100, 0, 100}},
        {"14: no wander radius, the initial position", 14, 0, {-200, 40, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A known target for the cases that keep it.
        self->SetMoveTarget(unchanged);
        self->SetMoveToTargetType(c.type, c.value);
        EXPECT_EQ(self->GetMoveToTargetType(), c.type);
        EXPECT_TRUE(near(self->GetMoveTarget(), c.target));
        // The start is set to the object's place even in the cases that leave the target as it
        // was.
        EXPECT_TRUE(near(self->GetMoveStart(), {100, 0, 100}));
        vector3df towards = c.target - self->GetRealPosition();
        towards.Y = 0;
        // Types 12 and 13 aim at a point straight above or at the object itself, which gives no
        // horizontal direction to normalize or compare.
        if (towards.getLength() > 1) {
            // The object faces its target.
            towards.normalize();
            EXPECT_TRUE(near(self->GetDirection(), towards, 1e-4f));
        }
    }
    // The object named is remembered even when it is gone.
    self->SetMoveToTargetType(8, 1234);
    EXPECT_EQ(self->GetMoveTargetId(), 1234);
    (void)enemy;
}

TEST_F(Movement, MoveToTargetOfTheHerosTargetAndPatrolAndFlight)
{
    Fighter* self = add<Fighter>(5, 10, {0, 0, 0}, 10, kActive | GameObject::FLAG_CHARACTER);
    Fighter* enemy = add<Fighter>(7, 10, {0, 0, 300}, 10, kActive | GameObject::FLAG_CHARACTER);
    // Lies 50 above the ground so the test can tell it from the enemy's own position. The facing
    // checked below is still level, since the height is left out of it.
    enemy->SetBeAttackPos({0, 50, 300});
    Thing* crate = add(8, 0, {-300, 0, 0}, 10, kActive);

    // 3: the hero's target; a character by its be-attacked place.
    hero->SetCurrentTargetId(7);
    self->SetMoveToTargetType(3, 0);
    EXPECT_TRUE(near(self->GetMoveTarget(), {0, 50, 300}));
    EXPECT_TRUE(near(self->GetDirection(), {0, 0, 1}, 1e-4f));
    hero->SetCurrentTargetId(8);
    self->SetMoveToTargetType(3, 0);
    EXPECT_TRUE(near(self->GetMoveTarget(), {-300, 0, 0}));
    // A target gone: nothing more happens, not even the start or the facing.
    self->SetPosition({5, 0, 5});
    hero->SetCurrentTargetId(999);
    const vector3df facing = self->GetDirection();
    self->SetMoveToTargetType(3, 0);
    EXPECT_EQ(self->GetMoveToTargetType(), 3);
    EXPECT_TRUE(near(self->GetMoveTarget(), {-300, 0, 0}));
    EXPECT_TRUE(near(self->GetMoveStart(), {0, 0, 0}));
    EXPECT_TRUE(near(self->GetDirection(), facing));
    self->SetPosition({0, 0, 0});

    // 4: the current patrol point.
    self->AddPatrolPoint({10, 0, 10});
    self->AddPatrolPoint({-40, 0, 70});
    // Points count from 0, so index 1 is the second one added.
    self->SetPatrolIndex(1);
    self->SetMoveToTargetType(4, 0);
    EXPECT_TRUE(near(self->GetMoveTarget(), {-40, 0, 70}));

    // 13: away from the nearest target, 1000 units; one out of the 1500 range is no threat.
    enemy->SetBodyKind(9);
    // The threat lies along +z, so the object runs to z -1000, the full 1000 units from its own
    // place whatever the distance to the threat. The 50 units of height of the attack point don't
    // enter the target.
    self->SetMoveToTargetType(13, 0);
    EXPECT_TRUE(near(self->GetMoveTarget(), {0, 0, -1000}, 1e-2f));
    EXPECT_TRUE(near(self->GetDirection(), {0, 0, -1}, 1e-4f));
    // The enemy itself still stands at z 300 and just its be-attacked place moves to 1600. The
    // range is therefore measured to that place, not to the body.
    enemy->SetBeAttackPos({0, 50, 1600});
    self->SetMoveToTargetType(13, 0);
    EXPECT_TRUE(near(self->GetMoveTarget(), {0, 0, 0}));
    (void)crate;
}

TEST_F(Movement, NearestTargetsByPriorityThenDistance)
{
    Fighter* self = add<Fighter>(5, 10, {0, 0, 0}, 10, kActive | GameObject::FLAG_CHARACTER);
    const int character = kActive | GameObject::FLAG_CHARACTER;
    Fighter* nearLow = add<Fighter>(6, 10, {0, 0, 100}, 10, character);
    Fighter* farHigh = add<Fighter>(7, 10, {0, 0, 900}, 10, character);
    // This one at 50 and the next at 60 are nearer than either valid target, so a missing filter
    // would show up at once in the results.
    Fighter* wrongKind = add<Fighter>(8, 10, {0, 0, 50}, 10, character);
    Fighter* invulnerable =
        add<Fighter>(9, 10, {0, 0, 60}, 10, character | GameObject::FLAG_INVULNERABLE);
    // The invulnerable one gets the accepted kind as well, which leaves its flag as the sole
    // reason to pass it over.
    for (Fighter* f : {nearLow, farHigh, invulnerable})
        f->SetBodyKind(9);
    wrongKind->SetBodyKind(1);
    farHigh->SetTargetPriority(2);
    // The arguments are the least priority and the range. Priority outweighs distance, so the
    // target at 900 wins over the one at 100 until a range of 500 leaves it out.
    EXPECT_EQ(self->GetNearestTarget(-1, 1500), farHigh);
    EXPECT_EQ(self->GetNearestTarget(-1, 500), nearLow);
    // Below the least priority none qualifies; among equals the nearer wins.
    EXPECT_EQ(self->GetNearestTarget(3, 1500), nullptr);
    farHigh->SetTargetPriority(0);
    EXPECT_EQ(self->GetNearestTarget(-1, 1500), nearLow);
    // The nearest valid target is at 100, just outside a range of 99.
    EXPECT_EQ(self->GetNearestTarget(-1, 99), nullptr);
}

TEST_F(Movement, WanderingPicksWholeOffsetsWithinTheRadius)
{
    Fighter* self = add<Fighter>(5, 10, {0, 0, 0}, 10, kActive | GameObject::FLAG_CHARACTER);
    self->SetInitialPosition({1000, 7, -1000});
    self->SetWanderRadius(3);
    // A fixed seed gives the same draws in each run, so the counts below can't fail by chance.
    srand48(11);
    int seenX[6] = {};
    int seenZ[6] = {};
    for (int i = 0; i < 600; ++i) {
        self->SetMoveToTargetType(14, 0);
        // The offset is taken from the initial position and not from where the object stands, so
        // repeated wandering doesn't drift away.
        const vector3df offset = self->GetMoveTarget() - vector3df(1000, 7, -1000);
        ASSERT_EQ(offset.Y, 0);
        ASSERT_EQ(offset.X, std::floor(offset.X));
        // Radius 3 gives the six whole offsets from -3 to 2; the upper end 3 itself is not
        // reached.
        ASSERT_GE(offset.X, -3);
        ASSERT_LE(offset.X, 2);
        ASSERT_GE(offset.Z, -3);
        ASSERT_LE(offset.Z, 2);
        ++seenX[int(offset.X) + 3];
        ++seenZ[int(offset.Z) + 3];
    }
    // 600 draws over six values make about 100 each. Asking for more than 50 catches a value that
    // is missing or rare without demanding an exact spread.
    for (int i = 0; i < 6; ++i) {
        EXPECT_GT(seenX[i], 50) << "x offset " << i - 3;
        EXPECT_GT(seenZ[i], 50) << "z offset " << i - 3;
    }
}

// A world on a null-driver screen whose scene has an active camera at the origin looking
// along +z.
class MovementNearTheCamera : public ::testing::Test {
protected:
    // The screen comes first, because the world takes its scene manager from it, and the camera
    // must be active before objects ask for their distance. The assertions return early on
    // failure, so chapter and camera can still be empty when TearDown runs.
    void SetUp() override
    {
        ASSERT_TRUE(screen.ready()) << screen.error();
        scenes = screen.device().getSceneManager();
        camera = testsupport::adopt(
            new talvek::scene::CCameraSceneNode(-1, {0, 0, 0}, {0, 0, 100}, false));
        scenes->getRootSceneNode()->addChild(camera.get());
        scenes->setActiveCamera(camera.get());
        camera->updateAbsolutePosition(true);
        // Its matrices and frustum, as a frame would build them.
        camera->onRegisterSceneNode();
        chapter = std::make_unique<WorldManager>();
        ASSERT_EQ(chapter->GetSceneManager(), scenes);
        hero = new Hero(*chapter, 1, GameObject::kTypeHero, {0, 0, -100}, 10, kActive);
        chapter->GetGameObjectManager()->Add(hero);
        chapter->SetMainCharacter(hero);
    }
    void TearDown() override
    {
        if (chapter)
            chapter->SetMainCharacter(nullptr);
        // The world goes first, with the objects it owns, while the scene and camera still exist;
        // the camera is taken out of the scene after that.
        chapter.reset();
        if (camera)
            camera->remove();
    }
    // Same as in the Movement fixture, with the radius fixed at 10 and the counting update already
    // used up.
    Thing* add(int id, int type, const vector3df& at, int flags)
    {
        Thing* object = new Thing(*chapter, id, type, at, 10, flags);
        chapter->GetGameObjectManager()->Add(object);
        object->Update(0);
        return object;
    }

    testsupport::LogCapture quiet;
    game2dtest::Screen screen{800, 480, game2dtest::Driver::Null};
    talvek::scene::CSceneManager* scenes = nullptr;
    boost::intrusive_ptr<talvek::scene::CCameraSceneNode> camera;
    std::unique_ptr<WorldManager> chapter;
    Hero* hero = nullptr;
};

TEST_F(MovementNearTheCamera, ObjectsAtTheCullDistanceStayButKeepTheirTimers)
{
    // The limit belongs to the culled side: 4999 moves and 5000 doesn't. -1 turns the test off,
    // while 0 is a real distance that even an object 1 unit away has reached. One frame at speed
    // 303 is the 10 units expected of those that move.
    const struct {
        const char* what;
        float z;
        int cull;
        bool moves;
    } cases[] = {
        {"inside", 4999, 5000, true},
        {"at the cull distance", 5000, 5000, false},
        {"beyond", 9000, 5000, false},
        {"culling off", 9000, -1, true},
        {"a cull distance of 0 stops everything", 1, 0, false},
    };
    int id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Thing* object = add(id++, 0, {0, 0, c.z}, kActive);
        object->SetLifeTime(1000);
        object->SetSpeed({0, 303, 0});
        object->SetCullDistance(c.cull);
        object->Update(kFrame);
        EXPECT_NEAR(object->GetPosition().Y, c.moves ? 10 : 0, 1e-2);
        // Steps before the culling ran all the same.
        EXPECT_EQ(object->GetLifeTime(), 1000 - kFrame);
        EXPECT_EQ(object->GetElapsed(), kFrame);
    }
}

TEST_F(MovementNearTheCamera, ScreenPointTargetsLieAlongTheCameraRay)
{
    // Each metatype has its own height on the screen and its own distance along the ray through
    // that point. The distance counts from the camera, so the object's own place at z 500 plays no
    // part in it.
    const struct {
        int metatype;
        int screenY;
        float distance;
    } cases[] = {{80, 150, 2000}, {337, 150, 3000}, {338, 150, 2000}, {383, 75, 1500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metatype);
        Thing* object = add(20 + c.metatype, 0, {0, 0, 500}, kActive);
        object->SetMetatype(c.metatype);
        object->SetMoveToTargetType(7, 0);
        const vector3df target = object->GetMoveTarget();
        EXPECT_NEAR(target.getDistanceFrom(camera->getAbsolutePosition()), c.distance, 0.05f);
        // Back on the screen it lies under the metatype's point of the 800 x 480 screen.
        const talvek::core::position2d<int> at =
            scenes->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(target, nullptr);
        EXPECT_NEAR(at.X, 400, 1);
        EXPECT_NEAR(at.Y, c.screenY, 1);
    }
}

}  // namespace
