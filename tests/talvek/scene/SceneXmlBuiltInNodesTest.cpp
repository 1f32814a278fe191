// Scenes of the built-in nodes as XML: a camera under a dummy-transformation node, a light and a
// mesh node showing a cached mesh are saved as a file xmllint accepts and load back with the same
// attributes, the loaded camera active again; hostile camera attributes load without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CameraTestSupport.h"
#include "SceneXmlTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/scene/CLightSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/scene/IMeshCache.h"
#include "talvek/scene/IMeshSceneNode.h"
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
using scenexml::load;
using scenexml::wide;

// Shared by the caches and the XML text: a mesh node is saved and loaded by this name, so a
// manager can resolve it only if its cache holds it.
constexpr const char* kMeshName = "shapes/box.mesh";

class SceneXmlBuiltInNodes : public streamtest::EngineTest {
protected:
    // A manager whose cache holds the box mesh under kMeshName.
    intrusive_ptr<CSceneManager> makeManager()
    {
        auto manager = adopt(
            new CSceneManager(&driver, driver.device.getFileSystem(), nullptr, nullptr, nullptr));
        // Each manager gets its own cache and wrapper, but the same box object inside, so a test
        // can recognise the loaded mesh by its pointer.
        manager->getMeshCache()->addMesh(kMeshName,
                                         intrusive_ptr<IAnimatedMesh>(new SAnimatedMesh(box)));
        return manager;
    }

    // Fills the manager with the scene to be saved. The static_casts rely on the type name passed
    // to addSceneNode, so name and cast must be changed together.
    void buildScene(CSceneManager& manager)
    {
        ISceneNode* pivot = manager.addSceneNode("dummyTransformation");
        pivot->setName("pivot");
        // The only node not placed directly under the root; it shows that the parent relation
        // survives saving and loading.
        auto* eye = static_cast<ICameraSceneNode*>(manager.addSceneNode("camera", pivot));
        eye->setName("eye");
        eye->setPosition(V3(1, 2, 3));
        eye->setTarget(V3(4, 5, 60));
        eye->setUpVector(V3(0, 0, 1));
        eye->setFOV(0.9f);
        eye->setNearValue(2);
        eye->setFarValue(800);
        auto* lamp = static_cast<CLightSceneNode*>(manager.addSceneNode("light"));
        lamp->setName("lamp");
        lamp->setPosition(V3(-5, 10, 0));
        lamp->getLightData()->Radius = 20;
        lamp->getLightData()->DiffuseColor = video::SColorf(0.25f, 0.5f, 0.75f, 1);
        // The light data was changed directly through its pointer, so the node has to be told to
        // recompute what depends on it.
        lamp->doLightRecalc();
        auto* crate = static_cast<IMeshSceneNode*>(manager.addSceneNode("mesh"));
        crate->setName("crate");
        crate->setMesh(box);
        crate->setScale(V3(2, 2, 2));
    }

    testsupport::scene::CLoggingDriver driver;
    testsupport::TempDir dir;
    // Needs the driver, so it must stay declared after it.
    const intrusive_ptr<IMesh> box = createCubeMesh(0x60003, &driver, 1);
};

TEST_F(SceneXmlBuiltInNodes, SavedSceneLoadsBackEqual)
{
    auto manager = makeManager();
    buildScene(*manager);
    const std::string path = dir.file("scene.xml");
    ASSERT_TRUE(manager->saveScene(path.c_str(), nullptr));
    scenexml::expectXmllintAccepts(path);

    // A second manager with its own tree: what is found in it can only have come from the file.
    auto loaded = makeManager();
    log.clear();
    ASSERT_TRUE(load(*loaded, testsupport::readFile(path)));
    // The streamed text is evaluated only when the check fails, and then the log has at least one
    // line, so front() is valid.
    EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    for (const char* name : {"pivot", "eye", "lamp", "crate"}) {
        SCOPED_TRACE(name);
        ISceneNode* original = manager->getSceneNodeFromName(name);
        ISceneNode* copy = loaded->getSceneNodeFromName(name);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getType(), original->getType());
        // Parents are compared by name because the two trees consist of different objects.
        EXPECT_STREQ(copy->getParent()->getName(), original->getParent()->getName());
        EXPECT_EQ(scenexml::describe(copy, "Light"), scenexml::describe(original, "Light"));
    }
    // Guards the loop above: if describe gave the same text for each node, the comparisons there
    // would pass without testing anything.
    EXPECT_TRUE(scenexml::describe(loaded->getSceneNodeFromName("crate"), "Light") !=
                scenexml::describe(manager->getSceneNodeFromName("lamp"), "Light"));
    auto* eye = static_cast<ICameraSceneNode*>(loaded->getSceneNodeFromName("eye"));
    EXPECT_EQ(loaded->getActiveCamera(), eye);
    // Exact comparison works here because 4, 5 and 60 survive the trip through decimal text
    // unchanged.
    EXPECT_EQ(eye->getTarget(), V3(4, 5, 60));
    // Floats pass through decimal text: equal to the last place or so.
    cameratest::expectMatrixNear(
        eye->getProjectionMatrix(),
        static_cast<ICameraSceneNode*>(manager->getSceneNodeFromName("eye"))
            ->getProjectionMatrix());
    auto* crate = static_cast<IMeshSceneNode*>(loaded->getSceneNodeFromName("crate"));
    // The file carries only a name; the loading manager's cache turns it back into the shared box.
    EXPECT_EQ(crate->getMesh(), box);
    auto* lamp = static_cast<CLightSceneNode*>(loaded->getSceneNodeFromName("lamp"));
    EXPECT_EQ(lamp->getLightData()->Radius, 20.0f);
}

TEST_F(SceneXmlBuiltInNodes, HostileCameraAttributesLoadWithoutHarm)
{
    // Seven cases, separated by the commas; neighbouring literals without one join into a single
    // case. They cover a zero field of view, equal near and far planes, non-finite vectors, a zero
    // up vector, a target at the camera's own position, and values of the wrong type or too large
    // for a 32-bit int.
    const std::string cameras[] = {
        "<float name=\"Fovy\" value=\"0\"/>",
        "<float name=\"ZNear\" value=\"10\"/><float name=\"ZFar\" value=\"10\"/>",
        "<vector3d name=\"Position\" value=\"nan, 0, nan\"/>",
        "<vector3d name=\"Target\" value=\"nan, inf, -inf\"/>"
        "<vector3d name=\"UpVector\" value=\"0, 0, 0\"/>",
        "<vector3d name=\"Position\" value=\"5, 5, 5\"/>"
        "<vector3d name=\"Target\" value=\"5, 5, 5\"/>",
        "<float name=\"Fovy\" value=\"nan\"/><float name=\"ZNear\" value=\"-1e38\"/>"
        "<float name=\"ZFar\" value=\"inf\"/><float name=\"Aspect\" value=\"0\"/>",
        "<string name=\"Fovy\" value=\"wide\"/><int name=\"ZFar\" value=\"99999999999\"/>",
    };
    for (const std::string& attributes : cameras) {
        SCOPED_TRACE(attributes);
        auto manager = makeManager();
        // The mesh node follows the camera so that there is something to draw with the resulting
        // view.
        const std::string text = "<talvek_scene><node type=\"camera\"><attributes>" + attributes +
                                 "</attributes></node>"
                                 "<node type=\"mesh\"><attributes><string name=\"Mesh\" value=\"" +
                                 std::string(kMeshName) + "\"/></attributes></node></talvek_scene>";
        // Bad attribute values must not make the load fail: the call still reports success and the
        // camera still becomes active.
        EXPECT_TRUE(load(*manager, wide(text)));
        ASSERT_NE(manager->getActiveCamera(), nullptr);
        // The float nearest to 4/3. It is expected in each case, including the one whose
        // attributes ask for an Aspect of 0.
        EXPECT_EQ(manager->getActiveCamera()->getAspectRatio(), 1.3333334f);
        // Updating and drawing put the loaded camera values to use, so a case passes only if a
        // whole frame completes with them.
        manager->update(1, false);
        manager->drawAll();
    }
}

}  // namespace
