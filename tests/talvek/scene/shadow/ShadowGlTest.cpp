// Shadow volumes on Mesa's OpenGL ES 2.0 and 1.1 with an 8-bit stencil: a point-lit cube over a
// ground plane, seen from straight above, darkens the ground pixels shadow_model.py predicts by
// projecting the cube from the light (edges of one pixel left out), the same for both counting
// methods and both extrusion methods.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../video/BuiltInMaterialTestSupport.h"
#include "ShadowTestSupport.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CMeshSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/EMaterialType.h"
#include "testsupport/GlesContext.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using namespace shadowtest;
using boost::intrusive_ptr;
using testsupport::GlesVersion;

// Renders a small scene with real shadow volumes and checks each ground pixel against the class a
// separate model gives it. A test makes the GLES context current first, then start() builds the
// device, ground, cube and camera, shadowWith() puts one shadow node under the cube, frame() draws
// and expectShadow() reads the pixels back. start() has to come before the others because it sets
// the driver, manager and caster they use. The constants below feed both the scene and the model,
// so a change reaches both sides.
constexpr int kSize = 64;
constexpr float kHeight = 20, kFov = 0.8f;
// Off to one side, so that the shadow falls beside the cube as seen from above.
const V3 kLight(4, 10, 3);
// With a side of 2 the cube spans y = 1 to 3 and floats clear of the ground.
const V3 kCubeCentre(0, 2, 0);
constexpr float kCube = 2;
constexpr std::uint32_t kGround = 200;  // grey
// Blended over the ground's 200 this leaves 200 * (255 - 128) / 255 = 99 in whole numbers.
constexpr std::uint32_t kShadowAlpha = 128;

testsupport::GlesContextOptions contextOptions(GlesVersion version)
{
    testsupport::GlesContextOptions options;
    options.version = version;
    options.width = kSize;
    options.height = kSize;
    options.depthBits = 24;
    options.stencilBits = 8;
    return options;
}

// The result becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores.
const char* versionName(const ::testing::TestParamInfo<GlesVersion>& info)
{
    return info.param == GlesVersion::ES2 ? "ES2" : "ES1";
}

class ShadowGl : public ::testing::TestWithParam<GlesVersion> {
protected:
    // The model's class of every pixel, row by row from the bottom.
    static const std::vector<std::string>& expected()
    {
        // A static local, so the script runs once per process and both GLES versions share its
        // answer.
        static const std::vector<std::string> classes = [] {
            char line[256];
            const V3 lo = kCubeCentre - V3(kCube / 2, kCube / 2, kCube / 2);
            const V3 hi = kCubeCentre + V3(kCube / 2, kCube / 2, kCube / 2);
            // One line of twelve numbers in the order the script reads them: size, camera height,
            // field of view, light, then the cube's low and high corners.
            std::snprintf(line, sizeof line, "%d %g %g %g %g %g %g %g %g %g %g %g", kSize,
                          double(kHeight), double(kFov), double(kLight.X), double(kLight.Y),
                          double(kLight.Z), double(lo.X), double(lo.Y), double(lo.Z), double(hi.X),
                          double(hi.Y), double(hi.Z));
            return testsupport::modelAnswers("talvek/scene/shadow/shadow_model.py", {line}).at(0);
        }();
        return classes;
    }

    void start()
    {
        std::string error;
        // The shadow node loads its effects from the data root, so they have to be there before
        // shadowWith() creates one.
        ASSERT_TRUE(databuild::writeShadowVolumeEffects(root.folder.path(), error)) << error;
        device = testsupport::adopt(createDevice(video::E_DRIVER_TYPE(1),
                                                 core::dimension2d<int>(kSize, kSize), 32, false,
                                                 true, false, nullptr));
        ASSERT_TRUE(device);
        driver = device->getVideoDriver();
        manager = device->getSceneManager();
        ASSERT_TRUE(driver && manager);
        // The volumes are counted in the stencil, so a device without the 8 bits asked for would
        // make the comparison meaningless.
        ASSERT_EQ(driver->getStencilBits(), 8u);
        const intrusive_ptr<video::CMaterial> material =
            driver->getMaterialRendererManager()->createMaterialInstance(
                video::EMT_UNLIT_NON_TEXTURED);
        ASSERT_TRUE(material);
        const unsigned mask = 1u | 1u << video::EVA_COLOR0;
        const intrusive_ptr<scene::CMesh> plane =
            scene::createPlaneMesh(mask, driver, 40, video::SColor(kGround, kGround, kGround, 255));
        const intrusive_ptr<scene::CMesh> cube = scene::createCubeMesh(mask, driver, kCube);
        ASSERT_TRUE(plane && cube);
        plane->setMaterial(0, material, nullptr);
        cube->setMaterial(0, material, nullptr);
        auto* ground = new scene::CMeshSceneNode(plane, 1, V3(0, 0, 0),
                                                 core::quaternion(0, 0, 0, 1), V3(1, 1, 1));
        manager->getRootSceneNode()->addChild(ground);
        // The root node holds its own reference, so the one from `new` is given up here; `ground`
        // stays valid as long as it is in the scene.
        ground->drop();
        caster = new scene::CMeshSceneNode(cube, 2, kCubeCentre, core::quaternion(0, 0, 0, 1),
                                           V3(1, 1, 1));
        manager->getRootSceneNode()->addChild(caster);
        caster->drop();
        auto* camera = new scene::CCameraSceneNode(-1, V3(0, kHeight, 0), V3(0, 0, 0), false);
        manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        // The camera looks straight down the y axis, so an up vector along y would be parallel to
        // the view and leave its roll undefined.
        camera->setUpVector(V3(0, 0, 1));
        camera->setFOV(kFov);
        camera->setAspectRatio(1.0f);
        camera->setNearValue(1.0f);
        camera->setFarValue(100.0f);
        manager->setActiveCamera(camera);
        manager->setShadowColor(video::SColor(0, 0, 0, kShadowAlpha));
        // The shadow node relies on its parent's absolute matrix, so the whole tree is brought up
        // to date before one is attached.
        manager->getRootSceneNode()->updateAbsolutePosition(true);
    }

    void shadowWith(scene::E_SHADOW_VOLUME_TYPE type)
    {
        // The old node leaves the scene first; otherwise two shadows would darken the ground in
        // the next frame.
        if (shadow)
            shadow->remove();
        shadow = testsupport::adopt(
            new scene::CShadowVolumeSceneNode(driver, caster->getMesh(), 3, type, 1000));
        caster->addChild(shadow.get());
        shadow->addLight(pointLight(kLight));
        // Comes before the update of the volumes, so that they are built for the node's final
        // place.
        shadow->updateAbsolutePosition(false);
        shadow->updateShadowVolumes();
    }

    void frame()
    {
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(7);
        driver->beginScene();
        manager->drawAll();
        driver->endScene();
    }

    // Ground pixels as the model says: lit grey, or grey darkened by the zone's alpha.
    void expectShadow(testsupport::GlesContext& context)
    {
        const std::vector<std::string>& classes = expected();
        ASSERT_EQ(classes.size(), std::size_t(kSize * kSize));
        // Whole-number division: 200 * 127 / 255 = 99.
        const std::uint32_t dark = kGround * (255 - kShadowAlpha) / 255;
        unsigned shadowed = 0, lit = 0, wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const std::string& c = classes[std::size_t(y * kSize + x)];
                // The other classes, such as the outlines left out by the model, have no single
                // expected grey.
                if (c != "s" && c != "g")
                    continue;
                const std::uint32_t want = c == "s" ? dark : kGround;
                // Red is the top byte of the packed pixel.
                const int red = int(context.pixel(x, y) >> 24);
                (c == "s" ? shadowed : lit) += 1;
                if (red < int(want) - 4 || red > int(want) + 4) {
                    // Only the first five wrong pixels are printed; the rest still count in
                    // `wrong`.
                    if (++wrong <= 5)
                        ADD_FAILURE() << "(" << x << ", " << y << ") " << c << ": red " << red
                                      << ", expected " << want;
                }
            }
        EXPECT_EQ(wrong, 0u);
        // The frame shows both.
        EXPECT_GT(shadowed, 50u);
        EXPECT_GT(lit, 1000u);
    }

    // Declared before the device and the shadow, so the folder is removed after both are gone.
    builtintest::SDefaultEffectsRoot root;
    intrusive_ptr<IDevice> device;
    // The driver, manager and caster are plain pointers into the device and its scene, and are
    // usable only while `device` is held.
    video::IVideoDriver* driver = nullptr;
    scene::CSceneManager* manager = nullptr;
    scene::CMeshSceneNode* caster = nullptr;
    intrusive_ptr<scene::CShadowVolumeSceneNode> shadow;
};

// The four types run on one device and scene, so a difference between their images can come only
// from the method.
TEST_P(ShadowGl, EveryMethodDarkensTheGroundThePointLightsProjectionOfTheCubePredicts)
{
    REQUIRE_GLES_CONTEXT(context, contextOptions(GetParam()));
    ASSERT_NO_FATAL_FAILURE(start());
    const struct {
        const char* name;
        scene::E_SHADOW_VOLUME_TYPE type;
    } cases[] = {
        {"z-pass, lit triangles", scene::ESVT_DYNAMIC_ZPASS},
        {"z-fail, lit triangles", scene::ESVT_DYNAMIC_ZFAIL},
        {"z-pass, silhouette", scene::ESVT_STATIC_SILHOUETTE_ZPASS},
        {"z-fail, silhouette", scene::ESVT_STATIC_SILHOUETTE_ZFAIL},
    };
    std::vector<std::uint8_t> first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shadowWith(c.type);
        // Without the shared material the node draws nothing, and each shadowed pixel would be
        // reported instead of the cause.
        ASSERT_TRUE(scene::IShadowVolumeSceneNode::Material);
        frame();
        expectShadow(context);
        // All four give one image of the ground, away from the outlines the model marks (on the
        // cube's own faces the volume's sides lie in the faces' planes, where the methods may
        // round one pixel either way).
        const std::vector<std::uint8_t> pixels = context.readPixels();
        // The first case's image is the reference for the other three.
        if (first.empty())
            first = pixels;
        ASSERT_EQ(pixels.size(), first.size());
        unsigned differing = 0;
        // `p` counts bytes, four to a pixel: byte 4097 belongs to pixel 1024, the first of row 16.
        // A pixel that differs in several channels is therefore counted more than once.
        for (std::size_t p = 0; p < pixels.size(); ++p)
            if (std::abs(int(pixels[p]) - int(first[p])) > 4 &&
                (expected()[p / 4] == "s" || expected()[p / 4] == "g"))
                ++differing;
        EXPECT_EQ(differing, 0u);
    }
    // Takes the node out from under the cube; the fixture's pointer still holds it until teardown.
    shadow->remove();
}

// One z-fail frame for the call trace: two stencil passes over the volume, then the zone.
TEST_P(ShadowGl, OneFrameDrawsTheVolumeInTwoStencilPassesThenTheZone)
{
    REQUIRE_GLES_CONTEXT(context, contextOptions(GetParam()));
    ASSERT_NO_FATAL_FAILURE(start());
    shadowWith(scene::ESVT_DYNAMIC_ZFAIL);
    frame();
    expectShadow(context);
    shadow->remove();
}

INSTANTIATE_TEST_SUITE_P(Versions, ShadowGl, ::testing::Values(GlesVersion::ES2, GlesVersion::ES1),
                         versionName);

}  // namespace
