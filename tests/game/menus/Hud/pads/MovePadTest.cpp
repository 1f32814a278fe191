#include "menus/Hud/HudMovePad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/testsupport/HudFrames.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Tools.h"

namespace {

using hudtest::HudFrames;
using talvek::core::position2d;
using talvek::core::vector2d;

constexpr int kPadHud = 4100;
constexpr const char* kModel = "game/menus/Hud/pads/pad_model.py";

// A pad of the code 3 at (70, 235) with its knob as its only child; the knob follows the finger
// and returns home when asked.
databuild::HudNode padTree(int maxRadius, int deadRadius, int width, bool knobFollows)
{
    databuild::HudNode pad = hudtest::widgetNode(3, "MovePad", 70, 235, width, width);
    pad.common.touchable = 0;
    pad.tail = hudtest::padTail("MovePad_Knob", maxRadius, deadRadius);
    databuild::HudNode knob = hudtest::widgetNode(2, "MovePad_Knob", 0, 0, 40, 40);
    knob.common.followsFinger = knobFollows ? 1 : 0;
    knob.common.returnsHome = knobFollows ? 1 : 0;
    knob.tail = hudtest::padTail("", -1, -1);
    pad.children.push_back(knob);
    databuild::HudNode root = hudtest::widgetNode(0, "HUD_InGame", 0, 0, 480, 320);
    root.common.touchable = 0;
    root.children.push_back(pad);
    return root;
}

class MovePadTest : public ::testing::Test {
protected:
    // Pushes a pad of those radii; false when it did not build as a move pad.
    void push(int maxRadius, int deadRadius, int width, bool knobFollows)
    {
        hud.engine.PopAll();
        ASSERT_TRUE(hud.write(
            {hudtest::hudResource(kPadHud, padTree(maxRadius, deadRadius, width, knobFollows))}))
            << hud.root.error();
        ASSERT_NE(hud.engine.Push(kPadHud, false, 0), 0);
        pad = HudMovePad::m_instance;
        ASSERT_NE(pad, nullptr) << "code 3 builds the move pad";
        ASSERT_EQ(static_cast<HudWidget*>(pad), hud.find("MovePad"));
        knob = hud.find("MovePad_Knob");
        ASSERT_NE(knob, nullptr);
        ASSERT_EQ(pad->GetKnob(), knob);
    }

    HudFrames hud;
    testsupport::LogCapture log;
    HudMovePad* pad = nullptr;
    HudWidget* knob = nullptr;
};

// The knob placed at offsets from its rest point: the axes are the model's, for radii with and
// without a dead zone and for the -1 defaults.
TEST_F(MovePadTest, AxesFollowTheKnobOffsetAsTheModelSays)
{
    struct Radii {
        int maxRadius;
        int deadRadius;
        int width;
    };
    const Radii radii[] = {{60, 10, 120}, {100, 20, 200}, {60, 0, 120}, {-1, -1, 151}, {-1, 5, 80}};
    const vector2d<float> offsets[] = {{0, 0},   {5, 0},     {10, 0},      {11, 0},  {0, -30},
                                       {30, 40}, {60, 0},    {100, 0},     {200, 0}, {-35, -35},
                                       {0, 80},  {-0.5f, 0}, {-75, 0.25f}, {37, -59}};
    for (const Radii& r : radii) {
        ASSERT_NO_FATAL_FAILURE(push(r.maxRadius, r.deadRadius, r.width, false));
        std::vector<std::string> questions;
        std::vector<vector2d<float>> answers;
        for (const vector2d<float>& offset : offsets) {
            knob->SetRelativePosition(offset);
            answers.push_back(pad->Get_MovePad_AxisValues());
            questions.push_back("axes " + std::to_string(r.deadRadius) + " " +
                                std::to_string(r.maxRadius) + " " + std::to_string(r.width) + " " +
                                std::to_string(offset.X) + " " + std::to_string(offset.Y));
        }
        const std::vector<std::vector<std::string>> model =
            testsupport::modelAnswers(kModel, questions);
        ASSERT_EQ(model.size(), questions.size());
        for (size_t i = 0; i < questions.size(); ++i) {
            ASSERT_EQ(model[i].size(), 2u);
            EXPECT_NEAR(answers[i].X, std::stof(model[i][0]), 1e-5f) << questions[i];
            EXPECT_NEAR(answers[i].Y, std::stof(model[i][1]), 1e-5f) << questions[i];
        }
    }
}

TEST_F(MovePadTest, TheDefaultsResolveAtInit)
{
    struct Case {
        int maxRadius, deadRadius, width;
        int resolvedMax, resolvedDead;
    } const cases[] = {
        {-1, -1, 151, 75, 0},
        {-1, 7, 120, 60, 7},
        {60, -1, 120, 60, 0},
        {45, 3, 120, 45, 3},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(push(c.maxRadius, c.deadRadius, c.width, false));
        EXPECT_EQ(pad->GetMaxRadius(), c.resolvedMax) << c.maxRadius << " " << c.width;
        EXPECT_EQ(pad->GetDeadRadius(), c.resolvedDead) << c.deadRadius;
        EXPECT_STREQ(pad->GetKnobName(), "MovePad_Knob");
    }
}

// Edge values from the pad's own description: dead 20, max 100 reaches 1 at 100 and 1.25 at 200.
TEST_F(MovePadTest, ADeadZoneLetsTheAxesGrowPastOne)
{
    ASSERT_NO_FATAL_FAILURE(push(100, 20, 200, false));
    knob->SetRelativePosition(vector2d<float>(100, 0));
    EXPECT_FLOAT_EQ(pad->Get_MovePad_AxisValues().X, 1.0f);
    knob->SetRelativePosition(vector2d<float>(200, 0));
    EXPECT_FLOAT_EQ(pad->Get_MovePad_AxisValues().X, 1.25f);
    knob->SetRelativePosition(vector2d<float>(0, 19.5f));
    EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(0, 0)) << "inside the dead radius";
}

// A max radius that is not above the dead radius (as written, or once -1 is resolved) would
// divide by zero or flip the axes: the pad reads (0, 0) and says so at Init.
TEST_F(MovePadTest, ARadiusThatLeavesNoRoomReadsZeroWithALine)
{
    struct Case {
        int maxRadius, deadRadius, width;
        const char* line;
    } const cases[] = {
        {10, 10, 120,
         "HudMovePad::Init: max radius 10 is not above dead radius 10, the pad reads "
         "(0, 0)"},
        {5, 10, 120,
         "HudMovePad::Init: max radius 5 is not above dead radius 10, the pad reads "
         "(0, 0)"},
        {-1, 30, 60,
         "HudMovePad::Init: max radius 30 is not above dead radius 30, the pad reads "
         "(0, 0)"},
        {-1, -1, 1,
         "HudMovePad::Init: max radius 0 is not above dead radius 0, the pad reads "
         "(0, 0)"},
    };
    for (const Case& c : cases) {
        log.clear();
        ASSERT_NO_FATAL_FAILURE(push(c.maxRadius, c.deadRadius, c.width, false));
        EXPECT_TRUE(log.contains(c.line)) << c.line;
        for (const vector2d<float>& offset : {vector2d<float>(5, 0), vector2d<float>(0, 500)}) {
            knob->SetRelativePosition(offset);
            EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(0, 0));
        }
    }
    log.clear();
    ASSERT_NO_FATAL_FAILURE(push(60, 10, 120, false));
    EXPECT_FALSE(log.containsFragment("HudMovePad::Init")) << "a sound pad says nothing";
}

// The kit's pad: a finger down on the knob drags it, the axes read its offset; released, the knob
// returns home and the axes are (0, 0). A knob that follows the finger reads nothing untouched.
TEST_F(MovePadTest, AFingerOnTheKnobDrivesTheAxes)
{
    ASSERT_NO_FATAL_FAILURE(push(60, 10, 120, true));
    knob->SetRelativePosition(vector2d<float>(30, 0));
    EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(0, 0)) << "untouched";
    knob->ResetRelativePosition();

    hud.down(0, 70, 235);
    hud.frame(16);
    EXPECT_TRUE(knob->IsTouched());
    EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(0, 0)) << "at its rest point";
    std::vector<std::string> questions;
    std::vector<vector2d<float>> answers;
    for (int dx : {4, 10, 20, 40, 60, 90}) {
        hud.move(0, 70 + dx, 235);
        hud.frame(16);
        ASSERT_TRUE(knob->IsTouched());
        EXPECT_EQ(knob->GetAbsolutePosition(), position2d<float>(70 + dx, 235));
        answers.push_back(pad->Get_MovePad_AxisValues());
        questions.push_back("axes 10 60 120 " + std::to_string(dx) + " 0");
    }
    hud.move(0, 70 - 24, 235 - 32);
    hud.frame(16);
    answers.push_back(pad->Get_MovePad_AxisValues());
    questions.push_back("axes 10 60 120 -24 -32");
    const std::vector<std::vector<std::string>> model =
        testsupport::modelAnswers(kModel, questions);
    ASSERT_EQ(model.size(), questions.size());
    for (size_t i = 0; i < questions.size(); ++i) {
        EXPECT_NEAR(answers[i].X, std::stof(model[i][0]), 1e-5f) << questions[i];
        EXPECT_NEAR(answers[i].Y, std::stof(model[i][1]), 1e-5f) << questions[i];
    }

    hud.up(0, 70 - 24, 235 - 32);
    hud.frames(2, 16);
    EXPECT_FALSE(knob->IsTouched());
    EXPECT_EQ(knob->GetAbsolutePosition(), position2d<float>(70, 235)) << "home again";
    EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(0, 0));
}

// A finger dragged far off the screen (or to its edges) keeps the axes finite and at the clip;
// three hundred moves in one frame change nothing of that.
TEST_F(MovePadTest, FarFingersKeepTheAxesBounded)
{
    ASSERT_NO_FATAL_FAILURE(push(60, 10, 120, true));
    const float most = 60.0f / 50.0f;
    const int targets[][2] = {{-1, -1}, {480, 320}, {32767, 32767}, {-32768, 235}, {70, 32767}};
    for (const auto& target : targets) {
        hud.down(0, 70, 235);
        hud.frame(16);
        ASSERT_TRUE(knob->IsTouched());
        hud.move(0, target[0], target[1]);
        hud.frame(16);
        const vector2d<float> axes = pad->Get_MovePad_AxisValues();
        EXPECT_TRUE(std::isfinite(axes.X) && std::isfinite(axes.Y)) << target[0];
        // A point with a negative coordinate is no valid touch point: the knob stays home.
        const bool valid = target[0] >= 0 && target[1] >= 0;
        EXPECT_NEAR(axes.getLength(), valid ? most : 0.0f, 1e-4f) << target[0] << " " << target[1];
        hud.up(0, target[0], target[1]);
        hud.frames(2, 16);
        EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(0, 0));
    }

    hud.down(0, 70, 235);
    for (int i = 0; i < 300; ++i)
        hud.move(0, 70 + i % 200, 235 - i % 90);
    hud.frame(16);
    const vector2d<float> axes = pad->Get_MovePad_AxisValues();
    EXPECT_LE(axes.getLength(), most + 1e-4f);
    hud.up(0, 70, 235);
    hud.frames(2, 16);
}

// Showing, activating and deactivating the pad reach the knob; an inactive pad or knob reads
// nothing.
TEST_F(MovePadTest, ThePadTakesItsKnobAlong)
{
    ASSERT_NO_FATAL_FAILURE(push(60, 10, 120, false));
    knob->SetRelativePosition(vector2d<float>(40, 0));
    const vector2d<float> reading = pad->Get_MovePad_AxisValues();
    EXPECT_GT(reading.X, 0.5f);

    pad->SetVisible(false);
    EXPECT_FALSE(knob->IsVisible());
    pad->SetVisible(true);
    EXPECT_TRUE(knob->IsVisible());

    pad->DeActivate();
    EXPECT_FALSE(pad->IsActive());
    EXPECT_FALSE(knob->IsActive());
    EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(0, 0));
    pad->Activate();
    EXPECT_TRUE(knob->IsActive());
    knob->SetRelativePosition(vector2d<float>(40, 0));
    EXPECT_EQ(pad->Get_MovePad_AxisValues(), reading);

    knob->SetActive(false);
    EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(0, 0)) << "the knob inactive";
    knob->SetActive(true);
    pad->SetActive(false);
    EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(0, 0)) << "the pad inactive";
}

// A pad whose knob is missing from the tree reads nothing; the one instance follows the pads'
// lives.
TEST_F(MovePadTest, WithoutItsKnobThePadReadsNothing)
{
    databuild::HudNode tree = padTree(60, 10, 120, false);
    tree.children[0].tail = hudtest::padTail("NoSuchKnob", 60, 10);
    ASSERT_TRUE(hud.write({hudtest::hudResource(kPadHud, tree)}));
    ASSERT_NE(hud.engine.Push(kPadHud, false, 0), 0);
    HudMovePad* lonely = HudMovePad::m_instance;
    ASSERT_NE(lonely, nullptr);
    EXPECT_EQ(lonely->GetKnob(), nullptr);
    EXPECT_EQ(lonely->Get_MovePad_AxisValues(), vector2d<float>(0, 0));
    lonely->DeActivate();
    lonely->Activate();
    lonely->SetVisible(false);
    hud.engine.PopAll();
    hud.engine.DestroyPending();
    EXPECT_EQ(HudMovePad::m_instance, nullptr);
}

}  // namespace
