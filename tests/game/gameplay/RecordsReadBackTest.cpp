// Every record kind the kit writes, read back by the game's record readers (Structs), gives the
// values the independent reader (read_gamedata.py) gives, in the same order: strings of length
// 0 as no string, the scale and the fog and clear colours in file order, entries whose record
// does not fit their size as nothing, and entries with bytes over as the record read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "databuild/GameRecords.h"
#include "databuild/Level.h"
#include "devtools/databuild/KitSupport.h"
#include "game/testsupport/LevelFixture.h"
#include "game/testsupport/RecordSamples.h"
#include "gameplay/Structs.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "testsupport/TempDir.h"

namespace {

using namespace databuild;
using gameplaytest::jsonValues;
using gameplaytest::readGameData;

// The values of a record as read_gamedata.py prints them.
struct Values {
    // Each value is kept as text, which lets numbers, strings and missing strings go into one flat
    // list that compares directly with the one jsonValues makes of the Python reader's output.
    void i(int value) { out.push_back(std::to_string(value)); }
    void s(const Structs::OwnedString& text)
    {
        // A missing string becomes the bare word null, the same text a JSON null has in the other
        // list.
        out.push_back(text.Get() ? kitsupport::json(text.Get()) : "null");
    }
    // Writes the elements without their count. Two neighbouring lists {1}, {2} therefore look the
    // same as {1, 2}, {}, and a caller that wants the count compared must write it itself.
    void l(const Structs::IntList& list)
    {
        for (int k = 0; k < list.Count(); ++k)
            i(list.Values()[k]);
    }
    void v(const Structs::SVector3& vector)
    {
        i(vector.x);
        i(vector.y);
        i(vector.z);
    }
    std::vector<std::string> out;
};

// The put overloads flatten a record from its base part outwards. Values are matched by place and
// carry no field names, so the order of these lines must be the order in which the Python reader
// prints them.
void put(Values& o, const Structs::GameObjectHeader& r)
{
    o.i(r.type);
    o.i(r.id);
    o.s(r.name);
}

void put(Values& o, const Structs::GameObjectBasic& r)
{
    // The cast selects the overload for the base part; without it the call would come back to this
    // same function without end.
    put(o, static_cast<const Structs::GameObjectHeader&>(r));
    o.i(r.animatorResId);
    o.l(r.graph);
    o.i(r.collisionResponse);
    o.i(r.flags);
    o.i(r.meshResId);
    o.i(r.speed);
    o.v(r.position);
    // Plain integers in a row are written through a loop over a list, whose elements are visited
    // in the order written, so the braces hold the output order.
    for (int value : {r.pushLevel, r.radius, r.questFrom, r.questTo, r.questIndex, r.hideEffectId})
        o.i(value);
    o.v(r.rotation);
    o.v(r.scale);
    o.i(r.drawObb);
    o.i(r.cullDistance);
}

// The lists break the integers into groups because each must appear at its own place. A swap of
// two fields shows up only where a sample gives them different values.
void put(Values& o, const Structs::Character& r)
{
    put(o, static_cast<const Structs::GameObjectBasic&>(r));
    for (int value : {r.ghostHpValue, r.ghostHpCount, r.ghostMoneyValue, r.ghostMoneyCount})
        o.i(value);
    o.l(r.attacks);
    for (int value : {r.sightRange,  r.targetPriority, r.bodyKind,       r.blockBlowRate,
                      r.blockEffect, r.blockFistRate,  r.blockMeleeRate, r.blockRangeRate,
                      r.knockEffect, r.deadEffect,     r.resistance1,    r.speedC,
                      r.hp,          r.hitEffect,      r.resistance2,    r.maxHp,
                      r.speedA,      r.wanderRadius,   r.speedB,         r.shadowModel})
        o.i(value);
    o.l(r.subCharacters);
    o.i(r.resistance4);
    o.i(r.customValue);
    o.l(r.weapons);
}

// Has its own overload because several kinds below build on it: the camera zone, the world
// switcher, the door and the transport.
void put(Values& o, const Structs::TriggerZone& r)
{
    put(o, static_cast<const Structs::GameObjectBasic&>(r));
    o.i(r.zoneValue);
    o.i(r.linkedObjectId);
}

// Shared by the light source itself and by the mirror, which adds one value behind it.
void put(Values& o, const Structs::LightSource& r)
{
    put(o, static_cast<const Structs::GameObjectBasic&>(r));
    o.i(r.pitchSteps);
    o.i(r.yawSteps);
}

// Reads one record of `size` bytes from the stream's position; its values when it fits.
using Reading = std::function<bool(DataStream&, int, Values&)>;

// Turns a record type and a function that writes it into one Reading, so that records of unrelated
// types can sit in the same map. Record is named by the caller and Put is deduced from the lambda.
template <typename Record, typename Put> Reading reading(Put putRest)
{
    // The writer is captured by copy, because the returned function outlives this call.
    return [putRest](DataStream& stream, int size, Values& o) {
        // A new record for each call, so nothing from an earlier read can stand in for a field
        // this one left unset.
        Record record;
        // On a record that does not fit, the values stay untouched and only false goes back; the
        // callers count on nothing having been written.
        if (!record.Read(stream, size))
            return false;
        putRest(o, record);
        return true;
    };
}

// The readers by the Python reader's kind names.
const std::map<std::string, Reading>& readings()
{
    // Built on the first call and kept, so references and iterators into it stay valid between
    // calls. The keys must match the kind names the Python reader takes and prints.
    // EveryRecordKind fails for a key that has no sample.
    static const std::map<std::string, Reading> all = {
        {"header", reading<Structs::GameObjectHeader>(
                       [](Values& o, const Structs::GameObjectHeader& r) { put(o, r); })},
        {"basic", reading<Structs::GameObjectBasic>(
                      [](Values& o, const Structs::GameObjectBasic& r) { put(o, r); })},
        {"character",
         reading<Structs::Character>([](Values& o, const Structs::Character& r) { put(o, r); })},
        {"main_character",
         reading<Structs::MainCharacter>([](Values& o, const Structs::MainCharacter& r) {
             // The part shared with Character goes through its overload and only the kind's own
             // tail is written here. The same pattern holds for the kinds below that have no
             // overload of their own.
             put(o, static_cast<const Structs::Character&>(r));
             for (int value : {r.speedF, r.speedE, r.speedG, r.speedD, r.speedH})
                 o.i(value);
         })},
        {"bomb", reading<Structs::Bomb>([](Values& o, const Structs::Bomb& r) {
             put(o, static_cast<const Structs::Character&>(r));
             o.i(r.reachRadius);
         })},
        {"treasure", reading<Structs::Treasure>([](Values& o, const Structs::Treasure& r) {
             put(o, static_cast<const Structs::Character&>(r));
             for (int value : {r.rewardItem, r.facesHero, r.usesTalkButton, r.interactionRadius,
                               r.openFlag, r.keyItem, r.talkText})
                 o.i(value);
         })},
        {"ice_demon", reading<Structs::IceDemonPure>([](Values& o, const Structs::IceDemonPure& r) {
             put(o, static_cast<const Structs::Character&>(r));
             // One integer and then three lists side by side. Since no counts are written, only
             // their joined elements are compared, in this order.
             o.i(r.watchedLightId);
             o.l(r.iceWalls);
             o.l(r.lightSources);
             o.l(r.mirrors);
         })},
        {"final_boss",
         reading<Structs::FinalBossPure>([](Values& o, const Structs::FinalBossPure& r) {
             put(o, static_cast<const Structs::Character&>(r));
             o.l(r.teleportPoints);
         })},
        {"trigger_zone", reading<Structs::TriggerZone>(
                             [](Values& o, const Structs::TriggerZone& r) { put(o, r); })},
        {"camera_trigger_zone",
         reading<Structs::CameraTriggerZone>([](Values& o, const Structs::CameraTriggerZone& r) {
             put(o, static_cast<const Structs::TriggerZone&>(r));
             o.s(r.cameraName);
             o.i(r.cameraId);
         })},
        {"world_switcher",
         reading<Structs::WorldSwitcher>([](Values& o, const Structs::WorldSwitcher& r) {
             put(o, static_cast<const Structs::TriggerZone&>(r));
             o.i(r.worldA);
             o.i(r.worldB);
         })},
        {"respawn_point",
         reading<Structs::RespawnPoint>([](Values& o, const Structs::RespawnPoint& r) {
             put(o, static_cast<const Structs::GameObjectBasic&>(r));
             o.i(r.valueB);
             // The patrol list lies between the integers, not at the end, so a wrong element count
             // shifts all that follows it.
             o.l(r.patrol);
             for (int value : {r.remainingSpawns, r.valueC, r.valueA, r.spawnMetatype})
                 o.i(value);
         })},
        {"jump_area", reading<Structs::JumpArea>([](Values& o, const Structs::JumpArea& r) {
             put(o, static_cast<const Structs::GameObjectBasic&>(r));
             for (int value : {r.jumpMode, r.firstElevatorId, r.secondElevatorId})
                 o.i(value);
         })},
        {"dead_area", reading<Structs::DeadArea>([](Values& o, const Structs::DeadArea& r) {
             put(o, static_cast<const Structs::GameObjectBasic&>(r));
             o.i(r.killsHero);
         })},
        {"box", reading<Structs::Box>([](Values& o, const Structs::Box& r) {
             put(o, static_cast<const Structs::GameObjectBasic&>(r));
             for (int value : {r.limitMax, r.limitMin, r.xRail, r.zRail})
                 o.i(value);
         })},
        {"light_source", reading<Structs::LightSource>(
                             [](Values& o, const Structs::LightSource& r) { put(o, r); })},
        {"mirror", reading<Structs::Mirror>([](Values& o, const Structs::Mirror& r) {
             // The chain has three steps: this cast writes the light source, which in turn writes
             // the basic part and, through that, the header.
             put(o, static_cast<const Structs::LightSource&>(r));
             o.i(r.narrowTilt);
         })},
        {"elevator", reading<Structs::Elevator>([](Values& o, const Structs::Elevator& r) {
             put(o, static_cast<const Structs::GameObjectBasic&>(r));
             o.i(r.initialFloor);
             o.l(r.floorOffsets);
             o.i(r.elevatorSpeed);
         })},
        {"door", reading<Structs::Door>([](Values& o, const Structs::Door& r) {
             put(o, static_cast<const Structs::TriggerZone&>(r));
             o.i(r.doorValue1);
             o.i(r.doorValue2);
         })},
        {"transport", reading<Structs::TransportMC>([](Values& o, const Structs::TransportMC& r) {
             put(o, static_cast<const Structs::TriggerZone&>(r));
             for (int value : {r.chapter, r.objectId, r.worldId})
                 o.i(value);
         })},
        {"iron_chain", reading<Structs::IronChain>([](Values& o, const Structs::IronChain& r) {
             put(o, static_cast<const Structs::GameObjectBasic&>(r));
             for (int value : {r.secondChainSize, r.chainTexture, r.firstChainSize, r.secondSpeed})
                 o.i(value);
         })},
        {"lighting_chain",
         reading<Structs::LightingChain>([](Values& o, const Structs::LightingChain& r) {
             put(o, static_cast<const Structs::GameObjectBasic&>(r));
             for (int value : {r.secondChainSize, r.chainTexture, r.firstChainSize, r.segmentCount})
                 o.i(value);
         })},
        {"weapon", reading<Structs::Weapon>([](Values& o, const Structs::Weapon& r) {
             put(o, static_cast<const Structs::GameObjectBasic&>(r));
             o.i(r.damageBonus);
             o.i(r.weaponNode);
         })},
        {"attack", reading<Structs::Attack>([](Values& o, const Structs::Attack& r) {
             // Attacks, items, quests and quest conditions start from the bare header, without the
             // position, mesh and other fields of the basic part.
             put(o, static_cast<const Structs::GameObjectHeader&>(r));
             for (int value : {r.kind, r.fistHitChance, r.meleeHitChance, r.rangeHitChance,
                               r.blowPower, r.damage, r.coneAngle, r.angleOffset, r.reach,
                               r.projectileMetatype, r.slowMotionOnKill, r.effectFlags})
                 o.i(value);
         })},
        {"item", reading<Structs::Item>([](Values& o, const Structs::Item& r) {
             put(o, static_cast<const Structs::GameObjectHeader&>(r));
             // Runs over the whole array, so the number of values written follows its declared
             // size.
             for (int value : r.values)
                 o.i(value);
         })},
        {"quest", reading<Structs::Quest>([](Values& o, const Structs::Quest& r) {
             put(o, static_cast<const Structs::GameObjectHeader&>(r));
             o.i(r.moneyReward);
             o.i(r.itemReward);
             o.i(r.giverNpc);
             // A vector adds three entries, x, y and z, in the middle of the integers.
             o.v(r.giverPosition);
             o.i(r.descriptionText);
             o.i(r.finishText);
             o.i(r.mainQuest);
             o.l(r.conditions);
             for (int value : {r.nameText, r.prerequisiteCondition, r.prerequisiteQuest, r.visible,
                               r.timeLimit})
                 o.i(value);
         })},
        {"quest_condition",
         reading<Structs::QuestCondition>([](Values& o, const Structs::QuestCondition& r) {
             put(o, static_cast<const Structs::GameObjectHeader&>(r));
             o.i(r.npc);
             o.v(r.gpsPosition);
             for (int value : {r.value, r.doneText, r.group, r.requiredCount, r.showGps})
                 o.i(value);
         })},
        {"world",
         reading<Structs::WorldDescriptor>([](Values& o, const Structs::WorldDescriptor& r) {
             // The world descriptor has no header in front: it starts straight away with its
             // reserved values, which are compared too although they carry no meaning here.
             for (int value : r.reserved)
                 o.i(value);
             o.i(r.environmentMap);
             o.l(r.cameraAnimations);
             o.i(r.cameraFar);
             o.i(r.cameraNear);
             o.l(r.cameraTracks);
             // The fog values are not in red, green, blue order, and the two ends of the range
             // stand apart. Sorting them into a tidier order would break the match.
             for (int value : {r.tag, r.fogAlpha, r.fogBlue, r.fogDensity, r.fogRangeSecond,
                               r.fogGreen, r.fogRed, r.fogRangeFirst})
                 o.i(value);
             o.l(r.objectLists);
             o.l(r.maps);
             o.i(r.fog);
             o.i(r.reserved2);
             o.l(r.floors);
             o.l(r.cameraFloors);
             // The clear colour runs alpha, blue, green, red, followed by the sky box.
             for (int value : {r.clearAlpha, r.clearBlue, r.clearGreen, r.clearRed, r.skyBox})
                 o.i(value);
         })},
        {"node", reading<Structs::Node>([](Values& o, const Structs::Node& r) {
             // A node has no header either, just its world and its neighbours, which may be none.
             o.i(r.worldId);
             o.l(r.neighbours);
         })},
    };
    return all;
}

// A little-endian stream over bytes (lent, not copied).
struct Bytes {
    // Members are initialised in the order they are declared, whatever order is written here. The
    // bytes must therefore stay declared ahead of the buffer that points into them, and the buffer
    // ahead of the stream. For the same reason a copy of this object would read through the array
    // of the original.
    explicit Bytes(std::vector<uint8_t> bytes_)
        : bytes(std::move(bytes_)),
          buffer(0, static_cast<int>(bytes.size()), bytes.empty() ? nullptr : bytes.data()),
          stream(buffer, DataStream::ENDIAN_LITTLE)
    {
    }
    std::vector<uint8_t> bytes;
    BufferStream buffer;
    DataStream stream;
};

// Holds the two steps shared by the tests: putting bytes into a file for the Python reader, and
// walking its output beside the game's readers.
class RecordsReadBack : public ::testing::Test {
protected:
    std::string file(const std::vector<uint8_t>& bytes)
    {
        // The counter gives each call a new name, f1.bin, f2.bin and so on, so one test can hand
        // over several files without overwriting an earlier one.
        return dir.write("f" + std::to_string(++files) + ".bin", kitsupport::bytesOf(bytes));
    }

    // Walks the reader's JSON of an object list or metatype table beside the game's readers:
    // each entry's record as Structs reads it at its place, with its size.
    void compareEntries(const std::vector<uint8_t>& resource, const std::string& kind,
                        const std::string& options = "")
    {
        // The output comes as one flat list: the entry count, then for each entry its place, size,
        // type and kind, the record's values, the number of unused bytes and the problem. The
        // takes below must follow exactly this order.
        const std::vector<std::string> json =
            jsonValues(readGameData(kind, file(resource), options));
        Bytes in(resource);
        size_t next = 0;
        // Past the end it gives a marker instead of reading out of range, so a list that is too
        // short shows up as a failed comparison.
        auto take = [&]() { return next < json.size() ? json[next++] : std::string("<none>"); };
        const int count = std::stoi(take());
        // The loop also ends when the list runs out, without a failure of its own. That is why the
        // callers compare checked with the number of records they expect.
        for (int index = 0; index < count && next < json.size(); ++index) {
            SCOPED_TRACE("entry " + std::to_string(index));
            const int at = std::stoi(take());
            const int size = std::stoi(take());
            take();  // type
            std::string entryKind = take();
            // The record starts four bytes after the entry's place. Seeking afresh for each entry
            // means that a reader that stopped early or late cannot shift the next one.
            in.stream.Seek(at + 4, 0);
            // The Python reader knows no record for this entry, so the game's readers are not
            // asked. Three values are still taken to reach the next entry.
            if (entryKind == "null") {
                EXPECT_EQ(take(), "null");  // no record
                EXPECT_EQ(take(), "null");  // nothing unused
                take();                     // the problem
                continue;
            }
            // Strings keep their JSON quotes in the list, while the keys of readings() have none,
            // so the first and last characters are cut off.
            entryKind = entryKind.substr(1, entryKind.size() - 2);
            const auto reading = readings().find(entryKind);
            ASSERT_NE(reading, readings().end()) << entryKind;
            Values game;
            const bool fits = reading->second(in.stream, size, game);
            // Holds for a failed read as well: a reader may stop early but must not go beyond the
            // bytes of its entry.
            EXPECT_LE(in.stream.Tell(), at + 4 + size) << "read past its entry";
            // When the game finds that the record does not fit, the Python reader must have built
            // nothing either: null for the record and null for the unused bytes, then the problem,
            // whose text is not compared.
            if (!fits) {
                EXPECT_EQ(take(), "null") << "the reader built a record the game did not";
                EXPECT_EQ(take(), "null");
                take();
                continue;
            }
            // The number of values taken is the number the game wrote. If the other reader printed
            // more or fewer, the two checks after the loop meet the wrong values and fail.
            for (const std::string& value : game.out)
                EXPECT_EQ(take(), value);
            // With an entry at 100 of size 40 the record may fill bytes 104 to 144; a stream that
            // stopped at 139 leaves 5 unused.
            EXPECT_EQ(take(), std::to_string(at + 4 + size - in.stream.Tell())) << "unused";
            EXPECT_EQ(take(), "null") << "problem";
            // Counts only records that both readers built and whose values were compared, not the
            // entries skipped above.
            ++checked;
        }
    }

    testsupport::TempDir dir;
    int files = 0;
    int checked = 0;
};

// Three lists must agree for each sample: what the game reads, what the Python reader prints, and
// the values stored with the sample. The third catches a mistake that both readers might share.
TEST_F(RecordsReadBack, EveryRecordKind)
{
    std::vector<std::string> kinds;
    for (const gameplaytest::RecordSample& sample : gameplaytest::recordSamples()) {
        SCOPED_TRACE(sample.kind + " " + sample.label);
        kinds.push_back(sample.kind);
        const auto reading = readings().find(sample.kind);
        ASSERT_NE(reading, readings().end());
        Bytes in(sample.bytes);
        Values game;
        ASSERT_TRUE(reading->second(in.stream, static_cast<int>(sample.bytes.size()), game));
        // The size passed is the exact length of the sample, so a reader that stops short has
        // missed a field even if its values look right.
        EXPECT_EQ(in.stream.Tell(), static_cast<int>(sample.bytes.size()));
        const std::vector<std::string> python =
            jsonValues(readGameData("record " + sample.kind, file(sample.bytes)));
        EXPECT_EQ(game.out, python);
        EXPECT_EQ(game.out, sample.values);
    }
    // Every reader was asked.
    for (const auto& reading : readings())
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), reading.first), kinds.end())
            << reading.first;
}

// Tries every length from 0 to one byte less than the whole; a record of 100 bytes gives 100 cuts.
// Both readers must refuse each of them.
TEST_F(RecordsReadBack, RecordsCutShortFitNeitherReader)
{
    for (const gameplaytest::RecordSample& sample : gameplaytest::recordSamples()) {
        SCOPED_TRACE(sample.kind + " " + sample.label);
        const Reading& reading = readings().at(sample.kind);
        const std::vector<std::string> prefixes = [&] {
            // The reader's verdict on every prefix, from one run over an object list holding the
            // record cut at each length in turn.
            records::EntryList list;
            // Entry k holds the first k bytes, so the index of an entry is also its length, and
            // entry 0 is empty.
            for (size_t cut = 0; cut < sample.bytes.size(); ++cut)
                list.entries.push_back(records::Entry::raw(
                    std::vector<uint8_t>(sample.bytes.begin(), sample.bytes.begin() + cut)));
            std::vector<std::string> verdicts;
            // Builds a text such as kinds=0:box,1:box,2:box, which tells the reader the kind of
            // each entry by its index.
            std::string option = "kinds=";
            for (size_t k = 0; k < list.entries.size(); ++k)
                option += (k ? "," : "") + std::to_string(k) + ":" + sample.kind;
            const std::string json =
                readGameData("objectlist", file(records::writeObjectList(list)),
                             list.entries.empty() ? "" : option);
            // The key with its quotes and colon is 10 characters long, so at + 10 is the first
            // character of its value. A null there means that the record fitted. The step of one
            // at the end of each round keeps the search from finding the same key again.
            for (size_t at = 0; (at = json.find("\"problem\":", at)) != std::string::npos; ++at)
                verdicts.push_back(json.compare(at + 10, 4, "null") == 0 ? "fits" : "short");
            return verdicts;
        }();
        // One verdict for each cut, or the indexing below would run past the list or pair a
        // verdict with the wrong length.
        ASSERT_EQ(prefixes.size(), sample.bytes.size());
        for (size_t cut = 0; cut < sample.bytes.size(); ++cut) {
            // The stream holds the whole record and only the size is cut. The missing bytes are
            // really there to be read, so a reader that ignores its size is caught, by a false
            // success or by its end position.
            Bytes in(sample.bytes);
            Values game;
            const bool fits = reading(in.stream, static_cast<int>(cut), game);
            EXPECT_FALSE(fits) << "cut at " << cut;
            EXPECT_EQ(prefixes[cut], "short") << "cut at " << cut;
            EXPECT_LE(in.stream.Tell(), static_cast<int>(cut));
        }
    }
}

// Runs the test level's two object lists and its metatype table through the comparison. The
// counter adds up over the three calls, giving 419 in all.
TEST_F(RecordsReadBack, TheLevelsEntries)
{
    const Level level = testLevel();
    compareEntries(records::writeObjectList(level.listA), "objectlist");
    compareEntries(records::writeObjectList(level.listB), "objectlist");
    compareEntries(records::writeMetatypeTable(level.metatypes), "metatypes");
    // Eight built, the short entry and the type-6 one not; two in B; 409 metatypes.
    EXPECT_EQ(checked, 8 + 2 + 409);
}

// Damaged entries stand between good ones, so the test also shows that neither kind of damage
// disturbs its neighbours.
TEST_F(RecordsReadBack, EntriesWithBytesOverOrMissing)
{
    records::Box box;
    box.basic.header = {12, 3, "Box"};
    box.basic.flags = 0x4000;
    records::Basic start;
    start.header = {1, 1, "Start"};
    std::vector<uint8_t> over = records::write(box);
    // The box is still read whole and the five added bytes are reported as unused.
    over.insert(over.end(), {1, 2, 3, 4, 5});
    std::vector<uint8_t> missing = records::write(box);
    // Two bytes short at the end, so the last field no longer fits and both readers must give no
    // record.
    missing.resize(missing.size() - 2);
    records::EntryList list;
    list.entries = {start, records::Entry::raw(over), start, records::Entry::raw(missing), start};
    compareEntries(records::writeObjectList(list), "objectlist");
    // The three start entries and the box with bytes over; the shortened box is not counted.
    EXPECT_EQ(checked, 4);
}

// For three of the entries the kind is handed to the reader from outside, by index. The fourth,
// the item, is left out of the option, so its kind has to come from the table itself.
TEST_F(RecordsReadBack, MetatypeKindsTheTableDoesNotSay)
{
    records::Attack attack;
    attack.header = {0, -1, "Slash"};
    attack.damage = 12;
    records::Quest quest;
    quest.header = {0, 0, "Quest_1"};
    quest.conditions = {2};
    records::QuestCondition condition;
    condition.header = {0, 1, ""};
    records::Item item;
    item.header = {31, 5, "Potion_small"};
    // Sets one value far into the array, so a reader that stops early or slips by one place is
    // noticed.
    item.values[22] = 7;
    records::EntryList table;
    table.entries = {attack, quest, condition, item};
    compareEntries(records::writeMetatypeTable(table), "metatypes",
                   "kinds=0:attack,1:quest,2:quest_condition");
    EXPECT_EQ(checked, 4);
}

// Covers the resources that are not entry lists. Each has its count in a different place, so the
// test writes it into the values by hand where the Python reader prints it.
TEST_F(RecordsReadBack, WorldListRoomMapAndQuestList)
{
    const Level level = testLevel();
    // The world list's descriptors one after the other, ahead of the count.
    const std::vector<uint8_t> worlds = records::writeWorldList(level.worlds);
    const std::vector<std::string> python = jsonValues(readGameData("worldlist", file(worlds)));
    Bytes in(worlds);
    Values game;
    // The Python reader prints the count first although it stands last in the file, so it is taken
    // from the level before any descriptor is read.
    game.i(static_cast<int>(level.worlds.worlds.size()));
    // Each descriptor may use the bytes up to the count, which takes the last 4. If two
    // descriptors of 300 bytes make a file of 604, the first gets 600 and the second 300.
    for (size_t k = 0; k < level.worlds.worlds.size(); ++k)
        ASSERT_TRUE(readings().at("world")(
            in.stream, static_cast<int>(worlds.size()) - 4 - in.stream.Tell(), game));
    // The descriptors must end exactly where the count begins, with no gap and no overlap.
    EXPECT_EQ(in.stream.Tell(), static_cast<int>(worlds.size()) - 4);
    EXPECT_EQ(game.out, python);

    records::RoomMap rooms;
    // Covers a node with two neighbours, one with none, and one with a negative neighbour id that
    // must pass through unchanged.
    rooms.nodes = {records::Node{0, {1, 2}}, records::Node{1, {}}, records::Node{2, {-1, 30}}};
    const std::vector<uint8_t> map = records::writeRoomMap(rooms);
    Bytes inMap(map);
    Values gameMap;
    // Here the count stands ahead of the nodes and must be read first, since it also moves the
    // stream to the first node.
    gameMap.i(inMap.stream.ReadInt());
    // The nodes carry no size of their own, so the end of the stream is given as the limit and
    // each read goes on where the last one stopped.
    for (size_t k = 0; k < rooms.nodes.size(); ++k)
        ASSERT_TRUE(
            readings().at("node")(inMap.stream, Structs::RecordReader::kStreamEnd, gameMap));
    EXPECT_EQ(gameMap.out, jsonValues(readGameData("roommap", file(map))));

    records::QuestList quests;
    // A value other than zero, so the comparison shows that the game keeps this field, as
    // reserved, instead of skipping it.
    quests.unread = 5;
    quests.metatypes = {410, 411, 412};
    const std::vector<uint8_t> list = records::writeQuestList(quests);
    Bytes inList(list);
    Structs::QuestList read;
    ASSERT_TRUE(read.Read(inList.stream, static_cast<int>(list.size())));
    Values gameList;
    gameList.i(read.reserved);
    // The count is written separately because l() gives only the elements.
    gameList.i(read.quests.Count());
    gameList.l(read.quests);
    EXPECT_EQ(gameList.out, jsonValues(readGameData("questlist", file(list))));
    // The level's own, empty.
    Bytes inEmpty(records::writeQuestList(level.quests));
    Structs::QuestList empty;
    ASSERT_TRUE(empty.Read(inEmpty.stream));
    EXPECT_EQ(empty.quests.Count(), 0);
    // Count 0 and a null array are different things here: code may take the pointer of an empty
    // list without asking for null first.
    EXPECT_NE(empty.quests.Values(), nullptr) << "a list of count 0 still has its array";
}

}  // namespace
