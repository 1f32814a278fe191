// Text nodes in scene XML: a saved scene with a text node under a pivot is a file xmllint accepts
// and loads back as a text node with the same base attributes; hostile values load without harm
// and the loaded node still draws nothing without a font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talvek/io/CAttributes.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/CTextSceneNode.h"
#include "talvek/scene/SceneXmlTestSupport.h"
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

// Sends text nodes through scene XML and checks the nodes that come out. One test saves a scene
// from one manager and loads it into a second, then compares the two labels; the other loads
// hand-written XML with one extreme attribute at a time and draws a frame. The managers are locals
// built on the fixture's logging driver, so they are gone before it is.
class TextSceneXml : public streamtest::EngineTest {
protected:
    intrusive_ptr<CSceneManager> makeManager()
    {
        return adopt(
            new CSceneManager(&driver, driver.device.getFileSystem(), nullptr, nullptr, nullptr));
    }

    testsupport::scene::CLoggingDriver driver;
    testsupport::TempDir dir;
};

TEST_F(TextSceneXml, SavedTextNodeLoadsBackAsATextNode)
{
    auto manager = makeManager();
    ISceneNode* pivot = manager->addSceneNode("empty");
    pivot->setName("pivot");
    ISceneNode* label = manager->addSceneNode("text", pivot);
    ASSERT_NE(label, nullptr);
    label->setName("label");
    // These values differ from a new node's defaults, such as the id of -1, so an attribute lost
    // on the way would show in the comparison of descriptions.
    label->setID(12);
    label->setPosition(V3(1.5f, -2, 30));
    label->setVisible(false);
    const std::string path = dir.file("scene.xml");
    ASSERT_TRUE(manager->saveScene(path.c_str(), nullptr));
    scenexml::expectXmllintAccepts(path);

    auto loaded = makeManager();
    // Messages from building and saving the scene are discarded, so what the log holds afterwards
    // comes from loading.
    log.clear();
    ASSERT_TRUE(scenexml::load(*loaded, testsupport::readFile(path)));
    EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    ISceneNode* back = loaded->getSceneNodeFromName("label");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getType(), ESNT_TEXT);
    EXPECT_EQ(back->getParent(), loaded->getSceneNodeFromName("pivot"));
    EXPECT_EQ(scenexml::describe(back), scenexml::describe(label));
    // The label's text was never set, so the factory's text is expected on both sides.
    EXPECT_EQ(static_cast<CTextSceneNode*>(back)->getText(), u"example");
}

TEST_F(TextSceneXml, HostileValuesLoadAndDrawNothing)
{
    // Each row strains one attribute: values that are not finite, a scale beyond the float maximum
    // of about 3.4e38, an id too large for 64 bits, a rotation of zero length, and a culling mode
    // in place of the text node's usual none.
    const char* const rows[] = {
        "<vector3d name=\"Position\" value=\"nan, inf, -inf\" />",
        "<vector3d name=\"Scale\" value=\"0, -1, 1e39\" />",
        "<int name=\"Id\" value=\"99999999999999999999\" />",
        "<quaternion name=\"Rotation\" value=\"0, 0, 0, 0\" />",
        "<enum name=\"AutomaticCulling\" value=\"frustum_box\" />",
    };
    for (const char* attribute : rows) {
        SCOPED_TRACE(attribute);
        auto manager = makeManager();
        const std::string xml = std::string("<?xml version=\"1.0\"?>\n<talvek_scene><node "
                                            "type=\"text\"><attributes><string name=\"Name\" "
                                            "value=\"label\" />") +
                                attribute + "</attributes></node></talvek_scene>";
        // An extreme value must not fail the load: the node has to exist with its type and its
        // fixed box.
        EXPECT_TRUE(scenexml::load(*manager, scenexml::wide(xml)));
        ISceneNode* node = manager->getSceneNodeFromName("label");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getType(), ESNT_TEXT);
        EXPECT_EQ(node->getBoundingBox(), core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));
        manager->addSceneNode("camera");
        manager->update(0, false);
        manager->drawAll();
        // The prefix is compared over five characters, and compare accepts shorter strings, so no
        // length check is needed. The calls are not cleared between rows, so earlier ones are
        // looked at again.
        for (const std::string& call : driver.calls)
            EXPECT_NE(call.compare(0, 5, "draw "), 0) << call;
    }
}

}  // namespace
