// The chapter's world list and room map as the world manager reads them, from resources the kit
// writes: good ones, and counts and ids that the data must not be trusted with.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "game/gameplay/WorldManagerTestSupport.h"
#include "gameplay/Structs.h"
#include "gameplay/WorldManager.h"

namespace {

using databuild::records::Node;
using databuild::records::WorldDescriptor;

// The manager's own lines about its two resources.
std::vector<std::string> readerLines(const testsupport::LogCapture& log)
{
    // A line counts only when it begins with one of the two constructors' names, as rfind at
    // position 0 matches a prefix, so messages logged by other code in the meantime do not disturb
    // the exact comparisons below.
    std::vector<std::string> lines;
    for (const std::string& line : gamelog::lines(log))
        if (line.rfind("WorldManager::WorldManager", 0) == 0 ||
            line.rfind("WorldRoomMap::WorldRoomMap", 0) == 0)
            lines.push_back(line);
    return lines;
}

// A null node gives an empty list, just like a node without neighbours, so callers must settle how
// many nodes there are before they compare.
std::vector<int> neighboursOf(const Structs::Node* node)
{
    std::vector<int> ids;
    for (int i = 0; node && i < node->neighbours.Count(); ++i)
        ids.push_back(node->neighbours.At(i));
    return ids;
}

// worlds is the number of worlds really written, writtenCount replaces the number stated in front
// of them, and cutAt shortens the resource to that many bytes. With both left empty the list is
// whole and its count is true. lines holds the exact messages in order.
struct WorldListCase {
    const char* name;
    int worlds;
    std::optional<int32_t> writtenCount;
    std::optional<size_t> cutAt;
    int expectedCount;
    std::vector<std::string> lines;
};

// Tests that need data write it through the fixture's level before they build a manager, because
// the manager reads both resources in its constructor.
class WorldManagerData : public gameplaytest::LevelFixture {};

TEST_F(WorldManagerData, TheWorldCountIsCheckedAgainstTheData)
{
    const std::string head = "WorldManager::WorldManager: world list 4090 ";
    // Thirty worlds are the most the manager keeps, and it stops at the first one it cannot read
    // whole. Indices in the messages start at zero: with two worlds written and INT_MAX stated,
    // the count is first limited to 30, then reading fails in world 2, the third, so two worlds
    // remain and two lines are logged. A stated count of 3 is under the limit and gives only the
    // second line.
    const std::vector<WorldListCase> cases = {
        {"TwoWorlds", 2, {}, {}, 2, {}},
        {"Thirty", 30, {}, {}, 30, {}},
        {"ThirtyOne", 31, {}, {}, 30, {head + "counts 31 worlds, reading 30"}},
        {"Negative", 2, -1, {}, 0, {head + "counts -1 worlds"}},
        {"IntMax",
         2,
         INT_MAX,
         {},
         2,
         {head + "counts 2147483647 worlds, reading 30", head + "ends inside world 2"}},
        {"PastTheData", 2, 3, {}, 2, {head + "ends inside world 2"}},
        {"Zero", 2, 0, {}, 0, {}},
        {"NoCount", 2, {}, 2, 0, {head + "holds no count"}},
        {"Empty", 0, {}, {}, 0, {}},
    };
    for (const WorldListCase& c : cases) {
        SCOPED_TRACE(c.name);
        databuild::Level data = worldtest::emptyWorlds(c.worlds);
        data.worlds.writtenCount = c.writtenCount;
        data.worlds.cutAt = c.cutAt;
        ASSERT_TRUE(level.write(data)) << level.error();
        // The capture must be open before the manager is built, since the messages come from its
        // constructor.
        testsupport::LogCapture log;
        WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
        EXPECT_EQ(manager.GetWorldCount(), c.expectedCount);
        // The room map's messages pass the filter too, so this equality also demands that the room
        // map is read without complaint.
        EXPECT_EQ(readerLines(log), c.lines);
        // The count is the first index past the end: with 30 worlds read, index 30 must already
        // give null.
        EXPECT_EQ(manager.GetWorldDescriptor(c.expectedCount), nullptr);
        EXPECT_EQ(manager.GetWorldDescriptor(-1), nullptr);
    }
}

// Cut inside the second world, the list's last int is a field of that world: here 2, which the
// first world's bytes hold and the second's do not.
TEST_F(WorldManagerData, AListCutInsideAWorldReadsTheWorldsBeforeIt)
{
    databuild::Level data = worldtest::emptyWorlds(2);
    // Finding this value again shows that the descriptor that survives is really filled from the
    // first world's bytes.
    data.worlds.worlds[0].cameraFar = 4321;
    data.worlds.worlds[1].fogRangeSecond = 2;
    // 29 ints a world without list entries; the cut leaves the second world's first 15 ints.
    data.worlds.cutAt = 116 + 60;
    ASSERT_TRUE(level.write(data));
    testsupport::LogCapture log;
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    EXPECT_EQ(manager.GetWorldCount(), 1);
    ASSERT_NE(manager.GetWorldDescriptor(0), nullptr);
    EXPECT_EQ(manager.GetWorldDescriptor(0)->cameraFar, 4321);
    EXPECT_EQ(readerLines(log),
              std::vector<std::string>{
                  "WorldManager::WorldManager: world list 4090 ends inside world 1"});
}

TEST_F(WorldManagerData, AWorldWhoseListRunsPastTheDataEndsTheList)
{
    databuild::Level data = worldtest::emptyWorlds(2);
    // One list inside the second world claims far more entries than the data holds. The whole
    // world is dropped, not just that list, and the message is the same as for a cut resource.
    data.worlds.worlds[1].objectLists.writtenCount = INT_MAX;
    ASSERT_TRUE(level.write(data));
    testsupport::LogCapture log;
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    EXPECT_EQ(manager.GetWorldCount(), 1);
    EXPECT_EQ(readerLines(log),
              std::vector<std::string>{
                  "WorldManager::WorldManager: world list 4090 ends inside world 1"});
}

TEST_F(WorldManagerData, NoResourcesGiveAnEmptyChapter)
{
    testsupport::LogCapture log;
    // Neither id has a resource. The room map object exists all the same, so GetRoomMap can be
    // dereferenced and counts zero nodes.
    WorldManager manager(4999, 4998);
    EXPECT_EQ(manager.GetWorldCount(), 0);
    EXPECT_EQ(manager.GetRoomMap()->GetCount(), 0);
    EXPECT_EQ(readerLines(log),
              (std::vector<std::string>{"WorldManager::WorldManager: no world list 4999",
                                        "WorldRoomMap::WorldRoomMap: no room map 4998"}));
}

// The size of neighbours is also the expected node count. A node that could not be read has no
// entry, while one whose neighbours were all rejected has an empty entry.
struct RoomMapCase {
    const char* name;
    std::vector<Node> nodes;
    std::optional<int32_t> writtenCount;
    std::optional<size_t> cutAt;
    // Neighbours of each node read, in order.
    std::vector<std::vector<int>> neighbours;
    std::vector<std::string> lines;
};

TEST_F(WorldManagerData, RoomMapNodesAndNeighboursAreChecked)
{
    const std::string head = "WorldRoomMap::WorldRoomMap: ";
    // A neighbour is kept when it lies from 0 to 29, even if the list has no such world: 29 passes
    // with two worlds written, while -1 and 30 are dropped and the rest of the node stays. The
    // node count is limited by the bytes present, at two ints for the smallest node. Two nodes
    // with one neighbour each take six ints, so 3 fit and the third read fails; one such node
    // takes three ints, so 1 fits and nothing fails.
    const std::vector<RoomMapCase> cases = {
        {"Good", {Node{0, {1, 2}}, Node{1, {0}}, Node{2, {}}}, {}, {}, {{1, 2}, {0}, {}}, {}},
        {"NeighboursOutsideTheWorlds",
         {Node{0, {1, -1, 30, 29, 0}}, Node{1, {INT_MIN, INT_MAX}}},
         {},
         {},
         {{1, 29, 0}, {}},
         {head + "world 0 lists neighbour -1, not a world",
          head + "world 0 lists neighbour 30, not a world",
          head + "world 1 lists neighbour -2147483648, not a world",
          head + "world 1 lists neighbour 2147483647, not a world"}},
        {"NegativeCount", {Node{0, {1}}}, -1, {}, {}, {head + "room map 4091 counts -1 nodes"}},
        {"IntMaxCount",
         {Node{0, {1}}, Node{1, {0}}},
         INT_MAX,
         {},
         {{1}, {0}},
         {head + "room map 4091 counts 2147483647 nodes, 3 fit",
          head + "room map 4091 ends inside node 2"}},
        {"CountPastTheNodes",
         {Node{0, {1}}},
         2,
         {},
         {{1}},
         {head + "room map 4091 counts 2 nodes, 1 fit"}},
        // Two nodes' worth of bytes, but one node holds them all.
        {"CountPastALongNode",
         {Node{0, {1, 1, 1}}},
         2,
         {},
         {{1, 1, 1}},
         {head + "room map 4091 ends inside node 1"}},
        {"NeighbourCountPastTheData",
         {Node{0, databuild::records::Ints{}}},
         {},
         {},
         {},
         {head + "room map 4091 ends inside node 0"}},
        {"NoCount", {Node{0, {1}}}, {}, 3, {}, {head + "room map 4091 holds no count"}},
    };
    // Taken by value because one case is still changed before it is written.
    for (RoomMapCase c : cases) {
        SCOPED_TRACE(c.name);
        // The stated neighbour count is separate from the values, so it is set here: the node
        // claims INT_MAX neighbours, has none, and is not kept.
        if (std::string(c.name) == "NeighbourCountPastTheData")
            c.nodes[0].neighbours.writtenCount = INT_MAX;
        databuild::Level data = worldtest::emptyWorlds(2, c.nodes);
        data.rooms.writtenCount = c.writtenCount;
        data.rooms.cutAt = c.cutAt;
        ASSERT_TRUE(level.write(data)) << level.error();
        testsupport::LogCapture log;
        WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
        const WorldRoomMap& rooms = *manager.GetRoomMap();
        // Fatal on a mismatch, since the loop uses the map's count to index the expected
        // neighbours.
        ASSERT_EQ(rooms.GetCount(), static_cast<int>(c.neighbours.size()));
        for (int i = 0; i < rooms.GetCount(); ++i) {
            EXPECT_EQ(rooms.GetNode(i)->worldId, c.nodes[static_cast<size_t>(i)].worldId);
            EXPECT_EQ(neighboursOf(rooms.GetNode(i)), c.neighbours[static_cast<size_t>(i)]) << i;
            // Looking up by world id must lead back to the same node, which holds here because no
            // case repeats a world id.
            EXPECT_EQ(rooms.FindNode(rooms.GetNode(i)->worldId), rooms.GetNode(i));
        }
        EXPECT_EQ(rooms.GetNode(rooms.GetCount()), nullptr);
        EXPECT_EQ(rooms.FindNode(99), nullptr);
        EXPECT_EQ(readerLines(log), c.lines);
    }
}

TEST_F(WorldManagerData, QueuedNeighboursFollowTheWorldInNodeOrder)
{
    // Two nodes share world 2 and world 1 has none. Queueing 2 adds 2 and then 3, 0, 1 from the
    // first node; queueing 1 adds only 1, although it is already queued, so duplicates stay in the
    // queue.
    ASSERT_TRUE(level.write(worldtest::emptyWorlds(4, {Node{2, {3, 0, 1}}, Node{2, {1}}})));
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    manager.QueueWorldWithNeighbours(2);
    manager.QueueWorldWithNeighbours(1);
    // The first node of a world id is its node; a world without one brings no neighbours.
    EXPECT_EQ(manager.m_loadQueue, (std::vector<int>{2, 3, 0, 1, 1}));
}

}  // namespace
