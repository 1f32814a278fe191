// Press timelines, posted as the app layer posts host touches, through the real touch screen and
// the real widget engine, against press_model.py: the press states of every widget frame by
// frame and the clicks IsClicked reports (one a release, long presses each 200 ms, slide-outs by
// press loop, the click lock, a fifth finger, a finger moved onto another widget, the last
// overlapping child winning, empty zones and points outside the 480 x 320 screen).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "WidgetTestSupport.h"

namespace {

using game2dtest::Driver;
using widgettest::Rig;

constexpr const char* kModel = "game/menus/Hud/widget/press_model.py";

// Filled by position, so the order of the fields matters to every setup in timelines(). Fields
// left out keep their defaults: no press loop, no lock, no moved fingers, and -1 for no pressed
// anim.
struct WidgetSetup {
    int x, y, zoneW, zoneH;
    int pressLoop = 0;
    int lock = 0;
    int moved = 0;
    int pressedAnim = -1;
};

// x and y are host pixels. down, move and up convert from HUD points; the rows with -1 and 32767
// fill them in directly.
struct Event {
    char kind;  // d, m, u
    int x, y, id;
};

// The events are posted first and then the frame runs with dt milliseconds, so a down and an up in
// one frame are both waiting when it starts.
struct Frame {
    int dt;
    std::vector<Event> events;
};

struct Timeline {
    const char* what;
    std::vector<WidgetSetup> widgets;
    std::vector<Frame> frames;
};

// Host pixels of a HUD point (the touch screen maps 800 x 480 onto 480 x 320).
int hostX(int x)
{
    return x * 5 / 3;
}
// Integer division drops the fraction: y = 99 gives 148, while x = 99 gives exactly 165. The model
// is sent these same rounded pixels, so both sides start from equal input.
int hostY(int y)
{
    return y * 3 / 2;
}

Event down(int x, int y, int id = 1)
{
    return {'d', hostX(x), hostY(y), id};
}
Event move(int x, int y, int id = 1)
{
    return {'m', hostX(x), hostY(y), id};
}
Event up(int x, int y, int id = 1)
{
    return {'u', hostX(x), hostY(y), id};
}

std::vector<Frame> idle(int count, int dt = 33)
{
    return std::vector<Frame>(static_cast<size_t>(count), Frame{dt, {}});
}

// Joins timelines in playing order. The left side is taken by value, so the pieces being joined
// stay unchanged.
std::vector<Frame> operator+(std::vector<Frame> a, const std::vector<Frame>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// All the events go into a single frame; an event that must come later needs its own at().
std::vector<Frame> at(std::vector<Event> events, int dt = 33)
{
    return {Frame{dt, std::move(events)}};
}

// One timeline becomes one line: all widgets, then all frames. A tap on kButton starts with "W 99
// 99 40 40 0 0 0 -1 F 33 d:165:148:1 F 33 -". The model reads the fields by position, so their
// order has to agree with press_model.py.
std::string modelLine(const Timeline& t)
{
    std::ostringstream line;
    for (const WidgetSetup& w : t.widgets)
        line << "W " << w.x << ' ' << w.y << ' ' << w.zoneW << ' ' << w.zoneH << ' ' << w.pressLoop
             << ' ' << w.lock << ' ' << w.moved << ' ' << w.pressedAnim << ' ';
    for (const Frame& f : t.frames) {
        line << "F " << f.dt << ' ';
        // The dash keeps three words for each frame even when nothing happens.
        if (f.events.empty())
            line << '-';
        for (size_t i = 0; i < f.events.size(); ++i) {
            const Event& e = f.events[i];
            line << (i ? "/" : "") << e.kind << ':' << e.x << ':' << e.y << ':' << e.id;
        }
        line << ' ';
    }
    return line.str();
}

databuild::HudNode nodeOf(const WidgetSetup& w, int index)
{
    databuild::HudNode node =
        widgettest::plainNode("w" + std::to_string(index), w.x, w.y, w.zoneW, w.zoneH);
    node.common.pressLoop = w.pressLoop;
    node.common.usesClickLock = w.lock;
    node.common.acceptsMovedFinger = w.moved;
    node.common.pressedAnim = w.pressedAnim;
    // A pressed anim needs a sprite to play it; widgets without one get no sprite.
    if (w.pressedAnim != -1)
        node.common.spriteId = widgettest::kSprite;
    return node;
}

// Writes one word a frame, with the widgets split by commas and each given as press state, next
// press state and click. Two idle widgets and a clicked one could end in ".0,", ".0," and ".1". A
// failure returns a text that cannot equal a model answer.
std::string runOurs(const Timeline& t)
{
    Rig rig;
    std::vector<databuild::HudNode> children;
    for (size_t i = 0; i < t.widgets.size(); ++i)
        children.push_back(nodeOf(t.widgets[i], static_cast<int>(i)));
    if (!rig.push(widgettest::rootNode(children)))
        return "no tree";
    std::vector<HudWidget*> widgets;
    for (size_t i = 0; i < t.widgets.size(); ++i)
        widgets.push_back(rig.find(("w" + std::to_string(i)).c_str()));
    std::ostringstream answer;
    for (size_t f = 0; f < t.frames.size(); ++f) {
        // The rig takes 1 for down, 2 for move and 0 for up.
        for (const Event& e : t.frames[f].events)
            rig.touch(e.kind == 'd' ? 1 : e.kind == 'm' ? 2 : 0, e.x, e.y, e.id);
        rig.frame(t.frames[f].dt);
        answer << (f ? " " : "");
        for (size_t i = 0; i < widgets.size(); ++i) {
            HudWidget* w = widgets[i];
            if (!w)
                return "missing widget";
            // IsClicked is asked once for each widget in every frame, because a click shows for
            // one frame and would be missed otherwise.
            answer << (i ? "," : "") << w->GetPressState() << '.' << w->GetNextPressState() << '.'
                   << (w->IsClicked() ? 1 : 0);
        }
    }
    return answer.str();
}

// How many frames report a click for widget `index`.
int clicks(const std::string& answer, size_t index)
{
    std::istringstream frames(answer);
    int count = 0;
    for (std::string frame; frames >> frame;) {
        std::istringstream widgets(frame);
        std::string one;
        // The empty body is meant: reading index + 1 fields leaves the wanted one in `one`.
        for (size_t i = 0; i <= index && std::getline(widgets, one, ','); ++i) {
        }
        // The click is the last character of a field, so "0.0.1" counts and "1.1.0" does not.
        count += one.size() >= 1 && one.back() == '1';
    }
    return count;
}

const WidgetSetup kButton{99, 99, 40, 40};

std::vector<Timeline> timelines()
{
    WidgetSetup loopOne = kButton;
    loopOne.pressLoop = 1;
    WidgetSetup lockedA{99, 99, 40, 40, 0, 1, 0, widgettest::kTenAnim};
    WidgetSetup lockedB{201, 99, 40, 40, 0, 1, 0, widgettest::kTenAnim};
    WidgetSetup animated{99, 99, 40, 40, 0, 0, 0, widgettest::kTenAnim};
    WidgetSetup takesMoved{150, 99, 40, 40, 0, 0, 1};
    // The zone reaches past the right edge at 480. The point 486 lies within the 40 wide zone but
    // becomes host pixel 810, beyond the 800 of the screen, while 480 becomes 800 and still
    // counts.
    WidgetSetup edge{471, 99, 40, 40};
    WidgetSetup noZone{99, 99, 0, 40};
    WidgetSetup negativeZone{99, 99, -5, -5};
    // The second test refers to these entries by index, so a new one belongs at the end; inserting
    // one shifts every later index.
    std::vector<Timeline> list = {
        {"a tap clicks once", {kButton}, at({down(99, 99)}) + idle(2) + at({up(99, 99)}) + idle(3)},
        {"down and up in one frame still click",
         {kButton},
         at({down(99, 99), up(99, 99)}) + idle(4)},
        {"a held press becomes a long press each 200 ms",
         {kButton},
         at({down(99, 99)}, 50) + idle(12, 50) + at({up(99, 99)}, 50) + idle(2, 50)},
        {"sliding out with press loop 0 cancels",
         {kButton},
         at({down(99, 99)}) + at({move(300, 99)}) + idle(2) + at({up(300, 99)}) + idle(3)},
        {"sliding out with press loop 1 still clicks",
         {loopOne},
         at({down(99, 99)}) + at({move(300, 99)}) + idle(2) + at({up(300, 99)}) + idle(3)},
        {"a finger moved onto a widget that takes moved fingers",
         {kButton, takesMoved},
         at({down(99, 99)}) + idle(1) + at({move(150, 99)}) + idle(2) + at({up(150, 99)}) +
             idle(3)},
        {"a fifth finger reaches no widget",
         {{30, 30, 40, 40},
          {90, 30, 40, 40},
          {150, 30, 40, 40},
          {210, 30, 40, 40},
          {270, 30, 40, 40}},
         at({down(30, 30, 1), down(90, 30, 2), down(150, 30, 3), down(210, 30, 4),
             down(270, 30, 5)}) +
             idle(2) +
             at({up(30, 30, 1), up(90, 30, 2), up(150, 30, 3), up(210, 30, 4), up(270, 30, 5)}) +
             idle(3)},
        {"overlapping children: the last one wins",
         {kButton, {105, 99, 40, 40}},
         at({down(102, 99)}) + idle(1) + at({up(102, 99)}) + idle(3)},
        {"a click waits for its pressed anim",
         {animated},
         at({down(99, 99)}) + idle(1) + at({up(99, 99)}) + idle(14)},
        {"the click lock keeps a second widget from clicking until the first completes",
         {lockedA, lockedB},
         at({down(99, 99, 1)}) + at({up(99, 99, 1)}) + at({down(201, 99, 2)}) +
             at({up(201, 99, 2)}) + idle(14) + at({down(201, 99, 3)}) + at({up(201, 99, 3)}) +
             idle(14)},
        {"a zone of width 0 is never pressed",
         {noZone},
         at({down(99, 99)}) + idle(1) + at({up(99, 99)}) + idle(2)},
        {"a negative zone is never pressed",
         {negativeZone},
         at({down(99, 99)}) + idle(1) + at({up(99, 99)}) + idle(2)},
        {"a point right of the screen misses a zone that reaches past it",
         {edge},
         at({down(486, 99)}) + idle(1) + at({up(486, 99)}) + idle(2)},
        {"the right edge itself is on the screen",
         {edge},
         at({down(480, 99)}) + idle(1) + at({up(480, 99)}) + idle(2)},
        {"touches at -1 and 32767 hit nothing",
         {kButton, edge},
         at({{'d', -1, -1, 1}, {'d', 32767, 32767, 2}}) + idle(1) +
             at({{'u', -1, -1, 1}, {'u', 32767, 32767, 2}}) + idle(2)},
    };
    // 300 moves in one frame: the queue keeps 256 and drops the rest.
    std::vector<Event> many = {down(99, 99)};
    // With the down this makes 300 events. The moves cycle through x = 99, 100 and 101, all inside
    // the button, so losing the last ones changes nothing. The up comes in a later frame and is
    // not dropped.
    for (int i = 0; i < 299; ++i)
        many.push_back(move(99 + i % 3, 99));
    list.push_back(
        {"300 events in one frame", {kButton}, at(many) + idle(3) + at({up(99, 99)}) + idle(3)});
    return list;
}

TEST(PressTimelines, MatchTheModel)
{
    // The sprite root is needed by the timelines whose widgets have a pressed anim.
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, widgettest::spriteRoot());
    const std::vector<Timeline> list = timelines();
    std::vector<std::string> lines;
    for (const Timeline& t : list)
        lines.push_back(modelLine(t));
    const auto answers = testsupport::modelAnswers(kModel, lines);
    // Stops the test on a missing answer, since the loop below indexes both lists alike.
    ASSERT_EQ(answers.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // The answer arrives split into words and is joined again with single spaces, the form
        // runOurs writes.
        std::string expected;
        for (const std::string& word : answers[i])
            expected += (expected.empty() ? "" : " ") + word;
        EXPECT_EQ(runOurs(list[i]), expected) << list[i].what;
    }
}

// The model is only as good as its cases: the timelines show what they are named after.
TEST(PressTimelines, ShowWhatTheyAreNamedAfter)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, widgettest::spriteRoot());
    const std::vector<Timeline> list = timelines();
    // Index 6 is the fifth finger: widget 3 clicks and widget 4 does not. For index 9, the lock,
    // the second widget is tapped twice but clicks once, after the first has completed.
    struct Expect {
        size_t timeline;
        size_t widget;
        int clicks;
    } const expected[] = {
        {0, 0, 1},  {1, 0, 1},  {2, 0, 1},  {3, 0, 0},  {4, 0, 1},  {5, 0, 0},
        {5, 1, 1},  {6, 0, 1},  {6, 3, 1},  {6, 4, 0},  {7, 0, 0},  {7, 1, 1},
        {8, 0, 1},  {9, 0, 1},  {9, 1, 1},  {10, 0, 0}, {11, 0, 0}, {12, 0, 0},
        {13, 0, 1}, {14, 0, 0}, {14, 1, 0}, {15, 0, 1},
    };
    for (const Expect& e : expected) {
        const std::string answer = runOurs(list[e.timeline]);
        EXPECT_EQ(clicks(answer, e.widget), e.clicks)
            << list[e.timeline].what << ", widget " << e.widget << ": " << answer;
    }
    // The long press: state 3 shows up twice in 650 ms of holding, each for one frame.
    const std::string held = runOurs(list[2]);
    size_t longPresses = 0;
    // This timeline has one widget, so each match is one frame in which both its current and its
    // next state are 3.
    for (size_t at = held.find("3.3."); at != std::string::npos; at = held.find("3.3.", at + 1))
        ++longPresses;
    EXPECT_EQ(longPresses, 2u) << held;
}

}  // namespace
