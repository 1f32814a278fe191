// Animated mesh nodes in scene XML: saved as a file xmllint accepts and loaded back with the same
// attributes and the cached mesh; hostile attributes load and play without harm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../SceneXmlTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/scene/CAnimatedMeshSceneNode.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/scene/IMeshCache.h"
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

// The cache key and the text of the Mesh attribute in the XML. A node that names it gets the
// walker from the manager's mesh cache, so the tests need no mesh file on disk.
constexpr const char* kMeshName = "figures/walker.mesh";

// Both tests share one walker mesh, which makeManager puts into the cache of each manager it
// builds. Because the scene that is saved and the scene that is loaded refer to the same object, a
// plain pointer comparison shows that a loaded node found its mesh. The driver is declared first,
// so it is built before the meshes made with it and destroyed after the fixture's own pointer to
// them.
class AnimatedMeshSceneXml : public streamtest::EngineTest {
protected:
    AnimatedMeshSceneXml()
    {
        // Six cubes, with a last argument growing from 1 to 6, become frames 0 to 5. The end frame
        // and the frame limits in the tests follow from this count.
        for (int i = 0; i < 6; ++i)
            walker->addMesh(createCubeMesh(0x60003, &driver, 1.0f + static_cast<float>(i)));
        // Done after the last frame is added, so that the box is worked out from the full set of
        // frames.
        walker->recalculateBoundingBox();
    }

    // A manager whose cache holds the walker under kMeshName.
    intrusive_ptr<CSceneManager> makeManager()
    {
        // adopt takes over the reference that new created, so the returned pointer is the sole
        // owner and no extra drop is needed.
        auto manager = adopt(
            new CSceneManager(&driver, driver.device.getFileSystem(), nullptr, nullptr, nullptr));
        manager->getMeshCache()->addMesh(kMeshName, walker);
        return manager;
    }

    testsupport::scene::CLoggingDriver driver;
    testsupport::TempDir dir;
    const intrusive_ptr<SAnimatedMesh> walker{new SAnimatedMesh()};
};

TEST_F(AnimatedMeshSceneXml, SavedSceneLoadsBackEqual)
{
    auto manager = makeManager();
    auto* pivot = manager->addSceneNode("empty");
    pivot->setName("pivot");
    // The cast is unchecked and a null pointer stays null through it, so the assertion below still
    // catches a failed creation.
    auto* walking = static_cast<CAnimatedMeshSceneNode*>(manager->addSceneNode("animatedMesh"));
    ASSERT_NE(walking, nullptr);
    walking->setName("walking");
    walking->setMesh(walker);
    walking->setLoopMode(false);
    // Set in frames per second but read back per millisecond: 30 / 1000 = 0.03, which is what the
    // loaded copy must report.
    walking->setAnimationSpeed(30);
    walking->setPosition({1, -2, 3});
    // This node sits under the pivot and gets no mesh, which covers a nested parent and an empty
    // Mesh attribute in the round trip.
    auto* idle = static_cast<CAnimatedMeshSceneNode*>(manager->addSceneNode("animatedMesh", pivot));
    idle->setName("idle");
    idle->setAnimationSpeed(-12.5f);

    const std::string path = dir.file("scene.xml");
    ASSERT_TRUE(manager->saveScene(path.c_str(), nullptr));
    scenexml::expectXmllintAccepts(path);

    // The second manager needs the walker in its own cache under the same name, or the saved name
    // would not lead back to the same pointer.
    auto loaded = makeManager();
    // Drops messages from building and saving, so that the check after loading sees just what the
    // load logged.
    log.clear();
    ASSERT_TRUE(scenexml::load(*loaded, testsupport::readFile(path)));
    // The streamed part is evaluated when the check fails, which means the list is not empty, so
    // front() is valid there.
    EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    for (const char* name : {"walking", "idle"}) {
        SCOPED_TRACE(name);
        ISceneNode* original = manager->getSceneNodeFromName(name);
        ISceneNode* copy = loaded->getSceneNodeFromName(name);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getType(), ESNT_ANIMATED_MESH);
        // Names are compared because the two trees hold different node objects. For "idle" this
        // must give "pivot".
        EXPECT_STREQ(copy->getParent()->getName(), original->getParent()->getName());
        EXPECT_EQ(scenexml::describe(copy), scenexml::describe(original));
    }
    auto* walkingCopy =
        static_cast<CAnimatedMeshSceneNode*>(loaded->getSceneNodeFromName("walking"));
    EXPECT_EQ(walkingCopy->getMesh(), walker);
    EXPECT_EQ(walkingCopy->getEndFrame(), 5);
    EXPECT_FLOAT_EQ(walkingCopy->getAnimationSpeed(), 0.03f);
    EXPECT_FALSE(walkingCopy->getLoopMode());
    EXPECT_EQ(static_cast<CAnimatedMeshSceneNode*>(loaded->getSceneNodeFromName("idle"))->getMesh(),
              nullptr);
}

// Every row follows a valid Mesh attribute, so the node starts from a playable mesh and the bad
// value acts on top of it. The rows that carry a Mesh of their own therefore give that name a
// second time.
TEST_F(AnimatedMeshSceneXml, HostileAttributesLoadWithoutHarm)
{
    const std::string nodes[] = {
        "<float name=\"FramesPerSecond\" value=\"nan\"/>",
        "<float name=\"FramesPerSecond\" value=\"inf\"/><bool name=\"Looping\" value=\"false\"/>",
        "<float name=\"FramesPerSecond\" value=\"-inf\"/>",
        "<float name=\"FramesPerSecond\" value=\"0\"/>",
        "<float name=\"FramesPerSecond\" value=\"1e-45\"/>",
        "<float name=\"FramesPerSecond\" value=\"-3e38\"/><bool name=\"Looping\" value=\"0\"/>",
        "<string name=\"Mesh\" value=\"../../etc/passwd\"/>",
        "<string name=\"Mesh\" value=\"/nonexistent/absolute.mesh\"/>",
        "<string name=\"FramesPerSecond\" value=\"fast\"/><int name=\"Looping\" value=\"-7\"/>",
        "<vector3d name=\"Scale\" value=\"0, -1, nan\"/>",
    };
    for (const std::string& attributes : nodes) {
        SCOPED_TRACE(attributes);
        auto manager = makeManager();
        const std::string text = "<talvek_scene><node type=\"animatedMesh\"><attributes>"
                                 "<string name=\"Mesh\" value=\"" +
                                 std::string(kMeshName) + "\"/>" + attributes +
                                 "</attributes></node></talvek_scene>";
        EXPECT_TRUE(scenexml::load(*manager, scenexml::wide(text)));
        auto* node =
            static_cast<CAnimatedMeshSceneNode*>(manager->getSceneNodeFromType(ESNT_ANIMATED_MESH));
        ASSERT_NE(node, nullptr);
        // The times add up on the manager's clock, from 1 to 1001 and then to about a billion, so
        // tiny, huge and non-finite speeds meet both short and long spans.
        for (const float time : {1.0f, 1000.0f, 1e9f}) {
            manager->update(time, false);
            manager->drawAll();
            // Six frames allow the numbers 0 to 5. A speed that is NaN, infinite or negative must
            // still not push the frame number outside them.
            EXPECT_GE(node->getFrameNr(), 0);
            EXPECT_LE(node->getFrameNr(), 5);
        }
    }
}

}  // namespace
