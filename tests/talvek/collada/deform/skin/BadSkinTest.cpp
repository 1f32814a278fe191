// Skins that cannot be drawn, written with the kit's hooks: each is refused whole when it is
// built, with one line, and its instance makes no node; sources that lead back to a controller
// being built end the chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../ConstructionTestSupport.h"
#include "SkinTestSupport.h"
#include "talvek/collada/CRootSceneNode.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
namespace bdae = databuild::bdae;
using skintest::SSkinCase;
using testsupport::adopt;
namespace C = databuild::layout::bdae::controller;

// Three joints, at most two influences a vertex, nine vertices, with joint boxes and normals. The
// expected lines below take their "3 joints", "of 3" and "9 vertices" from these numbers, so a
// change here has to be carried into them.
const SSkinCase BASE{"Base", 3, 2, 9, true, true, 21};
// Path by which the hooks address the document's first controller: paired with a word's constant
// it keys `words`, and with ".influences" appended it keys `dataBytes`.
const std::string SKIN = "controllers[0].skin";

struct SBadSkin {
    const char* name;
    // Changes the document and its hooks.
    void (*spoil)(bdae::Document&, bdae::Hooks&);
    // Compared whole with the first error logged while the skin is constructed; later errors are
    // not compared.
    const char* line;
};

// Found by gtest when it prints a parameter, so a failing case shows its name.
std::ostream& operator<<(std::ostream& out, const SBadSkin& c)
{
    return out << c.name;
}

const SBadSkin BAD_SKINS[] = {
    {"NoInfluences",
     [](bdae::Document&, bdae::Hooks& h) {
         h.words[{SKIN, C::kSkinMaxInfluences}] = 0;
     },
     "CSkinnedMesh: skin skin: 0 influences per vertex, not 1 to 4"},
    {"FiveInfluences",
     [](bdae::Document&, bdae::Hooks& h) {
         h.words[{SKIN, C::kSkinMaxInfluences}] = 5;
     },
     "CSkinnedMesh: skin skin: 5 influences per vertex, not 1 to 4"},
    {"NoJoints",
     [](bdae::Document&, bdae::Hooks& h) {
         h.words[{SKIN, C::kSkinJointCount}] = 0;
     },
     "CSkinnedMesh: skin skin: 0 joints with 3 inverse bind matrices"},
    {"MoreMatricesThanJoints",
     [](bdae::Document&, bdae::Hooks& h) {
         h.words[{SKIN, C::kSkinInverseBindCount}] = 4;
     },
     "CSkinnedMesh: skin skin: 3 joints with 4 inverse bind matrices"},
    {"MoreJointsThanMatricesInTheFile",
     [](bdae::Document&, bdae::Hooks& h) {
         // Both counts are raised together, so comparing them with each other finds nothing wrong;
         // the document still holds only three matrices.
         h.words[{SKIN, C::kSkinInverseBindCount}] = 400;
         h.words[{SKIN, C::kSkinJointCount}] = 400;
     },
     "CSkinnedMesh: skin skin: 400 joints with 400 inverse bind matrices"},
    {"BoxesForSomeJoints",
     [](bdae::Document&, bdae::Hooks& h) {
         h.words[{SKIN, C::kSkinBoxCount}] = 2;
     },
     "CSkinnedMesh: skin skin: 2 joint boxes for 3 joints"},
    {"InfluencesCutShort",
     [](bdae::Document& d, bdae::Hooks& h) {
         // Without a scene the records end the file's block: a cut leaves them short of it.
         d.visualScenes.clear();
         d.scene.clear();
         // A record is four index bytes and one four-byte weight per possible influence: (2 + 1) *
         // 4 = 12 bytes. Nine records take 108, and the cut leaves 104, so only the last weight of
         // vertex 8 is lacking.
         const bdae::Skin& s = d.controllers[0].skin;
         h.dataBytes[SKIN + ".influences"] = s.influences.size() * (s.maxInfluences + 1) * 4 - 4;
     },
     "CSkinnedMesh: skin skin: influence records for 9 vertices are not there"},
    {"IndexAtTheJointCount",
     [](bdae::Document& d, bdae::Hooks&) { d.controllers[0].skin.influences[4].joints[0] = 3; },
     "CSkinnedMesh: skin skin: vertex 4 names joint 3 of 3"},
    {"IndexPastTheJointCount",
     [](bdae::Document& d, bdae::Hooks&) {
         d.controllers[0].skin.influences[6].joints[1] = 255;
         // The second weight must not be zero, or the index 255 set above would not be read and
         // the skin would be accepted.
         d.controllers[0].skin.influences[6].weights = {0.5f, 0.5f};
     },
     "CSkinnedMesh: skin skin: vertex 6 names joint 255 of 3"},
    {"NoSourceMesh",
     [](bdae::Document& d, bdae::Hooks&) { d.controllers[0].skin.source = "#none"; },
     "CSkinnedMesh: skin skin: no source mesh #none"},
    {"SourcesNestTooDeep",
     [](bdae::Document& d, bdae::Hooks&) {
         // skin, c1, ..., c64, each over the next; c64 over the geometry.
         const bdae::Controller base = d.controllers[0];
         d.controllers[0].skin.source = "#c1";
         for (int k = 1; k <= 64; ++k) {
             bdae::Controller next = base;
             next.id = "c" + std::to_string(k);
             // c64 keeps the copied source, the geometry, so the chain does end. With "skin" it
             // counts 65 controllers, and depth alone is the reason for the refusal.
             if (k < 64)
                 next.skin.source = "#c" + std::to_string(k + 1);
             d.controllers.push_back(next);
         }
     },
     "CSkinnedMesh: controller c64: sources nest deeper than 64 controllers"},
    {"ItsOwnSource",
     [](bdae::Document& d, bdae::Hooks&) { d.controllers[0].skin.source = "#skin"; },
     "CSkinnedMesh: controller skin leads back to itself through its sources"},
    {"ACycleOfTwo",
     [](bdae::Document& d, bdae::Hooks&) {
         bdae::Controller other = d.controllers[0];
         other.id = "other";
         // Closes the ring: skin leads to other, and other back to skin, which is still being
         // built.
         other.skin.source = "#skin";
         d.controllers[0].skin.source = "#other";
         d.controllers.push_back(other);
     },
     "CSkinnedMesh: controller skin leads back to itself through its sources"},
};

class BadSkins : public constructtest::ConstructionTest,
                 public ::testing::WithParamInterface<SBadSkin> {};

TEST_P(BadSkins, AreRefusedWithALineAndMakeNoNode)
{
    bdae::Document document = skintest::skinDocument(BASE);
    bdae::Hooks hooks;
    // The spoiling comes before `open`, which takes both the document and its hooks.
    GetParam().spoil(document, hooks);
    const collada::CColladaDatabase database = open("bad.bdae", document, nullptr, hooks);
    // Drops what was logged up to here, so that the first line checked below comes from the
    // construction.
    levels.lines.clear();
    intrusive_ptr<collada::CRootSceneNode> root;
    // A case that cleared the scene has no instance to construct, so its controller is asked for
    // directly, below an empty scene's root.
    if (!document.scene.empty()) {
        root = adopt(database.constructScene(driver()));
        ASSERT_TRUE(root);
        // The refusal costs only the skin's node: the scene itself is still constructed.
        EXPECT_EQ(skintest::skinNode(*root), nullptr);
    } else {
        root = adopt(collada::CColladaFactory().createScene(database));
        EXPECT_FALSE(database.constructController(driver(), "skin", root.get()));
    }
    const std::vector<std::string> lines = errors();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), GetParam().line) << testing::PrintToString(lines);
    // Asking for the controller by its id, after the earlier refusal, gives nothing either.
    EXPECT_FALSE(database.constructController(driver(), "skin", root.get()));
}

INSTANTIATE_TEST_SUITE_P(Hooks, BadSkins, ::testing::ValuesIn(BAD_SKINS),
                         [](const ::testing::TestParamInfo<SBadSkin>& info) {
                             // Becomes part of the test's name, so every case name must be unique
                             // and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// Index bytes after a vertex's first zero weight name no joint and are never read.
using GoodSkins = constructtest::ConstructionTest;

TEST_F(GoodSkins, IndicesAfterTheFirstZeroWeightAreNotChecked)
{
    bdae::Document document = skintest::skinDocument(BASE);
    // Only the first index has a weight. 200 and 255 lie far past the three joints, so checking
    // them would refuse the skin.
    document.controllers[0].skin.influences[3].joints = {1, 200, 255, 255};
    document.controllers[0].skin.influences[3].weights = {1.0f};
    const collada::CColladaDatabase database = open("good.bdae", document);
    const auto root = adopt(database.constructScene(driver()));
    ASSERT_TRUE(root);
    EXPECT_NE(skintest::skinNode(*root), nullptr);
    EXPECT_TRUE(errors().empty()) << testing::PrintToString(errors());
}

}  // namespace
