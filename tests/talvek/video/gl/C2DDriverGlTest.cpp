// The built-in material types and the 2D driver on Mesa's OpenGL ES 2.0 and 1.1 through a real
// device: the default effects written by the kit build on each driver, and what the 2D driver
// draws reads back in place (images from ImageMagick PNGs, mirrored, clipped, tinted and with
// their alpha; rectangle corners; lines and polygons; the index form's advance). Every draw goes
// through the static forms, which reach the device's 2D driver.
#include <gtest/gtest.h>

#include <string>

#include "../BuiltInMaterialTestSupport.h"
#include "talvek/video/C2DDriver.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/EDriverType.h"
#include "talvek/video/ITexture.h"
#include "testsupport/GlesContext.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using testsupport::GlesVersion;
using video::C2DDriver;
using video::SColor;
using Rect = C2DDriver::Rect;
using Position = C2DDriver::Position;

constexpr int kSize = 64;
constexpr std::uint32_t kBlack = 0x000000FFu;

const char* versionName(const ::testing::TestParamInfo<GlesVersion>& info)
{
    return info.param == GlesVersion::ES2 ? "ES2" : "ES1";
}

testsupport::GlesContextOptions contextOptions(GlesVersion version)
{
    testsupport::GlesContextOptions options;
    options.version = version;
    options.width = kSize;
    options.height = kSize;
    return options;
}

std::string hex(std::uint32_t value)
{
    return testsupport::hexOf(value);
}

class TwoDGl : public ::testing::TestWithParam<GlesVersion> {
protected:
    // The device for the context, with the default effects and the test image in its data root:
    // a 16 x 8 picture of four 8 x 4 blocks, red and blue on top, green and half-transparent
    // white below.
    void start(testsupport::GlesContext& context)
    {
        const std::string png = root.folder.file("blocks.png");
        const std::string command =
            "convert -size 16x8 xc:'#ff0000' -fill '#0000ff' -draw 'rectangle 8,0 15,3' "
            "-fill '#00ff00' -draw 'rectangle 0,4 7,7' \\( -size 8x4 xc:'#ffffff80' \\) "
            "-geometry +8+4 -compose copy -composite PNG32:" +
            testsupport::shellQuote(png);
        ASSERT_EQ(testsupport::runCommand(command), 0) << command;
        device = testsupport::adopt(createDevice(video::E_DRIVER_TYPE(1),
                                                 core::dimension2d<int>(kSize, kSize), 16, false,
                                                 false, false, nullptr));
        ASSERT_TRUE(device);
        driver = device->getVideoDriver();
        ASSERT_TRUE(driver);
        EXPECT_EQ(driver->getDriverType(),
                  GetParam() == GlesVersion::ES2 ? video::EDT_OGLES2 : video::EDT_OGLES1);
        texture = driver->getTextureManager()->getTexture("blocks.png");
        ASSERT_TRUE(texture);
        ASSERT_EQ(texture->getOriginalSize(), core::dimension2d<int>(16, 8));
        this->context = &context;
    }

    // Clears to black, runs the draws between the 2D scene calls and reads back.
    template <class Draw> void frame(Draw draw)
    {
        driver->setClearColor(SColor(0, 0, 0, 255));
        driver->clearBuffers(3);
        driver->beginScene();
        driver->beginScene2D();
        draw();
        driver->endScene2D();
        driver->endScene();
    }

    // The pixel at screen (x, y), y down, as 0xRRGGBBAA.
    std::uint32_t at(int x, int y) const { return context->pixel(x, kSize - 1 - y); }

    void expectPixel(int x, int y, std::uint32_t expected, int tolerance = 3) const
    {
        const std::uint32_t actual = at(x, y);
        EXPECT_TRUE(testsupport::pixelsNear(actual, expected, tolerance))
            << "(" << x << ", " << y << "): " << hex(actual) << ", expected " << hex(expected);
    }

    builtintest::SDefaultEffectsRoot root;
    boost::intrusive_ptr<IDevice> device;
    video::IVideoDriver* driver = nullptr;
    boost::intrusive_ptr<video::ITexture> texture;
    testsupport::GlesContext* context = nullptr;
};

#define START(context)                                                                             \
    REQUIRE_GLES_CONTEXT(context, contextOptions(GetParam()));                                     \
    ASSERT_NO_FATAL_FAILURE(start(context))

TEST_P(TwoDGl, BuiltInTypesBuildFromTheDefaultEffects)
{
    REQUIRE_GLES_CONTEXT(context, contextOptions(GetParam()));
    testsupport::LogCapture log;
    const auto device = testsupport::adopt(createDevice(video::E_DRIVER_TYPE(1),
                                                        core::dimension2d<int>(kSize, kSize), 16,
                                                        false, false, false, nullptr));
    ASSERT_TRUE(device);
    builtintest::expectBuiltInTypes(*device, log);
    // Every textured type samples the texture parameter the 2D driver looks for.
    video::CMaterialRendererManager& renderers =
        *device->getVideoDriver()->getMaterialRendererManager();
    for (unsigned type = video::EMT_UNLIT_TEXTURED_BLEND; type < video::EMT_COUNT; ++type) {
        SCOPED_TRACE(video::builtInMaterialTypeNames[type]);
        const std::uint16_t id = renderers.createMaterialRenderer(type);
        ASSERT_NE(id, builtintest::NONE);
        EXPECT_NE(renderers.getRenderer(id)->getParameterID(video::ESPT_TEXTURE, 0),
                  video::CMaterialRenderer::NO_PARAMETER);
    }
}

TEST_P(TwoDGl, ImagesReadBackInPlace)
{
    START(context);
    const std::uint32_t red = 0xFF0000FFu, blue = 0x0000FFFFu, green = 0x00FF00FFu;
    // Half-transparent white drawn without its alpha: opaque white.
    const std::uint32_t white = 0xFFFFFFFFu;
    frame([&] { C2DDriver::draw2DImage(driver, texture.get(), Position(8, 8)); });
    expectPixel(11, 9, red);
    expectPixel(19, 9, blue);
    expectPixel(11, 14, green);
    expectPixel(19, 14, white);
    // Outside: the clear colour.
    expectPixel(6, 10, kBlack);
    expectPixel(26, 10, kBlack);
    expectPixel(12, 18, kBlack);

    // Mirrored in x: blue on the left.
    frame([&] {
        C2DDriver::draw2DImage(driver, texture.get(), Position(8, 8), Rect(16, 0, 0, 8), nullptr,
                               SColor(255, 255, 255, 255), false);
    });
    expectPixel(11, 9, blue);
    expectPixel(19, 9, red);
    expectPixel(11, 14, white);
    expectPixel(19, 14, green);
    expectPixel(26, 10, kBlack);
}

TEST_P(TwoDGl, ClipColourAndTextureAlpha)
{
    START(context);
    const Rect clip(12, 0, 20, 64);
    frame([&] {
        C2DDriver::draw2DImage(driver, texture.get(), Position(8, 8), Rect(0, 0, 16, 8), &clip,
                               SColor(255, 255, 255, 255), false);
    });
    expectPixel(9, 9, kBlack);
    expectPixel(13, 9, 0xFF0000FFu);
    expectPixel(18, 9, 0x0000FFFFu);
    expectPixel(22, 9, kBlack);

    // The colour multiplies the texture.
    frame([&] {
        C2DDriver::draw2DImage(driver, texture.get(), Position(8, 8), Rect(0, 0, 16, 8), nullptr,
                               SColor(255, 0, 255, 255), false);
    });
    expectPixel(11, 9, 0xFF0000FFu);
    expectPixel(11, 14, kBlack);
    expectPixel(19, 14, 0xFF00FFFFu);

    // With the texture's alpha the half-transparent block blends over black; the vertex alpha
    // blends in both materials.
    frame([&] {
        C2DDriver::draw2DImage(driver, texture.get(), Position(8, 8), Rect(0, 0, 16, 8), nullptr,
                               SColor(255, 255, 255, 255), true);
        C2DDriver::draw2DImage(driver, texture.get(), Position(8, 24), Rect(0, 0, 16, 8), nullptr,
                               SColor(255, 255, 255, 128), false);
    });
    // The colour buffer's alpha blends as well: a * a + (1 - a) = 0.75 for half alpha.
    expectPixel(11, 9, 0xFF0000FFu);
    expectPixel(19, 14, 0x808080BFu, 4);
    expectPixel(11, 25, 0x800000BFu, 4);
    expectPixel(19, 30, 0x808080BFu, 4);
}

TEST_P(TwoDGl, RectangleCornersInTheirPlaces)
{
    START(context);
    const SColor first(255, 0, 0, 255), second(0, 255, 0, 255), third(0, 0, 255, 255),
        fourth(255, 255, 255, 255);
    frame([&] {
        C2DDriver::draw2DRectangle(driver, Rect(0, 0, 64, 64), first, second, third, fourth,
                                   nullptr);
    });
    // One pixel in from each corner the colour is within a few percent of the corner's.
    expectPixel(0, 0, 0xFF0000FFu, 12);
    expectPixel(0, 63, 0x00FF00FFu, 12);
    expectPixel(63, 0, 0x0000FFFFu, 12);
    expectPixel(63, 63, 0xFFFFFFFFu, 12);

    // One colour, clipped.
    const Rect clip(0, 0, 32, 64);
    frame([&] {
        C2DDriver::draw2DRectangle(driver, SColor(0, 0, 255, 255), Rect(8, 8, 48, 16), &clip);
    });
    expectPixel(10, 10, 0x0000FFFFu);
    expectPixel(30, 10, 0x0000FFFFu);
    expectPixel(40, 10, kBlack);
    expectPixel(10, 20, kBlack);
}

TEST_P(TwoDGl, LinesAndPolygonsHitTheirPoints)
{
    START(context);
    const SColor green(0, 255, 0, 255);
    frame([&] {
        // Lines draw with the current material: the untextured one.
        C2DDriver::set2DTexture(driver, nullptr, false);
        C2DDriver::draw2DPolygon(driver, Position(32, 32), 20.0f, green, 4);
        C2DDriver::draw2DLine(driver, Position(4, 4), Position(60, 4), green);
    });
    // A lit pixel within one of each point.
    auto litNear = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (testsupport::pixelsNear(at(x + dx, y + dy), 0x00FF00FFu, 8))
                    return true;
        return false;
    };
    const Position points[] = {Position(32, 52), Position(52, 32), Position(32, 12),
                               Position(22, 42), Position(42, 22), Position(32, 4),
                               Position(10, 4),  Position(55, 4)};
    for (const Position& p : points)
        EXPECT_TRUE(litNear(p.X, p.Y)) << p.X << ", " << p.Y;
    expectPixel(32, 32, kBlack);
    expectPixel(40, 40, kBlack);
}

TEST_P(TwoDGl, TheIndexFormAdvances)
{
    START(context);
    const Rect rects[] = {Rect(0, 0, 8, 4), Rect(8, 0, 16, 4), Rect(0, 4, 4, 8)};
    const int indices[] = {2, 0, 7, 1};
    frame([&] {
        C2DDriver::draw2DImage(driver, texture.get(), Position(10, 10), rects, 3, indices, 4, 2,
                               nullptr, SColor(255, 255, 255, 255), false);
    });
    // Green 10..14, a gap, red 16..24, a gap, blue 26..34 (the skipped index moves nothing).
    expectPixel(12, 12, 0x00FF00FFu);
    expectPixel(15, 12, kBlack);
    expectPixel(20, 12, 0xFF0000FFu);
    expectPixel(25, 12, kBlack);
    expectPixel(30, 12, 0x0000FFFFu);
    expectPixel(36, 12, kBlack);
}

// How a built-in type combines the source colour S (vertex colour x texture x material colour)
// of alpha a with the colour B below.
enum class EBlend { None, Alpha, Additive, Filter };

struct STypeCase {
    video::E_MATERIAL_TYPE Type;
    EBlend Blend;
    bool Textured;
    bool TextureAlpha;
    bool Depth;
    bool Culling;
};

TEST_P(TwoDGl, EachBuiltInTypeDrawsAsItsNameSays)
{
    START(context);
    ASSERT_EQ(testsupport::runCommand("convert -size 1x1 xc:white PNG24:" +
                                      testsupport::shellQuote(root.folder.file("white.png"))),
              0);
    const boost::intrusive_ptr<video::ITexture> white =
        driver->getTextureManager()->getTexture("white.png");
    ASSERT_TRUE(white);
    const STypeCase cases[] = {
        {video::EMT_UNLIT_NON_TEXTURED, EBlend::None, false, false, true, true},
        {video::EMT_UNLIT_NON_TEXTURED_BLEND, EBlend::Alpha, false, false, true, true},
        {video::EMT_UNLIT_NON_TEXTURED_BLEND_MATERIAL_COLOR, EBlend::Alpha, false, false, true,
         true},
        {video::EMT_UNLIT_NON_TEXTURED_NO_DEPTH, EBlend::None, false, false, false, true},
        {video::EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH, EBlend::Alpha, false, false, false, true},
        {video::EMT_UNLIT_TEXTURED_BLEND, EBlend::Alpha, true, false, true, true},
        {video::EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH, EBlend::Alpha, true, false, false, true},
        {video::EMT_UNLIT_TEXTURED_ADDITIVE_BLEND_NO_DEPTH_NO_CULLING, EBlend::Additive, true, true,
         false, false},
        {video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING, EBlend::Alpha, true, true, true,
         false},
        {video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH, EBlend::Alpha, true,
         true, false, false},
        {video::EMT_UNLIT_TEXTURED_NO_DEPTH, EBlend::None, true, false, false, true},
        {video::EMT_UNLIT_TEXTURED_BLEND_COLOR_FILTER, EBlend::Filter, true, true, true, true},
        {video::EMT_UNLIT_MULTI_TEXTURED_BLEND, EBlend::Alpha, true, true, true, true},
    };
    video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    // Vertex colour (in 0..1), the colour below, and the texels of the red and the
    // half-transparent white block, and under them with the picture mirrored in x, the blue and
    // the green one.
    const float vertex[4] = {1.0f, 0.5f, 1.0f, 0.75f};
    const float below[3] = {0.25f, 0.25f, 0.25f};
    struct STexel {
        int X, Y;
        float Color[4];
        float Mirrored[4];
    } const texels[] = {{11, 9, {1, 0, 0, 1}, {0, 0, 1, 1}},
                        {19, 14, {1, 1, 1, 128.0f / 255.0f}, {0, 1, 0, 1}}};
    for (const STypeCase& c : cases) {
        SCOPED_TRACE(video::builtInMaterialTypeNames[c.Type]);
        const boost::intrusive_ptr<video::CMaterial> material =
            renderers.createMaterialInstance(c.Type);
        ASSERT_TRUE(material);
        const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
        // The first texture is the picture, a second one plain white.
        unsigned unit = 0;
        for (std::uint16_t id = renderer.getParameterID(video::ESPT_TEXTURE);
             id != video::CMaterialRenderer::NO_PARAMETER;
             id = renderer.getParameterID(video::ESPT_TEXTURE, std::uint16_t(id + 1)), ++unit)
            ASSERT_TRUE(material->setParameter(id, 0, unit == 0 ? texture : white));
        EXPECT_EQ(unit,
                  c.Textured ? (c.Type == video::EMT_UNLIT_MULTI_TEXTURED_BLEND ? 2u : 1u) : 0u);
        // Only the programmable profile applies a material colour without a texture: the
        // fixed-function texture environments, which could, are off for units without one.
        const bool materialColor = c.Type == video::EMT_UNLIT_NON_TEXTURED_BLEND_MATERIAL_COLOR &&
                                   GetParam() == GlesVersion::ES2;
        if (materialColor) {
            const std::uint16_t id = renderer.getParameterID(video::ESPT_DIFFUSE_COLOR);
            ASSERT_NE(id, video::CMaterialRenderer::NO_PARAMETER);
            ASSERT_TRUE(material->setParameterCvt(id, 0, SColor(255, 0, 0, 255)));
        }
        // The colour the type gives over one texel, from the blend rules.
        const auto blended = [&](const float* texel) {
            float source[4];
            for (int k = 0; k < 4; ++k)
                source[k] = vertex[k] * (c.Textured && (k < 3 || c.TextureAlpha) ? texel[k] : 1.0f);
            if (materialColor)
                source[1] = source[2] = 0.0f;
            std::uint32_t expected = 0xFF;
            for (int k = 0; k < 3; ++k) {
                const float a = source[3];
                const float mixed = c.Blend == EBlend::None ? source[k]
                                    : c.Blend == EBlend::Alpha
                                        ? source[k] * a + below[k] * (1.0f - a)
                                    : c.Blend == EBlend::Additive ? source[k] * a + below[k]
                                                                  : source[k] * below[k];
                const float clamped = mixed > 1.0f ? 1.0f : mixed;
                expected |= std::uint32_t(clamped * 255.0f + 0.5f) << (24 - 8 * k);
            }
            return expected;
        };
        // Over a depth buffer cleared to the far plane, then to the near plane (0), where the 2D
        // quads (at depth 0.5) pass only without the depth test; then mirrored in x, which turns
        // the quad's back to the viewer.
        struct SDraw {
            float Depth;
            bool Mirrored;
        } const draws[] = {{1.0f, false}, {0.0f, false}, {1.0f, true}};
        for (const SDraw& d : draws) {
            frame([&] {
                driver->setClearColor(SColor(64, 64, 64, 255));
                driver->setClearDepth(d.Depth);
                driver->clearBuffers(3);
                driver->setMaterial(material, material->getTechnique(), nullptr);
                const SColor corner(255, 128, 255, 191);
                const SColor corners[4] = {corner, corner, corner, corner};
                driver->draw2DRectangle(d.Mirrored ? Rect(24, 8, 8, 16) : Rect(8, 8, 24, 16),
                                        core::rect<float>(0, 0, 16, 8), corners, nullptr);
            });
            const bool hidden = (d.Depth == 0.0f && c.Depth) || (d.Mirrored && c.Culling);
            for (const STexel& texel : texels) {
                const std::uint32_t expected =
                    hidden ? 0x404040FFu : blended(d.Mirrored ? texel.Mirrored : texel.Color);
                // The colour buffer's own alpha is not compared.
                const std::uint32_t actual = at(texel.X, texel.Y) | 0xFF;
                EXPECT_TRUE(testsupport::pixelsNear(actual, expected, 4))
                    << "(" << texel.X << ", " << texel.Y << ") over depth " << d.Depth
                    << (d.Mirrored ? ", mirrored: " : ": ") << hex(actual) << ", expected "
                    << hex(expected);
            }
        }
    }
    driver->setClearDepth(1.0f);
}

INSTANTIATE_TEST_SUITE_P(Gles, TwoDGl, ::testing::Values(GlesVersion::ES2, GlesVersion::ES1),
                         versionName);

}  // namespace
