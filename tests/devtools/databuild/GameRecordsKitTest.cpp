// The kit's gameplay records and resources against the independent reader (read_gamedata.py):
// every record kind field by field, the resource layouts, the object-state save, and the hooks
// that break them (stored sizes off, counts and lengths past the data, cuts).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "databuild/GameRecords.h"
#include "databuild/StateGraph.h"
#include "game/testsupport/LevelFixture.h"
#include "game/testsupport/RecordSamples.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace databuild::records;
using gameplaytest::gameDataRefused;
using gameplaytest::jsonValues;
using gameplaytest::readGameData;

class GameRecordsKit : public ::testing::Test {
protected:
    // Returns the path of a newly written file. The counter gives each call its own name, so one
    // test can write many inputs without replacing an earlier one.
    std::string file(const std::vector<uint8_t>& bytes)
    {
        return dir.write("file" + std::to_string(++files) + ".bin",
                         std::string(bytes.begin(), bytes.end()));
    }
    std::string read(const std::string& kind, const std::vector<uint8_t>& bytes,
                     const std::string& options = "")
    {
        return readGameData(kind, file(bytes), options);
    }
    // The counterpart of read() for input that the reader must reject as a whole. Damage the
    // reader reports inside its JSON, such as a bad object-list entry, is checked through read()
    // instead.
    bool refused(const std::string& kind, const std::vector<uint8_t>& bytes)
    {
        return gameDataRefused(kind, file(bytes));
    }

    testsupport::TempDir dir;
    int files = 0;
};

// Spells out the expected bytes by hand, lowest byte first, independently of the writers under
// test: 77 becomes 4D 00 00 00. The cast to unsigned keeps the shifts of negative values well
// defined, so -1 gives four FF bytes.
std::vector<uint8_t> ints(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes;
    for (int32_t value : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    return bytes;
}

TEST_F(GameRecordsKit, EveryRecordKindReadsBackFieldByField)
{
    // The samples carry both the bytes and the expected values, so a new record kind is covered by
    // adding a sample, with no change here.
    for (const gameplaytest::RecordSample& sample : gameplaytest::recordSamples()) {
        SCOPED_TRACE(sample.kind + " " + sample.label);
        EXPECT_EQ(jsonValues(read("record " + sample.kind, sample.bytes)), sample.values);
    }
}

TEST_F(GameRecordsKit, FieldsLieWhereTheTablesPutThem)
{
    // The three scale values differ so that a swapped axis would show; the fields left alone show
    // their defaults in the JSON below.
    Basic basic;
    basic.header = {12, 3, "Box_01"};
    basic.graph = {4094};
    basic.scale = {100, 50, 200};
    // type, id, name (4 + 6), animator, graph (4 + 4), collision, flags, mesh, speed, position,
    // push, radius, quest x 3, hide, rotation, scale, box, cull.
    const std::vector<uint8_t> bytes = write(basic);
    // The terms follow the field list above and add up to 114 bytes. A name or graph of another
    // length would move every offset used below.
    ASSERT_EQ(bytes.size(), 8 + 10 + 4 + 8 + 16 + 12 + 24 + 12 + 12 + 8u);
    // The name's length sits at 8 and its six characters at 12 to 17 with no padding, so the
    // animator starts at 18, off a four-byte boundary, and the graph's count at 22.
    EXPECT_EQ(bytes[8], 6);
    EXPECT_EQ(bytes[12], 'B');
    EXPECT_EQ(bytes[22], 1);                      // the graph's count
    // 4094 is 0x0FFE, stored as FE then 0F, so two bytes are needed to recover it.
    EXPECT_EQ(bytes[26] | bytes[27] << 8, 4094);  // and its one id
    // Counted from the end: 8 bytes for the box and cull distance, 12 for the scale itself. Here
    // that is 114 - 20 = 94, which puts y at 98 and z at 102.
    const size_t scale = bytes.size() - 8 - 12;
    EXPECT_EQ(bytes[scale + 4], 50);  // stored in file order: x, y, z
    EXPECT_EQ(bytes[scale + 8], 200);
    EXPECT_EQ(read("record basic", bytes),
              "{\"header\":{\"type\":12,\"id\":3,\"name\":\"Box_01\"},\"animator_resource\":-1,"
              "\"graph\":[4094],\"collision_response\":0,\"flags\":0,\"mesh_resource\":-1,"
              "\"speed\":0,\"position\":[0,0,0],\"push_level\":0,\"radius\":0,"
              "\"quest_range_start\":-1,\"quest_range_end\":-1,\"quest_index\":-1,"
              "\"hide_effect\":-1,\"rotation\":[0,0,0],\"scale\":[100,50,200],"
              "\"oriented_box\":0,\"cull_distance\":5000}\n");
}

TEST_F(GameRecordsKit, WorldColoursAreStoredBlueBeforeGreenAndRed)
{
    WorldDescriptor world;
    // All the colour and range values differ, so two swapped channels cannot cancel out. They also
    // fit in one byte, which lets the checks below look at just the lowest byte of each int.
    world.fogRed = 1;
    world.fogGreen = 2;
    world.fogBlue = 3;
    world.fogAlpha = 4;
    world.fogRangeFirst = 100;
    world.fogRangeSecond = 200;
    world.clearRed = 11;
    world.clearGreen = 12;
    world.clearBlue = 13;
    world.clearAlpha = 14;
    const std::vector<uint8_t> bytes = write(world);
    // Behind 5 reserved, the map, an empty list, far, near and another empty list: tag, then
    // alpha, blue, density, the range's second part, green, red, the range's first part.
    const size_t tag = 4 * 10;
    EXPECT_EQ(bytes[tag + 4], 4);
    EXPECT_EQ(bytes[tag + 8], 3);
    EXPECT_EQ(bytes[tag + 16], 200);
    EXPECT_EQ(bytes[tag + 20], 2);
    EXPECT_EQ(bytes[tag + 24], 1);
    EXPECT_EQ(bytes[tag + 28], 100);
    // The four clear colours are followed by one more int, so they begin 20 bytes before the end.
    const size_t clear = bytes.size() - 20;
    EXPECT_EQ(bytes[clear], 14);
    EXPECT_EQ(bytes[clear + 4], 13);
    EXPECT_EQ(bytes[clear + 8], 12);
    EXPECT_EQ(bytes[clear + 12], 11);
    const std::string json = read("record world", bytes);
    EXPECT_NE(json.find("\"fog_alpha\":4,\"fog_blue\":3,\"fog_density\":0,\"fog_range_second\":200,"
                        "\"fog_green\":2,\"fog_red\":1,\"fog_range_first\":100"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"clear_alpha\":14,\"clear_blue\":13,\"clear_green\":12,\"clear_red\":11"),
              std::string::npos)
        << json;
}

TEST_F(GameRecordsKit, StringBytesAreKeptAsTheyAre)
{
    // The length of 9 is given outright and must match the bytes: C, a, f, E9, underscore, quote,
    // q, quote, backslash. E9 alone is not valid UTF-8; the reader shows it as the code point of
    // the same number, and escapes the quotes and the backslash.
    Header header{-1, 7, std::string("Caf\xe9_\"q\"\\", 9)};
    EXPECT_EQ(read("record header", write(header)),
              "{\"type\":-1,\"id\":7,\"name\":\"Caf\\u00e9_\\\"q\\\"\\\\\"}\n");
}

TEST_F(GameRecordsKit, WrongLengthsAndCountsDoNotFitTheRecord)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(Basic&);
    };
    const Case cases[] = {
        {"name length -1", [](Basic& r) { r.header.name.writtenLength = -1; }},
        {"name length past the data", [](Basic& r) { r.header.name.writtenLength = 1000; }},
        {"name length INT_MAX", [](Basic& r) { r.header.name.writtenLength = INT_MAX; }},
        {"graph count -1", [](Basic& r) { r.graph.writtenCount = -1; }},
        {"graph count past the data", [](Basic& r) { r.graph.writtenCount = 1000; }},
        {"graph count INT_MAX", [](Basic& r) { r.graph.writtenCount = INT_MAX; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built afresh for each case, so the damage of one cannot carry over into the next.
        Basic record;
        record.header.name = "Rock";
        record.graph = {1, 2};
        c.spoil(record);
        EXPECT_TRUE(refused("record basic", write(record)));
    }
    // A count one short leaves the record's last int over.
    Basic shortCount;
    shortCount.graph = {1, 2};
    // Here nothing is negative or oversized: one id is read, the later fields slide forward by an
    // int, and the record still parses. Only the check for leftover bytes can refuse it.
    shortCount.graph.writtenCount = 1;
    EXPECT_TRUE(refused("record basic", write(shortCount)));
}

TEST_F(GameRecordsKit, GraphIntsAreTheGraphBytesPadded)
{
    databuild::StateGraph graph;
    databuild::GraphState state;
    state.name = "Ab";  // 2 bytes: the graph is not a whole number of ints
    state.lists.push_back({{15, 0}, {}});
    graph.states.push_back(state);
    const std::vector<uint8_t> bytes = databuild::writeStateGraph(graph);
    // The same graph goes through both writers, so the int list can be checked against the byte
    // form.
    const Ints list = graphInts(graph);
    // Rounds up to whole ints: 10 bytes would need (10 + 3) / 4 = 3 ints, of which the last two
    // bytes are padding.
    ASSERT_EQ(list.values.size(), (bytes.size() + 3) / 4);
    // Unpacks the ints lowest byte first. The front must equal the graph's bytes and the remainder
    // must be zeros.
    std::vector<uint8_t> back;
    for (int32_t value : list.values)
        for (int shift = 0; shift < 32; shift += 8)
            back.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + bytes.size()), bytes);
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + bytes.size(), back.end()),
              std::vector<uint8_t>(back.size() - bytes.size(), 0));
}

// Several tests rely on this shape: the box is entry 1, between two neighbours, so damage to it
// can be seen in what follows. The types 1, 12 and 10 make the reader pick basic, box and
// character.
EntryList sampleList()
{
    Basic start;
    start.header = {1, 1, "Start"};
    start.position = {0, 60, 0};
    Box box;
    box.basic.header = {12, 3, "Box"};
    box.basic.flags = 0x4000;
    // The z rail, the record's last int, keeps its default 0, which
    // StoredSizesOffMoveTheEntriesAfter needs when that int is taken for a size.
    box.xRail = 1;
    Character goblin;
    goblin.basic.header = {10, 2, "Goblin_01"};
    goblin.basic.graph = {4094};
    EntryList list;
    list.entries = {start, box, goblin};
    return list;
}

TEST_F(GameRecordsKit, ObjectListEntriesTakeTheirKindFromTheType)
{
    const std::string json = read("objectlist", writeObjectList(sampleList()));
    EXPECT_EQ(json.substr(0, json.find("\"entries\"")), "{\"count\":3,");
    EXPECT_NE(json.find("\"end\":null,\"trailing\":0}"), std::string::npos) << json;
    const std::vector<std::string> values = jsonValues(json);
    // Each entry: at, size, type, kind, then its record's values, unused and problem.
    EXPECT_EQ(values[1], "4");
    EXPECT_EQ(values[3], "1");
    EXPECT_EQ(values[4], "\"basic\"");
    EXPECT_NE(json.find("\"type\":12,\"kind\":\"box\""), std::string::npos);
    EXPECT_NE(json.find("\"type\":10,\"kind\":\"character\""), std::string::npos);
    // The box's closing fields, checked together with a zero unused count, show that the record
    // was read to its very end.
    EXPECT_NE(json.find("\"limit_max\":0,\"limit_min\":0,\"x_rail\":1,\"z_rail\":0},"
                        "\"unused\":0,\"problem\":null"),
              std::string::npos)
        << json;
}

TEST_F(GameRecordsKit, RecordsShorterOrLongerThanTheirEntries)
{
    struct Case {
        int delta;             // bytes added to (or cut from) the box's record
        const char* expected;  // how its entry ends
    };
    // Bytes over: the record is read and the rest is unused; bytes missing: the record does not
    // fit its entry and builds nothing.
    const Case cases[] = {
        {+4, "\"unused\":4,\"problem\":null"},
        {+1, "\"unused\":1,\"problem\":null"},
        {-1, "\"record\":null,\"unused\":null,\"problem\":\"4 bytes at "},
        {-4, "\"record\":null,\"unused\":null,\"problem\":\"4 bytes at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        EntryList list = sampleList();
        // Changes the bytes themselves, and the stored size follows them, so the list stays in
        // step. StoredSizesOffMoveTheEntriesAfter does the reverse: it leaves the bytes alone and
        // falsifies the size.
        std::vector<uint8_t>& box = list.entries[1].bytes;
        // The sum is done in signed ints because delta may be negative. The filler 0xAB is used
        // only when the record grows.
        box.resize(static_cast<size_t>(static_cast<int>(box.size()) + c.delta), 0xAB);
        const std::string json = read("objectlist", writeObjectList(list));
        EXPECT_NE(json.find("\"type\":12,\"kind\":\"box\""), std::string::npos) << json;
        EXPECT_NE(json.find(c.expected), std::string::npos) << json;
        // The entry after it is intact.
        EXPECT_NE(json.find("\"name\":\"Goblin_01\"},\"animator_resource\""), std::string::npos)
            << json;
        EXPECT_NE(json.find("\"end\":null,\"trailing\":0}"), std::string::npos) << json;
    }
}

TEST_F(GameRecordsKit, StoredSizesOffMoveTheEntriesAfter)
{
    // The box's bytes stay intact throughout this test; only the size stored in front of them is
    // wrong.
    EntryList list = sampleList();
    const int32_t boxSize = static_cast<int32_t>(list.entries[1].bytes.size());
    // Four bytes short: the box's last int (its z rail, 0) is taken for the next entry's size.
    list.entries[1].sizeOff = -4;
    std::string json = read("objectlist", writeObjectList(list));
    EXPECT_NE(json.find("\"size\":" + std::to_string(boxSize - 4) +
                        ",\"type\":12,\"kind\":"
                        "\"box\",\"record\":null"),
              std::string::npos)
        << json;
    // The false size 0 leaves no room for a type, so the entry has a problem but the walk goes on.
    // It counts as the third and last entry, which turns the goblin's own bytes into trailing
    // ones; their number is left out of the search.
    EXPECT_NE(json.find("\"size\":0,\"type\":null,\"kind\":null,\"record\":null,\"unused\":"
                        "null,\"problem\":\"needs 4 bytes past its size\"}],\"end\":null,"
                        "\"trailing\":"),
              std::string::npos)
        << json;
    // Four bytes over: the next entry's size is read from its type.
    list.entries[1].sizeOff = +4;
    // The box takes in the goblin's size as four unused bytes. The next size is then read from the
    // goblin's type, 10, and the next type from its id, 2.
    json = read("objectlist", writeObjectList(list));
    EXPECT_NE(json.find("\"unused\":4,\"problem\":null},{\"at\":"), std::string::npos) << json;
    EXPECT_NE(json.find("\"size\":10,\"type\":2,"), std::string::npos) << json;
    // Sizes the resource cannot hold end the list.
    for (int32_t size : {-1, -4, INT_MAX, 100000}) {
        SCOPED_TRACE(size);
        // Cleared so that the offset of the previous case does not add to the size written
        // outright.
        list.entries[1].sizeOff = 0;
        list.entries[1].writtenSize = size;
        json = read("objectlist", writeObjectList(list));
        // Entry 1 begins after the count (4 bytes), entry 0's size (4 bytes) and entry 0's record.
        // The trailing count is null because the walk never reached a known end.
        EXPECT_NE(json.find("\"end\":\"entry 1 at " +
                            std::to_string(4 + 4 + list.entries[0].bytes.size()) + " has size " +
                            std::to_string(size) + "\",\"trailing\":null}"),
                  std::string::npos)
            << json;
    }
}

TEST_F(GameRecordsKit, CountsPastTheEntriesEndTheList)
{
    // Three entries are present, so index 3 is the first one without bytes, however large the
    // count is. INT_MAX shows that the reader stops there instead of trusting the count.
    for (int32_t count : {4, 1000, INT_MAX}) {
        SCOPED_TRACE(count);
        EntryList list = sampleList();
        list.writtenCount = count;
        const std::string json = read("objectlist", writeObjectList(list));
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        EXPECT_EQ(json.rfind("{\"count\":" + std::to_string(count) + ",", 0), 0u) << json;
        EXPECT_NE(json.find("\"end\":\"entry 3 at "), std::string::npos) << json;
    }
    EntryList list = sampleList();
    list.writtenCount = -1;
    // A negative count is not refused: the reader answers with an empty list and names the count
    // as the reason it ended.
    EXPECT_EQ(read("objectlist", writeObjectList(list)),
              "{\"count\":-1,\"entries\":[],\"end\":\"count -1\",\"trailing\":null}\n");
    // Fewer than the entries: the others are bytes after the list.
    list.writtenCount = 1;
    const std::string json = read("objectlist", writeObjectList(list));
    EXPECT_NE(
        json.find("\"end\":null,\"trailing\":" +
                  std::to_string(8 + list.entries[1].bytes.size() + list.entries[2].bytes.size()) +
                  "}"),
        std::string::npos)
        << json;
}

TEST_F(GameRecordsKit, EveryPrefixOfAListEndsItEarly)
{
    const std::vector<uint8_t> bytes = writeObjectList(sampleList());
    EntryList list = sampleList();
    list.cutAt = 40;
    // Shows that cutAt gives the same bytes as a plain prefix, so the prefixes made from a single
    // file below stand for cut lists as well.
    EXPECT_EQ(writeObjectList(list), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40));
    const std::vector<std::string> prefixes =
        gameplaytest::readGameDataPrefixes("objectlist", file(bytes));
    // One result for each length from 0 up to one byte short of the full list; the whole list is
    // not among them.
    ASSERT_EQ(prefixes.size(), bytes.size());
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        // Below four bytes the count itself is missing and the resource is refused. From there on
        // the count of 3 is known, and the list ends at whichever entry the cut hits.
        if (cut < 4)
            EXPECT_EQ(prefixes[cut], "refused");
        else
            EXPECT_NE(prefixes[cut].find("\"end\":\"entry "), std::string::npos) << prefixes[cut];
    }
}

TEST_F(GameRecordsKit, MetatypeKindsFollowTheTypeOrAreNamed)
{
    EntryList table;
    // Type -1 gives the plain header kind, and type 31 on the next entry gives an item, so these
    // two need no name in the options.
    Header filler{-1, -1, "Filler_0"};
    Item item;
    item.header = {31, 5, "Potion_small"};
    // The first and last of the values; with zeros between them, the searches below find both ends
    // of the array and so fix its length and order.
    item.values[0] = 50;
    item.values[22] = 7;
    Attack attack;
    attack.header = {0, -1, "Slash"};
    attack.damage = 12;
    Quest quest;
    quest.header = {0, 0, "Quest_1"};
    quest.conditions = {4};
    QuestCondition condition;
    condition.header = {0, 1, "Cond_1"};
    condition.requiredCount = 3;
    table.entries = {filler, item, attack, quest, condition};
    // The numbers in the option are entry positions: the attack is at 2, the quest at 3 and the
    // condition at 4. Reordering the entries means changing this string too. All three have type
    // 0, which could not tell them apart.
    const std::string json =
        read("metatypes", writeMetatypeTable(table), "kinds=2:attack,3:quest,4:quest_condition");
    for (const char* kind : {"header", "item", "attack", "quest", "quest_condition"}) {
        EXPECT_NE(json.find("\"kind\":\"" + std::string(kind) + "\""), std::string::npos) << kind;
    }
    EXPECT_NE(json.find("\"values\":[50,0,"), std::string::npos) << json;
    EXPECT_NE(json.find(",0,7]},\"unused\":0"), std::string::npos) << json;
    EXPECT_NE(json.find("\"damage\":12"), std::string::npos) << json;
    EXPECT_NE(json.find("\"required_count\":3"), std::string::npos) << json;
    EXPECT_NE(json.find("\"end\":null,\"trailing\":0}"), std::string::npos) << json;
    // Without names the attack is read as the object its type says (a basic record, which does
    // not fit it).
    const std::string plain = read("metatypes", writeMetatypeTable(table));
    EXPECT_NE(plain.find("\"type\":0,\"kind\":\"basic\",\"record\":null"), std::string::npos)
        << plain;
}

TEST_F(GameRecordsKit, WorldListEndsWithItsCount)
{
    WorldList list;
    list.worlds.resize(2);
    list.worlds[0].objectLists = {4092};
    list.worlds[1].objectLists = {4093, 4095};
    // A non-default fog flag in the second world alone, so that the two records are not alike.
    list.worlds[1].fog = 1;
    const std::vector<uint8_t> bytes = writeWorldList(list);
    // The count follows the records instead of leading them, so a reader has to start from the end
    // of the file.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), ints({2}));
    const std::string json = read("worldlist", bytes);
    EXPECT_EQ(json.rfind("{\"count\":2,\"worlds\":[", 0), 0u) << json;
    EXPECT_NE(json.find("\"object_lists\":[4093,4095]"), std::string::npos) << json;
    // Thirty worlds are the most; a count that does not match the records is refused.
    list.worlds.resize(30);
    EXPECT_FALSE(refused("worldlist", writeWorldList(list)));
    list.worlds.resize(31);
    EXPECT_TRUE(refused("worldlist", writeWorldList(list)));
    list.worlds.resize(2);
    // Includes counts that are too small: 0 and 1 leave records unaccounted for and are refused
    // just as 3 is.
    for (int32_t count : {-1, 0, 1, 3, 31, INT_MAX}) {
        SCOPED_TRACE(count);
        list.writtenCount = count;
        EXPECT_TRUE(refused("worldlist", writeWorldList(list)));
    }
}

TEST_F(GameRecordsKit, RoomMapAndQuestList)
{
    RoomMap map;
    // Covers a node without neighbours and neighbours that name no node of the map (-1 and 30);
    // the reader passes such ids through unchecked.
    map.nodes = {Node{0, {1, 2}}, Node{1, {}}, Node{2, {-1, 30}}};
    EXPECT_EQ(read("roommap", writeRoomMap(map)),
              "{\"count\":3,\"nodes\":[{\"world\":0,\"neighbours\":[1,2]},{\"world\":1,"
              "\"neighbours\":[]},{\"world\":2,\"neighbours\":[-1,30]}]}\n");
    map.writtenCount = 4;
    EXPECT_TRUE(refused("roommap", writeRoomMap(map)));
    map.writtenCount = -1;
    EXPECT_TRUE(refused("roommap", writeRoomMap(map)));
    // The outer count must be put right again, otherwise the next refusal would come from the -1
    // and prove nothing about the neighbour count.
    map.writtenCount.reset();
    map.nodes[0].neighbours.writtenCount = INT_MAX;
    EXPECT_TRUE(refused("roommap", writeRoomMap(map)));

    QuestList quests;
    quests.unread = 77;
    quests.metatypes = {410, 412};
    // The unread value comes before the count, and the ids follow: 77, 2, 410, 412.
    EXPECT_EQ(writeQuestList(quests), ints({77, 2, 410, 412}));
    EXPECT_EQ(read("questlist", writeQuestList(quests)),
              "{\"unread\":77,\"count\":2,\"metatypes\":[410,412]}\n");
    // An empty list is valid; it is still two ints long.
    EXPECT_EQ(read("questlist", writeQuestList(QuestList{})),
              "{\"unread\":0,\"count\":0,\"metatypes\":[]}\n");
    quests.writtenCount = 3;
    EXPECT_TRUE(refused("questlist", writeQuestList(quests)));
    quests.writtenCount = -1;
    EXPECT_TRUE(refused("questlist", writeQuestList(quests)));
}

TEST_F(GameRecordsKit, PrefixesOfTheOtherResourcesAreRefused)
{
    RoomMap rooms;
    rooms.nodes = {Node{0, {1}}, Node{1, {0}}};
    QuestList quests;
    quests.metatypes = {1, 2};
    for (const auto& [kind, bytes] : {std::pair{"roommap", writeRoomMap(rooms)},
                                      std::pair{"questlist", writeQuestList(quests)}}) {
        SCOPED_TRACE(kind);
        const std::vector<std::string> prefixes =
            gameplaytest::readGameDataPrefixes(kind, file(bytes));
        // With the count in front, a shorter file can never hold all that was promised, so a
        // single expected answer serves for all the cuts.
        EXPECT_EQ(prefixes, std::vector<std::string>(bytes.size(), "refused"));
    }
    // The world list's count is its last int: a prefix is refused, or read as fewer worlds
    // when the int before the cut happens to be a small count (here the zeros of a record).
    WorldList worlds;
    worlds.worlds.resize(2);
    // The first int of each record is made 77, which is over the limit of 30 and so cannot pass
    // for a count when a cut falls right behind it.
    worlds.worlds[0].reserved[0] = 77;
    worlds.worlds[1].reserved[0] = 77;
    const std::vector<uint8_t> bytes = writeWorldList(worlds);
    const std::vector<std::string> prefixes =
        gameplaytest::readGameDataPrefixes("worldlist", file(bytes));
    ASSERT_EQ(prefixes.size(), bytes.size());
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        // Either answer is accepted for a cut; what is ruled out is a prefix that yields a world.
        EXPECT_TRUE(prefixes[cut] == "refused" || prefixes[cut] == "{\"count\":0,\"worlds\":[]}")
            << prefixes[cut];
    }
}

TEST_F(GameRecordsKit, ObjectStateRecordsWithAndWithoutPosition)
{
    ObjectStateBody body;
    // The last braces leave the stored size to the writer. Hex 0x101 and 0x4002 come back as 257
    // and 16386, and the floats are exact in binary, so their text can be compared.
    body.states = {ObjectState{3, 0x101, 0x4002, std::array<float, 3>{-200.5f, 0.0f, 100.25f}, {}},
                   ObjectState{1, 5, 2, {}, {}}};
    const std::vector<uint8_t> bytes = writeObjectStateBody(body);
    // A record takes 16 bytes, or 28 with the three floats of a position.
    ASSERT_EQ(bytes.size(), 28 + 16u);
    EXPECT_EQ(read("objectstatebody", bytes),
              "{\"used\":44,\"records\":[{\"at\":0,\"id\":3,\"size\":28,\"status\":257,"
              "\"flags\":16386,\"position\":[-200.5,0.0,100.25]},{\"at\":28,\"id\":1,\"size\":16,"
              "\"status\":5,\"flags\":2,\"position\":null}],\"end\":null}\n");
    // The file is the body behind a four-byte version, 39. The used count stays 44, so the version
    // is not part of it.
    const std::vector<uint8_t> saved = writeObjectStateFile(body);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 4), ints({39}));
    EXPECT_EQ(read("objectstate", saved).rfind("{\"version\":39,\"used\":44,", 0), 0u);
    EXPECT_EQ(read("objectstatebody", {}), "{\"used\":0,\"records\":[],\"end\":null}\n");
}

TEST_F(GameRecordsKit, ObjectStateWalkStopsAtBadSizes)
{
    // Covers zero, which would keep the walk on the spot, a negative size, sizes below 16 and
    // between 16 and 28, and one far too large. The 100 also passes the end of the body but is
    // reported as a bad size, so that check comes first.
    for (int32_t size : {0, -4, 17, 8, 100}) {
        SCOPED_TRACE(size);
        ObjectStateBody body;
        // The bad record is in the middle: the one before it must still be read, and the one after
        // it never is.
        body.states = {ObjectState{1, 1, 2, {}, {}}, ObjectState{2, 1, 2, {}, size},
                       ObjectState{3, 1, 2, {}, {}}};
        const std::string json = read("objectstatebody", writeObjectStateBody(body));
        EXPECT_NE(json.find("\"end\":\"record at 16 has size " + std::to_string(size) + "\"}"),
                  std::string::npos)
            << json;
        // Only the first record's 16 bytes count as used; the bad one adds nothing.
        EXPECT_EQ(json.rfind("{\"used\":16,", 0), 0u) << json;
    }
    // A record cut by the end of the body.
    ObjectStateBody body;
    body.states = {ObjectState{1, 1, 2, {}, {}}, ObjectState{2, 1, 2, std::array<float, 3>{}, {}}};
    // The second record runs from 16 to 44, and the cut at 36 falls inside its position. Its size
    // of 28 is valid in itself, hence the message about the end and not about the size.
    body.cutAt = 16 + 20;
    EXPECT_NE(read("objectstatebody", writeObjectStateBody(body))
                  .find("\"end\":\"record at 16 passes the end\"}"),
              std::string::npos);
}

TEST_F(GameRecordsKit, ObjectStateBodyPastTheBufferIsNotRead)
{
    // 20,000 bytes of 16-byte records: the buffer holds 1024 of them.
    ObjectStateBody body;
    // Ids equal the record's index, so the JSON shows directly which record was the last one read.
    for (int id = 0; id < 1250; ++id)
        body.states.push_back(ObjectState{id, id, 0, {}, {}});
    const std::vector<uint8_t> bytes = writeObjectStateBody(body);
    ASSERT_EQ(bytes.size(), 20000u);
    const std::string json = read("objectstatebody", bytes);
    // 1024 records of 16 bytes make 16384. The last one read has id 1023 and starts at 1023 * 16 =
    // 16368.
    EXPECT_EQ(json.rfind("{\"used\":16384,", 0), 0u);
    EXPECT_NE(json.find("{\"at\":16368,\"id\":1023,"), std::string::npos);
    EXPECT_EQ(json.find("\"id\":1024,"), std::string::npos);
    // Stopping at the buffer's limit is not reported as an error, so the used count is the only
    // sign that records were left out.
    EXPECT_NE(json.find("\"end\":null}"), std::string::npos);
}

}  // namespace
