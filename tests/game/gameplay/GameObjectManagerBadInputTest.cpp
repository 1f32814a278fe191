// Object lists and metatype tables that are cut or lie about their counts and sizes: every prefix
// of the level's lists and of a metatype table, counts and entry sizes of -1, INT_MAX and past the
// data. Each builds what fits before the fault, says once where it stopped, and never reads
// outside the resource.
#include "gameplay/GameObjectManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "ObjectListTestSupport.h"
#include "databuild/GameRecords.h"
#include "databuild/Level.h"
#include "game/testsupport/GameLog.h"
#include "game/testsupport/LevelFixture.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "generic/res/FileManager.h"
#include "testsupport/TempDir.h"

namespace {

namespace records = databuild::records;
using objectlisttest::idsOf;
using objectlisttest::managerLines;

// The extra resource the lying lists and tables are written to. The same number turns up in the
// expected log lines, which build it with std::to_string, so changing it here changes both sides.
constexpr int kBadRes = 4103;

// Makes a type 0 record with the given id. The objects built from it keep that id, so a list of
// ids tells which entries survived a fault.
records::Basic basic(int id, const char* name)
{
    records::Basic record;
    record.header.type = 0;
    record.header.id = id;
    record.header.name = name;
    return record;
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Keeps one world per test and builds a separate, short-lived manager in it for each case, so the
// objects of one case cannot be counted in the next.
class GameObjectManagerBadInput : public gameplaytest::LevelFixture {
protected:
    // Writes the resource and loads it as an object list into a new manager of the world.
    std::vector<int> loadList(const std::vector<uint8_t>& bytes, int* added = nullptr)
    {
        // Writes the whole test level again with this one resource beside it, so a second call in
        // the same test replaces the bytes of the first.
        EXPECT_TRUE(level.write(databuild::testLevel(), {gameplaytest::resource(kBadRes, bytes)}));
        GameObjectManager objects(&world);
        const int count = objects.Load(kBadRes, 0);
        if (added)
            *added = count;
        // Only ids leave this function: the manager is a local and is gone when it returns, so no
        // object pointers may be handed out.
        std::vector<int> ids = idsOf(objects);
        // Load answers the number of objects it built, not the number the resource claims. A list
        // that says 5 but holds three entries must give 3, and one that says -1 must give 0.
        EXPECT_EQ(count, static_cast<int>(ids.size()));
        return ids;
    }

    // A resource's file rewritten in place: nothing holds it loaded, so the next load reads it.
    void rewrite(int res, const std::vector<uint8_t>& bytes)
    {
        // Rewriting only means something while the resource is not loaded. With a reference still
        // held, the next load could answer from the old bytes. A failed check leaves this function
        // before the file is touched.
        ASSERT_EQ(FileManager::s_mgr->_GetRefCount(res), 0);
        const std::string path = level.pathOf(res);
        // The folder takes a path relative to the level's root, so the root and the separator
        // behind it are cut off: root "/t/lv" and path "/t/lv/a/b" give "a/b".
        level.folder().write(path.substr(level.root().size() + 1), bytes);
    }

    WorldManager world;
};

TEST_F(GameObjectManagerBadInput, CountsAndSizesThatLieEndTheListWithALine)
{
    // One size serves all three entries only because their names "A", "B" and "C" are equally
    // long. A longer name in one of them would shift each offset computed from this value.
    const int entrySize = static_cast<int>(records::write(basic(70, "A")).size());
    // Entry n starts at byte 4 + n * (4 + entrySize); the size word is its first.
    const auto at = [entrySize](int entry) { return std::to_string(4 + entry * (4 + entrySize)); };
    const std::string res = std::to_string(kBadRes);
    // Change spoils a well-formed list of 70, 71 and 72; Ids are the objects that must still be
    // built, and Lines the exact log that goes with them.
    struct Case {
        const char* Name;
        std::function<void(records::EntryList&)> Change;
        std::vector<int> Ids;
        std::vector<std::string> Lines;
    };
    // A bad count or a size that cannot fit ends the list, because the start of the next entry is
    // then unknown. An entry whose size fits but whose record does not is dropped alone, and
    // reading goes on at the next size word.
    const Case cases[] = {
        {"the list as written", [](records::EntryList&) {}, {70, 71, 72}, {}},
        {"count 0", [](records::EntryList& l) { l.writtenCount = 0; }, {}, {}},
        {"count -1",
         [](records::EntryList& l) { l.writtenCount = -1; },
         {},
         {"GameObjectManager::Load: resource " + res + " has count -1"}},
        {"count INT_MIN",
         [](records::EntryList& l) { l.writtenCount = INT_MIN; },
         {},
         {"GameObjectManager::Load: resource " + res + " has count -2147483648"}},
        {"count INT_MAX",
         [](records::EntryList& l) { l.writtenCount = INT_MAX; },
         {70, 71, 72},
         {"GameObjectManager::Load: resource " + res + " ends after 3 of 2147483647 entries"}},
        {"count past the data",
         [](records::EntryList& l) { l.writtenCount = 5; },
         {70, 71, 72},
         {"GameObjectManager::Load: resource " + res + " ends after 3 of 5 entries"}},
        {"size -1",
         [](records::EntryList& l) { l.entries[1].writtenSize = -1; },
         {70},
         {"GameObjectManager::Load: entry 1 of resource " + res + " has size -1 at byte " + at(1) +
          "; the list ends there"}},
        {"size -4",
         [](records::EntryList& l) { l.entries[1].writtenSize = -4; },
         {70},
         {"GameObjectManager::Load: entry 1 of resource " + res + " has size -4 at byte " + at(1) +
          "; the list ends there"}},
        {"size INT_MAX",
         [](records::EntryList& l) { l.entries[1].writtenSize = INT_MAX; },
         {70},
         {"GameObjectManager::Load: entry 1 of resource " + res + " has size 2147483647 at byte " +
          at(1) + "; the list ends there"}},
        {"size INT_MIN",
         [](records::EntryList& l) { l.entries[0].writtenSize = INT_MIN; },
         {},
         {"GameObjectManager::Load: entry 0 of resource " + res +
          " has size -2147483648 at byte 4; the list ends there"}},
        {"size past the data",
         [](records::EntryList& l) { l.entries[2].sizeOff = 1; },
         {70, 71},
         {"GameObjectManager::Load: entry 2 of resource " + res + " has size " +
          std::to_string(entrySize + 1) + " at byte " + at(2) + "; the list ends there"}},
        {"cut inside the last record",
         [entrySize](records::EntryList& l) {
             // Keeps the count, two whole entries, the third size word and half of the third
             // record. With an entry size of 40 that is 4 + 88 + 4 + 20 = 116 of 136 bytes, so the
             // size word is readable but reaches past the data.
             l.cutAt = static_cast<size_t>(4 + 2 * (4 + entrySize) + 4 + entrySize / 2);
         },
         {70, 71},
         {"GameObjectManager::Load: entry 2 of resource " + res + " has size " +
          std::to_string(entrySize) + " at byte " + at(2) + "; the list ends there"}},
        {"cut inside a size",
         [entrySize](records::EntryList& l) {
             // Leaves two of the four bytes of entry 1's size word. No size can be read, so the
             // expected line counts entries, "1 of 3", and names neither a size nor a byte.
             l.cutAt = static_cast<size_t>(4 + (4 + entrySize) + 2);
         },
         {70},
         {"GameObjectManager::Load: resource " + res + " ends after 1 of 3 entries"}},
        {"a record shorter than its entry",
         [](records::EntryList& l) {
             std::vector<uint8_t> padded = records::write(basic(71, "B"));
             // The four extra bytes belong to the entry and are counted in its size, but the
             // record's reader does not need them. Object 71 is still built, and 72 is found
             // because the next entry is located by the size and not by where the reader stopped.
             padded.insert(padded.end(), {1, 2, 3, 4});
             l.entries[1] = records::Entry::raw(padded);
         },
         {70, 71, 72},
         {"WARNING: unused parameters were defined"}},
        {"a record longer than its entry",
         [](records::EntryList& l) {
             // The entry keeps its bytes: the four it lost read as the next entry's size,
             // the record's last field (cull distance 5000).
             l.entries[0].sizeOff = -4;
         },
         {},
         {"GameObjectManager::Load: entry 0 of resource " + res + " does not fit its " +
              std::to_string(entrySize - 4) + " bytes",
          "WARNING: unused parameters were defined",
          "GameObjectManager::Load: entry 1 of resource " + res + " has size 5000 at byte " +
              std::to_string(4 + entrySize) + "; the list ends there"}},
        {"size 0",
         [](records::EntryList& l) {
             // Rebuilds the tail as an entry with no bytes followed by 72. The empty entry still
             // has its size word of 0, so Load steps over it and reads 72 from the right place.
             l.entries.erase(l.entries.begin() + 1, l.entries.end());
             l.entries.push_back(records::Entry::raw({}));
             l.entries.push_back(basic(72, "C"));
         },
         {70, 72},
         {"GameObjectManager::Load: entry 1 of resource " + res + " does not fit its 0 bytes",
          "WARNING: unused parameters were defined"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a fresh list, since Change edits it in place.
        records::EntryList list;
        list.entries = {basic(70, "A"), basic(71, "B"), basic(72, "C")};
        c.Change(list);
        // Opened before the load and closed with the pass, so each case is compared with its own
        // lines only.
        testsupport::LogCapture log;
        EXPECT_EQ(loadList(records::writeObjectList(list)), c.Ids);
        // The whole vector is compared, so order and number count too: an empty Lines means that
        // the load must log nothing.
        EXPECT_EQ(managerLines(log), c.Lines);
    }
}

TEST_F(GameObjectManagerBadInput, ResourcesTooShortForACountOrMissingBuildNothing)
{
    // Zero, two and three bytes, all shorter than the four-byte count. The bytes {9, 0, 0} must
    // not be taken for a count of 9.
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 0}, std::vector<uint8_t>{9, 0, 0}}) {
        testsupport::LogCapture log;
        // loadList also checks the returned count, so a resource that is there but too short
        // answers 0, unlike the missing ones below, which answer -1.
        EXPECT_TRUE(loadList(bytes).empty());
        EXPECT_EQ(managerLines(log),
                  std::vector<std::string>{"GameObjectManager::Load: resource " +
                                           std::to_string(kBadRes) + " holds no count"});
    }
    GameObjectManager objects(&world);
    testsupport::LogCapture log;
    EXPECT_EQ(objects.Load(4321, 0), -1);
    EXPECT_EQ(objects.Load(-1, 0), -1);
    EXPECT_EQ(managerLines(log), (std::vector<std::string>{
                                     "GameObjectManager::Load: resource 4321 cannot be loaded",
                                     "GameObjectManager::Load: resource -1 cannot be loaded",
                                 }));
}

TEST_F(GameObjectManagerBadInput, EveryPrefixOfTheLevelsListsBuildsAPrefixOfTheirObjects)
{
    for (const int res : {databuild::kLevelListAId, databuild::kLevelListBId}) {
        SCOPED_TRACE(res);
        // Read into memory before the first rewrite, because the file itself is shortened from
        // then on and can no longer serve as the source.
        const std::vector<uint8_t> whole = bytesOf(testsupport::readFile(level.pathOf(res)));
        // Types are compared and not ids: entries without an id of their own draw a new one from a
        // running counter at each load, so their ids differ from pass to pass.
        std::vector<int> full;
        {
            // The inner scope ends this manager before the first rewrite, which needs the resource
            // to be unreferenced.
            GameObjectManager objects(&world);
            objects.Load(res, 0);
            for (GameObject* o = objects.GetHead(); o; o = GameObjectList::GetNext(o))
                full.push_back(o->GetType());
        }
        size_t last = 0;
        // The bound is inclusive: cut 0 is an empty file and the last pass writes the list back
        // whole.
        for (size_t cut = 0; cut <= whole.size(); ++cut) {
            rewrite(res, std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
            GameObjectManager objects(&world);
            const int added = objects.Load(res, 0);
            // Even the empty file is a resource that can be loaded, so the answer may be 0 but not
            // -1.
            ASSERT_GE(added, 0) << cut;
            std::vector<int> types;
            for (GameObject* o = objects.GetHead(); o; o = GameObjectList::GetNext(o))
                types.push_back(o->GetType());
            // Must stop the test here, as the next line would otherwise form an iterator past the
            // end of full.
            ASSERT_LE(types.size(), full.size()) << cut;
            EXPECT_EQ(types, std::vector<int>(full.begin(), full.begin() + types.size())) << cut;
            // One more byte may complete an entry but must never lose one that an earlier cut
            // already gave.
            EXPECT_GE(types.size(), last) << cut;
            last = types.size();
        }
        EXPECT_EQ(last, full.size());
    }
}

TEST_F(GameObjectManagerBadInput, MetatypeTablesThatLieKeepTheEntriesBeforeTheFault)
{
    const int entrySize = static_cast<int>(records::write(basic(70, "A")).size());
    const std::string res = std::to_string(kBadRes);
    // Count is both the expected table size and the limit for the loop below, which builds each
    // index under it.
    struct Case {
        const char* Name;
        std::function<void(records::EntryList&)> Change;
        int Count;
        std::vector<std::string> Lines;
    };
    // Metatype n has its size word at byte 4 + n * (4 + entrySize), as in the object lists. For
    // metatype 1 that is 8 + entrySize.
    const Case cases[] = {
        {"as written", [](records::EntryList&) {}, 3, {}},
        {"count -1",
         [](records::EntryList& t) { t.writtenCount = -1; },
         0,
         {"GameObjectManager::LoadMetatypes: resource " + res + " has count -1"}},
        {"count INT_MAX",
         [](records::EntryList& t) { t.writtenCount = INT_MAX; },
         3,
         {"GameObjectManager::LoadMetatypes: resource " + res +
          " ends after 3 of 2147483647 metatypes"}},
        {"size -1",
         [](records::EntryList& t) { t.entries[1].writtenSize = -1; },
         1,
         {"GameObjectManager::LoadMetatypes: metatype 1 of resource " + res +
          " has size -1 at byte " + std::to_string(8 + entrySize) + "; the table ends there"}},
        {"size INT_MAX",
         [](records::EntryList& t) { t.entries[0].writtenSize = INT_MAX; },
         0,
         {"GameObjectManager::LoadMetatypes: metatype 0 of resource " + res +
          " has size 2147483647 at byte 4; the table ends there"}},
        {"size past the data",
         [](records::EntryList& t) { t.entries[2].sizeOff = 1; },
         2,
         {"GameObjectManager::LoadMetatypes: metatype 2 of resource " + res + " has size " +
          std::to_string(entrySize + 1) + " at byte " + std::to_string(4 + 2 * (4 + entrySize)) +
          "; the table ends there"}},
        {"empty",
         [](records::EntryList& t) { t.cutAt = 0; },
         0,
         {"GameObjectManager::LoadMetatypes: resource " + res + " holds no count"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        records::EntryList table;
        table.entries = {basic(70, "A"), basic(71, "B"), basic(72, "C")};
        c.Change(table);
        ASSERT_TRUE(
            level.write(databuild::testLevel(),
                        {gameplaytest::resource(kBadRes, records::writeMetatypeTable(table))}));
        GameObjectManager objects(&world);
        testsupport::LogCapture log;
        // A table with a fault, even an empty one, still counts as loaded; the fault shows only in
        // the count and the log.
        EXPECT_TRUE(objects.LoadMetatypes(kBadRes));
        EXPECT_EQ(objects.GetMetatypeCount(), c.Count);
        // Compared before any object is built, because an index outside the table logs a line of
        // its own into the same capture.
        EXPECT_EQ(managerLines(log), c.Lines);
        // Every index the table has builds its object; the first one past it builds none.
        for (int index = 0; index < c.Count; ++index) {
            // The object is not put in the manager's list, so the test owns it and deletes it. Ids
            // run from 70 in table order, which proves that the index reached its own record.
            GameObject* object = objects.CreateGameObjectFromMetatype(index, 0, nullptr);
            ASSERT_NE(object, nullptr) << index;
            EXPECT_EQ(object->GetId(), 70 + index);
            delete object;
        }
        // With a count of 0 this asks for index 0, so an empty table is covered as well.
        EXPECT_EQ(objects.CreateGameObjectFromMetatype(c.Count, 0, nullptr), nullptr);
    }
}

TEST_F(GameObjectManagerBadInput, EveryPrefixOfAMetatypeTableAnswersItsLookUps)
{
    records::EntryList table;
    records::Character goblin;
    // The helper sets type 0, so the type is overwritten on the next line. An id of -1 leaves the
    // object to get a generated one.
    goblin.basic = basic(-1, "Goblin_a");
    goblin.basic.header.type = 10;
    records::MainCharacter hero;
    hero.character.basic = basic(-1, "Hero_MC");
    hero.character.basic.header.type = 11;
    table.entries = {basic(70, "A"), goblin, hero, basic(73, "Goblin_b")};
    const std::vector<uint8_t> whole = records::writeMetatypeTable(table);
    ASSERT_TRUE(level.write(databuild::testLevel(), {gameplaytest::resource(kBadRes, whole)}));
    int last = 0;
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        rewrite(kBadRes, std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        GameObjectManager objects(&world);
        ASSERT_TRUE(objects.LoadMetatypes(kBadRes)) << cut;
        const int count = objects.GetMetatypeCount();
        // A longer prefix must never hold fewer metatypes than a shorter one.
        EXPECT_GE(count, last) << cut;
        last = count;
        // Runs from one below the table to one past it, so each cut also tries both outside
        // indices. What the calls answer is not compared; deleting the null that an outside index
        // gives does nothing.
        for (int index = -1; index <= count; ++index) {
            delete objects.CreateGameObjectFromMetatype(index, 0, nullptr);
            objects.GetMetatypeName(index);
            int size = 0;
            objects.GetMetatypeRecord(index, &size);
        }
        // The part before the underscore, "Goblin", fits entries 1 and 3. Until entry 1 is
        // complete the answer is -1.
        const int goblinAt = objects.GetMetatypeFromName("Goblin_x");
        EXPECT_TRUE(goblinAt == -1 || goblinAt == 1 || goblinAt == 3) << cut;
        // Four slots, one for each entry of the whole table, though only entries 0 and 3 have type
        // 0 and at most two get filled.
        std::vector<int> zeros(4, -1);
        EXPECT_LE(objects.GetMetatypeListByType(0, zeros.data()), 2) << cut;
        // Takes the last metatype of the cut table. With a count of 0 the index is -1, nothing is
        // spawned and the check is skipped.
        if (GameObject* spawned = objects.SpawnGameObject(count - 1, 0, nullptr)) {
            // The objects built in the loop were never listed, so the spawned one is the only
            // object this manager holds.
            EXPECT_EQ(objects.GetObject(nullptr), spawned) << cut;
        }
    }
    // The last pass has the full table, so all four entries must be there.
    EXPECT_EQ(last, 4);
}

}  // namespace
