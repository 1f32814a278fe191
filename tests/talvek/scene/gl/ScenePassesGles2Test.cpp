// The scene manager's render passes through the OpenGL ES 2.0 driver, read back from the pbuffer:
// the sky box drawn after the solid pass stays behind it at the far end of the depth range, the
// transparent pass blends over both once the range is back, and the shadow pass writes no colour.
#include <gtest/gtest.h>

#include "SceneGlTestSupport.h"
#include "talvek/scene/IShadowVolumeSceneNode.h"

namespace scenegltest {
namespace {

using video::SColor;

const SColor kRed(255, 0, 0, 255);
const SColor kBlue(0, 0, 255, 255);
const SColor kHalfGreen(0, 255, 0, 128);
const SColor kWhite(255, 255, 255, 255);

// Sky box: the whole screen, nearer than everything by its own depth. Solid: the left half.
// Blend: a band across the middle, nearer than the solid. Shadow: the whole screen, nearest,
// writing no depth.
class ScenePassesOnGles2 : public ::testing::Test {
protected:
    struct SScene {
        explicit SScene(video::COpenGLES2Driver& driver)
            : Sky(driver, -1, -1, 1, 1, -0.9f), Solid(driver, -1, -1, 0, 1, 0.5f),
              Band(driver, -0.5f, -0.5f, 0.5f, 0.5f, 0.0f), Shadow(driver, -1, -1, 1, 1, -0.95f),
              SkyMaterial(colorMaterial(driver, "sky", CLIP_SPACE_VERTEX, kBlue)),
              SolidMaterial(colorMaterial(driver, "solid", CLIP_SPACE_VERTEX, kRed)),
              BlendMaterial(
                  colorMaterial(driver, "blend", CLIP_SPACE_VERTEX, kHalfGreen, alphaBlending())),
              ShadowMaterial(
                  colorMaterial(driver, "shadow", CLIP_SPACE_VERTEX, kWhite, noDepthWrite())),
              Manager(makeSceneManager(driver))
        {
        }

        static video::detail::renderpass::SRenderState noDepthWrite()
        {
            video::detail::renderpass::SRenderState state;
            state.setDepthMask(false);
            return state;
        }

        bool ready() const
        {
            return SkyMaterial && SolidMaterial && BlendMaterial && ShadowMaterial && Manager;
        }

        // Registered in the reverse of the drawing order; the automatic pass sorts solid from
        // blending by the material.
        void addNodes()
        {
            addRectNode(*Manager, Log, "blend", scene::ESNRP_AUTOMATIC, BlendMaterial, Band);
            addRectNode(*Manager, Log, "shadow", scene::ESNRP_SHADOW, ShadowMaterial, Shadow);
            addRectNode(*Manager, Log, "sky", scene::ESNRP_SKY_BOX, SkyMaterial, Sky);
            addRectNode(*Manager, Log, "solid", scene::ESNRP_AUTOMATIC, SolidMaterial, Solid);
        }

        CClipRect Sky, Solid, Band, Shadow;
        intrusive_ptr<video::CMaterial> SkyMaterial, SolidMaterial, BlendMaterial, ShadowMaterial;
        intrusive_ptr<scene::CSceneManager> Manager;
        CallLog Log;
    };

    static void drawFrame(video::COpenGLES2Driver& driver, scene::CSceneManager& manager)
    {
        driver.setClearColor(video::SColor(0, 0, 0, 255));
        driver.clearBuffers(3);
        manager.drawAll();
    }
};

TEST_F(ScenePassesOnGles2, TheSolidHidesTheSkyBoxAndTheBlendCoversBoth)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    SScene scene(*driver);
    ASSERT_TRUE(scene.ready());
    scene.addNodes();
    drawFrame(*driver, *scene.Manager);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(scene.Log, (CallLog{"solid", "sky", "shadow", "blend"}));

    // 0xRRGGBBAA; half green over red gives (0.5, 0.5, 0) and alpha 0.5 * 0.5 + 1 * 0.5.
    const struct {
        const char* where;
        int x, y;
        std::uint32_t expected;
    } pixels[] = {
        {"solid alone", 100, 240, 0xFF0000FF},
        {"sky box alone", 700, 240, 0x0000FFFF},
        {"sky box below the band", 700, 60, 0x0000FFFF},
        {"solid below the band", 100, 60, 0xFF0000FF},
        {"band over the solid", 300, 240, 0x808000C0},
        {"band over the sky box", 500, 240, 0x008080C0},
    };
    for (const auto& p : pixels)
        EXPECT_TRUE(gles2test::near(context.pixel(p.x, p.y), p.expected, 2))
            << p.where << ": 0x" << std::hex << context.pixel(p.x, p.y);

    // The lists are emptied and reused and every state put back: the next frame is the same.
    const std::vector<std::uint8_t> first = context.readPixels();
    scene.Log.clear();
    drawFrame(*driver, *scene.Manager);
    EXPECT_EQ(scene.Log, (CallLog{"solid", "sky", "shadow", "blend"}));
    EXPECT_TRUE(context.readPixels() == first);
}

TEST_F(ScenePassesOnGles2, TheDepthRangeAndColourMaskAreBackAfterTheFrame)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    SScene scene(*driver);
    ASSERT_TRUE(scene.ready());
    scene.addNodes();
    driver->setDepthRange(0.125f, 0.875f);
    drawFrame(*driver, *scene.Manager);
    GLfloat range[2] = {0, 0};
    gl().glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0.125f);
    EXPECT_EQ(range[1], 0.875f);
    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    gl().glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0] & mask[1] & mask[2] & mask[3], GL_TRUE);
}

}  // namespace
}  // namespace scenegltest
