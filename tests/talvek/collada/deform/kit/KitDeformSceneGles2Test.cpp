// The kit's deforming scene (`databuild scene`) built by constructScene on Mesa's OpenGL ES 2.0
// driver, its elbow turned by the file's rotation track applied directly at each key time, drawn
// by the scene manager, the pane's weight set by the file's weight track: the arm, skinned by the
// matrix technique of its GLSL effect, and the morphed pane cover the pixels deform_scene_model.py
// (numpy over the records as the kit's reader reads them) predicts, each in the colour its shader
// writes, the rest is background, and the hand moves where the model puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "../../../scene/gl/SceneGlTestSupport.h"
#include "../../ColladaTestSupport.h"
#include "databuild/KitScene.h"
#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/CCameraSceneNode.h"
#include "talvek/collada/CMorphingMesh.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/CSkinnedMeshSceneNode.h"
#include "talvek/collada/ISkinnedMesh.h"
#include "talvek/scene/CSceneManager.h"

namespace colladatest {
namespace {

using boost::intrusive_ptr;

constexpr int kWidth = 800, kHeight = 480;
constexpr std::uint32_t kBackground = 0x000000FF;  // black, as the frame reads back

struct SPrediction {
    std::vector<std::uint8_t> Arm, Pane;
    std::array<int, 2> Hand = {0, 0};
};

SPrediction predict(const std::string& document, int time)
{
    const testsupport::TempDir out;
    const std::string script =
        testsupport::testSourceDir() + "/talvek/collada/deform/kit/deform_scene_model.py";
    EXPECT_EQ(testsupport::runCommand(
                  std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + " " +
                  testsupport::shellQuote(DATABUILD_READER) + " " +
                  testsupport::shellQuote(document) + " " + std::to_string(kWidth) + " " +
                  std::to_string(kHeight) + " " + std::to_string(time) + " " +
                  testsupport::shellQuote(out.path())),
              0)
        << "the reference model deform_scene_model.py failed";
    SPrediction p;
    const std::string arm = testsupport::readFile(out.file("arm.mask"));
    p.Arm.assign(arm.begin(), arm.end());
    const std::string pane = testsupport::readFile(out.file("pane.mask"));
    p.Pane.assign(pane.begin(), pane.end());
    std::istringstream(testsupport::readFile(out.file("hand.txt"))) >> p.Hand[0] >> p.Hand[1];
    return p;
}

// The pixels of the frame in the colour, within 2 a channel, as the coverage mask it gives: 1
// where drawn in it, 0 elsewhere.
std::vector<std::uint8_t> inColour(const std::vector<std::uint8_t>& frame, std::uint32_t rgb)
{
    std::vector<std::uint8_t> out(frame.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint32_t pixel = std::uint32_t(frame[4 * i]) << 24 |
                                    std::uint32_t(frame[4 * i + 1]) << 16 |
                                    std::uint32_t(frame[4 * i + 2]) << 8 | frame[4 * i + 3];
        out[i] = gles2test::near(pixel, rgb << 8 | 0xFF, 2);
    }
    return out;
}

// Pixels of the model's inside not drawn in the colour, and drawn in it outside.
void expectPart(const std::vector<std::uint8_t>& drawn, const std::vector<std::uint8_t>& model,
                const char* part)
{
    ASSERT_EQ(model.size(), drawn.size());
    int missing = 0, unexpected = 0, covered = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        covered += drawn[i];
        missing += model[i] == 1 && !drawn[i];
        unexpected += model[i] == 0 && drawn[i];
    }
    EXPECT_EQ(missing, 0) << part;
    EXPECT_EQ(unexpected, 0) << part;
    EXPECT_GT(covered, 5000) << part;
}

class KitDeformSceneOnGles2 : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(databuild::writeKitScene(data.path(), error)) << error;
    }

    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    CDataFolder data;
};

TEST_F(KitDeformSceneOnGles2, TheArmBendsAndThePaneMorphsAsTheModelsPredictAtEachKeyTime)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CDataRootDevice device(video::EDT_OGLES_BEST, log);
    video::IVideoDriver& driver = *device.getVideoDriver();
    ASSERT_EQ(driver.getDriverType(), video::EDT_OGLES2);
    scene::CSceneManager& manager = *device.getSceneManager();
    const collada::CColladaDatabase database(databuild::kKitDeformSceneFile, nullptr);
    ASSERT_TRUE(database.hasData()) << testing::PrintToString(log.texts());
    const intrusive_ptr<collada::CRootSceneNode> root(database.constructScene(&driver), false);
    ASSERT_TRUE(root) << testing::PrintToString(log.texts());
    ASSERT_EQ(root->getCameras().size(), 1u);
    scene::ISceneNode* elbow = root->getSceneNodeFromUID(databuild::kKitDeformElbowNode);
    ASSERT_NE(elbow, nullptr);
    // The arm's node holds the skinned one, whose effect the matrix technique serves: a GPU
    // technique needs no output buffer.
    const scene::ISceneNode* arm = root->getSceneNodeFromUID(databuild::kKitDeformArmNode);
    ASSERT_TRUE(arm && arm->getChildren().size() == 1);
    const scene::ISceneNode& skinned = arm->getChildren().front();
    ASSERT_EQ(skinned.getType(), collada::ESNT_COLLADA_SKINNED_MESH);
    const auto& mesh = static_cast<const collada::ISkinnedMesh&>(
        *static_cast<const collada::CMeshSceneNode&>(skinned).getMesh());
    EXPECT_FALSE(mesh.needOutputBuffer());
    const intrusive_ptr<collada::CAnimationTrack> turn(
        database.constructAnimation("elbow-rotation"), false);
    ASSERT_TRUE(turn);
    collada::CMorphingMesh* pane = root->getMorphingMesh(databuild::kKitDeformPaneMorph);
    ASSERT_NE(pane, nullptr);
    const intrusive_ptr<collada::CAnimationTrack> weight(database.constructAnimation("pane-weight"),
                                                         false);
    ASSERT_TRUE(weight);
    manager.getRootSceneNode()->addChild(root.get());
    manager.setActiveCamera(root->getCameras()[0]);
    const std::string document = data.path() + "/" + databuild::kKitDeformSceneFile;
    std::array<int, 2> lastHand = {0, 0};
    for (const int time : databuild::KitDeformPlacement().times) {
        SCOPED_TRACE("at " + std::to_string(time) + " ms");
        turn->applyValue(time, elbow, nullptr, false);
        weight->applyValue(time, pane->getTargetWeight(0), nullptr, false);
        manager.update(float(time), false);
        driver.setClearColor(video::SColor(0, 0, 0, 255));
        driver.clearBuffers(3);
        manager.drawAll();
        EXPECT_EQ(scenegltest::gl().glGetError(), GLenum(GL_NO_ERROR));
        const std::vector<std::uint8_t> frame = context.readPixels();
        const SPrediction predicted = predict(document, time);
        const std::vector<std::uint8_t> arm = inColour(frame, databuild::kKitDeformArmColour);
        expectPart(arm, predicted.Arm, "arm");
        expectPart(inColour(frame, databuild::kKitDeformPaneColour), predicted.Pane, "pane");
        // Outside both parts the frame is background.
        std::vector<std::uint8_t> both(predicted.Arm.size());
        for (std::size_t i = 0; i < both.size(); ++i)
            both[i] = std::max(predicted.Arm[i], predicted.Pane[i]);
        EXPECT_EQ(scenegltest::compareCoverage(frame, both, kBackground).Unexpected, 0);
        // The hand ends the arm: drawn next to the pixel the model projects it to.
        int nearHand = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int x = predicted.Hand[0] + dx, y = predicted.Hand[1] + dy;
                if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
                    nearHand += arm[std::size_t(y) * kWidth + x];
            }
        EXPECT_GT(nearHand, 0) << "hand at " << predicted.Hand[0] << ", " << predicted.Hand[1];
        EXPECT_NE(predicted.Hand, lastHand);
        lastHand = predicted.Hand;
    }
    manager.setActiveCamera(nullptr);
    root->remove();
}

}  // namespace
}  // namespace colladatest
