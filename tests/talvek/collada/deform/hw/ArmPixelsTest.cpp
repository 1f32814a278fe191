// A skinned arm drawn by each GPU skin technique on Mesa's GL ES 2.0 driver: the scene's skin node
// picks the technique its material's test shader serves, and the frame covers the pixels that
// skin_coverage_model.py predicts from the skin's contents and the joints' placement (linear
// blending for the matrix and texture techniques, dual quaternions for the quaternion one), with
// the elbow straight and bent.
#include <gtest/gtest.h>

#include <fstream>

#include "../../../scene/gl/SceneGlTestSupport.h"
#include "SkinHwTestSupport.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/CSkinnedMesh.h"
#include "talvek/core/quaternion.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "testsupport/talvek/GLCallCounter.h"

namespace skinhwtest {
namespace {

constexpr int kWidth = 800, kHeight = 480;
constexpr std::uint32_t kBackground = 0x000000FF;

std::string matrixWords(const Matrix& m)
{
    return numbers(m.pointer(), 16);
}

// The model's mask for the arm of the scene's skin as the joints now stand.
std::vector<std::uint8_t> predict(const collada::SSkin& skin, const std::vector<Matrix>& worlds,
                                  const Matrix& view, const Matrix& projection, bool dual)
{
    const testsupport::TempDir dir;
    std::string cases = "size " + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n";
    cases += "view" + matrixWords(view) + "\nprojection" + matrixWords(projection) + "\n";
    cases += std::string("bindshape") + numbers(skin.BindShapeMatrix.M, 16) + "\n";
    const collada::SMatrix* inverseBinds = skin.InverseBindMatrices.get(skin.JointCount);
    for (std::size_t j = 0; j < worlds.size(); ++j)
        cases += "joint" + matrixWords(worlds[j]) + numbers(inverseBinds[j].M, 16) + "\n";
    cases += dual ? "blend dual\n" : "blend linear\n";
    const float positions[6][2] = {{0, -0.25f}, {0, 0.25f},  {1, -0.25f},
                                   {1, 0.25f},  {2, -0.25f}, {2, 0.25f}};
    const std::uint8_t* records = skin.Influences.get(6 * skin.getInfluenceStride());
    for (int v = 0; v < 6; ++v) {
        const std::uint8_t* record = records + v * skin.getInfluenceStride();
        float weights[2];
        std::memcpy(weights, record + 4, sizeof weights);
        cases += "vertex " + std::to_string(positions[v][0]) + " " +
                 std::to_string(positions[v][1]) + " 0 " + std::to_string(record[0]) + " " +
                 std::to_string(record[1]) + numbers(weights, 2) + "\n";
    }
    cases += "triangle 0 2 1\ntriangle 1 2 3\ntriangle 2 4 3\ntriangle 3 4 5\n";
    const std::string script =
        testsupport::testSourceDir() + "/talvek/collada/deform/hw/skin_coverage_model.py";
    const std::string out = dir.file("mask");
    EXPECT_EQ(testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                      testsupport::shellQuote(script) + " " +
                                      testsupport::shellQuote(dir.write("cases.txt", cases)) + " " +
                                      testsupport::shellQuote(out)),
              0)
        << "skin_coverage_model.py failed";
    const std::string mask = testsupport::readFile(out);
    return std::vector<std::uint8_t>(mask.begin(), mask.end());
}

class ArmPixels : public ::testing::Test {
protected:
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
};

TEST_F(ArmPixels, EachTechniqueDrawsTheArmWhereTheModelPutsItStraightAndBent)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CSkinScenes scenes(log);
    ASSERT_TRUE(scenes.driver());
    video::IVideoDriver& driver = *scenes.driver();
    scene::CSceneManager& manager = *scenes.device()->getSceneManager();
    for (int e = 0; e < EFFECT_COUNT; ++e) {
        SCOPED_TRACE(EFFECT_NAMES[e]);
        const collada::CColladaDatabase* database = scenes.open(
            std::string("arm-") + EFFECT_NAMES[e] + ".bdae", armDocument(static_cast<E_EFFECT>(e)));
        ASSERT_TRUE(database);
        collada::CRootSceneNode* root = scenes.root();
        const scene::ISceneNode* body = root->getSceneNodeFromName("body");
        ASSERT_TRUE(body && body->getChildren().size() == 1) << testing::PrintToString(log.texts());
        manager.getRootSceneNode()->addChild(root);
        auto* camera = new scene::CCameraSceneNode(-1, core::vector3d<float>(1, 0.5f, 4),
                                                   core::vector3d<float>(1, 0.5f, 0), false);
        manager.getRootSceneNode()->addChild(camera);
        camera->drop();
        manager.setActiveCamera(camera);
        scene::ISceneNode* elbow = root->getSceneNodeFromScopeID("j1");
        ASSERT_TRUE(elbow);
        for (float bend : {0.0f, 0.9f}) {
            SCOPED_TRACE("bent by " + std::to_string(bend));
            elbow->setRotation(core::quaternion(0, 0, bend));
            manager.update(0, false);
            driver.setClearColor(video::SColor(0, 0, 0, 255));
            driver.clearBuffers(3);
            manager.drawAll();
            EXPECT_EQ(scenegltest::gl().glGetError(), GLenum(GL_NO_ERROR));
            const std::vector<std::uint8_t> frame = context.readPixels();
            // The technique the skin node drew with.
            const auto* mesh = static_cast<const collada::CSkinnedMesh*>(
                static_cast<const collada::CMeshSceneNode&>(body->getChildren().front())
                    .getMesh()
                    .get());
            ASSERT_TRUE(mesh);
            // The effects are in the order of the mesh's technique slots.
            EXPECT_EQ(mesh->getBufferTechnique(0),
                      mesh->getTechnique(static_cast<collada::CSkinnedMesh::E_TECHNIQUE>(e)));
            const std::vector<std::uint8_t> mask =
                predict(CSkinScenes::skinOf(*database), scenes.jointWorlds(2),
                        driver.getTransform(video::ETS_VIEW),
                        driver.getTransform(video::ETS_PROJECTION), e == EFFECT_QUATERNION);
            ASSERT_EQ(mask.size(), std::size_t(kWidth) * kHeight);
            const scenegltest::SCoverageMismatch mismatch =
                scenegltest::compareCoverage(frame, mask, kBackground);
            EXPECT_EQ(mismatch.Missing, 0);
            EXPECT_EQ(mismatch.Unexpected, 0);
            EXPECT_GT(mismatch.Covered, 2000);
        }
        manager.setActiveCamera(nullptr);
        camera->remove();
        root->remove();
    }
}

// Three animation steps, each drawn twice: the bone texture is made with the first step's texels
// and goes up again once per later step, as four-float texels. The apitrace test of this case sees
// the same uploads reach GL as GL_RGBA/GL_FLOAT.
TEST_F(ArmPixels, TheBoneTextureGoesUpOncePerAnimationStep)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CSkinScenes scenes(log);
    ASSERT_TRUE(scenes.driver());
    scene::CSceneManager& manager = *scenes.device()->getSceneManager();
    ASSERT_TRUE(scenes.open("arm.bdae", armDocument(EFFECT_TEXTURE)));
    collada::CRootSceneNode* root = scenes.root();
    manager.getRootSceneNode()->addChild(root);
    auto* camera = new scene::CCameraSceneNode(-1, core::vector3d<float>(1, 0.5f, 4),
                                               core::vector3d<float>(1, 0.5f, 0), false);
    manager.getRootSceneNode()->addChild(camera);
    camera->drop();
    manager.setActiveCamera(camera);
    scene::ISceneNode* elbow = root->getSceneNodeFromScopeID("j1");
    ASSERT_TRUE(elbow);
    {
        testsupport::GLCallCounter counter;
        for (unsigned step = 0; step < 3; ++step) {
            elbow->setRotation(core::quaternion(0, 0, 0.3f * float(step)));
            manager.update(16 * step, false);
            manager.drawAll();
            manager.drawAll();
        }
        // Made with its first texels; each later step writes them over.
        EXPECT_EQ(counter.count("glTexImage2D"), 1u);
        EXPECT_EQ(counter.count("glTexSubImage2D"), 3u);
    }
    EXPECT_EQ(scenegltest::gl().glGetError(), GLenum(GL_NO_ERROR));
    manager.setActiveCamera(nullptr);
    camera->remove();
    root->remove();
}

}  // namespace
}  // namespace skinhwtest
