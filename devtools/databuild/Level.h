// The level the gameplay tests run: two worlds of one chapter, each with an object list, the
// metatype table (fillers up to the hero) and an empty quest list, on a data root of its own.
//
// World 0 (fog on) holds list A: a start point (type 1, id 1, at (0, 60, 0)); "Goblin_01"
// (type 10, id 2) whose script (a state graph resource, named by its record's graph list) swaps
// its two states every 500 ms; a box (type 12, id 3, flag
// 0x4000); two objects of id -1 (generated ids); an entry only 8 bytes long (too short for its
// record); a record of type 6, which no class takes. World 1 holds list B: a start point (id 6)
// and object 7. The room map gives both worlds no neighbours. Metatypes 0 to 407 are fillers of
// type -1; 408 is the hero (type 11, flags 0x801E, radius 40, speed 400, hero.bdae).
//
// World 0 also has its scenes: the map (map.bdae), the floors floor.bdae and floor2.bdae, the
// camera floor floor.bdae and the sky (sky.bdae). List A goes on after the type-6 record with a
// solid block (type 0, flags 0x12, radius 100, block.bdae, at (0, 60, 600), ahead of the start
// point along +z, push level -1: nobody pushes it) and a pushable pair: a pusher (push level 0)
// and the object it pushes (push level 1), both type 0, flags 0x1E, radius 50, no mesh, side by
// side along +z at x = 600. The level's files include the scene objects' scenes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "databuild/GameRecords.h"
#include "databuild/HudRes.h"
#include "databuild/ResArray.h"
#include "databuild/StateGraph.h"

namespace databuild {

// Resource ids of the level (the metatype table and quest list have the game's fixed ids).
constexpr int kLevelWorldListId = 4090;
constexpr int kLevelRoomMapId = 4091;
constexpr int kLevelListAId = 4092;
constexpr int kLevelListBId = 4093;
constexpr int kLevelGoblinGraphId = 4094;
constexpr int kLevelMetatypeTableId = records::kMetatypeTableId;
constexpr int kLevelQuestListId = records::kQuestListId;

constexpr int kLevelHeroMetatype = 408;
constexpr int kLevelFillerCount = 408;
constexpr int kLevelHeroFlags = 0x801E;
constexpr int kLevelHeroRadius = 40;
constexpr int kLevelHeroSpeed = 400;

// Object ids and names of the lists.
constexpr int kLevelStartA = 1;
constexpr int kLevelGoblin = 2;
constexpr int kLevelBox = 3;
constexpr int kLevelBlock = 8;
constexpr int kLevelPusher = 9;
constexpr int kLevelPushed = 10;
constexpr const char* kLevelBlockName = "Block_01";
constexpr const char* kLevelPusherName = "Pusher_01";
constexpr const char* kLevelPushedName = "Pushed_01";
constexpr int kLevelBlockFlags = 0x12;
constexpr int kLevelBlockRadius = 100;
constexpr std::array<int, 3> kLevelBlockPosition = {0, 60, 600};
constexpr int kLevelPairFlags = 0x1E;
constexpr int kLevelPairRadius = 50;
constexpr std::array<int, 3> kLevelPusherPosition = {600, 60, 0};
constexpr std::array<int, 3> kLevelPushedPosition = {600, 60, 150};
constexpr int kLevelStartB = 6;
constexpr int kLevelObjectB = 7;
constexpr const char* kLevelGoblinName = "Goblin_01";
constexpr int kLevelStartY = 60;
constexpr int kLevelBoxFlags = 0x4000;
// Entries of list A in order; the short one and the type-6 one build nothing.
constexpr int kLevelListAEntries = 10;
constexpr int kLevelShortEntry = 5;      // its index in list A
constexpr int kLevelShortEntrySize = 8;  // bytes
constexpr int kLevelUnknownType = 6;
// The goblin's script: state 0 and state 1, each left for the other after 500 ms in it
// (the automaton's own condition 18, milliseconds in the state).
constexpr int kLevelGoblinStateMs = 500;
constexpr const char* kLevelGoblinStates[2] = {"Rest", "Prowl"};
constexpr int kConditionMsInState = 18;
constexpr int kConstantBase = 212;  // condition ids above 211 are the constants id - 212

struct Level {
    records::WorldList worlds;
    records::RoomMap rooms;
    records::EntryList listA;
    records::EntryList listB;
    records::EntryList metatypes;
    records::QuestList quests;
    StateGraph goblinGraph;
    // Resource 4021 lists the in-game HUD (kHudInGameId), written from `hud`.
    std::vector<int32_t> hudList;
    HudNode hud;
};

StateGraph levelGoblinGraph();
// The level as the tests use it; a test may change it before writing.
Level testLevel();
// Its resources (the goblin's graph included) as files of a data root at their pinned ids
// (Res.array not included).
std::vector<RootFile> levelFiles(const Level& level);
// Writes the level's files, then the extra ones, and the index of all of them (extra files
// may replace a level resource by pinning its id; the level's file then goes).
ResArray writeLevelRoot(const std::string& root, const Level& level = testLevel(),
                        const std::vector<RootFile>& extra = {});

}  // namespace databuild
