// The kit's test level on a data root: the resources at their ids, as the game's resource
// manager finds them, as the independent readers (read_gamedata.py, read_data.py) read them, and
// as the program writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "databuild/Level.h"
#include "devtools/databuild/KitSupport.h"
#include "game/testsupport/LevelFixture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace databuild;
using gameplaytest::readGameData;

// Gives each test the level that the base fixture holds. Resources are reached by id, so a wrong
// id in the index shows up as a wrong or missing file.
class LevelKit : public gameplaytest::LevelFixture {
protected:
    // Looks up the path by id on every call, so a test that rewrites the level or one resource
    // reads the new content.
    std::string json(const std::string& kind, int id, const std::string& options = "")
    {
        return readGameData(kind, level.pathOf(id), options);
    }
};

// Plain text search: the part must match the reader's key order and spacing exactly, and a match
// anywhere counts. Tests that care about one record cut the text down first.
bool has(const std::string& json, const std::string& part)
{
    return json.find(part) != std::string::npos;
}

// Checks each id twice, through the path lookup and through the game's own file manager, which
// must return a block with a size above 0. Each load is paired with an unload.
TEST_F(LevelKit, ResourcesSitAtTheirIds)
{
    for (int id : {kLevelWorldListId, kLevelRoomMapId, kLevelListAId, kLevelListBId,
                   kLevelMetatypeTableId, kLevelQuestListId, kLevelGoblinGraphId}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(level.pathOf(id).empty());
        int size = 0;
        EXPECT_NE(FileManager::s_mgr->_Load(id, &size), nullptr);
        EXPECT_GT(size, 0);
        FileManager::s_mgr->_Unload(id);
    }
}

TEST_F(LevelKit, TwoWorldsWithoutNeighbours)
{
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the count.
    const std::string worlds = json("worldlist", kLevelWorldListId);
    EXPECT_EQ(worlds.rfind("{\"count\":2,", 0), 0u) << worlds;
    // Each world's record opens with the same key, so the second match, searched from one
    // character past the first, is where world 1 starts. Cutting the text there keeps a value of
    // one world from satisfying a check meant for the other.
    const size_t second = worlds.find("{\"reserved\"", worlds.find("{\"reserved\"") + 1);
    ASSERT_NE(second, std::string::npos);
    // World 0 holds the map, the two floors, the camera floor and the sky.
    EXPECT_TRUE(has(worlds.substr(0, second),
                    "\"object_lists\":[4092],\"maps\":[4097],\"fog\":1,\"reserved_2\":0,"
                    "\"floors\":[4095,4096],\"camera_floors\":[4095],"));
    EXPECT_TRUE(has(worlds.substr(0, second), "\"sky_box\":4100}"));
    // World 1 has only its object list; its other lists are empty and -1 stands for no sky.
    EXPECT_TRUE(has(worlds.substr(second),
                    "\"object_lists\":[4093],\"maps\":[],\"fog\":0,\"reserved_2\":0,"
                    "\"floors\":[],\"camera_floors\":[],"));
    EXPECT_TRUE(has(worlds.substr(second), "\"sky_box\":-1}"));
    // The room map and quest list are small enough to compare whole, so an extra field or
    // neighbour would fail too.
    EXPECT_EQ(json("roommap", kLevelRoomMapId),
              "{\"count\":2,\"nodes\":[{\"world\":0,\"neighbours\":[]},{\"world\":1,"
              "\"neighbours\":[]}]}\n");
    EXPECT_EQ(json("questlist", kLevelQuestListId),
              "{\"unread\":0,\"count\":0,\"metatypes\":[]}\n");
}

// Ten entries, some of them deliberately odd. The reader must describe the short entry and the one
// of unknown type as problems and still reach the block and the pushable pair behind them.
TEST_F(LevelKit, ListAHoldsWhatTheTestsNeed)
{
    const std::string list = json("objectlist", kLevelListAId);
    EXPECT_EQ(list.rfind("{\"count\":10,", 0), 0u) << list;
    EXPECT_TRUE(has(list, "\"end\":null,\"trailing\":0}"));
    // In order: the start point, the goblin, the box, two generated ids, the short entry, type 6,
    // the block and the pushable pair.
    std::vector<size_t> at;
    // Records where each part is first found; the positions must then rise, which proves the order
    // of the entries. The short entry's message is cut before its byte offset, so the check
    // doesn't depend on where the entry lies. The pushable pair stands 150 apart on the last axis,
    // more than their two radii of 50 together.
    for (const char* part :
         {"\"type\":1,\"kind\":\"basic\",\"record\":{\"header\":{\"type\":1,\"id\":1,",
          "\"type\":10,\"kind\":\"character\",\"record\":{\"basic\":{\"header\":{\"type\":10,"
          "\"id\":2,\"name\":\"Goblin_01\"},\"animator_resource\":-1,\"graph\":[4094],",
          "\"type\":12,\"kind\":\"box\",\"record\":{\"basic\":{\"header\":{\"type\":12,\"id\":3,",
          "{\"type\":0,\"id\":-1,\"name\":\"Rock_a\"}",
          "{\"type\":0,\"id\":-1,\"name\":\"Rock_b\"}",
          "\"size\":8,\"type\":0,\"kind\":\"basic\",\"record\":null,\"unused\":null,\"problem\":"
          "\"4 bytes at ",
          "\"type\":6,\"kind\":null,\"record\":null,\"unused\":null,\"problem\":\"unknown "
          "type\"}",
          "{\"type\":0,\"id\":8,\"name\":\"Block_01\"},\"animator_resource\":-1,\"graph\":[],"
          "\"collision_response\":0,\"flags\":18,\"mesh_resource\":4101,\"speed\":0,"
          "\"position\":[0,60,600],\"push_level\":-1,\"radius\":100,",
          "{\"type\":0,\"id\":9,\"name\":\"Pusher_01\"},\"animator_resource\":-1,\"graph\":[],"
          "\"collision_response\":0,\"flags\":30,\"mesh_resource\":-1,\"speed\":0,"
          "\"position\":[600,60,0],\"push_level\":0,\"radius\":50,",
          "{\"type\":0,\"id\":10,\"name\":\"Pushed_01\"},\"animator_resource\":-1,\"graph\":[],"
          "\"collision_response\":0,\"flags\":30,\"mesh_resource\":-1,\"speed\":0,"
          "\"position\":[600,60,150],\"push_level\":1,\"radius\":50,"}) {
        at.push_back(list.find(part));
        EXPECT_NE(at.back(), std::string::npos) << part << "\n" << list;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    EXPECT_TRUE(has(list, "\"position\":[0,60,0]"));
    EXPECT_TRUE(has(list, "\"flags\":16384,"));  // the box keeps its position saved
    EXPECT_TRUE(has(list, "\"unused\":0,\"problem\":null"));

    // List B uses ids 6 and 7, which none of the ids checked in list A repeats.
    const std::string b = json("objectlist", kLevelListBId);
    EXPECT_EQ(b.rfind("{\"count\":2,", 0), 0u) << b;
    EXPECT_TRUE(has(b, "{\"type\":1,\"id\":6,"));
    EXPECT_TRUE(has(b, "{\"type\":0,\"id\":7,"));
}

// The table has 409 entries: 408 fillers, numbered from 0 so that the last is Filler_407, and one
// main character.
TEST_F(LevelKit, MetatypesAreFillersUpToTheHero)
{
    const std::string table = json("metatypes", kLevelMetatypeTableId);
    EXPECT_EQ(table.rfind("{\"count\":409,", 0), 0u);
    EXPECT_TRUE(has(table, "\"end\":null,\"trailing\":0}"));
    EXPECT_TRUE(has(table, "\"kind\":\"header\",\"record\":{\"type\":-1,\"id\":-1,\"name\":"
                           "\"Filler_407\"}"));
    // The second search, from just past the first match, must find nothing: there is exactly one
    // main character.
    const size_t hero = table.find("\"kind\":\"main_character\"");
    ASSERT_NE(hero, std::string::npos);
    EXPECT_EQ(table.find("\"kind\":\"main_character\"", hero + 1), std::string::npos);
    // Cuts away all that stands before the hero, so that no earlier entry can supply the flags,
    // mesh, speed or radius checked here.
    const std::string record = table.substr(hero);
    for (const std::string& part : std::vector<std::string>{
             "\"name\":\"Hero_MC\"", "\"flags\":" + std::to_string(kLevelHeroFlags),
             "\"mesh_resource\":4102,\"speed\":400,",
             "\"radius\":" + std::to_string(kLevelHeroRadius) + ","}) {
        EXPECT_TRUE(has(record, part)) << part;
    }
    // Every filler has type -1, and only those 408.
    size_t fillers = 0;
    // Moving one character past each match is enough to go on to the next, and the loop ends when
    // find reports none.
    for (size_t at = 0; (at = table.find("\"kind\":\"header\"", at)) != std::string::npos; ++at)
        ++fillers;
    EXPECT_EQ(fillers, static_cast<size_t>(kLevelFillerCount));
}

// The last number of each list is the index of the other state: Rest, state 0, holds 1 and Prowl,
// state 1, holds 0. The whole output is compared, so a further state or list would fail.
TEST_F(LevelKit, TheGoblinsGraphSwapsItsStatesAfter500Ms)
{
    EXPECT_EQ(kitsupport::readBack("graph", level.pathOf(kLevelGoblinGraphId)),
              "{\"states\":[{\"type\":1,\"sub\":-1,\"name\":\"Rest\",\"lists\":[[7,18,712,1]],"
              "\"tail\":\"\"},{\"type\":1,\"sub\":-1,\"name\":\"Prowl\",\"lists\":[[7,18,712,0]],"
              "\"tail\":\"\"}]}\n");
}

// An extra resource with the id of a level resource takes its place when the level is written, and
// the others stay: list B becomes empty while list A still has its 10 entries. replace then does
// the same for a single resource of a level already written.
TEST_F(LevelKit, AnExtraFileReplacesALevelResource)
{
    records::EntryList empty;
    ASSERT_TRUE(level.write(
        testLevel(), {gameplaytest::resource(kLevelListBId, records::writeObjectList(empty))}));
    EXPECT_EQ(json("objectlist", kLevelListBId),
              "{\"count\":0,\"entries\":[],\"end\":null,\"trailing\":0}\n");
    EXPECT_EQ(json("objectlist", kLevelListAId).rfind("{\"count\":10,", 0), 0u);
    level.replace(kLevelListAId, records::writeObjectList(empty));
    EXPECT_EQ(json("objectlist", kLevelListAId),
              "{\"count\":0,\"entries\":[],\"end\":null,\"trailing\":0}\n");
}

// Needs no fixture: it writes the level twice into folders of its own, once by the program and
// once by the library, and compares the files byte for byte.
TEST(LevelProgram, WritesTheLevelTheKitWrites)
{
    testsupport::TempDir dir;
    const std::string byProgram = dir.makeDir("program");
    const std::string out = testsupport::commandOutput(std::string(DATABUILD_TOOL) + " level " +
                                                       testsupport::shellQuote(byProgram));
    // The listing isn't sorted by id: 4076 and 4072 come after 4093. The text is compared whole,
    // so a change in the order, ids or names of the level's resources has to be made here too.
    EXPECT_EQ(out, "4090\tdata/level/worlds.bin\n4091\tdata/level/rooms.bin\n"
                   "4092\tdata/level/list_a.bin\n4093\tdata/level/list_b.bin\n"
                   "4076\tdata/level/metatypes.bin\n4072\tdata/level/quests.bin\n"
                   "4094\tdata/level/goblin.graph\n4021\tdata/hud/hud_list.bin\n"
                   "4040\tdata/hud/hud_ingame.bin\n4095\tdata/scenes/floor.bdae\n"
                   "4096\tdata/scenes/floor2.bdae\n4097\tdata/scenes/map.bdae\n"
                   "4100\tdata/scenes/sky.bdae\n4101\tdata/scenes/block.bdae\n"
                   "4102\tdata/scenes/hero.bdae\n4103\tdata/scenes/lod.bdae\n"
                   "4104\tdata/scenes/anim.bdae\n");
    const std::string byKit = dir.makeDir("kit");
    ASSERT_TRUE(writeLevelRoot(byKit).ok);
    // Res.array is compared first, which covers the names and ids of all resources. The two HUD
    // files, lod.bdae and anim.bdae are covered by the listing and the index, not by content.
    for (const std::string name :
         {"data/Res.array", "data/level/worlds.bin", "data/level/rooms.bin",
          "data/level/list_a.bin", "data/level/list_b.bin", "data/level/metatypes.bin",
          "data/level/quests.bin", "data/level/goblin.graph", "data/scenes/floor.bdae",
          "data/scenes/floor2.bdae", "data/scenes/map.bdae", "data/scenes/sky.bdae",
          "data/scenes/block.bdae", "data/scenes/hero.bdae"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(testsupport::readFile(byProgram + "/" + name),
                  testsupport::readFile(byKit + "/" + name));
    }
}

}  // namespace
