// The default proxy on Mesa's GL ES 2.0 driver: the scene drawn once a frame, unchanged, and the
// world's debug-box hook called only while the gameplay has a world.
#include "Video/DefaultEffectProxy.h"

#include <gtest/gtest.h>

#include "EffectProxyTestSupport.h"

namespace proxytest {
namespace {

// One proxy serves the whole table, so a case also shows that nothing carries over from the frames
// before it.
TEST(DefaultEffectProxy, DrawsTheSceneOnceAndTheDebugBoxesOfAWorld)
{
    REQUIRE_GAME_2D(screen);
    CProxyScene scene(screen);
    ASSERT_TRUE(scene.ready());
    int debugBoxes = 0;
    DefaultEffectProxy proxy(&screen.device());
    EXPECT_EQ(proxy.getType(), EFFECTSTATE_DEFAULT);

    // The first row meets all three conditions and counts 1; each later row takes away just one of
    // them and must count 0.
    const struct {
        const char* Name;
        bool WithWorld;
        bool WithGameplay;
        bool WithHook;
        int DebugBoxes;
    } cases[] = {
        {"a world", true, true, true, 1},
        {"a world without a hook", true, true, false, 0},
        {"no world", false, true, true, 0},
        {"no gameplay state", true, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        scene.Play.SetWorld(c.WithWorld ? &scene.World : nullptr);
        Gameplay::s_instance = c.WithGameplay ? &scene.Play : nullptr;
        // Both records start afresh, so the checks below see this case's frame alone.
        scene.Renders.clear();
        debugBoxes = 0;
        // The hook goes on the scene's world even when the gameplay is not given that world, so a
        // 0 there comes from the missing world, not from a missing hook.
        scene.World.GetGameObjectManager()->SetDebugBoxHook(
            c.WithHook ? std::function<void()>([&] { ++debugBoxes; }) : nullptr);
        scene.frame([&] {
            proxy.update(16);
            proxy.render();
        });
        // A second draw would leave the same pixels but add another entry here.
        EXPECT_EQ(scene.Renders, testsupport::scene::CallLog{"counter"});
        EXPECT_EQ(debugBoxes, c.DebugBoxes);
        EXPECT_EQ(rgb(scene.pixel(kClearProbe)), rgb(kClearPixel));
        EXPECT_EQ(rgb(scene.pixel(kWallProbe)), rgb(kWallPixel));
        EXPECT_EQ(rgb(scene.pixel(kObjectProbe)), rgb(kObjectPixel));
        EXPECT_FALSE(proxy.canAutoPop());
    }
    // The last case leaves this null.
    Gameplay::s_instance = &scene.Play;
}

}  // namespace
}  // namespace proxytest
