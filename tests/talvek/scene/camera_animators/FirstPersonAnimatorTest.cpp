// The first-person camera animator apart from its motion: what each event does and answers
// (with and without a cursor control), key maps, clones (also after the caller's key map is
// gone), the cursor control's reference, putting the cursor back, and clocks that wrap or run
// backwards.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "CameraAnimatorTestSupport.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneNodeAnimatorCameraFPS.h"

namespace {

using namespace talvek;
using namespace camanimtest;
using scene::CSceneNodeAnimatorCameraFPS;
using scene::ICameraSceneNode;
using scene::SKeyMap;
using testsupport::adopt;

using Keys = std::vector<std::pair<int, int>>;

// (action, key code) pairs, which print.
Keys keysOf(const std::vector<SKeyMap>& map)
{
    Keys keys;
    // Keeps the order of the entries, so comparing two results checks their sequence too.
    for (const SKeyMap& entry : map)
        keys.emplace_back(entry.Action, entry.KeyCode);
    return keys;
}

// Holds the same codes as kDefaultKeys in the support header, where the index is the action. A
// changed default has to be changed in both.
const Keys kDefaultKeyMap = {{0, 38}, {1, 40}, {2, 37}, {3, 39}, {4, 74}};

class FirstPersonAnimator : public CameraAnimatorTest {
public:
    boost::intrusive_ptr<CSceneNodeAnimatorCameraFPS>
    make(gui::ICursorControl* control, SKeyMap* map = nullptr, unsigned count = 0)
    {
        // The move speed of 500 per second becomes 0.5 per millisecond, which the clock test's
        // distances rest on. The last argument forbids vertical movement, so false allows it.
        return adopt(new CSceneNodeAnimatorCameraFPS(control, 100, 500, 2, map, count, false));
    }
};

TEST_F(FirstPersonAnimator, EventsAndWhatTheyAnswer)
{
    // The rows run in order on one animator and build on each other: "forward released" needs the
    // press in the first row to have something to undo.
    const struct {
        const char* name;
        SEvent event;
        bool used;
        // Action whose key state becomes `down`; -1: no key state changes.
        int action;
        bool down;
    } cases[] = {
        {"forward pressed", keyEvent(38, true), true, 0, true},
        {"backward pressed", keyEvent(40, true), true, 1, true},
        {"strafe + pressed", keyEvent(37, true), true, 2, true},
        {"strafe - pressed", keyEvent(39, true), true, 3, true},
        {"jump pressed", keyEvent(74, true), true, 4, true},
        {"forward released", keyEvent(38, false), true, 0, false},
        {"a key not in the map", keyEvent(65, true), false, -1, false},
        {"pointer move", pointerEvent(6, 100, 100), true, -1, false},
        {"pointer pressed", pointerEvent(0), false, -1, false},
        {"pointer released", pointerEvent(3), false, -1, false},
        {"log line",
         [] {
             SEvent e{};
             e.EventType = EET_LOG_TEXT_EVENT;
             e.LogEvent.Text = "x";
             return e;
         }(),
         false, -1, false},
    };
    for (gui::ICursorControl* control : {static_cast<gui::ICursorControl*>(cursor.get()),
                                         static_cast<gui::ICursorControl*>(nullptr)}) {
        const auto animator = make(control);
        EXPECT_TRUE(animator->isEventReceiverEnabled());
        EXPECT_EQ(animator->getType(), scene::ESNAT_CAMERA_FPS);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // A copy of the states before the event shows that the other actions keep theirs.
            // After "forward released" action 0 must be up while 1 to 4 stay down; with action -1
            // all five are compared with the copy.
            bool before[CSceneNodeAnimatorCameraFPS::ACTION_COUNT];
            for (int a = 0; a < CSceneNodeAnimatorCameraFPS::ACTION_COUNT; ++a)
                before[a] = animator->isKeyDown(a);
            EXPECT_EQ(animator->onEvent(c.event), c.used);
            for (int a = 0; a < CSceneNodeAnimatorCameraFPS::ACTION_COUNT; ++a)
                EXPECT_EQ(animator->isKeyDown(a), a == c.action ? c.down : before[a]) << a;
        }
    }
}

TEST_F(FirstPersonAnimator, TheCameraHandsItsEventsOn)
{
    auto* camera = static_cast<ICameraSceneNode*>(manager->addSceneNode("cameraFPS"));
    // Stops the test before the element access below if the factory attached no animator.
    ASSERT_EQ(camera->getAnimators().size(), 1u);
    const auto* animator = static_cast<CSceneNodeAnimatorCameraFPS*>(camera->getAnimators()[0]);
    EXPECT_TRUE(camera->onEvent(keyEvent(74, true)));
    EXPECT_TRUE(animator->isKeyDown(4));
    EXPECT_FALSE(camera->onEvent(keyEvent(13, true)));
    // The release of key 74 must now stop at the camera. The false answer alone would not show
    // that; action 4 still being down does.
    camera->setInputReceiverEnabled(false);
    EXPECT_FALSE(camera->onEvent(keyEvent(74, false)));
    EXPECT_TRUE(animator->isKeyDown(4));
}

TEST_F(FirstPersonAnimator, KeyMaps)
{
    // Valid actions are 0 to 4, so 7, -1 and 5 fall on both sides of the range, with 5 just past
    // its end.
    SKeyMap custom[] = {{4, 32}, {7, 33}, {0, 87}, {-1, 34}, {5, 35}, {3, 68}};
    const Keys kept = {{4, 32}, {0, 87}, {3, 68}};
    // The count is the number of entries read, not kept: the first two are {4, 32} and {7, 33},
    // and only the first survives. A null map or a count of 0 makes the constructor use the
    // defaults.
    const struct {
        const char* name;
        SKeyMap* map;
        unsigned count;
        Keys expected;
    } cases[] = {
        {"no map", nullptr, 0, kDefaultKeyMap},
        {"a map of no keys", custom, 0, kDefaultKeyMap},
        {"a count without a map", nullptr, 3, kDefaultKeyMap},
        {"unknown actions are left out", custom, 6, kept},
        {"the first two entries", custom, 2, {{4, 32}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto animator = make(nullptr, c.map, c.count);
        EXPECT_EQ(keysOf(animator->getKeyMap()), c.expected);
    }
    // A replaced map: the old keys do nothing, the new ones drive their actions.
    const auto animator = make(nullptr);
    // Replaces the map instead of adding to it, so key 38 goes unused afterwards. Key 33 does too,
    // because its entry named action 7.
    animator->setKeyMap(custom, 6);
    EXPECT_EQ(keysOf(animator->getKeyMap()), kept);
    EXPECT_FALSE(animator->onEvent(keyEvent(38, true)));
    EXPECT_TRUE(animator->onEvent(keyEvent(87, true)));
    EXPECT_TRUE(animator->isKeyDown(0));
    EXPECT_FALSE(animator->onEvent(keyEvent(33, true)));
    // Unlike the constructor, the setter does not fall back on the default keys: a null map leaves
    // none.
    animator->setKeyMap(nullptr, 4);
    EXPECT_TRUE(animator->getKeyMap().empty());
}

TEST_F(FirstPersonAnimator, SpeedsAndVerticalMovement)
{
    const auto animator = make(nullptr);
    // Given per second, kept per millisecond; the setter takes per millisecond.
    EXPECT_FLOAT_EQ(animator->getMoveSpeed(), 0.5f);
    EXPECT_FLOAT_EQ(animator->getRotateSpeed(), 100.0f);
    EXPECT_FLOAT_EQ(animator->getJumpSpeed(), 2.0f);
    animator->setMoveSpeed(3.0f);
    animator->setRotateSpeed(-20.0f);
    EXPECT_FLOAT_EQ(animator->getMoveSpeed(), 3.0f);
    EXPECT_FLOAT_EQ(animator->getRotateSpeed(), -20.0f);
    // The constructor's flag is the opposite of this getter: make passes false for "no vertical
    // movement".
    EXPECT_TRUE(animator->hasVerticalMovement());
    animator->setVerticalMovement(false);
    EXPECT_FALSE(animator->hasVerticalMovement());
}

TEST_F(FirstPersonAnimator, ClonesStartAsTheOriginalDid)
{
    // The caller's array is gone before the clone is made.
    auto map = std::make_unique<SKeyMap[]>(3);
    map[0] = {0, 87};
    map[1] = {9, 1};
    map[2] = {1, 83};
    const auto original =
        adopt(new CSceneNodeAnimatorCameraFPS(cursor.get(), 70, 250, 3, map.get(), 3, true));
    map.reset();
    // Sets a map and a speed after construction to tell two rules apart: the clone takes the key
    // map given to the constructor but the move speed in force now.
    const SKeyMap later[] = {{0, 38}, {1, 40}};
    original->setKeyMap(later, 2);
    original->setMoveSpeed(9);
    // Counted once the original holds its own reference, so the clone must add exactly one.
    const int references = cursor->getReferenceCount();
    const auto clone = adopt(static_cast<CSceneNodeAnimatorCameraFPS*>(original->createClone()));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getReferenceCount(), 1);
    EXPECT_EQ(cursor->getReferenceCount(), references + 1);
    EXPECT_EQ(clone->getType(), scene::ESNAT_CAMERA_FPS);
    EXPECT_FLOAT_EQ(clone->getRotateSpeed(), 70.0f);
    // The stored speed is per millisecond while the constructor takes it per second. Handing 9
    // straight to the constructor would leave the clone with 0.009.
    EXPECT_FLOAT_EQ(clone->getMoveSpeed(), 9.0f);
    EXPECT_FLOAT_EQ(clone->getJumpSpeed(), 3.0f);
    EXPECT_FALSE(clone->hasVerticalMovement());
    // The constructor's map, not the one set later.
    EXPECT_EQ(keysOf(clone->getKeyMap()), (Keys{{0, 87}, {1, 83}}));
}

TEST_F(FirstPersonAnimator, HoldsTheCursorControlWhileItLives)
{
    // The fixture and the manager may hold references of their own, so the test compares with this
    // starting count rather than a fixed number.
    const int references = cursor->getReferenceCount();
    {
        const auto animator = make(cursor.get());
        EXPECT_EQ(cursor->getReferenceCount(), references + 1);
    }
    EXPECT_EQ(cursor->getReferenceCount(), references);
}

TEST_F(FirstPersonAnimator, TheCursorGoesBackToTheCentreOnlyAfterATurn)
{
    auto* camera = static_cast<ICameraSceneNode*>(manager->addSceneNode("cameraFPS"));
    // Wherever the cursor is at the first update becomes the centre: no turn.
    cursor->moveTo(0.8f, 0.3f);
    // The first update only takes in the cursor's position and the second finds it unmoved, so
    // neither may turn the camera or set the cursor.
    frame(0);
    frame(16);
    EXPECT_EQ(cursor->setPositionCalls, 0);
    expectNear(camera->getTarget(), V3(0, 0, 100), 1e-6, "target");
    cursor->moveTo(0.6f, 0.3f);
    EXPECT_TRUE(camera->onEvent(pointerEvent(6)));
    frame(16);
    EXPECT_EQ(cursor->setPositionCalls, 1);
    EXPECT_EQ(cursor->getRelativePosition().X, 0.5f);
    EXPECT_EQ(cursor->getRelativePosition().Y, 0.5f);
    // 10 degrees left, 20 up.
    const V3 look = camera->getTarget() - camera->getPosition();
    // The angles count from 0.5, not from the starting point (0.8, 0.3). An x of 0.6 is 0.1 past
    // the middle and gives 10 degrees, a y of 0.3 is 0.2 above it and gives 20. Measured from the
    // start, the unchanged y would give no pitch at all.
    const double yaw = std::atan2(look.X, look.Z) * 180 / 3.14159265358979;
    EXPECT_NEAR(yaw, -10.0, 1e-4);
    EXPECT_NEAR(look.Y, 100 * std::sin(20 * 3.14159265358979 / 180), 1e-4);
    // Putting the cursor back must not count as a turn itself, or each frame would set it again.
    frame(16);
    EXPECT_EQ(cursor->setPositionCalls, 1);
}

TEST_F(FirstPersonAnimator, ClocksThatWrapOrRunBackwards)
{
    // Wrapping and running backwards both give a later time that is the smaller number. From
    // 0xFFFFFF00 to 0x100 is 512 ms modulo 2^32, so 256 units; 5000 to 4000 must give none, and
    // the next 100 ms count from 4000 and give 50.
    const struct {
        const char* name;
        unsigned times[3];
        // Units walked forward after each time, at 0.5 units per millisecond.
        float walked[3];
    } cases[] = {
        {"steady", {1000, 1100, 1300}, {0, 50, 150}},
        {"wrapping at 2^32", {0xFFFFFF00u, 0x100u, 0x200u}, {0, 256, 384}},
        {"backwards moves nothing, then on from there", {5000, 4000, 4100}, {0, 0, 50}},
        {"standing still", {7, 7, 7}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made outside the manager so that the test picks the times itself. The target lies
        // straight along +z, so walking forward changes Z alone.
        const auto camera =
            adopt(new scene::CCameraSceneNode(-1, V3(0, 0, 0), V3(0, 0, 100), false));
        const auto animator = make(cursor.get());
        camera->addAnimator(animator.get());
        // The key is down before the first call, yet the first distance is 0 in all rows: that
        // call has no earlier time to measure from.
        EXPECT_TRUE(animator->onEvent(keyEvent(38, true)));
        for (int i = 0; i < 3; ++i) {
            animator->animateNode(camera.get(), c.times[i]);
            camera->updateAbsolutePosition(false);
            expectNear(camera->getPosition(), V3(0, 0, c.walked[i]), 1e-6, "position");
        }
    }
}

}  // namespace
