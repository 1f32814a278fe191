/*
 * Drives a TouchScreenWin32 through synthetic pointer, key and touch-pad input and checks the
 * state it exposes. Pointer events go through onEvent, which scales viewport pixels to 480 x 320
 * logical units and queues them; update(now) then applies the queue to the touch records, so most
 * tests post events, call update with a chosen millisecond time and read a record back. Key events
 * change their flags at once, without an update. The diagonal and touch-pad values are globals
 * shared by all screens, so the fixtures reset them before each test.
 */
#include "generic/io/TouchScreen/TouchScreenWin32.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testsupport/LogCapture.h"
#include "testsupport/Tools.h"

namespace {

using talvek::SEvent;
using talvek::core::rect;
using talvek::core::vector2d;
using Point = TouchScreenBase::_TouchPointInfo;

// The application as the touch screen sees it.
class FakeOwner : public ITouchScreenOwner {
public:
    bool IsPaused() const override { return paused; }
    int GetOrientation() const override { return orientation; }
    int GetViewPortWidth() const override { return width; }
    int GetViewPortHeight() const override { return height; }
    void SetCursor(float x, float y) override
    {
        cursorX = x;
        cursorY = y;
    }

    bool paused = false;
    int orientation = 0;
    int width = 800;
    int height = 480;
    // The cursor starts at -1 so that a test can tell that SetCursor has not been called.
    float cursorX = -1;
    float cursorY = -1;
};

// Builds a pointer event in raw viewport pixels; the expected values in the tests are in logical
// units, so 400, 240 on the default 800 x 480 viewport is read back as 240, 160.
SEvent pointer(int id, int x, int y, talvek::EPOINTER_INPUT_EVENT kind)
{
    SEvent event;
    event.EventType = talvek::EET_POINTER_INPUT_EVENT;
    event.PointerInput = {id, x, y, kind};
    return event;
}

SEvent key(int code, bool pressed)
{
    SEvent event;
    event.EventType = talvek::EET_KEY_INPUT_EVENT;
    event.KeyInput = {code, pressed};
    return event;
}

class TouchScreenTest : public ::testing::Test {
protected:
    // The diagonal is a global that outlives the screen object, so a direction left over from one
    // test would otherwise leak into the next.
    void SetUp() override { diagonal = 0; }

    // Looks up a record that the test expects to exist. The EXPECT is not fatal, so a missing id
    // yields a zeroed record instead of a null dereference and the test runs on. Fetch the record
    // again after each update, since an update can remove it.
    const Point& point(long id)
    {
        const Point* found = screen.getTouchPointInfo(id);
        EXPECT_NE(found, nullptr) << id;
        static const Point none = {};
        return found ? *found : none;
    }

    // The owner is declared before the screen because the screen is constructed with its address;
    // members are destroyed in reverse order, so the owner also outlives the screen.
    FakeOwner owner;
    TouchScreenWin32 screen{&owner};
};

TEST_F(TouchScreenTest, TapIsPressedOneFrameAndReleasedTheNextThenRemoved)
{
    EXPECT_TRUE(screen.onEvent(pointer(0, 400, 240, talvek::EPIE_PRESSED)));
    EXPECT_TRUE(screen.onEvent(pointer(0, 400, 240, talvek::EPIE_RELEASED)));
    // Both events are queued, yet this update applies only the press. The release waits for the
    // next update, so a tap shorter than a frame is still seen as down once.
    screen.update(1000);
    EXPECT_TRUE(point(0).down);
    EXPECT_EQ(point(0).x, 240);
    EXPECT_EQ(point(0).y, 160);
    EXPECT_TRUE(point(0).primary);
    EXPECT_EQ(point(0).pressCount, 1);
    screen.update(1016);
    EXPECT_FALSE(point(0).down);
    // The release was applied at 1016, so at 1316 exactly 300 ms have passed and the record stays;
    // it goes only when more than 300 ms have passed, at 1317.
    screen.update(1316);
    EXPECT_NE(screen.getTouchPointInfo(0), nullptr) << "removed 300 ms after the release";
    screen.update(1317);
    EXPECT_EQ(screen.getTouchPointInfo(0), nullptr);
}

TEST_F(TouchScreenTest, PointHeldStillFor301MsIsHeld)
{
    screen.onEvent(pointer(3, 100, 100, talvek::EPIE_PRESSED));
    screen.update(0);
    // The limit is exclusive here too: 300 ms after the press at 0 is not yet held, 301 ms is.
    screen.update(300);
    EXPECT_FALSE(point(3).held);
    screen.update(301);
    EXPECT_TRUE(point(3).held);
}

TEST_F(TouchScreenTest, The257thQueuedEventIsDropped)
{
    // Ids match the order of posting, so the 256 places go to ids 0 to 255 and id 256 is the first
    // one lost. The newest events are dropped, not the oldest.
    for (int i = 0; i < 300; ++i)
        screen.onEvent(pointer(i, 10, 10, talvek::EPIE_PRESSED));
    EXPECT_EQ(screen.QueuedEvents(), 256);
    // Presses never stop each other: one frame takes them all.
    screen.update(0);
    EXPECT_EQ(screen.QueuedEvents(), 0);
    EXPECT_NE(screen.getTouchPointInfo(255), nullptr);
    EXPECT_EQ(screen.getTouchPointInfo(256), nullptr);
    // Of the points pressed in the same frame, the first is primary and the second is not.
    EXPECT_TRUE(point(0).primary);
    EXPECT_FALSE(point(1).primary);
}

TEST_F(TouchScreenTest, MovesFollowAndDisplacementIsSinceTheFrameStart)
{
    screen.onEvent(pointer(0, 100, 100, talvek::EPIE_PRESSED));
    screen.update(0);
    screen.onEvent(pointer(0, 200, 150, talvek::EPIE_MOVED));
    // The cursor follows pointer 0 inside onEvent, before any update: 200 / (800 / 480) = 120 and
    // 150 / (480 / 320) = 100.
    EXPECT_EQ(owner.cursorX, 120.0f);
    EXPECT_EQ(owner.cursorY, 100.0f);
    screen.update(16);
    // The press at 100, 100 became 60, 66, as 66.67 is cut to 66. The move to 120, 100 therefore
    // gives a displacement of 60, 34.
    EXPECT_EQ(screen.getTouchDisplacement(0), vector2d<short>(60, 34));
    vector2d<short> position;
    ASSERT_TRUE(screen.getTouchPoint(0, position));
    EXPECT_EQ(position, vector2d<short>(120, 100));
    // A frame without a new event brings the displacement back to zero, and so does asking for an
    // id that has no record.
    screen.update(32);
    EXPECT_EQ(screen.getTouchDisplacement(0), vector2d<short>(0, 0));
    EXPECT_EQ(screen.getTouchDisplacement(42), vector2d<short>(0, 0));
}

TEST_F(TouchScreenTest, OtherPointersMoveWithoutTheCursor)
{
    screen.onEvent(pointer(5, 100, 100, talvek::EPIE_MOVED));
    EXPECT_EQ(owner.cursorX, -1.0f);
}

TEST_F(TouchScreenTest, CancelledPointMovesOffScreenAndIsUp)
{
    screen.touchBegan(vector2d<short>(10, 20), 7);
    screen.update(0);
    // The position passed to the cancel is not used: the record goes to x = -100, while previousX
    // still holds the 10 from the frame before.
    screen.touchCancelled(vector2d<short>(0, 0), 7);
    screen.update(10);
    EXPECT_FALSE(point(7).down);
    EXPECT_EQ(point(7).x, -100);
    EXPECT_EQ(point(7).previousX, 10);
    screen.update(20);
    EXPECT_EQ(point(7).previousX, -100) << "the frame start copies the position";
}

TEST_F(TouchScreenTest, RegionIncludesItsEdgesAndIgnoresPointsThatAreUp)
{
    // The two points lie on opposite corners of the region, 10, 20 and 30, 40. The rectangle one
    // unit smaller on each side contains neither.
    screen.touchBegan(vector2d<short>(10, 20), 4);
    screen.touchBegan(vector2d<short>(30, 40), 2);
    screen.update(0);
    EXPECT_TRUE(screen.isRegionPressed(rect<float>(10, 20, 30, 40)));
    EXPECT_EQ(screen.getTouchIDInRegion(rect<float>(10, 20, 30, 40)), 2) << "first in id order";
    EXPECT_FALSE(screen.isRegionPressed(rect<float>(11, 21, 29, 39)));
    screen.touchEnded(vector2d<short>(30, 40), 2);
    screen.update(10);
    EXPECT_EQ(screen.getTouchIDInRegion(rect<float>(10, 20, 30, 40)), 4);
    vector2d<short> position;
    // A released point has no position for getTouchPoint, although its record is still there until
    // its removal time passes.
    EXPECT_FALSE(screen.getTouchPoint(2, position));
    EXPECT_NE(screen.getTouchPointInfo(2), nullptr);
}

TEST_F(TouchScreenTest, ResetAndClear)
{
    screen.touchBegan(vector2d<short>(1, 1), 1);
    screen.update(0);
    screen.touchBegan(vector2d<short>(1, 1), 2);
    // clear empties the touch records but leaves the queued press of id 2, which a later update
    // would still apply. Reset empties the queue as well.
    screen.clear();
    EXPECT_EQ(screen.GetTouchListBegin(), screen.GetTouchListEnd());
    EXPECT_EQ(screen.QueuedEvents(), 1);
    screen.Reset();
    EXPECT_EQ(screen.QueuedEvents(), 0);
}

// Compares the pixel scaling with the same arithmetic done in numpy's float32. The steps must
// match exactly: first the ratio of viewport to logical size, then the division by it, then
// truncation to int. Working in double or multiplying by the inverse could differ by one unit at
// some pixels.
TEST_F(TouchScreenTest, ScalingMatchesAFloatModel)
{
    struct Viewport {
        int width, height, orientation;
    };
    // The width ratios 800 / 480, 854 / 480 and 1280 / 480 have no exact float value, so their
    // rounding can decide which side of a whole number the result falls on.
    const Viewport viewports[] = {
        {800, 480, 0}, {854, 480, 0}, {1280, 720, 0}, {800, 480, 1}, {854, 480, 1}};
    std::string model = "import numpy as np\n";
    std::string ours;
    for (const Viewport& v : viewports) {
        owner.width = v.width;
        owner.height = v.height;
        owner.orientation = v.orientation;
        for (int x = 0; x <= v.width; x += 7) {
            // The modulus is height + 1 so that y can also reach the bottom edge; for height 480,
            // x = 161 gives 483 % 481 = 2.
            const int y = (x * 3) % (v.height + 1);
            screen.Reset();
            screen.onEvent(pointer(0, x, y, talvek::EPIE_PRESSED));
            screen.update(0);
            ours += std::to_string(point(0).x) + " " + std::to_string(point(0).y) + "\n";
            // With orientation 1 both axes are mirrored in pixels before scaling, so the
            // subtraction belongs to the model and not to its result.
            const int mx = v.orientation == 1 ? v.width - x : x;
            const int my = v.orientation == 1 ? v.height - y : y;
            std::ostringstream line;
            line << "print(int(np.float32(" << mx << ")/(np.float32(" << v.width
                 << ")/np.float32(480))),int(np.float32(" << my << ")/(np.float32(" << v.height
                 << ")/np.float32(320))))\n";
            model += line.str();
        }
    }
    // All samples are gathered into one script, so Python starts once for the whole comparison; it
    // must have numpy. Both sides write one "x y" line per sample.
    EXPECT_EQ(ours, testsupport::commandOutput(std::string(testsupport::kPython) + " -c " +
                                               testsupport::shellQuote(model)));
}

TEST_F(TouchScreenTest, TurnedScreenMapsTheOriginToTheFarCorner)
{
    owner.orientation = 1;
    screen.onEvent(pointer(0, 0, 0, talvek::EPIE_PRESSED));
    screen.update(0);
    // The mirrored origin is 800 - 0 and 480 - 0, which scales to 480, 320. Logical coordinates
    // can thus equal the full size, not just size minus one.
    EXPECT_EQ(point(0).x, 480);
    EXPECT_EQ(point(0).y, 320);
}

TEST_F(TouchScreenTest, EventsThatAreNotTakenAnswerFalse)
{
    owner.width = 0;
    EXPECT_FALSE(screen.onEvent(pointer(0, 1, 1, talvek::EPIE_PRESSED))) << "no viewport";
    owner.width = 800;
    EXPECT_FALSE(screen.onEvent(pointer(0, 1, 1, static_cast<talvek::EPOINTER_INPUT_EVENT>(1))));
    EXPECT_FALSE(screen.onEvent(pointer(0, 1, 1, static_cast<talvek::EPOINTER_INPUT_EVENT>(99))));
    EXPECT_EQ(screen.QueuedEvents(), 0);
    // Hostile coordinates stay within the logical units' type.
    EXPECT_TRUE(screen.onEvent(pointer(-1, 0x7FFFFFFF, -0x7FFFFFFF - 1, talvek::EPIE_PRESSED)));
    screen.update(0);
    EXPECT_EQ(point(-1).x, 32767);
    EXPECT_EQ(point(-1).y, -32768);

    TouchScreenWin32 orphan(nullptr);
    EXPECT_FALSE(orphan.onEvent(pointer(0, 1, 1, talvek::EPIE_PRESSED)));
    EXPECT_FALSE(orphan.onEvent(key(19, true)));
}

TEST_F(TouchScreenTest, PausedApplicationSwallowsEverything)
{
    owner.paused = true;
    // While paused, onEvent answers true without queuing the touch or setting the key's flag.
    // Outside a pause the same key press answers false.
    EXPECT_TRUE(screen.onEvent(pointer(0, 1, 1, talvek::EPIE_PRESSED)));
    EXPECT_TRUE(screen.onEvent(key(19, true)));
    EXPECT_EQ(screen.QueuedEvents(), 0);
    EXPECT_FALSE(screen.GetFunctionKey(TouchScreenBase::FK_UP));
}

TEST_F(TouchScreenTest, KeyTable)
{
    struct Case {
        int key;
        int flag;      // function-key index, or -1 for a key-press flag
        int keyPress;  // key-press index when flag is -1
        bool anyKey;
        bool clearedByRelease;  // the flag is 0 after the key's release
    };
    const Case cases[] = {
        {4, -1, TouchScreenBase::KEY_PRESS_BACK, false, false},
        {82, -1, TouchScreenBase::KEY_PRESS_MENU, false, false},
        {19, TouchScreenBase::FK_UP, 0, true, true},
        {20, TouchScreenBase::FK_DOWN, 0, true, true},
        {21, TouchScreenBase::FK_LEFT, 0, true, true},
        {22, TouchScreenBase::FK_RIGHT, 0, true, true},
        {23, TouchScreenBase::FK_CONFIRM, 0, true, true},
        {99, TouchScreenBase::FK_X, 0, true, true},
        {100, TouchScreenBase::FK_Y, 0, false, true},
        {102, TouchScreenBase::FK_L1, 0, false, false},
        {103, TouchScreenBase::FK_R1, 0, false, false},
        {108, TouchScreenBase::FK_START, 0, false, true},
        {109, TouchScreenBase::FK_SELECT, 0, false, true},
        {226, TouchScreenBase::FK_GAME_MENU, 0, false, true},
        {227, TouchScreenBase::FK_KEY227, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each row gets its own screen, so flags that survive a release, such as those of keys 102
        // and 103, cannot affect the next row.
        TouchScreenWin32 keys(&owner);
        EXPECT_FALSE(keys.onEvent(key(c.key, true))) << "a press answers false";
        // A lambda, so that the flag is read anew after the press and again after the release.
        const auto flag = [&] {
            return c.flag >= 0 ? keys.GetFunctionKey(c.flag) : keys.GetKeyPress(c.keyPress);
        };
        EXPECT_TRUE(flag());
        EXPECT_EQ(keys.IsAnyKey(), c.anyKey);
        EXPECT_TRUE(keys.onEvent(key(c.key, false))) << "a release answers true";
        EXPECT_EQ(flag(), !c.clearedByRelease);
    }
}

TEST_F(TouchScreenTest, UnknownKeysAndTheCommonReleaseStep)
{
    EXPECT_FALSE(screen.onEvent(key(5000, true)));
    screen.onEvent(key(23, true));
    screen.onEvent(key(99, true));
    screen.onEvent(key(102, true));
    // Code -7 belongs to no key in the table, yet its release still runs the common clearing step.
    // The flag of key 102 is not part of that step and stays until ClearFunctionKey.
    EXPECT_TRUE(screen.onEvent(key(-7, false))) << "any release clears confirm, X, Y, 227";
    EXPECT_FALSE(screen.GetFunctionKey(TouchScreenBase::FK_CONFIRM));
    EXPECT_FALSE(screen.GetFunctionKey(TouchScreenBase::FK_X));
    EXPECT_TRUE(screen.GetFunctionKey(TouchScreenBase::FK_L1));
    screen.ClearFunctionKey();
    EXPECT_FALSE(screen.GetFunctionKey(TouchScreenBase::FK_L1));
}

TEST_F(TouchScreenTest, Key227MirrorFollowsThePressedFlag)
{
    screen.onEvent(key(227, true));
    EXPECT_TRUE(screen.GetFunctionKeyMirror(TouchScreenBase::FK_KEY227));
    screen.onEvent(key(227, false));
    EXPECT_FALSE(screen.GetFunctionKeyMirror(TouchScreenBase::FK_KEY227));
    EXPECT_FALSE(screen.GetFunctionKey(TouchScreenBase::FK_KEY227));
}

TEST_F(TouchScreenTest, BackAndMenuStayUntilClearKeyPresses)
{
    screen.onEvent(key(4, true));
    screen.onEvent(key(4, false));
    EXPECT_TRUE(screen.GetKeyPress(TouchScreenBase::KEY_PRESS_BACK));
    screen.ClearKeyPresses();
    EXPECT_FALSE(screen.GetKeyPress(TouchScreenBase::KEY_PRESS_BACK));
}

TEST_F(TouchScreenTest, DiagonalTable)
{
    struct Case {
        int first, second, diagonal;
    };
    // Up with right gives 1, then clockwise down-right 2, down-left 3 and up-left 4, whichever
    // arrow comes first. Opposite arrows and a repeated arrow give 0. As each pair is listed in
    // both orders, releasing the second key covers either arrow.
    const Case cases[] = {{19, 21, 4}, {19, 22, 1}, {20, 21, 3}, {20, 22, 2},
                          {21, 19, 4}, {21, 20, 3}, {22, 19, 1}, {22, 20, 2},
                          {19, 20, 0}, {21, 22, 0}, {19, 19, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.second));
        TouchScreenWin32 keys(&owner);
        diagonal = 0;
        keys.onEvent(key(c.first, true));
        keys.onEvent(key(c.second, true));
        EXPECT_EQ(diagonal, c.diagonal);
        keys.onEvent(key(c.second, false));
        EXPECT_EQ(diagonal, 0) << "releasing either arrow clears it";
    }
}

TEST_F(TouchScreenTest, ActiveDiagonalIsNotReplaced)
{
    screen.onEvent(key(19, true));
    screen.onEvent(key(21, true));
    ASSERT_EQ(diagonal, 4);
    // Up and right alone would give 1, but the diagonal 4 is already set and a third arrow does
    // not change it.
    screen.onEvent(key(22, true));
    EXPECT_EQ(diagonal, 4);
}

TEST_F(TouchScreenTest, GameMenuKeyLogsItsFlag)
{
    testsupport::LogCapture log;
    screen.onEvent(key(226, true));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"  k_pspkey_game_menu: 1  "});
}

class TouchPadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These globals are shared by all screens. The pointer slots use -1 for free, since 0
        // could be a pointer id.
        numPointer = isTouchPadDown = m_bIsUsingTouchPad = 0;
        isLeftTouchPad = isRightTouchPad = -1;
    }
    // Packs a small pointer id into the void* the pad calls take; the pads are then expected to
    // hold the number itself, such as 11.
    static void* handle(intptr_t id) { return reinterpret_cast<void*>(id); }
    FakeOwner owner;
    TouchScreenWin32 screen{&owner};
};

TEST_F(TouchPadTest, PadsTakeTheirPointersAndGiveThemBack)
{
    testsupport::LogCapture log;
    screen.OnTouchPadDown(100, 200, handle(11));
    EXPECT_EQ(isTouchPadDown, 1);
    EXPECT_EQ(isLeftTouchPad, 11);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"on touch pad down 100 200 11 ssssssssssssss( <360):"});
    screen.OnTouchPadDown(700, 300, handle(12));
    EXPECT_EQ(m_bIsUsingTouchPad, 1);
    EXPECT_EQ(isRightTouchPad, 12);
    EXPECT_EQ(m_iPrevPosX, 700);
    // x = 480 lies between the left pad, which ends at 386, and the right pad, which begins at
    // 529.
    screen.OnTouchPadDown(480, 300, handle(13));
    EXPECT_EQ(numPointer, 3) << "the gap between the pads counts the pointer only";

    // Pointer 12 went down on the right pad, yet its move at x = 150 updates the left pad's
    // position, and pointer 11 at x = 750 updates the right one's.
    screen.OnTouchPadMoved(150, 250, handle(12));
    EXPECT_EQ(touchPadPosX, 150) << "with two fingers down the pads' pointers are swapped";
    screen.OnTouchPadMoved(750, 350, handle(11));
    EXPECT_EQ(m_iCurrentPosX, 750);
    // A move changes the current position only; the previous one stays where the finger went down.
    EXPECT_EQ(m_iPrevPosX, 700);

    screen.OnTouchPadUp(0, 0, handle(11));
    EXPECT_EQ(isTouchPadDown, 0);
    EXPECT_EQ(isLeftTouchPad, -1);
    screen.OnTouchPadUp(0, 0, handle(12));
    EXPECT_EQ(m_bIsUsingTouchPad, 0);
    EXPECT_EQ(m_iCurrentPosX, 0);
    EXPECT_EQ(isRightTouchPad, -1);
    // Pointer 99 holds no pad, but its release still counts: three downs and three ups bring
    // numPointer back to 0.
    screen.OnTouchPadUp(0, 0, handle(99));
    EXPECT_EQ(numPointer, 0);
}

TEST(TouchPadAreaTest, RectTable)
{
    struct Case {
        int x, y, kind;
        bool inside;
    };
    // Kind 0 accepts x from 0 to 386 or from 529 to 966, with y from 120 to 480, all edges
    // included. Kind 3 also accepts the gap between the pads, as 450 shows. An unknown kind such
    // as 4 is never inside.
    const Case cases[] = {
        {0, 120, 0, true},    {386, 480, 0, true},  {387, 300, 0, false}, {528, 300, 0, false},
        {529, 300, 0, true},  {966, 300, 0, true},  {967, 300, 0, false}, {100, 119, 0, false},
        {100, 481, 3, false}, {600, 300, 1, false}, {100, 300, 2, false}, {450, 300, 3, true},
        {-1, 300, 3, false},  {100, 300, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TouchScreenBase::IsInTouchPadRect(c.x, c.y, c.kind), c.inside)
            << c.x << "," << c.y << " kind " << c.kind;
    // Of these samples only the one with x below 0 and y beyond 480 counts; being outside on one
    // axis alone is not enough.
    EXPECT_TRUE(TouchScreenBase::IsWithinDeadZoneTouchPad(-1, 481));
    EXPECT_FALSE(TouchScreenBase::IsWithinDeadZoneTouchPad(-1, 100));
    EXPECT_FALSE(TouchScreenBase::IsWithinDeadZoneTouchPad(10, 500));
}

TEST(TouchPadAreaTest, PadEventsOnlyLog)
{
    testsupport::LogCapture log;
    TouchScreenBase::PadTouchPadEvent(1, 2, 3, nullptr);
    TouchScreenBase::PadMovePadEvent(1, 2, nullptr);
    // The "(nil)" is how glibc prints a null pointer with %p, so this expected text depends on the
    // C library.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"pad TOuchpad Event 1 2 3 (nil)", "pad move pad gain "}));
}

}  // namespace

// A record keeps where its touch began across frames and moves (a drag reads its whole way from
// it), the kind of its last event, and after the release where it ended.
TEST_F(TouchScreenTest, RecordsKeepWhereTheTouchBeganAndItsLastEvent)
{
    struct Step {
        talvek::EPOINTER_INPUT_EVENT kind;
        int x, y;  // pixels of 800 x 480
        short startX, startY;
        int state;
        bool down;
    } const steps[] = {
        {talvek::EPIE_PRESSED, 100, 150, 60, 100, TouchScreenBase::TOUCH_BEGAN, true},
        {talvek::EPIE_MOVED, 200, 150, 60, 100, TouchScreenBase::TOUCH_MOVED, true},
        {talvek::EPIE_MOVED, 300, 300, 60, 100, TouchScreenBase::TOUCH_MOVED, true},
        {talvek::EPIE_RELEASED, 400, 300, 240, 200, TouchScreenBase::TOUCH_ENDED, false},
        {talvek::EPIE_PRESSED, 500, 450, 300, 300, TouchScreenBase::TOUCH_BEGAN, true},
    };
    int now = 1000;
    for (const Step& s : steps) {
        screen.onEvent(pointer(3, s.x, s.y, s.kind));
        screen.update(now += 16);
        const Point& p = point(3);
        EXPECT_EQ(p.startX, s.startX) << s.x;
        EXPECT_EQ(p.startY, s.startY) << s.x;
        EXPECT_EQ(p.state, s.state) << s.x;
        EXPECT_EQ(p.down, s.down) << s.x;
    }
    // A tap posted within one frame is seen down at its point, then up there.
    screen.onEvent(pointer(4, 50, 60, talvek::EPIE_PRESSED));
    screen.onEvent(pointer(4, 50, 60, talvek::EPIE_RELEASED));
    screen.update(now += 16);
    EXPECT_TRUE(point(4).down);
    EXPECT_EQ(point(4).startX, 30);
    screen.update(now += 16);
    EXPECT_FALSE(point(4).down);
    EXPECT_EQ(point(4).startX, 30);
    EXPECT_EQ(point(4).state, TouchScreenBase::TOUCH_ENDED);
    // A cancelled record keeps where it was last.
    screen.touchBegan(vector2d<short>(10, 20), 5);
    screen.touchMoved(vector2d<short>(11, 22), 5);
    screen.update(now += 16);
    screen.touchCancelled(vector2d<short>(0, 0), 5);
    screen.update(now += 16);
    // The start becomes the last real position, 11, and not the off-screen -100 that a cancel puts
    // in x.
    EXPECT_EQ(point(5).startX, 11);
    EXPECT_EQ(point(5).state, TouchScreenBase::TOUCH_CANCELLED);
}
