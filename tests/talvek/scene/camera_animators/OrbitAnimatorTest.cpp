// The orbiting camera animator apart from its motion: what each pointer event does to the
// button states and mouse position and what it answers (with and without a cursor control),
// speeds, clones, the cursor control's reference, where the mouse starts, and a second camera
// taking over the animator.
#include <gtest/gtest.h>

#include "CameraAnimatorTestSupport.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneNodeAnimatorCameraMaya.h"

namespace {

using namespace talvek;
using namespace camanimtest;
using scene::CSceneNodeAnimatorCameraMaya;
using scene::ICameraSceneNode;
using testsupport::adopt;

class OrbitAnimator : public CameraAnimatorTest {
public:
    boost::intrusive_ptr<CSceneNodeAnimatorCameraMaya> make(gui::ICursorControl* control)
    {
        return adopt(new CSceneNodeAnimatorCameraMaya(control, -1500, 200, 1500));
    }
};

TEST_F(OrbitAnimator, EventsAndWhatTheyAnswer)
{
    // Buttons after each event, as bits of the orbit (0), zoom (1) and pan (2) states.
    const struct {
        const char* name;
        SEvent event;
        bool used;
        int buttons;
    } cases[] = {
        {"button 0 down: orbit", pointerEvent(0), true, 1},
        {"button 1 down: pan", pointerEvent(1), true, 5},
        {"button 2 down: zoom", pointerEvent(2), true, 7},
        {"button 0 up", pointerEvent(3), true, 6},
        {"button 1 up", pointerEvent(4), true, 2},
        {"button 2 up", pointerEvent(5), true, 0},
        {"move", pointerEvent(6, 10, 20), true, 0},
        {"wheel 7", pointerEvent(7), false, 0},
        {"wheel 8", pointerEvent(8), false, 0},
        {"another pointer event", pointerEvent(9), true, 0},
        {"a key", keyEvent(38, true), false, 0},
    };
    for (const bool withCursor : {true, false}) {
        SCOPED_TRACE(withCursor ? "with cursor control" : "without");
        cursor->moveTo(0.25f, 0.75f);
        const auto animator = make(withCursor ? cursor.get() : nullptr);
        EXPECT_TRUE(animator->isEventReceiverEnabled());
        EXPECT_EQ(animator->getType(), scene::ESNAT_CAMERA_MAYA);
        EXPECT_FLOAT_EQ(animator->getMouseX(), withCursor ? 0.25f : 0.5f);
        EXPECT_FLOAT_EQ(animator->getMouseY(), withCursor ? 0.75f : 0.5f);
        cursor->moveTo(0.125f, 0.375f);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(animator->onEvent(c.event), c.used);
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ(animator->isButtonDown(b), ((c.buttons >> b) & 1) != 0) << b;
        }
        // The move read the cursor control; without one the mouse stays where it started.
        EXPECT_FLOAT_EQ(animator->getMouseX(), withCursor ? 0.125f : 0.5f);
        EXPECT_FLOAT_EQ(animator->getMouseY(), withCursor ? 0.375f : 0.5f);
    }
}

TEST_F(OrbitAnimator, SpeedsClonesAndTheCursorReference)
{
    const int references = cursor->getReferenceCount();
    {
        const auto animator = make(cursor.get());
        EXPECT_EQ(cursor->getReferenceCount(), references + 1);
        EXPECT_FLOAT_EQ(animator->getRotateSpeed(), -1500.0f);
        EXPECT_FLOAT_EQ(animator->getZoomSpeed(), 200.0f);
        EXPECT_FLOAT_EQ(animator->getMoveSpeed(), 1500.0f);
        animator->setRotateSpeed(1);
        animator->setZoomSpeed(2);
        animator->setMoveSpeed(3);
        const auto clone =
            adopt(static_cast<CSceneNodeAnimatorCameraMaya*>(animator->createClone()));
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->getReferenceCount(), 1);
        EXPECT_EQ(cursor->getReferenceCount(), references + 2);
        EXPECT_EQ(clone->getType(), scene::ESNAT_CAMERA_MAYA);
        EXPECT_FLOAT_EQ(clone->getRotateSpeed(), 1.0f);
        EXPECT_FLOAT_EQ(clone->getZoomSpeed(), 2.0f);
        EXPECT_FLOAT_EQ(clone->getMoveSpeed(), 3.0f);
        EXPECT_FLOAT_EQ(clone->getCurrentZoom(), 70.0f);
    }
    EXPECT_EQ(cursor->getReferenceCount(), references);
}

TEST_F(OrbitAnimator, OrbitsTheTargetAtTheStartingZoom)
{
    auto* camera = static_cast<ICameraSceneNode*>(manager->addSceneNode("cameraMaya"));
    camera->setTarget(V3(5, 6, 7));
    frame(16);
    // No drag yet: the camera sits the zoom away along +x, its up turned over.
    expectNear(camera->getTarget(), V3(5, 6, 7), 1e-6, "target");
    expectNear(camera->getPosition(), V3(75, 6, 7), 1e-6, "position");
    expectNear(camera->getUpVector(), V3(0, -1, 0), 1e-6, "up");
}

TEST_F(OrbitAnimator, ASecondCameraStartsFromItsOwnTarget)
{
    const auto animator = make(cursor.get());
    const auto first = adopt(new scene::CCameraSceneNode(-1, V3(0, 0, 0), V3(1, 2, 3), false));
    const auto second = adopt(new scene::CCameraSceneNode(-1, V3(0, 0, 0), V3(-10, 20, 30), false));
    animator->animateNode(first.get(), 0);
    expectNear(first->getTarget(), V3(1, 2, 3), 1e-6, "first");
    // The first camera's target moved (by someone else): the animator keeps orbiting its own.
    first->setTarget(V3(100, 100, 100));
    animator->animateNode(first.get(), 16);
    expectNear(first->getTarget(), V3(1, 2, 3), 1e-6, "first again");
    animator->animateNode(second.get(), 32);
    expectNear(second->getTarget(), V3(-10, 20, 30), 1e-6, "second");
    expectNear(second->getPosition(), V3(60, 20, 30), 1e-6, "second position");
}

}  // namespace
