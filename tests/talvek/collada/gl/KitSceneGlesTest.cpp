// The kit's scene (`databuild scene`) built by constructScene from its ZIP and drawn by the scene
// manager on Mesa: the float document through the OpenGL ES 2.0 driver, the quantized one through
// the OpenGL ES 1.1 driver. The frame covers the pixels kit_scene_model.py (numpy over the records
// as the kit's reader reads them) predicts, and the face of the cube the model lights most is the
// brightest one, before and after the file's light node moves to the other side. Played by the
// scene's own animator, which the scene manager's frames advance, the skinned arm and the
// morphing pane cover what the model's skinning and blend predict at each time.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../scene/gl/SceneGlTestSupport.h"
#include "../../video/gles1/Gles1TestSupport.h"
#include "../ColladaTestSupport.h"
#include "databuild/KitScene.h"
#include "talvek/collada/CCameraSceneNode.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/scene/CSceneManager.h"

namespace colladatest {
namespace {

using boost::intrusive_ptr;

constexpr int kWidth = 800, kHeight = 480;
constexpr std::uint32_t kBackground = 0x000000FF;  // black, as the frame reads back

struct SFace {
    std::string Name;
    float Diffuse = 0;
    int X[2] = {0, 0}, Y[2] = {0, 0};
};

struct SPrediction {
    std::vector<std::uint8_t> Mask;
    std::vector<SFace> Faces;
};

SPrediction predict(const std::string& document, int timeMs = 0)
{
    const testsupport::TempDir out;
    const std::string script =
        testsupport::testSourceDir() + "/talvek/collada/gl/kit_scene_model.py";
    EXPECT_EQ(testsupport::runCommand(
                  std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + " " +
                  testsupport::shellQuote(DATABUILD_READER) + " " +
                  testsupport::shellQuote(document) + " " + std::to_string(kWidth) + " " +
                  std::to_string(kHeight) + " " + testsupport::shellQuote(out.path()) + " " +
                  std::to_string(timeMs)),
              0)
        << "the reference model kit_scene_model.py failed";
    SPrediction p;
    const std::string mask = testsupport::readFile(out.file("coverage.mask"));
    p.Mask.assign(mask.begin(), mask.end());
    std::istringstream cases(testsupport::readFile(out.file("cases.txt")));
    std::string kind;
    for (SFace f; cases >> kind >> f.Name >> f.Diffuse >> f.X[0] >> f.Y[0] >> f.X[1] >> f.Y[1];)
        p.Faces.push_back(f);
    return p;
}

class KitSceneOnGles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(databuild::writeKitScene(data.path(), error)) << error;
        // Only the archive's members are left for the engine; the model reads these copies.
        ASSERT_EQ(testsupport::runCommand("cd " + testsupport::shellQuote(data.path()) +
                                          " && mkdir model && mv *.bdae model/"),
                  0);
    }

    // The document with the light node moved before the cube's +z face, written beside the
    // archive under the name.
    std::string writeMovedLight(const char* name, bool quantized)
    {
        databuild::KitScenePlacement placement;
        placement.light = {0.5f, 0.5f, 5.0f};
        data.write(name, databuild::kitScene(placement, quantized));
        return data.path() + "/" + name;
    }

    // Frames of the scene of the file as the device's scene manager draws them, the root's camera
    // active, one at each animation time: the first frame starts the scene's animator (its clip
    // at 0 ms, which the times start from), each next one moves the device time on by the
    // difference. The root goes with the last frame.
    std::vector<std::vector<std::uint8_t>> drawScene(const testsupport::GlesContext& context,
                                                     CDataRootDevice& device, const char* file,
                                                     const std::vector<int>& timesMs = {0})
    {
        video::IVideoDriver& driver = *device.getVideoDriver();
        scene::CSceneManager& manager = *device.getSceneManager();
        // With the file's animator, which plays the scene's clip.
        const intrusive_ptr<collada::CRootSceneNode> root(
            collada::CColladaDatabase::constructScene(&driver, file), false);
        EXPECT_TRUE(root) << testing::PrintToString(log.texts());
        if (!root)
            return {};
        EXPECT_EQ(root->getCameras().size(), 1u);
        EXPECT_EQ(root->getLights().size(), 1u);
        EXPECT_EQ(root->getAnimators().size(), 1u);
        if (root->getCameras().size() != 1)
            return {};
        // The cube's material samples the scene's picture.
        const scene::ISceneNode* cube = root->getSceneNodeFromUID(databuild::kKitSceneCubeNode);
        EXPECT_TRUE(cube && cube->getChildren().size() == 1);
        if (cube && cube->getChildren().size() == 1) {
            const intrusive_ptr<video::CMaterial> lit = cube->getChildren().front().getMaterial(0);
            intrusive_ptr<video::ITexture> picture;
            EXPECT_TRUE(lit &&
                        lit->getParameter(lit->getMaterialRenderer()->getParameterID("texture"), 0,
                                          picture));
            EXPECT_TRUE(picture && picture->getSize() == core::dimension2d<int>(64, 64))
                << testing::PrintToString(log.texts());
        }
        manager.getRootSceneNode()->addChild(root.get());
        manager.setActiveCamera(root->getCameras()[0]);
        std::vector<std::vector<std::uint8_t>> frames;
        int previousMs = 0;
        for (const int timeMs : timesMs) {
            // The manager's update takes the time passed since the last one.
            manager.update(float(timeMs - previousMs), false);
            previousMs = timeMs;
            driver.setClearColor(video::SColor(0, 0, 0, 255));
            driver.clearBuffers(3);
            manager.drawAll();
            EXPECT_EQ(scenegltest::gl().glGetError(), GLenum(GL_NO_ERROR));
            frames.push_back(context.readPixels());
        }
        manager.setActiveCamera(nullptr);
        root->remove();
        return frames;
    }

    // The sum of the colour channels at a face's two pixels.
    static int brightness(const std::vector<std::uint8_t>& frame, const SFace& face)
    {
        int sum = 0;
        for (int k = 0; k < 2; ++k) {
            const std::size_t at = 4 * (std::size_t(face.Y[k]) * kWidth + face.X[k]);
            sum += frame[at] + frame[at + 1] + frame[at + 2];
        }
        return sum;
    }

    // The frame covers what the model predicts, and the face the model lights most is the
    // brightest of those it lists.
    void expectScene(const std::vector<std::uint8_t>& frame, const std::string& document,
                     const char* brightest)
    {
        const SPrediction predicted = predict(document);
        ASSERT_EQ(predicted.Mask.size(), std::size_t(kWidth) * kHeight);
        const scenegltest::SCoverageMismatch mismatch =
            scenegltest::compareCoverage(frame, predicted.Mask, kBackground);
        EXPECT_EQ(mismatch.Missing, 0);
        EXPECT_EQ(mismatch.Unexpected, 0);
        EXPECT_GT(mismatch.Covered, 50000);
        ASSERT_GE(predicted.Faces.size(), 2u);
        const SFace* lit = &predicted.Faces[0];
        for (const SFace& face : predicted.Faces)
            if (face.Diffuse > lit->Diffuse)
                lit = &face;
        EXPECT_EQ(lit->Name, brightest);
        for (const SFace& face : predicted.Faces) {
            if (&face == lit)
                continue;
            EXPECT_GT(brightness(frame, *lit), brightness(frame, face) + 60)
                << lit->Name << " against " << face.Name;
        }
    }

    void drawBothLights(const testsupport::GlesContext& context, video::E_DRIVER_TYPE expected,
                        const char* member, bool quantized)
    {
        CDataRootDevice device(video::EDT_OGLES_BEST, log);
        ASSERT_NE(device.getVideoDriver(), nullptr);
        ASSERT_EQ(device.getVideoDriver()->getDriverType(), expected);
        ASSERT_TRUE(
            device.getFileSystem()->addZipFileArchive(databuild::kKitSceneArchive, false, false));
        const std::vector<std::vector<std::uint8_t>> first = drawScene(context, device, member);
        ASSERT_EQ(first.size(), 1u);
        {
            SCOPED_TRACE("the light beside +x");
            expectScene(first[0], data.path() + "/model/" + member, "+x");
        }
        const std::string moved = writeMovedLight("moved.bdae", quantized);
        const std::vector<std::vector<std::uint8_t>> second =
            drawScene(context, device, "moved.bdae");
        ASSERT_EQ(second.size(), 1u);
        SCOPED_TRACE("the light moved before +z");
        expectScene(second[0], moved, "+z");
    }

    // At each time the frame covers what the model predicts, the arm and the morph moved.
    void drawMoving(const testsupport::GlesContext& context, video::E_DRIVER_TYPE expected,
                    const char* member)
    {
        CDataRootDevice device(video::EDT_OGLES_BEST, log);
        ASSERT_EQ(device.getVideoDriver()->getDriverType(), expected);
        ASSERT_TRUE(
            device.getFileSystem()->addZipFileArchive(databuild::kKitSceneArchive, false, false));
        const std::vector<int> times = {0, databuild::kKitSceneAnimationLength / 2,
                                        databuild::kKitSceneAnimationLength};
        const std::vector<std::vector<std::uint8_t>> frames =
            drawScene(context, device, member, times);
        ASSERT_EQ(frames.size(), times.size());
        for (std::size_t i = 0; i < times.size(); ++i) {
            const int timeMs = times[i];
            SCOPED_TRACE(timeMs);
            const std::vector<std::uint8_t>& frame = frames[i];
            const SPrediction predicted = predict(data.path() + "/model/" + member, timeMs);
            ASSERT_EQ(predicted.Mask.size(), std::size_t(kWidth) * kHeight);
            const scenegltest::SCoverageMismatch mismatch =
                scenegltest::compareCoverage(frame, predicted.Mask, kBackground);
            EXPECT_EQ(mismatch.Missing, 0);
            EXPECT_EQ(mismatch.Unexpected, 0);
        }
    }

    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    CDataFolder data;
};

TEST_F(KitSceneOnGles, TheFloatDocumentOnGles2CoversTheModelAndFollowsItsLight)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    drawBothLights(context, video::EDT_OGLES2, databuild::kKitSceneFile, false);
}

TEST_F(KitSceneOnGles, TheQuantizedDocumentOnGles1CoversTheModelAndFollowsItsLight)
{
    REQUIRE_GLES_CONTEXT(context, gles1test::es1Options());
    ASSERT_TRUE(context.makeCurrent());
    drawBothLights(context, video::EDT_OGLES1, databuild::kKitSceneQuantizedFile, true);
}

TEST_F(KitSceneOnGles, TheArmAndTheMorphFollowTheirTracksOnGles2AndGles1)
{
    {
        SCOPED_TRACE("GL ES 2.0, the matrix technique");
        REQUIRE_GLES_CONTEXT(context);
        ASSERT_TRUE(context.makeCurrent());
        drawMoving(context, video::EDT_OGLES2, databuild::kKitSceneFile);
    }
    SCOPED_TRACE("GL ES 1.1, software skinning");
    REQUIRE_GLES_CONTEXT(context, gles1test::es1Options());
    ASSERT_TRUE(context.makeCurrent());
    drawMoving(context, video::EDT_OGLES1, databuild::kKitSceneQuantizedFile);
}

}  // namespace
}  // namespace colladatest
