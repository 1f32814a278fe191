// The motion animators against motion_model.py: circles in planes of every kind of normal,
// segments once and looping (also of no length and of no time), closed splines (of two points,
// running backwards, without tangents) and steady rotations, whose sum the model brings to unit
// length each step, over the model's times including the wrap of the 32-bit clock.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AnimatorTestSupport.h"
#include "talvek/scene/CSceneNodeAnimatorFlyCircle.h"
#include "talvek/scene/CSceneNodeAnimatorFlyStraight.h"
#include "talvek/scene/CSceneNodeAnimatorFollowSpline.h"
#include "talvek/scene/CSceneNodeAnimatorRotation.h"
#include "talvek/video/ReferenceModelTest.h"

namespace {

using namespace talvek;
using namespace animtest;

// Leaves the check to the caller: once a number is missing or malformed the stream stays failed
// through later reads, so one in.fail() after the last field covers the whole line.
V3 readV3(std::istream& in)
{
    V3 v;
    in >> v.X >> v.Y >> v.Z;
    return v;
}

// Fields come as X, Y, Z, W, the scalar last; a failed read shows in the stream, as with readV3.
Quaternion readQuaternion(std::istream& in)
{
    Quaternion q;
    in >> q.X >> q.Y >> q.Z >> q.W;
    return q;
}

class MotionModel : public videotest::ReferenceModelTest<MotionModel> {
public:
    static constexpr const char* kScript = "talvek/scene/animators/motion_model.py";
};

class MotionModelTest : public MotionModel, protected streamtest::SRunningEngine {
protected:
    // The "at" lines of a case: its times and the rest of each line.
    static std::vector<std::pair<std::uint32_t, std::string>> samples(const std::string& id)
    {
        // Keeps the order of the "at" lines, which the rotation test depends on because each of
        // its steps builds on the one before. An unknown id gives an empty list, so callers check
        // for that first.
        std::vector<std::pair<std::uint32_t, std::string>> found;
        for (const std::string& line : cases("at")) {
            std::istringstream in(line);
            std::string caseId;
            std::uint32_t time = 0;
            in >> caseId >> time;
            if (caseId == id) {
                std::string rest;
                // The rest keeps its leading blank, which the later >> skips. If nothing follows
                // the time, the rest is empty and the caller's read of it fails.
                std::getline(in, rest);
                found.emplace_back(time, rest);
            }
        }
        return found;
    }

    // Runs the animator on a node at every sample time of the case and compares positions.
    void expectPositions(const std::string& id, scene::ISceneNodeAnimator& animator,
                         float tolerance)
    {
        const auto all = samples(id);
        // Without this an id that matches no sample would pass with nothing compared. A fatal
        // failure here returns from this helper only; the calling test goes on.
        ASSERT_FALSE(all.empty()) << id;
        for (const auto& sample : all) {
            std::istringstream in(sample.second);
            const V3 expected = readV3(in);
            ASSERT_FALSE(in.fail()) << id << ": " << sample.second;
            // A position far from the expected one makes an animator that writes nothing fail,
            // where the result of the previous sample might have passed.
            node->setPosition(V3(-99, -99, -99));
            animator.animateNode(node.get(), sample.first);
            EXPECT_TRUE(nearV3(node->getPosition(), expected, tolerance))
                << id << " at " << sample.first;
        }
    }

    // One node serves all cases of a test, so whatever a case compares has to be set on it first.
    NodePtr node = testsupport::adopt(new scene::CEmptySceneNode(-1));
};

TEST_F(MotionModelTest, FlyCirclePositionsEqualTheModel)
{
    const auto all = cases("circle");
    // Pins the number of cases, so that a model which prints none cannot pass through an empty
    // loop.
    ASSERT_EQ(all.size(), 5u);
    for (const std::string& line : all) {
        std::istringstream in(line);
        std::string id;
        std::uint32_t start = 0;
        float radius = 0, speed = 0;
        in >> id >> start;
        const V3 centre = readV3(in);
        in >> radius >> speed;
        const V3 direction = readV3(in);
        ASSERT_FALSE(in.fail()) << line;
        scene::CSceneNodeAnimatorFlyCircle animator(start, centre, radius, speed, direction);
        // Rounding of the angle's float grows with the time: 1e-4 of the radius.
        expectPositions(id, animator, 1e-4f);
        // The clone carries the same circle.
        const AnimatorPtr clone = testsupport::adopt(animator.createClone());
        expectPositions(id, *clone, 1e-4f);
    }
}

TEST_F(MotionModelTest, FlyStraightPositionsEqualTheModel)
{
    const auto all = cases("straight");
    ASSERT_EQ(all.size(), 6u);
    for (const std::string& line : all) {
        std::istringstream in(line);
        std::string id;
        in >> id;
        const V3 start = readV3(in);
        const V3 end = readV3(in);
        unsigned time = 0, loop = 0, startTime = 0;
        in >> time >> loop >> startTime;
        ASSERT_FALSE(in.fail()) << line;
        // Here the start time is the last argument, while the other three animators take it first.
        scene::CSceneNodeAnimatorFlyStraight animator(start, end, time, loop != 0, startTime);
        expectPositions(id, animator, 1e-5f);
        // Cloned after the original has run through its samples, so the clone has to match from
        // the first sample again.
        const AnimatorPtr clone = testsupport::adopt(animator.createClone());
        expectPositions(id, *clone, 1e-5f);
    }
}

TEST_F(MotionModelTest, FollowSplinePositionsEqualTheModel)
{
    const auto all = cases("spline");
    ASSERT_EQ(all.size(), 5u);
    for (const std::string& line : all) {
        std::istringstream in(line);
        std::string id;
        unsigned startTime = 0, count = 0;
        float speed = 0, tightness = 0;
        in >> id >> startTime >> speed >> tightness >> count;
        scene::CSceneNodeAnimatorFollowSpline::Points points;
        // The count stays 0 when an earlier field fails to parse, so the loop does not run and the
        // check below reports the line.
        for (unsigned i = 0; i < count; ++i)
            points.push_back(readV3(in));
        ASSERT_FALSE(in.fail()) << line;
        scene::CSceneNodeAnimatorFollowSpline animator(startTime, points, speed, tightness);
        expectPositions(id, animator, 1e-4f);
        const AnimatorPtr clone = testsupport::adopt(animator.createClone());
        expectPositions(id, *clone, 1e-4f);
    }
}

TEST_F(MotionModelTest, RotationStepsEqualTheModelsNormalisedSumAndStayUnitLength)
{
    const auto all = cases("rotation");
    ASSERT_EQ(all.size(), 4u);
    for (const std::string& line : all) {
        std::istringstream in(line);
        std::string id;
        unsigned startTime = 0;
        in >> id >> startTime;
        const Quaternion step = readQuaternion(in);
        const Quaternion rotation = readQuaternion(in);
        ASSERT_FALSE(in.fail()) << line;
        SCOPED_TRACE(id);
        scene::CSceneNodeAnimatorRotation animator(startTime, step);
        // The turn builds up in the node, so it is set once per case and not between samples,
        // unlike the position in expectPositions.
        node->setRotation(rotation);
        const auto steps = samples(id);
        ASSERT_FALSE(steps.empty());
        int wrong = 0;
        for (const auto& sample : steps) {
            std::istringstream values(sample.second);
            const Quaternion expected = readQuaternion(values);
            ASSERT_FALSE(values.fail()) << sample.second;
            animator.animateNode(node.get(), sample.first);
            const Quaternion& q = node->getRotation();
            // Casting one factor of each product makes the whole sum double, so rounding in the
            // squares does not use up the 1e-6 allowed for the length.
            const double length = std::sqrt(double(q.X) * q.X + double(q.Y) * q.Y +
                                            double(q.Z) * q.Z + double(q.W) * q.W);
            // The expectations run only for a step already found wrong; they print the details,
            // while the count decides when to stop.
            if (!nearQuaternion(q, expected, 1e-6f) || std::fabs(length - 1) > 1e-6) {
                EXPECT_TRUE(nearQuaternion(q, expected, 1e-6f)) << "at " << sample.first;
                EXPECT_NEAR(length, 1.0, 1e-6) << "at " << sample.first;
                // A wrong turn carries into the following steps, so the case ends at its third
                // wrong step: at most six messages instead of thousands in the long case.
                if (++wrong == 3)
                    break;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // The long case ran its 10,000 steps.
    EXPECT_EQ(samples("long").size(), 10000u);
}

}  // namespace
