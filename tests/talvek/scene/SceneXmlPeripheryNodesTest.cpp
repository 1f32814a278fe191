// A scene holding one node of each periphery kind (billboard, sky box, terrain, text, animated
// mesh), each with settings of its own, is saved as a file xmllint accepts and loads back with the
// same types, parents and attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneXmlTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/scene/CBillboardSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/CTerrainSceneNode.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/scene/IAnimatedMeshSceneNode.h"
#include "talvek/scene/IMeshCache.h"
#include "talvek/scene/ITextSceneNode.h"
#include "talvek/scene/SAnimatedMesh.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using boost::intrusive_ptr;
using testsupport::adopt;
using V3 = core::vector3d<float>;

// Builds a small scene in one manager, saves it to a temporary file and loads that file into a
// second manager, then compares the two node by node. Nodes are paired by the names given while
// building, so each name must be unique. Both managers share one driver and one mesh object, and
// both know the mesh under this name, which is how the animated mesh survives a trip through text.
constexpr const char* kMeshName = "shapes/box.mesh";

class SceneXmlPeripheryNodes : public streamtest::EngineTest {
protected:
    intrusive_ptr<CSceneManager> makeManager()
    {
        auto manager = adopt(
            new CSceneManager(&driver, driver.device.getFileSystem(), nullptr, nullptr, nullptr));
        // Has to happen in the saving and the loading manager alike: the file holds just the
        // mesh's name, and each side looks it up in its own cache.
        manager->getMeshCache()->addMesh(kMeshName, mesh);
        return manager;
    }

    // Gives back null when the manager makes no node of that type. The callers' static_cast keeps
    // a null pointer null, so they can cast first and assert afterwards.
    static ISceneNode* add(CSceneManager& manager, const char* type, const char* name,
                           ISceneNode* parent = nullptr)
    {
        ISceneNode* node = manager.addSceneNode(type, parent);
        if (node)
            node->setName(name);
        return node;
    }

    void buildScene(CSceneManager& manager)
    {
        ISceneNode* pivot = add(manager, "empty", "pivot");
        auto* sign = static_cast<CBillboardSceneNode*>(add(manager, "billBoard", "sign", pivot));
        ASSERT_NE(sign, nullptr);
        sign->setPosition(V3(1, 2, 3));
        sign->setSize(core::dimension2d<float>(4, 2));
        sign->setColor(video::SColor(255, 200, 10, 10), video::SColor(128, 0, 0, 255));
        ISceneNode* sky = add(manager, "skyBox", "sky");
        ASSERT_NE(sky, nullptr);
        // A unit quaternion, 0.36 + 0.64 = 1, so normalising it on the way would not change it.
        sky->setRotation(core::quaternion(0, 0.6f, 0, 0.8f));
        auto* ground = static_cast<CTerrainSceneNode*>(add(manager, "terrain", "ground"));
        ASSERT_NE(ground, nullptr);
        ground->scaleTexture(4, 16);
        auto* label = static_cast<ITextSceneNode*>(add(manager, "text", "label", pivot));
        ASSERT_NE(label, nullptr);
        label->setPosition(V3(-2, 0, 5));
        auto* walker = static_cast<IAnimatedMeshSceneNode*>(add(manager, "animatedMesh", "walker"));
        ASSERT_NE(walker, nullptr);
        walker->setMesh(mesh);
        walker->setAnimationSpeed(0.5f);
        walker->setLoopMode(false);
    }

    testsupport::scene::CLoggingDriver driver;
    testsupport::TempDir dir;
    // The initialiser hands out the driver's address, so the driver has to stay declared above it.
    const intrusive_ptr<IAnimatedMesh> mesh{new SAnimatedMesh(createCubeMesh(0x60003, &driver, 1))};
};

TEST_F(SceneXmlPeripheryNodes, SavedSceneLoadsBackEqual)
{
    auto manager = makeManager();
    buildScene(*manager);
    const std::string path = dir.file("periphery.xml");
    ASSERT_TRUE(manager->saveScene(path.c_str(), nullptr));
    scenexml::expectXmllintAccepts(path);

    auto loaded = makeManager();
    log.clear();
    ASSERT_TRUE(scenexml::load(*loaded, testsupport::readFile(path)));
    for (const char* name : {"pivot", "sign", "sky", "ground", "label", "walker"}) {
        SCOPED_TRACE(name);
        ISceneNode* original = manager->getSceneNodeFromName(name);
        ISceneNode* copy = loaded->getSceneNodeFromName(name);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getType(), original->getType());
        // Sign and label must come back under pivot, the others under the root.
        EXPECT_STREQ(copy->getParent()->getName(), original->getParent()->getName());
        EXPECT_EQ(scenexml::describe(copy), scenexml::describe(original));
    }
    // Compares pointers: the loaded node must hold the very object from the cache, not an equal
    // copy.
    EXPECT_EQ(
        static_cast<IAnimatedMeshSceneNode*>(loaded->getSceneNodeFromName("walker"))->getMesh(),
        mesh);
}

}  // namespace
