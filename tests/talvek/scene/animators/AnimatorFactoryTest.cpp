// The default animator factory makes all nine types, by type and by name, with its fixed
// settings and the device timer's time; a target gets the animator added and holds it. A
// "deletion" animator made for a node removes it about five seconds later.
#include <gtest/gtest.h>

#include <string>

#include "AnimatorTestSupport.h"
#include "talvek/scene/CDefaultSceneNodeAnimatorFactory.h"
#include "talvek/scene/CSceneNodeAnimatorCameraFPS.h"
#include "talvek/scene/CSceneNodeAnimatorCameraMaya.h"
#include "talvek/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "talvek/scene/CSceneNodeAnimatorDelete.h"
#include "talvek/scene/CSceneNodeAnimatorFlyCircle.h"
#include "talvek/scene/CSceneNodeAnimatorFlyStraight.h"
#include "talvek/scene/CSceneNodeAnimatorFollowSpline.h"
#include "talvek/scene/CSceneNodeAnimatorRotation.h"
#include "talvek/scene/CSceneNodeAnimatorTexture.h"
#include "talvek/scene/FakeCursorControl.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using namespace animtest;

// Runs the default factory against the manager of the base fixture and a fake cursor control. The
// tests read back the settings of fresh animators, count references to show who owns them, and let
// a deletion animator run its course. The factory is built from raw pointers, so the cursor is
// declared before it and outlives it. A created animator comes with one reference for the caller,
// which must be adopted or dropped, and a target node takes a further one.
class AnimatorFactory : public AnimatorTest {
protected:
    const boost::intrusive_ptr<scenetest::FakeCursorControl> cursor =
        testsupport::adopt(new scenetest::FakeCursorControl());
    CDefaultSceneNodeAnimatorFactory factory{manager.get(), cursor.get()};
};

TEST_F(AnimatorFactory, MakesEveryTypeWithItsSettings)
{
    // A time other than 0 tells a start time taken from the timer apart from one left at zero.
    constexpr std::uint32_t now = 123456;
    setTime(now);
    ISceneNode* target = addNode();
    // The index serves both as the enum value and as the position in the name table, so the two
    // must keep the same order.
    for (unsigned i = 0; i < 9; ++i) {
        const auto type = static_cast<E_SCENE_NODE_ANIMATOR_TYPE>(i);
        SCOPED_TRACE(SceneNodeAnimatorTypeNames[i]);
        for (const bool byName : {false, true}) {
            ISceneNodeAnimator* made =
                byName ? factory.createSceneNodeAnimator(SceneNodeAnimatorTypeNames[i], nullptr)
                       : factory.createSceneNodeAnimator(type, nullptr);
            ASSERT_NE(made, nullptr);
            // No target was given, so the adopted reference is the only one. That is why the count
            // below must be 1, and the animator dies at the end of the pass.
            const AnimatorPtr animator = testsupport::adopt(made);
            EXPECT_EQ(animator->getType(), type);
            EXPECT_EQ(animator->getReferenceCount(), 1);
        }
    }

    // The adopted pointer releases the creation reference when its block ends, while the target
    // keeps its own. The nine blocks below make one animator of each type, so the target ends up
    // with nine. The loop above adds none, as it passes no target.
    const auto make = [&](E_SCENE_NODE_ANIMATOR_TYPE type) {
        return testsupport::adopt(factory.createSceneNodeAnimator(type, target));
    };
    {
        const AnimatorPtr a = make(ESNAT_FLY_CIRCLE);
        const auto& circle = static_cast<const CSceneNodeAnimatorFlyCircle&>(*a);
        EXPECT_EQ(circle.getStartTime(), now);
        EXPECT_EQ(circle.getCentre(), V3(0, 0, 0));
        EXPECT_EQ(circle.getRadius(), 10.0f);
        EXPECT_EQ(circle.getSpeed(), 0.001f);
        EXPECT_EQ(circle.getDirection(), V3(0, 1, 0));
    }
    {
        const AnimatorPtr a = make(ESNAT_FLY_STRAIGHT);
        const auto& straight = static_cast<const CSceneNodeAnimatorFlyStraight&>(*a);
        EXPECT_EQ(straight.getStart(), V3(0, 0, 0));
        EXPECT_EQ(straight.getEnd(), V3(100, 100, 100));
        EXPECT_EQ(straight.getTimeForWay(), 10000u);
        EXPECT_TRUE(straight.getLoop());
        EXPECT_EQ(straight.getStartTime(), now);
    }
    {
        const AnimatorPtr a = make(ESNAT_FOLLOW_SPLINE);
        const auto& spline = static_cast<const CSceneNodeAnimatorFollowSpline&>(*a);
        // Unlike the circle and the straight flight, the spline starts from 0 and not from the
        // timer's time.
        EXPECT_EQ(spline.getStartTime(), 0u);
        EXPECT_EQ(spline.getPoints(),
                  (CSceneNodeAnimatorFollowSpline::Points{V3(0, 0, 0), V3(10, 5, 10)}));
        EXPECT_EQ(spline.getSpeed(), 1.0f);
        EXPECT_EQ(spline.getTightness(), 0.5f);
    }
    {
        const AnimatorPtr a = make(ESNAT_ROTATION);
        const auto& rotation = static_cast<const CSceneNodeAnimatorRotation&>(*a);
        EXPECT_EQ(rotation.getLastTime(), now);
        // Half of 0.3 radians about x.
        EXPECT_TRUE(nearQuaternion(rotation.getRotation(),
                                   Quaternion(std::sin(0.15f), 0, 0, std::cos(0.15f)), 1e-6f));
    }
    {
        const AnimatorPtr a = make(ESNAT_TEXTURE);
        const auto& texture = static_cast<const CSceneNodeAnimatorTexture&>(*a);
        EXPECT_TRUE(texture.getTextures().empty());
        EXPECT_EQ(texture.getTimePerFrame(), 250);
        EXPECT_TRUE(texture.getLoop());
        EXPECT_EQ(texture.getStartTime(), now);
    }
    {
        const AnimatorPtr a = make(ESNAT_DELETION);
        // The delete time is absolute: 123456 + 5000 = 128456.
        EXPECT_EQ(static_cast<const CSceneNodeAnimatorDelete&>(*a).getDeleteTime(), now + 5000);
    }
    {
        const AnimatorPtr a = make(ESNAT_COLLISION_RESPONSE);
        const auto& response = static_cast<const CSceneNodeAnimatorCollisionResponse&>(*a);
        // There is no world to collide with yet, but the node is already the target that was
        // passed in.
        EXPECT_EQ(response.getWorld(), nullptr);
        EXPECT_EQ(response.getNode(), target);
        EXPECT_EQ(response.getEllipsoidRadius(), V3(30, 60, 30));
        EXPECT_TRUE(nearV3(response.getGravity(), V3(0, -0.1f, 0), 1e-6f));
        EXPECT_EQ(response.getEllipsoidTranslation(), V3(0, 0, 0));
        EXPECT_EQ(response.getSlidingSpeed(), 0.0005f);
        EXPECT_FALSE(response.isFalling());
    }
    {
        const AnimatorPtr a = make(ESNAT_CAMERA_FPS);
        const auto& fps = static_cast<const CSceneNodeAnimatorCameraFPS&>(*a);
        EXPECT_EQ(fps.getRotateSpeed(), 100.0f);
        // Kept per millisecond.
        EXPECT_FLOAT_EQ(fps.getMoveSpeed(), 0.5f);
    }
    {
        const AnimatorPtr a = make(ESNAT_CAMERA_MAYA);
        const auto& maya = static_cast<const CSceneNodeAnimatorCameraMaya&>(*a);
        EXPECT_EQ(maya.getRotateSpeed(), -1500.0f);
        EXPECT_EQ(maya.getZoomSpeed(), 200.0f);
        EXPECT_EQ(maya.getMoveSpeed(), 1500.0f);
    }
    // Every one made for the target went onto it.
    EXPECT_EQ(target->getAnimators().size(), 9u);
}

// Follows the references through the life of an animator, first for the node that receives it and
// then for the cursor control that a camera animator uses.
TEST_F(AnimatorFactory, TheTargetHoldsWhatItWasGiven)
{
    ISceneNode* target = addNode();
    ISceneNodeAnimator* made = factory.createSceneNodeAnimator("rotation", target);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(target->getAnimators().size(), 1u);
    EXPECT_EQ(target->getAnimators()[0], made);
    // One reference belongs to the caller and one to the target.
    EXPECT_EQ(made->getReferenceCount(), 2);
    // Gives up the caller's reference, taking the count from 2 to 1. From here the target alone
    // keeps the animator alive, so the pointer must not be used after removeAnimators.
    made->drop();
    target->removeAnimators();
    // The camera animators hold the cursor control.
    const int cursorReferences = cursor->getReferenceCount();
    {
        // Made without a target, so the end of this block destroys the animator and must bring the
        // cursor's count back to its earlier value.
        const AnimatorPtr fps =
            testsupport::adopt(factory.createSceneNodeAnimator(ESNAT_CAMERA_FPS, nullptr));
        // Asks for more references, not for an exact number, so the test does not depend on how
        // many the animator takes.
        EXPECT_GT(cursor->getReferenceCount(), cursorReferences);
    }
    EXPECT_EQ(cursor->getReferenceCount(), cursorReferences);
}

TEST_F(AnimatorFactory, ADeletionAnimatorRemovesItsNodeFiveSecondsLater)
{
    // The timer's time fixes the delete time at 2000 + 5000 = 7000. The manager's own clock is
    // separate and is moved by the update calls below.
    setTime(2000);
    ISceneNode* node = manager->addSceneNode("empty");
    ASSERT_NE(node, nullptr);
    // Keeps the node alive after the scene lets go of it, since its parent is still read at the
    // end.
    const NodePtr hold(node);
    ISceneNodeAnimator* made = factory.createSceneNodeAnimator("deletion", node);
    ASSERT_NE(made, nullptr);
    made->drop();
    // The manager's clock runs from 0: at 7000 the node is still there, just after it goes.
    manager->update(7000, false);
    manager->drawAll();
    EXPECT_EQ(node->getParent(), manager->getRootSceneNode());
    // The steps add up to 7000 + 1 = 7001, the first whole millisecond past the delete time.
    // Reaching 7000 exactly was not enough.
    manager->update(1, false);
    manager->drawAll();
    // A node taken out of the scene has no parent. The object itself still exists through the held
    // reference.
    EXPECT_EQ(node->getParent(), nullptr);
}

}  // namespace
