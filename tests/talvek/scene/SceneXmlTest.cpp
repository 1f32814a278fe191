// Scenes saved as XML and loaded back: the saved file is UTF-16LE with a byte-order mark and
// passes xmllint, Python's ElementTree sees the elements in their order, a debug subtree is left
// out, and loading gives the same tree with its animators and user data. Bad input (cut files,
// other roots, unknown and empty elements, deep nesting, hostile values) is logged and never
// crashes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SceneXmlTestSupport.h"
#include "talvek/io/IReadFile.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/Utf16.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using boost::intrusive_ptr;
using testsupport::adopt;
using testsupport::scene::CLoggingDriver;
using testsupport::scene::CTestAnimator;
using testsupport::scene::CTestAnimatorFactory;
using testsupport::scene::CTestNode;
using testsupport::scene::CTestSerializer;
using V3 = core::vector3d<float>;
using scenexml::load;
using scenexml::wide;

// Saves a small fixed tree and checks it three ways: as raw bytes, as the outline a Python script
// prints, and as the tree a second manager loads from it. The other tests feed hand-written text
// through the same loader and compare the exact log messages and the number of nodes below the
// root. Every test makes its own managers, while the driver, the temporary directory and the
// animator factory belong to the fixture and outlive them. Loading reports success whenever there
// was a file to read, so what was wrong inside it shows in the log, not in the result.
class SceneXml : public streamtest::EngineTest {
protected:
    // Each call gives an independent, empty scene. Without the animator factory registered here
    // the loading side could not turn the saved test animator back into an object.
    intrusive_ptr<CSceneManager> makeManager()
    {
        auto manager = adopt(
            new CSceneManager(&driver, driver.device.getFileSystem(), nullptr, nullptr, nullptr));
        manager->registerSceneNodeAnimatorFactory(animators.get());
        return manager;
    }

    // The scene of the round trip: two empty nodes, one with a child and an animator, and a
    // debug subtree.
    void buildScene(CSceneManager& manager)
    {
        manager.getRootSceneNode()->setName("level");
        manager.setAmbientLight(video::SColorf(0.5f, 0.25f, 0, 1));
        ISceneNode* door = manager.addSceneNode("empty");
        door->setName("door");
        door->setID(5);
        door->setPosition(V3(1, 2, 3));
        door->setScale(V3(2, 2, 2));
        ISceneNode* handle = manager.addSceneNode("empty", door);
        handle->setName("handle");
        handle->setVisible(false);
        // The local pointer gives up its reference at the end of the function, which leaves the
        // door as the holder. The load test relies on the same rule when it expects a count of 1.
        auto animator = adopt(new CTestAnimator());
        // Must be the type the factory knows, as it is written to the file and looked up there on
        // loading.
        animator->Type = CTestAnimatorFactory::TYPE;
        animator->Speed = 9;
        door->addAnimator(animator.get());
        ISceneNode* debug = manager.addSceneNode("empty");
        debug->setName("debug");
        debug->setIsDebugObject(true);
        // Carries no debug flag of its own, so its absence from the file shows that the whole
        // subtree goes with the flagged parent.
        manager.addSceneNode("empty", debug)->setName("underDebug");
        // Added after the debug subtree, to show that saving carries on with the next sibling.
        manager.addSceneNode("empty")->setName("window");
    }

    // Takes a null serializer for a scene without user data. The check is an EXPECT because
    // gtest's ASSERT macros need a function returning void.
    std::string save(CSceneManager& manager, CTestSerializer* serializer)
    {
        const std::string path = dir.file("scene.xml");
        EXPECT_TRUE(manager.saveScene(path.c_str(), serializer));
        return path;
    }

    // Direct children only, in their order. An unknown parent gives an empty list, just like a
    // parent without children.
    std::vector<std::string> childNames(CSceneManager& manager, const char* parent)
    {
        std::vector<std::string> names;
        ISceneNode* node = manager.getSceneNodeFromName(parent);
        if (node)
            for (const ISceneNode& child : node->getChildren())
                names.push_back(child.getName());
        return names;
    }

    // Managers keep this driver's address; being locals of the tests, they are gone before it is
    // destroyed.
    CLoggingDriver driver;
    testsupport::TempDir dir;
    intrusive_ptr<CTestAnimatorFactory> animators = adopt(new CTestAnimatorFactory());
};

TEST_F(SceneXml, SavedSceneIsWellFormedUtf16WithTheElementsInOrder)
{
    auto manager = makeManager();
    buildScene(*manager);
    CTestSerializer serializer;
    const std::string path = save(*manager, &serializer);
    const std::string bytes = testsupport::readFile(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    // Comes after the check of the byte-order mark, so that part still runs on a machine without
    // the tools.
    if (!testsupport::haveTool("xmllint") || !testsupport::haveTool("python3"))
        GTEST_SKIP() << "xmllint or python3 missing";
    EXPECT_EQ(testsupport::runCommand("xmllint --noout " + testsupport::shellQuote(path)), 0);

    // Prints one line per element, indented by two spaces a level. A node shows its type in
    // brackets; an attributes element shows the names it holds, then the value of Name, Type or
    // Owner, and is not descended into. The first node thus gives "  node(empty)".
    const std::string script = "import sys, xml.etree.ElementTree as ET\n"
                               "def show(e, depth):\n"
                               "    label = e.tag\n"
                               "    if e.tag == 'node': label += '(' + e.get('type', '?') + ')'\n"
                               "    if e.tag == 'attributes':\n"
                               "        names = [a.get('name') for a in e]\n"
                               "        label += '[' + ','.join(n for n in names if n) + ']'\n"
                               "        if 'Name' in names: label += ' ' + [a.get('value') for a "
                               "in e if a.get('name') == 'Name'][0]\n"
                               "        if 'Type' in names: label += ' ' + [a.get('value') for a "
                               "in e if a.get('name') == 'Type'][0]\n"
                               "        if 'Owner' in names: label += ' ' + [a.get('value') for a "
                               "in e if a.get('name') == 'Owner'][0]\n"
                               "        print('  ' * depth + label)\n"
                               "        return\n"
                               "    print('  ' * depth + label)\n"
                               "    for c in e: show(c, depth + 1)\n"
                               "show(ET.parse(sys.argv[1]).getroot(), 0)\n";
    const std::string scriptPath = dir.write("show.py", script);
    const std::string shown = testsupport::commandOutput(
        "python3 " + testsupport::shellQuote(scriptPath) + " " + testsupport::shellQuote(path));
    // Names in the order a node writes them, shared by the three nodes expected below.
    const std::string node =
        "[Name,Id,Position,Rotation,Scale,Visible,AutomaticCulling,IsDebugObject]";
    // Fixes the order inside a node: attributes, animators, user data, then child nodes. Nothing
    // may appear between door and window, where the debug subtree stood.
    EXPECT_EQ(shown, "talvek_scene\n"
                     "  attributes[Name,Id,AmbientLight] level\n"
                     "  userData\n"
                     "    attributes[Owner] level\n"
                     "  node(empty)\n"
                     "    attributes" +
                         node +
                         " door\n"
                         "    animators\n"
                         "      attributes[Type,Speed] testAnimator\n"
                         "    userData\n"
                         "      attributes[Owner] door\n"
                         "    node(empty)\n"
                         "      attributes" +
                         node +
                         " handle\n"
                         "      userData\n"
                         "        attributes[Owner] handle\n"
                         "  node(empty)\n"
                         "    attributes" +
                         node +
                         " window\n"
                         "    userData\n"
                         "      attributes[Owner] window\n");
}

TEST_F(SceneXml, LoadedSceneIsTheSavedTree)
{
    auto manager = makeManager();
    buildScene(*manager);
    CTestSerializer writer;
    const std::string bytes = testsupport::readFile(save(*manager, &writer));

    auto loaded = makeManager();
    CTestSerializer reader;
    log.clear();
    EXPECT_TRUE(load(*loaded, bytes, &reader));
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    CSceneManagerRootNode* root = loaded->getRootSceneNode();
    EXPECT_STREQ(root->getName(), "level");
    // 0.5 has an exact binary form, so it can be compared without a tolerance after its trip
    // through text.
    EXPECT_EQ(loaded->getAmbientLight().r, 0.5f);
    EXPECT_EQ(childNames(*loaded, "level"), (std::vector<std::string>{"door", "window"}));
    EXPECT_EQ(childNames(*loaded, "door"), (std::vector<std::string>{"handle"}));
    ISceneNode* door = loaded->getSceneNodeFromName("door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->getID(), 5);
    // The absolute position equals the saved relative one because the door hangs directly under a
    // root that was not moved.
    EXPECT_EQ(door->getAbsolutePosition(), V3(1, 2, 3));
    EXPECT_EQ(door->getScale(), V3(2, 2, 2));
    EXPECT_FALSE(loaded->getSceneNodeFromName("handle")->isVisible());
    EXPECT_EQ(loaded->getSceneNodeFromName("debug"), nullptr);
    ASSERT_EQ(door->getAnimators().size(), 1u);
    EXPECT_EQ(static_cast<CTestAnimator*>(door->getAnimators().front())->Speed, 9);
    // Only the node may still hold the animator; a higher count would mean the loader kept a
    // reference.
    EXPECT_EQ(door->getAnimators().front()->getReferenceCount(), 1);
    // User data arrives on the way down and "loaded" on the way up. The door's data comes before
    // the handle's, but the handle is reported loaded first, and the root last of all.
    EXPECT_EQ(reader.Calls, (testsupport::scene::CallLog{
                                "userData level level", "userData door door",
                                "userData handle handle", "loaded handle", "loaded door",
                                "userData window window", "loaded window", "loaded level"}));
}

TEST_F(SceneXml, TypesNoFactoryNamesAreWrittenEmptyAndLoggedWhenRead)
{
    auto manager = makeManager();
    // Added directly, not through the manager, so no factory has to know its type.
    auto node = adopt(new CTestNode(nullptr, "own"));
    manager->getRootSceneNode()->addChild(node.get());
    const std::string bytes = testsupport::readFile(save(*manager, nullptr));
    auto loaded = makeManager();
    log.clear();
    // A node that cannot be made does not fail the load; it costs one log line and is left out.
    EXPECT_TRUE(load(*loaded, bytes));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"Could not create scene node of unknown type: "}));
    EXPECT_TRUE(loaded->getRootSceneNode()->getChildren().empty());
}

TEST_F(SceneXml, OnlyADocumentRootSceneLoads)
{
    // Each case gives the text, the exact log lines and the number of nodes directly below the
    // root. An unknown root yields nothing, whereas an unknown element inside the scene is logged
    // and the node within it still counts: the "strange" case expects 1.
    const struct {
        const char* Text;
        std::vector<std::string> Log;
        std::size_t Children;
    } cases[] = {
        {"<other><node type=\"empty\"/></other>",
         {"Found unknown element in scene file: other"},
         0},
        {"<talvek_scene><talvek_scene><node type=\"empty\"/></talvek_scene>"
         "<node type=\"empty\"/></talvek_scene>",
         {"Found unknown element in scene file: talvek_scene"},
         1},
        {"<talvek_scene><strange><node type=\"empty\"/></strange></talvek_scene>",
         {"Found unknown element in scene file: strange"},
         1},
        {"<talvek_scene/>", {}, 0},
        {"<talvek_scene><node type=\"empty\"/><node type=\"empty\"></node></talvek_scene>", {}, 2},
        {"<talvek_scene><node/><node type=\"nothing\"/></talvek_scene>",
         {"Could not create scene node of unknown type: ",
          "Could not create scene node of unknown type: nothing"},
         0},
        {"<talvek_scene><node type=\"empty\"><attributes/><materials/><animators/><userData/>"
         "</node></talvek_scene>",
         {},
         1},
        {"<talvek_scene><node type=\"empty\"><animators><attributes><string name=\"Type\" "
         "value=\"deletion\"/></attributes></animators></node></talvek_scene>",
         {},
         1},
        {"", {}, 0},
        {"not xml at all", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // A new manager per case, so that the count of children starts from 0.
        auto manager = makeManager();
        log.clear();
        // Holds for the empty text too: wide() still adds the two bytes of the mark, so there is a
        // file to open.
        EXPECT_TRUE(load(*manager, wide(c.Text)));
        EXPECT_EQ(log.texts(), c.Log);
        EXPECT_EQ(manager->getRootSceneNode()->getChildren().size(), c.Children);
    }
}

TEST_F(SceneXml, MissingFilesAreLogged)
{
    auto manager = makeManager();
    log.clear();
    EXPECT_FALSE(manager->loadScene(dir.file("none.xml").c_str(), nullptr));
    // The cast picks the overload taking a file; a bare nullptr would fit the one taking a path as
    // well.
    EXPECT_FALSE(manager->loadScene(static_cast<io::IReadFile*>(nullptr), nullptr));
    EXPECT_FALSE(manager->saveScene(static_cast<io::IWriteFile*>(nullptr), nullptr));
    EXPECT_FALSE(manager->saveScene(dir.file("no/such/dir/scene.xml").c_str(), nullptr));
    // Four failures but two lines: loading logs, with the path if it was given one, while the
    // failed saves just return false.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"Unable to open scene file: " + dir.file("none.xml"),
                                        "Unable to open scene file"}));
}

TEST_F(SceneXml, EveryPrefixOfASavedSceneLoadsWithoutHarm)
{
    auto manager = makeManager();
    buildScene(*manager);
    CTestSerializer serializer;
    const std::string bytes = testsupport::readFile(save(*manager, &serializer));
    // Goes up to and including the full size. Characters take two bytes, so every odd length also
    // cuts one in half.
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        auto loaded = makeManager();
        CTestSerializer reader;
        // No file at all for no bytes.
        EXPECT_EQ(load(*loaded, bytes.substr(0, length), &reader), length != 0) << length;
        // At most door and window. A third child would mean that a cut had moved a nested node up
        // to the root.
        EXPECT_LE(loaded->getRootSceneNode()->getChildren().size(), 2u);
    }
}

TEST_F(SceneXml, DeepNestingStopsAt256NodesAndLogsOnce)
{
    std::string text = "<talvek_scene>";
    // The start and end tags balance, so the loader must also consume the ends of the nodes it
    // skips. Otherwise the last node would not land directly under the root.
    for (int i = 0; i < 10000; ++i)
        text += "<node type=\"empty\">";
    for (int i = 0; i < 10000; ++i)
        text += "</node>";
    text += "<node type=\"empty\"/></talvek_scene>";
    auto manager = makeManager();
    log.clear();
    EXPECT_TRUE(load(*manager, wide(text)));
    // One line for the whole file, although 10000 - 255 = 9745 nodes are skipped.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "CSceneManager::loadScene: nodes nested deeper than 256 levels are skipped"}));
    int depth = 0;
    const ISceneNode* node = manager->getRootSceneNode();
    // Follows the first child down, one step per level, until a node has none. The nested chain is
    // the first child of the root because it comes first in the text.
    while (!node->getChildren().empty()) {
        node = &node->getChildren().front();
        ++depth;
    }
    // The root takes the first of the 256 levels, which leaves 255 for nodes below it.
    EXPECT_EQ(depth, 255);
    // The sibling after the deep subtree still loads.
    EXPECT_EQ(manager->getRootSceneNode()->getChildren().size(), 2u);
}

TEST_F(SceneXml, HostileValuesLoadWithoutHarm)
{
    const std::string longName(100000, 'x');
    // Mixes numbers too large for their type, values that are not finite and a zero quaternion,
    // which has no length to normalise by. The second node gives its rotation as a vector instead
    // of a quaternion.
    const std::string text =
        "<talvek_scene><node type=\"empty\"><attributes>"
        "<string name=\"Name\" value=\"" +
        longName +
        "\"/>"
        "<int name=\"Id\" value=\"99999999999999999999\"/>"
        "<vector3d name=\"Position\" value=\"nan, inf, -inf\"/>"
        "<quaternion name=\"Rotation\" value=\"0, 0, 0, 0\"/>"
        "<vector3d name=\"Scale\" value=\"0, 1e38, -1e38\"/>"
        "<enum name=\"AutomaticCulling\" value=\"frustum_sphere\"/>"
        "</attributes></node>"
        "<node type=\"empty\"><attributes><vector3d name=\"Rotation\" value=\"1e38, nan, 90\"/>"
        "<enum name=\"AutomaticCulling\" value=\"99999999999\"/>"
        "</attributes></node></talvek_scene>";
    auto manager = makeManager();
    EXPECT_TRUE(load(*manager, wide(text)));
    ASSERT_EQ(manager->getRootSceneNode()->getChildren().size(), 2u);
    const ISceneNode& first = manager->getRootSceneNode()->getChildren().front();
    // The name comes back whole, with no limit on its length.
    EXPECT_EQ(std::string(first.getName()), longName);
    EXPECT_EQ(first.getAutomaticCulling(), 3);
    const ISceneNode& second = manager->getRootSceneNode()->getChildren().back();
    // A number outside the range of the enum falls back to no culling.
    EXPECT_EQ(second.getAutomaticCulling(), EAC_OFF);
    // Runs the odd positions, rotations and scales through the transforms and culling as well.
    // There is no value to compare; getting through both calls is the check.
    manager->update(1, false);
    manager->drawAll();
}

}  // namespace
