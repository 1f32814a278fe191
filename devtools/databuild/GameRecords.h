// Writes the gameplay's level data: the object, metatype, attack, item, quest and quest-condition
// records, the world descriptors, and the resources that hold them (world list, room map, object
// lists, metatype table 4076, quest list 4072), plus the body of the object-state save file. Hooks
// make the broken data the readers' tests need: stored sizes off the true ones, counts and
// lengths past the data, files cut short.
//
// Layout (every number a little-endian int32):
//   string          int32 length, that many bytes, no terminator; length 0 = no string
//   list            int32 count, count int32
//   vector          x, y, z
//   header          type, id, name (string)
//   basic           header, animator resource, graph (list), collision response, flags, mesh
//                   resource, speed, position (vector), push level, radius, quest range start,
//                   quest range end, quest index, hide effect, rotation (vector, degrees), scale
//                   (vector, percent), oriented box, cull distance
//   character       basic, ghost HP value, ghost HP count, ghost money value, ghost money count,
//                   attacks (list), sight range, target priority, body kind, block blow rate,
//                   block effect, block fist rate, block melee rate, block range rate, knock
//                   effect, dead effect, resistance 1, speed C, HP, hit effect, resistance 2, max
//                   HP, speed A, wander radius, speed B, shadow model, sub-characters (list),
//                   resistance 4, custom value, weapons (list)
//   character kinds behind the character part: main character (11) speeds F, E, G, D, H; bomb
//                   (13) reach radius; treasure (16) reward item, faces hero, talk button,
//                   interaction radius, open flag, key item, talk text; ice demon (19) watched
//                   light, ice walls (list), light sources (list), mirrors (list); final boss (21)
//                   teleport points (list)
//   basic kinds behind the basic part: trigger zone (2) zone value, linked object; camera
//                   trigger zone (3) trigger zone, camera name (string), camera id; world switcher
//                   (4) trigger zone, world A, world B; respawn point (5) value B, patrol (list),
//                   remaining spawns, value C, value A, metatype; jump area (8) mode, first
//                   elevator, second elevator; dead area (9) kills hero; box (12) limit max, limit
//                   min, x rail, z rail; light source (15) pitch steps, yaw steps; mirror (14)
//                   light source, narrow tilt; elevator (17) initial floor, floor offsets (list),
//                   speed; door (23) trigger zone, two kept ints; transport (24) trigger zone,
//                   chapter, object id, world id; iron chain (27) second size, texture, first
//                   size, second speed; lighting chain (28) second size, texture, first size,
//                   segments; weapon (29) damage bonus, node index
//   attack          header, kind, fist, melee and range hit chances, blow power, damage, cone
//                   angle, angle offset, reach, projectile metatype, slow motion on kill, effects
//   item            header, 23 ints
//   quest           header, money reward, item reward, giver NPC, giver position (vector),
//                   description text, finish text, main quest, conditions (list), name text,
//                   prerequisite condition, prerequisite quest, visible, time limit
//   quest condition header, NPC, GPS position (vector), value, done text, group, required
//                   count, show GPS
//   world           5 reserved, environment map, camera animations (list), camera far, camera
//                   near, camera tracks (list), tag, fog alpha, fog blue, fog density, fog range
//                   second, fog green, fog red, fog range first, object lists (list), maps
//                   (list), fog, reserved, floors (list), camera floors (list), clear alpha, clear
//                   blue, clear green, clear red, sky box
// Resources:
//   world list      the world records back to back, then their number as the last int
//   room map        count, then count nodes: world id, neighbours (list)
//   object list, metatype table (4076)
//                   count, then count entries: size in bytes, then a record of that size
//   quest list (4072) an int not interpreted, count, count metatypes
// Object-state body (the save file is the version int 39, then the body): records back to back,
// each id, size (16, or 28 with a position), status word, flag word, then with size 28 the
// position as three floats.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "databuild/StateGraph.h"

namespace databuild {
namespace records {

constexpr int kMetatypeTableId = 4076;
constexpr int kQuestListId = 4072;
constexpr int kMaxWorlds = 30;
constexpr int kItemInts = 23;
constexpr int kSaveFileVersion = 39;
constexpr int kObjectStateBufferSize = 16384;
constexpr int kObjectStateSize = 16;
constexpr int kObjectStateSizeWithPosition = 28;

// A string field; empty bytes store length 0 (no string).
struct Text {
    Text() = default;
    Text(const char* text) : bytes(text) {}
    Text(std::string text) : bytes(std::move(text)) {}

    std::string bytes;
    std::optional<int32_t> writtenLength;  // stored instead of bytes.size()
};

// A list field.
struct Ints {
    Ints() = default;
    Ints(std::vector<int32_t> values_) : values(std::move(values_)) {}
    Ints(std::initializer_list<int32_t> values_) : values(values_) {}

    std::vector<int32_t> values;
    std::optional<int32_t> writtenCount;  // stored instead of values.size()
};

struct Vec3 {
    int32_t x = 0, y = 0, z = 0;
};

struct Header {
    int32_t type = 0;
    int32_t id = -1;
    Text name;
};

struct Basic {
    Header header;
    int32_t animatorRes = -1;
    Ints graph;
    int32_t collisionResponse = 0;
    int32_t flags = 0;
    int32_t meshRes = -1;
    int32_t speed = 0;
    Vec3 position;
    int32_t pushLevel = 0;
    int32_t radius = 0;
    int32_t questFrom = -1;
    int32_t questTo = -1;
    int32_t questIndex = -1;
    int32_t hideEffect = -1;
    Vec3 rotation;
    Vec3 scale{100, 100, 100};
    int32_t orientedBox = 0;
    int32_t cullDistance = 5000;
};

struct Character {
    Basic basic;
    int32_t ghostHpValue = 0, ghostHpCount = 0, ghostMoneyValue = 0, ghostMoneyCount = 0;
    Ints attacks;
    int32_t sightRange = 0, targetPriority = 0, bodyKind = 0;
    int32_t blockBlowRate = 0, blockEffect = -1, blockFistRate = 0, blockMeleeRate = 0,
            blockRangeRate = 0;
    int32_t knockEffect = -1, deadEffect = -1, resistance1 = 0, speedC = 0, hp = 100,
            hitEffect = -1, resistance2 = 0, maxHp = 100, speedA = 0, wanderRadius = 0, speedB = 0,
            shadowModel = -1;
    Ints subCharacters;
    int32_t resistance4 = 0;
    int32_t customValue = 0;
    Ints weapons;
};

struct MainCharacter {
    Character character;
    int32_t speedF = 0, speedE = 0, speedG = 0, speedD = 0, speedH = 0;
};
struct Bomb {
    Character character;
    int32_t reachRadius = 0;
};
struct Treasure {
    Character character;
    int32_t rewardItem = -1, facesHero = 0, talkButton = 0, interactionRadius = 0, openFlag = 0,
            keyItem = -1, talkText = -1;
};
struct IceDemonPure {
    Character character;
    int32_t watchedLight = -1;
    Ints iceWalls, lightSources, mirrors;
};
struct FinalBossPure {
    Character character;
    Ints teleportPoints;
};

struct TriggerZone {
    Basic basic;
    int32_t zoneValue = 0, linkedObject = -1;
};
struct CameraTriggerZone {
    TriggerZone zone;
    Text cameraName;
    int32_t cameraId = -1;
};
struct WorldSwitcher {
    TriggerZone zone;
    int32_t worldA = 0, worldB = 0;
};
struct RespawnPoint {
    Basic basic;
    int32_t valueB = 0;
    Ints patrol;
    int32_t remainingSpawns = 0, valueC = 0, valueA = 0, metatype = -1;
};
struct JumpArea {
    Basic basic;
    int32_t mode = 0, firstElevator = -1, secondElevator = -1;
};
struct DeadArea {
    Basic basic;
    int32_t killsHero = 0;
};
struct Box {
    Basic basic;
    int32_t limitMax = 0, limitMin = 0, xRail = 0, zRail = 0;
};
struct LightSource {
    Basic basic;
    int32_t pitchSteps = 0, yawSteps = 0;
};
struct Mirror {
    LightSource light;
    int32_t narrowTilt = 0;
};
struct Elevator {
    Basic basic;
    int32_t initialFloor = 0;
    Ints floorOffsets;
    int32_t speed = 0;
};
struct Door {
    TriggerZone zone;
    int32_t keptA = 0, keptB = 0;
};
struct TransportMC {
    TriggerZone zone;
    int32_t chapter = -1, objectId = -1, worldId = -1;
};
struct IronChain {
    Basic basic;
    int32_t secondSize = 0, texture = -1, firstSize = 0, secondSpeed = 0;
};
struct LightingChain {
    Basic basic;
    int32_t secondSize = 0, texture = -1, firstSize = 0, segments = 0;
};
struct Weapon {
    Basic basic;
    int32_t damageBonus = 0, nodeIndex = 0;
};

struct Attack {
    Header header;
    int32_t kind = 1, fistHitChance = 0, meleeHitChance = 0, rangeHitChance = 0, blowPower = 0,
            damage = 0, coneAngle = 0, angleOffset = 0, reach = 0, projectileMetatype = -1,
            slowMotionOnKill = 0, effectFlags = 0;
};

struct Item {
    Header header;  // type 31
    int32_t values[kItemInts] = {};
};

struct Quest {
    Header header;
    int32_t moneyReward = 0, itemReward = -1, giverNpc = -1;
    Vec3 giverPosition;
    int32_t descriptionText = -1, finishText = -1, mainQuest = 0;
    Ints conditions;
    int32_t nameText = -1, prerequisiteCondition = -1, prerequisiteQuest = -1, visible = 1,
            timeLimit = 0;
};

struct QuestCondition {
    Header header;
    int32_t npc = -1;
    Vec3 gps;
    int32_t value = 0, doneText = -1, group = -1, requiredCount = 1, showGps = 0;
};

struct WorldDescriptor {
    int32_t reserved[5] = {};
    int32_t environmentMap = -1;
    Ints cameraAnimations;
    int32_t cameraFar = 10000, cameraNear = 10;
    Ints cameraTracks;
    int32_t tag = 0;
    int32_t fogAlpha = 0, fogBlue = 0, fogDensity = 0, fogRangeSecond = 0, fogGreen = 0, fogRed = 0,
            fogRangeFirst = 0;
    Ints objectLists;
    Ints maps;
    int32_t fog = 0;
    int32_t reserved2 = 0;
    Ints floors;
    Ints cameraFloors;
    int32_t clearAlpha = 255, clearBlue = 0, clearGreen = 0, clearRed = 0;
    int32_t skyBox = -1;
};

// A room-map node.
struct Node {
    int32_t worldId = 0;
    Ints neighbours;
};

// The bytes of one record, in field order.
std::vector<uint8_t> write(const Header& record);
std::vector<uint8_t> write(const Basic& record);
std::vector<uint8_t> write(const Character& record);
std::vector<uint8_t> write(const MainCharacter& record);
std::vector<uint8_t> write(const Bomb& record);
std::vector<uint8_t> write(const Treasure& record);
std::vector<uint8_t> write(const IceDemonPure& record);
std::vector<uint8_t> write(const FinalBossPure& record);
std::vector<uint8_t> write(const TriggerZone& record);
std::vector<uint8_t> write(const CameraTriggerZone& record);
std::vector<uint8_t> write(const WorldSwitcher& record);
std::vector<uint8_t> write(const RespawnPoint& record);
std::vector<uint8_t> write(const JumpArea& record);
std::vector<uint8_t> write(const DeadArea& record);
std::vector<uint8_t> write(const Box& record);
std::vector<uint8_t> write(const LightSource& record);
std::vector<uint8_t> write(const Mirror& record);
std::vector<uint8_t> write(const Elevator& record);
std::vector<uint8_t> write(const Door& record);
std::vector<uint8_t> write(const TransportMC& record);
std::vector<uint8_t> write(const IronChain& record);
std::vector<uint8_t> write(const LightingChain& record);
std::vector<uint8_t> write(const Weapon& record);
std::vector<uint8_t> write(const Attack& record);
std::vector<uint8_t> write(const Item& record);
std::vector<uint8_t> write(const Quest& record);
std::vector<uint8_t> write(const QuestCondition& record);
std::vector<uint8_t> write(const WorldDescriptor& record);
std::vector<uint8_t> write(const Node& record);

// A state graph resource's bytes, zero-padded to a multiple of 4, as little-endian ints (for a
// graph carried inside a record rather than named by resource id).
Ints graphInts(const StateGraph& graph);

// One entry of an object list or of the metatype table: the stored size, then the record.
struct Entry {
    Entry() = default;
    template <typename Record> Entry(const Record& record) : bytes(write(record)) {}
    static Entry raw(std::vector<uint8_t> bytes_)
    {
        Entry entry;
        entry.bytes = std::move(bytes_);
        return entry;
    }

    std::vector<uint8_t> bytes;
    int32_t sizeOff = 0;                 // stored size = bytes.size() + sizeOff
    std::optional<int32_t> writtenSize;  // stored instead, when set
};

struct EntryList {
    std::vector<Entry> entries;
    std::optional<int32_t> writtenCount;  // stored instead of entries.size()
    std::optional<size_t> cutAt;          // the resource ends at this byte
};

// Object lists and the metatype table share their layout.
std::vector<uint8_t> writeObjectList(const EntryList& list);
std::vector<uint8_t> writeMetatypeTable(const EntryList& table);

struct WorldList {
    std::vector<WorldDescriptor> worlds;
    std::optional<int32_t> writtenCount;  // the trailing count stored instead
    std::optional<size_t> cutAt;
};
std::vector<uint8_t> writeWorldList(const WorldList& list);

struct RoomMap {
    std::vector<Node> nodes;
    std::optional<int32_t> writtenCount;
    std::optional<size_t> cutAt;
};
std::vector<uint8_t> writeRoomMap(const RoomMap& map);

struct QuestList {
    int32_t unread = 0;
    std::vector<int32_t> metatypes;
    std::optional<int32_t> writtenCount;
    std::optional<size_t> cutAt;
};
std::vector<uint8_t> writeQuestList(const QuestList& list);

// One record of the object-state body. With a position the size is 28, else 16.
struct ObjectState {
    int32_t id = 0;
    int32_t status = 0;
    int32_t flags = 0;
    std::optional<std::array<float, 3>> position;
    std::optional<int32_t> writtenSize;  // stored instead of 16 or 28 (the bytes stay)
};

struct ObjectStateBody {
    std::vector<ObjectState> states;
    std::optional<size_t> cutAt;
};
std::vector<uint8_t> writeObjectStateBody(const ObjectStateBody& body);
// The whole save file: the version int, then the body.
std::vector<uint8_t> writeObjectStateFile(const ObjectStateBody& body,
                                          int32_t version = kSaveFileVersion);

}  // namespace records
}  // namespace databuild
