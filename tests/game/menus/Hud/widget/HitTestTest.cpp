// Which widget of a tree a point hits: children before their parent, the last child hit wins,
// leaves and groups alike; inactive, invisible, untouchable and zoneless widgets are passed
// over, and a finger mapped elsewhere only reaches widgets that accept moved fingers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetTestSupport.h"

namespace {

using game2dtest::Driver;
using talvek::core::position2d;
using widgettest::Rig;

// The default position is the very point that all cases but the last one ask about, so leaves made
// without coordinates overlap completely and their order in the tree alone decides.
databuild::HudNode leaf(const std::string& name, int x = 100, int y = 100)
{
    return widgettest::plainNode(name, x, y, 40, 40);
}

TEST(HitTest, TheLastChildHitWinsAndChildrenComeBeforeTheirParent)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    using Node = databuild::HudNode;
    struct Case {
        const char* what;
        std::vector<Node> children;
        bool alreadyMapped;
        const char* hit;  // nullptr: none
    };
    // Each of the next four leaves differs from a plain one in a single field. Listed after
    // "first" at the same point, it would win if that field were ignored.
    Node hidden = leaf("hidden");
    hidden.common.visible = 0;
    Node inactive = leaf("inactive");
    inactive.common.active = 0;
    Node untouchable = leaf("untouchable");
    untouchable.common.touchable = 0;
    Node zoneless = leaf("zoneless");
    zoneless.common.touchZoneWidth = 0;
    // In its case this leaf comes before "first", so it can win only if the later plain leaf
    // refuses the mapped finger.
    Node moved = leaf("moved");
    moved.common.acceptsMovedFinger = 1;
    // A group at (50, 50) whose child sits at the point (50 + 50, 50 + 50).
    Node group = widgettest::plainNode("group", 50, 50, 20, 20);
    group.children = {leaf("inGroup", 50, 50)};
    // The child's (0, 0) is relative to the parent, so both lie at (100, 100) and compete for the
    // same point.
    Node parent = leaf("parent");
    parent.children = {leaf("inParent", 0, 0)};
    // Its one child is untouchable, which leaves the parent itself as the answer.
    Node emptyParent = leaf("emptyParent");
    emptyParent.children = {untouchable};
    // Copied once the group has its child, so a visible "inGroup" sits under a hidden parent and
    // must not be found.
    Node hiddenGroup = group;
    hiddenGroup.common.visible = 0;
    const Case cases[] = {
        {"later leaf", {leaf("first"), leaf("second")}, false, "second"},
        {"a miss later", {leaf("first"), leaf("far", 300, 300)}, false, "first"},
        {"hidden later", {leaf("first"), hidden}, false, "first"},
        {"inactive later", {leaf("first"), inactive}, false, "first"},
        {"untouchable later", {leaf("first"), untouchable}, false, "first"},
        {"zoneless later", {leaf("first"), zoneless}, false, "first"},
        {"group later", {leaf("first"), group}, false, "inGroup"},
        {"leaf after group", {group, leaf("last")}, false, "last"},
        {"hidden group", {leaf("first"), hiddenGroup}, false, "first"},
        {"child before parent", {parent}, false, "inParent"},
        {"parent when its child misses", {emptyParent}, false, "emptyParent"},
        {"mapped finger, plain leaf", {leaf("first")}, true, nullptr},
        {"mapped finger, accepting leaf", {moved, leaf("first")}, true, "moved"},
        {"outside the screen", {leaf("edge", 0, 0)}, false, nullptr},
    };
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.push(widgettest::rootNode(c.children))) << c.what;
        // The case is picked by its label, so this text and the one in the table must change
        // together.
        const position2d<float> point = std::string(c.what) == "outside the screen"
                                            ? position2d<float>(-5, -5)
                                            : position2d<float>(100, 100);
        HudWidget* hit = rig.engine().GetRoot()->CollideTouchPoint(point, c.alreadyMapped);
        // Compares pointers, so the hit must be the very widget that find returns for that name in
        // this case's tree.
        EXPECT_EQ(hit, c.hit ? rig.find(c.hit) : nullptr) << c.what;
    }
}

}  // namespace
