// The object collision sweep on hand-placed boxes: blocked axes and the second look, the
// vertical-only pass, push-out by collision response, pushes of at least speed 30, the hero's
// pass-through areas and jump modes with his contact objects, the candidates the walk skips, the
// oriented boxes that only cross edge-on, and movements that are not numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game/gameplay/objects/ObjectTestSupport.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/JumpArea.h"
#include "gameplay/objects/MainCharacter.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Tools.h"

namespace {

using vector3df = talvek::core::vector3d<float>;
using aabbox3df = talvek::core::aabbox3d<float>;

// Script that testsupport::modelAnswers is given together with the generated lines; its answers
// are what the randomised oriented-box test compares against.
constexpr const char* kIntersectModel = "game/gameplay/obb_intersect_model.py";
// Movers carry just this flag. Without the solid or candidate bit the walk passes over them, so a
// mover that is in the list does not meet itself.
constexpr int kLive = GameObject::FLAG_ACTIVE;
constexpr int kSolid = GameObject::FLAG_ACTIVE | GameObject::FLAG_SOLID;
// Leaves out the solid bit on purpose: the area table adds 0x10 in two rows to show that a solid
// area blocks even when the mover could otherwise pass.
constexpr int kArea =
    GameObject::FLAG_ACTIVE | GameObject::FLAG_PASS_AREA | GameObject::FLAG_COLLISION_CANDIDATE;
constexpr int kHero = GameObject::kTypeHero;
constexpr int kJump = 8;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// An object of any kind whose bounding volume is a box the test places; optionally on
// horseback, refusing collision, or with an oriented box.
template <class Base> class Placed : public Base {
public:
    // The base gets the type number, no data and the world; id and flags are not constructor
    // arguments of the base, so the body sets them directly. The box is copied, so the caller's
    // may be a temporary.
    Placed(WorldManager& world, int id, int type, const aabbox3df& box, int flags)
        : Base(type, nullptr, world, 0), m_box(box)
    {
        this->m_id = id;
        this->m_flags = flags;
    }

    // With m_reports off the caller's box is left exactly as it came in, so whatever default the
    // caller prepared decides the outcome. The overlap test uses this to reach the unit box.
    void GetBoundingVolume(aabbox3df& box) const override
    {
        if (m_reports)
            box = m_box;
    }
    bool OnHorse() override { return m_horse; }
    // Ignores which object is asked about. The sweep consults the mover's answer, so a test turns
    // m_collides off on the hero, not on the obstacle.
    bool ShouldCollide(GameObject*) override { return m_collides; }

    // These setters reach members inherited from a template parameter, hence the this-> in front
    // of each: without it the names would not be looked up in Base.
    void SetPushLevel(int level) { this->m_pushLevel = level; }
    void SetResponse(int response) { this->m_collisionResponse = response; }
    void SetYaw(float yaw) { this->m_rotation.Y = yaw; }
    void NoObb() { this->m_drawObb = 0; }
    // Turns the object's oriented box on: centred on the box's centre, turned by `yaw`.
    void UseObb(float yaw)
    {
        // Both steps are needed: the flag makes the overlap test consult the oriented box, and
        // CreateOBBbox places it. It takes half sizes, so a box 20 units wide passes 10. The
        // oriented box is computed from m_box at the time of the call and does not follow later
        // changes to it.
        this->m_drawObb = 1;
        this->m_obb.CreateOBBbox(m_box.getCenter(), vector3df(0, yaw, 0), m_box.getExtent() / 2);
    }

    // The box reported as the bounding volume. It is independent of any position the object holds,
    // so moving the object means changing this.
    aabbox3df m_box;
    bool m_reports = true;
    bool m_horse = false;
    bool m_collides = true;
};

using Thing = Placed<GameObject>;
using Hero = Placed<MainCharacter>;
using Jump = Placed<JumpArea>;

aabbox3df cube(float x, float y, float z, float half)
{
    // The last argument is half an edge: cube(20, 0, 0, 8) runs from 12 to 28 on x.
    return aabbox3df(x - half, y - half, z - half, x + half, y + half, z + half);
}

std::string str(const vector3df& v)
{
    return objecttest::format("(%g, %g, %g)", v.X, v.Y, v.Z);
}

// Equal within a relative 1e-5; NaN matches NaN, infinities themselves.
::testing::AssertionResult same(const vector3df& actual, const vector3df& expected)
{
    const float a[3] = {actual.X, actual.Y, actual.Z};
    const float e[3] = {expected.X, expected.Y, expected.Z};
    for (int i = 0; i < 3; ++i) {
        // Exact equality comes first because the difference of two equal infinities is NaN, which
        // fails the tolerance test. The tolerance is 1e-5 for expected values up to 1 in size and
        // grows beyond that, so 1000 allows 0.01.
        const bool equal = a[i] == e[i] || (std::isnan(a[i]) && std::isnan(e[i])) ||
                           std::fabs(a[i] - e[i]) <= 1e-5f * std::max(1.0f, std::fabs(e[i]));
        if (!equal)
            return ::testing::AssertionFailure() << str(actual) << " is not " << str(expected);
    }
    return ::testing::AssertionSuccess();
}

// Gives each test its own world and object list, plus helpers to fill the list and run one sweep.
// Tests that loop over cases share the list between rounds, so they either call manager.Clear()
// first or rely on the same obstacle staying in place.
class ObjectSweepTest : public ::testing::Test {
protected:
    // The order of calls is the order of the list, and the sweep's result depends on it. The tests
    // never delete what this returns, and after manager.Clear() they fetch fresh pointers instead
    // of using the old ones.
    template <class T = Thing> T* add(int id, int type, const aabbox3df& box, int flags)
    {
        T* object = new T(world, id, type, box, flags);
        manager.Add(object);
        return object;
    }
    // A mover of half size 10 at the origin, in the list like every moving object.
    template <class T = Hero> T* mover(int type = kHero, int flags = kLive)
    {
        // Uses id 1 and the same box that sweep() passes as position and half size. The two must
        // agree, since the sweep is told the mover's box and does not take it from this helper.
        return add<T>(1, type, cube(0, 0, 0, 10), flags);
    }
    // `move` and `free` are both input and output: the sweep may rewrite the move and clear the
    // flag, so callers set them afresh before each call. `depth` counts repeated looks and starts
    // at 0.
    GameObject* sweep(GameObject* who, vector3df& move, bool blocking, bool& free, int depth = 0)
    {
        return manager.CollidAllObjects(who, vector3df(0, 0, 0), vector3df(10, 10, 10), move,
                                        blocking, free, depth);
    }

    // Declared before the manager, which is built from its address; members are destroyed in
    // reverse, so the world also outlives the manager.
    WorldManager world;
    GameObjectManager manager{&world};
};

// ---- Blocking mode: blocked axes ----------------------------------------------------------

TEST_F(ObjectSweepTest, BlockedAxesAreZeroedEachAlone)
{
    // The mover's front face is at x 10 and the wall starts at 25, so a move of 15 just touches
    // and 14 stops at 24. Each axis is then tried alone: for (20, 5, 0) the y part by itself never
    // gets near the wall and survives, while x is zeroed.
    struct Case {
        vector3df move;
        bool hits;
        vector3df expected;
    } cases[] = {
        {{20, 0, 0}, true, {0, 0, 0}},     {{15, 0, 0}, true, {0, 0, 0}},    // touching faces count
        {{14, 0, 0}, false, {14, 0, 0}},   {{20, 0, 20}, true, {0, 0, 20}},  // z alone stays clear
        {{20, 5, 0}, true, {0, 5, 0}},     {{-20, 0, 0}, false, {-20, 0, 0}},
        {{40, 0, -30}, true, {0, 0, -30}},
    };
    // Ahead on +x: x from 25 to 45.
    Thing* wall = add(2, 0, aabbox3df(25, -10, -10, 45, 10, 10), kSolid);
    Hero* hero = mover();
    for (const Case& c : cases) {
        vector3df move = c.move;
        bool free = true;
        GameObject* hit = sweep(hero, move, true, free);
        EXPECT_EQ(hit, c.hits ? wall : nullptr) << str(c.move);
        EXPECT_TRUE(same(move, c.expected)) << str(c.move);
        // The mover starts 15 units clear of the wall. Being stopped on the way leaves `free` set;
        // the push-out tests below show it cleared when the boxes overlap from the start.
        EXPECT_TRUE(free) << str(c.move);
    }
}

TEST_F(ObjectSweepTest, TheCorrectedMoveIsCheckedOnceMore)
{
    // x is blocked by the first wall; the remaining z movement runs into the second, which the
    // second look zeroes.
    Thing* first = add(2, 0, aabbox3df(25, -10, -10, 45, 10, 10), kSolid);
    // Must be added after the first wall: the full move, reaching 30 on both x and z, meets both
    // walls, and the one earlier in the list is the one returned.
    add(3, 0, aabbox3df(-10, -10, 25, 10, 10, 45), kSolid);
    Hero* hero = mover();
    vector3df move(20, 0, 20);
    bool free = true;
    // The result names the object of the first look, although the second look also met something
    // and zeroed z.
    EXPECT_EQ(sweep(hero, move, true, free), first);
    EXPECT_TRUE(same(move, vector3df(0, 0, 0)));
}

TEST_F(ObjectSweepTest, DepthTwoLooksNoFurther)
{
    // The same wall and move that give a hit at depth 0 in the blocked-axes test. At depth 2 the
    // sweep returns at once with the move untouched, which is what ends the repeated looks.
    add(2, 0, aabbox3df(25, -10, -10, 45, 10, 10), kSolid);
    Hero* hero = mover();
    vector3df move(20, 0, 0);
    bool free = true;
    EXPECT_EQ(sweep(hero, move, true, free, 2), nullptr);
    EXPECT_TRUE(same(move, vector3df(20, 0, 0)));
}

// ---- Without blocking: vertical only ------------------------------------------------------

TEST_F(ObjectSweepTest, WithoutBlockingOnlyTheVerticalMoveIsCancelled)
{
    // Already overlapping or swept into: either way only y goes, and free stays.
    for (float x : {5.0f, 25.0f}) {
        manager.Clear();
        Thing* floor = add(2, 0, cube(x, -15, 0, 10), kSolid);
        // Response 1 would replace the move in blocking mode. Setting it here shows that the
        // response is not applied without blocking, even when the boxes already overlap.
        floor->SetResponse(1);
        Hero* hero = mover();
        vector3df move(20, -5, 3);
        bool free = true;
        EXPECT_EQ(sweep(hero, move, false, free), floor);
        EXPECT_TRUE(same(move, vector3df(20, 0, 3))) << x;
        EXPECT_TRUE(free);
    }
}

// ---- Already inside: push-out -------------------------------------------------------------

TEST_F(ObjectSweepTest, AMoverInsideIsPushedOutByTheResponse)
{
    // Expected moves come from the centres, not from the request (3, 4, 5). The block's centre
    // lies on +x, so response 1 gives -10 on x and a lift of 1. The length is 10 whatever the
    // distance: these centres are 5 apart, and the buried mover at the end gets the same from a
    // distance of 1.
    struct Case {
        const char* what;
        int moverType;
        int response;
        vector3df expected;
    } cases[] = {
        {"response 1 pushes away from the object", kHero, 1, {-10, 1, 0}},
        {"response 2 pushes along the object's facing", kHero, 2, {0, 0, 10}},
        {"other responses leave the move", kHero, 0, {3, 4, 5}},
        {"a box is pushed away whatever the response", GameObject::kTypeBox, 0, {-10, 1, 0}},
        {"a box with response 2 is pushed away too", GameObject::kTypeBox, 2, {-10, 1, 0}},
    };
    for (const Case& c : cases) {
        manager.Clear();
        // Centre 5 units ahead on x, at the mover's height.
        Thing* block = add(2, 0, cube(5, 0, 0, 10), kSolid);
        block->SetResponse(c.response);
        // The class stays a plain GameObject in each row, so the type number alone accounts for
        // the difference between hero and box.
        Thing* who = add(1, c.moverType, cube(0, 0, 0, 10), kLive);
        vector3df move(3, 4, 5);
        bool free = true;
        EXPECT_EQ(sweep(who, move, true, free), block) << c.what;
        EXPECT_TRUE(same(move, c.expected)) << c.what;
        EXPECT_FALSE(free) << c.what;
    }
}

TEST_F(ObjectSweepTest, PushOutIgnoresTheRequestedMove)
{
    Thing* block = add(2, 0, cube(0, 0, -5, 10), kSolid);
    block->SetResponse(1);
    Hero* hero = mover();
    // The last request heads straight into the block, whose centre is at z -5. The result still
    // points out along +z, so the push replaces the move and is not added to it.
    for (vector3df request : {vector3df(0, 0, 0), vector3df(100, -50, 7), vector3df(0, 0, -30)}) {
        vector3df move = request;
        bool free = true;
        sweep(hero, move, true, free);
        EXPECT_TRUE(same(move, vector3df(0, 1, 10))) << str(request);
        EXPECT_FALSE(free);
    }
}

// ---- Pushing ------------------------------------------------------------------------------

TEST_F(ObjectSweepTest, PushSpeedIsAtLeastThirtyAndHorizontal)
{
    // The speed is the larger of 30 and the move's full length: (30, -40, 0) has length 50,
    // vertical part included. The direction comes from the centres, which is why a zero move still
    // pushes along +x.
    struct Case {
        vector3df move;
        float speed;
    } cases[] = {
        {{0.5f, 0, 0}, 30}, {{0, 0, 0}, 30},    {{20, 0, 0}, 30},
        {{40, 0, 0}, 40},   {{30, -40, 0}, 50},  // the whole move's length, still pointing flat
    };
    for (const Case& c : cases) {
        manager.Clear();
        // Touching the mover, centre above it: the push stays flat along +x.
        Thing* crate = add(2, 0, aabbox3df(10, 0, -10, 30, 40, 10), kSolid);
        Hero* hero = mover();
        vector3df move = c.move;
        bool free = true;
        ASSERT_EQ(sweep(hero, move, false, free), crate) << str(c.move);
        EXPECT_TRUE(same(crate->GetForceSpeed(), vector3df(c.speed, 0, 0))) << str(c.move);
    }
}

TEST_F(ObjectSweepTest, PushLevelsDecideWhoPushes)
{
    // The rows fit one rule: the push happens when the mover's level is not negative and not above
    // the object's, or when the mover's metatype is 186, which overrides the levels. So 1 against
    // 2 pushes, 2 against 1 does not, and 3 against 1 does with 186.
    struct Case {
        int moverLevel;
        int objectLevel;
        int metatype;
        bool pushed;
    } cases[] = {
        {0, 0, -1, true},   {1, 2, -1, true},  {2, 1, -1, false},  {-1, 5, -1, false},
        {-1, 5, 186, true}, {3, 1, 186, true}, {0, -1, -1, false}, {-1, -1, 185, false},
    };
    for (const Case& c : cases) {
        manager.Clear();
        Thing* crate = add(2, 0, cube(15, 0, 0, 5), kSolid);
        crate->SetPushLevel(c.objectLevel);
        Hero* hero = mover();
        hero->SetPushLevel(c.moverLevel);
        hero->SetMetatype(c.metatype);
        vector3df move(10, 0, 0);
        bool free = true;
        // Asserted before the force is read: the crate is met in each row, so a zero force means
        // the levels refused the push and not that the sweep missed.
        ASSERT_EQ(sweep(hero, move, false, free), crate);
        EXPECT_EQ(crate->GetForceSpeed().getLength() > 0, c.pushed)
            << c.moverLevel << " " << c.objectLevel << " " << c.metatype;
    }
}

TEST_F(ObjectSweepTest, AnObjectRightAboveIsPushedWithNoDirection)
{
    // Same x and z: the flat direction has no length, so the push is zero rather than NaN.
    Thing* lid = add(2, 0, cube(0, 15, 0, 5), kSolid);
    Hero* hero = mover();
    vector3df move(0, 10, 0);
    bool free = true;
    ASSERT_EQ(sweep(hero, move, false, free), lid);
    EXPECT_TRUE(same(lid->GetForceSpeed(), vector3df(0, 0, 0)));
}

// ---- Pass-through areas and jump modes ----------------------------------------------------

struct AreaCase {
    const char* what;
    int areaType;
    int areaFlags;
    int jumpMode;
    int moverType;
    // Bits added to kLive on the mover. The row names call 0x100 the ordinary pass bit and 0x200
    // the jump pass bit; neither stands in for the other.
    int heroFlags;
    bool horse;
    bool blocking;
    // Whether the sweep returns the area. This and `recorded` vary independently: an area can stop
    // the hero and still become his contact.
    bool blocks;
    bool recorded;
};

// Two decisions are separated here. An area becomes the hero's contact when blocking is on and,
// for a jump area, when the mode suits him: 3 on foot or on horse, 1 on foot, 0 on horse. He then
// walks through if he has the matching pass bit and the area is not solid. So mode 1 on foot
// without the bit blocks but is recorded, while mode 1 on horse blocks and is not.
const AreaCase kAreaCases[] = {
    {"ordinary area, pass bit", 0, kArea, 0, kHero, 0x100, false, true, false, true},
    {"ordinary area, no pass bit", 0, kArea, 0, kHero, 0, false, true, true, true},
    {"ordinary area, jump pass bit only", 0, kArea, 0, kHero, 0x200, false, true, true, true},
    {"solid area with the pass bit", 0, kArea | 0x10, 0, kHero, 0x100, false, true, true, true},
    {"area without blocking", 0, kArea, 0, kHero, 0x100, false, false, true, false},
    {"area met by another kind", 0, kArea, 0, 10, 0x100, false, true, true, false},
    {"only 0x800: not an area", 0, kLive | 0x800, 0, kHero, 0x100, false, true, true, false},
    {"jump mode 3 on foot", kJump, kArea, 3, kHero, 0x200, false, true, false, true},
    {"jump mode 3 on horse", kJump, kArea, 3, kHero, 0x200, true, true, false, true},
    {"jump mode 3, ordinary pass bit only", kJump, kArea, 3, kHero, 0x100, false, true, true, true},
    {"jump mode 1 on horse", kJump, kArea, 1, kHero, 0x200, true, true, true, false},
    {"jump mode 1 on foot", kJump, kArea, 1, kHero, 0x200, false, true, false, true},
    {"jump mode 1 on foot, no pass bit", kJump, kArea, 1, kHero, 0, false, true, true, true},
    {"jump mode 0 on foot", kJump, kArea, 0, kHero, 0x200, false, true, true, false},
    {"jump mode 0 on horse", kJump, kArea, 0, kHero, 0x200, true, true, false, true},
    {"jump mode 2 on foot", kJump, kArea, 2, kHero, 0x200, false, true, true, false},
    {"jump mode 5 on horse", kJump, kArea, 5, kHero, 0x200, true, true, true, false},
    {"solid jump area passable by mode", kJump, kArea | 0x10, 3, kHero, 0x200, false, true, true,
     true},
};

TEST_F(ObjectSweepTest, PassThroughAreasAndJumpModes)
{
    for (const AreaCase& c : kAreaCases) {
        manager.Clear();
        GameObject* area;
        if (c.areaType == kJump) {
            // Spans 12 to 28 on x, with the mover's face at 10. A move of 5 reaches 15, so the
            // area is entered by moving and the push-out for overlapping boxes stays out of the
            // picture.
            Jump* jump = add<Jump>(40, kJump, cube(20, 0, 0, 8), c.areaFlags);
            jump->SetJumpMode(c.jumpMode);
            area = jump;
        } else {
            area = add(40, c.areaType, cube(20, 0, 0, 8), c.areaFlags);
        }
        // A MainCharacter even in the row with type 10, because the contact ids are read from it.
        // That row therefore tests the type number and not the class.
        Hero* who = add<Hero>(1, c.moverType, cube(0, 0, 0, 10), kLive | c.heroFlags);
        who->m_horse = c.horse;
        vector3df move(5, 0, 0);
        bool free = true;
        EXPECT_EQ(sweep(who, move, c.blocking, free), c.blocks ? area : nullptr) << c.what;
        EXPECT_EQ(who->GetContactObject(), c.recorded ? 40 : -1) << c.what;
        EXPECT_EQ(who->GetLastContactObject(), c.recorded ? 40 : -1) << c.what;
        // The touch mark depends on the mover's type alone. It is set even where the area lets the
        // hero through, where the mode is wrong and where blocking is off.
        EXPECT_EQ(area->IsTouchedByHero(), c.moverType == kHero) << c.what;
        // Checked for passed areas alone, since a blocking area may zero the move. Passing must
        // leave it exactly as requested.
        if (!c.blocks) {
            EXPECT_TRUE(same(move, vector3df(5, 0, 0))) << c.what;
        }
    }
}

TEST_F(ObjectSweepTest, WalkingThroughAnAreaFindsTheWallBehindIt)
{
    // Spans 11 to 21, the wall 19 to 29, and the move reaches 20, so both are met. The area has to
    // come first in the list: the walk records it and goes on, but ends at the first object that
    // blocks.
    add(40, 0, cube(16, 0, 0, 5), kArea);
    Thing* wall = add(41, 0, cube(24, 0, 0, 5), kSolid);
    Hero* hero = mover<Hero>(kHero, kLive | 0x100);
    vector3df move(10, 0, 0);
    bool free = true;
    EXPECT_EQ(sweep(hero, move, true, free), wall);
    EXPECT_EQ(hero->GetContactObject(), 40);
    EXPECT_EQ(hero->GetLastContactObject(), 40);
    EXPECT_TRUE(same(move, vector3df(0, 0, 0)));
}

TEST_F(ObjectSweepTest, AnAreaWithoutIdKeepsTheLastContact)
{
    // An id of -1 is also the value for no contact. Recording it must not wipe the last contact,
    // so the 77 set below survives the pass.
    add(-1, 0, cube(16, 0, 0, 5), kArea);
    Hero* hero = mover<Hero>(kHero, kLive | 0x100);
    hero->SetLastContactObject(77);
    vector3df move(10, 0, 0);
    bool free = true;
    EXPECT_EQ(sweep(hero, move, true, free), nullptr);
    EXPECT_EQ(hero->GetContactObject(), -1);
    EXPECT_EQ(hero->GetLastContactObject(), 77);
}

TEST_F(ObjectSweepTest, AJumpAreaLoadedFromItsRecordKeepsItsMode)
{
    // Goes through the record writer and the manager's loader instead of a constructor, so the
    // field order of both sides has to agree for the mode and the elevator id to come back.
    databuild::records::JumpArea kit;
    kit.basic = objecttest::basic(kJump, 60, "Jump_1");
    kit.basic.flags = kArea;
    kit.mode = 3;
    kit.firstElevator = 7;
    std::vector<uint8_t> bytes = databuild::records::write(kit);
    BufferStream buffer(1, int(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
    GameObject* object = manager.LoadGameObject(stream, 0, nullptr);
    ASSERT_NE(object, nullptr);
    JumpArea* jump = object->AsJumpArea();
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->GetJumpMode(), 3);
    EXPECT_EQ(jump->GetFirstElevatorId(), 7);
    // The record's second elevator is never set above, and an unset one reads back as -1.
    EXPECT_EQ(jump->GetSecondElevatorId(), -1);
    EXPECT_EQ(object->AsMainCharacter(), nullptr);
    // The test did not put this object in the manager's list with Add, so it deletes it itself.
    delete object;
}

// ---- Which objects are candidates ---------------------------------------------------------

TEST_F(ObjectSweepTest, TheWalkSkipsWhatCannotCollide)
{
    // The object spans 15 to 25 and the move reaches 20, so the geometry gives a hit in each row.
    // Any miss comes from the flags, the mover's refusal or the link.
    struct Case {
        const char* what;
        int flags;
        bool refused;
        bool linked;
        bool hits;
    } cases[] = {
        {"solid", kSolid, false, false, true},
        {"candidate bit alone", kLive | 0x800, false, false, true},
        {"not active", 0x10 | 0x800, false, false, false},
        {"neither solid nor candidate", kLive | 0x1, false, false, false},
        {"refused by the mover", kSolid, true, false, false},
        {"riding on the mover", kSolid, false, true, false},
    };
    for (const Case& c : cases) {
        manager.Clear();
        Thing* other = add(2, 0, cube(20, 0, 0, 5), c.flags);
        Hero* hero = mover();
        hero->m_collides = !c.refused;
        if (c.linked)
            hero->LinkSubObj(other);
        vector3df move(10, 0, 0);
        bool free = true;
        EXPECT_EQ(sweep(hero, move, true, free), c.hits ? other : nullptr) << c.what;
        // The hero touches only candidates he reached.
        EXPECT_EQ(other->IsTouchedByHero(), c.hits) << c.what;
    }
}

TEST_F(ObjectSweepTest, TheFirstSolidObjectInListOrderWins)
{
    // Spans 35 to 45 and is added first; the nearer one spans 11 to 21. The move reaches 50 and
    // crosses both, yet the result is the far one, because the walk does not compare distances.
    Thing* far = add(2, 0, cube(40, 0, 0, 5), kSolid);
    Thing* near = add(3, 0, cube(16, 0, 0, 5), kSolid);
    Hero* hero = mover();
    vector3df move(40, 0, 0);
    bool free = true;
    EXPECT_EQ(sweep(hero, move, true, free), far);
    // Holds for the second look too: with x zeroed the mover's face stays at 10, one unit short of
    // the near object.
    EXPECT_FALSE(near->IsTouchedByHero());
}

TEST_F(ObjectSweepTest, OtherMoversTouchNothing)
{
    Thing* crate = add(2, 0, cube(15, 0, 0, 5), kSolid);
    // Type 10 instead of the hero type. The crate is still found and returned, but the touch mark
    // belongs to the hero.
    Thing* goblin = mover<Thing>(10);
    vector3df move(10, 0, 0);
    bool free = true;
    EXPECT_EQ(sweep(goblin, move, true, free), crate);
    EXPECT_FALSE(crate->IsTouchedByHero());
}

// ---- Box overlap and oriented boxes -------------------------------------------------------

TEST_F(ObjectSweepTest, ObjIntersectWithAABBIsInclusiveAndDefaultsToTheUnitBox)
{
    Thing* plain = add(2, 0, cube(0, 0, 0, 5), kSolid);
    Thing* silent = add(3, 0, cube(100, 100, 100, 50), kSolid);
    silent->m_reports = false;  // keeps the unit box around the origin
    // The plain object ends at 5 on x: a box from 5 to 13 meets it, one from 5.5 does not. The
    // silent object's own box around 100 is never reported, so it is met near the origin, at x 1,
    // and missed at 100. A null object meets nothing.
    struct Case {
        GameObject* object;
        aabbox3df box;
        bool meets;
    } cases[] = {
        {plain, cube(9, 0, 0, 4), true},  // faces touch
        {plain, cube(9.5f, 0, 0, 4), false},    {plain, cube(0, 0, 0, 1), true},
        {plain, cube(0, -9, 9, 4), true},  // an edge touches
        {silent, cube(1.5f, 0, 0, 0.5f), true}, {silent, cube(100, 100, 100, 1), false},
        {nullptr, cube(0, 0, 0, 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.ObjIntersectWithAABB(c.object, c.box), c.meets)
            << c.box.MinEdge.X << " " << c.box.MaxEdge.X;
}

TEST_F(ObjectSweepTest, AnOrientedBoxDecidesForObjectsThatUseIt)
{
    // A 20-unit cube turned 45 degrees: its bounding box is wider than the cube itself.
    Thing* turned = add(2, 0, cube(0, 0, 0, 10), kSolid);
    // The turned cube's tips lie at 10 times the square root of 2, about 14.14, on x and z, and
    // its sides follow |x| + |z| = 14.14. The first box's nearest corner is (8, 8), a sum of 16,
    // so it stays outside.
    turned->UseObb(float(M_PI / 4));
    // Inside the bounding box's corner but outside the diamond.
    EXPECT_FALSE(manager.ObjIntersectWithAABB(turned, cube(9, 0, 9, 1)));
    // Near the diamond's tip on +x (at 14.14): a corner of the turned box lies inside.
    EXPECT_TRUE(manager.ObjIntersectWithAABB(turned, aabbox3df(8, -11, -1, 20, 11, 1)));
    // The bounding box alone decides without the oriented box.
    Thing* plain = add(3, 0, cube(0, 0, 0, 10), kSolid);
    // The same small box as in the first check, spanning 8 to 10 and so within the plain box's 10.
    // The differing answer is due to the oriented box alone.
    EXPECT_TRUE(manager.ObjIntersectWithAABB(plain, cube(9, 0, 9, 1)));
}

TEST_F(ObjectSweepTest, EdgeOnOrientedBoxesDoNotCollide)
{
    // A bar through the middle of the cube: they cross, but no corner of either is inside the
    // other, so the sweep lets the mover through.
    Thing* post = add(2, 0, cube(0, 0, 0, 10), kSolid);
    post->UseObb(0);
    // The bar needs its own half sizes, so the calls below go to the manager directly; the sweep()
    // helper would pass a cube of half size 10.
    Hero* hero = add<Hero>(1, kHero, aabbox3df(-30, -5, -5, 30, 5, 5), kLive);
    vector3df move(0, 0, 0);
    bool free = true;
    EXPECT_EQ(manager.CollidAllObjects(hero, vector3df(0, 0, 0), vector3df(30, 5, 5), move, true,
                                       free, 0),
              nullptr);
    EXPECT_TRUE(free);
    // The same bar without the oriented box is blocked.
    post->NoObb();
    // `move` and `free` can be reused because the first call met nothing and left both alone.
    EXPECT_EQ(manager.CollidAllObjects(hero, vector3df(0, 0, 0), vector3df(30, 5, 5), move, true,
                                       free, 0),
              post);
}

struct ObbCase {
    const char* what;
    // Turn about the vertical axis in radians, applied to a cube of half size 10 at the origin;
    // `box` is the upright box tested against it.
    float yaw;
    aabbox3df box;
    bool meets;
};

TEST(ObbBoxIntersect, CornersInsideEitherBoxAndTheHeightRange)
{
    const float quarter = float(M_PI / 4);
    // The test looks for corners, with different edges for each side. A cube corner lying on the
    // box's surface counts, as with the box from 10 to 20 on each axis. A box corner lying on the
    // cube's face does not, as with the box that starts at x 10 and is 2 units high and deep. Bars
    // that pass right through have no corner inside and miss.
    const ObbCase cases[] = {
        {"the box inside the cube", 0, cube(0, 0, 0, 2), true},
        {"the cube inside the box", 0, cube(0, 0, 0, 50), true},
        {"overlapping at a corner", 0, cube(12, 12, 12, 5), true},
        {"a cube corner on the box face", 0, aabbox3df(10, 10, 10, 20, 20, 20), true},
        {"box corners on a face do not count", 0, aabbox3df(10, -1, -1, 20, 1, 1), false},
        {"above the height range", 0, aabbox3df(-1, 10.5f, -1, 1, 20, 1), false},
        {"below the height range", 0, aabbox3df(-1, -20, -1, 1, -10.5f, 1), false},
        {"a bar through it along x", 0, aabbox3df(-30, -5, -5, 30, 5, 5), false},
        {"a bar through the turned cube", quarter, aabbox3df(-30, -5, -1, 30, 5, 1), false},
        {"apart", 0, cube(40, 0, 0, 5), false},
        {"the turned cube's tip", quarter, aabbox3df(13, -11, -1, 20, 11, 1), true},
        {"a box in the turned cube's middle", quarter, cube(0, 0, 0, 3), true},
        {"a box beside the turned cube's face", quarter, cube(9, 0, 9, 1), false},
        {"a point box inside", 0, aabbox3df(vector3df(1, 2, 3)), true},
        {"a NaN box", 0, aabbox3df(kNaN, kNaN, kNaN, kNaN, kNaN, kNaN), false},
    };
    for (const ObbCase& c : cases) {
        obbbox obb;
        obb.CreateOBBbox(vector3df(0, 0, 0), vector3df(0, c.yaw, 0), vector3df(10, 10, 10));
        EXPECT_EQ(obb.intersectsWithAABBox(c.box), c.meets) << c.what;
    }
}

TEST(ObbBoxIntersect, AnUnplacedBoxHasNoHeightAndMeetsNothing)
{
    obbbox obb;
    // The box reaches 1000 units each way and contains the origin, so an unplaced oriented box
    // must not be taken for a point there.
    EXPECT_FALSE(obb.intersectsWithAABBox(cube(0, 0, 0, 1000)));
}

TEST(ObbBoxIntersect, AgreesWithTheModelOnTurnedBoxes)
{
    // Turned boxes of varied sizes and boxes around them, some crossing, some apart, some
    // flat or thin; the model decides each from the corners alone.
    std::mt19937 random(20261228);
    // The fixed seed repeats the same boxes on one toolchain. Another may draw different ones,
    // since the distribution's algorithm and the order in which constructor arguments are
    // evaluated are not fixed by the language. The comparison still holds, as the model gets the
    // boxes actually drawn.
    std::uniform_real_distribution<float> unit(0, 1);
    struct Case {
        float yaw;
        vector3df position, half;
        aabbox3df box;
    };
    std::vector<Case> cases;
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) {
        Case c;
        c.yaw = unit(random) * 6.4f - 3.2f;
        c.position =
            vector3df(unit(random) * 200 - 100, unit(random) * 50, unit(random) * 200 - 100);
        // Half sizes start at 1, so the turned box itself is never flat; the thin shapes come from
        // the upright box.
        c.half = vector3df(1 + unit(random) * 40, 1 + unit(random) * 20, 1 + unit(random) * 40);
        const vector3df at = c.position + vector3df(unit(random) * 120 - 60, unit(random) * 60 - 30,
                                                    unit(random) * 120 - 60);
        // Every third box may be up to 100 long on x, which yields bars that cross the turned box,
        // and every fifth is at most 2 deep on z.
        const vector3df size(unit(random) * (i % 3 ? 40 : 100), unit(random) * 30,
                             unit(random) * (i % 5 ? 40 : 2));
        c.box = aabbox3df(at - size / 2, at + size / 2);
        cases.push_back(c);
        char line[512];
        // Nine significant digits bring a float back exactly, so the model works on the same
        // values as the C++ code. The order is yaw, centre, half sizes, lowest corner, highest
        // corner, and the model has to read it the same way.
        std::snprintf(line, sizeof line,
                      "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", c.yaw,
                      c.position.X, c.position.Y, c.position.Z, c.half.X, c.half.Y, c.half.Z,
                      c.box.MinEdge.X, c.box.MinEdge.Y, c.box.MinEdge.Z, c.box.MaxEdge.X,
                      c.box.MaxEdge.Y, c.box.MaxEdge.Z);
        lines.push_back(line);
    }
    const auto answers = testsupport::modelAnswers(kIntersectModel, lines);
    // Asserted before the loop because answers are matched to cases by index.
    ASSERT_EQ(answers.size(), cases.size());
    int met = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        obbbox obb;
        obb.CreateOBBbox(cases[i].position, vector3df(0, cases[i].yaw, 0), cases[i].half);
        ASSERT_EQ(answers[i].size(), 1u);
        const bool meets = obb.intersectsWithAABBox(cases[i].box);
        EXPECT_EQ(meets, answers[i][0] == "1") << lines[i];
        met += meets;
    }
    // Both outcomes are well represented.
    EXPECT_GT(met, 30);
    EXPECT_LT(met, 270);
}

// ---- Input that is not a number -----------------------------------------------------------

TEST_F(ObjectSweepTest, NonFiniteMovementsCollideWithNothing)
{
    // Each row spoils one of the three inputs: position, half size or move. The wall touches the
    // mover's face at x 10, so with finite values it would be found; a null result comes from the
    // input check.
    struct Case {
        vector3df position;
        vector3df half;
        vector3df move;
    } cases[] = {
        {{0, 0, 0}, {10, 10, 10}, {kNaN, 0, 0}},     {{0, 0, 0}, {10, 10, 10}, {0, kInf, 0}},
        {{0, 0, 0}, {10, 10, 10}, {0, 0, -kInf}},    {{kNaN, 0, 0}, {10, 10, 10}, {10, 0, 0}},
        {{0, kInf, 0}, {10, 10, 10}, {10, 0, 0}},    {{0, 0, 0}, {kNaN, 10, 10}, {10, 0, 0}},
        {{0, 0, 0}, {kInf, kInf, kInf}, {10, 0, 0}},
    };
    Thing* wall = add(2, 0, cube(15, 0, 0, 5), kSolid);
    wall->SetResponse(1);
    Hero* hero = mover();
    // Has to exist before the first sweep to catch its messages. The text is checked once after
    // the loop, so one message from any row is enough.
    testsupport::LogCapture log;
    for (const Case& c : cases) {
        vector3df move = c.move;
        bool free = true;
        EXPECT_EQ(manager.CollidAllObjects(hero, c.position, c.half, move, true, free, 0), nullptr);
        EXPECT_TRUE(same(move, c.move));
        EXPECT_TRUE(free);
        // The wall is shared by all rows, so a push from any earlier row would still show here.
        EXPECT_TRUE(same(wall->GetForceSpeed(), vector3df(0, 0, 0)));
    }
    EXPECT_TRUE(log.containsFragment("non-finite"));
}

TEST_F(ObjectSweepTest, HugeAndEmptyBoxesStayBounded)
{
    Thing* wall = add(2, 0, cube(20, 0, 0, 5), kSolid);
    Hero* hero = mover();
    // The wall spans 15 to 25. The first move ends far beyond it and still hits, because the whole
    // path is tested and not just its end. A point mover reaches the wall with 20 but not with 5,
    // and half sizes of -10 act like 10.
    struct Case {
        vector3df position;
        vector3df half;
        vector3df move;
        bool hits;
        vector3df expected;
    } cases[] = {
        {{0, 0, 0}, {10, 10, 10}, {1e30f, 0, 0}, true, {0, 0, 0}},
        {{0, 0, 0}, {10, 10, 10}, {-1e30f, 1e30f, 1e30f}, false, {-1e30f, 1e30f, 1e30f}},
        {{1e30f, 0, 0}, {10, 10, 10}, {10, 0, 0}, false, {10, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}, {20, 0, 0}, true, {0, 0, 0}},  // a point mover
        {{0, 0, 0}, {0, 0, 0}, {5, 0, 0}, false, {5, 0, 0}},
        {{0, 0, 0}, {-10, -10, -10}, {20, 0, 0}, true, {0, 0, 0}},  // sizes taken either way
        {{0, 0, 0}, {1e30f, 1e30f, 1e30f}, {0, 0, 0}, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        vector3df move = c.move;
        bool free = true;
        GameObject* hit = manager.CollidAllObjects(hero, c.position, c.half, move, true, free, 0);
        EXPECT_EQ(hit, c.hits ? wall : nullptr) << str(c.move) << " " << str(c.half);
        EXPECT_TRUE(same(move, c.expected)) << str(c.move) << " " << str(c.half);
        // Only finiteness is required. The square of 1e30 does not fit in a float, so a push speed
        // taken from a plainly computed length would come out infinite.
        const vector3df& force = wall->GetForceSpeed();
        EXPECT_TRUE(std::isfinite(force.X) && std::isfinite(force.Y) && std::isfinite(force.Z));
    }
}

TEST_F(ObjectSweepTest, AMoverBuriedInAnObjectWithItselfAsNeighbourEnds)
{
    // Two objects inside each other and the mover: the first look ends at the first, free is
    // cleared, nothing recurses.
    Thing* a = add(2, 0, cube(1, 0, 0, 20), kSolid);
    a->SetResponse(1);
    add(3, 0, cube(-1, 0, 0, 20), kSolid);
    Hero* hero = mover();
    vector3df move(0, 0, 0);
    bool free = true;
    EXPECT_EQ(sweep(hero, move, true, free), a);
    EXPECT_FALSE(free);
    EXPECT_TRUE(same(move, vector3df(-10, 1, 0)));
}

}  // namespace
