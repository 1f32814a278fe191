// The motion animators case by case: the planes a fly circle's normal gives and the normal
// restored from attributes, the segment's end once its time is over and the start again when it
// loops (also for a way of no time), a spline through its points at whole seconds, two points
// swung between, hostile speeds standing at the first point, numbered points through attributes
// (the editor's extra entry, long lists, character-numbered names), and a rotation that does not
// run twice for one time and keeps the node's turn when its sum has no direction.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AnimatorTestSupport.h"
#include "talvek/io/SAttributeReadWriteOptions.h"
#include "talvek/scene/CSceneNodeAnimatorFlyCircle.h"
#include "talvek/scene/CSceneNodeAnimatorFlyStraight.h"
#include "talvek/scene/CSceneNodeAnimatorFollowSpline.h"
#include "talvek/scene/CSceneNodeAnimatorRotation.h"

namespace {

using namespace talvek;
using namespace animtest;
using scene::CSceneNodeAnimatorFlyCircle;
using scene::CSceneNodeAnimatorFlyStraight;
using scene::CSceneNodeAnimatorFollowSpline;
using scene::CSceneNodeAnimatorRotation;
using Points = CSceneNodeAnimatorFollowSpline::Points;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class MotionAnimator : public AnimatorTest {
protected:
    io::SAttributeReadWriteOptions extended{io::SAttributeReadWriteOptions::EXTENDED};
    NodePtr node = testsupport::adopt(new scene::CEmptySceneNode(-1));
};

TEST_F(MotionAnimator, TypesAndNoNodeToMove)
{
    CSceneNodeAnimatorFlyCircle circle(0, V3(1, 2, 3), 5, 0.01f, V3(0, 1, 0));
    CSceneNodeAnimatorFlyStraight straight(V3(0, 0, 0), V3(1, 1, 1), 100, false, 0);
    CSceneNodeAnimatorFollowSpline spline(0, Points{V3(1, 1, 1), V3(2, 2, 2)}, 1, 0.5f);
    CSceneNodeAnimatorRotation rotation(0, Quaternion(0.1f, 0, 0, 0.99f));
    const scene::ISceneNodeAnimator* all[] = {&circle, &straight, &spline, &rotation};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i]->getType(), static_cast<scene::E_SCENE_NODE_ANIMATOR_TYPE>(i));
        EXPECT_FALSE(all[i]->isEventReceiverEnabled());
    }
    for (scene::ISceneNodeAnimator* animator :
         std::vector<scene::ISceneNodeAnimator*>{&circle, &straight, &spline, &rotation})
        animator->animateNode(nullptr, 500);
    // A spline without points leaves its node where it is; one of a single point puts it there.
    CSceneNodeAnimatorFollowSpline empty(0, Points(), 1, 0.5f);
    node->setPosition(V3(7, 8, 9));
    empty.animateNode(node.get(), 1234);
    EXPECT_EQ(node->getPosition(), V3(7, 8, 9));
    CSceneNodeAnimatorFollowSpline single(0, Points{V3(-1, 2, -3)}, 1, 0.5f);
    single.animateNode(node.get(), 1234);
    EXPECT_EQ(node->getPosition(), V3(-1, 2, -3));
}

TEST_F(MotionAnimator, FlyCircleLiesInThePlaneOfItsNormal)
{
    const struct {
        V3 direction;
        // The axis along which the node never leaves the centre.
        float V3::*fixed;
    } rows[] = {{V3(0, 1, 0), &V3::Y},
                {V3(0, -7, 0), &V3::Y},
                {V3(3, 0, 0), &V3::X},
                {V3(0, 0, 0.5f), &V3::Z}};
    const V3 centre(4, -2, 9);
    for (const auto& row : rows) {
        CSceneNodeAnimatorFlyCircle circle(100, centre, 6, 0.0013f, row.direction);
        EXPECT_NEAR(circle.getDirection().getLength(), 1.0f, 1e-6f);
        EXPECT_NEAR(circle.getU().dotProduct(circle.getV()), 0.0f, 1e-6f);
        for (unsigned t : {100u, 300u, 1234u, 5000u, 99999u}) {
            circle.animateNode(node.get(), t);
            const V3 offset = node->getPosition() - centre;
            EXPECT_NEAR(offset.*row.fixed, 0.0f, 1e-5f) << t;
            EXPECT_NEAR(offset.getLength(), 6.0f, 1e-4f) << t;
        }
    }
    // A normal of no length spans no plane: the node stays at the centre.
    CSceneNodeAnimatorFlyCircle flat(0, centre, 6, 0.01f, V3(0, 0, 0));
    flat.animateNode(node.get(), 777);
    EXPECT_EQ(node->getPosition(), centre);
}

TEST_F(MotionAnimator, FlyCircleAttributesRestoreTheCircleWithAUsableNormal)
{
    CSceneNodeAnimatorFlyCircle circle(500, V3(1, 2, 3), 5, 0.25f, V3(0, 0, 2));
    EXPECT_EQ(describe(*attributesOf(circle)),
              "Center=1, 2, 3;Radius=5;Speed=0.25;Direction=0, 0, 1;");
    const struct {
        V3 written;
        V3 restored;
    } rows[] = {
        {V3(0, 0, 0), V3(0, 1, 0)},
        {V3(1e-6f, -1e-6f, 0), V3(0, 1, 0)},
        {V3(2e-6f, 0, 0), V3(1, 0, 0)},
        {V3(0, -4, 3), V3(0, -0.8f, 0.6f)},
    };
    for (const auto& row : rows) {
        const AttributesPtr in = attributesOf(circle);
        in->setAttribute("Direction", row.written);
        CSceneNodeAnimatorFlyCircle restored(9000, V3(), 1, 1, V3(1, 0, 0));
        restored.deserializeAttributes(in.get(), nullptr);
        EXPECT_TRUE(nearV3(restored.getDirection(), row.restored, 1e-6f));
        EXPECT_EQ(restored.getStartTime(), 0u);
        EXPECT_EQ(restored.getCentre(), V3(1, 2, 3));
        EXPECT_EQ(restored.getRadius(), 5.0f);
        EXPECT_EQ(restored.getSpeed(), 0.25f);
        // U and V were made again for the new normal.
        EXPECT_NEAR(restored.getU().dotProduct(restored.getDirection()), 0.0f, 1e-6f);
        EXPECT_NEAR(restored.getV().getLength(), 1.0f, 1e-6f);
    }
    // The clone gets the normalized direction and the same start.
    const AnimatorPtr clone = testsupport::adopt(circle.createClone());
    const auto& copy = static_cast<const CSceneNodeAnimatorFlyCircle&>(*clone);
    EXPECT_EQ(copy.getDirection(), V3(0, 0, 1));
    EXPECT_EQ(copy.getStartTime(), 500u);
}

TEST_F(MotionAnimator, FlyStraightRestsAtTheEndOrLoopsBackToTheStart)
{
    const V3 start(0, 0, 0), end(10, 20, -30);
    const V3 half(5, 10, -15);
    const struct {
        unsigned time;
        bool loop;
        unsigned elapsed;
        V3 expected;
    } rows[] = {
        {1000, false, 0, start},
        {1000, false, 500, half},
        {1000, false, 1000, end},
        {1000, false, 1001, end},
        {1000, false, 9999, end},
        {1000, true, 999, end * 0.999f},
        {1000, true, 1000, start},
        {1000, true, 1500, half},
        {1000, true, 2000, start},
        // A way of no time is over at once, looping or not.
        {0, false, 0, end},
        {0, true, 0, end},
        {0, true, 12345, end},
    };
    for (const auto& row : rows) {
        CSceneNodeAnimatorFlyStraight straight(start, end, row.time, row.loop, 200);
        straight.animateNode(node.get(), 200 + row.elapsed);
        EXPECT_TRUE(nearV3(node->getPosition(), row.expected))
            << row.time << (row.loop ? " loop " : " once ") << row.elapsed;
    }
    // The start time may lie just below the clock's wrap.
    CSceneNodeAnimatorFlyStraight wrapped(start, end, 1000, false, 0xFFFFFFFFu - 499);
    wrapped.animateNode(node.get(), 0);
    EXPECT_TRUE(nearV3(node->getPosition(), half));
}

TEST_F(MotionAnimator, FlyStraightAttributesRecomputeTheWay)
{
    CSceneNodeAnimatorFlyStraight straight(V3(1, 2, 3), V3(4, 5, 6), 300, true, 0);
    EXPECT_EQ(describe(*attributesOf(straight)),
              "Start=1, 2, 3;End=4, 5, 6;TimeForWay=300;Loop=true;");
    CSceneNodeAnimatorFlyStraight other(V3(), V3(1, 0, 0), 10, true, 0);
    const AttributesPtr in = attributesOf(straight);
    in->setAttribute("End", V3(1, 2, 13));
    in->setAttribute("TimeForWay", 100);
    in->setAttribute("Loop", false);
    other.deserializeAttributes(in.get(), nullptr);
    other.animateNode(node.get(), 50);
    EXPECT_TRUE(nearV3(node->getPosition(), V3(1, 2, 8)));
    other.animateNode(node.get(), 100000);
    EXPECT_EQ(node->getPosition(), V3(1, 2, 13));
    // A way of no time from a file rests at its end too.
    in->setAttribute("TimeForWay", 0);
    in->setAttribute("Loop", true);
    other.deserializeAttributes(in.get(), nullptr);
    other.animateNode(node.get(), 50);
    EXPECT_EQ(node->getPosition(), V3(1, 2, 13));
}

TEST_F(MotionAnimator, FollowSplinePassesThroughEachPointAtWholeSeconds)
{
    const Points points{V3(0, 0, 0), V3(10, 0, 0), V3(10, 3, 10), V3(-2, 0, 10), V3(1, 1, 1)};
    CSceneNodeAnimatorFollowSpline spline(1000, points, 1.0f, 0.5f);
    for (unsigned second = 0; second < 12; ++second) {
        spline.animateNode(node.get(), 1000 + second * 1000);
        EXPECT_TRUE(nearV3(node->getPosition(), points[second % points.size()])) << second;
    }
    // Two points swing back and forth: out at odd seconds, home at even ones, half way between.
    CSceneNodeAnimatorFollowSpline two(0, Points{V3(0, 0, 0), V3(10, 5, 10)}, 1.0f, 0.5f);
    const struct {
        unsigned time;
        V3 expected;
    } swings[] = {{0, V3(0, 0, 0)},       {500, V3(5, 2.5f, 5)}, {1000, V3(10, 5, 10)},
                  {1500, V3(5, 2.5f, 5)}, {2000, V3(0, 0, 0)},   {3000, V3(10, 5, 10)}};
    for (const auto& swing : swings) {
        two.animateNode(node.get(), swing.time);
        EXPECT_TRUE(nearV3(node->getPosition(), swing.expected)) << swing.time;
    }
}

TEST_F(MotionAnimator, FollowSplineWithoutASegmentNumberStandsAtTheFirstPoint)
{
    const Points points{V3(3, 4, 5), V3(10, 0, 0), V3(0, 10, 0)};
    const struct {
        float speed;
        unsigned time;
    } rows[] = {{kNaN, 0},   {kNaN, 5000},  {kInf, 0},    {kInf, 5000},
                {-kInf, 77}, {1e30f, 1000}, {-1e30f, 99}, {3.4e38f, 0xFFFFFFFFu}};
    for (const auto& row : rows) {
        CSceneNodeAnimatorFollowSpline spline(0, points, row.speed, 0.5f);
        node->setPosition(V3(-1, -1, -1));
        spline.animateNode(node.get(), row.time);
        EXPECT_EQ(node->getPosition(), points[0]) << row.speed << " at " << row.time;
    }
    // Large but representable segment numbers are taken modulo the count, never negative:
    // 2^40 is 1 modulo 3, -2^40 is 2.
    CSceneNodeAnimatorFollowSpline far(0, points, 1099511627776.0f, 0.5f);
    far.animateNode(node.get(), 1000);
    EXPECT_TRUE(nearV3(node->getPosition(), points[1]));
    CSceneNodeAnimatorFollowSpline back(0, points, -1099511627776.0f, 0.5f);
    back.animateNode(node.get(), 1000);
    EXPECT_TRUE(nearV3(node->getPosition(), points[2]));
}

TEST_F(MotionAnimator, FollowSplineAttributesCarryNumberedPointsInOrder)
{
    const Points points{V3(1, 2, 3), V3(-4, 5, 6), V3(7, -8, 9)};
    CSceneNodeAnimatorFollowSpline spline(0, points, 2.5f, 0.25f);
    EXPECT_EQ(describe(*attributesOf(spline)),
              "Speed=2.5;Tightness=0.25;Point1=1, 2, 3;Point2=-4, 5, 6;Point3=7, -8, 9;");
    EXPECT_EQ(describe(*attributesOf(spline, &extended)),
              "Speed=2.5;Tightness=0.25;Point1=1, 2, 3;Point2=-4, 5, 6;Point3=7, -8, 9;"
              "Point4=0, 0, 0;");

    CSceneNodeAnimatorFollowSpline restored(0, Points{V3(9, 9, 9)}, 1, 1);
    // Restoring twice replaces the list; it does not grow.
    for (int i = 0; i < 2; ++i)
        restored.deserializeAttributes(attributesOf(spline).get(), nullptr);
    EXPECT_EQ(restored.getPoints(), points);
    EXPECT_EQ(restored.getSpeed(), 2.5f);
    EXPECT_EQ(restored.getTightness(), 0.25f);

    // The editor's set ends in the entries it offered: up to two trailing (0, 0, 0) go, as long
    // as more than two points remain. Without the editor flag they are points.
    const V3 o(0, 0, 0), a(1, 1, 1), b(2, 2, 2), c(3, 3, 3);
    const struct {
        Points written;
        Points editor;
    } rows[] = {
        {{a, b, o}, {a, b}},    {{a, b, c, o, o}, {a, b, c}},
        {{a, o, o}, {a, o}},    {{a, b, c, o, o, o}, {a, b, c, o}},
        {{a, o}, {a, o}},       {{o, o, o}, {o, o}},
        {{a, o, b}, {a, o, b}},
    };
    for (const auto& row : rows) {
        const AttributesPtr in =
            attributesOf(CSceneNodeAnimatorFollowSpline(0, row.written, 1, 1), nullptr);
        restored.deserializeAttributes(in.get(), &extended);
        EXPECT_EQ(restored.getPoints(), row.editor) << describe(*in);
        restored.deserializeAttributes(in.get(), nullptr);
        EXPECT_EQ(restored.getPoints(), row.written) << describe(*in);
    }

    // The clone has the same points.
    const AnimatorPtr clone = testsupport::adopt(spline.createClone());
    EXPECT_EQ(static_cast<const CSceneNodeAnimatorFollowSpline&>(*clone).getPoints(), points);
}

TEST_F(MotionAnimator, FollowSplineReadsLongListsAndCharacterNumberedPoints)
{
    Points many;
    for (int i = 0; i < 10000; ++i)
        many.push_back(V3(float(i), float(-i), 0.5f * float(i)));
    CSceneNodeAnimatorFollowSpline spline(0, many, 1, 0.5f);
    const AttributesPtr saved = attributesOf(spline);
    EXPECT_STREQ(saved->getAttributeName(2 + 9999), "Point10000");
    CSceneNodeAnimatorFollowSpline restored(0, Points(), 1, 1);
    restored.deserializeAttributes(saved.get(), nullptr);
    EXPECT_EQ(restored.getPoints(), many);

    // Sets that number with one character of that code (1 for the first point) still read, up
    // to the 255 such names can tell apart; reading ends at the first gap.
    const AttributesPtr old = testsupport::adopt(new io::CAttributes());
    old->addFloat("Speed", 1);
    for (unsigned number = 1; number <= 300; ++number) {
        if (number == 200)
            continue;
        const std::string name = std::string("Point") + static_cast<char>(number & 0xFF);
        old->addVector3d(name.c_str(), V3(float(number), 0, 0));
    }
    restored.deserializeAttributes(old.get(), nullptr);
    ASSERT_EQ(restored.getPoints().size(), 199u);
    EXPECT_EQ(restored.getPoints()[0], V3(1, 0, 0));
    EXPECT_EQ(restored.getPoints()[198], V3(199, 0, 0));
    // A full run of 255 ends there: past it the names would repeat.
    old->clear();
    for (unsigned number = 1; number <= 600; ++number)
        old->addVector3d((std::string("Point") + static_cast<char>(number & 0xFF)).c_str(),
                         V3(float(number), 0, 0));
    restored.deserializeAttributes(old.get(), nullptr);
    EXPECT_EQ(restored.getPoints().size(), 255u);
}

TEST_F(MotionAnimator, RotationRunsOncePerTimeAndKeepsTheTurnOfASumWithoutDirection)
{
    const Quaternion step(0.0f, 0.1f, 0.0f, 0.995f);
    CSceneNodeAnimatorRotation rotation(100, step);
    node->setRotation(Quaternion(0, 0, 0, 1));
    // At its start time nothing turns; then twice at one time turns once.
    rotation.animateNode(node.get(), 100);
    EXPECT_EQ(node->getRotation(), Quaternion(0, 0, 0, 1));
    rotation.animateNode(node.get(), 130);
    const Quaternion once = node->getRotation();
    EXPECT_NE(once, Quaternion(0, 0, 0, 1));
    rotation.animateNode(node.get(), 130);
    EXPECT_EQ(node->getRotation(), once);
    EXPECT_EQ(rotation.getLastTime(), 130u);

    // Steps whose sum has no direction leave the node's rotation.
    const Quaternion start(0.6f, 0, 0, 0.8f);
    const struct {
        Quaternion step;
        unsigned time;
        const char* what;
    } rows[] = {{Quaternion(-0.6f, 0, 0, -0.8f), 10, "zero"},
                {Quaternion(kNaN, 0, 0, 1), 10, "NaN"},
                {Quaternion(0, kInf, 0, 1), 10, "infinite"},
                {Quaternion(3e38f, 0, 0, 0), 100, "overflowing"}};
    for (const auto& row : rows) {
        CSceneNodeAnimatorRotation hostile(0, row.step);
        node->setRotation(start);
        hostile.animateNode(node.get(), row.time);
        EXPECT_EQ(node->getRotation(), start) << row.what;
    }
    // Across the clock's wrap the step is the time passed.
    CSceneNodeAnimatorRotation wrapped(0xFFFFFFFBu, Quaternion(0, 0, 0.2f, 0));
    node->setRotation(Quaternion(0, 0, 0, 1));
    wrapped.animateNode(node.get(), 5);
    const float length = std::sqrt(1.0f + 0.04f);
    EXPECT_TRUE(
        nearQuaternion(node->getRotation(), Quaternion(0, 0, 0.2f / length, 1 / length), 1e-6f));
}

TEST_F(MotionAnimator, RotationAttributesAndClone)
{
    CSceneNodeAnimatorRotation rotation(40, Quaternion(0.5f, 0.25f, 0, 1));
    const AttributesPtr saved = attributesOf(rotation);
    ASSERT_EQ(saved->getAttributeCount(), 1);
    EXPECT_STREQ(saved->getAttributeName(0), "Rotation");
    EXPECT_EQ(saved->getQuaternion("Rotation"), Quaternion(0.5f, 0.25f, 0, 1));
    CSceneNodeAnimatorRotation restored(0, Quaternion());
    restored.deserializeAttributes(saved.get(), nullptr);
    EXPECT_EQ(restored.getRotation(), Quaternion(0.5f, 0.25f, 0, 1));
    const AnimatorPtr clone = testsupport::adopt(rotation.createClone());
    const auto& copy = static_cast<const CSceneNodeAnimatorRotation&>(*clone);
    EXPECT_EQ(copy.getRotation(), Quaternion(0.5f, 0.25f, 0, 1));
    EXPECT_EQ(copy.getLastTime(), 40u);
}

}  // namespace
