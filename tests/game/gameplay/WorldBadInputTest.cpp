// Worlds of bad or odd descriptors on the kit's level (null driver): more extra maps than the
// world keeps, map and sky resources that are missing, unknown or no scene, and a world without
// maps, whose root never joins the scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "databuild/GameScenes.h"
#include "databuild/Level.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "gameplay/PhysicalMap.h"
#include "gameplay/Structs.h"
#include "gameplay/World.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/SceneObject.h"
#include "talvek/scene/CSceneManager.h"
#include "testsupport/LogCapture.h"

namespace {

// The signature and header chunk of a PNG: a picture, not a scene.
constexpr char kPngStart[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0";

constexpr int kPictureId = 4300;
constexpr int kUnknownId = 4399;  // in no index

std::vector<databuild::RootFile> files(const databuild::Level& level)
{
    std::vector<databuild::RootFile> out = databuild::levelFiles(level);
    databuild::RootFile picture;
    picture.entry.dvdName = "data/scenes/picture.bdae";
    picture.entry.id = kPictureId;
    picture.content = std::string(kPngStart, sizeof kPngStart - 1);
    out.push_back(picture);
    return out;
}

// Loads the world through its five steps; false when a step past the fifth still works.
bool loadAll(World& world)
{
    int steps = 0;
    while (!world.LoadMap())
        if (++steps > World::kLoadSteps)
            return false;
    return !world.LoadMap() && world.IsLoadComplete();
}

bool inSceneRoot(talvek::scene::CSceneManager& scenes, const talvek::scene::ISceneNode* node)
{
    for (const talvek::scene::ISceneNode& child : scenes.getRootSceneNode()->getChildren())
        if (&child == node)
            return true;
    return false;
}

TEST(WorldBadInput, NineExtraMapsLoadEightAndTheRestIsLeftOutWithALine)
{
    databuild::Level level = databuild::testLevel();
    level.worlds.worlds[0].maps = std::vector<int32_t>(10, databuild::kMapSceneId);
    game2dtest::Screen screen(800, 480, game2dtest::Driver::Null, files(level));
    ASSERT_TRUE(screen.ready()) << screen.error();
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    testsupport::LogCapture log;
    World world(&manager, *manager.GetWorldDescriptor(0), 0);
    ASSERT_TRUE(loadAll(world));
    EXPECT_TRUE(log.contains("World::LoadMap: world 0 lists 9 extra maps, loading 8"));
    for (int i = 0; i < World::kMaxExtraMaps; ++i) {
        ASSERT_NE(world.GetExtraMap(i), nullptr) << i;
        EXPECT_EQ(world.GetExtraMap(i)->GetRootNode()->getParent(), world.GetDynamicGroup());
    }
    EXPECT_EQ(world.GetExtraMap(8), nullptr);
    EXPECT_EQ(world.GetExtraMap(-1), nullptr);
    // Eight maps and the sky in the dynamic group.
    EXPECT_EQ(world.GetDynamicGroup()->getChildren().size(), 9u);
    EXPECT_TRUE(inSceneRoot(*screen.device().getSceneManager(), world.GetRootNode()));
}

TEST(WorldBadInput, MapsAndSkiesThatAreNoScenesLeaveAWorldWithoutTheirNodes)
{
    const std::vector<int32_t> cases[] = {
        {-1}, {kUnknownId}, {kPictureId}, {kPictureId, -1, kUnknownId, databuild::kMapSceneId}};
    for (const std::vector<int32_t>& maps : cases) {
        SCOPED_TRACE(maps.front());
        databuild::Level level = databuild::testLevel();
        level.worlds.worlds[0].maps = maps;
        level.worlds.worlds[0].skyBox = maps.front() == -1 ? kUnknownId : kPictureId;
        level.worlds.worlds[0].floors = {kPictureId, -1};
        game2dtest::Screen screen(800, 480, game2dtest::Driver::Null, files(level));
        ASSERT_TRUE(screen.ready()) << screen.error();
        WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
        testsupport::LogCapture log;
        World world(&manager, *manager.GetWorldDescriptor(0), 0);
        ASSERT_TRUE(loadAll(world));
        ASSERT_NE(world.GetMainMap(), nullptr);
        EXPECT_EQ(world.GetMainMap()->GetRootNode(), nullptr);
        ASSERT_NE(world.GetSky(), nullptr);
        EXPECT_EQ(world.GetSky()->GetRootNode(), nullptr);
        EXPECT_EQ(manager.GetPhysicalMap()->GetModelCount(0), 2);
        EXPECT_EQ(manager.GetPhysicalMap()->GetFloorCount(0), 0);
        // Listed maps: the root joins the scene even when none of them is a scene.
        EXPECT_TRUE(inSceneRoot(*screen.device().getSceneManager(), world.GetRootNode()));
        EXPECT_TRUE(log.containsFragment("SceneObject::LoadSharedResFile: "));
    }
}

TEST(WorldBadInput, AWorldWithoutMapsNeverAttachesItsRoot)
{
    game2dtest::Screen screen(800, 480, game2dtest::Driver::Null, files(databuild::testLevel()));
    ASSERT_TRUE(screen.ready()) << screen.error();
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    World world(&manager, *manager.GetWorldDescriptor(1), 1);
    ASSERT_TRUE(loadAll(world));
    EXPECT_EQ(world.GetMainMap(), nullptr);
    EXPECT_EQ(world.GetSky(), nullptr);
    EXPECT_EQ(world.GetBatchNode(), nullptr);
    EXPECT_EQ(world.GetRootNode()->getParent(), nullptr);
    EXPECT_NE(world.GetStaticGroup(), nullptr);
}

}  // namespace
