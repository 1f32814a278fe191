/*
 * Builds a small two-world test level in memory and writes it out as a data root. testLevel fills
 * a Level with records that refer to one another by resource id; levelFiles serialises each part
 * under the id those references use; writeLevelRoot swaps in a caller's replacements and passes
 * the result to writeDataRoot. An id changed in one of these places has to change in the others,
 * or a world would name a list or scene that is not there.
 */
#include "databuild/Level.h"

#include <set>

#include "databuild/GameScenes.h"

namespace databuild {
namespace {

using namespace records;

// Condition operator "at least" of the automaton's expressions.
constexpr int kOperatorAtLeast = 7;

// The 0x2 flag is only a starting value: callers that need other flags, a radius or a mesh
// overwrite those fields afterwards.
Basic basic(int32_t type, int32_t id, const char* name, Vec3 position = {})
{
    Basic record;
    record.header.type = type;
    record.header.id = id;
    record.header.name = name;
    record.position = position;
    record.flags = 0x2;
    return record;
}

// The id is pinned, because other records refer to the file by number.
RootFile file(int id, const std::string& dvdName, const std::vector<uint8_t>& bytes)
{
    RootFile root;
    root.entry.dvdName = dvdName;
    root.entry.id = id;
    root.content.assign(bytes.begin(), bytes.end());
    return root;
}

}  // namespace

// Each state holds one list that leads to the other state through 1 - index. For state 0 the list
// is {7, 18, 712, 1}: the time in the state is at least constant 712 - 212 = 500 ms, then go to
// state 1.
StateGraph levelGoblinGraph()
{
    StateGraph graph;
    for (int index = 0; index < 2; ++index) {
        GraphState state;
        state.type = 1;
        state.name = kLevelGoblinStates[index];
        GraphList list;
        list.ints = {kOperatorAtLeast, kConditionMsInState, kConstantBase + kLevelGoblinStateMs,
                     1 - index};
        state.lists.push_back(list);
        graph.states.push_back(state);
    }
    return graph;
}

Level testLevel()
{
    Level level;

    WorldDescriptor world0;
    // Worlds name their lists by resource id, so these must be the ids levelFiles pins the lists
    // to.
    world0.objectLists = {kLevelListAId};
    world0.fog = 1;
    world0.fogRed = 200;
    world0.fogGreen = 180;
    world0.fogBlue = 160;
    world0.fogAlpha = 255;
    world0.fogDensity = 50;
    world0.fogRangeFirst = 1000;
    world0.fogRangeSecond = 8000;
    world0.clearRed = 10;
    world0.clearGreen = 20;
    world0.clearBlue = 30;
    world0.maps = {kMapSceneId};
    world0.floors = {kFloorSceneId, kFloor2SceneId};
    world0.cameraFloors = {kFloorSceneId};
    world0.skyBox = kSkySceneId;
    WorldDescriptor world1;
    world1.objectLists = {kLevelListBId};
    world1.clearRed = 40;
    world1.clearGreen = 50;
    world1.clearBlue = 60;
    level.worlds.worlds = {world0, world1};

    level.rooms.nodes = {Node{0, {}}, Node{1, {}}};

    Basic start = basic(1, kLevelStartA, "Start_A", {0, kLevelStartY, 0});
    Character goblin;
    goblin.basic = basic(10, kLevelGoblin, kLevelGoblinName, {300, 0, 200});
    goblin.basic.flags = 0x801E;
    goblin.basic.radius = 30;
    goblin.basic.speed = 200;
    goblin.basic.graph = {kLevelGoblinGraphId};
    level.goblinGraph = levelGoblinGraph();
    Box box;
    box.basic = basic(12, kLevelBox, "Box_01", {-200, 0, 100});
    box.basic.flags = kLevelBoxFlags;
    box.basic.radius = 50;
    box.limitMax = 400;
    box.limitMin = -400;
    box.xRail = 1;
    // Both rocks have id -1, which is no clash: such objects get generated ids.
    Basic rockA = basic(0, -1, "Rock_a", {10, 0, 10});
    Basic rockB = basic(0, -1, "Rock_b", {20, 0, 20});
    // Type and id only: the record's reader needs far more than the entry holds.
    Entry shortEntry = Entry::raw({0, 0, 0, 0, 99, 0, 0, 0});
    Basic unknown = basic(kLevelUnknownType, 5, "Unknown_06");
    const auto at = [](const std::array<int, 3>& p) { return Vec3{p[0], p[1], p[2]}; };
    Basic block = basic(0, kLevelBlock, kLevelBlockName, at(kLevelBlockPosition));
    block.flags = kLevelBlockFlags;
    block.radius = kLevelBlockRadius;
    block.meshRes = kBlockSceneId;
    // No mover's push level reaches it: it stops whoever walks into it.
    block.pushLevel = -1;
    // The pair stands 150 apart along z with radii of 50 each, which leaves a gap of 50 between
    // them at the start.
    Basic pusher = basic(0, kLevelPusher, kLevelPusherName, at(kLevelPusherPosition));
    pusher.flags = kLevelPairFlags;
    pusher.radius = kLevelPairRadius;
    pusher.pushLevel = 0;
    Basic pushed = basic(0, kLevelPushed, kLevelPushedName, at(kLevelPushedPosition));
    pushed.flags = kLevelPairFlags;
    pushed.radius = kLevelPairRadius;
    pushed.pushLevel = 1;
    // The order counts: kLevelShortEntry is the short entry's index here (5), and
    // kLevelListAEntries the length (10).
    level.listA.entries = {start,      goblin,  box,   rockA,  rockB,
                           shortEntry, unknown, block, pusher, pushed};

    level.listB.entries = {Basic(basic(1, kLevelStartB, "Start_B", {500, 60, 500})),
                           Basic(basic(0, kLevelObjectB, "Object_07", {600, 0, 600}))};

    // The fillers take indices 0 to 407, so the hero pushed after them lands on 408, which is
    // kLevelHeroMetatype. Anything added before the hero would shift it.
    for (int index = 0; index < kLevelFillerCount; ++index) {
        Header filler;
        filler.type = -1;
        filler.id = -1;
        filler.name = "Filler_" + std::to_string(index);
        level.metatypes.entries.push_back(filler);
    }
    MainCharacter hero;
    hero.character.basic = basic(11, -1, "Hero_MC");
    hero.character.basic.flags = kLevelHeroFlags;
    hero.character.basic.radius = kLevelHeroRadius;
    hero.character.basic.speed = kLevelHeroSpeed;
    hero.character.basic.meshRes = kHeroSceneId;
    hero.character.hp = 100;
    hero.character.maxHp = 100;
    hero.speedF = 600;
    hero.speedE = 500;
    hero.speedG = 700;
    hero.speedD = 300;
    hero.speedH = 800;
    level.metatypes.entries.push_back(hero);

    // The list refers to the HUD by id; levelFiles stores level.hud under that same id.
    level.hudList = {kHudInGameId};
    level.hud = inGameHud();
    return level;
}

std::vector<RootFile> levelFiles(const Level& level)
{
    std::vector<RootFile> files = {
        file(kLevelWorldListId, "data/level/worlds.bin", writeWorldList(level.worlds)),
        file(kLevelRoomMapId, "data/level/rooms.bin", writeRoomMap(level.rooms)),
        file(kLevelListAId, "data/level/list_a.bin", writeObjectList(level.listA)),
        file(kLevelListBId, "data/level/list_b.bin", writeObjectList(level.listB)),
        file(kLevelMetatypeTableId, "data/level/metatypes.bin",
             writeMetatypeTable(level.metatypes)),
        file(kLevelQuestListId, "data/level/quests.bin", writeQuestList(level.quests)),
        file(kLevelGoblinGraphId, "data/level/goblin.graph", writeStateGraph(level.goblinGraph)),
        file(kHudListInGameId, "data/hud/hud_list.bin", writeHudList(level.hudList)),
        file(kHudInGameId, "data/hud/hud_ingame.bin", writeHudNode(level.hud))};
    // The scenes are taken by value because the elements of an initializer list are const; the
    // copy can be moved from.
    for (std::vector<RootFile> scenes : {worldSceneFiles(), sceneObjectFiles()})
        for (RootFile& scene : scenes)
            files.push_back(std::move(scene));
    return files;
}

ResArray writeLevelRoot(const std::string& root, const Level& level,
                        const std::vector<RootFile>& extra)
{
    // Ids pinned by the extra files. The level's own file of that id is left out below, since
    // buildResArray refuses an id pinned twice. An extra file that pins 4092, for example, takes
    // the place of list A.
    std::set<int> replaced;
    for (const RootFile& file : extra) {
        if (file.entry.id)
            replaced.insert(*file.entry.id);
    }
    std::vector<RootFile> files;
    for (RootFile& file : levelFiles(level)) {
        // The id is read without a check, so every file levelFiles returns must carry a pin.
        if (!replaced.count(*file.entry.id))
            files.push_back(std::move(file));
    }
    // Extra files without a pin replace nothing and get the lowest free ids.
    files.insert(files.end(), extra.begin(), extra.end());
    return writeDataRoot(root, files, false);
}

}  // namespace databuild
