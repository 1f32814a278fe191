// Scene objects on Mesa's GL ES 2.0 and 1.1 drivers, over the kit's scenes: built through the
// game's Collada factory (each node a loading-screen refresh), every file loaded once, the levels
// of detail at their distances (pixels read back), the sky drawn behind everything with the
// camera's far plane set back, the water and lava materials on ES 2.0 only, the walkers, and
// resources that give no scene.
#include "gameplay/objects/SceneObject.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "databuild/Bytes.h"
#include "game/gameplay/objects/SceneTestSupport.h"
#include "gameplay/CustomSkyBoxSceneNode.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/CResFile.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/scene/IMesh.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/EShaderParameterType.h"
#include "talvek/video/ITexture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace talvek;
using databuild::kAnimSceneId;
using databuild::kBlockSceneId;
using scenetest::GlesVersion;
using V3 = core::vector3d<float>;

// Extra scenes of the tests, beside the kit's.
constexpr int kSpecialSceneId = 4200;
// The id of a file that exists but holds no scene, as opposed to an id that is not there at all.
constexpr int kPngSceneId = 4201;
constexpr int kLitSceneId = 4202;
constexpr int kOpacitySceneId = 4203;
constexpr int kCountedSceneId = 4204;
constexpr int kEnvSceneId = 4205;
constexpr int kEnvPictureId = 4206;

databuild::RootFile specialScene()
{
    // Three boxes whose names EnableSpecialEffect answers to, and a stone that must keep its
    // material. They stand 50 apart with half sizes of 20, which leaves gaps of 10.
    const std::array<float, 3> half = {20, 20, 20};
    return databuild::sceneFile(
        kSpecialSceneId, "data/scenes/special.bdae",
        databuild::boxScene({{"water_pool", {0, 0, 0}, half, {10, 10, 200, 255}},
                             {"awater_edge", {50, 0, 0}, half, {10, 200, 10, 255}},
                             {"lava_flow", {100, 0, 0}, half, {200, 10, 10, 255}},
                             {"stone", {150, 0, 0}, half, {90, 90, 90, 255}}}));
}

// A scene with a point light on a node of its own.
databuild::RootFile litScene()
{
    // Starts from the block scene, so the test can tell that the removal of the light leaves the
    // other nodes alone.
    databuild::bdae::Document d = databuild::blockScene();
    databuild::bdae::Light light;
    light.id = "lamp";
    light.kind = 1;
    light.intensity = 1;
    light.extras = databuild::bdae::LightExtras{{1, 0, 0}};
    d.lights = {light};
    databuild::bdae::Node node;
    node.id = node.name = "lamp-node";
    // The instance names the light by its id after a "#", so this text has to change together with
    // light.id.
    node.instances = {{databuild::layout::bdae::scene::kLight, "#lamp", std::nullopt, {}}};
    d.visualScenes[0].nodes.push_back(node);
    return databuild::sceneFile(kLitSceneId, "data/scenes/lit.bdae", d);
}

databuild::RootFile opacityScene()
{
    // The leaves are children of the plain node "opacity_solid" and the trunk stands beside it.
    // The trunk shows that only meshes below that node are changed.
    const std::array<float, 3> half = {20, 20, 20};
    return databuild::sceneFile(
        kOpacitySceneId, "data/scenes/opacity.bdae",
        databuild::boxScene({{"opacity_solid",
                              {0, 0, 0},
                              {0, 0, 0},
                              {0, 0, 0, 0},
                              false,
                              {{"leaf", {0, 0, 0}, half, {0, 200, 0, 255}},
                               {"leaf2", {40, 0, 0}, half, {0, 200, 0, 255}}}},
                             {"trunk", {0, -50, 0}, half, {120, 60, 0, 255}}}));
}

// Four nodes: a plain node holding two boxes, and a box.
databuild::RootFile countedScene()
{
    // The bounding box test counts on these places: along x, "a" covers -10 to 10, "b" 20 to 40
    // and "c" 50 to 70.
    const std::array<float, 3> half = {10, 10, 10};
    return databuild::sceneFile(kCountedSceneId, "data/scenes/counted.bdae",
                                databuild::boxScene({{"group",
                                                      {0, 0, 0},
                                                      {0, 0, 0},
                                                      {0, 0, 0, 0},
                                                      false,
                                                      {{"a", {0, 0, 0}, half, {1, 2, 3, 255}},
                                                       {"b", {30, 0, 0}, half, {1, 2, 3, 255}}}},
                                                     {"c", {60, 0, 0}, half, {1, 2, 3, 255}}}));
}

databuild::RootFile pngScene()
{
    // The entry looks like a scene by its name, so the resource is found and only its content can
    // give it away.
    databuild::RootFile file;
    file.entry.dvdName = "data/scenes/picture.bdae";
    file.entry.id = kPngSceneId;
    // A PNG signature and the start of its header chunk: no BRES container.
    const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0,
                                 0,    13,  'I', 'H', 'D',  'R',  0,    0,    0, 1,
                                 0,    0,   0,   1,   8,    6,    0,    0,    0};
    // The length is passed because the bytes contain zeros; without it the copy would end at the
    // first one.
    file.content.assign(reinterpret_cast<const char*>(png), sizeof png);
    return file;
}

// A box whose effect has two texture parameters (a base and an environment map), and a second
// box whose effect has one.
databuild::RootFile envScene()
{
    // The last value of each box names its effect, and the loop below tells the effects apart by
    // that id.
    databuild::bdae::Document d = databuild::boxScene(
        {{"shiny", {0, 0, 0}, {10, 10, 10}, {200, 200, 200, 255}, false, {}, "two-textures"},
         {"dull", {40, 0, 0}, {10, 10, 10}, {100, 100, 100, 255}, false, {}, "one-texture"}});
    // Makes a texture parameter whose image is -1, so it has no picture. The test relies on this
    // when it expects the base texture to be null.
    const auto texture = [](const char* name) {
        databuild::bdae::Parameter p;
        p.name = name;
        p.kind = databuild::layout::bdae::effect::kImageKind;
        p.shaderType = 2;
        p.images = {-1};
        return p;
    };
    // The parameters bound to the default effects' textured shaders and to the fixed-function
    // texture units.
    for (databuild::bdae::Effect& effect : d.effects) {
        const bool two = effect.id == "two-textures";
        const std::string defines =
            two ? "#define TEXTURED\n#define MULTI_TEXTURED\n" : "#define TEXTURED\n";
        // Both profiles get the same parameters, since the test runs on both drivers, and differ
        // in how a parameter reaches the texture: profile 0 through the state of the texture
        // units, profile 1 through shader defines and named bindings.
        for (int profile = 0; profile < 2; ++profile) {
            auto& [techniques, params] = effect.profiles[size_t(profile)];
            params = {texture("base")};
            if (two)
                params.push_back(texture("environment"));
            for (auto& technique : techniques)
                for (auto& pass : technique.passes) {
                    if (profile == 0) {
                        // Texture units modulating, as many as there are textures.
                        for (unsigned unit = 0; unit < 4; ++unit) {
                            pass.fragmentState[4 * unit + 1] = 0x5862A000u;
                            pass.fragmentState[4 * unit + 2] = 0x3F800000u;
                            pass.fragmentState[4 * unit + 3] = 0x3F800000u;
                        }
                        // The number of textures is stored above the low four bits: two textures
                        // give 32, one gives 16.
                        pass.fragmentState[16] = (two ? 2u : 1u) << 4;
                        pass.fixedBindings = {{2, 0, 0, 0}};
                        if (two)
                            pass.fixedBindings.push_back({2, 1, 1, 1});
                    } else {
                        // The vertex and the fragment stage get the same defines, so both are
                        // built for the same number of textures.
                        pass.vertexText = pass.fragmentText = defines;
                        pass.shaderBindings = {{"texture0", 0, 0}};
                        if (two)
                            pass.shaderBindings.push_back({"texture1", 1, 0});
                    }
                }
        }
    }
    return databuild::sceneFile(kEnvSceneId, "data/scenes/env.bdae", d);
}

// A 4 x 4 picture made by ImageMagick.
databuild::RootFile envPicture()
{
    // The picture exists as a file only inside this function; its bytes are read into the entry
    // before the directory object goes away.
    testsupport::TempDir dir;
    std::string error;
    databuild::RootFile file;
    file.entry.dvdName = "data/textures/env.png";
    file.entry.id = kEnvPictureId;
    // If the program fails, the content stays empty and the error text is not passed on. The
    // environment map test is the one that needs this picture.
    if (databuild::runProgram(dir.path(),
                              {"convert", "-size", "4x4", "xc:#FF8000", "PNG24:env.png"}, error))
        file.content = testsupport::readFile(dir.path() + "/env.png");
    return file;
}

// All extra files in one list. Each test of the suite hands it to its screen, so any of these ids
// can be used in any of them.
std::vector<databuild::RootFile> extraScenes()
{
    return {specialScene(), pngScene(), litScene(),  opacityScene(),
            countedScene(), envScene(), envPicture()};
}

// The mesh node of a box: the first one at or below the node of that name.
collada::CMeshSceneNode* meshNamed(SceneObject& object, const char* name)
{
    // The walk is told to stop once a mesh is found, and the check of found keeps the first one in
    // any case. The cast rests on the type test before it. With no mesh below the node the answer
    // is null.
    collada::CMeshSceneNode* found = nullptr;
    scene::walkSubtree(object.FindNode(name), [&](scene::ISceneNode* node) {
        if (!found && node->getType() == collada::ESNT_COLLADA_MESH)
            found = static_cast<collada::CMeshSceneNode*>(node);
        return !found;
    });
    return found;
}

const video::CMaterialRenderer* rendererOf(collada::CMeshSceneNode* node)
{
    // Null is passed on at each step, so a missing node, mesh or material gives null. Only the
    // first material is looked at, and the plain pointer returned holds no reference; the tests
    // use it mainly to compare identities.
    const boost::intrusive_ptr<scene::IMesh> mesh = node ? node->getMesh() : nullptr;
    const boost::intrusive_ptr<video::CMaterial> material = mesh ? mesh->getMaterial(0) : nullptr;
    return material ? material->getMaterialRenderer().get() : nullptr;
}

// The parameter is the driver's version, so each TEST_P below runs twice, once on ES 2.0 and once
// on ES 1.1.
class SceneObjects : public ::testing::TestWithParam<GlesVersion> {};

// The version becomes part of the test's name, so a failure tells which driver it came from.
INSTANTIATE_TEST_SUITE_P(Drivers, SceneObjects,
                         ::testing::Values(GlesVersion::ES2, GlesVersion::ES1),
                         [](const auto& info) { return scenetest::versionName(info.param); });

TEST_P(SceneObjects, TheGameFactoryBuildsEveryNodeAndEachFileLoadsOnce)
{
    REQUIRE_SCENE_SCREEN(screen, GetParam(), extraScenes());
    collada::CResFileManager* files = collada::CResFileManager::Inst;
    ASSERT_NE(files, nullptr);
    // The files are counted as a difference, so whatever the screen itself has loaded does not
    // matter.
    const size_t before = files->getLoadedFiles().size();

    // Mip-maps must be on at the start, or finding them on after the build would prove nothing.
    ASSERT_TRUE(screen.driver().getOption(video::EDO_MIPMAPS));
    SceneObject first(kCountedSceneId, 0, false, false);
    ASSERT_NE(first.GetRootNode(), nullptr);
    // group, a, b, c: one refresh a node the factory makes, with mip-maps off while it builds.
    EXPECT_EQ(screen.application().refreshes, 4);
    EXPECT_EQ(screen.application().refreshesWithMipMaps, 0);
    EXPECT_TRUE(screen.driver().getOption(video::EDO_MIPMAPS));
    EXPECT_EQ(files->getLoadedFiles().size(), before + 1);
    collada::CResFile* shared = SceneObject::LoadSharedResFile(kCountedSceneId);
    ASSERT_NE(shared, nullptr);

    // The second object has nodes of its own, hence four more refreshes, 8 in all, but it shares
    // the loaded file: the file count and the pointer stay as they were.
    SceneObject second(kCountedSceneId, 0, false, false);
    ASSERT_NE(second.GetRootNode(), nullptr);
    EXPECT_NE(second.GetRootNode(), first.GetRootNode());
    EXPECT_EQ(screen.application().refreshes, 8);
    EXPECT_EQ(files->getLoadedFiles().size(), before + 1);
    EXPECT_EQ(SceneObject::LoadSharedResFile(kCountedSceneId), shared);
    EXPECT_EQ(first.GetRootNode()->getType(), collada::ESNT_COLLADA_ROOT);
    EXPECT_NE(first.FindNode("b"), nullptr);
    EXPECT_EQ(first.FindNodeByPrefix("gr"), first.FindNode("group"));
    EXPECT_EQ(first.FindNodeByPrefix("zzz"), nullptr);
    // An option switched off before stays off.
    screen.driver().setOption(video::EDO_MIPMAPS, false);
    SceneObject third(kCountedSceneId, 0, false, false);
    // The constructor puts back the setting it found, not simply "on".
    EXPECT_FALSE(screen.driver().getOption(video::EDO_MIPMAPS));
}

// The plain node's box grows over its children's, taken into its own space; other nodes answer
// at once.
TEST_P(SceneObjects, BoundingBoxesOfPlainNodesFollowTheirChildren)
{
    REQUIRE_SCENE_SCREEN(screen, GetParam(), extraScenes());
    SceneObject object(kCountedSceneId, 0, false, false);
    scene::ISceneNode* root = object.GetRootNode();
    // The root is moved far away so that a box computed in world space would show up, with x
    // values around 1000 instead of those expected below.
    root->setPosition(V3(1000, 0, 0));
    root->updateAbsolutePosition(true);
    scene::ISceneNode* group = object.FindNode("group");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(SceneObject::ComputeBoundingBox(group));
    EXPECT_EQ(group->getBoundingBox().MinEdge, V3(-10, -10, -10));
    // In the group's own space "a" ends at 10, while "b" stands at 30 with a half size of 10 and
    // so ends at 40.
    EXPECT_EQ(group->getBoundingBox().MaxEdge, V3(40, 10, 10));
    EXPECT_TRUE(SceneObject::ComputeBoundingBox(meshNamed(object, "c")));
    EXPECT_FALSE(SceneObject::ComputeBoundingBox(nullptr));
    EXPECT_TRUE(SceneObject::ComputeBoundingBox(root));
    EXPECT_EQ(root->getBoundingBox().MinEdge, V3(-10, -10, -10));
    // The root takes in the group and "c", which stands at 60 and ends at 70. The root's own shift
    // of 1000 stays out of its box.
    EXPECT_EQ(root->getBoundingBox().MaxEdge, V3(70, 10, 10));
}

// The environment map goes to the second texture of the materials that have two.
TEST_P(SceneObjects, TheEnvironmentMapIsTheSecondTexture)
{
    REQUIRE_SCENE_SCREEN(screen, GetParam(), extraScenes());
    SceneObject object(kEnvSceneId, 0, false, false);
    scene::ISceneNode* root = object.GetRootNode();
    ASSERT_NE(root, nullptr);
    // One material for each of the two boxes.
    ASSERT_EQ(root->getMaterialCount(), 2u);
    object.SetEnvMap(kEnvPictureId);
    int withTwo = 0;
    for (unsigned i = 0; i < root->getMaterialCount(); ++i) {
        const boost::intrusive_ptr<video::CMaterial> material = root->getMaterial(i);
        const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
        const std::uint16_t first = renderer.getParameterID(video::ESPT_TEXTURE);
        ASSERT_NE(first, video::CMaterialRenderer::NO_PARAMETER);
        boost::intrusive_ptr<video::ITexture> base;
        material->getParameter(first, 0, base);
        // The base texture was built without a picture, so null here shows that the environment
        // map did not land in the first texture.
        EXPECT_FALSE(base);
        // The search goes on behind the first texture parameter; an answer of NO_PARAMETER marks a
        // material with one texture, which the map must skip.
        const std::uint16_t second = renderer.getParameterID(video::ESPT_TEXTURE, first + 1);
        if (second == video::CMaterialRenderer::NO_PARAMETER)
            continue;
        ++withTwo;
        boost::intrusive_ptr<video::ITexture> environment;
        material->getParameter(second, 0, environment);
        ASSERT_TRUE(environment);
        // The width of the made picture, which tells it from any other texture that might be bound
        // here.
        EXPECT_EQ(environment->getSize().Width, 4);
    }
    // Without this count the test would pass even if the loop had skipped both materials.
    EXPECT_EQ(withTwo, 1);
    // A resource that is no picture changes nothing and says so.
    screen.log.clear();
    object.SetEnvMap(9999);
    object.SetEnvMap(kPngSceneId);
    // 4201 is a resource that exists but breaks off just after the start of a PNG, so no texture
    // can be made of it.
    EXPECT_TRUE(screen.log.contains("SceneObject::SetEnvMap: no texture 4201"));
}

TEST_P(SceneObjects, ForcedMaterialTypesReplaceEveryBuffersMaterial)
{
    REQUIRE_SCENE_SCREEN(screen, GetParam(), extraScenes());
    SceneObject object(kCountedSceneId, 0, false, false);
    // The type is created here first to learn its id. ForceMaterialType is given the same type and
    // must arrive at the same renderer.
    const std::uint16_t solid =
        screen.driver().getMaterialRendererManager()->createMaterialRenderer(0);
    ASSERT_NE(solid, 0xFFFF);
    SceneObject::ForceMaterialType(object.GetRootNode(), 0);
    // "a" and "b" lie below a plain node and "c" beside it, so the change has to reach meshes at
    // different depths.
    for (const char* name : {"a", "b", "c"}) {
        const video::CMaterialRenderer* renderer = rendererOf(meshNamed(object, name));
        ASSERT_NE(renderer, nullptr) << name;
        EXPECT_EQ(renderer->getID(), solid) << name;
    }
}

TEST_P(SceneObjects, AResourceWithoutSceneGivesAnObjectWithoutRoot)
{
    REQUIRE_SCENE_SCREEN(screen, GetParam(), extraScenes());
    struct Case {
        int res;
        const char* line;
    };
    // Three ways to fail: a negative id, an id that no file has, and a file that is there but
    // holds no scene.
    const Case cases[] = {
        {-1, "SceneObject::LoadSharedResFile: no resource -1"},
        {9999, "SceneObject::LoadSharedResFile: no resource 9999"},
        {kPngSceneId, "SceneObject::LoadSharedResFile: resource 4201 (data/scenes/picture.bdae) "
                      "is no scene"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the line looked for cannot come from an earlier one.
        screen.log.clear();
        SceneObject object(c.res, 0, true, true);
        EXPECT_EQ(object.GetRootNode(), nullptr) << c.res;
        // One line a failure.
        EXPECT_TRUE(screen.log.contains(c.line)) << c.res;
        // The shared loader has already reported the failure; the constructor must not add a
        // second line about the same thing.
        EXPECT_FALSE(screen.log.containsFragment("has no scene")) << c.res;
        // Every operation does nothing.
        object.LoadAnimator(kAnimSceneId, nullptr);
        object.SwitchAnim("walk");
        EXPECT_FALSE(object.HasAnim());
        EXPECT_FALSE(object.IsAnimEnd());
        EXPECT_STREQ(object.GetCurrentAnim(), "");
        object.SetSkyBox();
        object.EnableSpecialEffect();
        object.ForceOpacityToSolid();
        object.DeleteAllLight();
        object.SetEnvMap(kBlockSceneId);
        object.SetFaceCamera(true);
        // Facing was switched on just before, so Update has to cope with a missing root on that
        // path too.
        object.Update(33);
        EXPECT_EQ(object.FindNode("block"), nullptr);
        // An empty prefix fits any name, so null here means that there was no node to compare
        // with.
        EXPECT_EQ(object.FindNodeByPrefix(""), nullptr);
    }
}

// The lod scene seen from +z at a distance: the level shown, and its colour in the middle.
TEST_P(SceneObjects, LevelsSwitchAtTheirDistances)
{
    REQUIRE_SCENE_SCREEN(screen, GetParam(), extraScenes());
    SceneObject object(databuild::kLodSceneId, 0, false, false);
    ASSERT_NE(object.GetRootNode(), nullptr);
    // The loops below use these nodes without a check, so all three levels must exist first.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(object.GetLevelNode(i), nullptr) << i;
    screen.scenes().getRootSceneNode()->addChild(object.GetRootNode());
    struct Case {
        float distance;
        int shown;
    };
    // The distances sit right at the limits. 1000.9 still shows level 0 and 1001 shows level 1, so
    // the distance counts in whole units: 1000.9 is taken as 1000. In the same way level 1 lasts
    // through 1500 and level 2 starts at 1501.
    const Case cases[] = {{200, 0},  {1000, 0}, {1000.9f, 0}, {1001, 1},
                          {1500, 1}, {1501, 2}, {2900, 2}};
    for (const Case& c : cases) {
        auto& camera = screen.camera(V3(0, 0, c.distance), V3(0, 0, 0));
        // The far plane must lie beyond the longest distance, 2900, or the middle pixel would show
        // the background instead of the level.
        camera.setFarValue(5000);
        // Update picks the level from where the camera stands, so it comes after the camera is
        // placed and before the frame is drawn.
        object.Update(33);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(object.GetLevelNode(i)->isVisible(), i == c.shown)
                << c.distance << " level " << i;
        screen.frame();
        const std::uint32_t middle = screen.pixel(scenetest::kWidth / 2, scenetest::kHeight / 2);
        EXPECT_TRUE(scenetest::nearRgb(middle, databuild::kLodColours[c.shown]))
            << c.distance << ": " << scenetest::hex(middle);
    }
    // Hidden: nothing changes.
    object.GetRootNode()->setVisible(false);
    // From 100 away level 0 would be chosen. Level 2, left by the last case at 2900, stays because
    // the root is hidden.
    screen.camera(V3(0, 0, 100), V3(0, 0, 0));
    object.Update(33);
    EXPECT_TRUE(object.GetLevelNode(2)->isVisible());
}

TEST_P(SceneObjects, AScenWithoutLevelsKeepsItsVisibility)
{
    REQUIRE_SCENE_SCREEN(screen, GetParam(), extraScenes());
    SceneObject object(kCountedSceneId, 0, false, false);
    screen.scenes().getRootSceneNode()->addChild(object.GetRootNode());
    // One node is hidden by hand. The three distances would select three different levels in the
    // lod scene, and none of them may show this node again or hide another.
    object.FindNode("a")->setVisible(false);
    for (float distance : {10.0f, 1200.0f, 4000.0f}) {
        screen.camera(V3(distance, 0, 0), V3(0, 0, 0));
        object.Update(33);
        EXPECT_FALSE(object.FindNode("a")->isVisible());
        EXPECT_TRUE(object.FindNode("b")->isVisible());
        EXPECT_TRUE(object.FindNode("group")->isVisible());
    }
}

// The sky box replaces the sky's mesh node; drawn first with a far plane of 100000, it stays
// behind the block, and the camera keeps its own far plane.
TEST_P(SceneObjects, TheSkyIsDrawnBehindEverythingAndTheFarPlaneIsSetBack)
{
    REQUIRE_SCENE_SCREEN(screen, GetParam(), extraScenes());
    SceneObject sky(databuild::kSkySceneId, 0, true, false);
    ASSERT_NE(sky.GetRootNode(), nullptr);
    scene::ISceneNode* skyNode = sky.FindNode("sky");
    // The mesh is looked up before the change, so that its absence afterwards means it was
    // replaced and not that it was never there.
    ASSERT_NE(meshNamed(sky, "sky"), nullptr);
    sky.SetSkyBox();
    // The sky box takes the mesh node's place below the sky's node.
    EXPECT_EQ(meshNamed(sky, "sky"), nullptr);
    ASSERT_NE(skyNode, nullptr);
    ASSERT_EQ(skyNode->getChildren().size(), 1u);
    const scene::ISceneNode& box = skyNode->getChildren().front();
    EXPECT_EQ(box.getRenderingLayer(), CustomSkyBoxSceneNode::kRenderingLayer);
    // The box is only two units wide, so a frustum test would drop the sky whenever the camera is
    // far away or looks past it. With culling off it is drawn from everywhere.
    EXPECT_EQ(box.getAutomaticCulling(), scene::EAC_OFF);
    EXPECT_EQ(box.getBoundingBox().MinEdge, V3(-1, -1, -1));
    EXPECT_EQ(box.getBoundingBox().MaxEdge, V3(1, 1, 1));

    SceneObject block(databuild::kBlockSceneId, 0, false, false);
    screen.scenes().getRootSceneNode()->addChild(sky.GetRootNode());
    screen.scenes().getRootSceneNode()->addChild(block.GetRootNode());
    // The camera looks straight at the block, so the middle of the picture hits it while the
    // corner passes beside it.
    auto& camera = screen.camera(V3(0, 0, 600), V3(0, 0, 0));
    camera.setFarValue(3000);
    // One frame covers both checks: the colours show that the sky lies behind the block, and the
    // far value shows that the change made for the sky did not outlast its drawing.
    screen.frame();
    EXPECT_EQ(camera.getFarValue(), 3000);
    const std::uint32_t middle = screen.pixel(scenetest::kWidth / 2, scenetest::kHeight / 2);
    const std::uint32_t corner = screen.pixel(5, 5);
    EXPECT_TRUE(scenetest::nearRgb(middle, databuild::kBlockColour)) << scenetest::hex(middle);
    EXPECT_TRUE(scenetest::nearRgb(corner, databuild::kSkyColour)) << scenetest::hex(corner);
    // The sky follows the camera: moved far off, it still fills the corner.
    camera.setPosition(V3(50000, 0, 600));
    // The camera and its target move by the same 50000, so the direction of view stays and only
    // the distance to the sky's node changes.
    camera.setTarget(V3(50000, 0, 0));
    screen.frame();
    EXPECT_TRUE(scenetest::nearRgb(screen.pixel(5, 5), databuild::kSkyColour));
    EXPECT_EQ(camera.getFarValue(), 3000);
}

TEST_P(SceneObjects, WaterAndLavaMaterialsOnGles2Only)
{
    REQUIRE_SCENE_SCREEN(screen, GetParam(), extraScenes());
    SceneObject object(kSpecialSceneId, 0, false, false);
    ASSERT_NE(object.GetRootNode(), nullptr);
    // The renderers from before the call, to compare with where nothing may change: the stone on
    // both drivers, and all four boxes on ES 1.1.
    const video::CMaterialRenderer* before[4];
    const char* names[] = {"water_pool", "awater_edge", "lava_flow", "stone"};
    for (int i = 0; i < 4; ++i)
        before[i] = rendererOf(meshNamed(object, names[i]));
    object.EnableSpecialEffect();
    EffectManager* effects = EffectManager::GetInstance();
    // On ES 2.0 each name leads to its own effect. "awater_edge" also contains "water" but must
    // get the alpha variant, not the plain water material.
    if (GetParam() == GlesVersion::ES2) {
        EXPECT_EQ(rendererOf(meshNamed(object, "water_pool")),
                  effects->QueryFXMaterial("waterFluidFX").get());
        EXPECT_EQ(rendererOf(meshNamed(object, "awater_edge")),
                  effects->QueryFXMaterial("alphaWaterFluidFX").get());
        EXPECT_EQ(rendererOf(meshNamed(object, "lava_flow")),
                  effects->QueryFXMaterial("magmaFluidFX").get());
    } else {
        // On ES 1.1 the call has to leave the three boxes with the renderers they were built with.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rendererOf(meshNamed(object, names[i])), before[i]) << names[i];
    }
    EXPECT_EQ(rendererOf(meshNamed(object, "stone")), before[3]);
}

TEST_P(SceneObjects, OpacitySolidGetsAlphaTestMaterials)
{
    REQUIRE_SCENE_SCREEN(screen, GetParam(), extraScenes());
    SceneObject object(kOpacitySceneId, 0, false, false);
    const video::CMaterialRenderer* trunk = rendererOf(meshNamed(object, "trunk"));
    object.ForceOpacityToSolid();
    const auto alphaTest = EffectManager::GetInstance()->QueryFXMaterial("alphaTest");
    // Checked before the comparisons: rendererOf gives null for a missing mesh, and two nulls
    // would count as equal.
    ASSERT_TRUE(alphaTest);
    for (const char* leaf : {"leaf", "leaf2"}) {
        EXPECT_EQ(rendererOf(meshNamed(object, leaf)), alphaTest.get()) << leaf;
        // The new material comes with a change of the rendering layer, so the drawing order of the
        // leaves changes along with their look.
        EXPECT_EQ(meshNamed(object, leaf)->getRenderingLayer(), -1) << leaf;
    }
    EXPECT_EQ(rendererOf(meshNamed(object, "trunk")), trunk);
}

TEST_P(SceneObjects, LightsAreTakenOutOfTheScene)
{
    REQUIRE_SCENE_SCREEN(screen, GetParam(), extraScenes());
    // The object is created with lighting on, its last argument, and still loses the scene's own
    // light.
    SceneObject object(kLitSceneId, 0, false, true);
    ASSERT_NE(object.GetRootNode(), nullptr);
    // The light is looked for in two places: in the tree here, and in the root's own list below.
    // Taking it out of the tree alone would leave the list pointing at it.
    scene::SceneNodeVector lights;
    object.GetRootNode()->getSceneNodesFromType(scene::ESNT_LIGHT, lights);
    EXPECT_TRUE(lights.empty());
    // The root's list names no freed light.
    EXPECT_TRUE(static_cast<collada::CRootSceneNode*>(object.GetRootNode())->getLights().empty());
    // Only the light itself goes; the node that held it and the block remain.
    EXPECT_NE(object.FindNode("lamp-node"), nullptr);
    EXPECT_NE(object.FindNode("block"), nullptr);
}

// Lighting and fog select the technique: bit 1 lighting, bit 0 fog.
TEST_P(SceneObjects, LightingAndFogSelectTechniques)
{
    REQUIRE_SCENE_SCREEN(screen, GetParam(), extraScenes());
    // Lighting on and no fog, so the technique starts at binary 10, which is 2.
    SceneObject lit(databuild::kBlockSceneId, 0, false, true);
    scene::ISceneNode* root = lit.GetRootNode();
    ASSERT_NE(root, nullptr);
    ASSERT_GT(root->getMaterialCount(), 0u);
    // Reads the first material anew at each call, since the switches below change it in between.
    const auto technique = [&] { return int(root->getMaterial(0)->getBaseTechnique()); };
    EXPECT_EQ(technique(), 2);
    // Each switch changes its own bit and keeps the other: fog takes 2 to 3, lighting off leaves
    // 1, and fog off leaves 0.
    SceneObject::EnableFog(root, true);
    EXPECT_EQ(technique(), 3);
    SceneObject::EnableLighting(root, false);
    EXPECT_EQ(technique(), 1);
    SceneObject::EnableFog(root, false);
    EXPECT_EQ(technique(), 0);
    // Now fog comes first and lighting second, the other way round from before, and the result is
    // the same 3.
    SceneObject::EnableFog(root, true);
    SceneObject::EnableLighting(root, true);
    EXPECT_EQ(technique(), 3);
    // An additive material keeps its technique when fog comes.
    SceneObject::EnableFog(root, false);
    SceneObject unlit(databuild::kBlockSceneId, 0, false, false);
    // With neither lighting nor fog the technique is 0. The first object is back at 2 by now, so
    // the two would differ if either changed the other's material.
    EXPECT_EQ(int(unlit.GetRootNode()->getMaterial(0)->getBaseTechnique()), 0);
    // Both objects share the file but not the materials.
    EXPECT_EQ(technique(), 2);

    // The call is made on the root alone and has to reach the nodes below it too, so the block is
    // checked both times.
    SceneObject::EnableAutomaticalCulling(root, false);
    EXPECT_EQ(lit.FindNode("block")->getAutomaticCulling(), scene::EAC_OFF);
    EXPECT_EQ(root->getAutomaticCulling(), scene::EAC_OFF);
    SceneObject::EnableAutomaticalCulling(root, true);
    EXPECT_EQ(lit.FindNode("block")->getAutomaticCulling(), scene::EAC_FRUSTUM_BOX);
}

TEST_P(SceneObjects, HighlightBlendsTheFirstMeshBelowAdditively)
{
    REQUIRE_SCENE_SCREEN(screen, GetParam(), extraScenes());
    SceneObject object(databuild::kLodSceneId, 0, false, false);
    const video::CMaterialRenderer* glow = rendererOf(meshNamed(object, "glow"));
    // The renderer is used directly below, and it also serves to find the glow's material among
    // those of the root.
    ASSERT_NE(glow, nullptr);
    const auto& state = glow->getRenderPass(0, 0).RenderState;
    // With both factors at one, the colour of the glow is added in full to what is already drawn
    // behind it.
    EXPECT_TRUE(state.getBlendEnable());
    EXPECT_EQ(state.getBlendFactorSrc(), video::EBF_ONE);
    EXPECT_EQ(state.getBlendFactorDest(), video::EBF_ONE);
    // Fog leaves the additive material's technique alone.
    scene::ISceneNode* root = object.GetRootNode();
    // Fog would raise the technique of an ordinary unlit material from 0 to 1, so a 0 on the glow
    // shows that it was passed over.
    SceneObject::EnableFog(root, true);
    for (unsigned i = 0; i < root->getMaterialCount(); ++i) {
        const auto material = root->getMaterial(i);
        // Other materials of the scene are left out of the check, since fog may change them.
        if (material->getMaterialRenderer().get() == glow) {
            EXPECT_EQ(int(material->getBaseTechnique()), 0);
        }
    }
}

}  // namespace
