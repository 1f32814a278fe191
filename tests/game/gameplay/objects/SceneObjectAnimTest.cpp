// Scene objects' clips, events and facing on Mesa's GL ES 2.0 driver over the kit's animated
// scene: clips switched, stopped, paused and played over a distance, the automatic clips that
// start an animation set and their absence that freezes it, the "sfx_1" event reaching the owner's
// OnAnimEvent, and the turn towards the camera against scene_object_model.py.
#include "gameplay/objects/SceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "game/gameplay/objects/SceneTestSupport.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "talvek/collada/CTimelineController.h"
#include "testsupport/Tools.h"

namespace {

using namespace talvek;
using scenetest::GlesVersion;
using V3 = core::vector3d<float>;

// An id of its own, so that this file can serve as an animation resource for an object built from
// the kit's animated scene.
constexpr int kFrozenSceneId = 4210;

// The animated scene with the clip "walk" alone.
databuild::RootFile frozenScene()
{
    // The kit's scene is copied and its clip list replaced as a whole, which drops the automatic
    // clip. "walk" covers the second half of the timeline, from kAnimLength to 2 * kAnimLength.
    databuild::bdae::Document d = databuild::animScene();
    d.clips = {{databuild::kAnimClipWalk, databuild::kAnimLength, 2 * databuild::kAnimLength}};
    return databuild::sceneFile(kFrozenSceneId, "data/scenes/frozen.bdae", d);
}

// An owner that keeps the event names in the order they arrive. They are copied into strings, so
// the list does not depend on the pointers handed to OnAnimEvent.
class EventRecorder : public GameObject {
public:
    explicit EventRecorder(WorldManager& world) : GameObject(0, nullptr, world, 0) {}
    void OnAnimEvent(const char* name) override { events.push_back(name); }
    std::vector<std::string> events;
};

// Runs the scene manager's clock forward in steps, animating the tree.
void advance(scenetest::SceneScreen& screen, int ms, int step = 50)
{
    // A length that is no multiple of the step is rounded up: 120 ms in steps of 50 makes three
    // updates, 150 ms in all.
    for (int t = 0; t < ms; t += step)
        screen.scenes().update(float(step), false);
}

// One object goes through the whole sequence, and each block starts from the clip, scale and loop
// state the block before it left. Steps cannot be reordered without changing the expected values.
TEST(SceneObjectClips, ClipsSwitchStopPauseAndEnd)
{
    REQUIRE_SCENE_SCREEN(screen, GlesVersion::ES2);
    // The third argument brings in the scene's own animation. With false there, HasAnim stays
    // false until LoadAnimator is called, as TheEventReachesTheOwner shows.
    SceneObject object(databuild::kAnimSceneId, 0, true, false);
    ASSERT_NE(object.GetRootNode(), nullptr);
    ASSERT_TRUE(object.HasAnim());
    collada::CTimelineController* timeline = object.GetTimeline();
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(object.HasAnim(databuild::kAnimClipWalk));
    EXPECT_TRUE(object.HasAnim(databuild::kAnimClipAuto));
    EXPECT_FALSE(object.HasAnim("run"));
    EXPECT_FALSE(object.HasAnim(nullptr));
    // The automatic clip is already the current one before any SwitchAnim.
    EXPECT_STREQ(object.GetCurrentAnim(), databuild::kAnimClipAuto);

    object.SwitchAnim(databuild::kAnimClipWalk);
    EXPECT_TRUE(object.IsCurrentAnim(databuild::kAnimClipWalk));
    EXPECT_FALSE(object.IsCurrentAnim(databuild::kAnimClipAuto));
    EXPECT_STREQ(object.GetCurrentAnim(), databuild::kAnimClipWalk);
    EXPECT_TRUE(timeline->getLoop());
    EXPECT_EQ(timeline->getScale(), 1);
    EXPECT_TRUE(object.IsPlayingAnim(databuild::kAnimClipWalk));
    // The end test turns looping off.
    EXPECT_FALSE(object.IsAnimEnd());
    // So IsAnimEnd is not a plain query: asking it about a looping clip changes how the clip goes
    // on, and SetLoop(true) is needed to make it loop again.
    EXPECT_FALSE(timeline->getLoop());

    // A pause is a time scale of 0. A clip held that way counts as ended and as not playing,
    // wherever its time stands.
    object.PauseAnim();
    EXPECT_EQ(timeline->getScale(), 0);
    EXPECT_FALSE(object.IsPlayingAnim(databuild::kAnimClipWalk));
    EXPECT_TRUE(object.IsAnimEnd());
    object.ResumeAnim();
    EXPECT_EQ(timeline->getScale(), 1);
    object.SetScale(2.5f);
    EXPECT_EQ(timeline->getScale(), 2.5f);
    object.SetLoop(true);
    EXPECT_TRUE(timeline->getLoop());

    // Stopping holds the clip at its last moment. "walk" ends at 2 * kAnimLength, and the time
    // stays one short of that, still inside the clip.
    object.StopAnim();
    EXPECT_EQ(timeline->getScale(), 0);
    EXPECT_EQ(timeline->CurrentTime, 2 * databuild::kAnimLength - 1);
    EXPECT_TRUE(object.IsAnimEnd());

    // The jump makes the clip current and freezes it in one call: looping off, scale 0, and the
    // time one short of the clip's end at kAnimLength.
    object.JumpToAnimEnd(databuild::kAnimClipAuto);
    EXPECT_TRUE(object.IsCurrentAnim(databuild::kAnimClipAuto));
    EXPECT_EQ(timeline->CurrentTime, databuild::kAnimLength - 1);
    EXPECT_FALSE(timeline->getLoop());
    EXPECT_EQ(timeline->getScale(), 0);
    EXPECT_TRUE(object.IsAnimEnd());
    EXPECT_FALSE(object.IsPlayingAnim(databuild::kAnimClipAuto));

    // Unknown clips change nothing.
    object.SwitchAnim("run");
    object.JumpToAnimEnd("run");
    EXPECT_TRUE(object.IsCurrentAnim(databuild::kAnimClipAuto));
    EXPECT_EQ(timeline->getScale(), 0);
}

TEST(SceneObjectClips, AClipPlayedOnceOverAMove)
{
    REQUIRE_SCENE_SCREEN(screen, GlesVersion::ES2);
    SceneObject object(databuild::kAnimSceneId, 0, true, false);
    collada::CTimelineController* timeline = object.GetTimeline();
    ASSERT_NE(timeline, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float distance, speed;
        float scale;  // -1: the scale is kept
    };
    // "walk" lasts 1000 ms: a move of distance / speed seconds plays it at 1 / that.
    const Case cases[] = {{500, 1000, 2},   {1000, 250, 0.25f}, {300, 300, 1},  {0, 100, -1},
                          {100, 0, -1},     {nan, 100, -1},     {100, nan, -1}, {100, inf, -1},
                          {inf, 100, 0.0f}, {1e30f, 1, 1e-27f}};
    // A move of 500 at speed 1000 takes half a second, so the clip plays at scale 2; 1000 at 250
    // takes four seconds and gives 0.25. No distance, no speed, a NaN or an infinite speed leave
    // no usable duration, and the call is ignored. An infinite distance is still applied, with
    // scale 0.
    for (const Case& c : cases) {
        object.SwitchAnim(databuild::kAnimClipWalk);
        // No applied case gives 7, so this value together with the loop that SwitchAnim turned on
        // shows whether the call was ignored. An applied call replaces the scale and ends the
        // looping.
        object.SetScale(7);
        object.SetScaleByDistance(databuild::kAnimClipWalk, c.distance, c.speed);
        const std::string what = std::to_string(c.distance) + " at " + std::to_string(c.speed);
        if (c.scale < 0) {
            EXPECT_EQ(timeline->getScale(), 7) << what;
            EXPECT_TRUE(timeline->getLoop()) << what;
        } else {
            // The tolerance grows with scales above 1: it is 2e-6 for a scale of 2. Below that it
            // stays 1e-6, so 1e-27 is accepted as 0.
            EXPECT_NEAR(timeline->getScale(), c.scale, 1e-6f * std::max(1.0f, c.scale)) << what;
            EXPECT_FALSE(timeline->getLoop()) << what;
        }
    }
    // By index; an index outside the clips does nothing.
    object.SetScale(7);
    // 100 at 100 takes one second, the length of the clip, so the scale becomes 1 if index 0 finds
    // a clip.
    object.SetScaleByDistance(0, 100, 100);
    EXPECT_EQ(timeline->getScale(), 1);
    // 100 at 200 would give a scale of 2 on a one-second clip, so a scale still at 1 shows that
    // neither the two indices nor the unknown name had an effect.
    object.SetScaleByDistance(5, 100, 200);
    object.SetScaleByDistance(-1, 100, 200);
    object.SetScaleByDistance("run", 100, 200);
    EXPECT_EQ(timeline->getScale(), 1);
}

TEST(SceneObjectClips, TheEventReachesTheOwner)
{
    REQUIRE_SCENE_SCREEN(screen, GlesVersion::ES2);
    WorldManager world;
    EventRecorder owner(world);
    // Built without animation, so that the clips and the route to the owner both come from
    // LoadAnimator.
    SceneObject object(databuild::kAnimSceneId, 0, false, false);
    ASSERT_NE(object.GetRootNode(), nullptr);
    EXPECT_FALSE(object.HasAnim());
    object.LoadAnimator(databuild::kAnimSceneId, &owner);
    ASSERT_TRUE(object.HasAnim());
    // The automatic clip plays at once.
    EXPECT_EQ(object.GetTimeline()->getScale(), 1);
    // The object has to hang in the scene manager's tree, since advance animates what is reached
    // from its root.
    screen.scenes().getRootSceneNode()->addChild(object.GetRootNode());
    // The clock first stops 100 ms short of the event and then runs to 100 ms past it, so the
    // event has to fall into that window and come just once.
    advance(screen, databuild::kAnimEventTime - 100);
    EXPECT_TRUE(owner.events.empty());
    advance(screen, 200);
    EXPECT_EQ(owner.events, std::vector<std::string>{databuild::kAnimEvent});

    // The scene's own animator, its events routed afterwards.
    EventRecorder second(world);
    SceneObject animated(databuild::kAnimSceneId, 0, true, false);
    animated.SetEventCallBack(&second);
    screen.scenes().getRootSceneNode()->addChild(animated.GetRootNode());
    // One whole length of the automatic clip passes the event time once. The first object is still
    // in the tree but reports to owner, so this recorder hears the new object alone.
    advance(screen, databuild::kAnimLength);
    EXPECT_EQ(second.events, std::vector<std::string>{databuild::kAnimEvent});
}

TEST(SceneObjectClips, WithoutAutomaticClipsTheAnimationStaysFrozen)
{
    REQUIRE_SCENE_SCREEN(screen, GlesVersion::ES2, {frozenScene()});
    WorldManager world;
    EventRecorder owner(world);
    SceneObject object(databuild::kAnimSceneId, 0, false, false);
    // The nodes come from the kit's scene and the clips from the frozen one. The animation is
    // attached, but nothing starts it, so its time scale is 0.
    object.LoadAnimator(kFrozenSceneId, &owner);
    ASSERT_TRUE(object.HasAnim());
    EXPECT_EQ(object.GetTimeline()->getScale(), 0);
    screen.scenes().getRootSceneNode()->addChild(object.GetRootNode());
    // Read before the clock runs: the scene's time moves on by 400 ms while the timeline must stay
    // where it is.
    const int before = object.GetTimeline()->CurrentTime;
    advance(screen, 400);
    EXPECT_EQ(object.GetTimeline()->CurrentTime, before);
    object.SwitchAnim(databuild::kAnimClipWalk);
    advance(screen, 400);
    // "walk" begins at kAnimLength, so a time beyond it shows that the switch both moved to the
    // clip and set it running.
    EXPECT_GT(object.GetTimeline()->CurrentTime, databuild::kAnimLength);
}

TEST(SceneObjectClips, AnAnimationResourceWithoutAnimationsAddsNothing)
{
    REQUIRE_SCENE_SCREEN(screen, GlesVersion::ES2);
    // Animation is asked for here although the block scene has none, which must leave the object
    // without any rather than fail.
    SceneObject object(databuild::kBlockSceneId, 0, true, false);
    EXPECT_FALSE(object.HasAnim());
    object.LoadAnimator(databuild::kBlockSceneId, nullptr);
    EXPECT_TRUE(screen.log.contains("SceneObject::LoadAnimator: resource 4101 has no animation"));
    EXPECT_FALSE(object.HasAnim());
    object.LoadAnimator(-1, nullptr);
    EXPECT_FALSE(object.HasAnim());
    // Neither the refused resource nor the id -1 may leave an animator behind on the root.
    EXPECT_TRUE(object.GetRootNode()->getAnimators().empty());
}

// The node's local axes in world space against the model, for cameras all around, above and
// below; the upright turn keeps the vertical axis.
TEST(SceneObjectFacing, TheRootTurnsTowardsTheCamera)
{
    REQUIRE_SCENE_SCREEN(screen, GlesVersion::ES2);
    SceneObject object(databuild::kBlockSceneId, 0, false, false);
    ASSERT_NE(object.GetRootNode(), nullptr);
    scene::ISceneNode* root = object.GetRootNode();
    screen.scenes().getRootSceneNode()->addChild(root);
    root->setPosition(V3(100, 20, -50));
    // Brings the absolute transformation in line with the new position before the first turn.
    root->updateAbsolutePosition(false);
    struct Case {
        V3 camera;
        bool upright;
    };
    // Each of the nine cameras is tried with the free and with the upright turn, 18 cases in all.
    // The one at 1e30 has squares beyond the range of a float, and the one at (101, 600, -49) is
    // almost straight above the object but still gives a direction.
    std::vector<Case> cases;
    const V3 cameras[] = {{100, 20, 500},  {700, 20, -50},       {-300, 220, -50},
                          {100, 20, -900}, {400, 900, 300},      {-50, -300, 80},
                          {101, 600, -49}, {100, 20.5f, -50.5f}, {1e30f, 1e30f, 0}};
    for (const V3& camera : cameras)
        for (bool upright : {false, true})
            cases.push_back({camera, upright});
    std::string arguments;
    for (const Case& c : cases) {
        // The stream writes six significant digits, enough for these cameras; one with more digits
        // would reach the model rounded. The fixed numbers repeat the position set on the root
        // above.
        std::ostringstream line;
        line << c.camera.X << " " << c.camera.Y << " " << c.camera.Z << " 100 20 -50 "
             << (c.upright ? 1 : 0);
        // Quoted, so that the seven numbers of a case stay one argument of the script.
        arguments += " " + testsupport::shellQuote(line.str());
    }
    const std::string script =
        std::string(TEST_SOURCE_DIR) + "/game/gameplay/objects/scene_object_model.py";
    std::istringstream model(testsupport::commandOutput(
        std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + arguments));
    for (const Case& c : cases) {
        // The model prints nine numbers a case in the order of the cases: the turned x axis, then
        // y, then z. Axis a therefore starts at 3 * a.
        float expected[9];
        for (float& v : expected)
            ASSERT_TRUE(model >> v) << "the model's output ends early";
        const std::string what = std::to_string(c.camera.X) + "," + std::to_string(c.camera.Y) +
                                 "," + std::to_string(c.camera.Z) + (c.upright ? " upright" : "");
        screen.camera(c.camera, V3(0, 0, 0));
        // Update turns the node towards the camera placed just before, and only
        // updateAbsolutePosition carries that turn into the matrix read below.
        object.SetFaceCamera(true, c.upright);
        object.Update(33);
        root->updateAbsolutePosition(false);
        const core::CMatrix4<float>& m = root->getAbsoluteTransformation();
        const V3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int a = 0; a < 3; ++a) {
            V3 world = axes[a];
            // Only the rotation is applied, so the node's position does not enter the comparison.
            m.rotateVect(world);
            EXPECT_NEAR(world.X, expected[3 * a], 1e-4f) << what << " axis " << a;
            EXPECT_NEAR(world.Y, expected[3 * a + 1], 1e-4f) << what << " axis " << a;
            EXPECT_NEAR(world.Z, expected[3 * a + 2], 1e-4f) << what << " axis " << a;
        }
    }
    // A camera on the object (or straight above it, for the upright turn) or at a place that is
    // not a number gives no direction: the rotation stays.
    const core::quaternion kept = root->getRotation();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        V3 camera;
        bool upright;
    } still[] = {{{100, 20, -50}, false},
                 {{100, 20, -50}, true},
                 {{100, 500, -50}, true},
                 {{nan, 0, 0}, false},
                 {{0, inf, 0}, true}};
    // The rotation to keep is the one the last camera above left. It is compared exactly, so a
    // turn computed again with a small error would fail.
    for (const auto& c : still) {
        screen.camera(c.camera, V3(0, 0, 0));
        object.SetFaceCamera(true, c.upright);
        object.Update(33);
        EXPECT_EQ(root->getRotation(), kept) << c.camera.X << "," << c.camera.Y;
    }
    // Without facing the rotation stays.
    object.SetFaceCamera(false);
    // This camera would turn the object if facing were still on, so an unchanged rotation shows
    // that the switch is obeyed.
    screen.camera(V3(-1000, 0, 0), V3(0, 0, 0));
    object.Update(33);
    EXPECT_EQ(root->getRotation(), kept);
}

TEST(SceneObjectFacing, NothingHappensWithoutAnActiveCamera)
{
    REQUIRE_SCENE_SCREEN(screen, GlesVersion::ES2);
    SceneObject object(databuild::kLodSceneId, 0, false, false);
    object.SetFaceCamera(true);
    const core::quaternion before = object.GetRootNode()->getRotation();
    // No camera was placed on this screen, so there is neither a direction nor a distance to go
    // by. Level 1 staying visible shows that the choice of a level is skipped as well.
    object.Update(33);
    EXPECT_EQ(object.GetRootNode()->getRotation(), before);
    EXPECT_TRUE(object.GetLevelNode(1)->isVisible());
}

}  // namespace
