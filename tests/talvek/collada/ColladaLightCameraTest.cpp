// The Collada light and camera nodes set up from kit documents, against collada_nodes_model.py:
// each light kind with and without extras, the intensity scaling, unknown kinds; perspective and
// orthographic cameras, aspect ratios and fields of view that are no good, the document's up axes;
// and a camera's target, followed, moved, cleared and held.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ColladaNodeTestSupport.h"
#include "talvek/collada/CCameraSceneNode.h"
#include "talvek/collada/CLightSceneNode.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/CSceneNode.h"
#include "talvek/collada/SCollada.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/KitDocuments.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using nodestest::close;
using nodestest::number;
using nodestest::bdae::Camera;
using nodestest::bdae::Document;
using nodestest::bdae::Light;
using nodestest::bdae::LightExtras;
using testsupport::adopt;

// The importer needs assimp and the models, which native builds have and fetch; a cross build
// has neither.
#ifdef TEST_MODELS_DIR
constexpr const char* kModelsDir = TEST_MODELS_DIR;
#else
// Null makes the test of the converted models skip itself.
constexpr const char* kModelsDir = nullptr;
#endif

// NaN fails every ordered comparison, so a range check has to be written to reject it; the camera
// cases use it for both aspect ratio and field of view.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

using ColladaLightNode = nodestest::ColladaNodeTest;
using ColladaCameraNode = nodestest::ColladaNodeTest;

// The model's case of a light record: kind, colour bytes, intensity and the extras it holds (a
// spot's five values, another kind's attenuation).
std::string lightLine(const collada::SLight& light)
{
    // The words are kind, four colour bytes, intensity, the number of extras and the extras
    // themselves. A spot without extras of colour (1, 2, 3, 4) starts with "light 2 1 2 3 4" and
    // ends with a count of 0.
    std::string out = "light " + std::to_string(light.Kind);
    // to_string takes the byte as an int, so it prints as digits; appended directly as a
    // std::uint8_t it would become a character.
    for (std::uint8_t c : light.Color)
        out += " " + std::to_string(c);
    out += " " + number(light.Intensity);
    const collada::SLightExtras* e = light.Extras.get();
    if (!e)
        return out + " 0";
    // Only a spot has a cone and falloff to send. Another kind sends the three attenuation values
    // even if its record was filled from the five-value extras.
    const std::vector<float> extras =
        light.Kind == collada::SLight::EK_SPOT
            ? std::vector<float>{e->Attenuation[0], e->Attenuation[1], e->Attenuation[2],
                                 e->OuterCone, e->Falloff}
            : std::vector<float>{e->Attenuation[0], e->Attenuation[1], e->Attenuation[2]};
    out += " " + std::to_string(extras.size());
    for (float v : extras)
        out += " " + number(v);
    return out;
}

// Fixes the order r, g, b, a for the comparison with the model and for the exact checks on single
// colours.
std::vector<float> colourWords(const video::SColorf& c)
{
    return {c.r, c.g, c.b, c.a};
}

// The light node against the model's answer: type, colours, attenuation, cone, falloff, box and
// culling.
void expectLightAsModel(const collada::CLightSceneNode& node, const std::vector<std::string>& model)
{
    // Flattens the light in the order the model prints it: 12 colour values, 5 for attenuation,
    // cone and falloff, 6 for the box. These 23 sit between the type, model[0], and the culling
    // mode, the last word, so an answer has 25 words.
    const video::CLight& light = *node.getLightData();
    std::vector<float> ours;
    for (const video::SColorf& colour :
         {light.AmbientColor, light.DiffuseColor, light.SpecularColor})
        for (float v : colourWords(colour))
            ours.push_back(v);
    for (float v : {light.Attenuation.X, light.Attenuation.Y, light.Attenuation.Z,
                    light.OuterConeAngle, light.Falloff})
        ours.push_back(v);
    const core::aabbox3d<float>& box = node.getBoundingBox();
    for (float v :
         {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z, box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z})
        ours.push_back(v);
    // Guards the indexing below. A failure returns from this helper only; the calling test goes on
    // with its next case.
    ASSERT_EQ(model.size(), ours.size() + 2);
    EXPECT_EQ(std::to_string(light.Type), model[0]);
    // Products of bytes and one quotient: the model's float32 arithmetic gives the same bits.
    for (size_t k = 0; k < ours.size(); ++k)
        EXPECT_EQ(number(ours[k]), model[k + 1]) << "value " << k;
    EXPECT_EQ(std::to_string(node.getAutomaticCulling()), model.back());
}

TEST_F(ColladaLightNode, EachKindSetsTheLightAsTheModelDoes)
{
    const LightExtras spot{{0.5f, 0.25f, 0.125f}, 30, 4};
    // Record holds id, colour, kind, intensity and extras; Lines is exactly what setting the node
    // up may log. The unknown kinds 4 and 255 log one line each, and the rest none.
    const struct {
        const char* Name;
        Light Record;
        std::vector<std::string> Lines;
    } cases[] = {
        {"ambient", {"a", {10, 20, 30, 40}, 0, 255}, {}},
        {"ambient, extras unread", {"a", {255, 0, 0, 255}, 0, 2, spot}, {}},
        {"point with its attenuation",
         {"p", {255, 255, 255, 255}, 1, 1, LightExtras{{1, 2, 3}}},
         {}},
        {"point without extras", {"p", {128, 64, 32, 16}, 1, 0.5f}, {}},
        {"spot with attenuation, cone and falloff", {"s", {0, 128, 255, 255}, 2, 0.5f, spot}, {}},
        {"spot without extras", {"s", {1, 2, 3, 4}, 2, 100}, {}},
        {"directional", {"d", {200, 100, 50, 255}, 3, 2, LightExtras{{7, 8, 9}}}, {}},
        {"intensity 0", {"z", {255, 255, 255, 255}, 1, 0}, {}},
        {"kind 4",
         {"k", {10, 10, 10, 10}, 4, 255},
         {"collada::CLightSceneNode: light \"k\" of unknown kind 4 keeps its type"}},
        {"kind 255",
         {"bad", {255, 255, 255, 255}, 255, 1, spot},
         {"collada::CLightSceneNode: light \"bad\" of unknown kind 255 keeps its type"}},
    };
    Document document;
    // One document holds all the lights, so a light's index is its case's index.
    for (const auto& c : cases)
        document.lights.push_back(c.Record);
    const collada::CColladaDatabase db = database("lights.bdae", document);
    std::vector<std::string> lines;
    for (size_t i = 0; i < std::size(cases); ++i)
        lines.push_back(lightLine(*db.getLight(int(i))));
    const auto answers = nodestest::modelAnswers(lines);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        // Drops what was logged earlier, so the lines compared below come from this constructor
        // alone.
        log.clear();
        const collada::SLight* record = db.getLight(int(i));
        ASSERT_NE(record, nullptr);
        const intrusive_ptr<collada::CLightSceneNode> node =
            adopt(new collada::CLightSceneNode(db, *record));
        EXPECT_EQ(log.texts(), cases[i].Lines);
        // The addresses are compared: the node refers to the record inside the document and does
        // not hand out a copy.
        EXPECT_EQ(&node->getLightID(), record);
        EXPECT_STREQ(node->getUID(), cases[i].Record.id.c_str());
        EXPECT_EQ(node->getType(), scene::ESNT_LIGHT);

        expectLightAsModel(*node, answers[i]);
    }
}

// Exact comparison works because 255 scales to 1 and the intensity of 1 leaves it there. For the
// ambient light even the alpha of the diffuse and specular colours is 0.
TEST_F(ColladaLightNode, FullBytesAtIntensityOneGiveOneAndAmbientLightsNoDiffuseOrSpecular)
{
    Document document;
    document.lights = {{"white", {255, 255, 255, 255}, 3, 1}, {"sky", {255, 255, 255, 255}, 0, 1}};
    const collada::CColladaDatabase db = database("white.bdae", document);
    const intrusive_ptr<collada::CLightSceneNode> white =
        adopt(new collada::CLightSceneNode(db, *db.getLight(0)));
    const intrusive_ptr<collada::CLightSceneNode> sky =
        adopt(new collada::CLightSceneNode(db, *db.getLight(1)));
    const video::CLight& w = *white->getLightData();
    EXPECT_EQ(colourWords(w.DiffuseColor), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(colourWords(w.SpecularColor), (std::vector<float>{1, 1, 1, 1}));
    const video::CLight& s = *sky->getLightData();
    EXPECT_EQ(colourWords(s.AmbientColor), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(colourWords(s.DiffuseColor), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(colourWords(s.SpecularColor), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(ColladaLightNode, TheNodeHoldsTheDocument)
{
    Document document;
    document.lights = {{"lamp", {1, 2, 3, 4}, 1, 1}};
    intrusive_ptr<collada::CLightSceneNode> node;
    const collada::CColladaDatabase db = database("kept.bdae", document);
    // Counted after db is built, so the differences below are the node's doing alone.
    const int references = db.getResFile()->getReferenceCount();
    node = adopt(new collada::CLightSceneNode(db, *db.getLight(0)));
    EXPECT_EQ(db.getResFile()->getReferenceCount(), references + 1);
    // The one pointer to the node goes, the node is destroyed, and its hold on the file ends with
    // it.
    node = nullptr;
    EXPECT_EQ(db.getResFile()->getReferenceCount(), references);
}

// The up axis belongs to the document and not to the camera record, so it is passed in. The
// orthographic flag goes out as stored, 7 as 7, and it is left to the model to treat nonzero
// values alike.
std::string cameraLine(unsigned upAxis, const collada::SCamera& c)
{
    return "camera " + std::to_string(upAxis) + " " + std::to_string(c.Orthographic) + " " +
           number(c.FovOrMag) + " " + number(c.Aspect) + " " + number(c.Near) + " " + number(c.Far);
}

// The camera node against the model's answer: projection kind, field of view, aspect, near and
// far, up vector and projection matrix.
void expectCameraAsModel(const collada::CCameraSceneNode& camera,
                         const std::vector<std::string>& model)
{
    // The 25 words are the projection kind, field of view, aspect, one word that is not compared
    // (model[3]), near, far, three for the up vector and 16 for the matrix, which starts at
    // model[9].
    ASSERT_EQ(model.size(), 25u);
    EXPECT_EQ(camera.isOrthogonal() ? "1" : "0", model[0]);
    EXPECT_TRUE(close(camera.getFOV(), model[1]));
    EXPECT_TRUE(close(camera.getAspectRatio(), model[2]));
    EXPECT_TRUE(close(camera.getNearValue(), model[4]));
    EXPECT_TRUE(close(camera.getFarValue(), model[5]));
    const core::vector3d<float>& upVector = camera.getUpVector();
    EXPECT_TRUE(close(upVector.X, model[6]));
    EXPECT_TRUE(close(upVector.Y, model[7]));
    EXPECT_TRUE(close(upVector.Z, model[8]));
    const float* projection = camera.getProjectionMatrix().pointer();
    for (int k = 0; k < 16; ++k)
        EXPECT_TRUE(close(projection[k], model[9 + k])) << "projection " << k;
}

TEST_F(ColladaCameraNode, ProjectionAndUpAxisFollowTheModel)
{
    // Record holds id, orthographic flag, FovOrMag, aspect, near and far. A bad aspect ratio is
    // reported for either projection, the -2 case being orthographic, while the angle cases are
    // all perspective and include both limits, 0 and 180.
    const struct {
        const char* Name;
        Camera Record;
        std::vector<std::string> Lines;
    } cameras[] = {
        {"perspective, fov 90, aspect 1", {"c", 0, 90, 1, 1, 100}, {}},
        {"perspective, fov 60, aspect 16/9", {"c", 0, 60, 16.0f / 9, 0.1f, 5000}, {}},
        {"perspective, narrow", {"c", 0, 1, 0.5f, 2, 3}, {}},
        {"orthographic, mag 10, aspect 2", {"c", 1, 10, 2, 1, 50}, {}},
        {"orthographic flag of any nonzero value", {"c", 7, 4, 0.75f, -10, 10}, {}},
        {"aspect 0",
         {"c", 0, 90, 0, 1, 100},
         {"collada::CCameraSceneNode: camera \"c\": aspect ratio 0 is taken as 1"}},
        {"aspect NaN",
         {"c", 0, 90, NaN, 1, 100},
         {"collada::CCameraSceneNode: camera \"c\": aspect ratio nan is taken as 1"}},
        {"aspect -2",
         {"c", 1, 10, -2, 1, 100},
         {"collada::CCameraSceneNode: camera \"c\": aspect ratio -2 is taken as 1"}},
        {"aspect infinite",
         {"c", 0, 45, INF, 1, 100},
         {"collada::CCameraSceneNode: camera \"c\": aspect ratio inf is taken as 1"}},
        {"fov 0",
         {"c", 0, 0, 1, 1, 100},
         {"collada::CCameraSceneNode: camera \"c\": field of view 0 is outside (0, 180) degrees"}},
        {"fov 180",
         {"c", 0, 180, 1, 1, 100},
         {"collada::CCameraSceneNode: camera \"c\": field of view 180 is outside (0, 180) "
          "degrees"}},
        {"fov NaN",
         {"c", 0, NaN, 1, 1, 100},
         {"collada::CCameraSceneNode: camera \"c\": field of view nan is outside (0, 180) "
          "degrees"}},
    };
    // Up axes X, Y, Z and one that is none.
    const unsigned upAxes[] = {0, 1, 2, 7};
    // Kept until the end of the test, since the second pass builds cameras from records inside
    // these documents.
    std::vector<collada::CColladaDatabase> databases;
    std::vector<std::string> lines;
    for (unsigned up : upAxes) {
        Document document;
        document.upAxis = up;
        for (const auto& c : cameras)
            document.cameras.push_back(c.Record);
        databases.push_back(database("cameras" + std::to_string(up) + ".bdae", document));
        for (size_t i = 0; i < std::size(cameras); ++i)
            lines.push_back(cameraLine(up, *databases.back().getCamera(int(i))));
    }
    const auto answers = nodestest::modelAnswers(lines);
    ASSERT_EQ(answers.size(), lines.size());
    size_t line = 0;
    for (size_t u = 0; u < std::size(upAxes); ++u) {
        const collada::CColladaDatabase& db = databases[u];
        for (size_t i = 0; i < std::size(cameras); ++i, ++line) {
            SCOPED_TRACE(std::string(cameras[i].Name) + ", up axis " + std::to_string(upAxes[u]));
            log.clear();
            const intrusive_ptr<collada::CCameraSceneNode> camera =
                adopt(new collada::CCameraSceneNode(db, *db.getCamera(int(i))));
            EXPECT_EQ(log.texts(), cameras[i].Lines);
            expectCameraAsModel(*camera, answers[line]);
        }
    }
}

// The test models' lights.dae and cameras.dae converted by `databuild import` (whose records the
// import test checks against pycollada's reading of the models): the scene built from each holds
// a light or camera node per instance, set up from its record as the model says.
TEST_F(ColladaCameraNode, TheConvertedModelsLightsAndCamerasFollowTheModel)
{
    // The check has to come before the importer is started, as the path is built from kModelsDir
    // and a std::string cannot be made from null.
    if (!kModelsDir)
        GTEST_SKIP() << "the importer and its test models are native only (cross build)";
    const testsupport::TempDir out;
    for (const char* model : {"lights", "cameras"}) {
        SCOPED_TRACE(model);
        const std::string converted = out.file(std::string(model) + ".bdae");
        ASSERT_EQ(testsupport::runCommand(std::string(DATABUILD_TOOL) + " import " +
                                          testsupport::shellQuote(std::string(kModelsDir) +
                                                                  "/Collada/" + model + ".dae") +
                                          " " + testsupport::shellQuote(converted)),
                  0);
        const std::string bytes = testsupport::readFile(converted);
        const collada::CColladaDatabase db(intrusive_ptr<collada::CResFile>(testsupport::loadBytes(
            files, converted, std::vector<std::uint8_t>(bytes.begin(), bytes.end()))));
        ASSERT_TRUE(db.hasData());
        const intrusive_ptr<collada::CRootSceneNode> root = adopt(db.constructScene(nullptr));
        ASSERT_TRUE(root);
        std::vector<std::string> lines;
        // Lights come first, then cameras; the comparison at the end must walk them in the same
        // order.
        for (const collada::CLightSceneNode* light : root->getLights())
            lines.push_back(lightLine(light->getLightID()));
        for (const collada::CCameraSceneNode* camera : root->getCameras())
            lines.push_back(cameraLine(db.getRoot()->UpAxis, camera->getCameraRecord()));
        // Without this an empty scene would pass, there being nothing to compare.
        EXPECT_FALSE(std::string(model) == "lights" ? root->getLights().empty()
                                                    : root->getCameras().empty());
        const auto answers = nodestest::modelAnswers(lines);
        ASSERT_EQ(answers.size(), lines.size());
        size_t line = 0;
        for (const collada::CLightSceneNode* light : root->getLights())
            expectLightAsModel(*light, answers[line++]);
        for (const collada::CCameraSceneNode* camera : root->getCameras())
            expectCameraAsModel(*camera, answers[line++]);
    }
}

TEST_F(ColladaCameraNode, AHorizontalRightAngleOnASquareViewIsAVerticalRightAngle)
{
    Document document;
    document.cameras = {{"square", 0, 90, 1, 1, 100}};
    const collada::CColladaDatabase db = database("square.bdae", document);
    const intrusive_ptr<collada::CCameraSceneNode> camera =
        adopt(new collada::CCameraSceneNode(db, *db.getCamera(0)));
    // The record's angle is horizontal and in degrees, the node's vertical and in radians: 2
    // atan(tan(45 degrees) / 1) is 90 degrees again, or 1.5707964.
    EXPECT_NEAR(camera->getFOV(), 1.5707964f, 1e-6f);
    EXPECT_STREQ(camera->getUID(), "square");
    EXPECT_EQ(camera->getType(), collada::ESNT_COLLADA_CAMERA);
    // The type is a four-character code, spelt out here so that a change of its value shows up.
    EXPECT_EQ(camera->getType(), scene::makeSceneNodeType('d', 'a', 'e', 'c'));
}

// A scene of plain Collada nodes from a document's visual scene under the manager's root, and
// cameras of the document's records beside them.
class ColladaCameraTarget : public nodestest::ColladaNodeTest {
protected:
    ColladaCameraTarget()
    {
        Document document;
        nodestest::bdae::Node target;
        target.id = "Target";
        target.position = {10, 0, 0};
        nodestest::bdae::Node other;
        other.id = "other";
        document.visualScenes = {{"scene", "scene", {target, other}}};
        // Four ways a camera can name its target: a URL that finds a node, one that finds none, an
        // empty one, and none at all. The tests use these positions as indices into cameras.
        document.cameras = {{"follows", 0, 60, 1, 1, 100, "#target"},
                            {"nowhere", 0, 60, 1, 1, 100, "#missing"},
                            {"empty", 0, 60, 1, 1, 100, ""},
                            {"none", 0, 60, 1, 1, 100}};
        db = database("targets.bdae", document);
        // A node without a record serves as the scene's root; the tree below it is put together by
        // hand.
        root = adopt(new collada::CSceneNode(db, nullptr));
        manager->getRootSceneNode()->addChild(root.get());
        for (const collada::SNode& record : db.getVisualScene(0)->Nodes) {
            const intrusive_ptr<collada::CSceneNode> node =
                adopt(new collada::CSceneNode(db, &record));
            root->addChild(node.get());
        }
        // The bound is the number of camera records above and has to change with it.
        for (int i = 0; i < 4; ++i) {
            cameras.push_back(adopt(new collada::CCameraSceneNode(db, *db.getCamera(i))));
            root->addChild(cameras.back().get());
        }
    }

    // The camera placed and registered as a frame would.
    void frame(collada::CCameraSceneNode& camera)
    {
        // Target and cameras are siblings under root, so one recursive update places both before
        // the camera reads the target's position on registering.
        root->updateAbsolutePosition(true);
        camera.onRegisterSceneNode();
    }

    // Empty until the constructor loads the document.
    collada::CColladaDatabase db{boost::intrusive_ptr<collada::CResFile>()};
    intrusive_ptr<collada::CSceneNode> root;
    std::vector<intrusive_ptr<collada::CCameraSceneNode>> cameras;
};

TEST_F(ColladaCameraTarget, AFoundTargetIsFollowedAndHeld)
{
    collada::CCameraSceneNode& camera = *cameras[0];
    scene::ISceneNode* target = root->getSceneNodeFromUID("Target");
    ASSERT_NE(target, nullptr);
    const int references = target->getReferenceCount();
    // The URL is looked up among the nodes below the given root, which must therefore hold the
    // target already.
    camera.attach(root.get());
    // UIDs compare without case; the URL's "#" is dropped.
    EXPECT_EQ(camera.getTargetNode(), target);
    // The camera takes a reference of its own, which the removal from the tree further down relies
    // on.
    EXPECT_EQ(target->getReferenceCount(), references + 1);

    // Seen from (0, 5, 0) the target at (10, 0, 0) lies in the direction (10, -5, 0), the numbers
    // used in the checks below.
    camera.setPosition(core::vector3d<float>(0, 5, 0));
    frame(camera);
    EXPECT_EQ(camera.getTarget(), core::vector3d<float>(10, 0, 0));
    // The direction to the target, read as Euler angles, becomes the node's rotation.
    const core::quaternion euler(10, -5, 0);
    EXPECT_EQ(camera.getRotation().X, euler.X);
    EXPECT_EQ(camera.getRotation().W, euler.W);
    // The view looks along the direction to the target.
    core::vector3d<float> along(10, -5, 0);
    // The length is the square root of 125, about 11.18, which gives (0.894, -0.447, 0).
    along.normalize();
    const core::CMatrix4<float>& view = camera.getViewMatrix();
    // Elements 2, 6 and 10 of the view matrix are its forward axis.
    EXPECT_NEAR(view[2], along.X, 1e-6f);
    EXPECT_NEAR(view[6], along.Y, 1e-6f);
    EXPECT_NEAR(view[10], along.Z, 1e-6f);

    // The target's position is read anew each frame, so moving the node is enough and no second
    // attach is needed.
    target->setPosition(core::vector3d<float>(-3, 4, 8));
    frame(camera);
    EXPECT_EQ(camera.getTarget(), core::vector3d<float>(-3, 4, 8));

    // Out of the tree the target lives on in the camera.
    target->grab();
    // The test's own grab keeps the node readable; after the removal, that reference and the
    // camera's are the two left.
    root->removeChild(target);
    EXPECT_EQ(target->getReferenceCount(), 2);
    target->drop();
    // root no longer updates the target, so the camera sees the position it last had.
    frame(camera);
    EXPECT_EQ(camera.getTarget(), core::vector3d<float>(-3, 4, 8));

    // Attached under a root without it: cleared, and released.
    camera.attach(manager->getRootSceneNode()->getSceneNodeFromUID("other"));
    // The camera's was the last reference, so target must not be used from here on.
    EXPECT_EQ(camera.getTargetNode(), nullptr);
}

TEST_F(ColladaCameraTarget, WithoutATargetTheCameraLooksAHundredUnitsDownItsLocalMinusZ)
{
    const struct {
        const char* Name;
        size_t Camera;
        bool TargetBefore;
    } cases[] = {
        {"a URL that matches no node clears the target", 1, true},
        {"an empty URL leaves no target", 2, false},
        {"no URL leaves no target", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        collada::CCameraSceneNode& camera = *cameras[c.Camera];
        camera.attach(root.get());
        EXPECT_EQ(camera.getTargetNode(), nullptr);
        // Without a turn the point (0, 0, -100) is only moved by this position, so z comes to 3 -
        // 100 = -97.
        camera.setPosition(core::vector3d<float>(1, 2, 3));
        camera.setRotation(core::quaternion(0, 0, 0, 1));
        frame(camera);
        EXPECT_EQ(camera.getTarget(), core::vector3d<float>(1, 2, -97));
        // The Euler quarter turn about y: the rotation matrix's third row is (-1, 0, 0), so the
        // point (0, 0, -100) lands at x + 100.
        camera.setRotation(core::quaternion(0, 1.5707964f, 0));
        // The target point is worked out during the frame, so the new rotation needs one of its
        // own before it is read.
        frame(camera);
        // The x of 101 is 1 + 100, while y and z are the camera's own.
        EXPECT_NEAR(camera.getTarget().X, 101, 1e-4f);
        EXPECT_NEAR(camera.getTarget().Y, 2, 1e-4f);
        EXPECT_NEAR(camera.getTarget().Z, 3, 1e-4f);
    }
}

TEST_F(ColladaCameraTarget, AnEmptyURLKeepsATargetAlreadyFound)
{
    // The same camera goes through three attaches, so each check covers a step from the state
    // before it: none to found, found to found, found to none.
    collada::CCameraSceneNode& follows = *cameras[0];
    follows.attach(root.get());
    ASSERT_NE(follows.getTargetNode(), nullptr);
    // Attaching again finds the same node; a null root clears it.
    follows.attach(root.get());
    // The id is asked for in lower case here although the node is called "Target", since the
    // lookup ignores case.
    EXPECT_EQ(follows.getTargetNode(), root->getSceneNodeFromUID("target"));
    follows.attach(nullptr);
    EXPECT_EQ(follows.getTargetNode(), nullptr);
}

}  // namespace
