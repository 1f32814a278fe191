// The night proxies: the fade's alpha after each update against the fade's formula (elapsed x 255
// / duration, at most 255, turned around when fading from black), when each asks to be popped,
// and on Mesa's GL ES 2.0 driver the picture of each mode: the scene darkened with the listed
// objects drawn over it, only the listed objects emerging from black, the overlay alone.
#include "Video/NightEffectProxy.h"

#include <gtest/gtest.h>

#include <vector>

#include "EffectProxyTestSupport.h"
#include "Video/GameNightEffectProxy.h"

namespace proxytest {
namespace {

struct SFade {
    const char* Name;
    int Mode;
    int Duration;
    int Elapsed;  // at the start
    std::vector<int> Steps;
    std::vector<int> Alphas;    // after each step
    std::vector<bool> Popping;  // canAutoPop after each step
};

TEST(NightEffectProxy, EachUpdateAdvancesTheFadeByTheFormula)
{
    const bool n = false, y = true;
    const SFade fades[] = {
        {"to black over 3 s",
         0,
         3000,
         0,
         {1000, 1000, 1000, 1000, 1000},
         {85, 170, 255, 255, 255},
         {n, n, n, n, n}},
        {"from black over 3 s",
         1,
         3000,
         0,
         {1000, 1000, 1000, 16, 16},
         {170, 85, 0, 0, 0},
         {n, n, n, n, y}},
        {"emerging over 3 s",
         2,
         3000,
         0,
         {1000, 1000, 1000, 16, 16},
         {170, 85, 0, 0, 0},
         {n, n, n, n, n}},
        {"idle", 3, 3000, 0, {1000, 5000}, {77, 77}, {n, n}},
        {"frames of 16 ms truncate", 0, 3000, 0, {16, 16, 16, 2952}, {1, 2, 4, 255}, {n, n, n, n}},
        {"from black in frames of 16 ms", 1, 1000, 0, {16, 16}, {251, 247}, {n, n}},
        {"a duration of 0 ends at once", 0, 0, 0, {16, 16}, {255, 255}, {n, n}},
        {"from black with a duration of 0", 1, 0, 0, {16, 16}, {0, 0}, {n, y}},
        {"a negative duration ends at once", 1, -50, 0, {16}, {0}, {y}},
        {"started past its end", 1, 1000, 1001, {16}, {77}, {y}},
        {"a long fade passes 32 bits",
         0,
         2000000000,
         999999000,
         {1000, 1000000000},
         {127, 255},
         {n, n}},
        {"a long fade from black", 1, 2000000000, 1000000000, {0}, {128}, {n}},
        {"a negative step before the start", 0, 1000, 0, {-100}, {0}, {n}},
    };
    for (const SFade& f : fades) {
        SCOPED_TRACE(f.Name);
        NightEffectProxy proxy(nullptr);
        proxy.SetMode(f.Mode);
        proxy.SetDuration(f.Duration);
        proxy.SetElapsed(f.Elapsed);
        proxy.SetAutoPop(false);
        proxy.SetAlpha(77);
        ASSERT_EQ(f.Steps.size(), f.Alphas.size());
        ASSERT_EQ(f.Steps.size(), f.Popping.size());
        for (std::size_t k = 0; k < f.Steps.size(); ++k) {
            SCOPED_TRACE("step " + std::to_string(k));
            proxy.update(f.Steps[k]);
            EXPECT_EQ(proxy.GetAlpha(), f.Alphas[k]);
            EXPECT_EQ(proxy.canAutoPop(), f.Popping[k]);
        }
    }
}

TEST(NightEffectProxy, StartsIdleAndReinitReturnsToIdle)
{
    NightEffectProxy night(nullptr);
    GameNightEffectProxy gameNight(nullptr);
    EXPECT_EQ(night.getType(), EFFECTSTATE_NIGHT);
    EXPECT_EQ(gameNight.getType(), EFFECTSTATE_GAME_NIGHT);
    for (NightEffectProxy* proxy : {&night, static_cast<NightEffectProxy*>(&gameNight)}) {
        EXPECT_EQ(proxy->GetMode(), NightEffectProxy::IDLE);
        EXPECT_EQ(proxy->GetDuration(), 3000);
        EXPECT_TRUE(proxy->GetAutoPop());
        // Idle never asks to be popped, whatever its flag says.
        EXPECT_FALSE(proxy->canAutoPop());
        proxy->SetMode(NightEffectProxy::FADE_FROM_BLACK);
        proxy->SetElapsed(5000);
        proxy->AddVisibleObject(4);
        proxy->update(16);
        EXPECT_TRUE(proxy->canAutoPop());
        proxy->reinit();
        EXPECT_EQ(proxy->GetMode(), NightEffectProxy::IDLE);
        EXPECT_EQ(proxy->GetElapsed(), 0);
        EXPECT_TRUE(proxy->GetVisibleObjects().empty());
        EXPECT_FALSE(proxy->canAutoPop());
    }
}

// The picture of each mode halfway through a fade of one second.
TEST(NightEffectProxy, EachModeDrawsItsPicture)
{
    REQUIRE_GAME_2D(screen);
    CProxyScene scene(screen);
    ASSERT_TRUE(scene.ready());
    const struct {
        const char* Name;
        int Mode;
        bool WithWorld;
        std::uint32_t Clear, Wall, Object;
        bool CounterDrawn;
    } cases[] = {
        // Alpha 127 to black, 128 from black.
        {"to black", 0, true, darkened(kClearPixel, 127), darkened(kWallPixel, 127), kObjectPixel,
         true},
        {"from black", 1, true, darkened(kClearPixel, 128), darkened(kWallPixel, 128), kObjectPixel,
         true},
        {"emerging", 2, true, kBlackPixel, kBlackPixel, darkened(kObjectPixel, 128), false},
        // The overlay alone, over the cleared screen, at the alpha it was given.
        {"idle", 3, true, darkened(kClearPixel, 77), darkened(kClearPixel, 77),
         darkened(kClearPixel, 77), false},
        // Without a world no object stays visible: it darkens with the scene.
        {"to black without a world", 0, false, darkened(kClearPixel, 127),
         darkened(kWallPixel, 127), darkened(kObjectPixel, 127), true},
        {"emerging without a world", 2, false, kBlackPixel, kBlackPixel, kBlackPixel, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        scene.Play.SetWorld(c.WithWorld ? &scene.World : nullptr);
        GameNightEffectProxy proxy(&screen.device());
        proxy.SetMode(c.Mode);
        proxy.SetDuration(1000);
        proxy.SetElapsed(0);
        proxy.SetAutoPop(false);
        proxy.SetAlpha(77);
        // An id the world lacks and one of an object without a node are passed over.
        for (const int id : {99, CProxyScene::kNodelessId, CProxyScene::kObjectId})
            proxy.AddVisibleObject(id);
        scene.Renders.clear();
        scene.frame([&] {
            proxy.update(500);
            proxy.render();
        });
        EXPECT_EQ(rgb(scene.pixel(kClearProbe)), rgb(c.Clear));
        EXPECT_EQ(rgb(scene.pixel(kWallProbe)), rgb(c.Wall));
        EXPECT_EQ(rgb(scene.pixel(kObjectProbe)), rgb(c.Object));
        EXPECT_EQ(scene.Renders.size(), c.CounterDrawn ? 1u : 0u);
        EXPECT_TRUE(scene.Object.Node->isVisible());
    }
}

}  // namespace
}  // namespace proxytest
