// What the slide-out game pad changes while the world runs: widgets showing the key-pad anims
// are not drawn; and a weapon button whose finger has left the screen closes the weapon list of
// the HUD facade.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "WidgetTestSupport.h"
#include "generic/core/Application.h"
#include "jni/AppState.h"
#include "menus/Hud/Hud.h"

namespace {

using game2dtest::Driver;
using widgettest::Rig;

// A sprite of 41 one-frame anims, so that every anim index of the rule exists.
std::vector<databuild::RootFile> manyAnims()
{
    // Starts from the kit's sprite root and replaces just its first file, the sprite, so the rest
    // of the data the game needs stays as the kit wrote it.
    std::vector<databuild::RootFile> files = widgettest::spriteRoot();
    databuild::Sprite sprite = databuild::quadrantSprite();
    // Pads up to index 40, the highest one the cases use. An index at or past the count would be
    // shown as anim 0, and the case would then test the wrong anim.
    while (sprite.anims.size() < 41)
        sprite.anims.push_back({"one", 5, {{0, 5, 0, 0, 0}}});
    const std::vector<uint8_t> bytes = databuild::buildSprite(sprite);
    files[0].content.assign(bytes.begin(), bytes.end());
    return files;
}

class CountingRender : public HudWidget {
public:
    CountingRender() : HudWidget(0, nullptr) {}
    // Counts in place of drawing, so the counter tells whether Render got as far as this widget.
    void RenderSelf() override { ++drawn; }
    int drawn = 0;
};

// Answers the game-state questions from two plain fields, which each case sets before it renders.
struct Gameplay : ApplicationParts {
    bool IsMainMenuFinished() override { return finished; }
    bool IsWorldPaused() override { return paused; }
    bool finished = true;
    bool paused = false;
};

TEST(WidgetSlide, KeyPadAnimsAreNotDrawnWhileTheWorldRuns)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, manyAnims());
    Gameplay gameplay;
    Application::s_instance->SetParts(&gameplay);
    // The indices sit on the edges of the hidden groups: 4 is drawn and 5 is not, 7 is not and 8
    // is, 21 is not and 22 is. The last three rows keep anim 5 and change one condition each (pad
    // closed, main menu not finished, world paused), and any one of these brings the drawing back.
    struct Case {
        int anim;
        bool slide, finished, paused;
        bool drawn;
    } const cases[] = {
        {4, true, true, false, true},   {5, true, true, false, false},
        {7, true, true, false, false},  {8, true, true, false, true},
        {18, true, true, false, false}, {21, true, true, false, false},
        {22, true, true, false, true},  {37, true, true, false, false},
        {40, true, true, false, false}, {5, false, true, false, true},
        {5, true, false, false, true},  {5, true, true, true, true},
    };
    for (const Case& c : cases) {
        CountingRender w;
        CountingRender* child = new CountingRender;
        w.AddChild(*child);
        w.SetSprite(widgettest::kSprite);
        w.SetAnim(c.anim, 0);
        // Makes sure the index was taken as given and did not fall back to anim 0.
        ASSERT_EQ(w.GetCurrentAnim(), c.anim);
        m_IsSlideEnable = c.slide;
        gameplay.finished = c.finished;
        gameplay.paused = c.paused;
        w.Render();
        EXPECT_EQ(w.drawn, c.drawn ? 1 : 0) << c.anim << " " << c.slide << c.finished << c.paused;
        EXPECT_EQ(child->drawn, c.drawn ? 1 : 0) << "nor its children: " << c.anim;
    }
    m_IsSlideEnable = 0;
    // The parts object lives on this stack, so it is detached before the test ends. With the pad
    // flag cleared as well, visibility alone decides the check that follows.
    Application::s_instance->SetParts(nullptr);
    // An invisible widget draws nothing of its subtree.
    CountingRender hidden;
    CountingRender* child = new CountingRender;
    hidden.AddChild(*child);
    hidden.SetVisible(false);
    hidden.Render();
    EXPECT_EQ(hidden.drawn + child->drawn, 0);
}

TEST(WidgetWeapons, AReleasedFingerClosesTheWeaponList)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, {});
    // 7 and 13 lie just outside the range 8 to 12 that closes the list; 8 and 12 are its two ends.
    // A new Hud for each id keeps one close from leaking into the next round.
    for (int id : {7, 8, 12, 13}) {
        Hud hud;
        Rig rig;
        databuild::HudNode button = widgettest::plainNode("weapon", 99, 100, 30, 30);
        button.common.id = id;
        ASSERT_TRUE(rig.push(widgettest::rootNode({button})));
        // The press lands on the button's centre: 165 / (800 / 480) = 99 and 150 / (480 / 320) =
        // 100 units.
        rig.touch(1, 165, 150, 1);
        rig.frame(33);
        // The press alone must leave the list open; the change belongs to the release.
        EXPECT_FALSE(hud.IsWeaponListHidden());
        rig.touch(0, 165, 150, 1);
        rig.frame(33);
        EXPECT_TRUE(rig.find("weapon")->IsClicked());
        EXPECT_EQ(hud.IsWeaponListHidden(), id >= 8 && id <= 12) << id;
        // Ids in the range end with the touch state at -1, the others keep the 0 of the release,
        // although both kinds count as clicked.
        EXPECT_EQ(rig.find("weapon")->GetLastTouchState(), id >= 8 && id <= 12 ? -1 : 0) << id;
    }
}

}  // namespace
