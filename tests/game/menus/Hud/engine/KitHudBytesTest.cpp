// The kit's bytes of a two-node tree against a golden written from the record layout (a root of
// code 0 named "R" holding a knob of code 2 named "K" with knob name "P", radii 60 and 10), and
// what the Python reader and the engine make of them.
#include <gtest/gtest.h>

#include <string>

#include "HudEngineTestSupport.h"
#include "databuild/HudRes.h"
#include "devtools/databuild/KitSupport.h"
#include "testsupport/TempDir.h"

namespace {

using namespace databuild;

// Checks the HUD tree writer against fixed bytes, then checks how two readers take the same tree.
// Both tests start from twoNodes() and call writeHudNode on it. The first compares the result as
// hex text. The second stores it in a file for the Python reader and also passes it straight to
// the engine. The second test never looks at this constant, so it is the first that ties the bytes
// read back to the golden.
constexpr const char* kGolden = "0000000000000000000000000000000000000000010000000000000001000000ff"
                                "ffffff0000000001000000ffffffff"
                                "000000000000000000000000ffffffff00000000ffffffffffffffff0000000000"
                                "000000ffffffff0100000052ffffff"
                                "ff00000000ffffffff0000000000000000ffffffffffffffffffffffff00000000"
                                "000000000000000000000000ffffff"
                                "ff0000000000000000ffffffffffffffffffffffff0000000000000000ffffffff"
                                "ff7f00000000000000000000000000"
                                "00ffffffffffffffff010000000000000000000000010000000200000000000000"
                                "000000000000000000000000010000"
                                "000000000001000000ffffffff0000000001000000ffffffff0000000000000000"
                                "00000000ffffffff00000000ffffff"
                                "ffffffffff0000000000000000ffffffff010000004bffffffff00000000ffffff"
                                "ff0000000000000000ffffffffffff"
                                "ffffffffffff00000000000000000000000000000000ffffffff00000000000000"
                                "00ffffffffffffffffffffffff0000"
                                "000000000000ffffffffff7f0000000000000000000000000000ffffffffffffff"
                                "ff0100000000000000000000000100"
                                "0000503c0000000a00000000000000";

HudNode twoNodes()
{
    HudNode root;
    root.common.name = "R";
    HudNode knob;
    knob.common.typeCode = 2;
    knob.common.name = "K";
    // The tail is positional: the Python reader returns these three as knob_name, max_radius and
    // dead_radius, so swapping the two integers would swap the radii without any error here.
    knob.tail = {HudValue::s("P"), HudValue::i(60), HudValue::i(10)};
    // push_back copies the knob, so its fields have to be filled in before this line.
    root.children.push_back(knob);
    return root;
}

TEST(KitHudBytes, ATwoNodeTreeIsWrittenAsTheGolden)
{
    EXPECT_EQ(kitsupport::hex(writeHudNode(twoNodes())), kGolden);
}

TEST(KitHudBytes, TheGoldenReadsBackThroughPythonAndTheEngine)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("two.bin", writeHudNode(twoNodes()));
    const std::string json = kitsupport::readBack("hud", path);
    EXPECT_NE(json.find("\"children\":[{\"common\":{\"type_code\":2"), std::string::npos) << json;
    // The closing brackets are part of the check: the knob has no children, it is the root's last
    // child, and no bytes trail the tree.
    EXPECT_NE(json.find("\"own\":{\"knob_name\":\"P\",\"max_radius\":60,\"dead_radius\":10},"
                        "\"children\":[]}]},\"trailing\":0}"),
              std::string::npos)
        << json;

    HudEngine engine;
    HudWidget* root = hudtest::build(engine, writeHudNode(twoNodes()));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "R");
    // Asserted, not expected, because the lines below take child 0.
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_STREQ(root->GetChild(0)->GetName(), "K");
    EXPECT_EQ(root->GetChild(0)->GetTypeCode(), 2);
    // The test deletes the built root itself, while the engine is still alive.
    delete root;
}

}  // namespace
