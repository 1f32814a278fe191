/*
 * Turns game records and the lists that hold them into little-endian bytes. Small put overloads
 * write the shared building blocks, and larger records nest them: a character starts with a basic
 * record, which starts with a header. Nothing marks where a field begins, so the order of the
 * calls is the file format. Most list writers accept an override for the written count and a cut
 * position, which lets a caller produce data whose numbers disagree with its contents or that ends
 * too early.
 */
#include "databuild/GameRecords.h"

#include "databuild/Bytes.h"

namespace databuild {
namespace records {
namespace {

// The override changes only the length number; the real bytes follow in full. Text of 5 bytes with
// a written length of 9 gives the number 9 and then 5 bytes.
void put(Bytes& out, const Text& text)
{
    out.i32(text.writtenLength.value_or(static_cast<int32_t>(text.bytes.size())));
    out.raw(text.bytes);
}

// The count is in values, not bytes, and an empty list is still written as a count of 0.
void put(Bytes& out, const Ints& list)
{
    out.i32(list.writtenCount.value_or(static_cast<int32_t>(list.values.size())));
    for (int32_t value : list.values)
        out.i32(value);
}

void put(Bytes& out, const Vec3& v)
{
    out.i32(v.x);
    out.i32(v.y);
    out.i32(v.z);
}

// Writes the values in the order of the braces. A field wider than int32 does not compile here,
// because braces forbid narrowing.
void ints(Bytes& out, std::initializer_list<int32_t> values)
{
    for (int32_t value : values)
        out.i32(value);
}

void put(Bytes& out, const Header& r)
{
    out.i32(r.type);
    out.i32(r.id);
    put(out, r.name);
}

// Prefix of every placed object. The header's name and the graph vary in length, so the fields
// behind them have no fixed offset and can only be found by reading from the start.
void put(Bytes& out, const Basic& r)
{
    put(out, r.header);
    out.i32(r.animatorRes);
    put(out, r.graph);
    ints(out, {r.collisionResponse, r.flags, r.meshRes, r.speed});
    put(out, r.position);
    ints(out, {r.pushLevel, r.radius, r.questFrom, r.questTo, r.questIndex, r.hideEffect});
    put(out, r.rotation);
    put(out, r.scale);
    ints(out, {r.orientedBox, r.cullDistance});
}

// The fields are in file order, which follows neither the alphabet nor their meaning: speedC comes
// before speedA and speedB, and the resistances are scattered. Sorting or grouping them would
// change the format.
void put(Bytes& out, const Character& r)
{
    put(out, r.basic);
    ints(out, {r.ghostHpValue, r.ghostHpCount, r.ghostMoneyValue, r.ghostMoneyCount});
    put(out, r.attacks);
    ints(out, {r.sightRange, r.targetPriority, r.bodyKind});
    ints(out,
         {r.blockBlowRate, r.blockEffect, r.blockFistRate, r.blockMeleeRate, r.blockRangeRate});
    ints(out, {r.knockEffect, r.deadEffect, r.resistance1, r.speedC, r.hp, r.hitEffect,
               r.resistance2, r.maxHp, r.speedA, r.wanderRadius, r.speedB, r.shadowModel});
    put(out, r.subCharacters);
    ints(out, {r.resistance4, r.customValue});
    put(out, r.weapons);
}

// Kept as a put overload because the camera zone, world switcher, door and transport records begin
// with it.
void put(Bytes& out, const TriggerZone& r)
{
    put(out, r.basic);
    ints(out, {r.zoneValue, r.linkedObject});
}

void put(Bytes& out, const LightSource& r)
{
    put(out, r.basic);
    ints(out, {r.pitchSteps, r.yawSteps});
}

// For records that have a put overload and nothing to add. The overload must be declared above
// this template to be found.
template <typename Record> std::vector<uint8_t> bytesOf(const Record& record)
{
    Bytes out;
    put(out, record);
    return out.data();
}

// Shortens finished bytes and never lengthens them: without a position, or with one at or past the
// end, they come back unchanged, and 0 leaves nothing. Counts already written are not adjusted.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, const std::optional<size_t>& at)
{
    if (at && *at < bytes.size())
        bytes.resize(*at);
    return bytes;
}

// Writes a count and then each entry as a size and its bytes. writtenSize wins over sizeOff, which
// is added to the true size: 10 bytes with an offset of 2 are announced as 12. The cut position is
// measured from the start, including the 4 bytes of the count.
std::vector<uint8_t> entries(const EntryList& list)
{
    Bytes out;
    out.i32(list.writtenCount.value_or(static_cast<int32_t>(list.entries.size())));
    for (const Entry& entry : list.entries) {
        out.i32(
            entry.writtenSize.value_or(static_cast<int32_t>(entry.bytes.size()) + entry.sizeOff));
        out.raw(entry.bytes.data(), entry.bytes.size());
    }
    return cut(out.data(), list.cutAt);
}

}  // namespace

std::vector<uint8_t> write(const Header& r)
{
    return bytesOf(r);
}

std::vector<uint8_t> write(const Basic& r)
{
    return bytesOf(r);
}

std::vector<uint8_t> write(const Character& r)
{
    return bytesOf(r);
}

// The speeds belong in the order F, E, G, D, H.
std::vector<uint8_t> write(const MainCharacter& r)
{
    Bytes out;
    put(out, r.character);
    ints(out, {r.speedF, r.speedE, r.speedG, r.speedD, r.speedH});
    return out.data();
}

std::vector<uint8_t> write(const Bomb& r)
{
    Bytes out;
    put(out, r.character);
    out.i32(r.reachRadius);
    return out.data();
}

std::vector<uint8_t> write(const Treasure& r)
{
    Bytes out;
    put(out, r.character);
    ints(out, {r.rewardItem, r.facesHero, r.talkButton, r.interactionRadius, r.openFlag, r.keyItem,
               r.talkText});
    return out.data();
}

// Three lists follow one another, and each carries its own count, so an empty one still takes 4
// bytes and keeps the next in step.
std::vector<uint8_t> write(const IceDemonPure& r)
{
    Bytes out;
    put(out, r.character);
    out.i32(r.watchedLight);
    put(out, r.iceWalls);
    put(out, r.lightSources);
    put(out, r.mirrors);
    return out.data();
}

std::vector<uint8_t> write(const FinalBossPure& r)
{
    Bytes out;
    put(out, r.character);
    put(out, r.teleportPoints);
    return out.data();
}

std::vector<uint8_t> write(const TriggerZone& r)
{
    return bytesOf(r);
}

std::vector<uint8_t> write(const CameraTriggerZone& r)
{
    Bytes out;
    put(out, r.zone);
    put(out, r.cameraName);
    out.i32(r.cameraId);
    return out.data();
}

std::vector<uint8_t> write(const WorldSwitcher& r)
{
    Bytes out;
    put(out, r.zone);
    ints(out, {r.worldA, r.worldB});
    return out.data();
}

std::vector<uint8_t> write(const RespawnPoint& r)
{
    Bytes out;
    put(out, r.basic);
    out.i32(r.valueB);
    put(out, r.patrol);
    ints(out, {r.remainingSpawns, r.valueC, r.valueA, r.metatype});
    return out.data();
}

std::vector<uint8_t> write(const JumpArea& r)
{
    Bytes out;
    put(out, r.basic);
    ints(out, {r.mode, r.firstElevator, r.secondElevator});
    return out.data();
}

std::vector<uint8_t> write(const DeadArea& r)
{
    Bytes out;
    put(out, r.basic);
    out.i32(r.killsHero);
    return out.data();
}

std::vector<uint8_t> write(const Box& r)
{
    Bytes out;
    put(out, r.basic);
    ints(out, {r.limitMax, r.limitMin, r.xRail, r.zRail});
    return out.data();
}

std::vector<uint8_t> write(const LightSource& r)
{
    return bytesOf(r);
}

std::vector<uint8_t> write(const Mirror& r)
{
    Bytes out;
    put(out, r.light);
    out.i32(r.narrowTilt);
    return out.data();
}

// The floor list lies between two plain fields, so the place of the speed depends on the number of
// floors. This speed is separate from the one inside the basic record.
std::vector<uint8_t> write(const Elevator& r)
{
    Bytes out;
    put(out, r.basic);
    out.i32(r.initialFloor);
    put(out, r.floorOffsets);
    out.i32(r.speed);
    return out.data();
}

std::vector<uint8_t> write(const Door& r)
{
    Bytes out;
    put(out, r.zone);
    ints(out, {r.keptA, r.keptB});
    return out.data();
}

std::vector<uint8_t> write(const TransportMC& r)
{
    Bytes out;
    put(out, r.zone);
    ints(out, {r.chapter, r.objectId, r.worldId});
    return out.data();
}

std::vector<uint8_t> write(const IronChain& r)
{
    Bytes out;
    put(out, r.basic);
    ints(out, {r.secondSize, r.texture, r.firstSize, r.secondSpeed});
    return out.data();
}

// Differs from the iron chain only in the last field, which holds segments in place of a second
// speed.
std::vector<uint8_t> write(const LightingChain& r)
{
    Bytes out;
    put(out, r.basic);
    ints(out, {r.secondSize, r.texture, r.firstSize, r.segments});
    return out.data();
}

std::vector<uint8_t> write(const Weapon& r)
{
    Bytes out;
    put(out, r.basic);
    ints(out, {r.damageBonus, r.nodeIndex});
    return out.data();
}

std::vector<uint8_t> write(const Attack& r)
{
    Bytes out;
    put(out, r.header);
    ints(out, {r.kind, r.fistHitChance, r.meleeHitChance, r.rangeHitChance, r.blowPower, r.damage,
               r.coneAngle, r.angleOffset, r.reach, r.projectileMetatype, r.slowMotionOnKill,
               r.effectFlags});
    return out.data();
}

std::vector<uint8_t> write(const Item& r)
{
    Bytes out;
    put(out, r.header);
    // No count goes before these values, so a reader must know their number in advance.
    for (int32_t value : r.values)
        out.i32(value);
    return out.data();
}

std::vector<uint8_t> write(const Quest& r)
{
    Bytes out;
    put(out, r.header);
    ints(out, {r.moneyReward, r.itemReward, r.giverNpc});
    put(out, r.giverPosition);
    ints(out, {r.descriptionText, r.finishText, r.mainQuest});
    put(out, r.conditions);
    ints(out, {r.nameText, r.prerequisiteCondition, r.prerequisiteQuest, r.visible, r.timeLimit});
    return out.data();
}

std::vector<uint8_t> write(const QuestCondition& r)
{
    Bytes out;
    put(out, r.header);
    out.i32(r.npc);
    put(out, r.gps);
    ints(out, {r.value, r.doneText, r.group, r.requiredCount, r.showGps});
    return out.data();
}

std::vector<uint8_t> write(const WorldDescriptor& r)
{
    Bytes out;
    // Written without a count, like the values of an item; the environment map follows directly.
    for (int32_t value : r.reserved)
        out.i32(value);
    out.i32(r.environmentMap);
    put(out, r.cameraAnimations);
    ints(out, {r.cameraFar, r.cameraNear});
    put(out, r.cameraTracks);
    // The fog fields are not in colour order: alpha, blue, density, second range, green, red,
    // first range.
    ints(out, {r.tag, r.fogAlpha, r.fogBlue, r.fogDensity, r.fogRangeSecond, r.fogGreen, r.fogRed,
               r.fogRangeFirst});
    put(out, r.objectLists);
    put(out, r.maps);
    ints(out, {r.fog, r.reserved2});
    put(out, r.floors);
    put(out, r.cameraFloors);
    ints(out, {r.clearAlpha, r.clearBlue, r.clearGreen, r.clearRed, r.skyBox});
    return out.data();
}

std::vector<uint8_t> write(const Node& r)
{
    Bytes out;
    out.i32(r.worldId);
    put(out, r.neighbours);
    return out.data();
}

// Packs a state graph into the int list that a basic record stores, so the list's count is in ints
// and not in bytes. When put writes the list, the original bytes come out again, followed by the
// padding.
Ints graphInts(const StateGraph& graph)
{
    std::vector<uint8_t> bytes = writeStateGraph(graph);
    // Rounds up to whole ints with zero bytes, so the loop can read four at a time without passing
    // the end: 5 bytes become (5 + 3) / 4 * 4 = 8, which makes two ints.
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    Ints list;
    for (size_t at = 0; at < bytes.size(); at += 4) {
        // The first byte is the lowest, matching Bytes::i32: 01 02 03 04 gives 0x04030201.
        // Widening to unsigned before the shift keeps a high byte of 0x80 or more out of the sign
        // bit of an int.
        const uint32_t value = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                               uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
        list.values.push_back(static_cast<int32_t>(value));
    }
    return list;
}

std::vector<uint8_t> writeObjectList(const EntryList& list)
{
    return entries(list);
}

std::vector<uint8_t> writeMetatypeTable(const EntryList& table)
{
    return entries(table);
}

// The count comes after the worlds here, unlike in the other lists, so cutting even one byte from
// the end damages it.
std::vector<uint8_t> writeWorldList(const WorldList& list)
{
    Bytes out;
    for (const WorldDescriptor& world : list.worlds) {
        const std::vector<uint8_t> bytes = write(world);
        out.raw(bytes.data(), bytes.size());
    }
    out.i32(list.writtenCount.value_or(static_cast<int32_t>(list.worlds.size())));
    return cut(out.data(), list.cutAt);
}

// The count comes first, so a cut leaves it whole as long as at least 4 bytes remain.
std::vector<uint8_t> writeRoomMap(const RoomMap& map)
{
    Bytes out;
    out.i32(map.writtenCount.value_or(static_cast<int32_t>(map.nodes.size())));
    for (const Node& node : map.nodes) {
        const std::vector<uint8_t> bytes = write(node);
        out.raw(bytes.data(), bytes.size());
    }
    return cut(out.data(), map.cutAt);
}

std::vector<uint8_t> writeQuestList(const QuestList& list)
{
    Bytes out;
    out.i32(list.unread);
    out.i32(list.writtenCount.value_or(static_cast<int32_t>(list.metatypes.size())));
    for (int32_t metatype : list.metatypes)
        out.i32(metatype);
    return cut(out.data(), list.cutAt);
}

// The states follow one another without a count; each has its own size as its second number. A
// position adds three or more floats only if its container holds them, and the size constant is
// chosen by its presence.
std::vector<uint8_t> writeObjectStateBody(const ObjectStateBody& body)
{
    Bytes out;
    for (const ObjectState& state : body.states) {
        const int32_t size = state.position ? kObjectStateSizeWithPosition : kObjectStateSize;
        // An overriding size changes this number alone; the position is still written whenever
        // there is one.
        ints(out, {state.id, state.writtenSize.value_or(size), state.status, state.flags});
        if (state.position) {
            for (float value : *state.position)
                out.f32(value);
        }
    }
    return cut(out.data(), body.cutAt);
}

// The cut applies to the body before the version is put in front, so the 4 version bytes always
// remain: a cut at 0 gives a file with just the version.
std::vector<uint8_t> writeObjectStateFile(const ObjectStateBody& body, int32_t version)
{
    Bytes out;
    out.i32(version);
    const std::vector<uint8_t> rest = writeObjectStateBody(body);
    out.raw(rest.data(), rest.size());
    return out.data();
}

}  // namespace records
}  // namespace databuild
