/*
 * Exercises a collection that files each value under a unique name and a small numeric id. Most
 * entries come in through insertThing, which leaves the collection holding the only reference, so
 * that an unforced remove can succeed; tests that keep a ThingPtr of their own provoke the refusal
 * instead. The tests insert, remove and insert again, and check that the next id, the highest id,
 * the size and the lookups still agree. Definitions runs the same template on plain values, with a
 * use counter in the properties in place of a reference count and a hook that logs removals.
 */
#include "talvek/core/detail/SIDedCollection.h"
#include "testsupport/talvek/Adopt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

using talvek::core::detail::SIDedCollection;
using talvek::core::detail::sidedcollection::SEmptyProperties;
using talvek::core::detail::sidedcollection::SValueTraits;

namespace {

// The number tells a test which object an id leads to after ids were reused or entries renamed.
class CThing : public talvek::IReferenceCounted {
public:
    explicit CThing(int value) : Value(value) {}
    int Value;
};

typedef boost::intrusive_ptr<CThing> ThingPtr;

// The returned pointer holds the only reference: once a collection stores a copy, the count reads
// 2.
ThingPtr makeThing(int value)
{
    return testsupport::adopt(new (talvek::memory::EMH_DEFAULT) CThing(value));
}

// A per-entry record that a rename must keep.
struct STag {
    std::string Text = "default";
};

typedef SIDedCollection<ThingPtr, unsigned short, false, STag, SValueTraits> Things;
// Takes the template's defaults for everything after the value type.
typedef SIDedCollection<ThingPtr> Shaders;

// The id that means no entry. Usable ids end at 0xFFFE, so this value can report a failed lookup
// or insert, and also the highest id of an empty collection.
constexpr unsigned short kNone = 0xFFFF;

// Inserts a thing that only the collection holds.
unsigned short insertThing(Things& things, const char* name, int value)
{
    // The temporary pointer dies with this statement, so the collection's reference is the last
    // one and remove(id) works without force. The false leaves the name with the caller, and the
    // collection keeps its own copy.
    return things.insert(name, makeThing(value), false);
}

TEST(SIDedCollectionTest, LowestFreeIdIsReused)
{
    Things things;
    EXPECT_EQ(insertThing(things, "a", 1), 0);
    EXPECT_EQ(insertThing(things, "b", 2), 1);
    EXPECT_EQ(insertThing(things, "c", 3), 2);
    EXPECT_EQ(things.getNextId(), 3);
    EXPECT_TRUE(things.remove(1));
    EXPECT_EQ(things.getNextId(), 1);
    EXPECT_EQ(things.size(), 2);
    // A free id inside the range gives its empty value.
    EXPECT_EQ(things.get(1), nullptr);
    // The gap at 1 is not at the end, so the highest id stays 2 although only two entries are
    // left.
    EXPECT_EQ(things.getMaxID(), 2);

    EXPECT_EQ(insertThing(things, "d", 4), 1);
    // With the gap filled, the next id jumps past the entry still at 2.
    EXPECT_EQ(things.getNextId(), 3);
    EXPECT_EQ(things.get(1)->Value, 4);
    EXPECT_EQ(things.getId("d"), 1);
    EXPECT_EQ(things.size(), 3);
}

// After the two removals ids 1 and 3 are taken. Inserts fill the lowest gap first and step over
// taken ids, so the next id goes 0, 2 and then 4.
TEST(SIDedCollectionTest, NextIdSkipsOccupiedIds)
{
    Things things;
    for (const char* name : {"a", "b", "c", "d"}) {
        insertThing(things, name, 0);
    }
    things.remove(0);
    things.remove(2);
    EXPECT_EQ(things.getNextId(), 0);
    EXPECT_EQ(insertThing(things, "e", 0), 0);
    // 1 is taken: the next free id is 2.
    EXPECT_EQ(things.getNextId(), 2);
    EXPECT_EQ(insertThing(things, "f", 0), 2);
    EXPECT_EQ(things.getNextId(), 4);
}

TEST(SIDedCollectionTest, TrailingFreeEntriesAreDropped)
{
    Things things;
    for (const char* name : {"a", "b", "c", "d"}) {
        insertThing(things, name, 0);
    }
    things.remove(1);
    things.remove(2);
    // The gaps at 1 and 2 remain as long as 3 behind them is taken.
    EXPECT_EQ(things.getMaxID(), 3);
    // Removing the last entry drops it and the free ones before it.
    EXPECT_TRUE(things.remove(3));
    EXPECT_EQ(things.getMaxID(), 0);
    // The next id must follow the shortened range: 1, not one of the dropped ids behind it.
    EXPECT_EQ(things.getNextId(), 1);
    EXPECT_EQ(things.get(1), nullptr);
    EXPECT_EQ(insertThing(things, "e", 0), 1);
    EXPECT_EQ(things.getMaxID(), 1);

    EXPECT_TRUE(things.remove(0));
    EXPECT_TRUE(things.remove(1));
    // An empty collection gives kNone here, because 0 would mean that an entry with id 0 exists.
    EXPECT_EQ(things.getMaxID(), kNone);
    EXPECT_EQ(things.size(), 0);
    EXPECT_EQ(things.getNextId(), 0);
    EXPECT_EQ(things.idBegin(), things.idEnd());
}

TEST(SIDedCollectionTest, LookupsOfAbsentNamesAndIds)
{
    Things things;
    insertThing(things, "a", 1);
    EXPECT_EQ(things.getId("zzz"), kNone);
    EXPECT_EQ(things.getId(nullptr), kNone);
    EXPECT_EQ(things.get(kNone), nullptr);
    // Compares addresses: a failed get returns a reference to the one shared Invalid value, which
    // can be read but belongs to no entry.
    EXPECT_EQ(&things.get(kNone), &Things::Invalid);
    EXPECT_EQ(&things.get(1), &Things::Invalid);
    EXPECT_FALSE(things.remove(1));
    // Force overrides only the check for use; an id without an entry is still refused.
    EXPECT_FALSE(things.remove(kNone, true));
    EXPECT_FALSE(things.rename(5, "b", false));
}

TEST(SIDedCollectionTest, RemovalOfAValueInUseNeedsForce)
{
    Things things;
    const ThingPtr held = makeThing(7);
    const unsigned short id = things.insert("held", held, false);
    // One reference is held here and one by the collection. The extra one makes the unforced
    // remove fail and leave the entry in place.
    EXPECT_EQ(held->getReferenceCount(), 2);
    EXPECT_FALSE(things.remove(id));
    EXPECT_EQ(things.get(id), held);
    // Force drops the entry and the collection's reference, so held stays usable with a count of
    // 1.
    EXPECT_TRUE(things.remove(id, true));
    EXPECT_EQ(things.getId("held"), kNone);
    EXPECT_EQ(held->getReferenceCount(), 1);
}

TEST(SIDedCollectionTest, RemoveAllWithoutForceKeepsValuesInUse)
{
    Things things;
    const ThingPtr held = makeThing(1);
    things.insert("b-held", held, false);
    insertThing(things, "a", 2);
    insertThing(things, "c", 3);
    // The held entry has id 0 and its name sorts between the other two, so a sweep by id or by
    // name has to pass over it and go on.
    EXPECT_EQ(things.removeUnused(), 2);
    EXPECT_EQ(things.size(), 1);
    EXPECT_EQ(things.getId("b-held"), 0);
    EXPECT_EQ(things.removeAll(), 0);
    EXPECT_EQ(things.removeAll(true), 1);
    EXPECT_EQ(things.size(), 0);
    EXPECT_EQ(things.getMaxID(), kNone);
}

TEST(SIDedCollectionTest, RenameConflictsAreRefused)
{
    Things things;
    const unsigned short a = insertThing(things, "alpha", 1);
    const unsigned short b = insertThing(things, "beta", 2);
    EXPECT_FALSE(things.rename(a, "beta", false));
    // An entry's own current name is refused like any other taken name.
    EXPECT_FALSE(things.rename(a, "alpha", false));
    EXPECT_FALSE(things.rename(a, nullptr, false));
    EXPECT_EQ(things.getId("alpha"), a);
    EXPECT_EQ(things.getId("beta"), b);
    EXPECT_EQ(things.get(a)->Value, 1);
    EXPECT_EQ(things.get(b)->Value, 2);
}

TEST(SIDedCollectionTest, RenameKeepsIdValueAndProperties)
{
    Things things;
    const unsigned short id = insertThing(things, "old", 5);
    insertThing(things, "other", 6);
    EXPECT_EQ(things.getProperties(id).Text, "default");
    // Writes through the returned reference, so that the rename has a changed record to keep and
    // not just the default.
    things.getProperties(id).Text = "loaded from old.png";
    EXPECT_TRUE(things.rename(id, "new", false));
    EXPECT_EQ(things.getId("old"), kNone);
    EXPECT_EQ(things.getId("new"), id);
    EXPECT_EQ(things.get(id)->Value, 5);
    EXPECT_EQ(things.getProperties(id).Text, "loaded from old.png");
    EXPECT_EQ(things.size(), 2);
}

TEST(SIDedCollectionTest, KeysOutliveTheCallersText)
{
    Things things;
    char name[16];
    std::strcpy(name, "middle");
    const unsigned short id = insertThing(things, name, 1);
    // Gives "middle" a neighbour on each side. If the key changed to "zzzz-later" along with the
    // buffer, it would stand before "zzz" but sort after it, and searches by name would go wrong.
    insertThing(things, "aaa", 2);
    insertThing(things, "zzz", 3);
    // The caller reuses its buffer: the stored key must not change with it.
    std::strcpy(name, "zzzz-later");
    EXPECT_EQ(things.getId("middle"), id);
    EXPECT_EQ(things.getId("zzzz-later"), kNone);

    char renamed[16];
    std::strcpy(renamed, "bbb");
    // A rename has to copy its text as well, which overwriting the buffer right afterwards puts to
    // the test.
    EXPECT_TRUE(things.rename(id, renamed, false));
    std::strcpy(renamed, "yyy");
    EXPECT_EQ(things.getId("bbb"), id);

    // The name index stays in name order.
    std::vector<std::string> names;
    for (auto it = things.idBegin(); it != things.idEnd(); ++it) {
        names.push_back(it->first.get());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"aaa", "bbb", "zzz"}));
}

TEST(SIDedCollectionTest, AdoptedNamesAreFreedByTheCollection)
{
    // Opened outside the inner block, so that it can still count once the collection is destroyed.
    testsupport::TalvekAllocScope scope;
    {
        Things things;
        // The collection frees a name it adopts, so the text must come from the matching talvek
        // allocation. Eight bytes are enough for five letters and the terminator.
        char* owned = static_cast<char*>(operator new[](8, talvek::memory::EMH_DEFAULT));
        std::strcpy(owned, "owned");
        const unsigned short id = things.insert("x", makeThing(1), false);
        // The true hands the text over; after this success the test must not free it.
        EXPECT_EQ(things.insert(owned, makeThing(2), true), 1);
        EXPECT_EQ(things.getId("owned"), 1);

        char* renamedTo = static_cast<char*>(operator new[](8, talvek::memory::EMH_DEFAULT));
        std::strcpy(renamedTo, "later");
        EXPECT_TRUE(things.rename(id, renamedTo, true));
        EXPECT_EQ(things.getId("later"), id);

        // A refused adoption leaves the text with the caller.
        char* refused = static_cast<char*>(operator new[](8, talvek::memory::EMH_DEFAULT));
        std::strcpy(refused, "owned");
        // Id 1 already has the name "owned", so both the rename and the insert fail, and the text
        // has to be freed by hand below.
        EXPECT_FALSE(things.rename(id, refused, true));
        EXPECT_EQ(things.insert(refused, makeThing(3), true), kNone);
        EXPECT_STREQ(refused, "owned");
        operator delete[](refused);
        // Frees the adopted "owned" by removal, while "later" is left for the collection's
        // destructor, so both ways are covered.
        EXPECT_TRUE(things.remove(1));
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(SIDedCollectionTest, DuplicateInsertIsRefusedUnchanged)
{
    Things things;
    const unsigned short a = insertThing(things, "a", 1);
    // A taken name does not replace the value and a null name is not stored. Neither attempt uses
    // up an id, so the next one stays 1.
    EXPECT_EQ(insertThing(things, "a", 2), kNone);
    EXPECT_EQ(insertThing(things, nullptr, 2), kNone);
    EXPECT_EQ(things.size(), 1);
    EXPECT_EQ(things.getNextId(), 1);
    EXPECT_EQ(things.get(a)->Value, 1);
    EXPECT_TRUE(things.remove(a));
    // Also shows that the refused inserts left nothing behind in the name index.
    EXPECT_EQ(things.idBegin(), things.idEnd());
}

TEST(SIDedCollectionTest, IterationGivesNamesInOrderWithTheirIds)
{
    Shaders shaders;
    shaders.insert("gamma", makeThing(0), false);
    shaders.insert("alpha", makeThing(0), false);
    shaders.insert("beta", makeThing(0), false);
    std::vector<std::string> names;
    std::vector<unsigned short> ids;
    for (auto it = shaders.idBegin(); it != shaders.idEnd(); ++it) {
        names.push_back(it->first.get());
        ids.push_back(it->second.Id);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    // Ids follow the order of insertion and names the alphabet: "gamma" came first and has id 0,
    // so it is last here.
    EXPECT_EQ(ids, (std::vector<unsigned short>{1, 2, 0}));
}

TEST(SIDedCollectionTest, EverythingAllocatedIsFreed)
{
    testsupport::TalvekAllocScope scope;
    {
        Things things;
        for (int i = 0; i < 50; ++i) {
            char name[24];
            std::snprintf(name, sizeof(name), "thing%02d", i);
            insertThing(things, name, i);
        }
        // Removes ids 0, 3 and so on up to 48. Id 49 stays, so the gaps remain inside the range,
        // and id 1 is still there for the rename.
        for (int i = 0; i < 50; i += 3) {
            things.remove(static_cast<unsigned short>(i));
        }
        things.rename(1, "renamed", false);
        // Proves that the scope sees the collection's allocations; otherwise the final count of 0
        // would say little.
        EXPECT_GT(scope.leakedBlocks(), 0);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(SIDedCollectionTest, FullIdRangeRefusesFurtherInserts)
{
    Shaders shaders;
    // One object serves all entries, so each of them counts as in use and can be removed only by
    // force.
    const ThingPtr shared = makeThing(0);
    char name[16];
    // Fills ids 0 to 0xFFFE. The assert ends the test at the first wrong id instead of reporting
    // thousands.
    for (int i = 0; i < 0xFFFF; ++i) {
        std::snprintf(name, sizeof(name), "s%05d", i);
        ASSERT_EQ(shaders.insert(name, shared, false), i);
    }
    EXPECT_EQ(shaders.getNextId(), kNone);
    EXPECT_EQ(shaders.getMaxID(), 0xFFFE);
    EXPECT_EQ(shaders.insert("one too many", shared, false), kNone);
    EXPECT_EQ(shaders.getId("one too many"), kNone);
    EXPECT_TRUE(shaders.remove(0x1234, true));
    // The freed id is the only one left to give out.
    EXPECT_EQ(shaders.insert("fits again", shared, false), 0x1234);
}

// The collection of global parameter definitions in miniature: values by copy, a use count in
// the properties, and a hook before removal.
struct SDefinition {
    std::string Name;
    int Size = 0;
};

// Declared ahead to break a circle: Definitions needs both types as arguments, and the hook takes
// a Definitions reference.
struct SUseCount;
struct SUseTraits;
typedef SIDedCollection<SDefinition, unsigned short, true, SUseCount, SUseTraits> Definitions;

struct SUseCount {
    // A new entry starts at 1, the value that lets it be removed without force.
    int Uses = 1;
    // Static because the hook has no instance to write to. It outlives the collection, so the test
    // clears it first.
    static std::vector<std::string> Removed;
    static void onRemove(Definitions& owner, unsigned short id)
    {
        // The entry is still whole when the hook runs.
        Removed.push_back(owner.get(id).Name);
    }
};
std::vector<std::string> SUseCount::Removed;

struct SUseTraits {
    // A plain value has no reference count, so the counter alone decides. Anything but 1 blocks an
    // unforced removal, even 0.
    static bool isUsedElsewhere(const SDefinition&, const SUseCount& properties)
    {
        return properties.Uses != 1;
    }
};

TEST(SIDedCollectionTest, ValueCollectionWithUseCountsAndRemovalHook)
{
    SUseCount::Removed.clear();
    Definitions definitions;
    const unsigned short a = definitions.insert("a", SDefinition{"a", 4}, false);
    const unsigned short b = definitions.insert("b", SDefinition{"b", 16}, false);
    definitions.getProperties(b).Uses = 2;
    EXPECT_FALSE(definitions.remove(b));
    EXPECT_TRUE(definitions.remove(a));
    // Id 0 is now a gap before b at id 1, so get gives a default definition.
    EXPECT_EQ(definitions.get(a).Name, "");
    EXPECT_EQ(definitions.get(kNone).Size, 0);
    EXPECT_EQ(definitions.removeAll(), 0);
    definitions.getProperties(b).Uses = 1;
    EXPECT_EQ(definitions.removeAll(), 1);
    // Only removals that go through reach the hook: the refused remove and the first removeAll
    // logged nothing, so "b" appears once.
    EXPECT_EQ(SUseCount::Removed, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
