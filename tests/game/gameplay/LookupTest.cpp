// The look-ups of the object list over forty objects loaded from a kit-written object list: by id,
// name, prefix, type, metatype, flags, initial flags, world, attackability, combinations and
// FillList limits, each answered as the independent model (object_lookup_model.py) answers it;
// and random picks by prefix under srand48 against the model's lrand48.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "databuild/GameRecords.h"
#include "game/testsupport/GameLog.h"
#include "game/testsupport/LevelFixture.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/IterationCondition.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/Character.h"
#include "gameplay/objects/GameObject.h"
#include "testsupport/Tools.h"

namespace {

namespace records = databuild::records;

// The resource id under which SetUp writes the object list and then loads it.
constexpr int kListRes = 4100;
// Single-bit flags, so that a row can combine them with |. The queries spell the same bits as
// numbers: "flag 0x4000" asks for P and "flag 0x1000" for M, so a value changed here must be
// changed there too.
constexpr int V = 0x2;
constexpr int C = 0x8000;
constexpr int I = 0x80000;
constexpr int FA = 0x10000;
constexpr int FB = 0x20000;
constexpr int S = 0x10;
constexpr int P = 0x4000;
constexpr int M = 0x1000;
constexpr int E = 0x100000;

// One object of the table, the common source for the loaded list and for the model's description
// of it. Only type, id, name, flags, hp and body go into the written record; set, clear, world and
// metatype are applied by SetUp once the object is loaded.
struct Row {
    int type;
    int id;  // -1: generated
    // Null is written to the record as an empty name and told to the model as "-".
    const char* name;
    int flags;  // the record's
    int set;    // bits set after loading
    int clear;  // bits cleared after loading
    int world;
    int metatype;
    // Like body, written to the record only for type 10.
    int hp;
    int body;
};

// The forty objects in list order.
const Row kObjects[] = {
    {1, 1, "Start_A", V, 0, 0, 0, 0, 0, 0},
    {10, 2, "Goblin_01", C | V, 0, 0, 0, 10, 50, 1},
    {10, 3, "goblin_02", C | V | FA, 0, 0, 1, 10, 0, 1},
    {10, 4, "GOBLIN_03", C | V | FB, 0, 0, 2, 11, 1, 9},
    {10, 5, "Goblin", C | V | I, 0, 0, 0, 11, 20, 1},
    {10, 6, "Gob", C, 0, 0, 1, 12, 20, 1},
    {10, 7, "Orc_1", C | V | FA | FB, 0, 0, 2, 13, 5, 8},
    {10, 8, "Orc_2", C | V, I, 0, 0, 13, 5, 16},
    {0, 9, "Crate", C | V, 0, 0, 1, 20, 0, 0},
    {12, 10, "Box_1", V | S | P, 0, 0, 2, 21, 0, 0},
    {12, 11, "box_2", V | S, 0, V, 0, 21, 0, 0},
    {12, 12, "Box_3", S, V, 0, 1, 22, 0, 0},
    {2, 13, "Zone_a", V, 0, 0, 2, 30, 0, 0},
    {2, 14, "Zone_b", 0, 0, 0, 0, 30, 0, 0},
    {22, 15, "Room_1", 0, 0, 0, 1, 40, 0, 0},
    {22, 16, "Room_2", 0, 0, 0, 2, 40, 0, 0},
    {0, 5, "Dup_5", V, 0, 0, 0, 1, 0, 0},
    {0, 37, "Chain_37", V, 0, 0, 1, 1, 0, 0},
    {0, -1, "Gen_a", V, 0, 0, 2, 2, 0, 0},
    {0, -1, "Gen_b", V, 0, 0, 0, 2, 0, 0},
    {0, 0, "Zero", V, 0, 0, 1, 3, 0, 0},
    {0, 32, "ThirtyTwo", V, 0, 0, 2, 3, 0, 0},
    {1, 64, nullptr, V, 0, 0, 0, 4, 0, 0},
    {1, 96, nullptr, 0, 0, 0, 1, 4, 0, 0},
    {10, 25, "Bat_1", C | V, 0, 0, 2, 14, 10, 2},
    {10, 26, "bat_2", C | V | FA, 0, 0, 0, 14, 10, 2},
    {10, 27, "BAT_3", C | V, 0, 0, 1, 14, 10, 3},
    {10, 28, "Batman", C | V | FB, 0, 0, 2, 15, 10, 4},
    {0, 29, "Lever_1", V | M, 0, 0, 0, 5, 0, 0},
    {0, 30, "Lever_2", M, 0, 0, 1, 5, 0, 0},
    {0, 31, "lever", V, 0x40, 0, 2, 6, 0, 0},
    {0, 33, "Door_1", V, 0, 0, 0, 7, 0, 0},
    {0, 34, "Torch_1", V | E, 0, 0, 1, 8, 0, 0},
    {0, 35, "Torch_2", E, 0, E, 2, 8, 0, 0},
    {0, 36, "Spawn_1", V, 0, 0, 0, 9, 0, 0},
    {0, 3, "Dup_3", V, 0, 0, 1, 9, 0, 0},
    {10, 38, "Wolf_1", C | V | FA, 0, 0, 2, 16, 100, 1},
    {10, 39, "Wolf_2", C | V | FB, 0, 0, 0, 16, 100, 1},
    {10, 40, "Wolf_3", C | V, 0, C, 1, 16, 100, 1},
    {1, 41, "Start_B", V, 0, 0, 2, 0, 0, 0},
};
constexpr int kObjectCount = sizeof kObjects / sizeof kObjects[0];
// The queries "fill 40 all" and "fill 39 all" sit on and just under this count, so a new row means
// new limits there.
static_assert(kObjectCount == 40, "forty objects");

// Turns a row into the kit's record for its type. Types 10, 2 and 12 have records of their own
// around the basic part; the other types in the table are written as the basic part alone.
records::Entry entryOf(const Row& row)
{
    records::Basic basic;
    basic.header.type = row.type;
    basic.header.id = row.id;
    basic.header.name = row.name ? row.name : "";
    basic.flags = row.flags;
    switch (row.type) {
    case 10: {
        records::Character character;
        character.basic = basic;
        character.hp = row.hp;
        character.maxHp = 100;
        character.bodyKind = row.body;
        return records::Entry(character);
    }
    case 2: {
        records::TriggerZone zone;
        zone.basic = basic;
        return records::Entry(zone);
    }
    case 12: {
        records::Box box;
        box.basic = basic;
        return records::Entry(box);
    }
    default:
        return records::Entry(basic);
    }
}

// Builds conditions from the model's prefix notation; the conditions and what they borrow live
// as long as the builder.
class ConditionBuilder {
public:
    // Null for "all".
    const IterationCondition* build(std::istringstream& words)
    {
        // Reads one kind word and then its operands, calling itself for the parts of a group, and
        // leaves the stream just behind the condition. "and 2 or 2 type 12 type 2 world 2" thus
        // becomes an and of two parts: an or of the two types, and world 2.
        std::string kind;
        words >> kind;
        if (kind == "all")
            return nullptr;
        if (kind == "type")
            return keep(new IterationConditionType(number(words)));
        if (kind == "nottype")
            return keep(new IterationConditionNotType(number(words)));
        if (kind == "metatype")
            return keep(new IterationConditionMetatype(number(words)));
        if (kind == "metatypes") {
            const int count = number(words);
            // The condition borrows the array, so the vector is filled completely before its data
            // pointer is taken. Later lists do not disturb it, since a deque leaves its elements
            // in place when it grows at the end.
            m_arrays.emplace_back();
            for (int i = 0; i < count; ++i)
                m_arrays.back().push_back(number(words));
            return keep(new IterationConditionMetatypes(count, m_arrays.back().data()));
        }
        if (kind == "prefix")
            return keep(new IterationConditionPrefix(text(words)));
        if (kind == "name")
            return keep(new IterationConditionName(text(words)));
        if (kind == "flag")
            return keep(new IterationConditionFlag(number(words)));
        if (kind == "initflag")
            return keep(new IterationConditionInitialFlag(number(words)));
        if (kind == "marker")
            return keep(new IterationConditionMarkerName(text(words)));
        if (kind == "world")
            return keep(new IterationConditionWorldId(number(words)));
        if (kind == "canattack") {
            std::string attacker;
            words >> attacker;
            // The attacker is given as a row index, not as an object id: "canattack 2 1" means
            // goblin_02, whose id is 3. A dash stands for no attacker.
            GameObject* by = attacker == "-" ? nullptr : m_objects.at(std::stoi(attacker));
            return keep(new IterationConditionCanAttack(by, number(words)));
        }
        if (kind == "and" || kind == "or") {
            const int count = number(words);
            IterationConditionAnd* all = kind == "and" ? new IterationConditionAnd : nullptr;
            IterationConditionOr* any = kind == "or" ? new IterationConditionOr : nullptr;
            // Exactly one of the two is set. The group is handed to keep before its parts are
            // read, so it is owned even if a bad number throws on the way.
            if (all)
                keep(all);
            else
                keep(any);
            for (int i = 0; i < count; ++i) {
                const IterationCondition* part = build(words);
                if (!part)
                    part = keep(new IterationConditionNotType(-12345));
                if (all)
                    all->And(*part);
                else
                    any->Or(*part);
            }
            // The cast gives both branches a common type; the two group pointers do not convert to
            // each other.
            return all ? static_cast<const IterationCondition*>(all) : any;
        }
        // The null returned below would read as "all", so the failure has to be recorded here.
        ADD_FAILURE() << "unknown condition " << kind;
        return nullptr;
    }

    // Borrowed objects in row order, filled by SetUp; a "canattack" query that names an attacker
    // needs them in place.
    std::vector<GameObject*> m_objects;

private:
    static int number(std::istringstream& words)
    {
        std::string word;
        words >> word;
        // Base 0 accepts both "14" and "0x4000", but would read a leading zero as octal. A missing
        // or non-numeric word makes stol throw.
        return static_cast<int>(std::stol(word, nullptr, 0));
    }
    const char* text(std::istringstream& words)
    {
        // Conditions keep the returned pointer, so the strings live in a deque: a growing vector
        // could move them and leave earlier pointers dangling. Only one word is read, so names in
        // queries cannot contain spaces.
        m_texts.emplace_back();
        words >> m_texts.back();
        return m_texts.back().c_str();
    }
    const IterationCondition* keep(IterationCondition* condition)
    {
        // Takes ownership until the builder goes, which lets nested conditions refer to each other
        // by plain pointers.
        m_conditions.emplace_back(condition);
        return condition;
    }

    std::vector<std::unique_ptr<IterationCondition>> m_conditions;
    std::deque<std::vector<int>> m_arrays;
    std::deque<std::string> m_texts;
};

// Rebuilds a model answer with single spaces and none in front, the form answer() gives its own
// lines, so the two can be compared as text.
std::string joined(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

// SetUp loads the table as a real object list and ties each object to its row. Each query line is
// then answered twice, by the model from the table's text and by answer() from the loaded list.
// Both name objects by row index.
class Lookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        records::EntryList list;
        for (const Row& row : kObjects)
            list.entries.push_back(entryOf(row));
        ASSERT_TRUE(
            root.writeOnly({gameplaytest::resource(kListRes, records::writeObjectList(list))}))
            << root.error();
        // Must be read before Load, which draws the generated ids from this counter. Its value is
        // not fixed, so idOf counts on from what is found here.
        firstGenerated = GameObject::CustomGameObjectId;
        ASSERT_EQ(objects().Load(kListRes, 0), kObjectCount);
        int index = 0;
        for (GameObject* object = objects().GetHead(); object;
             object = GameObjectList::GetNext(object), ++index) {
            // Checked before the table is read, so a list longer than the table fails instead of
            // reading past its end.
            ASSERT_LT(index, kObjectCount);
            const Row& row = kObjects[index];
            // Confirms that object and row belong together before the row's values are put on the
            // object.
            ASSERT_EQ(object->GetId(), idOf(index));
            object->SetWorldId(row.world);
            object->SetMetatype(row.metatype);
            // Bits are set before others are cleared, the same order as the (flags | set) & ~clear
            // told to the model.
            if (row.set)
                object->SetFlag(row.set, true, false);
            if (row.clear)
                object->SetFlag(row.clear, false, false);
            builder.m_objects.push_back(object);
            indexOf[object] = index;
        }
        // Catches a list that ends before the table does.
        ASSERT_EQ(index, kObjectCount);
    }

    GameObjectManager& objects() { return *world.GetGameObjectManager(); }

    int idOf(int index) const
    {
        // A generated id is the counter's start plus the number of earlier rows without an id:
        // Gen_a gets the start itself and Gen_b the next one. An id of 0 is an ordinary id, as
        // only negative ones are generated.
        int generated = firstGenerated;
        for (int i = 0; i < index; ++i)
            if (kObjects[i].id < 0)
                ++generated;
        return kObjects[index].id < 0 ? generated : kObjects[index].id;
    }

    // The model's description of the objects, from the table (not from the loaded objects).
    std::vector<std::string> objectCases() const
    {
        std::vector<std::string> cases;
        for (int i = 0; i < kObjectCount; ++i) {
            const Row& row = kObjects[i];
            std::ostringstream line;
            // Fields are index, id, type, name, current flags, initial flags, world, metatype,
            // whether it is a character, hit points and body. Row 10, box_2, gives "object 10 11
            // 12 box_2 16 18 0 21 0 0 0": 18 is V | S, and 16 is what remains without V.
            line << "object " << i << " " << idOf(i) << " " << row.type << " "
                 << (row.name ? row.name : "-") << " " << ((row.flags | row.set) & ~row.clear)
                 << " " << row.flags << " " << row.world << " " << row.metatype << " "
                 << (row.type == 10 ? 1 : 0) << " " << row.hp << " " << row.body;
            cases.push_back(line.str());
        }
        return cases;
    }

    std::string indexText(GameObject* object)
    {
        // Row indexes are used because ids 3 and 5 each occur twice and could not tell the objects
        // apart; -1 means none found.
        return std::to_string(object ? indexOf.at(object) : -1);
    }

    // What the list answers to one query line.
    std::string answer(const std::string& query)
    {
        std::istringstream words(query);
        std::string kind;
        words >> kind;
        if (kind == "id") {
            int id;
            words >> id;
            return indexText(objects().GetGameObjectByID(id));
        }
        if (kind == "first") {
            // Skips the six characters of "first " and keeps the condition's text, since build
            // uses up the words of the stream.
            const std::string rest = query.substr(6);
            const IterationCondition* condition = builder.build(words);
            GameObject* first = objects().GetFirst(condition);
            EXPECT_EQ(objects().GetObject(condition), first) << query;
            // The dedicated look-ups agree with the condition they stand for.
            std::istringstream single(rest);
            std::string what, value;
            single >> what >> value;
            // Kinds without a look-up of their own keep this value, so the comparison below passes
            // trivially for them.
            GameObject* dedicated = first;
            if (what == "name")
                dedicated = objects().GetGameObjectByName(value.c_str());
            else if (what == "prefix")
                dedicated = objects().GetGameObjectByPrefix(value.c_str());
            else if (what == "type")
                dedicated = objects().GetGameObjectByType(std::stoi(value));
            EXPECT_EQ(dedicated, first) << query;
            return indexText(first);
        }
        if (kind == "fill") {
            int max;
            words >> max;
            const IterationCondition* condition = builder.build(words);
            // Most queries allow 256 results, more than fit here; the array suffices because the
            // list holds only forty objects.
            GameObject* found[kObjectCount + 1] = {};
            // Starts at an impossible count, so a call that failed to set it would show up in the
            // answer.
            int count = -1;
            const bool complete = objects().FillList(condition, max, found, count);
            std::string line = std::to_string(complete ? 1 : 0) + " " + std::to_string(count);
            for (int i = 0; i < count; ++i)
                line += " " + indexText(found[i]);
            return line;
        }
        if (kind == "random") {
            long seed;
            int picks;
            std::string prefix;
            words >> seed >> picks >> prefix;
            // Seeded anew for each query, so its picks do not depend on the queries before it; the
            // picks within one query share a single sequence.
            srand48(seed);
            std::string line;
            for (int i = 0; i < picks; ++i)
                line += (i ? " " : "") +
                        indexText(objects().GetRandomGameObjectByPrefix(prefix.c_str()));
            return line;
        }
        ADD_FAILURE() << "unknown query " << query;
        return "";
    }

    void expectAsTheModel(const std::vector<std::string>& queries)
    {
        // The model gets the forty object lines first and the queries after them, in one run.
        std::vector<std::string> cases = objectCases();
        cases.insert(cases.end(), queries.begin(), queries.end());
        const auto answers =
            testsupport::modelAnswers("game/gameplay/object_lookup_model.py", cases);
        // The model answers the object lines too, so the answer to query i is at 40 + i; equal
        // sizes keep that index in range.
        ASSERT_EQ(answers.size(), cases.size());
        for (size_t i = 0; i < queries.size(); ++i) {
            SCOPED_TRACE(queries[i]);
            EXPECT_EQ(answer(queries[i]), joined(answers[kObjectCount + i]));
        }
    }

    gameplaytest::LevelRoot root;
    WorldManager world;
    // Declared after world and so destroyed before it, as its conditions may point to the world's
    // objects.
    ConditionBuilder builder;
    std::map<GameObject*, int> indexOf;
    int firstGenerated = 0;
};

TEST_F(Lookup, EveryLookUpAnswersAsTheModel)
{
    // Rows 18 and 19 are Gen_a and Gen_b, whose ids are known only at run time.
    const std::string generated = std::to_string(idOf(18));
    // One part more than a group accepts. The ninth, type 99, matches no row, so whether it was
    // taken in shows in the answer.
    const std::string nineConditions = "fill 256 and 9 flag 2 flag 2 flag 2 flag 2 flag 2 flag 2 "
                                       "flag 2 flag 2 type 99";
    testsupport::LogCapture log;
    // The ids asked for lie 32 apart in groups: 5, 37 and 69, then 0, 32, 64 and 96. No row names
    // 69 or 99. Fourteen rows have type 10, so the limits 13 and 14 fall just short of them and
    // exactly on them.
    expectAsTheModel({
        // The id table: duplicates answer with the first added, chains keep ids apart.
        "id 5",
        "id 37",
        "id 3",
        "id 0",
        "id 32",
        "id 64",
        "id 96",
        "id " + generated,
        "id " + std::to_string(idOf(19)),
        "id -1",
        "id 69",
        "id 99",
        // First objects and the dedicated look-ups.
        "first name Goblin_01",
        "first name goblin_01",
        "first name Goblin",
        "first name Gob",
        "first prefix goblin",
        "first prefix BAT",
        "first prefix zzz",
        "first prefix Start",
        "first type 12",
        "first type 22",
        "first type 5",
        "first all",
        // Kinds of conditions.
        "fill 256 type 10",
        "fill 256 nottype 0",
        "fill 256 metatype 14",
        "fill 256 metatype 99",
        "fill 256 metatypes 4 3 14 21 40",
        "fill 256 metatypes 0",
        "fill 256 prefix gob",
        "fill 256 prefix bat",
        "fill 256 prefix Lever_",
        "fill 256 name Bat_1",
        "fill 256 flag 0x4000",
        "fill 256 flag 0x1000",
        "fill 256 flag 0x2",
        "fill 256 initflag 0x2",
        "fill 256 flag 0x80000",
        "fill 256 initflag 0x80000",
        "fill 256 flag 0x8000",
        "fill 256 initflag 0x8000",
        "fill 256 flag 0x100000",
        "fill 256 initflag 0x100000",
        "fill 256 marker Goblin_01",
        "fill 256 world 0",
        "fill 256 world 1",
        "fill 256 world 2",
        "fill 256 world 3",
        // Attackability: character and visible, not invulnerable, hit points, factions, body.
        "fill 256 canattack - 1",
        "fill 256 canattack 2 1",
        "fill 256 canattack 3 0x8",
        "fill 256 canattack 36 1",
        "fill 256 canattack 37 2",
        "fill 256 canattack - 0xFF",
        "fill 256 canattack 8 0xFFFF",
        "fill 256 canattack 6 0xFFFF",
        // Combinations.
        "fill 256 and 2 type 10 world 0",
        "fill 256 and 3 prefix bat flag 0x2 nottype 0",
        "fill 256 and 0",
        "fill 256 or 2 name Crate name Box_1",
        "fill 256 or 3 world 1 type 22 metatype 5",
        "fill 256 or 0",
        "fill 256 and 2 or 2 type 12 type 2 world 2",
        "fill 256 or 2 and 2 type 10 world 1 flag 0x40",
        nineConditions,
        // FillList limits.
        "fill 3 type 10",
        "fill 0 type 10",
        "fill 1 prefix zzz",
        "fill 13 type 10",
        "fill 14 type 10",
        "fill 40 all",
        "fill 39 all",
        // Random picks by prefix.
        "random 1 10 bat",
        "random 42 12 gob",
        "random 7 6 zone",
        "random 3 3 nothing",
        "random 0 8 s",
        "random 99 4 Dup_5",
    });
    // Logged while the nine-part query was being built, which is why the capture starts before the
    // queries run.
    EXPECT_TRUE(log.containsFragment("IterationConditionAnd::And: more than 8 conditions"));
}

}  // namespace
