// The four touch slots, through the real touch screen: a fifth finger reaches no widget until a
// slot is freed; a finger sliding onto a widget that does not take moved fingers keeps its
// first widget, onto one that does it moves there (the first released); the last child hit
// wins; zones of 0 and less and points outside the HUD never hit; a frame of 300 events and a
// touch point that vanishes from the touch screen leave the slots sound.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "HudEngineTestSupport.h"
#include "databuild/HudRes.h"

namespace {

using namespace databuild;

// A full-screen root that takes no touch, with buttons of 40 x 40 at the given centres.
struct Button {
    const char* name;
    int x, y;
    bool acceptsMoved;
    int zone;  // touch zone side; -1 the size
};

HudNode screen(const std::vector<Button>& buttons)
{
    HudNode root = hudSampleNode(0, "root");
    root.common.touchable = 0;
    root.common.x = root.common.y = 0;
    root.common.scriptIds.clear();
    root.common.scriptParameters.clear();
    for (const Button& b : buttons) {
        HudNode node = hudSampleNode(0);
        node.common.name = b.name;
        node.common.x = b.x;
        node.common.y = b.y;
        node.common.width = node.common.height = 40;
        node.common.touchZoneWidth = node.common.touchZoneHeight = b.zone;
        node.common.acceptsMovedFinger = b.acceptsMoved;
        node.common.scriptIds.clear();
        node.common.scriptParameters.clear();
        root.children.push_back(node);
    }
    return root;
}

class HudEngineTouch : public ::testing::Test {
protected:
    void use(const std::vector<Button>& buttons)
    {
        engine.SetTouchScreen(&touches);
        HudWidget* root = hudtest::build(engine, writeHudNode(screen(buttons)));
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(engine.Push(root, false), 1);
    }
    void frame()
    {
        touches.frame();
        engine.Update(16);
    }
    HudWidget* slotOf(long id) const
    {
        for (int slot = 0; slot < HudEngine::kTouchSlots; ++slot) {
            if (engine.GetSlotTouchId(slot) == id)
                return engine.GetSlotWidget(slot);
        }
        return nullptr;
    }
    HudWidget* named(const char* name) const { return engine.FindWidgetByName(name); }

    hudtest::TestTouchScreen touches;
    HudEngine engine;
};

TEST_F(HudEngineTouch, AFifthFingerWaitsForAFreeSlot)
{
    use({{"A", 100, 100, false, -1}});
    for (long id = 1; id <= 5; ++id)
        touches.down(id, 100, 100);
    frame();
    for (long id = 1; id <= 4; ++id)
        EXPECT_EQ(slotOf(id), named("A")) << id;
    EXPECT_FALSE(engine.IsTouchMapped(5));

    touches.up(2, 100, 100);
    frame();
    EXPECT_FALSE(engine.IsTouchMapped(2));
    EXPECT_EQ(slotOf(5), named("A"));
}

TEST_F(HudEngineTouch, AMovedFingerGoesOnlyToWidgetsThatTakeMovedFingers)
{
    struct Case {
        bool acceptsMoved;
        const char* ends;
    };
    const Case cases[] = {{false, "A"}, {true, "B"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ends);
        HudEngine local;
        hudtest::TestTouchScreen screenTouches;
        local.SetTouchScreen(&screenTouches);
        ASSERT_EQ(local.Push(hudtest::build(local, writeHudNode(screen(
                                                       {{"A", 100, 100, false, -1},
                                                        {"B", 200, 100, c.acceptsMoved, -1}}))),
                             false),
                  1);
        screenTouches.down(7, 100, 100);
        screenTouches.frame();
        local.Update(16);
        HudWidget* a = local.FindWidgetByName("A");
        ASSERT_EQ(local.GetSlotWidget(0), a);
        screenTouches.move(7, 200, 100);
        screenTouches.frame();
        local.Update(16);
        EXPECT_EQ(local.GetSlotWidget(0), local.FindWidgetByName(c.ends));
        EXPECT_EQ(local.GetSlotTouchId(0), 7);
        if (c.acceptsMoved) {
            EXPECT_FALSE(a->IsTouched());
            EXPECT_EQ(a->GetPressState(), HudWidget::PRESS_IDLE);
        }
    }
}

TEST_F(HudEngineTouch, TheLastChildHitWins)
{
    use({{"under", 100, 100, false, -1}, {"over", 110, 100, false, -1}});
    touches.down(1, 105, 100);  // inside both
    touches.down(2, 85, 100);   // inside "under" only
    frame();
    EXPECT_EQ(slotOf(1), named("over"));
    EXPECT_EQ(slotOf(2), named("under"));
}

TEST_F(HudEngineTouch, EmptyZonesAndPointsOutsideTheHudNeverHit)
{
    use({{"zero", 100, 100, false, 0},
         {"negative", 200, 100, false, -5},
         {"edge", 460, 300, false, 40}});
    const std::vector<std::pair<int, int>> points = {{100, 100}, {200, 100},     {-1, -1},
                                                     {-1, 310},  {32767, 32767}, {-32768, 5}};
    long id = 1;
    for (const auto& p : points)
        touches.down(id++, p.first, p.second);
    // A control: the corner widget is hit just inside the HUD.
    touches.down(99, 479, 319);
    frame();
    for (long k = 1; k < id; ++k)
        EXPECT_FALSE(engine.IsTouchMapped(k)) << k;
    EXPECT_EQ(slotOf(99), named("edge"));
}

TEST_F(HudEngineTouch, ThreeHundredEventsInAFrameLeaveTheSlotsSound)
{
    use({{"A", 100, 100, false, -1}, {"B", 200, 100, true, -1}});
    for (int k = 0; k < 300; ++k) {
        const long id = k % 9;
        switch (k % 3) {
        case 0:
            touches.down(id, 100 + k % 150, 100);
            break;
        case 1:
            touches.move(id, 200 - k % 150, 100 + k % 7);
            break;
        default:
            touches.up(id, 100, 100);
            break;
        }
    }
    for (int f = 0; f < 400; ++f)
        frame();
    std::set<int> ids;
    for (int slot = 0; slot < HudEngine::kTouchSlots; ++slot) {
        const int slotId = engine.GetSlotTouchId(slot);
        if (slotId == -1) {
            EXPECT_EQ(engine.GetSlotWidget(slot), nullptr);
            continue;
        }
        // A mapped id is down on the touch screen and held by one slot.
        const TouchScreenBase::_TouchPointInfo* info = touches.getTouchPointInfo(slotId);
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->down);
        EXPECT_TRUE(ids.insert(slotId).second);
    }
}

TEST_F(HudEngineTouch, APointThatLeftTheTouchScreenFreesItsSlot)
{
    use({{"A", 100, 100, false, -1}});
    touches.down(3, 100, 100);
    frame();
    HudWidget* a = named("A");
    ASSERT_EQ(slotOf(3), a);
    touches.clear();
    EXPECT_EQ(engine.GetTouchPointInfo(a), nullptr);
    EXPECT_FALSE(engine.IsTouchMapped(3));
    EXPECT_FALSE(a->IsTouched());
}

TEST_F(HudEngineTouch, APopFreesEverySlotAndASwitchKeepsOnlySlotsOfTheTop)
{
    use({{"A", 100, 100, false, -1}});
    touches.down(1, 100, 100);
    frame();
    ASSERT_TRUE(engine.IsTouchMapped(1));
    HudWidget* upper = hudtest::build(engine, writeHudNode(screen({{"U", 300, 100, false, -1}})));
    ASSERT_EQ(engine.Push(upper, true), 1);
    touches.down(2, 300, 100);
    frame();
    EXPECT_EQ(slotOf(2), engine.FindWidgetByName("U"));
    // The lower menu's widget no longer holds a slot once its menu is gone.
    engine.PopAllUnderRoot();
    EXPECT_FALSE(engine.IsTouchMapped(1));
    EXPECT_TRUE(engine.IsTouchMapped(2));
    engine.Pop();
    for (int slot = 0; slot < HudEngine::kTouchSlots; ++slot)
        EXPECT_EQ(engine.GetSlotTouchId(slot), -1);
}

}  // namespace
