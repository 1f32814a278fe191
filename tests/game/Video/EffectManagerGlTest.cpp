// The effect manager on Mesa's GL ES drivers: the special-effect map built from the kit's
// "CustomEffect.bdae" (all five names on ES 2.0, the water effects left out on ES 1.1, the first
// renderer of a name kept, FadeOutEffect's parameters), a missing file, material colours in both
// of the ways a parameter keeps them, and the
// current proxy drawing between the driver's begin and end of scene.
#include "Video/EffectManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "databuild/DefaultEffects.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/EShaderParameterType.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/GlesContext.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using RendererPtr = boost::intrusive_ptr<video::CMaterialRenderer>;

const char* const kAllNames[] = {"waterFluidFX", "alphaWaterFluidFX", "magmaFluidFX", "alphaTest",
                                 "fadeOut"};

std::vector<std::string> namesIn(const EffectManager& manager)
{
    std::vector<std::string> names;
    for (const char* name : kAllNames)
        if (manager.QueryFXMaterial(name))
            names.push_back(name);
    return names;
}

// FadeOutEffect's colour set through processMaterialColor: as four floats (its GLSL uniform) or
// as 8-bit ARGB (the fixed-function diffuse colour), clamped to 0 to 1, NaN 0.
void expectMaterialColours(const EffectManager& manager, std::uint8_t valueType)
{
    const RendererPtr renderer = manager.QueryFXMaterial("fadeOut");
    ASSERT_TRUE(renderer);
    const boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer);
    ASSERT_TRUE(material);
    const auto id = short(renderer->getParameterID("alphaColor"));
    const video::SShaderParameterDef* def = material->getParameterDef(std::uint16_t(id));
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->ValueType, valueType);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        core::vector4d<float> colour;
        core::vector4d<float> unit;  // as four floats
        unsigned a, r, g, b;         // as ARGB
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, {1, 1, 1, 1}, 255, 255, 255, 255},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 0, 0},
        // 255 x the component, truncated.
        {{0.5f, 0.25f, 0.999f, 0.7f}, {0.5f, 0.25f, 0.999f, 0.7f}, 178, 127, 63, 254},
        // Outside 0 to 1: clamped; NaN: 0.
        {{2, -1, 1.5f, -0.5f}, {1, 0, 1, 0}, 0, 255, 0, 255},
        {{nan, 0.5f, nan, nan}, {0, 0.5f, 0, 0}, 0, 0, 127, 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.colour.X) + " " + std::to_string(c.colour.Y) +
                                 " " + std::to_string(c.colour.Z) + " " +
                                 std::to_string(c.colour.W);
        EffectManager::processMaterialColor(material.get(), id, c.colour);
        if (valueType == video::ESPVT_FLOAT4) {
            core::vector4d<float> stored;
            ASSERT_TRUE(material->getParameter(std::uint16_t(id), 0, stored)) << what;
            EXPECT_EQ(stored.X, c.unit.X) << what;
            EXPECT_EQ(stored.Y, c.unit.Y) << what;
            EXPECT_EQ(stored.Z, c.unit.Z) << what;
            EXPECT_EQ(stored.W, c.unit.W) << what;
        } else {
            video::SColor stored;
            ASSERT_TRUE(material->getParameter(std::uint16_t(id), 0, stored)) << what;
            EXPECT_EQ(stored.getAlpha(), c.a) << what;
            EXPECT_EQ(stored.getRed(), c.r) << what;
            EXPECT_EQ(stored.getGreen(), c.g) << what;
            EXPECT_EQ(stored.getBlue(), c.b) << what;
        }
    }
    // Parameter -1, one the material does not have, or no material: nothing changes.
    EffectManager::processMaterialColor(material.get(), id, {1, 1, 1, 1});
    EffectManager::processMaterialColor(material.get(), -1, {0, 0, 0, 0});
    EffectManager::processMaterialColor(material.get(), 500, {0, 0, 0, 0});
    EffectManager::processMaterialColor(nullptr, id, {0, 0, 0, 0});
    video::SColor stored;
    ASSERT_TRUE(material->getParameterCvt(std::uint16_t(id), 0, stored));
    EXPECT_EQ(stored.color, 0xFFFFFFFFu);
}

// A device on Mesa's GL ES 1.1 driver over a data root holding the default effects and the
// special effects, the data root while it lives.
class Es1Screen {
public:
    Es1Screen()
    {
        std::memcpy(m_previousRoot, m_gAppPath, sizeof m_previousRoot);
        testsupport::GlesContextOptions options;
        options.version = testsupport::GlesVersion::ES1;
        context.emplace(options);
        if (context->status() != testsupport::GlesContext::Status::Ready) {
            error = "no GL ES 1.1 context: " + context->error();
            return;
        }
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", root.path().c_str());
        if (!databuild::writeDefaultEffects(root.path(), error) ||
            !databuild::writeCustomEffects(root.path(), error))
            return;
        device =
            testsupport::adopt(createDevice(video::EDT_OGLES_BEST, core::dimension2d<int>(800, 480),
                                            16, false, false, false, nullptr));
        if (!device || !device->getVideoDriver() ||
            device->getVideoDriver()->getDriverType() != video::EDT_OGLES1) {
            error = "no GL ES 1.1 device";
            return;
        }
        ready = true;
    }
    ~Es1Screen()
    {
        device.reset();
        std::memcpy(m_gAppPath, m_previousRoot, sizeof m_gAppPath);
    }
    Es1Screen(const Es1Screen&) = delete;
    Es1Screen& operator=(const Es1Screen&) = delete;

    testsupport::LogCapture log;
    std::optional<testsupport::GlesContext> context;
    testsupport::TempDir root;
    boost::intrusive_ptr<IDevice> device;
    std::string error;
    bool ready = false;

private:
    char m_previousRoot[APP_PATH_SIZE];
};

TEST(EffectManagerGl, OnGles2TheMapHoldsAllFiveAndANameKeepsItsFirstRenderer)
{
    REQUIRE_GAME_2D(screen);
    std::string error;
    ASSERT_TRUE(databuild::writeCustomEffects(screen.root(), error)) << error;
    EffectManager manager(&screen.device());
    manager.InitSpecialEffectMateiral();
    EXPECT_EQ(namesIn(manager),
              (std::vector<std::string>(std::begin(kAllNames), std::end(kAllNames))));
    EXPECT_EQ(manager.GetSpecialEffectCount(), 5u);
    EXPECT_FALSE(manager.QueryFXMaterial("FadeOutEffect"));
    EXPECT_FALSE(manager.QueryFXMaterial(""));
    EXPECT_FALSE(manager.QueryFXMaterial(nullptr));

    const RendererPtr fadeOut = manager.QueryFXMaterial("fadeOut");
    ASSERT_TRUE(fadeOut);
    EXPECT_NE(fadeOut->getParameterID("myTexture"), video::CMaterialRenderer::NO_PARAMETER);
    EXPECT_NE(fadeOut->getParameterID("alphaColor"), video::CMaterialRenderer::NO_PARAMETER);
    // The map and the caller share the renderer.
    EXPECT_EQ(manager.QueryFXMaterial("fadeOut").get(), fadeOut.get());

    // A second build keeps every name's first renderer.
    std::vector<const video::CMaterialRenderer*> first;
    for (const char* name : kAllNames)
        first.push_back(manager.QueryFXMaterial(name).get());
    manager.InitSpecialEffectMateiral();
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(manager.QueryFXMaterial(kAllNames[i]).get(), first[i]) << kAllNames[i];
    EXPECT_EQ(manager.GetSpecialEffectCount(), 5u);

    manager.Clear();
    EXPECT_EQ(manager.GetSpecialEffectCount(), 0u);
    EXPECT_FALSE(manager.QueryFXMaterial("fadeOut"));
    // What a caller holds outlives the map.
    EXPECT_NE(fadeOut->getParameterID("alphaColor"), video::CMaterialRenderer::NO_PARAMETER);
}

TEST(EffectManagerGl, OnGles1TheWaterEffectsAreLeftOutAndColoursAreArgb)
{
    Es1Screen screen;
    if (screen.context && screen.context->status() == testsupport::GlesContext::Status::NoDisplay) {
        if (testsupport::glRequired())
            FAIL() << "GL is required but no EGL display: " << screen.error;
        GTEST_SKIP() << screen.error;
    }
    ASSERT_TRUE(screen.ready) << screen.error;
    EffectManager manager(screen.device.get());
    manager.InitSpecialEffectMateiral();
    EXPECT_EQ(namesIn(manager), (std::vector<std::string>{"magmaFluidFX", "alphaTest", "fadeOut"}));
    // Without shaders FadeOutEffect's colour is its diffuse colour, 8-bit ARGB.
    expectMaterialColours(manager, video::ESPVT_COLOR);
}

TEST(EffectManagerGl, WithoutTheFileTheMapStaysEmptyAfterALine)
{
    REQUIRE_GAME_2D(screen);
    EffectManager manager(&screen.device());
    screen.log.clear();
    manager.InitSpecialEffectMateiral();
    EXPECT_EQ(manager.GetSpecialEffectCount(), 0u);
    const std::vector<std::string> lines = screen.log.texts();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "EffectManager::InitSpecialEffectMateiral: CustomEffect.bdae does not load"),
        lines.end())
        << testing::PrintToString(lines);
    // Nor does a manager without a device build anything.
    EffectManager headless(nullptr);
    headless.InitSpecialEffectMateiral();
    EXPECT_EQ(headless.GetSpecialEffectCount(), 0u);
}

TEST(EffectManagerGl, OnGles2MaterialColoursAreClampedFourFloats)
{
    REQUIRE_GAME_2D(screen);
    std::string error;
    ASSERT_TRUE(databuild::writeCustomEffects(screen.root(), error)) << error;
    EffectManager manager(&screen.device());
    manager.InitSpecialEffectMateiral();
    expectMaterialColours(manager, video::ESPVT_FLOAT4);
}

TEST(EffectManagerGl, TheCurrentProxyDrawsTheFrame)
{
    REQUIRE_GAME_2D(screen, 64, 64);
    EffectManager manager(&screen.device());
    video::IVideoDriver& driver = screen.driver();
    const auto frame = [&](int ms) {
        driver.setClearColor(video::SColor(255, 255, 255, 255));
        driver.clearBuffers(3);
        driver.beginScene();
        manager.update(ms);
        manager.render();
        driver.endScene();
        return screen.pixel(32, 32);
    };
    EXPECT_EQ(game2dtest::hex(frame(16)), "FFFFFFFF");
    // An instant fade to black covers the screen from the next frame on.
    manager.setScreenFadeIn(0);
    EXPECT_EQ(game2dtest::hex(frame(16)).substr(0, 6), "000000");
    // Half way through a fade from black: the white scene half dark.
    manager.popState();
    manager.setScreenFadeOut(1);
    // Blending darkens the alpha the screen keeps as well: only the colour counts.
    const std::uint32_t half = frame(500) | 0xFF;
    EXPECT_TRUE(game2dtest::near(half, 0x808080FF, 2)) << game2dtest::hex(half);
}

}  // namespace
