// Models converted by `databuild import`, built into scenes on the null driver: every node stands
// where pycollada's reading of the model puts it (the world matrix collada_model.py composes),
// rotations, joints and nested turns included, and so it does at the model's keys once the
// converted animations are applied through the engine's tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ColladaNodeTestSupport.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/IAnimationTrackEx.h"
#include "talvek/collada/SAnimation.h"
#include "talvek/collada/SCollada.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using testsupport::adopt;

// The importer needs assimp and the models, which native builds have and fetch; a cross build
// has neither.
#ifdef TEST_MODELS_DIR
constexpr const char* kModelsDir = TEST_MODELS_DIR;
#else
constexpr const char* kModelsDir = nullptr;
#endif

struct WorldMatrix {
    std::string id;
    double m[16];  // column by column
};

// pycollada's world matrices of the model's nodes; at a time (seconds, "" for none) with the
// model's channels animating them.
std::vector<WorldMatrix> modelWorlds(const std::string& model, const std::string& seconds = "")
{
    const std::string script =
        testsupport::testSourceDir() + "/devtools/databuild/collada_model.py";
    std::istringstream lines(testsupport::commandOutput(
        std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + " world " +
        testsupport::shellQuote(model) + " " + seconds));
    std::vector<WorldMatrix> out;
    for (std::string line; std::getline(lines, line);) {
        // The id may hold spaces: the 16 numbers are the line's last words.
        std::vector<std::string> words;
        std::istringstream in(line);
        for (std::string word; in >> word;)
            words.push_back(word);
        if (words.size() < 18 || words[0] != "node") {
            ADD_FAILURE() << "collada_model.py world: " << line;
            continue;
        }
        WorldMatrix w;
        for (size_t k = 1; k + 16 < words.size(); ++k)
            w.id += (k > 1 ? " " : "") + words[k];
        for (int k = 0; k < 16; ++k)
            w.m[k] = std::strtod(words[words.size() - 16 + k].c_str(), nullptr);
        out.push_back(w);
    }
    return out;
}

// A model written here, up along y: nested nodes turned about slanted axes, after and before
// translations, one scaled unevenly after its turns, and one placed by a whole matrix, the
// innermost carrying a light (a model without meshes needs one to convert).
const char* const kTurnedModel =
    "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
    "version=\"1.4.1\"><asset><up_axis>Y_UP</up_axis></asset><library_lights><light id=\"l\">"
    "<technique_common><directional><color>1 1 1</color></directional></technique_common>"
    "</light></library_lights><library_visual_scenes><visual_scene id=\"scene\">"
    "<node id=\"outer\"><translate>1 2 3</translate><rotate>0.6 0 0.8 40</rotate>"
    "<node id=\"middle\"><rotate>0 0 1 -70</rotate><translate>0 4 0</translate>"
    "<rotate>0 0.8 -0.6 25</rotate><scale>2 1 0.5</scale>"
    "<node id=\"inner\"><matrix>0 -1 0 5 1 0 0 -2 0 0 1 1 0 0 0 1</matrix>"
    "<instance_light url=\"#l\"/></node></node></node>"
    "<node id=\"beside\"><rotate>0 1 0 135</rotate></node>"
    "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#scene\"/>"
    "</scene></COLLADA>\n";

// A model converted by `databuild import` and built on the null driver.
class ConvertedNodePlacement : public nodestest::ColladaNodeTest {
protected:
    // False (a failure reported) when the model does not convert, load or build.
    bool build(const std::string& model)
    {
        const std::string converted = dir.file("model.bdae");
        EXPECT_EQ(testsupport::runCommand(std::string(DATABUILD_TOOL) + " import " +
                                          testsupport::shellQuote(model) + " " +
                                          testsupport::shellQuote(converted)),
                  0);
        const std::string bytes = testsupport::readFile(converted);
        db = collada::CColladaDatabase(intrusive_ptr<collada::CResFile>(
            testsupport::loadBytes(files, model + std::to_string(m_built++),
                                   std::vector<std::uint8_t>(bytes.begin(), bytes.end()))));
        EXPECT_TRUE(db.hasData());
        root = db.hasData() ? adopt(db.constructScene(&driver)) : nullptr;
        EXPECT_TRUE(root);
        return root != nullptr;
    }

    // Each node's absolute matrix is that of the converted root node (the scene's own node,
    // which carries the turn to the document's up axis and its unit, which pycollada leaves out)
    // times the model's world matrix of the node.
    void expectPlacedAs(const std::vector<WorldMatrix>& worlds)
    {
        root->updateAbsolutePosition(true);
        const collada::SVisualScene* scene = db.getVisualScene(0);
        ASSERT_TRUE(scene && scene->Nodes.size() == 1u);
        const scene::ISceneNode* top = root->getSceneNodeFromUID(scene->Nodes[0]->Id.c_str());
        ASSERT_NE(top, nullptr);
        const float* base = top->getAbsoluteTransformation().pointer();
        EXPECT_GE(worlds.size(), 2u);
        for (const WorldMatrix& world : worlds) {
            SCOPED_TRACE(world.id);
            const scene::ISceneNode* node = root->getSceneNodeFromUID(world.id.c_str());
            ASSERT_NE(node, nullptr);
            const float* ours = node->getAbsoluteTransformation().pointer();
            // Compared column by column against the column's size: the scene's unit may make
            // the axes small beside the translation.
            for (int column = 0; column < 4; ++column) {
                double expected[4];
                double largest = 0;
                for (int row = 0; row < 4; ++row) {
                    double sum = 0;
                    for (int k = 0; k < 4; ++k)
                        sum += double(base[4 * k + row]) * world.m[4 * column + k];
                    expected[row] = sum;
                    largest = std::fmax(largest, std::fabs(sum));
                }
                for (int row = 0; row < 4; ++row)
                    EXPECT_NEAR(ours[4 * column + row], expected[row], 1e-5 * largest)
                        << "column " << column << ", row " << row;
            }
        }
    }

    const testsupport::TempDir dir;
    collada::CColladaDatabase db{intrusive_ptr<collada::CResFile>()};
    intrusive_ptr<collada::CRootSceneNode> root;

private:
    int m_built = 0;
};

TEST_F(ConvertedNodePlacement, EveryNodeStandsWherePyColladaPutsIt)
{
    if (!kModelsDir)
        GTEST_SKIP() << "the importer and its test models are native only (cross build)";
    const std::string turned = dir.write("turned.dae", kTurnedModel);
    const std::string collada = std::string(kModelsDir) + "/Collada/";
    // Turned cameras and a light; cameras under a scene turned to y up; a turned group; a joint
    // of a skin; the nested turns above.
    for (const std::string& model :
         {collada + "duck.dae", collada + "cameras.dae", collada + "cube_tristrips.dae",
          collada + "box_nested_animation.dae", turned}) {
        SCOPED_TRACE(model);
        if (build(model))
            expectPlacedAs(modelWorlds(model));
    }
}

// A model written here: a node turned about a slanted axis by an animated angle, after a
// translation, over a child turned again.
const char* const kSpunModel =
    "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
    "version=\"1.4.1\"><asset><up_axis>Y_UP</up_axis></asset><library_animations>"
    "<animation id=\"a\"><source id=\"in\"><float_array id=\"in-a\" count=\"3\">0 0.25 1"
    "</float_array><technique_common><accessor source=\"#in-a\" count=\"3\" stride=\"1\">"
    "<param type=\"float\"/></accessor></technique_common></source><source id=\"out\">"
    "<float_array id=\"out-a\" count=\"3\">0 90 -45</float_array><technique_common><accessor "
    "source=\"#out-a\" count=\"3\" stride=\"1\"><param type=\"float\"/></accessor>"
    "</technique_common></source><sampler id=\"s\"><input semantic=\"INPUT\" source=\"#in\"/>"
    "<input semantic=\"OUTPUT\" source=\"#out\"/></sampler><channel source=\"#s\" "
    "target=\"spun/r.ANGLE\"/></animation></library_animations><library_lights><light "
    "id=\"l\"><technique_common><directional><color>1 1 1</color></directional>"
    "</technique_common></light></library_lights><library_visual_scenes><visual_scene "
    "id=\"scene\"><node id=\"spun\"><translate>1 2 3</translate><rotate sid=\"r\">0 0.6 0.8 10"
    "</rotate><node id=\"held\"><translate>0 0 2</translate><rotate>1 0 0 30</rotate>"
    "<instance_light url=\"#l\"/></node></node></visual_scene></library_visual_scenes><scene>"
    "<instance_visual_scene url=\"#scene\"/></scene></COLLADA>\n";

// The converted rotation, translation and scale keys, applied to the nodes they animate by the
// tracks the engine plays them with, place every node where pycollada's reading of the model's
// channels does at the model's key times (those on whole milliseconds).
TEST_F(ConvertedNodePlacement, AnimatedNodesStandAtTheirKeysWherePyColladaPutsThem)
{
    if (!kModelsDir)
        GTEST_SKIP() << "the importer and its test models are native only (cross build)";
    const std::string spun = dir.write("spun.dae", kSpunModel);
    // A skin's joint animated by matrices in an animation nested in another; the angle above.
    const struct {
        std::string model;
        std::vector<int> milliseconds;
    } cases[] = {
        {std::string(kModelsDir) + "/Collada/box_nested_animation.dae", {125, 250, 1000, 1625}},
        {spun, {0, 250, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        if (!build(c.model))
            continue;
        for (const int ms : c.milliseconds) {
            SCOPED_TRACE(std::to_string(ms) + " ms");
            int animated = 0;
            for (int i = 0; const collada::SAnimation* animation = db.getAnimation(i); ++i) {
                const collada::SChannel* channel = animation->getChannel(0);
                ASSERT_NE(channel, nullptr);
                scene::ISceneNode* node = root->getSceneNodeFromUID(channel->Target.c_str());
                const collada::IAnimationTrackEx* track =
                    collada::CColladaDatabase::getAnimationTrackEx(animation);
                ASSERT_TRUE(node && track) << animation->Id.c_str();
                int key = 0;
                float t = 0;
                if (animation->findKeyFrameNo(0, ms, key, t))
                    track->applyKeyBasedValue(*animation, key, key + 1, t, node, nullptr);
                else
                    track->applyKeyBasedValue(*animation, key, node, nullptr);
                animated += channel->ChannelType == collada::SChannel::ET_ROTATION;
            }
            EXPECT_GE(animated, 1);
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.6f", ms / 1000.0);
            expectPlacedAs(modelWorlds(c.model, seconds));
        }
    }
}

}  // namespace
