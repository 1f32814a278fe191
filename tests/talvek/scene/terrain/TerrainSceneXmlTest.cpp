// A scene with a terrain saved as XML (checked by xmllint) and loaded back: the height map, the
// texture scales and the terrain's placement return; scenes with hostile terrain values load
// without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../BuiltInNodeTestSupport.h"
#include "../SceneXmlTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/scene/CTerrainSceneNode.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using scene::CTerrainSceneNode;
using testsupport::adopt;
using V3 = core::vector3d<float>;

// Fixture for saving a terrain scene to XML and loading it into a second manager; driver, device,
// manager and log are inherited from NodeTest.
class TerrainSceneXml : public nodetest::NodeTest {
protected:
    // Builds a further scene manager on the fixture's driver and file system, so a loaded scene
    // starts without the nodes of the one that was saved.
    intrusive_ptr<scene::CSceneManager> makeManager()
    {
        return adopt(
            new scene::CSceneManager(&driver, device.getFileSystem(), nullptr, nullptr, nullptr));
    }

    testsupport::TempDir dir;
};

TEST_F(TerrainSceneXml, SavedTerrainLoadsBackEqual)
{
    // The map is a real 33x33 image written to the temporary directory, since loading the scene
    // has to read it again by its path.
    const std::string map = dir.file("hill.png");
    ASSERT_EQ(testsupport::runCommand("convert -size 33x33 radial-gradient: -depth 8 PNG24:" +
                                      testsupport::shellQuote(map)),
              0);
    auto* ground = static_cast<CTerrainSceneNode*>(manager->addSceneNode("terrain"));
    ASSERT_NE(ground, nullptr);
    ground->setName("ground");
    auto in = adopt(new io::CAttributes());
    // The height map goes in through the attributes, the same route a loaded scene takes. The size
    // check below makes sure the map was really read before anything is saved.
    in->addString("Heightmap", map.c_str());
    in->addFloat("TextureScale1", 4);
    in->addFloat("TextureScale2", 2);
    ground->deserializeAttributes(in.get(), nullptr);
    ASSERT_EQ(ground->getTerrainData().Size, 33);
    // Scale and position differ from the identity on each axis, so a placement lost in the file
    // would show up in the comparisons.
    ground->setScale(V3(2, 0.5f, 2));
    ground->setPosition(V3(-10, 1, 5));

    const std::string path = dir.file("scene.xml");
    ASSERT_TRUE(manager->saveScene(path.c_str(), nullptr));
    scenexml::expectXmllintAccepts(path);

    // The name lookup below runs on this second manager, so it can only find a node that came from
    // the file.
    auto loaded = makeManager();
    log.clear();
    ASSERT_TRUE(scenexml::load(*loaded, testsupport::readFile(path)));
    auto* copy = static_cast<CTerrainSceneNode*>(loaded->getSceneNodeFromName("ground"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getType(), scene::ESNT_TERRAIN);
    EXPECT_EQ(scenexml::describe(copy), scenexml::describe(ground));
    EXPECT_EQ(copy->getTerrainData().Size, 33);
    EXPECT_EQ(copy->getBoundingBox(), ground->getBoundingBox());
    // Taking off the position and dividing by the scale, (5 + 10) / 2 and (20 - 5) / 2 give 7.5
    // and 7.5, a point between samples well inside the 33x33 map.
    EXPECT_FLOAT_EQ(copy->getHeight(5, 20), ground->getHeight(5, 20));
}

TEST_F(TerrainSceneXml, HostileTerrainValuesLoadWithoutHarm)
{
    // The first three rows name height maps that are no usable image; the others give no map and
    // put non-finite, huge, negative or zero numbers in the scales and the position.
    const std::string cases[] = {
        "<string name=\"Heightmap\" value=\"../../etc/hosts\"/>",
        "<string name=\"Heightmap\" value=\"/etc/hosts\"/>",
        "<string name=\"Heightmap\" value=\"" + std::string(4000, 'a') + "\"/>",
        "<float name=\"TextureScale1\" value=\"nan\"/><float name=\"TextureScale2\" "
        "value=\"inf\"/>",
        "<float name=\"TextureScale1\" value=\"-1e38\"/><float name=\"TextureScale2\" "
        "value=\"0\"/>",
        "<vector3d name=\"Position\" value=\"nan, inf, -inf\"/>",
        "<vector3d name=\"Scale\" value=\"0, 0, 0\"/>",
        "<vector3d name=\"Scale\" value=\"-1e30, 1e30, -0\"/>",
    };
    for (const std::string& attributes : cases) {
        // Cut to 80 characters so that the row with the 4000-letter name doesn't flood a failure
        // message.
        SCOPED_TRACE(attributes.substr(0, 80));
        auto target = makeManager();
        const std::string text =
            "<?xml version=\"1.0\"?><talvek_scene><node type=\"terrain\"><attributes>" +
            attributes + "</attributes></node></talvek_scene>";
        EXPECT_TRUE(scenexml::load(*target, scenexml::wide(text)));
        auto* node =
            static_cast<CTerrainSceneNode*>(target->getSceneNodeFromType(scene::ESNT_TERRAIN));
        ASSERT_NE(node, nullptr);
        // With no height map loaded the size stays 0, and a height query must then return the
        // fixed value below instead of reading samples.
        EXPECT_EQ(node->getTerrainData().Size, 0);
        EXPECT_FLOAT_EQ(node->getHeight(1, 1), -999999.9f);
    }
}

}  // namespace
