// The widget base on descriptors the kit writes: what Load keeps, the position it chooses by
// save record and viewport, sizes from the sprite at three screen sizes (none at a viewport
// without area), anims by index, timed moves, the pull link, the weapon fan, the saved layout
// with and without the slide-out pad, the layout editor's bounds, the shared flash, text,
// finders, the child limit and the widget state record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "WidgetTestSupport.h"
#include "generic/anim/AnimObject.h"
#include "generic/core/Application.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "jni/AppState.h"
#include "menus/Hud/HudWidgetState.h"
#include "menus/Hud/MenuGlobals.h"
#include "testsupport/LogCapture.h"

namespace {

using game2dtest::Driver;
using talvek::core::position2d;
using widgettest::Rig;

databuild::HudNode node(const char* name, int x = 100, int y = 100, int w = 40, int h = 40)
{
    return widgettest::plainNode(name, x, y, w, h);
}

// Restores the process-wide flags a test sets.
struct Globals {
    // Resets on both ends, so a test neither inherits flags nor passes them on. Tests declare it
    // first, which makes it the last local destroyed, after the widgets that may still look at the
    // flags.
    Globals() { ResetMenuGlobals(); }
    ~Globals()
    {
        ResetMenuGlobals();
        m_IsSlideEnable = 0;
        m_IsSlideChange = 0;
    }
};

TEST(WidgetLoad, KeepsTheDescriptor)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, widgettest::spriteRoot());
    // Takes a full sample record and changes just the parts the test needs to know: three scripts
    // with a parameter each, and no sprite.
    databuild::HudNode sample = databuild::hudSampleNode(0, "load");
    sample.common.scriptIds = {150, 151, 152};
    sample.common.scriptParameters = {7, 8, 9};
    // Without a sprite nothing can replace the descriptor's sizes or correct its default anim, so
    // the getters can be compared with the raw record.
    sample.common.spriteId = -1;
    const databuild::HudCommon& c = sample.common;
    std::unique_ptr<HudWidget> w = Rig::load(sample);
    ASSERT_NE(w, nullptr);
    struct Field {
        // Flags and numbers are both compared as int, which lets one table cover the getters. The
        // kit's flags are reduced with != 0 first, since a descriptor may hold a nonzero value
        // other than 1.
        const char* what;
        int ours;
        int kit;
    } const fields[] = {
        {"id", w->GetId(), c.id},
        {"save id", w->GetSaveId(), c.saveInfo[0]},
        {"width", w->GetWidth(), c.width},
        {"height", w->GetHeight(), c.height},
        {"zone width", w->GetTouchZoneWidth(), c.touchZoneWidth},
        {"zone height", w->GetTouchZoneHeight(), c.touchZoneHeight},
        {"spare", w->GetSpareValue(), c.spare},
        {"visible", w->IsVisible(), c.visible != 0},
        {"active", w->IsActive(), c.active != 0},
        {"disabled", w->IsDisabled(), c.disabled != 0},
        {"touchable", w->IsTouchable(), c.touchable != 0},
        {"follows finger", w->FollowsFinger(), c.followsFinger != 0},
        {"returns home", w->ReturnsHome(), c.returnsHome != 0},
        {"moved finger", w->AcceptsMovedFinger(), c.acceptsMovedFinger != 0},
        {"click lock", w->UsesClickLock(), c.usesClickLock != 0},
        {"default anim", w->GetDefaultAnim(), c.defaultAnim},
        {"default loop", w->GetDefaultLoop(), c.defaultLoop},
        {"descriptor default anim", w->GetDescriptorDefaultAnim(), c.defaultAnim},
        {"press anim", w->GetPressAnim(), c.pressAnim},
        {"press loop", w->GetPressLoop(), c.pressLoop},
        {"pressed anim", w->GetPressedAnim(), c.pressedAnim},
        {"pressed loop", w->GetPressedLoop(), c.pressedLoop},
        {"disable anim", w->GetDisableAnim(), c.disableAnim},
        {"selected anim", w->GetSelectedAnim(), c.selectedAnim},
        {"text anchor", w->GetStrAnchor(), c.textAnchor},
        {"text width", w->GetStrMaxWidth(), c.textMaxWidth},
        {"font", w->GetStrFont(), c.font},
        {"click sound", w->GetClickSfx(), c.clickSound},
        {"string id", w->GetStrId(), c.textStringId >= 0 ? c.textStringId : -1},
        {"current anim", w->GetCurrentAnim(), c.defaultAnim},
        {"scripts", w->GetScriptCount(), 3},
        {"type", w->GetTypeCode(), 0},
    };
    // A failed row does not stop the loop, so one run names all the fields that differ.
    for (const Field& f : fields)
        EXPECT_EQ(f.ours, f.kit) << f.what;
    EXPECT_STREQ(w->GetName(), c.name.c_str());
    // Guards the reads of index 2 below. The ids and parameters are parallel lists, so the third
    // script, 152, must come with the third parameter, 9.
    ASSERT_EQ(w->GetScriptCount(), 3);
    EXPECT_EQ(w->GetScriptIds()[2], 152);
    EXPECT_EQ(w->GetScriptParams()[2], 9);
}

TEST(WidgetLoad, ChoosesItsPositionBySaveRecordAndViewport)
{
    // Two choices are combined. A save id other than -1 puts the record's numbers in place of the
    // widget's own; then a viewport of exactly 1024 x 768 prefers the 1024 pair, provided neither
    // half is -1. With record {3, 400, 300, 55, 66} the widget lands on (55, 66) at 800 x 480 and
    // on (400, 300) at 1024 x 768.
    struct Case {
        const char* what;
        int viewportW, viewportH;
        std::array<int32_t, 5> save;  // id, x1024, y1024, x, y
        int x1024, y1024;
        float x, y;
    } const cases[] = {
        {"own position", 800, 480, {-1, -1, -1, 0, 0}, 300, 200, 10, 20},
        {"own 1024 pair at 1024 x 768", 1024, 768, {-1, -1, -1, 0, 0}, 300, 200, 300, 200},
        {"a 1024 pair with one -1 is not taken", 1024, 768, {-1, -1, -1, 0, 0}, 300, -1, 10, 20},
        {"the 1024 pair only at exactly 1024 x 768",
         1024,
         600,
         {-1, -1, -1, 0, 0},
         300,
         200,
         10,
         20},
        {"a save record's position", 800, 480, {3, 400, 300, 55, 66}, 300, 200, 55, 66},
        {"a save record's 1024 pair", 1024, 768, {3, 400, 300, 55, 66}, 300, 200, 400, 300},
    };
    for (const Case& c : cases) {
        // The viewport differs by row, so the game is brought up again inside the loop.
        REQUIRE_GAME_2D(screen, c.viewportW, c.viewportH, Driver::Null, {});
        databuild::HudNode n = node("placed", 10, 20);
        n.common.x1024 = c.x1024;
        n.common.y1024 = c.y1024;
        n.common.saveInfo = c.save;
        std::unique_ptr<HudWidget> w = Rig::load(n);
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_EQ(w->GetRelativePosition().X, c.x) << c.what;
        EXPECT_EQ(w->GetRelativePosition().Y, c.y) << c.what;
        // The chosen place also becomes the default position, the one a widget returns to when it
        // goes home.
        EXPECT_EQ(w->GetDefaultPosition().X, c.x) << c.what;
        EXPECT_EQ(w->GetDefaultPosition().Y, c.y) << c.what;
    }
}

TEST(WidgetSize, ComesFromTheSpriteInHudUnits)
{
    // -1 asks for a value from the sprite. If either half of the size is -1, both come from the
    // sprite: 50 x -1 becomes 19 x 21. The touch zone is filled half by half instead, so a height
    // of 7 survives beside a width of -1. With a full size of 50 x 60, the empty zone takes 50 x
    // 60.
    struct Case {
        int viewportW, viewportH;
        int width, height, zoneW, zoneH;
        int expectW, expectH, expectZoneW, expectZoneH;
    } const cases[] = {
        // 32 pixels / (800 / 480) = 19.2, / (480 / 320) = 21.3.
        {800, 480, -1, -1, -1, -1, 19, 21, 19, 21},
        {854, 480, -1, -1, -1, -1, 17, 21, 17, 21},
        // 1024 / 480 is 2.1333334 in floats, so 32 pixels are 14.999999 units.
        {1024, 768, -1, -1, -1, -1, 14, 13, 14, 13},
        {800, 480, 50, -1, -1, 7, 19, 21, 19, 7},
        {800, 480, 50, 60, -1, -1, 50, 60, 50, 60},
    };
    for (const Case& c : cases) {
        REQUIRE_GAME_2D(screen, c.viewportW, c.viewportH, Driver::Null, widgettest::spriteRoot());
        databuild::HudNode n = node("sized", 100, 100, c.width, c.height);
        n.common.touchZoneWidth = c.zoneW;
        n.common.touchZoneHeight = c.zoneH;
        n.common.spriteId = widgettest::kSprite;
        std::unique_ptr<HudWidget> w = Rig::load(n);
        ASSERT_NE(w, nullptr);
        // The sprite is resolved here and not in Load, so the sizes are read after this call.
        // Fractions are cut off, not rounded: at 854 pixels wide, 32 / (854 / 480) = 17.98 gives
        // 17.
        w->ResolveAll();
        EXPECT_EQ(w->GetWidth(), c.expectW) << c.viewportW;
        EXPECT_EQ(w->GetHeight(), c.expectH) << c.viewportW;
        EXPECT_EQ(w->GetTouchZoneWidth(), c.expectZoneW) << c.viewportW;
        EXPECT_EQ(w->GetTouchZoneHeight(), c.expectZoneH) << c.viewportW;
    }
}

// The application reports the viewport its game class gives; one without area scales nothing.
class ZeroViewportApplication : public game2dtest::TestApplication {
public:
    // The height is left alone; a width of 0 is enough to leave the viewport without area.
    int GetViewPortWidth() const override { return 0; }
};

TEST(WidgetSize, AViewportWithoutAreaResolvesNoSpriteSize)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, widgettest::spriteRoot());
    // The widget code finds the viewport through this one pointer, so the test swaps it for the
    // load and the resolve.
    Application* previous = Application::s_instance;
    ZeroViewportApplication zero;
    Application::s_instance = &zero;
    databuild::HudNode n = node("unsized", 100, 100, -1, -1);
    n.common.spriteId = widgettest::kSprite;
    std::unique_ptr<HudWidget> w = Rig::load(n);
    ASSERT_NE(w, nullptr);
    w->ResolveAll();
    // Put back before the expectations, so that the real application is in place again when the
    // local one and the screen are torn down.
    Application::s_instance = previous;
    // The sizes keep the -1 of the descriptor, and a widget without a resolved size is not hit
    // even at its own position.
    EXPECT_EQ(w->GetWidth(), -1);
    EXPECT_EQ(w->GetHeight(), -1);
    EXPECT_FALSE(w->TestInZone(position2d<float>(100, 100)));
}

TEST(WidgetAnims, ByIndex)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, widgettest::spriteRoot());
    databuild::HudNode n = node("anims");
    n.common.spriteId = widgettest::kSprite;
    n.common.defaultAnim = 1;
    // Two indices are watched: the one the widget reports and the one its anim object plays. They
    // part in one case: after anim 7, a request for -1 makes the widget report -1 while the object
    // stays on 7. After anim 3 the same request changes neither.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> calls;  // SetAnim(index, loop)
        int current;
        int objectAnim;
    } const cases[] = {
        {"an index in range", {{2, 0}}, 2, 2},
        {"an index equal to the count shows anim 0", {{widgettest::kAnimCount, 0}}, 0, 0},
        {"an index above the count shows anim 0", {{1000, 0}}, 0, 0},
        {"a negative index takes the highlight away", {{7, 0}, {-1, 0}}, -1, 7},
        {"a negative index leaves another anim", {{3, 0}, {-1, 0}}, 3, 3},
    };
    // A new widget for each row, so the calls start from the default anim 1, which differs from
    // the 0 of the fallback.
    for (const Case& c : cases) {
        std::unique_ptr<HudWidget> w = Rig::load(n);
        ASSERT_NE(w, nullptr);
        w->ResolveAll();
        EXPECT_EQ(w->GetCurrentAnim(), 1) << "the default anim at rest";
        for (const auto& call : c.calls)
            w->SetAnim(call.first, call.second);
        EXPECT_EQ(w->GetCurrentAnim(), c.current) << c.what;
        EXPECT_EQ(w->GetAnimObject()->GetAnim(), c.objectAnim) << c.what;
    }
    // A default anim past the sprite's anims falls back to 0 when the sprite is resolved.
    n.common.defaultAnim = 50;
    std::unique_ptr<HudWidget> w = Rig::load(n);
    w->ResolveAll();
    // The stored default itself is corrected, not just the anim being shown, so a later return to
    // the default is in range too.
    EXPECT_EQ(w->GetDefaultAnim(), 0);
    EXPECT_EQ(w->GetAnimObject()->GetAnim(), 0);
    // Without a sprite every anim request is ignored.
    std::unique_ptr<HudWidget> bare = Rig::load(node("bare"));
    bare->SetAnim(2, 0);
    // Still 0 and not the requested 2.
    EXPECT_EQ(bare->GetCurrentAnim(), 0);
}

// Counts what the base does while it moves.
class CountingWidget : public HudWidget {
public:
    CountingWidget() : HudWidget(0, nullptr) {}
    // These overrides count and then call the base, so the widget behaves as a plain one and the
    // numbers show which steps a move lets through.
    void UpdateSelf(int dt) override
    {
        ++selfUpdates;
        HudWidget::UpdateSelf(dt);
    }
    void UpdateTouchInfo(int dt) override
    {
        ++touchUpdates;
        HudWidget::UpdateTouchInfo(dt);
    }
    void OnStartMove() override
    {
        ++starts;
        HudWidget::OnStartMove();
    }
    void OnEndMove() override
    {
        ++ends;
        HudWidget::OnEndMove();
    }
    int selfUpdates = 0;
    int touchUpdates = 0;
    int starts = 0;
    int ends = 0;
};

TEST(WidgetMove, RunsNothingElseUntilItArrives)
{
    Globals globals;
    // The raw pointer is kept to read the counters; the unique_ptr beside it owns the parent and
    // deletes it at the end.
    CountingWidget* parent = new CountingWidget;
    std::unique_ptr<HudWidget> owner(parent);
    CountingWidget* child = new CountingWidget;
    parent->AddChild(*child);
    child->SetRelativePosition(position2d<float>(5, 5));
    // The parent is still at (0, 0), so the distance is zero. Such a move must end before it
    // begins, without a start call.
    parent->StartMove(position2d<float>(0, 0), 100);
    EXPECT_EQ(parent->starts, 0) << "already there";
    EXPECT_FALSE(parent->IsWidgetMoving());

    // 100 units at 1000 units a second: 100 ms, three steps of 33 ms and the snap.
    parent->StartMove(position2d<float>(60, -80), -1000);
    EXPECT_TRUE(parent->IsWidgetMoving());
    EXPECT_EQ(parent->starts, 1);
    EXPECT_EQ(child->starts, 1) << "forwarded";
    int updates = 0;
    // The cap of 100 updates turns a move that does not arrive into a failed check instead of an
    // endless loop.
    while (parent->IsWidgetMoving() && updates < 100) {
        parent->Update(33);
        ++updates;
        if (parent->IsWidgetMoving()) {
            // The three counters cannot go below zero, so a sum of 0 means that none of these
            // steps ran during the move.
            EXPECT_EQ(parent->selfUpdates + parent->touchUpdates + child->selfUpdates, 0);
            // The child rides along: its context is the parent's position.
            EXPECT_FLOAT_EQ(child->GetAbsolutePosition().X, parent->GetRelativePosition().X + 5);
        }
    }
    EXPECT_EQ(updates, 4);
    // Compared exactly: after 99 units a full step would reach 132, so the last step must set the
    // target itself.
    EXPECT_EQ(parent->GetRelativePosition().X, 60);
    EXPECT_EQ(parent->GetRelativePosition().Y, -80);
    EXPECT_EQ(parent->ends, 1);
    EXPECT_EQ(child->ends, 1);
    parent->Update(33);
    EXPECT_EQ(parent->ends, 1) << "once";
    // The count is 1 after this extra update, so the update that arrived did no work of its own;
    // normal updating starts with the one after it.
    EXPECT_EQ(parent->selfUpdates, 1);
    EXPECT_EQ(child->selfUpdates, 1);
    // The parent's 60 plus the child's own 5.
    EXPECT_FLOAT_EQ(child->GetAbsolutePosition().X, 65);
}

TEST(WidgetPull, KeepsThePulledWidgetOnTheLineToTheAnchor)
{
    // With step 0 the distance decides and the widget is put right on it: pulled from 100 units
    // away to 60, or pushed from 30 out to 60. With a step, 250 means 2.5 units along the line, so
    // 200 becomes 197.5. A pull from 1 unit away would overshoot and stops on the anchor. A push
    // with distance 1 adds 1, not 2.5. On the anchor itself the line has no direction, so nothing
    // moves.
    struct Case {
        const char* what;
        float px, py;  // the pulled widget, the anchor at (100, 100)
        int distance, step;
        bool pull;
        float x, y;
    } const cases[] = {
        {"within the distance stays", 130, 140, 60, 0, true, 130, 140},
        {"beyond the distance comes to it", 100, 200, 60, 0, true, 100, 160},
        {"a push keeps at least the distance", 100, 130, 60, 0, false, 100, 160},
        {"a step moves by hundredths", 100, 200, 60, 250, true, 100, 197.5f},
        {"a step past the anchor lands on it", 101, 100, 60, 250, true, 100, 100},
        {"a pushing step adds the smaller of distance and step", 100, 200, 1, 250, false, 100, 201},
        {"on the anchor it stays", 100, 100, 60, 0, true, 100, 100},
    };
    for (const Case& c : cases) {
        // Neither widget has a parent, so their relative and absolute positions are the same.
        HudWidget anchor(0, nullptr);
        HudWidget pulled(0, nullptr);
        anchor.SetRelativePosition(position2d<float>(100, 100));
        pulled.SetRelativePosition(position2d<float>(c.px, c.py));
        anchor.DisplaceRelativeToAnchor(&pulled, c.distance, c.step, c.pull);
        EXPECT_FLOAT_EQ(pulled.GetAbsolutePosition().X, c.x) << c.what;
        EXPECT_FLOAT_EQ(pulled.GetAbsolutePosition().Y, c.y) << c.what;
    }
}

TEST(WidgetPull, TheAnchorPullsAfterTheChildrenHaveMoved)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    Rig rig;
    databuild::HudNode anchor = node("anchor", 100, 100);
    // The link is made by name: this widget names its own child as the pulled one and itself as
    // the anchor.
    anchor.common.pulledName = "knob";
    anchor.common.anchorName = "anchor";
    anchor.common.pullDistance = 30;
    anchor.children = {node("knob", 200, 0)};
    ASSERT_TRUE(rig.push(widgettest::rootNode({anchor})));
    HudWidget* knob = rig.find("knob");
    ASSERT_NE(knob, nullptr);
    // Pushing the tree has already turned the name into a pointer; without it the frame below
    // would have nothing to pull.
    ASSERT_EQ(rig.find("anchor")->GetPulledWidget(), knob);
    // One frame is enough. The child's own update works out (300, 100) from its parent, and the
    // pull comes after that, so the frame ends with the pulled place.
    rig.frame(33);
    // The knob at (300, 100) is brought to 30 units right of the anchor.
    EXPECT_FLOAT_EQ(knob->GetAbsolutePosition().X, 130);
    EXPECT_FLOAT_EQ(knob->GetAbsolutePosition().Y, 100);
}

TEST(WidgetFan, PlacesOneToFourButtonsByQuarter)
{
    // The expected values are offsets from the parent and open towards the middle of the 480 x 320
    // screen. From x 240 on the x offsets turn negative, from y 160 on the y offsets do: two
    // buttons at (10, 10) get (60, 10) and (10, 60), at (240, 10) they get (-60, 10) and (-10,
    // 60). Exactly half the screen already counts as the far side. Counts outside 1 to 4 place
    // nothing.
    struct Case {
        float parentX, parentY;
        int count;
        std::vector<position2d<float>> expected;
    } const cases[] = {
        {10, 10, 1, {{45, 45}}},
        {10, 10, 2, {{60, 10}, {10, 60}}},
        {10, 10, 3, {{63, 0}, {45, 45}, {0, 63}}},
        {10, 10, 4, {{65, 0}, {73, 43}, {43, 73}, {0, 65}}},
        {240, 10, 2, {{-60, 10}, {-10, 60}}},
        {10, 160, 2, {{60, -10}, {10, -60}}},
        {400, 300, 1, {{-45, -45}}},
        {10, 10, 0, {}},
        {10, 10, 5, {}},
        {10, 10, -1, {}},
    };
    for (const Case& c : cases) {
        HudWidget parent(0, nullptr);
        parent.SetRelativePosition(position2d<float>(c.parentX, c.parentY));
        // Two slots more than the largest fan, filled with a value no case expects, so that a
        // write past the count shows up.
        position2d<float> out[6];
        for (position2d<float>& p : out)
            p = position2d<float>(-999, -999);
        parent.SetChangeWeaponButtonPos(out, c.count);
        for (size_t i = 0; i < 6; ++i) {
            // Slots beyond the expected list must still hold the filler; for the counts 0, 5 and
            // -1 that means all six.
            const position2d<float> want =
                i < c.expected.size() ? c.expected[i] : position2d<float>(-999, -999);
            EXPECT_EQ(out[i].X, want.X) << c.count << " at " << c.parentX << ", slot " << i;
            EXPECT_EQ(out[i].Y, want.Y) << c.count << " at " << c.parentX << ", slot " << i;
        }
    }
}

using Slots = std::array<GameSettings::SWidgetSaveInfo, 7>;

// An id of -1 marks a slot as free.
Slots freeSlots()
{
    Slots slots;
    slots.fill({-1, -1, -1});
    return slots;
}

TEST(WidgetLayout, SavesIntoItsSlotOrTheFirstFreeOne)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    databuild::HudNode n = node("saved", 10, 20);
    n.common.saveInfo = {4, -1, -1, 10, 20};
    std::unique_ptr<HudWidget> w = Rig::load(n);
    // The fractions show that saving cuts to whole units: 33.9 becomes 33 and 44.2 becomes 44.
    w->SetRelativePosition(position2d<float>(33.9f, 44.2f));

    Slots slots = freeSlots();
    // Slot 0 belongs to another widget, so the search has to step over it and take slot 1.
    slots[0] = {9, 1, 1};
    w->SaveWidgetInfo(slots.data());
    EXPECT_EQ(slots[1].id, 4) << "the first free slot";
    EXPECT_EQ(slots[1].x, 33);
    EXPECT_EQ(slots[1].y, 44);

    slots = freeSlots();
    // Slot 0 is free and comes first, yet slot 5 already carries id 4. The whole table has to be
    // searched for the id before a free slot is taken, or the widget would end up with two
    // entries.
    slots[5] = {4, 0, 0};
    w->SaveWidgetInfo(slots.data());
    EXPECT_EQ(slots[5].x, 33) << "its own slot";
    EXPECT_EQ(slots[0].id, -1);

    Slots full;
    // The ids run from 20 to 26, so there is neither a free slot nor one with the widget's id 4.
    for (int i = 0; i < 7; ++i)
        full[static_cast<size_t>(i)] = {20 + i, 7, 7};
    const Slots before = full;
    w->SaveWidgetInfo(full.data());
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(full[i].id, before[i].id) << "all seven slots taken: nothing saved";

    std::unique_ptr<HudWidget> unsaved = Rig::load(node("unsaved"));
    slots = freeSlots();
    unsaved->SaveWidgetInfo(slots.data());
    EXPECT_EQ(slots[0].id, -1);
}

TEST(WidgetLayout, LoadsSavedPlacesAndTheSlidePadsFixedOnes)
{
    Globals globals;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    // With the pad closed the saved place (11, 12) is used. With it open, ids 2 to 7 go to fixed
    // places whatever was saved, as id 2 shows by going to (70, 235). Id 1 has no fixed place and
    // keeps the saved one even then.
    struct Case {
        int saveId;
        bool slideOpen;
        float x, y;
    } const cases[] = {
        {2, false, 11, 12},  {2, true, 70, 235}, {3, true, 445, 235}, {4, true, 380, 285},
        {5, true, 459, 300}, {6, true, 460, 25}, {7, true, 0, 0},     {1, true, 11, 12},
    };
    for (const Case& c : cases) {
        databuild::HudNode n = node("slot", 1, 2);
        n.common.saveInfo = {c.saveId, -1, -1, 1, 2};
        std::unique_ptr<HudWidget> w = Rig::load(n);
        Slots slots = freeSlots();
        // Slot 3 and not the first one, so the entry has to be found by its id.
        slots[3] = {c.saveId, 11, 12};
        // Set before the call below, because the flag decides between the saved and the fixed
        // place.
        m_IsSlideEnable = c.slideOpen;
        w->LoadWidgetInfo(slots.data());
        EXPECT_EQ(w->GetRelativePosition().X, c.x) << c.saveId << " " << c.slideOpen;
        EXPECT_EQ(w->GetRelativePosition().Y, c.y) << c.saveId << " " << c.slideOpen;
        // The default position moves along, so going home later leads to the loaded place and not
        // back to the descriptor's (1, 2).
        EXPECT_EQ(w->GetDefaultPosition().X, c.x) << c.saveId;
    }
    // Without a slot of its id the widget stays, unless the slide is open.
    databuild::HudNode n = node("slot", 1, 2);
    n.common.saveInfo = {5, -1, -1, 1, 2};
    std::unique_ptr<HudWidget> w = Rig::load(n);
    Slots slots = freeSlots();
    m_IsSlideEnable = 0;
    // No slot has id 5, so the widget stays at 1 with the pad closed. The second call, with the
    // pad open, needs no slot and goes to the fixed 459.
    w->LoadWidgetInfo(slots.data());
    EXPECT_EQ(w->GetRelativePosition().X, 1);
    m_IsSlideEnable = 1;
    w->LoadWidgetInfo(slots.data());
    EXPECT_EQ(w->GetRelativePosition().X, 459);
    m_IsSlideEnable = 0;
}

TEST(WidgetLayout, TheEditorKeepsDraggedWidgetsOnTheScreen)
{
    Globals globals;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    // A centre is held half a size away from the edges of 480 x 320: a 40 x 20 button sent to
    // (500, 400) stops at (460, 310). A negative size counts as no margin, which allows 480 and 0.
    // For IGM_Save the left limit lies 100 units further in, so a half width of 10 gives 110; the
    // right limit is the usual one, 480 - 100 = 380. A size above the minimum, such as 200 x 100,
    // is kept.
    struct Case {
        const char* name;
        int w, h;
        float toX, toY;
        float x, y;
        int sizeW, sizeH;
    } const cases[] = {
        {"button", 40, 20, 500, 400, 460, 310, 40, 20},
        {"button", 40, 20, -30, -30, 20, 10, 40, 20},
        {"button", 40, 20, 200, 100, 200, 100, 40, 20},
        {"button", -6, -6, 490, -1, 480, 0, -6, -6},
        // The size rises to the editor's minimum after the bounds used the old half size.
        {"MovePad_Save", 20, 20, 475, 5, 470, 10, 80, 80},
        {"IGM_Save", 20, 20, 30, 5, 110, 10, 80, 40},
        {"IGM_Save", 200, 100, 475, 315, 380, 270, 200, 100},
    };
    for (const Case& c : cases) {
        std::unique_ptr<HudWidget> w = Rig::load(node(c.name, 0, 0, c.w, c.h));
        // On just around the one call under test, so that loading the next widget runs outside the
        // editor.
        g_isCustomizing = true;
        w->SetAbsolutePosition(position2d<float>(c.toX, c.toY));
        g_isCustomizing = false;
        EXPECT_EQ(w->GetRelativePosition().X, c.x) << c.name << " to " << c.toX;
        EXPECT_EQ(w->GetRelativePosition().Y, c.y) << c.name << " to " << c.toY;
        EXPECT_EQ(w->GetWidth(), c.sizeW) << c.name;
        EXPECT_EQ(w->GetHeight(), c.sizeH) << c.name;
    }
    // Outside the editor a widget goes anywhere.
    std::unique_ptr<HudWidget> w = Rig::load(node("button"));
    w->SetAbsolutePosition(position2d<float>(900, -50));
    EXPECT_EQ(w->GetRelativePosition().X, 900);
}

TEST(WidgetFlash, BlinksByOneSharedTimer)
{
    Globals globals;
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, widgettest::spriteRoot());
    databuild::HudNode n = node("flash");
    // The default anim 1 and the press anim 3 differ from each other and from the fallback 0, so
    // the recorded index shows which phase of the flash is on.
    n.common.spriteId = widgettest::kSprite;
    n.common.defaultAnim = 1;
    n.common.pressAnim = 3;
    std::unique_ptr<HudWidget> a = Rig::load(n);
    std::unique_ptr<HudWidget> b = Rig::load(n);
    a->ResolveAll();
    b->ResolveAll();
    a->SetTutorialFlash(true);
    // One widget: 17 steps of 50 ms reach 850, the press anim shows to 1000, then the default.
    std::vector<int> anims;
    // The index is one less than the number of steps: i = 16 is the 17th step at 850 ms and i = 19
    // the 20th at 1000 ms, which still shows the press anim. The step to 1050 is back on the
    // default.
    for (int i = 0; i < 22; ++i) {
        a->UpdateAnim(50);
        anims.push_back(a->GetCurrentAnim());
    }
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(anims[static_cast<size_t>(i)], i >= 16 && i <= 19 ? 3 : 1) << i;
    // Two widgets flashing at once advance the one timer twice a frame.
    g_hudFlashTimer = 0;
    b->SetTutorialFlash(true);
    // -1 means not seen yet; it also ends the loop below at the first frame that shows the press
    // anim.
    int firstPress = -1;
    for (int i = 0; i < 20 && firstPress < 0; ++i) {
        a->UpdateAnim(50);
        b->UpdateAnim(50);
        if (b->GetCurrentAnim() == 3)
            firstPress = i;
    }
    // Eight frames bring the timer to 800. In the ninth, index 8, the first widget moves it to 850
    // and the second to 900, so the press anim comes after about half the frames that one widget
    // needs.
    EXPECT_EQ(firstPress, 8);
}

TEST(WidgetText, OwnTextAndStringIds)
{
    HudWidget w(0, nullptr);
    // Own text and a string id exclude each other: setting either drops the other, and the getters
    // then report -1 or null for the dropped one.
    w.SetStrById(42);
    w.SetStr("a longer text");
    EXPECT_EQ(w.GetStrId(), -1);
    // Taken while the buffer holds the longer text. The shorter one fits, so the address must not
    // change.
    const char* buffer = w.GetOwnStr();
    w.SetStr("short");
    EXPECT_EQ(w.GetOwnStr(), buffer) << "the buffer is reused";
    EXPECT_STREQ(w.GetOwnStr(), "short");
    // Longer than the buffer was first made for, so only the content is checked; the address may
    // change here.
    w.SetStr("a text longer than the first one was");
    EXPECT_STREQ(w.GetOwnStr(), "a text longer than the first one was");
    w.SetStrById(7);
    EXPECT_EQ(w.GetOwnStr(), nullptr);
    EXPECT_EQ(w.GetStrId(), 7);
    w.SetStr("x");
    // Null clears the text; it is not stored as an empty string.
    w.SetStr(nullptr);
    EXPECT_EQ(w.GetOwnStr(), nullptr);
    // Starts from -5, so that the zeros prove both values were written for a widget without text.
    int width = -5, height = -5;
    w.GetStrSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST(WidgetTree, FindsDepthFirstAndDropsA33rdChild)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    Rig rig;
    // Two widgets share a name: id 9 one level down inside the first child, id 10 directly under
    // the root but later. A search level by level would return 10.
    databuild::HudNode a = node("a");
    a.common.id = 5;
    databuild::HudNode deep = node("same");
    deep.common.id = 9;
    a.children = {deep};
    databuild::HudNode later = node("same");
    later.common.id = 10;
    later.common.textStringId = 0x3000B;
    ASSERT_TRUE(rig.push(widgettest::rootNode({a, later})));
    HudWidget* root = rig.engine().GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->FindWidgetByName("same")->GetId(), 9) << "depth first";
    // A null name and an unknown one both end in null, so callers must check the result before
    // they use it.
    EXPECT_EQ(root->FindWidgetByName(nullptr), nullptr);
    EXPECT_EQ(root->FindWidgetByName("none"), nullptr);
    EXPECT_EQ(root->FindWidgetById(10)->GetId(), 10);
    EXPECT_EQ(root->FindWidgetByStrId(0x3000B)->GetId(), 10);
    // The root has type 0 itself, so the search must test the widget it starts from before it goes
    // down.
    EXPECT_EQ(root->FindWidgetByType(0), root) << "the widget before its children";

    testsupport::LogCapture log;
    HudWidget parent(0, nullptr);
    // One child more than the limit. The count stops at kMaxChildren, and the extra one leaves a
    // message in the log instead of replacing a child.
    for (int i = 0; i < 33; ++i)
        parent.AddChild(*new HudWidget(0, nullptr));
    EXPECT_EQ(parent.GetChildCount(), HudWidget::kMaxChildren);
    EXPECT_EQ(log.texts().empty(), false);
    // Deleting gives its place back: the count goes down by one from the full state.
    parent.DeleteLastChild();
    EXPECT_EQ(parent.GetChildCount(), HudWidget::kMaxChildren - 1);
}

// Writes the lowest byte first, whatever the byte order of the host, to match the little-endian
// stream that reads it: 30 becomes 1E 00 00 00. The cast to unsigned comes before the shift, so -1
// gives four bytes of FF.
std::vector<uint8_t> ints(const std::vector<int32_t>& values)
{
    std::vector<uint8_t> bytes;
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return bytes;
}

TEST(WidgetState, ReadsTheInstructionBehindTheCommonRecord)
{
    HudWidget w(0, nullptr);
    // The record is six ints, the instruction's parameter fifth and its id sixth. An id of -1 is a
    // valid record without an instruction. One that ends early, after three ints or after five,
    // gives no state at all, not a half-filled one. Type 9 has the full length and is still turned
    // down by its type.
    struct Case {
        const char* what;
        int type;
        std::vector<int32_t> record;
        bool made;
        int param, id;
    } const cases[] = {
        {"a widget state", 30, {30, -1, 0, 0, 77, 150}, true, 77, 150},
        {"no instruction", 30, {30, -1, 0, 0, 0, -1}, true, 0, -1},
        {"cut before the id", 30, {30, -1, 0, 0, 77}, false, 0, 0},
        {"cut in the common part", 30, {30, -1, 5}, false, 0, 0},
        {"another type", 9, {9, -1, 0, 0, 77, 150}, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = ints(c.record);
        BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
        // The caller owns the returned state, so it goes straight into a unique_ptr.
        std::unique_ptr<Structs::SA_State> record(w.SA_CreateStateData(c.type, stream));
        ASSERT_EQ(record != nullptr, c.made) << c.what;
        if (!record)
            continue;
        // The cast relies on the table: the rows that make a state are the ones of type 30.
        const auto& state = static_cast<const Structs::HudWidgetState&>(*record);
        EXPECT_EQ(state.param, c.param) << c.what;
        EXPECT_EQ(state.instructionId, c.id) << c.what;
    }
}

TEST(WidgetActivation, DeActivateDropsTheTouchAndGoesHome)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, widgettest::spriteRoot());
    databuild::HudNode n = node("home", 50, 60);
    n.common.spriteId = widgettest::kSprite;
    n.common.returnsHome = 1;
    n.common.disableAnim = 4;
    // Hands the selection on to the children, which is why the inner widget changes together with
    // its parent here and in DeActivate.
    n.common.selectionToChildren = 1;
    n.children = {node("inner")};
    Rig rig;
    ASSERT_TRUE(rig.push(widgettest::rootNode({n})));
    HudWidget* w = rig.find("home");
    HudWidget* inner = rig.find("inner");
    w->SetSelected(true);
    EXPECT_TRUE(inner->IsSelected());
    // Moves it away from (50, 60), so that the return home can be seen.
    w->SetRelativePosition(position2d<float>(200, 200));
    // One call undoes several things: the active flag, the selection here and in the child, the
    // place, the touch position and the anim.
    w->DeActivate();
    EXPECT_FALSE(w->IsActive());
    EXPECT_FALSE(w->IsSelected());
    EXPECT_FALSE(inner->IsSelected());
    EXPECT_EQ(w->GetRelativePosition().X, 50);
    EXPECT_EQ(w->GetTouchPosition().X, -1);
    EXPECT_EQ(w->GetCurrentAnim(), 4) << "the disable anim";
    w->Activate();
    EXPECT_TRUE(w->IsActive());
    EXPECT_EQ(w->GetCurrentAnim(), 0);
    // Disabling shows the same anim 4 as deactivating did; enabling goes back to the default anim
    // 0, as Activate does.
    w->SetDisabled(true);
    EXPECT_EQ(w->GetCurrentAnim(), 4);
    w->SetDisabled(false);
    EXPECT_EQ(w->GetCurrentAnim(), 0);
    // Hides as well as deactivates, so the hit test below has two reasons to pass over the widget
    // although the point is its home position.
    w->DeActiveAndHide();
    EXPECT_FALSE(w->IsVisible());
    // An inactive or invisible widget is never hit.
    EXPECT_EQ(rig.engine().GetRoot()->CollideTouchPoint(position2d<float>(50, 60), false), nullptr);
}

}  // namespace
