// The kit's scene built on Mesa's GL ES 2.0 driver, where its effects bind their parameters: the
// scene gives the cube's material the light its URL names, a node built alone leaves the URL to
// its caller (and its root holds no such light).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ColladaTestSupport.h"
#include "../DatabaseTestSupport.h"
#include "databuild/KitScene.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CLightSceneNode.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "testsupport/GlesContext.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using collada::CColladaDatabase;

// Writes the kit's two scene files, then builds each as a whole scene and again as a lone cube
// node, comparing the light that the cube's material holds in both. Engine messages land in
// recorder, where unresolved() picks out the light failures, so the list must be emptied before
// each file is built.
class KitSceneOnGles2 : public ::testing::Test {
protected:
    // The light parameter of the cube's material, or null.
    static intrusive_ptr<video::CLight> cubeLight(const collada::CRootSceneNode& root)
    {
        const scene::ISceneNode* cube = root.getSceneNodeFromUID(databuild::kKitSceneCubeNode);
        // The material is read from the cube's single child, not from the cube node itself. A
        // missing cube or another child count gives null, which stops the whole-scene half at its
        // ASSERT_TRUE(light).
        if (!cube || cube->getChildren().size() != 1)
            return nullptr;
        const intrusive_ptr<video::CMaterial> lit = cube->getChildren().front().getMaterial(0);
        EXPECT_TRUE(lit);
        intrusive_ptr<video::CLight> light;
        if (lit) {
            EXPECT_TRUE(
                lit->getParameter(lit->getMaterialRenderer()->getParameterID("light"), 0, light));
        }
        return light;
    }

    std::vector<std::string> unresolved() const
    {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start of the text, so a message that merely
        // quotes the phrase is left out.
        for (const dbtest::SLine& line : recorder.lines)
            if (line.text.rfind("failed to resolve light parameter", 0) == 0)
                out.push_back(line.text);
        return out;
    }

    // Declared before logger, which keeps its address: members are destroyed in reverse order, so
    // logger goes first.
    dbtest::CLevelRecorder recorder;
    testsupport::ScopedEngineLogger logger{&recorder};
    testsupport::LogCapture log;
    colladatest::CDataFolder data;
};

TEST_F(KitSceneOnGles2, TheSceneGivesTheCubeTheLightItsURLNamesAndANodeLeavesItUnresolved)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    colladatest::CDataRootDevice device(video::EDT_OGLES_BEST, log);
    video::IVideoDriver* driver = device.getVideoDriver();
    ASSERT_TRUE(driver && driver->getDriverType() == video::EDT_OGLES2);
    // Set again once the device exists, so the lines checked below reach recorder whatever
    // receiver the device's construction left in place.
    os::Printer::Logger->setReceiver(&recorder);
    std::string error;
    ASSERT_TRUE(databuild::writeKitScene(data.path(), error)) << error;

    for (const char* file : {databuild::kKitSceneFile, databuild::kKitSceneQuantizedFile}) {
        SCOPED_TRACE(file);
        // The first file ends with one unresolved line on purpose; kept, it would fail the
        // emptiness checks of the second.
        recorder.lines.clear();
        const auto scene = testsupport::adopt(CColladaDatabase::constructScene(driver, file));
        ASSERT_TRUE(scene) << testing::PrintToString(log.texts());
        ASSERT_EQ(scene->getLights().size(), 1u);
        const intrusive_ptr<video::CLight> light = cubeLight(*scene);
        ASSERT_TRUE(light);
        // Compares pointers: the material must share the light node's own object, not hold an
        // equal copy.
        EXPECT_EQ(light, scene->getLights()[0]->getLightData());
        EXPECT_TRUE(unresolved().empty());

        const auto alone = testsupport::adopt(
            CColladaDatabase::constructNode(driver, file, databuild::kKitSceneCubeNode, nullptr));
        ASSERT_TRUE(alone);
        EXPECT_TRUE(alone->getLights().empty());
        EXPECT_NE(cubeLight(*alone), scene->getLights()[0]->getLightData());
        // Still empty here, so building the node alone did not even report the URL; the one
        // message comes from resolveURLs() below.
        EXPECT_TRUE(unresolved().empty());
        // Resolved later, the URL names no light of this root and none of the scene manager's.
        alone->resolveURLs();
        EXPECT_EQ(unresolved(),
                  (std::vector<std::string>{std::string("failed to resolve light parameter: #") +
                                            databuild::kKitSceneLight}));
    }
}

}  // namespace
