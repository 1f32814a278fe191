// Touch points through the real touch screen and engine as a finger-following widget sees them:
// a drag reads its whole way from where the touch began, the widget follows and goes home on
// release; a destroyed widget leaves no touch slot behind.
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"

namespace {

using game2dtest::Driver;
using widgettest::Rig;

TEST(WidgetTouch, ADragReadsItsWholeWayFromWhereTheTouchBegan)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    Rig rig;
    databuild::HudNode knob = widgettest::plainNode("knob", 99, 100, 30, 30);
    // Following moves the widget along with the drag, and returning home brings it back on
    // release. Both are needed for the last position check to mean anything.
    knob.common.followsFinger = 1;
    knob.common.returnsHome = 1;
    ASSERT_TRUE(rig.push(widgettest::rootNode({knob})));
    HudWidget* w = rig.find("knob");
    // Host pixels: x 165 is 99 units, y 150 is 100 units; each step of 20 pixels is 12 units.
    rig.touch(1, 165, 150, 0);
    rig.frame(33);
    EXPECT_TRUE(w->IsTouched());
    EXPECT_EQ(w->GetMappedTouchPosition().X, 99);
    // The delta is measured from the start of the touch, not from the previous frame: the four
    // moves give 12, 24, 36 and 48 units while the start stays at 99.
    for (int step = 1; step <= 4; ++step) {
        rig.touch(2, 165 + 20 * step, 150, 0);
        rig.frame(33);
        EXPECT_EQ(w->GetTouchStart().X, 99) << step;
        EXPECT_EQ(w->GetTouchDelta().X, 12 * step) << step;
        EXPECT_EQ(w->GetTouchDelta().Y, 0) << step;
        EXPECT_EQ(w->GetAbsolutePosition().X, 99 + 12 * step) << "follows the finger";
        EXPECT_EQ(w->GetTouchInfo()->state, TouchScreenBase::TOUCH_MOVED) << step;
    }
    // The finger lifts where the last move left it, 48 units from home, so the return to 99 comes
    // from the release and not from a further move.
    rig.touch(0, 245, 150, 0);
    rig.frame(33);
    EXPECT_FALSE(w->IsTouched());
    EXPECT_EQ(w->GetTouchDelta().X, 0);
    EXPECT_EQ(w->GetAbsolutePosition().X, 99) << "home again";
    // -1 marks a widget that has no touch position.
    EXPECT_EQ(w->GetTouchPosition().X, -1);
}

TEST(WidgetTouch, ADestroyedWidgetLeavesNoTouchSlot)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    Rig rig;
    ASSERT_TRUE(rig.push(widgettest::rootNode({widgettest::plainNode("held", 99, 100, 30, 30)})));
    rig.touch(1, 165, 150, 7);
    rig.frame(33);
    HudWidget* held = rig.find("held");
    // Proves that the touch really occupies slot 0 before the widget goes. Without this, the null
    // check after the deletion could pass for a touch that had missed.
    ASSERT_EQ(rig.engine().GetSlotWidget(0), held);
    // The held widget is the root's one child, so this destroys it in mid-touch. From here on the
    // local pointer dangles and must not be used.
    rig.engine().GetRoot()->DeleteLastChild();
    EXPECT_EQ(rig.engine().GetSlotWidget(0), nullptr);
    // The same finger goes on moving and then lifts with its widget gone. These frames have no
    // expectation of their own; they must simply run without reaching the deleted widget.
    rig.touch(2, 170, 150, 7);
    rig.frame(33);
    rig.touch(0, 170, 150, 7);
    rig.frame(33);
}

}  // namespace

namespace {

// Anim indices from a hostile descriptor: negative and far past the sprite's anims, through
// presses, clicks and drawing on the null driver.
TEST(WidgetTouch, HostileAnimIndicesAreSafe)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, widgettest::spriteRoot());
    struct Case {
        int defaultAnim, pressAnim, pressedAnim, disableAnim, selectedAnim;
    } const cases[] = {
        {-1, -1, -1, -1, -1},
        {10000, 10000, 10000, 10000, 10000},
        {-1, 10000, -1, -7, 10000},
        {10000, -5, 0x7FFFFFFF, -1, -0x7FFFFFFF},
    };
    // A new rig for each row, so that no anim or touch state carries over between the sets of
    // indices.
    for (const Case& c : cases) {
        Rig rig;
        databuild::HudNode n = widgettest::plainNode("hostile", 99, 100, 30, 30);
        n.common.spriteId = widgettest::kSprite;
        n.common.defaultAnim = c.defaultAnim;
        n.common.pressAnim = c.pressAnim;
        n.common.pressedAnim = c.pressedAnim;
        n.common.disableAnim = c.disableAnim;
        n.common.selectedAnim = c.selectedAnim;
        // A size of -1 is taken from the sprite, so the size lookup runs with these indices too.
        n.common.width = n.common.height = -1;
        ASSERT_TRUE(rig.push(widgettest::rootNode({n})));
        HudWidget* w = rig.find("hostile");
        // Disabling at the end of the second round makes the third one press a disabled widget.
        // Selection is set after the third round, just before the widget is deactivated and
        // activated again.
        for (int i = 0; i < 3; ++i) {
            rig.touch(1, 165, 150, 1);
            rig.frame(33);
            // A long frame with the finger still down gives the held state time to run before the
            // release.
            rig.frame(250);
            rig.touch(0, 165, 150, 1);
            rig.frame(33);
            rig.engine().Render();
            w->SetDisabled(i == 1);
            w->SetSelected(i == 2);
            w->DeActivate();
            w->Activate();
        }
        const int anim = w->GetCurrentAnim();
        // Checks the range and not an exact index: -1 stands for no current anim, anything else
        // must exist in the sprite.
        EXPECT_TRUE(anim >= -1 && anim < widgettest::kAnimCount) << anim;
    }
}

}  // namespace

namespace {

// IsPressedOnce is a read that uses up its answer: the first call in a press gives true, later
// ones give false until the finger has lifted and pressed again. IsPressed stays true for as long
// as the finger is down.
TEST(WidgetTouch, APressIsReportedOnceAPress)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    Rig rig;
    ASSERT_TRUE(rig.push(widgettest::rootNode({widgettest::plainNode("once", 99, 100, 30, 30)})));
    HudWidget* w = rig.find("once");
    for (int press = 0; press < 2; ++press) {
        // In the second round this also shows that the release left no unread press behind.
        EXPECT_FALSE(w->IsPressedOnce());
        rig.touch(1, 165, 150, 1);
        rig.frame(33);
        EXPECT_TRUE(w->IsPressed());
        EXPECT_TRUE(w->IsPressedOnce()) << press;
        EXPECT_FALSE(w->IsPressedOnce()) << press;
        rig.frame(33);
        EXPECT_FALSE(w->IsPressedOnce()) << "still held: " << press;
        rig.touch(0, 165, 150, 1);
        rig.frame(33);
        EXPECT_FALSE(w->IsPressed());
    }
}

}  // namespace
