// Scenes built from kit documents: the tree under the root with the order of the factory's calls
// and of the setters, billboards with their instances, each instance kind, URLs that name
// nothing, external geometry files, the materials of mesh buffers, controllers through factories
// that make meshes, two visual scenes in one root, the static entry points, and trees that are
// cycles, very deep or shared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ConstructionTestSupport.h"
#include "databuild/KitScene.h"
#include "talvek/collada/CCameraSceneNode.h"
#include "talvek/collada/CLightSceneNode.h"
#include "talvek/collada/CMesh.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/CSceneNode.h"
#include "talvek/collada/SCollada.h"
#include "talvek/io/CMemoryReadFile.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/IVideoDriver.h"

namespace constructtest {
namespace {

using namespace talvek;
using boost::intrusive_ptr;
namespace S = databuild::layout::bdae::scene;
using collada::SNode;
using testsupport::adopt;

// A plain Collada node that writes down what construction does to it.
class CRecordingNode : public collada::CSceneNode {
public:
    // The events vector is held by reference and belongs to the factory that made the node. The
    // factory must therefore be declared before the root in a test, so that the nodes are gone
    // before their log is.
    CRecordingNode(const CColladaDatabase& database, const SNode* record,
                   std::vector<std::string>& events)
        : CSceneNode(database, record), m_events(events)
    {
    }

    using CSceneNode::setName;
    // Each override writes its line first and only then calls the base class. Anything the base
    // call sets off would be logged after it, so the log reads in the order in which the calls
    // were entered.
    void setName(const char* name) override
    {
        note(std::string("setName ") + name);
        CSceneNode::setName(name);
    }
    void setPosition(const core::vector3d<float>& p) override
    {
        const float v[] = {p.X, p.Y, p.Z};
        note("setPosition " + words(v, 3));
        CSceneNode::setPosition(p);
    }
    void setRotation(const core::quaternion& q) override
    {
        const float v[] = {q.X, q.Y, q.Z, q.W};
        note("setRotation " + words(v, 4));
        CSceneNode::setRotation(q);
    }
    void setScale(const core::vector3d<float>& s) override
    {
        const float v[] = {s.X, s.Y, s.Z};
        note("setScale " + words(v, 3));
        CSceneNode::setScale(s);
    }
    void setVisible(bool visible) override
    {
        note(visible ? "setVisible 1" : "setVisible 0");
        CSceneNode::setVisible(visible);
    }
    void addChild(ISceneNode* child) override
    {
        // The child is logged by its label, for example "a.addChild lght:sun" when node a takes
        // the light sun. An expected line therefore shows both who received the child and what was
        // attached.
        note("addChild " + label(*child));
        CSceneNode::addChild(child);
    }

private:
    // The node's own UID is put in front of the text, so the lines of different nodes can share
    // one list and still be told apart. The UID goes straight into a std::string, so it must not
    // be null when a setter runs.
    void note(const std::string& what) { m_events.push_back(std::string(getUID()) + "." + what); }

    std::vector<std::string>& m_events;
};

// Makes recording nodes and notes each node record it is handed.
class CRecordingFactory : public CColladaFactory {
public:
    // The line is added before the node is constructed, so "createNode a" stands ahead of whatever
    // construction later does to a. The node gets the factory's own list, which puts factory calls
    // and setter calls into one sequence.
    ISceneNode* createNode(const CColladaDatabase& database, const SNode* node) override
    {
        events.push_back(std::string("createNode ") + node->Id.c_str());
        return new CRecordingNode(database, node, events);
    }
    // The billboard comes from the base factory and is not a recording node. Only its creation
    // shows up in the list: its setters and the children attached to it leave no line.
    ISceneNode* createBillboard(const CColladaDatabase& database, const SNode* node) override
    {
        events.push_back(std::string("createBillboard ") + node->Id.c_str());
        return CColladaFactory::createBillboard(database, node);
    }

    std::vector<std::string> events;
};

// The document covers the order rules in one tree. Node a has three instances and two children,
// its child b is a billboard with an instance and a child of its own, and e follows a at the top
// level. The log then has to match line for line, so a changed order fails as surely as a missing
// call.
TEST_F(ConstructionTest, BuildsTheTreeInRecordOrderWithTheSettersAfterTheInstances)
{
    bdae::Node a = node("a");
    // The name differs from the id on purpose. The tree description uses ids and setName receives
    // the name, so a mix-up of the two would show in either check.
    a.name = "A";
    a.position = {1, 2, 3};
    // This is a unit quaternion, since 0.6 squared plus 0.8 squared is 1. The expected log line
    // repeats the four numbers as they stand here.
    a.rotation = {0, 0.6f, 0, 0.8f};
    a.scale = {2, 3, 4};
    a.visible = 0;
    a.userData = "props";
    a.instances = {instance(S::kLight, "#sun"), instance(S::kCamera, "#cam"),
                   instance(S::kGeometry, "#tri")};
    // This reaches the geometry instance because it is the last one in the list. The layer is
    // looked for again on the mesh node at the end of the test.
    a.instances.back().layer = 5;
    bdae::Node b = node("b", {node("d")}, {instance(S::kLight, "#sun")});
    b.billboard = bdae::Billboard{};
    // Nodes are nested by value, so b has to be complete before it is copied in here, and a before
    // it is copied into the document. Later changes to the local variables would not reach the
    // file.
    a.children = {b, node("c")};
    bdae::Document d = sceneDocument({a, node("e")});
    d.lights.push_back({"sun"});
    d.cameras.push_back({"cam"});
    d.geometries.push_back(triangle("tri"));
    CRecordingFactory factory;
    const CColladaDatabase database = open("tree.bdae", d, &factory);

    // The returned root already carries one reference, which adopt takes over without adding
    // another. That is why the count checked below is exactly 1.
    const intrusive_ptr<CRootSceneNode> root = adopt(database.constructScene(driver()));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getReferenceCount(), 1);
    EXPECT_STREQ(root->getName(), "Main");
    EXPECT_TRUE(root->isPostLoaded());
    EXPECT_EQ(root->getType(), collada::ESNT_COLLADA_ROOT);
    EXPECT_EQ(describeChildren(*root),
              "daen:a(lght:sun daec:cam daem:tri daen:b(lght:sun daen:d) daen:c) daen:e");
    // One light record yields two lights here, because both a and b instantiate "#sun". Each
    // instance makes its own object and registers it with the root.
    EXPECT_EQ(root->getLights().size(), 2u);
    EXPECT_EQ(root->getCameras().size(), 1u);

    // These are the setter calls for a node whose record keeps the defaults: origin, identity
    // rotation, unit scale, visible. They are expected in full because construction calls the
    // setters even when the values are the defaults.
    const std::vector<std::string> placed = {".setPosition 0 0 0", ".setRotation 0 0 0 1",
                                             ".setScale 1 1 1", ".setVisible 1"};
    // For one node the sequence is creation, instances, setters, then child nodes. A child is
    // finished with its whole subtree before its parent takes it, so "a.addChild daen:b" comes
    // after the last setter of d. That d joins b is not in the list, because b is a billboard that
    // records nothing.
    std::vector<std::string> expected = {"createNode a",
                                         "a.addChild lght:sun",
                                         "a.addChild daec:cam",
                                         "a.addChild daem:tri",
                                         "a.setName A",
                                         "a.setPosition 1 2 3",
                                         "a.setRotation 0 0.6 0 0.8",
                                         "a.setScale 2 3 4",
                                         "a.setVisible 0",
                                         "createBillboard b",
                                         "createNode d",
                                         "d.setName d name"};
    for (const std::string& line : placed)
        expected.push_back("d" + line);
    expected.push_back("a.addChild daen:b");
    expected.push_back("createNode c");
    expected.push_back("c.setName c name");
    for (const std::string& line : placed)
        expected.push_back("c" + line);
    expected.push_back("a.addChild daen:c");
    expected.push_back("createNode e");
    expected.push_back("e.setName e name");
    for (const std::string& line : placed)
        expected.push_back("e" + line);
    EXPECT_EQ(factory.events, expected);

    // The placement the setters gave, and what the mesh node took: the instance's rendering
    // layer, nothing of the record.
    const ISceneNode& first = root->getChildren().front();
    // The first child of the root is a, whose record asked for visible 0 and a scale of 2, 3, 4.
    // Reading the values back shows that the setters not only ran but took effect.
    EXPECT_FALSE(first.isVisible());
    EXPECT_EQ(first.getScale(), core::vector3d<float>(2, 3, 4));
    // The light and the camera under a are passed over; only the mesh node is looked at. Node a
    // sits at 1, 2, 3 with user data "props", so a mesh node that copied the record would show a
    // position or a property here.
    for (const ISceneNode& child : first.getChildren())
        if (child.getType() == collada::ESNT_COLLADA_MESH) {
            EXPECT_EQ(child.getRenderingLayer(), 5);
            EXPECT_EQ(child.getUserProperty(), nullptr);
            EXPECT_EQ(child.getID(), -1);
            EXPECT_EQ(child.getPosition(), core::vector3d<float>(0, 0, 0));
        }
}

// Each case gives a single node n a list of instances and compares the tree that results. An
// instance that yields nothing must drop out without disturbing its neighbours, which the mixed
// case checks by putting a skipped entry between two that build.
TEST_F(ConstructionTest, EachInstanceKindBuildsWhatItNamesAndOthersAreSkipped)
{
    const struct {
        const char* name;
        std::vector<bdae::Instance> instances;
        const char* tree;
    } cases[] = {
        {"camera", {instance(S::kCamera, "#cam")}, "daen:n(daec:cam)"},
        {"light", {instance(S::kLight, "#sun")}, "daen:n(lght:sun)"},
        {"geometry", {instance(S::kGeometry, "#tri")}, "daen:n(daem:tri)"},
        {"kinds 0, 5, 7, 8, 255",
         {instance(0, "#sun"), instance(5, "#sun"), instance(7, "#sun"), instance(8, "#sun"),
          instance(255, "#sun")},
         "daen:n"},
        {"a visual scene below a node", {instance(S::kVisualScene, "#main")}, "daen:n"},
        // A morph without a source builds nothing; the default factory builds no particle
        // systems or forces yet.
        {"controllers, emitters, forces",
         {instance(S::kController, "#morph"), instance(S::kEmitter, "#fire"),
          instance(S::kForce, "#pull")},
         "daen:n"},
        {"unknown ids", {instance(S::kCamera, "#x"), instance(S::kGeometry, "#x")}, "daen:n"},
        {"in order, skipped ones between",
         {instance(S::kLight, "#sun"), instance(0, "#cam"), instance(S::kCamera, "#cam"),
          instance(S::kGeometry, "#tri"), instance(S::kLight, "#sun")},
         "daen:n(lght:sun daec:cam daem:tri lght:sun)"},
        // The URL's first character is dropped whatever it is.
        {"a URL without \"#\"", {instance(S::kLight, "xsun")}, "daen:n(lght:sun)"},
        {"empty URLs name nothing",
         {instance(S::kLight, ""), instance(S::kCamera, ""), instance(S::kGeometry, "")},
         "daen:n"},
        {"\"#\" names the empty id",
         {instance(S::kLight, "#"), instance(S::kCamera, "#"), instance(S::kGeometry, "#")},
         "daen:n(lght:)"},
    };
    bdae::Document d;
    // The second light has an empty id while no camera or geometry has one. With the URL "#" the
    // id left after the first character is empty, so the light is found and the camera and the
    // geometry are not, which gives "daen:n(lght:)".
    d.lights = {{"sun"}, {""}};
    d.cameras = {{"cam"}};
    d.geometries = {triangle("tri")};
    // The controller is left with no source, so the case that instantiates it expects no child for
    // it.
    bdae::Controller morph;
    morph.id = "morph";
    d.controllers = {morph};
    d.emitters = {"fire"};
    d.forces = {"pull"};
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from its own copy of the shared libraries and changes only the visual
        // scene. The counter in the file name gives each case a file of its own, so no case opens
        // the document of another.
        bdae::Document one = d;
        one.visualScenes = {{"main", "Main", {node("n", {}, c.instances)}}};
        one.scene = {instance(S::kVisualScene, "#main")};
        const CColladaDatabase database =
            open("kinds" + std::to_string(file++) + ".bdae", one, nullptr);
        const intrusive_ptr<CRootSceneNode> root = adopt(database.constructScene(driver()));
        ASSERT_TRUE(root);
        EXPECT_EQ(describeChildren(*root), c.tree);
    }
}

// Visual scenes are added to one root in the order in which the scene lists them. Each one names
// the root when it is built, so the last one wins: first and then second gives the name "Second"
// with the nodes f1, f2, s1. A scene that lists nothing still gives a root, with an empty name and
// no children.
TEST_F(ConstructionTest, TheSceneBuildsEachVisualSceneItInstantiatesIntoOneRoot)
{
    bdae::Document d;
    // The third visual scene is never instantiated by a case. Its node u must therefore be absent
    // from every tree, which shows that building follows the scene's list and not the library.
    d.visualScenes = {{"first", "First", {node("f1"), node("f2")}},
                      {"second", "Second", {node("s1")}},
                      {"unused", "Unused", {node("u")}}};
    const struct {
        const char* name;
        std::vector<bdae::Instance> scene;
        const char* rootName;
        const char* tree;
    } cases[] = {
        {"two",
         {instance(S::kVisualScene, "#first"), instance(S::kVisualScene, "#second")},
         "Second",
         "daen:f1 daen:f2 daen:s1"},
        {"the same twice",
         {instance(S::kVisualScene, "#second"), instance(S::kVisualScene, "#second")},
         "Second",
         "daen:s1 daen:s1"},
        {"other kinds and unknown ids skipped",
         {instance(S::kGeometry, "#first"), instance(S::kVisualScene, "#nope"),
          instance(S::kVisualScene, ""), instance(S::kVisualScene, "#first")},
         "First",
         "daen:f1 daen:f2"},
        {"none", {}, "", ""},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdae::Document one = d;
        one.scene = c.scene;
        const CColladaDatabase database = open("scenes" + std::to_string(file++) + ".bdae", one);
        // The flag asks for the animator as well. These documents define no animations, and the
        // check below expects the root to have no animator in spite of the flag.
        const intrusive_ptr<CRootSceneNode> root = adopt(database.constructScene(driver(), true));
        ASSERT_TRUE(root);
        EXPECT_STREQ(root->getName(), c.rootName);
        EXPECT_EQ(describeChildren(*root), c.tree);
        EXPECT_TRUE(root->getAnimators().empty());
    }
}

TEST_F(ConstructionTest, TheKitSceneBuildsItsCameraOnTheCubeItsLightAndItsMeshes)
{
    const databuild::KitScenePlacement placement;
    // The same scene is written once with float vertices and once quantized, and both must satisfy
    // the same expectations. The two files get different names so that the second pass opens its
    // own file.
    for (const bool quantized : {false, true}) {
        SCOPED_TRACE(quantized ? "quantized" : "float");
        const CColladaDatabase database = open(quantized ? "kit-quantized.bdae" : "kit.bdae",
                                               databuild::kitScene(placement, quantized));
        levels.lines.clear();
        const intrusive_ptr<CRootSceneNode> built = adopt(database.constructScene(driver()));
        ASSERT_TRUE(built);
        EXPECT_STREQ(built->getName(), "Kit scene");
        EXPECT_EQ(describeChildren(*built),
                  "daen:camera(daec:camera-optics) daen:light-node(lght:light) "
                  "daen:cube(daem:cube-geometry) daen:pane(daem:pane-geometry) "
                  "daen:arm-shoulder(daen:arm-elbow) daen:arm(daes:arm-skin) "
                  "daen:morph(daem:morph-controller) daen:sparks-node daen:gravity-node "
                  "daen:floor-node");
        ASSERT_EQ(built->getCameras().size(), 1u);
        // The camera's target is compared by pointer with the node found through its UID. A second
        // node with the same id, or a copy of the cube, would not pass.
        EXPECT_EQ(built->getCameras()[0]->getTargetNode(),
                  built->getSceneNodeFromUID(databuild::kKitSceneCubeNode));
        ASSERT_EQ(built->getLights().size(), 1u);
        EXPECT_EQ(
            built->getLights()[0]->getAbsolutePosition(),
            core::vector3d<float>(placement.light[0], placement.light[1], placement.light[2]));
        // The cube, the pane, the arm in its bind pose and the morph at weight 0, placed.
        const float h = placement.cubeHalfSize;
        // The expected box is assembled from the placement numbers instead of being copied from a
        // run, so it follows when the kit scene is changed. It starts with the cube around the
        // origin, and each further shape widens it.
        core::aabbox3d<float> expected(-h, -h, -h, h, h, h);
        const auto [px, py, pz] = placement.pane;
        // The pane is centred on its position and has no depth: the same z stands for both edges
        // of the box.
        expected.addInternalBox({px - placement.paneHalfSize[0], py - placement.paneHalfSize[1], pz,
                                 px + placement.paneHalfSize[0], py + placement.paneHalfSize[1],
                                 pz});
        const auto [sx, sy, sz] = placement.shoulder;
        // The arm starts at the shoulder and rises by two segments, so its height runs from sy to
        // sy plus twice the segment length, while its width is spread evenly to both sides.
        expected.addInternalBox({sx - placement.armHalfWidth, sy, sz, sx + placement.armHalfWidth,
                                 sy + 2 * placement.armSegment, sz});
        const auto [mx, my, mz] = placement.morph;
        // The morph stands on its node's origin, unlike the pane, which is centred on it. Its box
        // goes from my up by twice the half height, and only x extends to both sides.
        expected.addInternalBox({mx - placement.morphHalfSize[0], my, mz,
                                 mx + placement.morphHalfSize[0],
                                 my + 2 * placement.morphHalfSize[1], mz});
        const core::aabbox3d<float>& box = built->getBoundingBox();
        for (int i = 0; i < 3; ++i) {
            // The tolerance leaves room for rounding, in the quantized pass above all. The axis
            // index is printed on failure because the message would otherwise not tell which
            // coordinate was off.
            EXPECT_NEAR((&box.MinEdge.X)[i], (&expected.MinEdge.X)[i], 1e-3) << i;
            EXPECT_NEAR((&box.MaxEdge.X)[i], (&expected.MaxEdge.X)[i], 1e-3) << i;
        }
        // Each mesh's material, built once for this root (the null driver binds none of the
        // effects' parameters: the light a material names is followed on GL ES 2.0).
        const ISceneNode* cube = built->getSceneNodeFromUID(databuild::kKitSceneCubeNode);
        // The assertion has to come before the next line, which takes the front of the child list
        // and would have nothing to take if the cube were missing or bare.
        ASSERT_TRUE(cube && cube->getChildren().size() == 1);
        const intrusive_ptr<video::CMaterial> lit = cube->getChildren().front().getMaterial(0);
        ASSERT_TRUE(lit);
        EXPECT_STREQ(lit->getName().c_str(), "lit-material");
        // Four materials in the root and the first being the very object that the cube uses show
        // that the root and the mesh share it.
        ASSERT_EQ(built->getMaterialCount(), 4u);
        EXPECT_EQ(built->getMaterial(0u), lit);
    }
}

// A database without a file is still usable. The scene comes back as an empty, finished root whose
// UID is null and not an empty string, whereas asking for a single node gives null.
TEST_F(ConstructionTest, AnEmptyHandleBuildsAnEmptyRootWithoutUID)
{
    const CColladaDatabase empty{intrusive_ptr<collada::CResFile>()};
    const intrusive_ptr<CRootSceneNode> root = adopt(empty.constructScene(driver(), true));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getUID(), nullptr);
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_TRUE(root->isPostLoaded());
    EXPECT_EQ(empty.constructNode(driver(), "n"), nullptr);
}

// This covers the entry point below constructScene. It accepts an index or an id, makes a root
// when given none, and otherwise adds to the root it was handed and renames it.
TEST_F(ConstructionTest, AVisualSceneBuildsIntoTheRootItIsGivenAndNamesIt)
{
    bdae::Document d;
    d.visualScenes = {{"first", "First", {node("f1")}}, {"second", "Second", {node("s1")}}};
    const CColladaDatabase database = open("visual.bdae", d);

    const intrusive_ptr<CRootSceneNode> root =
        adopt(database.constructVisualScene(driver(), 0, nullptr));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getReferenceCount(), 1);
    // The call hands back the caller's own root. The result is only compared and not adopted,
    // since adopting it would release a reference that the variable root already owns.
    EXPECT_EQ(database.constructVisualScene(driver(), "second", root.get()), root.get());
    EXPECT_STREQ(root->getName(), "Second");
    EXPECT_EQ(describeChildren(*root), "daen:f1 daen:s1");
    // Not finished: that is the scene's work.
    EXPECT_FALSE(root->isPostLoaded());

    // There are two visual scenes, so index 2 is the first one past the end. Like an unknown id
    // and a negative index it gives null, and the tree checked afterwards is unchanged, so a
    // failed call adds nothing to the root it was given.
    EXPECT_EQ(database.constructVisualScene(driver(), "none", root.get()), nullptr);
    EXPECT_EQ(database.constructVisualScene(driver(), 2, root.get()), nullptr);
    EXPECT_EQ(database.constructVisualScene(driver(), -1, nullptr), nullptr);
    EXPECT_EQ(describeChildren(*root), "daen:f1 daen:s1");
}

TEST_F(ConstructionTest, ANodeBuildsIntoANewFinishedRoot)
{
    bdae::Node lamp = node("lamp", {node("bulb")}, {instance(S::kLight, "#sun")});
    bdae::Document d = sceneDocument({node("other"), lamp});
    d.lights = {{"sun"}};
    const CColladaDatabase database = open("node.bdae", d);

    // The bulb lies below lamp, yet it is found by its id and placed directly under the new root.
    // Neither its parent nor the parent's light comes with it.
    const intrusive_ptr<CRootSceneNode> root = adopt(database.constructNode(driver(), "bulb"));
    ASSERT_TRUE(root);
    EXPECT_EQ(describeChildren(*root), "daen:bulb");
    EXPECT_TRUE(root->isPostLoaded());

    const intrusive_ptr<CRootSceneNode> whole = adopt(database.constructNode(driver(), "lamp"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(describeChildren(*whole), "daen:lamp(lght:sun daen:bulb)");
    EXPECT_EQ(whole->getLights().size(), 1u);

    EXPECT_EQ(database.constructNode(driver(), "missing"), nullptr);

    // Into a root of the caller's: the node alone, which the caller attaches.
    const intrusive_ptr<CRootSceneNode> mine = adopt(database.factory().createScene(database));
    const intrusive_ptr<ISceneNode> built =
        adopt(database.constructNode(driver(), database.getNode("lamp"), mine.get()));
    ASSERT_TRUE(built);
    EXPECT_EQ(describe(*built), "daen:lamp(lght:sun daen:bulb)");
    EXPECT_EQ(built->getParent(), nullptr);
    EXPECT_EQ(mine->getLights().size(), 1u);
}

// Makes a null material for each material record, after asking the root to resolve a light
// URL that names nothing: the root's resolveURLs logs it.
class CUnresolvedLightFactory : public CColladaFactory {
public:
    intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase&, video::IVideoDriver*,
                                                   const collada::SMaterial* material,
                                                   CRootSceneNode* root) override
    {
        // The material's own id serves as the light's id. The document has a material called lamp
        // but no light of that name, so resolving is bound to fail, and the failure is visible as
        // one known log line.
        root->addURLToResolve(intrusive_ptr<video::CMaterial>(), 0, 0, material->Id);
        return nullptr;
    }
};

// When the URLs are resolved can be told from when the error appears. If the build resolves them,
// the line comes during the build and a second resolveURLs finds nothing left to do. If the build
// leaves them, the build is silent and the line comes from the explicit call.
TEST_F(ConstructionTest, TheSceneResolvesLightURLsAndANodeLeavesThemToItsCaller)
{
    bdae::Document d = sceneDocument({node(
        "n", {}, {instance(S::kGeometry, "#tri", {bdae::InstanceMaterial{{}, "#lamp", 0}})})});
    d.geometries = {triangle("tri")};
    bdae::Material lamp;
    lamp.id = "lamp";
    d.materials = {lamp};
    // Here root is the fixture's member that writes files. Several other tests hide it behind a
    // local variable of the same name, which is why the scene root in this test is called built.
    root.write("lights.bdae", d);
    CUnresolvedLightFactory factory;
    const CColladaDatabase database("lights.bdae", &factory);
    const std::string unresolved = "failed to resolve light parameter: lamp";
    const struct {
        const char* name;
        // Wrapping each call in a function lets the member calls and the static calls stand in one
        // table. The lambdas capture by reference, so the database and the factory have to outlive
        // the loop.
        std::function<CRootSceneNode*()> build;
        bool resolved;
    } cases[] = {
        {"the scene", [&] { return database.constructScene(driver()); }, true},
        {"the scene from the file",
         [&] { return CColladaDatabase::constructScene(driver(), "lights.bdae", &factory); }, true},
        {"a node", [&] { return database.constructNode(driver(), "n"); }, false},
        {"a node from the file",
         [&] { return CColladaDatabase::constructNode(driver(), "lights.bdae", "n", &factory); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        levels.lines.clear();
        const intrusive_ptr<CRootSceneNode> built = adopt(c.build());
        ASSERT_TRUE(built);
        EXPECT_EQ(describeChildren(*built), "daen:n(daem:tri)");
        EXPECT_EQ(errors(),
                  c.resolved ? std::vector<std::string>{unresolved} : std::vector<std::string>{});
        // The lines of the build are dropped here, so that what is compared next can only come
        // from the explicit call.
        levels.lines.clear();
        built->resolveURLs();
        EXPECT_EQ(errors(),
                  c.resolved ? std::vector<std::string>{} : std::vector<std::string>{unresolved});
    }
}

// A geometry instance may name another file. The documents opened by the cases hold no geometry of
// their own, so a mesh in the tree can only have come from lib.bdae. A failure costs the mesh
// alone: the root and the node n are still built.
TEST_F(ConstructionTest, AnExternalGeometryComesFromItsFileOrIsLogged)
{
    bdae::Document lib;
    lib.geometries = {triangle("tri")};
    root.write("lib.bdae", lib);
    const struct {
        const char* name;
        const char* file;
        const char* url;
        const char* tree;
        // Each entry is one expected log line: the message first, then the file name, then the id
        // without its first character. An empty list also demands silence, which separates an
        // empty URL from the id that is empty after "#".
        std::vector<std::string> lines;
    } cases[] = {
        {"found", "lib.bdae", "#tri", "daen:n(daem:tri)", {}},
        {"no such file", "gone.bdae", "#tri", "daen:n", {"File not found", "gone.bdae"}},
        {"an empty file name", "", "#tri", "daen:n", {"File not found", ""}},
        {"no such geometry",
         "lib.bdae",
         "#box",
         "daen:n",
         {"Geometry not found", "lib.bdae", "box"}},
        {"the empty id", "lib.bdae", "#", "daen:n", {"Geometry not found", "lib.bdae", ""}},
        {"an empty URL names nothing", "lib.bdae", "", "daen:n", {}},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdae::Instance external = instance(S::kGeometry, c.url);
        external.file = c.file;
        const CColladaDatabase database = open("external" + std::to_string(file++) + ".bdae",
                                               sceneDocument({node("n", {}, {external})}));
        // Both settings are tried because loading the second file must not leave the manager's
        // switch changed. The check after the build compares it with the value set here.
        for (bool autoUnload : {true, false}) {
            manager().setAutoUnload(autoUnload);
            levels.lines.clear();
            const intrusive_ptr<CRootSceneNode> built = adopt(database.constructScene(driver()));
            ASSERT_TRUE(built);
            EXPECT_EQ(describeChildren(*built), c.tree);
            EXPECT_EQ(errors(), c.lines);
            EXPECT_EQ(manager().getAutoUnload(), autoUnload);
            // The remaining checks need a mesh node. Cases that expect the bare node n stop here,
            // before the child list is asked for its front.
            if (built->getChildren().front().getChildren().empty())
                continue;
            // The mesh keeps the other file loaded.
            const auto& mesh = static_cast<const collada::CMeshSceneNode&>(
                built->getChildren().front().getChildren().front());
            // The mesh's database must be the one of lib.bdae and not that of the document that
            // named it. Comparing the resource pointers also shows that the file is still loaded,
            // with auto-unload on as well as off.
            const auto* held = static_cast<const collada::IMesh*>(mesh.getMesh().get());
            EXPECT_EQ(held->getDatabase().getResFile().get(), cached("lib.bdae"));
        }
    }
}

// Materials of pink renderers for each material record, and a note of every attribute map
// asked for: the instance material's index in its instance, the buffer, the material's name.
class CMaterialFactory : public CColladaFactory {
public:
    // A renderer that needs nothing from the record is enough, because the tests read only the
    // material's name. Naming it after the record's id makes it possible to tell which record was
    // chosen.
    intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase&,
                                                   video::IVideoDriver* driver,
                                                   const collada::SMaterial* material,
                                                   CRootSceneNode*) override
    {
        return video::CMaterial::allocate(
            driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer("pink"),
            material->Id.c_str());
    }
    intrusive_ptr<video::CMaterialVertexAttributeMap> createMaterialVertexAttributeMap(
        const CColladaDatabase&, const collada::SInstanceMaterial* instanceMaterial,
        const intrusive_ptr<collada::IMesh>&, const intrusive_ptr<video::CMaterial>& material,
        unsigned buffer, bool replace) override
    {
        // A call becomes a short text: "1 0 iron" is instance material index 1, buffer 0, material
        // iron. The word "replace" is appended only if the flag is set, and no expected text here
        // has it, so a call with the flag set would fail the comparison.
        maps.push_back(std::to_string(instanceMaterial->Index) + " " + std::to_string(buffer) +
                       " " + (material ? material->getName().c_str() : "(none)") +
                       (replace ? " replace" : ""));
        return nullptr;
    }

    std::vector<std::string> maps;
};

// Two ways of naming a material are covered. Without a file the index picks from the document's
// own list and the URL is ignored, so index 0 gives wood even with "#ignored". With a file the URL
// picks by id and the index is ignored, so "#stone" is found even with index -1.
TEST_F(ConstructionTest, EachBufferTakesTheMaterialItsInstanceMaterialNames)
{
    bdae::Document lib;
    bdae::Material stone;
    stone.id = "stone";
    lib.materials = {stone};
    root.write("lib.bdae", lib);
    bdae::Material wood;
    wood.id = "wood";
    bdae::Material iron;
    iron.id = "iron";
    const struct {
        const char* name;
        bdae::InstanceMaterial material;
        const char* buffer0;  // the material's name, or null
        // These are the maps expected for buffer 0 alone. The list is empty wherever no material
        // is found, because in that case no map is asked for.
        std::vector<std::string> maps;
    } cases[] = {
        {"index 0", {{}, "#ignored", 0}, "wood", {"0 0 wood"}},
        {"index 1", {{}, "", 1}, "iron", {"1 0 iron"}},
        {"index -1", {{}, "#wood", -1}, nullptr, {}},
        {"index 2, the count", {{}, "#wood", 2}, nullptr, {}},
        {"index past the count", {{}, "#wood", 1 << 30}, nullptr, {}},
        {"in another file", {std::string("lib.bdae"), "#stone", -1}, "stone", {"-1 0 stone"}},
        {"in another file, no such id", {std::string("lib.bdae"), "#wood", 0}, nullptr, {}},
        {"in another file, an empty URL", {std::string("lib.bdae"), "", 0}, nullptr, {}},
        {"in a missing file", {std::string("gone.bdae"), "#wood", 0}, nullptr, {}},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second instance material has no buffer: its material is made, the mesh ignores it.
        bdae::Document d = sceneDocument(
            {node("n", {}, {instance(S::kGeometry, "#tri", {c.material, {{}, "#wood", 0}})})});
        d.geometries = {triangle("tri")};
        // The order matters, since the cases refer to these by index: 0 is wood and 1 is iron,
        // which makes 2 the first index out of range.
        d.materials = {wood, iron};
        // A new factory for each case starts with an empty list of maps, so nothing from an
        // earlier case can be mistaken for a call of this one.
        CMaterialFactory factory;
        const CColladaDatabase database =
            open("materials" + std::to_string(file++) + ".bdae", d, &factory);
        const intrusive_ptr<CRootSceneNode> built = adopt(database.constructScene(driver()));
        ASSERT_TRUE(built);
        ASSERT_EQ(describeChildren(*built), "daen:n(daem:tri)");
        const ISceneNode& meshNode = built->getChildren().front().getChildren().front();
        const intrusive_ptr<video::CMaterial> material = meshNode.getMaterial(0);
        if (c.buffer0) {
            ASSERT_TRUE(material);
            EXPECT_STREQ(material->getName().c_str(), c.buffer0);
        } else {
            EXPECT_FALSE(material);
        }
        std::vector<std::string> maps = c.maps;
        // The second instance material asks for its own map at buffer 1. It is expected in every
        // case, so a first material that cannot be found does not keep the next one from being
        // handled.
        maps.push_back("0 1 wood");
        EXPECT_EQ(factory.maps, maps);
    }
}

// A Collada mesh of a chosen type that notes its initialisation.
class CTypedMesh : public collada::CMesh {
public:
    CTypedMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
               const collada::SGeometry& geometry, collada::E_MESH_TYPE type,
               std::vector<std::string>& events)
        : CMesh(database, driver, geometry, collada::SBufferConfig(), collada::SBufferConfig()),
          m_type(type), m_events(events)
    {
    }
    // Construction asks the finished mesh for its type to choose between a skin node and a mesh
    // node. Making the answer adjustable lets a skin controller deliver a mesh that claims to be a
    // plain one.
    collada::E_MESH_TYPE getType() const override { return m_type; }
    void init(video::IVideoDriver*, bool flag) override
    {
        // The material is read before anything is changed, and its name goes into the log. The
        // expected "init 1 wood" thus proves that materials are assigned before init is called.
        const intrusive_ptr<video::CMaterial> material = getMaterial(0);
        m_events.push_back(std::string("init ") + (flag ? "1 " : "0 ") +
                           (material ? material->getName().c_str() : "(none)"));
        // Initialisation may change the materials: the maps follow what it leaves.
        setMaterial(0, nullptr, nullptr);
    }

private:
    collada::E_MESH_TYPE m_type;
    std::vector<std::string>& m_events;
};

// Skins and morphs as typed meshes of the document's first geometry; skin and mesh nodes noted.
class CControllerFactory : public CMaterialFactory {
public:
    intrusive_ptr<collada::IMesh> createSkin(const CColladaDatabase& database,
                                             video::IVideoDriver* driver,
                                             const collada::SController* controller,
                                             CRootSceneNode*) override
    {
        events.push_back(std::string("createSkin ") + controller->Id.c_str());
        // The mesh takes its type from skinType, which the test sets before the scene is built.
        // The controller's kind decides that this function is called, but not which type the mesh
        // reports.
        return mesh(database, driver, skinType);
    }
    intrusive_ptr<collada::IMesh> createMorph(const CColladaDatabase& database,
                                              video::IVideoDriver* driver,
                                              const collada::SController* controller,
                                              CRootSceneNode*) override
    {
        events.push_back(std::string("createMorph ") + controller->Id.c_str());
        return mesh(database, driver, collada::EMT_MORPHING_MESH);
    }
    // A skin node is made as an ordinary mesh node through the base class. The qualified call
    // passes by the override below, so a skin logs "createSkinNode" alone, and the tree shows the
    // same "daem:tri" for either path.
    ISceneNode* createSkinNode(const CColladaDatabase& database,
                               const intrusive_ptr<collada::IMesh>& mesh,
                               const void* userData) override
    {
        events.push_back("createSkinNode");
        EXPECT_NE(userData, nullptr);
        return CColladaFactory::createMeshNode(database, mesh, userData);
    }
    ISceneNode* createMeshNode(const CColladaDatabase& database,
                               const intrusive_ptr<collada::IMesh>& mesh,
                               const void* userData) override
    {
        events.push_back("createMeshNode");
        // The node's record carries the user data "props", and this checks that a pointer to some
        // user data arrives. What it points at is not examined.
        EXPECT_NE(userData, nullptr);
        return CColladaFactory::createMeshNode(database, mesh, userData);
    }
    collada::E_MESH_TYPE skinType = collada::EMT_SKINNED_MESH;
    std::vector<std::string> events;

private:
    intrusive_ptr<collada::IMesh> mesh(const CColladaDatabase& database,
                                       video::IVideoDriver* driver, collada::E_MESH_TYPE type)
    {
        // The first geometry is dereferenced without a check, so a document used with this factory
        // must contain at least one. The mesh shares the factory's event list, which puts its init
        // line between the creation of the mesh and that of the node.
        return intrusive_ptr<collada::IMesh>(
            new CTypedMesh(database, driver, *database.getGeometry(0), type, events));
    }
};

// The order under test is controller, mesh, init with the materials in place, then the node. The
// node's kind follows the type the mesh reports: both skinned types give a skin node, while a
// plain or morphing mesh gives a mesh node. An unknown controller kind builds nothing at all.
TEST_F(ConstructionTest, AControllerBecomesASkinOrMeshNodeInitialisedWithItsMaterials)
{
    const struct {
        const char* name;
        std::uint32_t kind;
        collada::E_MESH_TYPE skinType;
        std::vector<std::string> events;
        const char* tree;
    } cases[] = {
        {"a skin",
         databuild::layout::bdae::controller::kSkin,
         collada::EMT_SKINNED_MESH,
         {"createSkin ctl", "init 1 wood", "createSkinNode"},
         "daen:n(daem:tri)"},
        {"a modular skin's type",
         databuild::layout::bdae::controller::kSkin,
         collada::EMT_MODULAR_SKINNED_MESH,
         {"createSkin ctl", "init 1 wood", "createSkinNode"},
         "daen:n(daem:tri)"},
        {"a skin of a plain mesh's type",
         databuild::layout::bdae::controller::kSkin,
         collada::EMT_MESH,
         {"createSkin ctl", "init 1 wood", "createMeshNode"},
         "daen:n(daem:tri)"},
        {"a morph",
         databuild::layout::bdae::controller::kMorph,
         collada::EMT_SKINNED_MESH,
         {"createMorph ctl", "init 1 wood", "createMeshNode"},
         "daen:n(daem:tri)"},
        {"kind 2", 2, collada::EMT_SKINNED_MESH, {}, "daen:n"},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdae::Node n = node("n", {}, {instance(S::kController, "#ctl", {{{}, "#wood", 0}})});
        n.instances[0].layer = 9;
        n.userData = "props";
        bdae::Document d = sceneDocument({n});
        d.geometries = {triangle("tri")};
        bdae::Material wood;
        wood.id = "wood";
        d.materials = {wood};
        bdae::Controller controller;
        controller.id = "ctl";
        controller.kind = c.kind;
        bdae::Hooks hooks;
        // The hook writes the kind directly into the first word of the controller's record. The
        // reader then meets exactly the case's number, including 2, which neither of the two named
        // kinds uses.
        hooks.words[{"controllers[0]", 0}] = c.kind;
        d.controllers = {controller};
        CControllerFactory factory;
        factory.skinType = c.skinType;
        const CColladaDatabase database =
            open("controller" + std::to_string(file++) + ".bdae", d, &factory, hooks);
        const intrusive_ptr<CRootSceneNode> built = adopt(database.constructScene(driver()));
        ASSERT_TRUE(built);
        EXPECT_EQ(factory.events, c.events);
        EXPECT_EQ(describeChildren(*built), c.tree);
        // With an unknown kind there is no mesh, so no attribute map may have been asked for
        // either. The checks that follow need a mesh node and are left out.
        if (c.events.empty()) {
            EXPECT_TRUE(factory.maps.empty());
            continue;
        }
        // The map is asked for with what init left; the node is culled by its box and frustum.
        EXPECT_EQ(factory.maps, std::vector<std::string>{"0 0 (none)"});
        const ISceneNode& meshNode = built->getChildren().front().getChildren().front();
        EXPECT_EQ(meshNode.getAutomaticCulling(), scene::EAC_FRUSTUM_BOX);
        EXPECT_EQ(meshNode.getRenderingLayer(), 9);
        // The mesh's init removed its material, and construction must not put the old one back
        // afterwards.
        EXPECT_FALSE(meshNode.getMaterial(0));
    }
}

// Force nodes of each kind as plain nodes named after the operation.
class CForceFactory : public CColladaFactory {
public:
    ISceneNode* createParticleSystemGravityForce(const CColladaDatabase& database,
                                                 const collada::SForce*) override
    {
        return named(database, "gravity");
    }
    ISceneNode* createParticleSystemWindForce(const CColladaDatabase& database,
                                              const collada::SForce*) override
    {
        return named(database, "wind");
    }
    ISceneNode* createParticleSystemDeflectorForce(const CColladaDatabase& database,
                                                   const collada::SForce*) override
    {
        return named(database, "deflector");
    }

private:
    // The node is made without a record, so only its name tells which operation was called. The
    // test reads that name from the finished tree.
    static ISceneNode* named(const CColladaDatabase& database, const char* name)
    {
        ISceneNode* node = new collada::CSceneNode(database, nullptr);
        node->setName(name);
        return node;
    }
};

// The force's kind selects one of three factory operations. The first value past them and the
// largest 32-bit value both have to give no node, while the scene and the node n are still built.
TEST_F(ConstructionTest, AForceIsMadeByTheFactoryRowOfItsKind)
{
    const struct {
        std::uint32_t kind;
        const char* made;  // null: none
    } cases[] = {
        {0, "gravity"}, {1, "wind"}, {2, "deflector"}, {3, nullptr}, {0xFFFFFFFF, nullptr}};
    CForceFactory factory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        bdae::Document d = sceneDocument({node("n", {}, {instance(S::kForce, "#pull")})});
        d.forces = {"pull"};
        bdae::Hooks hooks;
        // The kind is written into the word at offset 8 of the force's record. The document itself
        // gives only the force's id, so this is where the case's value enters the file.
        hooks.words[{"forces[0]", 8}] = c.kind;
        const CColladaDatabase database =
            open("force" + std::to_string(c.kind) + ".bdae", d, &factory, hooks);
        const intrusive_ptr<CRootSceneNode> built = adopt(database.constructScene(driver()));
        ASSERT_TRUE(built);
        const ISceneNode& n = built->getChildren().front();
        if (!c.made) {
            EXPECT_TRUE(n.getChildren().empty());
            continue;
        }
        // Exactly one child is required before its name is read. A force handed to two operations
        // would fail here and not slip past the name check.
        ASSERT_EQ(n.getChildren().size(), 1u);
        EXPECT_STREQ(n.getChildren().front().getName(), c.made);
    }
}

// Every static form has to build the same tree as its case states, whether it starts from a name,
// an open file or an image in memory. Each form runs with and without a factory and with
// auto-unload on and off, and must leave the manager's switch as it found it.
TEST_F(ConstructionTest, TheStaticEntryPointsLoadTheFileForOneConstruction)
{
    bdae::Document d = sceneDocument({node("n", {node("m")})});
    root.write("static.bdae", d);
    CRecordingFactory recording;
    // The file is opened anew for each build. The pointer returned here is a temporary in the
    // calling lambda and lives just until the construction call has returned, so the tree that is
    // read afterwards cannot count on the caller to keep the file open.
    const auto opened = [this] {
        return adopt(device.getFileSystem()->createAndOpenFile("static.bdae"));
    };
    // An image in memory, used in place: the file holds it.
    const auto inMemory = [&d] {
        // The bytes are copied from the vector into a block of their own, because the vector ends
        // with this lambda while the image is still to be read. The last argument hands the block
        // over to the memory file.
        const std::vector<std::uint8_t> bytes = bdae::write(d);
        char* block = new char[bytes.size()];
        std::memcpy(block, bytes.data(), bytes.size());
        return adopt<io::IReadFile>(
            new io::CMemoryReadFile(block, static_cast<long>(bytes.size()), "static.bdae", true));
    };
    using Build = std::function<CRootSceneNode*(CColladaFactory*)>;
    const struct {
        const char* name;
        Build build;
        const char* tree;
    } cases[] = {
        {"scene by name",
         [&](CColladaFactory* f) {
             return CColladaDatabase::constructScene(driver(), "static.bdae", f);
         },
         "daen:n(daen:m)"},
        {"scene by name without animator",
         [&](CColladaFactory* f) {
             return CColladaDatabase::constructScene(driver(), "static.bdae", false, f);
         },
         "daen:n(daen:m)"},
        {"scene from an open file",
         [&](CColladaFactory* f) {
             return CColladaDatabase::constructScene(driver(), opened().get(), true, f);
         },
         "daen:n(daen:m)"},
        {"scene from an open file used in place",
         [&](CColladaFactory* f) {
             return CColladaDatabase::constructScene(driver(), inMemory().get(), true, true, f);
         },
         "daen:n(daen:m)"},
        {"node by name",
         [&](CColladaFactory* f) {
             return CColladaDatabase::constructNode(driver(), "static.bdae", "m", f);
         },
         "daen:m"},
        {"node from an open file",
         [&](CColladaFactory* f) {
             return CColladaDatabase::constructNode(driver(), opened().get(), "m", f);
         },
         "daen:m"},
        {"node from an open file used in place",
         [&](CColladaFactory* f) {
             return CColladaDatabase::constructNode(driver(), inMemory().get(), "n", true, f);
         },
         "daen:n(daen:m)"},
    };
    for (const auto& c : cases) {
        // The casts give both entries the same pointer type, without which the braced list would
        // have no single element type to loop over. The null entry stands for a caller that brings
        // no factory.
        for (CColladaFactory* factory :
             {static_cast<CColladaFactory*>(&recording), static_cast<CColladaFactory*>(nullptr)}) {
            for (bool autoUnload : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (factory ? ", recording" : ", no factory") +
                             (autoUnload ? ", auto-unload" : ""));
                recording.events.clear();
                manager().setAutoUnload(autoUnload);
                const intrusive_ptr<CRootSceneNode> built = adopt(c.build(factory));
                ASSERT_TRUE(built);
                EXPECT_EQ(built->getReferenceCount(), 1);
                EXPECT_EQ(describeChildren(*built), c.tree);
                // The recording factory must be called if it was passed and must stay untouched if
                // it was not. A form that dropped its factory argument would still build the right
                // tree, and only this line would notice.
                EXPECT_EQ(recording.events.empty(), factory == nullptr);
                EXPECT_EQ(manager().getAutoUnload(), autoUnload);
                // The nodes hold the file.
                EXPECT_NE(cached("static.bdae"), nullptr);
            }
            // With auto-unload off the file may stay loaded after its tree is gone. Emptying the
            // manager makes the next round start by loading the file itself.
            manager().unloadAll();
        }
    }

    // A file that cannot be opened and a node id that is not in the file both give a null result
    // without an error line. The caller has only the null pointer to go by.
    levels.lines.clear();
    EXPECT_EQ(CColladaDatabase::constructScene(driver(), "gone.bdae"), nullptr);
    EXPECT_EQ(CColladaDatabase::constructNode(driver(), "gone.bdae", "n", nullptr), nullptr);
    EXPECT_EQ(CColladaDatabase::constructNode(driver(), "static.bdae", "none", nullptr), nullptr);
    EXPECT_TRUE(errors().empty());
}

// Node trees that the records make endless or huge: what is built, and the one line that says
// where it stopped.
class ConstructionLimits : public ConstructionTest {
protected:
    // The file's size is kept beside the tree because the limits on nodes and instances are
    // derived from it. The tests divide it by the size of a record to get the number they expect.
    struct SBuilt {
        intrusive_ptr<CRootSceneNode> root;
        std::size_t bytes;
    };

    SBuilt build(const std::string& name, const bdae::Document& d, const bdae::Hooks& hooks)
    {
        const CColladaDatabase database = open(name, d, nullptr, hooks);
        // Whatever opening the file logged is discarded, so the errors checked by the tests belong
        // to construction alone.
        levels.lines.clear();
        // The size is found by writing the same document with the same hooks once more. Without
        // the hooks argument the measured image would not be the one that was opened.
        return {adopt(database.constructScene(driver())), bdae::write(d, hooks).size()};
    }

    static std::string deep(const std::string& id)
    {
        return "CColladaDatabase::constructNode: node \"" + id +
               "\" lies more than 256 levels deep; it is skipped";
    }
    // The line's start; the node named next depends on where the count ran out.
    static std::string tooMany(std::size_t bytes)
    {
        return "CColladaDatabase::constructNode: more nodes than a file of " +
               std::to_string(bytes) + " bytes holds; node \"";
    }
};

// Pointing a child array back up the tree makes it endless, and one of two limits has to end it.
// In a file padded with 300 extra nodes the depth of 256 is reached first. In a small file the
// number of nodes that its size allows is used up sooner.
TEST_F(ConstructionLimits, AChildArrayLeadingBackEndsAtTheDepthOrNodeLimit)
{
    const std::string mid = "visualScenes[0].nodes[0].children[0]";
    const struct {
        const char* name;
        std::string target;              // where mid's children array points
        bool padded;                     // a visual scene of 300 nodes that is not built
        std::vector<std::string> chain;  // the ids from the root node down, repeating
    } cases[] = {
        {"at its parent", "visualScenes[0].nodes[0]", true, {"top", "mid"}},
        {"at itself", mid, true, {"top", "mid", "mid"}},
        {"at itself, in a small file", mid, false, {"top", "mid", "mid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdae::Document d =
            sceneDocument({node("top", {node("mid", {node("leaf")})}), node("after")});
        // These nodes are in a visual scene that the scene does not instantiate. They never appear
        // in the tree and serve only to make the file large enough for the depth limit to be
        // reached.
        if (c.padded)
            d.visualScenes.push_back({"pad", "pad", std::vector<bdae::Node>(300, node("p"))});
        bdae::Hooks hooks;
        // The word at kNodeChildren is the number of children and the array's reference follows 4
        // bytes later. Only the reference is changed: mid still has one child, which is now the
        // target record in place of leaf.
        hooks.references[{mid, S::kNodeChildren + 4}] = c.target;
        const SBuilt built = build(std::string("cycle ") + c.name + ".bdae", d, hooks);
        ASSERT_TRUE(built.root);
        const ISceneNode* at = &built.root->getChildren().front();
        std::size_t depth = 0;
        for (;; ++depth) {
            // Beyond the listed ids the last two alternate. For top and mid, depth 2 gives index 0
            // + 0, which is top, and depth 3 gives mid. With three ids the start is index 1, and
            // both of its choices are mid.
            const std::string& expected =
                depth < c.chain.size() ? c.chain[depth] : c.chain[c.chain.size() - 2 + depth % 2];
            ASSERT_STREQ(at->getUID(), expected.c_str()) << depth;
            if (at->getChildren().empty())
                break;
            ASSERT_EQ(at->getChildren().size(), 1u) << depth;
            at = &at->getChildren().front();
        }
        if (!c.padded) {
            // The file's size runs out first: every node it allows is in the chain.
            EXPECT_EQ(depth + 1, built.bytes / sizeof(collada::SNode));
            EXPECT_EQ(errors(),
                      std::vector<std::string>{tooMany(built.bytes) + "mid\" and the "
                                                                      "rest are skipped"});
            // Once the node count is used up nothing more is built, so the sibling named after is
            // missing as well.
            EXPECT_EQ(built.root->getChildren().size(), 1u);
            continue;
        }
        EXPECT_EQ(depth, std::size_t{CColladaDatabase::MAX_NODE_DEPTH});
        // The error names the first node that was not built. In the two-node cycle even depths are
        // top, so 256 is top and the skipped 257 is mid; in the other case every level below the
        // first is mid.
        EXPECT_EQ(errors(), std::vector<std::string>{deep("mid")});
        // Unlike the node count, the depth limit drops only the branch that went too deep.
        // Construction carries on with the next sibling.
        EXPECT_STREQ(built.root->getChildren().back().getUID(), "after");
    }
}

TEST_F(ConstructionLimits, AVeryDeepChainIsBuiltDownTo256Levels)
{
    // d0 ... d9999, each the only child of the one before: written flat below d0 and chained by
    // re-aiming each child array at the next sibling (the kit writes nested trees recursively).
    constexpr int DEPTH = 10000;
    bdae::Node first = node("d0");
    bdae::Hooks hooks;
    const auto child = [](int k) {
        return "visualScenes[0].nodes[0].children[" + std::to_string(k) + "]";
    };
    for (int depth = 1; depth < DEPTH; ++depth) {
        // The leaf is a placeholder that gives each node a child count of 1. The hook then aims
        // that one-element array at the next node, so the leaves are not reached, except the one
        // below the last node.
        first.children.push_back(node("d" + std::to_string(depth), {node("leaf")}));
        if (depth + 1 < DEPTH)
            hooks.references[{child(depth - 1), S::kNodeChildren + 4}] = child(depth);
    }
    // In the file d0 has all the other nodes as its children. Cutting its count to 1 leaves it
    // only d1, and the remaining ones can be reached solely through the chain.
    hooks.words[{"visualScenes[0].nodes[0]", S::kNodeChildren}] = 1;
    const SBuilt built = build("deep.bdae", sceneDocument({first, node("next")}), hooks);
    ASSERT_TRUE(built.root);
    const ISceneNode* at = &built.root->getChildren().front();
    for (int depth = 0; depth <= CColladaDatabase::MAX_NODE_DEPTH; ++depth) {
        ASSERT_STREQ(at->getUID(), ("d" + std::to_string(depth)).c_str());
        // The last level has no child to step down to. Stopping here leaves the pointer on d256,
        // whose empty child list is checked after the loop.
        if (depth < CColladaDatabase::MAX_NODE_DEPTH) {
            ASSERT_EQ(at->getChildren().size(), 1u) << depth;
            at = &at->getChildren().front();
        }
    }
    EXPECT_TRUE(at->getChildren().empty());
    EXPECT_EQ(errors(), std::vector<std::string>{deep("d257")});
    // The nodes d0 to d256 are 257, and next makes 258, which is the limit plus 2.
    EXPECT_EQ(countBelow(*built.root), CColladaDatabase::MAX_NODE_DEPTH + 2u);
    EXPECT_STREQ(built.root->getChildren().back().getUID(), "next");
}

TEST_F(ConstructionLimits, SharedChildrenAreBuiltForEachParentUpToOneNodePerRecordSize)
{
    // Level k: a node "l<k>" with children a<k> and b<k>; b<k>'s children array is a<k>'s, which
    // holds l<k+1>: every level doubles the tree.
    const auto levelNode = [](int levels) {
        bdae::Node below = node("end");
        // The tree is put together from the innermost level outwards, because a node copies its
        // children when it is made. The child x of each b only reserves an array of one element,
        // which the hook then redirects.
        for (int k = levels - 1; k >= 0; --k) {
            const std::string n = std::to_string(k);
            below = node("l" + n, {node("a" + n, {below}), node("b" + n, {node("x" + n)})});
        }
        return below;
    };
    const auto hooksFor = [](int levels) {
        bdae::Hooks hooks;
        std::string at = "visualScenes[0].nodes[0]";
        for (int k = 0; k < levels; ++k) {
            // children[1] is the node b of this level, and the target is the first child of its
            // sibling a. From then on both lead to the same record of the next level, which is
            // built once for each of them.
            hooks.references[{at + ".children[1]", S::kNodeChildren + 4}] =
                at + ".children[0].children[0]";
            at += ".children[0].children[0]";
        }
        return hooks;
    };
    const struct {
        const char* name;
        int levels;
    } cases[] = {{"two levels", 2}, {"24 levels", 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SBuilt built = build("shared" + std::to_string(c.levels) + ".bdae",
                                   sceneDocument({levelNode(c.levels)}), hooksFor(c.levels));
        ASSERT_TRUE(built.root);
        if (c.levels == 2) {
            // Nine node records become thirteen nodes here: one l0, two each of a0 or b0 and of
            // l1, four of a1 or b1, and four copies of end. This is still within what the file's
            // size allows, so nothing is logged.
            EXPECT_EQ(describeChildren(*built.root),
                      "daen:l0(daen:a0(daen:l1(daen:a1(daen:end) daen:b1(daen:end))) "
                      "daen:b0(daen:l1(daen:a1(daen:end) daen:b1(daen:end))))");
            EXPECT_TRUE(errors().empty());
            continue;
        }
        // 2^24 copies of the last levels do not fit: the file's size bounds the nodes.
        EXPECT_EQ(countBelow(*built.root), built.bytes / sizeof(collada::SNode));
        ASSERT_EQ(errors().size(), 1u);
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix. The rest of the line is printed on failure but not compared, as it names
        // whichever node came next.
        EXPECT_EQ(errors()[0].rfind(tooMany(built.bytes), 0), 0u) << errors()[0];
    }
}

TEST_F(ConstructionLimits, SharedInstanceArraysAreHandledUpToOneEntryPerEntrySize)
{
    // Ten nodes share the first one's 300 light instances.
    constexpr int NODES = 10;
    std::vector<bdae::Node> nodes = {
        node("n0", {}, std::vector<bdae::Instance>(300, instance(S::kLight, "#s")))};
    bdae::Hooks hooks;
    for (int k = 1; k < NODES; ++k) {
        // The single instance is a placeholder that gives the node an array to redirect. The two
        // hooks below then raise its count to 300 and aim it at the first entry of n0.
        nodes.push_back(node("n" + std::to_string(k), {}, {instance(0, "")}));
        const std::string n = "visualScenes[0].nodes[" + std::to_string(k) + "]";
        hooks.words[{n, S::kNodeInstances}] = 300;
        hooks.references[{n, S::kNodeInstances + 4}] = "visualScenes[0].nodes[0].instances[0]";
    }
    bdae::Document d = sceneDocument(nodes);
    d.lights = {{"s"}};
    const SBuilt built = build("instances.bdae", d, hooks);
    ASSERT_TRUE(built.root);
    const std::size_t budget = built.bytes / sizeof(collada::SInstance);
    // These two assertions keep the test meaningful. The limit must be below the 3000 entries that
    // ten nodes ask for, or nothing would be cut, and above 300, so that the shared array is used
    // at least once more after n0.
    ASSERT_LT(budget, 300u * NODES);
    ASSERT_GT(budget, 300u);
    EXPECT_EQ(built.root->getLights().size(), budget);
    // All ten nodes are built although the instances run out. Running out of entries costs only
    // the lights that were still to come.
    EXPECT_EQ(countBelow(*built.root), budget + NODES);
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "CColladaDatabase::constructNode: more instances than a file of " +
                            std::to_string(built.bytes) + " bytes holds; those of node \"n" +
                            std::to_string(budget / 300) + "\" and the rest are skipped"});
}

// A camera aimed at a node that holds it (its own node, one above) would hold its holders: the
// tree would outlive its root and keep the file loaded.
TEST_F(ConstructionTest, ACameraAimedAtANodeAboveItKeepsNoTargetAndTheTreeGoesWithItsRoot)
{
    for (const std::string target : {"#holder", "#top"}) {
        SCOPED_TRACE(target);
        bdae::Document d =
            sceneDocument({node("top", {node("holder", {}, {instance(S::kCamera, "#cam")})})});
        // The target is the last value of the camera. Both cases name a node above the camera, the
        // first its direct holder and the second one level further up.
        d.cameras.push_back({"cam", 0, 60, 1, 1, 100, target});
        levels.lines.clear();
        {
            const CColladaDatabase database = open("self.bdae", d);
            const intrusive_ptr<CRootSceneNode> scene = adopt(database.constructScene(driver()));
            ASSERT_TRUE(scene);
            ASSERT_EQ(scene->getCameras().size(), 1u);
            // The camera itself is still built and registered; only its target is refused, with a
            // single error line.
            EXPECT_EQ(scene->getCameras()[0]->getTargetNode(), nullptr);
            EXPECT_EQ(errors().size(), 1u);
        }
        // The block above has ended, so the root and the database handle are both gone. A camera
        // that still held one of the nodes above it would keep that node alive, and with it the
        // file, which would then be found here.
        EXPECT_EQ(cached("self.bdae"), nullptr) << "the tree kept its file";
    }
}

}  // namespace
}  // namespace constructtest
