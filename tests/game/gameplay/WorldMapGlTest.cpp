// World 0 of the kit's level loaded on Mesa's GL ES 2.0 driver: the five steps with their lines
// and their scene nodes (the map below the static group, the sky box and the floors), the main
// map batched into one batch node below the world's root, drawn with the same pixels as the map
// unbatched, an unload that takes the world's nodes and floors away again, and the fog of slot 0
// that a fogged world sets as it becomes current.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "databuild/GameScenes.h"
#include "databuild/Level.h"
#include "game/gameplay/objects/SceneTestSupport.h"
#include "game/testsupport/GameLog.h"
#include "gameplay/CustomSkyBoxSceneNode.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/PhysicalMap.h"
#include "gameplay/Structs.h"
#include "gameplay/World.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/SceneObject.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/core/vector2d.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CBatchMesh.h"
#include "talvek/scene/CBatchSceneNode.h"
#include "talvek/scene/SceneTypes.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/IVideoDriver.h"

namespace {

using talvek::scene::ISceneNode;
using vector3df = talvek::core::vector3d<float>;

// The level's files that the screen does not write itself (it writes the scene objects').
std::vector<databuild::RootFile> worldFiles(const databuild::Level& level)
{
    std::set<int> own;
    for (const databuild::RootFile& file : databuild::sceneObjectFiles())
        own.insert(*file.entry.id);
    std::vector<databuild::RootFile> files;
    for (databuild::RootFile& file : databuild::levelFiles(level))
        if (!own.count(*file.entry.id))
            files.push_back(std::move(file));
    return files;
}

// World 0 without its objects and sky: the map alone, for pixels that only the map makes.
databuild::Level mapOnly()
{
    databuild::Level level = databuild::testLevel();
    level.worlds.worlds[0].objectLists = {};
    level.worlds.worlds[0].skyBox = -1;
    return level;
}

int childrenOfType(const ISceneNode* node, talvek::scene::E_SCENE_NODE_TYPE type)
{
    int count = 0;
    for (const ISceneNode& child : node->getChildren())
        if (child.getType() == type)
            ++count;
    return count;
}

bool inSceneRoot(talvek::scene::CSceneManager& scenes, const ISceneNode* node)
{
    for (const ISceneNode& child : scenes.getRootSceneNode()->getChildren())
        if (&child == node)
            return true;
    return false;
}

// Every fourth pixel of every fourth row, top row first.
std::vector<std::uint32_t> grid(const scenetest::SceneScreen& screen)
{
    std::vector<std::uint32_t> out;
    for (int y = 0; y < scenetest::kHeight; y += 4)
        for (int x = 0; x < scenetest::kWidth; x += 4)
            out.push_back(screen.pixel(x, y));
    return out;
}

const vector3df kEye(300, 700, -1500);
const vector3df kTarget(0, 0, 300);

TEST(WorldMapGl, FiveStepsBuildTheMapTheSkyAndTheFloorsAndBatchTheMapLast)
{
    REQUIRE_SCENE_SCREEN(screen, testsupport::GlesVersion::ES2, worldFiles(databuild::testLevel()));
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    talvek::scene::CSceneManager& scenes = screen.scenes();
    {
        World world(&manager, *manager.GetWorldDescriptor(0), 0);
        ISceneNode* root = world.GetRootNode();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getID(), -1);
        EXPECT_EQ(root->getParent(), nullptr);
        ASSERT_NE(world.GetStaticGroup(), nullptr);
        ASSERT_NE(world.GetDynamicGroup(), nullptr);
        EXPECT_EQ(world.GetStaticGroup()->getParent(), root);
        EXPECT_EQ(world.GetDynamicGroup()->getParent(), root);
        EXPECT_EQ(&root->getChildren().front(), world.GetStaticGroup());

        testsupport::LogCapture log;
        EXPECT_FALSE(world.LoadMap());
        EXPECT_TRUE(log.contains("--------LoadWorld() world 0!"));
        EXPECT_TRUE(log.contains("World loading: graphical maps"));
        SceneObject* map = world.GetMainMap();
        ASSERT_NE(map, nullptr);
        ASSERT_NE(map->GetRootNode(), nullptr);
        EXPECT_EQ(map->GetRootNode()->getParent(), world.GetStaticGroup());
        EXPECT_EQ(world.GetExtraMap(0), nullptr);
        ASSERT_NE(world.GetSky(), nullptr);
        EXPECT_EQ(world.GetSky()->GetRootNode()->getParent(), world.GetDynamicGroup());
        // The sky's mesh node became a sky box node on its layer.
        int meshes = 0, skyLayers = 0;
        talvek::scene::walkSubtree(world.GetSky()->GetRootNode(), [&](ISceneNode* node) {
            meshes += node->getType() == talvek::collada::ESNT_COLLADA_MESH;
            skyLayers += node->getRenderingLayer() == CustomSkyBoxSceneNode::kRenderingLayer;
            return true;
        });
        EXPECT_EQ(meshes, 0);
        EXPECT_EQ(skyLayers, 1);

        EXPECT_FALSE(world.LoadMap());  // objects
        EXPECT_NE(manager.GetGameObjectManager()->GetGameObjectByID(databuild::kLevelBlock),
                  nullptr);
        log.clear();
        EXPECT_FALSE(world.LoadMap());  // floors
        std::vector<std::string> own;
        for (const std::string& line : gamelog::lines(log))
            if (line.rfind("World", 0) == 0)
                own.push_back(line);
        EXPECT_EQ(own, (std::vector<std::string>{"World loading: physical maps",
                                                 "World loading: camera physical maps"}));
        EXPECT_EQ(manager.GetPhysicalMap()->GetFloorCount(0), 2);
        EXPECT_EQ(manager.GetCameraPhysicalMap()->GetFloorCount(0), 1);
        EXPECT_FALSE(world.LoadMap());  // camera
        EXPECT_EQ(root->getParent(), nullptr);
        EXPECT_EQ(world.GetBatchNode(), nullptr);

        log.clear();
        EXPECT_TRUE(world.LoadMap());
        EXPECT_EQ(log.count(), 0u) << gamelog::lines(log).front();
        EXPECT_TRUE(world.IsLoadComplete());
        EXPECT_TRUE(inSceneRoot(scenes, root));
        // One batch node below the root, beside the dynamic group; the static group went.
        EXPECT_EQ(world.GetStaticGroup(), nullptr);
        EXPECT_EQ(childrenOfType(root, talvek::scene::ESNT_BATCH), 1);
        EXPECT_EQ(root->getChildren().size(), 2u);
        ASSERT_NE(world.GetBatchNode(), nullptr);
        EXPECT_EQ(world.GetBatchNode()->getParent(), root);
        EXPECT_EQ(map->GetRootNode()->getParent(), nullptr);
        EXPECT_TRUE(scenes.isCullingEnabled());
        // The main map in one batch node, not in the scene tree any more.
        EXPECT_EQ(scenes.getSceneNodeFromName("pillar"), nullptr);

        EXPECT_FALSE(world.LoadMap());
        EXPECT_EQ(world.GetLoadStep(), World::kLoadSteps);
    }
    // The world's root left the scene with the world.
    EXPECT_EQ(childrenOfType(scenes.getRootSceneNode(), talvek::scene::ESNT_EMPTY), 0);
}

TEST(WorldMapGl, TheBatchedMapDrawsTheSamePixelsAsTheMapUnbatched)
{
    REQUIRE_SCENE_SCREEN(screen, testsupport::GlesVersion::ES2, worldFiles(mapOnly()));
    screen.camera(kEye, kTarget).setFarValue(10000);
    std::vector<std::uint32_t> unbatched;
    {
        // The map as the world's first step leaves it, fogged as its last step fogs it.
        SceneObject map(databuild::kMapSceneId, 0, false, false);
        ASSERT_NE(map.GetRootNode(), nullptr);
        map.EnableSpecialEffect();
        SceneObject::EnableFog(map.GetRootNode(), true);
        screen.scenes().getRootSceneNode()->addChild(map.GetRootNode());
        // As a frame of the game: the tree animated, then drawn.
        screen.scenes().update(0, false);
        screen.frame();
        unbatched = grid(screen);
    }
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    World world(&manager, *manager.GetWorldDescriptor(0), 0);
    while (!world.LoadMap()) {
    }
    ASSERT_NE(world.GetBatchNode(), nullptr);
    ASSERT_TRUE(world.GetBatchNode()->getBatchMesh());
    // Two batches: the ground's effect (ground, path, water) and the pillar's.
    EXPECT_EQ(world.GetBatchNode()->getBatchMesh()->getBatchCount(), 2u);
    EXPECT_EQ(world.GetBatchNode()->getBatchMesh()->getSegmentCount(), 4u);
    screen.scenes().update(0, false);
    // The batch node tells frames apart by the device's tick.
    talvek::os::Timer::tick();
    screen.frame();
    const std::vector<std::uint32_t> batched = grid(screen);
    ASSERT_EQ(batched.size(), unbatched.size());
    int different = 0;
    std::set<std::uint32_t> colours;
    for (size_t i = 0; i < batched.size(); ++i) {
        colours.insert(batched[i] >> 8);
        for (int c = 0; c < 4; ++c) {
            const int d = int(batched[i] >> (8 * c) & 0xFF) - int(unbatched[i] >> (8 * c) & 0xFF);
            if (d > 1 || d < -1) {
                if (different++ < 5)
                    ADD_FAILURE() << "pixel " << i << ": " << scenetest::hex(batched[i])
                                  << " batched, " << scenetest::hex(unbatched[i]) << " not";
                break;
            }
        }
    }
    EXPECT_EQ(different, 0);
    // The ground, the path, the pillar and the black beyond the ground at least.
    EXPECT_GE(colours.size(), 4u);
}

TEST(WorldMapGl, UnloadingTheWorldFreesItsMapsBatchNodeAndFloors)
{
    REQUIRE_SCENE_SCREEN(screen, testsupport::GlesVersion::ES2, worldFiles(databuild::testLevel()));
    talvek::scene::CSceneManager& scenes = screen.scenes();
    const size_t before = scenes.getRootSceneNode()->getChildren().size();
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    manager.QueueWorldWithNeighbours(0);
    float progress = 0;
    while (!manager.RunLoopLoadTask(progress)) {
    }
    World* world = manager.GetWorld(0);
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(world->IsLoadComplete());
    boost::intrusive_ptr<ISceneNode> root(world->GetRootNode());
    boost::intrusive_ptr<ISceneNode> batch(world->GetBatchNode());
    ASSERT_TRUE(batch);
    EXPECT_EQ(manager.GetPhysicalMap()->GetFloorCount(0), 2);
    manager.DeleteWorld(0);
    EXPECT_EQ(manager.GetWorld(0), nullptr);
    EXPECT_EQ(manager.GetPhysicalMap()->GetFloorCount(0), 0);
    EXPECT_EQ(manager.GetPhysicalMap()->GetModelCount(0), 0);
    EXPECT_EQ(manager.GetCameraPhysicalMap()->GetFloorCount(0), 0);
    // Only the references taken here keep the root and the batch node.
    EXPECT_EQ(root->getReferenceCount(), 1);
    EXPECT_EQ(root->getParent(), nullptr);
    root.reset();
    EXPECT_EQ(batch->getReferenceCount(), 1);
    EXPECT_EQ(batch->getParent(), nullptr);
    EXPECT_EQ(scenes.getRootSceneNode()->getChildren().size(), before);
}

TEST(WorldMapGl, AFoggedWorldSetsTheFogOfSlotZeroAndAClearWorldLeavesIt)
{
    REQUIRE_SCENE_SCREEN(screen, testsupport::GlesVersion::ES2, worldFiles(databuild::testLevel()));
    talvek::video::IVideoDriver& driver = screen.driver();
    talvek::video::CGlobalMaterialParameterManager& globals =
        *driver.getGlobalMaterialParameterManager();
    const unsigned short colour = driver.getFogColorParameterId(0);
    ASSERT_NE(colour, talvek::video::IVideoDriver::NO_PARAMETER);
    EXPECT_STREQ(globals.getParameterDef(colour)->Name.c_str(), "FogColor0");
    EXPECT_STREQ(globals.getParameterDef(colour + 1)->Name.c_str(), "FogDensity0");
    EXPECT_STREQ(globals.getParameterDef(colour + 2)->Name.c_str(), "FogStartEnd0");
    talvek::video::SColor before;
    ASSERT_TRUE(globals.getParameter(colour, 0, before));

    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    // World 1 has no fog: nothing changes.
    World(&manager, *manager.GetWorldDescriptor(1), 1).SetCurrentWorld(false);
    talvek::video::SColor unchanged;
    ASSERT_TRUE(globals.getParameter(colour, 0, unchanged));
    EXPECT_EQ(unchanged, before);

    World(&manager, *manager.GetWorldDescriptor(0), 0).SetCurrentWorld(false);
    talvek::video::SColor fog;
    float density = 0;
    talvek::core::vector2d<float> range;
    ASSERT_TRUE(globals.getParameter(colour, 0, fog));
    ASSERT_TRUE(globals.getParameter(static_cast<unsigned short>(colour + 1), 0, density));
    ASSERT_TRUE(globals.getParameter(static_cast<unsigned short>(colour + 2), 0, range));
    // The descriptor's (alpha, red, green, blue) name the colour's channels.
    EXPECT_EQ(fog, talvek::video::SColor(200, 180, 160, 255));
    EXPECT_FLOAT_EQ(density, 0.5f);
    EXPECT_EQ(range, talvek::core::vector2d<float>(1000, 8000));
}

}  // namespace
