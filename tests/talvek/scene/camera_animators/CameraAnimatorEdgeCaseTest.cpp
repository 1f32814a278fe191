// The camera animators' edge cases as one table, each on a real camera (or a node that is not
// one) in a scene manager: what a non-camera node gets, the first update, a second of walking,
// walking without vertical movement, the pitch limit both ways, the zoom floor while zooming,
// and a released pan.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "CameraAnimatorTestSupport.h"
#include "talvek/scene/CSceneNodeAnimatorCameraFPS.h"
#include "talvek/scene/CSceneNodeAnimatorCameraMaya.h"

namespace {

using namespace talvek;
using namespace camanimtest;
using scene::ICameraSceneNode;
using testsupport::adopt;

// Radians in one degree, so dividing an angle in radians by it gives degrees.
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// The members are public because the table's cases reach them through a reference to this class,
// and the class that TEST_F derives from it could not use protected members that way.
class CameraAnimatorEdgeCases : public CameraAnimatorTest {
public:
    bool send(scene::ISceneNode* camera, const SEvent& event)
    {
        // The cast is unchecked, so the node must really be a camera. The event reaches the
        // animators through the camera, as it would in use.
        return static_cast<ICameraSceneNode*>(camera)->onEvent(event);
    }

    // Pitch (down positive, degrees in [0, 360)) of where the camera looks.
    static double pitchOf(const ICameraSceneNode* camera)
    {
        // The arc tangent gives the angle from straight up, and subtracting 90 makes a level look
        // 0. A look along (0, -50, 50) gives 135 - 90 = 45, and along (0, 50, 50) it gives 45 - 90
        // = -45, returned as 315.
        const V3 d = camera->getTarget() - camera->getPosition();
        const double pitch =
            std::atan2(std::hypot(d.X, d.Z), static_cast<double>(d.Y)) / kDegrees - 90.0;
        return pitch < 0 ? pitch + 360.0 : pitch;
    }
};

TEST_F(CameraAnimatorEdgeCases, Table)
{
    using Case = std::function<void(CameraAnimatorEdgeCases&)>;
    const struct {
        const char* name;
        Case run;
    } cases[] = {
        {"an animator on a node that is not a camera does nothing",
         [](CameraAnimatorEdgeCases& t) {
             scene::ISceneNode* node = t.manager->addSceneNode("empty");
             node->setPosition(V3(1, 2, 3));
             // The animators are made by hand and get their events directly, since this node is
             // not a camera that could pass them on.
             const auto fps = adopt(new scene::CSceneNodeAnimatorCameraFPS(t.cursor.get(), 100, 500,
                                                                           1, nullptr, 0, false));
             const auto maya =
                 adopt(new scene::CSceneNodeAnimatorCameraMaya(t.cursor.get(), -1500, 200, 1500));
             node->addAnimator(fps.get());
             node->addAnimator(maya.get());
             // The animators accept the events even here. Held keys, a pressed button and a cursor
             // off the centre give both of them every cause to move the node in the frames below.
             for (int key : kDefaultKeys)
                 EXPECT_TRUE(fps->onEvent(keyEvent(key, true)));
             EXPECT_TRUE(maya->onEvent(pointerEvent(0)));
             t.cursor->moveTo(0.9f, 0.1f);
             // The first update moves nothing even on a camera, so two more frames of 1000 ms
             // follow to make the check count.
             t.frame(0);
             t.frame(1000);
             t.frame(1000);
             EXPECT_EQ(node->getPosition(), V3(1, 2, 3));
             EXPECT_EQ(t.cursor->setPositionCalls, 0);
             // Takes the node and its two animators out of the scene that the later cases go on
             // using.
             node->remove();
         }},
        {"the first update does not move the camera",
         [](CameraAnimatorEdgeCases& t) {
             scene::ISceneNode* camera = t.manager->addSceneNode("cameraFPS");
             EXPECT_TRUE(t.send(camera, keyEvent(38, true)));
             // With the key held, 5000 ms at speed 500 would be 2500 units if the first update
             // counted its time.
             t.frame(5000);
             EXPECT_EQ(camera->getPosition(), V3(0, 0, 0));
             expectNear(static_cast<ICameraSceneNode*>(camera)->getTarget(), V3(0, 0, 100), 1e-6,
                        "target");
         }},
        {"key 38 held for 1 s at move speed 500 walks 500 units along the look",
         [](CameraAnimatorEdgeCases& t) {
             auto* camera = static_cast<ICameraSceneNode*>(t.manager->addSceneNode("cameraFPS"));
             camera->setPosition(V3(10, 20, 30));
             // The look is (60, 0, 80), 100 long, so its direction is (0.6, 0, 0.8) and 500 units
             // along it are (300, 0, 400).
             camera->setTarget(V3(10 + 60, 20, 30 + 80));
             camera->updateAbsolutePosition(false);
             t.frame(0);
             EXPECT_TRUE(t.send(camera, keyEvent(38, true)));
             t.frame(1000);
             expectNear(camera->getPosition(), V3(10 + 300, 20, 30 + 400), 1e-6, "position");
             EXPECT_TRUE(t.send(camera, keyEvent(38, false)));
             // Another full second after the release, in which a key still taken as held would add
             // 500 units more.
             t.frame(1000);
             expectNear(camera->getPosition(), V3(10 + 300, 20, 30 + 400), 1e-6, "released");
         }},
        {"without vertical movement a downward look walks level",
         [](CameraAnimatorEdgeCases& t) {
             auto* camera = static_cast<ICameraSceneNode*>(t.manager->addSceneNode("cameraFPS"));
             // The cast relies on the camera's first animator being the FPS one that came with it.
             static_cast<scene::ISceneNodeAnimatorCameraFPS*>(camera->getAnimators()[0])
                 ->setVerticalMovement(false);
             camera->setPosition(V3(0, 50, 0));
             // From a height of 50 this looks 45 degrees down, so a walk along the look would lose
             // height.
             camera->setTarget(V3(0, 0, 50));
             camera->updateAbsolutePosition(false);
             t.frame(0);
             EXPECT_TRUE(t.send(camera, keyEvent(38, true)));
             EXPECT_TRUE(t.send(camera, keyEvent(37, true)));
             t.frame(1000);
             // Forward along +z and sideways along up x look, both level: 500 each.
             expectNear(camera->getPosition(), V3(500, 50, 500), 1e-6, "position");
             // Only the walk is levelled. The look keeps its 45 degrees.
             EXPECT_NEAR(pitchOf(camera), 45.0, 1e-3);
         }},
        {"a pitch past 88 degrees down holds at 88",
         [](CameraAnimatorEdgeCases& t) {
             auto* camera = static_cast<ICameraSceneNode*>(t.manager->addSceneNode("cameraFPS"));
             t.frame(0);
             for (int step = 0; step < 3; ++step) {
                 // Half a window below the centre: 50 degrees a step at rotate speed 100.
                 t.cursor->moveTo(0.5f, 1.0f);
                 EXPECT_TRUE(t.send(camera, pointerEvent(6)));
                 t.frame(16);
                 // The steps ask for 50, then 50 + 50 = 100, then 88 + 50 = 138, and the last two
                 // are held at 88.
                 EXPECT_NEAR(pitchOf(camera), step == 0 ? 50.0 : 88.0, 1e-3) << step;
             }
             // The counter is not reset within the table, so 3 means one call for each step here
             // and none from the cases before.
             EXPECT_EQ(t.cursor->setPositionCalls, 3);
         }},
        {"a pitch past 88 degrees up holds at 272 once it wraps past 176",
         [](CameraAnimatorEdgeCases& t) {
             auto* camera = static_cast<ICameraSceneNode*>(t.manager->addSceneNode("cameraFPS"));
             t.frame(0);
             for (int step = 0; step < 3; ++step) {
                 t.cursor->moveTo(0.5f, 0.0f);
                 EXPECT_TRUE(t.send(camera, pointerEvent(6)));
                 t.frame(16);
                 // Going up from level, -50 wraps to 310. The next step asks for 260 and the last
                 // for 272 - 50 = 222. Both lie between 176 and 272 and are raised to 272, which
                 // is 88 degrees up.
                 EXPECT_NEAR(pitchOf(camera), step == 0 ? 310.0 : 272.0, 1e-3) << step;
             }
         }},
        {"the orbit's zoom never falls below 0.1 while zooming",
         [](CameraAnimatorEdgeCases& t) {
             auto* camera = static_cast<ICameraSceneNode*>(t.manager->addSceneNode("cameraMaya"));
             t.frame(16);
             EXPECT_TRUE(t.send(camera, pointerEvent(2)));
             t.frame(16);
             // Measured from 0.5, the cursor at 0.6 has moved a tenth of the window, 20 units at
             // speed 200, so 70 becomes 50. At 0.9 it is 80 units, more than the 70 there are, and
             // the floor takes over.
             for (float x : {0.6f, 0.9f, 1.0f}) {
                 t.cursor->moveTo(x, 0.5f);
                 EXPECT_TRUE(t.send(camera, pointerEvent(6)));
                 t.frame(16);
                 // Zoom speed 200 from 70: 50, floor, floor.
                 const float zoom = x == 0.6f ? 50.0f : 0.1f;
                 expectNear(camera->getPosition() - camera->getTarget(), V3(zoom, 0, 0), 1e-5,
                            "offset");
             }
         }},
        {"releasing the pan button keeps the camera where the drag left it",
         [](CameraAnimatorEdgeCases& t) {
             auto* camera = static_cast<ICameraSceneNode*>(t.manager->addSceneNode("cameraMaya"));
             t.frame(16);
             EXPECT_TRUE(t.send(camera, pointerEvent(1)));
             t.frame(16);
             t.cursor->moveTo(0.45f, 0.55f);
             EXPECT_TRUE(t.send(camera, pointerEvent(6)));
             t.frame(16);
             const V3 dragged = camera->getPosition();
             const V3 draggedTarget = camera->getTarget();
             // Shows that the drag really moved the target. Otherwise a pan that did nothing would
             // pass the checks below.
             EXPECT_GT((draggedTarget - V3(0, 0, 100)).getLength(), 50.0f);
             EXPECT_TRUE(t.send(camera, pointerEvent(4)));
             // Several frames, so that a camera that slips back only after the frame of the
             // release is caught too.
             for (int i = 0; i < 3; ++i) {
                 t.frame(16);
                 expectNear(camera->getPosition(), dragged, 1e-6, "position");
                 expectNear(camera->getTarget(), draggedTarget, 1e-6, "target");
             }
         }},
    };
    // All cases run in one fixture, one after another, so the cursor, the cameras added so far and
    // the call counter carry over. Moving or adding a case can change what a later one starts
    // from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.run(*this);
    }
}

}  // namespace
