#include "menus/Hud/CameraRotatePad.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "game/testsupport/GameLog.h"
#include "game/testsupport/HudFrames.h"
#include "jni/AppState.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Tools.h"

namespace {

using hudtest::HudFrames;
using talvek::core::vector2d;

constexpr int kPadHud = 4101;
constexpr const char* kModel = "game/menus/Hud/pads/pad_model.py";

// The right half of the screen is the camera pad.
databuild::HudNode cameraTree()
{
    databuild::HudNode root = hudtest::widgetNode(0, "HUD_InGame", 0, 0, 480, 320);
    root.common.touchable = 0;
    databuild::HudNode pad = hudtest::widgetNode(5, "CameraPad", 360, 160, 240, 320);
    pad.tail = hudtest::padTail("", -1, -1);
    root.children.push_back(pad);
    return root;
}

class CameraPadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_IsRightTouchPad = 0;
        ASSERT_TRUE(hud.write({hudtest::hudResource(kPadHud, cameraTree())})) << hud.root.error();
        ASSERT_NE(hud.engine.Push(kPadHud, false, 0), 0);
        pad = CameraRotatePad::m_instance;
        ASSERT_NE(pad, nullptr) << "code 5 builds the camera pad";
        ASSERT_EQ(static_cast<HudWidget*>(pad), hud.find("CameraPad"));
        created = hud.now;
    }
    void TearDown() override { m_IsRightTouchPad = 0; }

    // 1 ms frames until the pad reports its click (at most 20); false when none came.
    bool untilClicked()
    {
        for (int i = 0; i < 20; ++i) {
            hud.frame(1);
            if (pad->IsClicked())
                return true;
        }
        return false;
    }
    // A finger down at (x, y), moved to (x + dx, y + dy) and lifted there, a frame each.
    bool press(int x, int y, int dx, int dy)
    {
        hud.down(0, x, y);
        hud.frame(1);
        hud.move(0, x + dx, y + dy);
        hud.frame(1);
        hud.up(0, x + dx, y + dy);
        return untilClicked();
    }

    HudFrames hud;
    testsupport::LogCapture log;
    CameraRotatePad* pad = nullptr;
    int created = 0;
};

// Releases 4 units from the start on either axis are taps, 5 are drags; the release point is
// reported either way, and the model agrees on every case.
TEST_F(CameraPadTest, ATapLiesWithinFourUnits)
{
    const int offsets[][2] = {{0, 0},  {4, 0},  {0, 4}, {-4, 4}, {4, -4},   {5, 0},
                              {0, -5}, {-5, 0}, {3, 5}, {30, 2}, {-60, -40}};
    std::vector<std::string> questions;
    std::vector<std::vector<int>> answers;
    for (const auto& offset : offsets) {
        ASSERT_TRUE(press(300, 100, offset[0], offset[1])) << offset[0] << " " << offset[1];
        int x = -7;
        int y = -7;
        const bool tap = pad->IsTaped(x, y);
        answers.push_back({tap ? 1 : 0, x, y});
        questions.push_back("tap 300 100 " + std::to_string(300 + offset[0]) + " " +
                            std::to_string(100 + offset[1]));
        hud.frames(2, 16);
        int later = -7;
        EXPECT_FALSE(pad->IsTaped(later, later)) << "one click a release";
        EXPECT_EQ(later, 0);
    }
    const std::vector<std::vector<std::string>> model =
        testsupport::modelAnswers(kModel, questions);
    ASSERT_EQ(model.size(), questions.size());
    for (size_t i = 0; i < questions.size(); ++i) {
        ASSERT_EQ(model[i].size(), 3u);
        EXPECT_EQ(answers[i], (std::vector<int>{std::stoi(model[i][0]), std::stoi(model[i][1]),
                                                std::stoi(model[i][2])}))
            << questions[i];
    }
}

TEST_F(CameraPadTest, ATapIsLogged)
{
    ASSERT_TRUE(press(300, 100, 2, -3));
    int x = 0;
    int y = 0;
    log.clear();
    EXPECT_TRUE(pad->IsTaped(x, y));
    EXPECT_EQ(gamelog::lines(log),
              (std::vector<std::string>{"camera rotate", "CameraPressed!!!!!!!!!!!",
                                        "TouchPointX:302,TouchPointY:97"}));
    hud.frames(2, 16);
    ASSERT_TRUE(press(300, 100, 20, 0));
    log.clear();
    EXPECT_FALSE(pad->IsTaped(x, y));
    EXPECT_EQ(gamelog::lines(log), (std::vector<std::string>{"camera rotate"})) << "a drag";
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 100);
}

// Taps read 200 ms apart make a double tap, 201 ms apart do not; every tap restarts the timer,
// which counts from the pad's first update. The model reads the same times.
TEST_F(CameraPadTest, ADoubleTapComesWithin200Ms)
{
    // How many 1 ms frames a tap posted at once takes to become a click.
    hud.frame(600);
    hud.down(0, 300, 100);
    hud.up(0, 300, 100);
    ASSERT_TRUE(untilClicked());
    const int tapFrames = hud.now - created - 600;
    ASSERT_GT(tapFrames, 0);
    std::vector<int> answers{pad->IsDoubleTaped() ? 1 : 0};
    std::string question = "taps " + std::to_string(hud.now - created);

    const int gaps[] = {200, 201, 150, 1000, 199, 200, 400};
    int previous = hud.now;
    for (int gap : gaps) {
        // The wait before the tap makes up the gap with the tap's own frames.
        hud.frame(gap - tapFrames);
        hud.down(0, 300, 100);
        hud.up(0, 300, 100);
        hud.frames(tapFrames, 1);
        ASSERT_TRUE(pad->IsClicked()) << gap;
        EXPECT_EQ(hud.now - previous, gap);
        previous = hud.now;
        answers.push_back(pad->IsDoubleTaped() ? 1 : 0);
        EXPECT_EQ(pad->GetTapTimer(), 0) << "every tap restarts the timer";
        question += " " + std::to_string(hud.now - created);
    }
    const std::vector<std::vector<std::string>> model =
        testsupport::modelAnswers(kModel, {question});
    ASSERT_EQ(model.size(), 1u);
    std::vector<int> expected;
    for (const std::string& word : model[0])
        expected.push_back(std::stoi(word));
    EXPECT_EQ(answers, expected);
    EXPECT_EQ(answers, (std::vector<int>{0, 1, 0, 1, 0, 1, 1, 0}));
}

// A drag is no tap, and so leaves the double-tap timer running.
TEST_F(CameraPadTest, ADragLeavesTheTapTimerRunning)
{
    hud.frame(1000);
    ASSERT_TRUE(press(300, 100, 40, 0));
    EXPECT_FALSE(pad->IsDoubleTaped());
    EXPECT_GT(pad->GetTapTimer(), 1000);
}

// The drag offset is read while the host reports the right pad in use: a value of -1 says it is
// not; 0 and above say it is.
TEST_F(CameraPadTest, TheDragOffsetIsReadWhileTheRightPadIsInUse)
{
    EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(0, 0)) << "no touch";
    hud.down(0, 300, 100);
    hud.frame(16);
    hud.move(0, 340, 80);
    hud.frame(16);
    struct Case {
        int rightPad;
        vector2d<float> offset;
    } const cases[] = {{0, {40, -20}}, {1, {40, -20}}, {7, {40, -20}}, {-1, {0, 0}}, {-5, {0, 0}}};
    for (const Case& c : cases) {
        m_IsRightTouchPad = c.rightPad;
        EXPECT_EQ(pad->Get_MovePad_AxisValues(), c.offset) << c.rightPad;
    }
    m_IsRightTouchPad = 0;
    pad->SetActive(false);
    EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(0, 0)) << "inactive";
    pad->SetActive(true);
    hud.up(0, 340, 80);
    hud.frames(3, 16);
    EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(0, 0)) << "lifted";
}

// Points far off the screen: a finger dragged there reads its offset as it is, and slides out of
// the pad, which cancels the press (no click, so no tap); a touch that begins off the pad never
// reaches it.
TEST_F(CameraPadTest, FarPointsAreDragsOrNothing)
{
    hud.down(0, 300, 100);
    hud.frame(16);
    hud.move(0, 32767, 32767);
    hud.frame(16);
    EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(32767 - 300, 32767 - 100));
    hud.up(0, 32767, 32767);
    EXPECT_FALSE(untilClicked());
    int x = -7;
    int y = -7;
    EXPECT_FALSE(pad->IsTaped(x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    for (const auto& point : {std::pair<int, int>{-1, -1}, {32767, 100}, {100, 100}, {-1, 200}}) {
        hud.down(1, point.first, point.second);
        hud.up(1, point.first, point.second);
        EXPECT_FALSE(untilClicked()) << point.first;
        EXPECT_EQ(pad->Get_MovePad_AxisValues(), vector2d<float>(0, 0));
    }
    // The screen's corner is the pad's corner: a tap there is a tap.
    hud.frame(500);
    hud.down(1, 480, 320);
    hud.up(1, 480, 320);
    ASSERT_TRUE(untilClicked());
    EXPECT_TRUE(pad->IsTaped(x, y));
    EXPECT_EQ(x, 480);
    EXPECT_EQ(y, 320);
}

// A pad left alone for ever keeps its timer at the top: no wrap into a double tap.
TEST_F(CameraPadTest, TheTapTimerStopsAtTheTop)
{
    pad->UpdateTouchInfo(INT_MAX - 5);
    pad->UpdateTouchInfo(100);
    EXPECT_EQ(pad->GetTapTimer(), INT_MAX);
    pad->UpdateTouchInfo(-3);
    EXPECT_EQ(pad->GetTapTimer(), INT_MAX);
    hud.engine.PopAll();
    hud.engine.DestroyPending();
    EXPECT_EQ(CameraRotatePad::m_instance, nullptr);
}

}  // namespace
