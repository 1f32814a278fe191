// One record of every kind the kit writes, each field holding a value of its own, and the values
// in field order as read_gamedata.py prints them (numbers, strings in JSON quotes, null for a
// string of length 0). A reader that takes a field from the wrong place, or a writer that puts
// it there, shows as a value out of order. The kind is the reader's name of the record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "databuild/GameRecords.h"

namespace gameplaytest {

// The bytes and the values of a sample come from one filled record: make() lets a filler set the
// fields and note each value as text, then passes the same record to write(). A test can decode
// the bytes by itself and compare the outcome with values, entry by entry.
struct RecordSample {
    std::string kind;
    // Empty for the plain sample of a kind; set on the second sample of header, basic,
    // camera_trigger_zone, world and node.
    std::string label;  // tells samples of one kind apart
    std::vector<uint8_t> bytes;
    std::vector<std::string> values;
};

// Hands out the field values: ints alternate in sign, strings are short names, lists have two
// or three values (or none, when asked).
class SampleValues {
public:
    // Counting starts at 1 because number 0 would give the value 0, which a skipped or zeroed
    // field could show as well.
    explicit SampleValues(int32_t first = 1) : m_next(first) {}

    void operator()(int32_t& field)
    {
        // Each number is used once per sample, so no two ints in it are equal: 1 gives 1009, 2
        // gives -2018, 3 gives 3027.
        field = (m_next % 2 ? m_next : -m_next) * 1009;
        ++m_next;
        values.push_back(std::to_string(field));
    }
    void operator()(databuild::records::Text& field)
    {
        // Strings share the counter with the ints, so their text tells their place too: number 3
        // gives N3_x.
        field.bytes = "N" + std::to_string(m_next++) + "_x";
        // The quotes are put on without escaping, which holds while the text has only letters,
        // digits and underscores.
        values.push_back("\"" + field.bytes + "\"");
    }
    void operator()(databuild::records::Ints& field, int count = -1)
    {
        // The length is settled before the loop because each element moves m_next. An odd counter
        // gives three values, an even one two: at 4 the list becomes -4036 and 5045.
        const int n = count >= 0 ? count : 2 + m_next % 2;
        field.values.clear();
        // Elements pass through the int overload, so each is an entry of its own in the expected
        // values. The length is not noted there, and an empty list adds nothing.
        for (int i = 0; i < n; ++i) {
            int32_t value = 0;
            (*this)(value);
            field.values.push_back(value);
        }
    }
    // A vector makes separate entries for x, y and z, in that order, so swapped components show
    // just as swapped fields do.
    void operator()(databuild::records::Vec3& field)
    {
        (*this)(field.x);
        (*this)(field.y);
        (*this)(field.z);
    }
    // A string of length 0 (no string).
    void none(databuild::records::Text& field)
    {
        // m_next stays where it is, so the next field takes the number this string would have
        // used.
        field.bytes.clear();
        values.push_back("null");
    }

    // Grows in the order of the calls. That order, not the order of members in a struct, has to
    // match the one in which the reader prints the fields.
    std::vector<std::string> values;

private:
    int32_t m_next;
};

namespace samples {

using namespace databuild::records;

// A change to the record's layout needs the same change in the order here, and in the samples
// further down that list these fields by hand.
inline void fill(SampleValues& v, Header& r)
{
    v(r.type);
    v(r.id);
    v(r.name);
}

// An overload must stay below those it calls. The argument types live outside the samples
// namespace, so argument-dependent lookup does not find these functions and only earlier
// declarations count.
inline void fill(SampleValues& v, Basic& r)
{
    fill(v, r.header);
    v(r.animatorRes);
    v(r.graph);
    v(r.collisionResponse);
    v(r.flags);
    v(r.meshRes);
    v(r.speed);
    v(r.position);
    v(r.pushLevel);
    v(r.radius);
    v(r.questFrom);
    v(r.questTo);
    v(r.questIndex);
    v(r.hideEffect);
    v(r.rotation);
    v(r.scale);
    v(r.orientedBox);
    v(r.cullDistance);
}

inline void fill(SampleValues& v, Character& r)
{
    fill(v, r.basic);
    // A braced list of pointers visits a run of ints in a fixed order. It needs one element type,
    // so a field that is not an int32_t fails to compile here.
    for (int32_t* f : {&r.ghostHpValue, &r.ghostHpCount, &r.ghostMoneyValue, &r.ghostMoneyCount})
        v(*f);
    v(r.attacks);
    // The sequence follows the record, not the names: speedC comes ahead of hp, and wanderRadius
    // stands between speedA and speedB. Sorting it would put the expected values out of step with
    // the bytes.
    for (int32_t* f : {&r.sightRange,  &r.targetPriority, &r.bodyKind,       &r.blockBlowRate,
                       &r.blockEffect, &r.blockFistRate,  &r.blockMeleeRate, &r.blockRangeRate,
                       &r.knockEffect, &r.deadEffect,     &r.resistance1,    &r.speedC,
                       &r.hp,          &r.hitEffect,      &r.resistance2,    &r.maxHp,
                       &r.speedA,      &r.wanderRadius,   &r.speedB,         &r.shadowModel})
        v(*f);
    v(r.subCharacters);
    v(r.resistance4);
    v(r.customValue);
    v(r.weapons);
}

// Also used for the kinds that hold a zone, such as Door and WorldSwitcher, so a change here moves
// their expected values too.
inline void fill(SampleValues& v, TriggerZone& r)
{
    fill(v, r.basic);
    v(r.zoneValue);
    v(r.linkedObject);
}

inline void fill(SampleValues& v, LightSource& r)
{
    fill(v, r.basic);
    v(r.pitchSteps);
    v(r.yawSteps);
}

template <typename Record, typename Fill>
RecordSample make(const std::string& kind, const std::string& label, Fill fillRest)
{
    // Each sample gets a new counter. Values are therefore unique within a sample but come back in
    // the next one.
    SampleValues v;
    Record record;
    // The filler has to visit every field. One left out keeps what default construction gave it,
    // and its missing entry moves all later expected values up against the reader's output.
    fillRest(v, record);
    return {kind, label, write(record), v.values};
}

}  // namespace samples

// Every record kind, and a few that show the format's corners: strings of length 0, empty lists.
inline std::vector<RecordSample> recordSamples()
{
    using namespace samples;
    std::vector<RecordSample> all;
    // fill is overloaded, so its bare name cannot be deduced as Fill; the lambda picks the
    // overload through its parameter type.
    all.push_back(make<Header>("header", "", [](SampleValues& v, Header& r) { fill(v, r); }));
    all.push_back(make<Header>("header", "no name", [](SampleValues& v, Header& r) {
        v(r.type);
        v(r.id);
        v.none(r.name);
    }));
    all.push_back(make<Basic>("basic", "", [](SampleValues& v, Basic& r) { fill(v, r); }));
    // Listed by hand because fill() would give a name and a graph with values. The order has to be
    // kept in step with fill() for Basic.
    all.push_back(make<Basic>("basic", "no name, no graph", [](SampleValues& v, Basic& r) {
        v(r.header.type);
        v(r.header.id);
        v.none(r.header.name);
        v(r.animatorRes);
        // Count 0 adds no entry and uses no number, so the value of collisionResponse directly
        // follows that of animatorRes.
        v(r.graph, 0);
        v(r.collisionResponse);
        v(r.flags);
        v(r.meshRes);
        v(r.speed);
        v(r.position);
        v(r.pushLevel);
        v(r.radius);
        v(r.questFrom);
        v(r.questTo);
        v(r.questIndex);
        v(r.hideEffect);
        v(r.rotation);
        v(r.scale);
        v(r.orientedBox);
        v(r.cullDistance);
    }));
    all.push_back(
        make<Character>("character", "", [](SampleValues& v, Character& r) { fill(v, r); }));
    all.push_back(make<MainCharacter>("main_character", "", [](SampleValues& v, MainCharacter& r) {
        fill(v, r.character);
        for (int32_t* f : {&r.speedF, &r.speedE, &r.speedG, &r.speedD, &r.speedH})
            v(*f);
    }));
    all.push_back(make<Bomb>("bomb", "", [](SampleValues& v, Bomb& r) {
        fill(v, r.character);
        v(r.reachRadius);
    }));
    all.push_back(make<Treasure>("treasure", "", [](SampleValues& v, Treasure& r) {
        fill(v, r.character);
        for (int32_t* f : {&r.rewardItem, &r.facesHero, &r.talkButton, &r.interactionRadius,
                           &r.openFlag, &r.keyItem, &r.talkText})
            v(*f);
    }));
    all.push_back(make<IceDemonPure>("ice_demon", "", [](SampleValues& v, IceDemonPure& r) {
        fill(v, r.character);
        v(r.watchedLight);
        v(r.iceWalls);
        v(r.lightSources);
        v(r.mirrors);
    }));
    all.push_back(make<FinalBossPure>("final_boss", "", [](SampleValues& v, FinalBossPure& r) {
        fill(v, r.character);
        v(r.teleportPoints);
    }));
    all.push_back(
        make<TriggerZone>("trigger_zone", "", [](SampleValues& v, TriggerZone& r) { fill(v, r); }));
    all.push_back(make<CameraTriggerZone>("camera_trigger_zone", "",
                                          [](SampleValues& v, CameraTriggerZone& r) {
                                              fill(v, r.zone);
                                              v(r.cameraName);
                                              v(r.cameraId);
                                          }));
    // The null stands in the middle of the record here: the value of cameraId after it shows
    // whether the reader went past the empty string by the right amount.
    all.push_back(make<CameraTriggerZone>("camera_trigger_zone", "no camera name",
                                          [](SampleValues& v, CameraTriggerZone& r) {
                                              fill(v, r.zone);
                                              v.none(r.cameraName);
                                              v(r.cameraId);
                                          }));
    all.push_back(make<WorldSwitcher>("world_switcher", "", [](SampleValues& v, WorldSwitcher& r) {
        fill(v, r.zone);
        v(r.worldA);
        v(r.worldB);
    }));
    all.push_back(make<RespawnPoint>("respawn_point", "", [](SampleValues& v, RespawnPoint& r) {
        fill(v, r.basic);
        v(r.valueB);
        v(r.patrol);
        for (int32_t* f : {&r.remainingSpawns, &r.valueC, &r.valueA, &r.metatype})
            v(*f);
    }));
    all.push_back(make<JumpArea>("jump_area", "", [](SampleValues& v, JumpArea& r) {
        fill(v, r.basic);
        v(r.mode);
        v(r.firstElevator);
        v(r.secondElevator);
    }));
    all.push_back(make<DeadArea>("dead_area", "", [](SampleValues& v, DeadArea& r) {
        fill(v, r.basic);
        v(r.killsHero);
    }));
    // limitMax comes before limitMin in the expected values, against the usual order of a range.
    all.push_back(make<Box>("box", "", [](SampleValues& v, Box& r) {
        fill(v, r.basic);
        for (int32_t* f : {&r.limitMax, &r.limitMin, &r.xRail, &r.zRail})
            v(*f);
    }));
    all.push_back(
        make<LightSource>("light_source", "", [](SampleValues& v, LightSource& r) { fill(v, r); }));
    all.push_back(make<Mirror>("mirror", "", [](SampleValues& v, Mirror& r) {
        fill(v, r.light);
        v(r.narrowTilt);
    }));
    all.push_back(make<Elevator>("elevator", "", [](SampleValues& v, Elevator& r) {
        fill(v, r.basic);
        v(r.initialFloor);
        v(r.floorOffsets);
        v(r.speed);
    }));
    all.push_back(make<Door>("door", "", [](SampleValues& v, Door& r) {
        fill(v, r.zone);
        v(r.keptA);
        v(r.keptB);
    }));
    all.push_back(make<TransportMC>("transport", "", [](SampleValues& v, TransportMC& r) {
        fill(v, r.zone);
        v(r.chapter);
        v(r.objectId);
        v(r.worldId);
    }));
    all.push_back(make<IronChain>("iron_chain", "", [](SampleValues& v, IronChain& r) {
        fill(v, r.basic);
        for (int32_t* f : {&r.secondSize, &r.texture, &r.firstSize, &r.secondSpeed})
            v(*f);
    }));
    // Takes the same numbers as the iron chain, four ints after a Basic, so the expected values of
    // both samples are equal and only the kind tells them apart.
    all.push_back(make<LightingChain>("lighting_chain", "", [](SampleValues& v, LightingChain& r) {
        fill(v, r.basic);
        for (int32_t* f : {&r.secondSize, &r.texture, &r.firstSize, &r.segments})
            v(*f);
    }));
    all.push_back(make<Weapon>("weapon", "", [](SampleValues& v, Weapon& r) {
        fill(v, r.basic);
        v(r.damageBonus);
        v(r.nodeIndex);
    }));
    all.push_back(make<Attack>("attack", "", [](SampleValues& v, Attack& r) {
        fill(v, r.header);
        for (int32_t* f : {&r.kind, &r.fistHitChance, &r.meleeHitChance, &r.rangeHitChance,
                           &r.blowPower, &r.damage, &r.coneAngle, &r.angleOffset, &r.reach,
                           &r.projectileMetatype, &r.slowMotionOnKill, &r.effectFlags})
            v(*f);
    }));
    all.push_back(make<Item>("item", "", [](SampleValues& v, Item& r) {
        fill(v, r.header);
        // Taken by reference so that the numbers land in the record. r.values is the record's own
        // data, while v.values holds the expected text.
        for (int32_t& value : r.values)
            v(value);
    }));
    all.push_back(make<Quest>("quest", "", [](SampleValues& v, Quest& r) {
        fill(v, r.header);
        v(r.moneyReward);
        v(r.itemReward);
        v(r.giverNpc);
        v(r.giverPosition);
        v(r.descriptionText);
        v(r.finishText);
        v(r.mainQuest);
        v(r.conditions);
        for (int32_t* f : {&r.nameText, &r.prerequisiteCondition, &r.prerequisiteQuest, &r.visible,
                           &r.timeLimit})
            v(*f);
    }));
    all.push_back(
        make<QuestCondition>("quest_condition", "", [](SampleValues& v, QuestCondition& r) {
            fill(v, r.header);
            v(r.npc);
            v(r.gps);
            for (int32_t* f : {&r.value, &r.doneText, &r.group, &r.requiredCount, &r.showGps})
                v(*f);
        }));
    // Unlike the other large records this one has no header filled first: the expected values
    // begin with the reserved ints.
    all.push_back(make<WorldDescriptor>("world", "", [](SampleValues& v, WorldDescriptor& r) {
        for (int32_t& value : r.reserved)
            v(value);
        v(r.environmentMap);
        v(r.cameraAnimations);
        v(r.cameraFar);
        v(r.cameraNear);
        v(r.cameraTracks);
        for (int32_t* f : {&r.tag, &r.fogAlpha, &r.fogBlue, &r.fogDensity, &r.fogRangeSecond,
                           &r.fogGreen, &r.fogRed, &r.fogRangeFirst})
            v(*f);
        v(r.objectLists);
        v(r.maps);
        v(r.fog);
        v(r.reserved2);
        v(r.floors);
        v(r.cameraFloors);
        for (int32_t* f : {&r.clearAlpha, &r.clearBlue, &r.clearGreen, &r.clearRed, &r.skyBox})
            v(*f);
    }));
    // objectLists and maps are empty side by side, and so are floors and cameraFloors, which
    // checks that a reader steps over two empty lists in a row and still finds the field behind
    // them.
    all.push_back(
        make<WorldDescriptor>("world", "empty lists", [](SampleValues& v, WorldDescriptor& r) {
            for (int32_t& value : r.reserved)
                v(value);
            v(r.environmentMap);
            v(r.cameraAnimations, 0);
            v(r.cameraFar);
            v(r.cameraNear);
            v(r.cameraTracks, 0);
            for (int32_t* f : {&r.tag, &r.fogAlpha, &r.fogBlue, &r.fogDensity, &r.fogRangeSecond,
                               &r.fogGreen, &r.fogRed, &r.fogRangeFirst})
                v(*f);
            v(r.objectLists, 0);
            v(r.maps, 0);
            v(r.fog);
            v(r.reserved2);
            v(r.floors, 0);
            v(r.cameraFloors, 0);
            for (int32_t* f : {&r.clearAlpha, &r.clearBlue, &r.clearGreen, &r.clearRed, &r.skyBox})
                v(*f);
        }));
    all.push_back(make<Node>("node", "", [](SampleValues& v, Node& r) {
        v(r.worldId);
        v(r.neighbours);
    }));
    // The record ends with the empty list, so the expected values stop at worldId.
    all.push_back(make<Node>("node", "no neighbours", [](SampleValues& v, Node& r) {
        v(r.worldId);
        v(r.neighbours, 0);
    }));
    return all;
}

}  // namespace gameplaytest
