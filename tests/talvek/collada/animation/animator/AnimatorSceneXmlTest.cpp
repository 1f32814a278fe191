// A scene saved with a Collada root and its animator: the file passes xmllint, and Python's
// ElementTree reads the animator's attributes after its type, in order, with the times in
// seconds, the interpolation mode by name, the bound node's UID and the resource file's name.
// Unbound, the animator names no node.
#include <gtest/gtest.h>

#include <string>

#include "AnimatorTestSupport.h"
#include "talvek/io/IAttributes.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/scene/CSceneManager.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace animtest {
namespace {

// Two tracks on one node. The second starts later, at frame 6, so the saved start has to come from
// the first track's frame 3, and both end at frame 60.
bdae::Document savedDocument()
{
    bdae::Document d = constructtest::sceneDocument({constructtest::node("n")});
    // 99 to 1999 ms, 1900 ms long.
    d.animations = {
        animation("move", 1, "n", frames8({3, 60}), floats(3, {0, 0, 0, 1, 1, 1})),
        animation("turn", 5, "n", frames8({6, 60}), floats(4, {0, 0, 0, 1, 0, 0, 0, 1})),
    };
    return d;
}

TEST_F(AnimatorTest, ASavedSceneHoldsTheAnimatorsSevenAttributesInOrder)
{
    const CColladaDatabase database = open("saved.bdae", savedDocument());
    const intrusive_ptr<CRootSceneNode> scene = sceneOf(database);
    const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    ASSERT_TRUE(scene && animator);
    // Step differs from the mode an untouched animator reports, so the file must show the mode
    // that was set.
    animator->setInterpolationMode(collada::EIM_STEP);
    scene->addAnimator(animator.get());
    scene::CSceneManager* manager = device.getSceneManager();
    // The save starts from the manager, so the scene has to hang below the manager's root first.
    manager->getRootSceneNode()->addChild(scene.get());
    // Written below the data root.
    ASSERT_TRUE(manager->saveScene("scene.xml", nullptr));
    const std::string path = root.dir.file("scene.xml");
    testsupport::TempDir dir;
    // Detaches the scene before the possible skip, so this happens on either path. The intrusive
    // pointer keeps it alive for getUID below.
    scene->remove();
    // Without xmllint the ElementTree check is skipped as well.
    if (!testsupport::haveTool("xmllint"))
        GTEST_SKIP() << "xmllint missing";
    EXPECT_EQ(testsupport::runCommand("xmllint --noout " + testsupport::shellQuote(path)), 0);

    // Prints one "tag|name|value" line for each attribute of each animator, in file order, so one
    // string comparison covers names, types, values and order.
    const std::string script =
        "import sys, xml.etree.ElementTree as ET\n"
        "for animators in ET.parse(sys.argv[1]).getroot().iter('animators'):\n"
        "    for attributes in animators:\n"
        "        for a in attributes:\n"
        "            print(a.tag, a.get('name'), a.get('value'), sep='|')\n";
    const std::string shown =
        testsupport::commandOutput(std::string(testsupport::kPython) + " " +
                                   testsupport::shellQuote(dir.write("show.py", script)) + " " +
                                   testsupport::shellQuote(path));
    const std::string uid = scene->getUID();
    // The type comes first with an empty value, followed by the seven attributes. Times are in
    // seconds: 99 ms is 0.099, and 1999 - 99 = 1900 ms is 1.9.
    EXPECT_EQ(shown, "string|Type|\n"
                     "float|BlendOutWeight|1\n"
                     "float|Start|0.099\n"
                     "float|End|1.999\n"
                     "float|Length|1.9\n"
                     "enum|Interpolation Type|Step\n"
                     "string|Binded to|" +
                         uid +
                         "\n"
                         "string|Source|" +
                         database.getResFile()->getName().c_str() + "\n");
}

// Serializes the animator directly, without a scene or a file. The count is then seven, with no
// type entry in front.
TEST_F(AnimatorTest, UnboundTheAnimatorNamesNoNode)
{
    const CColladaDatabase database = open("unbound.bdae", savedDocument());
    const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    ASSERT_TRUE(animator);
    io::IAttributes* attributes = device.getFileSystem()->createEmptyAttributes(nullptr);
    animator->serializeAttributes(attributes, nullptr);
    EXPECT_EQ(attributes->getAttributeCount(), 7);
    EXPECT_STREQ(attributes->getString("Binded to").c_str(), "");
    EXPECT_STREQ(attributes->getString("Source").c_str(), database.getResFile()->getName().c_str());
    // No mode was set here, so the name is that of the initial mode.
    EXPECT_STREQ(attributes->getString("Interpolation Type").c_str(), "Default");
    EXPECT_EQ(attributes->getFloat("Start"), 0.099f);
    // The attributes are held by a plain pointer, so the reference from createEmptyAttributes is
    // given back by hand.
    attributes->drop();

    // The null pointer carries only a type, which selects the overload for this enumeration.
    const char* const* names =
        collada::getStringsInternal(static_cast<collada::E_INTERPOLATION_MODE*>(nullptr));
    EXPECT_STREQ(names[0], "Default");
    EXPECT_STREQ(names[1], "Step");
    EXPECT_STREQ(names[2], "Linear");
    // A null entry ends the list, so code that walks the names can stop without knowing their
    // count.
    EXPECT_EQ(names[3], nullptr);
}

}  // namespace
}  // namespace animtest
