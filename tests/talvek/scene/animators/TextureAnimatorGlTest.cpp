// The texture animator on Mesa's OpenGL ES 2.0 and 1.1 through a real device: a plane mesh node
// of the built-in unlit textured material, its frames one-colour pictures made by ImageMagick,
// shows frame after frame as the scene's time goes on, then the last, or from the start again
// when it loops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../video/BuiltInMaterialTestSupport.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CMeshSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/CSceneNodeAnimatorTexture.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/EDriverType.h"
#include "talvek/video/ITexture.h"
#include "testsupport/GlesContext.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using testsupport::GlesVersion;
using V3 = core::vector3d<float>;
using Textures = scene::CSceneNodeAnimatorTexture::Textures;

constexpr int kSize = 32;
// Red, green, blue and white frames, as 0xRRGGBBAA.
const std::uint32_t kFrames[] = {0xD02010FFu, 0x20C040FFu, 0x3040E0FFu, 0xF0F0F0FFu};

// Shifts the top three bytes of 0xRRGGBBAA down to decimal channels and drops alpha: 0xD02010FF
// gives rgb(208,32,16). The shift binds tighter than the mask, so no brackets are needed.
std::string rgb(std::uint32_t colour)
{
    return "rgb(" + std::to_string(colour >> 24) + "," + std::to_string(colour >> 16 & 0xFF) + "," +
           std::to_string(colour >> 8 & 0xFF) + ")";
}

testsupport::GlesContextOptions contextOptions(GlesVersion version)
{
    testsupport::GlesContextOptions options;
    options.version = version;
    options.width = kSize;
    options.height = kSize;
    return options;
}

class TextureAnimatorGl : public ::testing::TestWithParam<GlesVersion> {
protected:
    // Needs the GLES context made first. Its ASSERT macros return from start() alone, so the
    // caller wraps it in ASSERT_NO_FATAL_FAILURE; otherwise the test would go on with null
    // pointers.
    void start()
    {
        // The pictures must lie in the folder before the textures are asked for by bare file name.
        // One flat colour each means that filtering and texture coordinates cannot change the
        // pixel read back.
        for (unsigned i = 0; i < 4; ++i) {
            const std::string png = root.folder.file("frame" + std::to_string(i) + ".png");
            const std::string command = "convert -size 8x8 xc:'" + rgb(kFrames[i]) +
                                        "' PNG24:" + testsupport::shellQuote(png);
            ASSERT_EQ(testsupport::runCommand(command), 0) << command;
        }
        device = testsupport::adopt(createDevice(video::E_DRIVER_TYPE(1),
                                                 core::dimension2d<int>(kSize, kSize), 16, false,
                                                 false, false, nullptr));
        ASSERT_TRUE(device);
        driver = device->getVideoDriver();
        manager = device->getSceneManager();
        ASSERT_TRUE(driver && manager);
        for (unsigned i = 0; i < 4; ++i) {
            const std::string name = "frame" + std::to_string(i) + ".png";
            frames.push_back(driver->getTextureManager()->getTexture(name.c_str()));
            ASSERT_TRUE(frames.back()) << name;
        }
        // The camera looks straight down the Y axis, so its up vector must not be parallel to Y; Z
        // is used.
        auto* camera = new scene::CCameraSceneNode(-1, V3(0, 40, 0), V3(0, 0, 0), false);
        camera->setUpVector(V3(0, 0, 1));
        manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        manager->setActiveCamera(camera);

        // A plane filling the view in the first frame's colour.
        video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
        material = renderers->createMaterialInstance(video::EMT_UNLIT_TEXTURED_NO_DEPTH);
        ASSERT_TRUE(material);
        const auto* renderer = material->getMaterialRenderer().get();
        // A renderer may have no diffuse colour parameter, hence the test for NO_PARAMETER. White
        // leaves the texture's colour unchanged where the two are multiplied.
        const std::uint16_t diffuse = renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0);
        if (diffuse != video::CMaterialRenderer::NO_PARAMETER)
            material->setParameterCvt(diffuse, 0, video::SColor(255, 255, 255, 255));
        const auto mesh =
            scene::createPlaneMesh(0x60003, driver, 400, video::SColor(255, 255, 255, 255));
        ASSERT_TRUE(mesh);
        mesh->setMaterial(0, material, nullptr);
        node = new scene::CMeshSceneNode(mesh, -1, V3(0, 0, 0), core::quaternion(), V3(1, 1, 1));
        manager->getRootSceneNode()->addChild(node);
        node->drop();
    }

    // Advances the scene by `step` ms, draws a frame and gives the centre pixel.
    std::uint32_t frameAfter(float step, testsupport::GlesContext& context)
    {
        // The update comes before the drawing, so the animator has set the texture for the new
        // time when the plane is drawn.
        manager->update(step, false);
        // Black is none of the frame colours, so a plane that is not drawn fails the comparison.
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(3);
        driver->beginScene();
        manager->drawAll();
        driver->endScene();
        return context.pixel(kSize / 2, kSize / 2);
    }

    // Members are destroyed in reverse order: the textures and the material go before the device,
    // and the folder goes last.
    builtintest::SDefaultEffectsRoot root;
    intrusive_ptr<IDevice> device;
    video::IVideoDriver* driver = nullptr;
    scene::CSceneManager* manager = nullptr;
    intrusive_ptr<video::CMaterial> material;
    scene::ISceneNode* node = nullptr;
    Textures frames;
};

TEST_P(TextureAnimatorGl, TheNodeShowsTheFramesInTurn)
{
    REQUIRE_GLES_CONTEXT(context, contextOptions(GetParam()));
    ASSERT_NO_FATAL_FAILURE(start());
    const Textures three(frames.begin(), frames.begin() + 3);
    // With 100 ms a frame, the first row reaches 0, 99, 100, 250, 300 and 1300 ms: frame 1 begins
    // at exactly 100, and frame 2 stays from 250 on. The looping row reaches 0, 120, 220, 300 and
    // 450 ms after its start; 300 is a full round of three frames and shows frame 0, 450 is 150
    // into the second round and shows frame 1.
    const struct {
        bool loop;
        // Scene time steps and the frame each shows.
        std::vector<std::pair<float, unsigned>> steps;
    } rows[] = {
        {false, {{0, 0}, {99, 0}, {1, 1}, {150, 2}, {50, 2}, {1000, 2}}},
        {true, {{0, 0}, {120, 1}, {100, 2}, {80, 0}, {150, 1}}},
    };
    // The scene's clock is not reset between rows, so this sum follows it and gives the second
    // animator its start time, 1300.
    float time = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.loop ? "loop" : "once");
        auto* animator =
            new scene::CSceneNodeAnimatorTexture(three, 100, row.loop, static_cast<unsigned>(time));
        node->addAnimator(animator);
        animator->drop();
        for (const auto& step : row.steps) {
            time += step.first;
            const std::uint32_t pixel = frameAfter(step.first, context);
            EXPECT_TRUE(testsupport::pixelsNear(pixel, kFrames[step.second], 4))
                << "at " << time << ": " << testsupport::hexOf(pixel) << ", frame " << step.second;
        }
        // Leaves the next animator as the node's sole one; the old one would go on setting
        // textures too.
        node->removeAnimators();
    }
    // A frame time of 0 shows the last texture at once.
    auto* still = new scene::CSceneNodeAnimatorTexture(frames, 0, true, 0);
    // The start time 0 lies 1750 ms back by now. All four textures are passed, so the expected
    // last one is white, which neither row above could show.
    node->addAnimator(still);
    still->drop();
    EXPECT_TRUE(testsupport::pixelsNear(frameAfter(10, context), kFrames[3], 4));
}

const char* versionName(const ::testing::TestParamInfo<GlesVersion>& info)
{
    return info.param == GlesVersion::ES2 ? "ES2" : "ES1";
}

INSTANTIATE_TEST_SUITE_P(Versions, TextureAnimatorGl,
                         ::testing::Values(GlesVersion::ES2, GlesVersion::ES1), versionName);

}  // namespace
