// Events tracks whose counts do not match what the file holds: fewer lists than keys, fewer keys
// than lists, counts below 0 or past the data, counts without their arrays, name counts past their
// names. Only keys below both the key count and the list count are reported, each with the names
// that lie in the file; nothing is read outside it (the sanitizer build proves it).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "EventsTestSupport.h"

namespace eventstest {
namespace {

using Events = std::vector<std::string>;
namespace V = L::events;

bdae::Hooks word(const std::string& record, uint32_t offset, uint32_t value)
{
    bdae::Hooks h;
    h.words[{record, offset}] = value;
    return h;
}

TEST(EventsBadTrack, ReportsOnlyKeysWithListsAndNamesInTheFile)
{
    const bdae::EventsTrack plain{L::S32, {100, 500, 900}, {{"A"}, {"B", "B2"}, {"C"}}};
    const Events all = {"A@900", "B@500", "B2@500", "C@100"};
    const std::string second = "eventsTrack.lists[1]";
    const struct {
        const char* name;
        bdae::EventsTrack track;
        bdae::Hooks hooks;
        Events events;  // from 0 to 1000
        int lastEntry;  // findEntry(1000)
        int timeOfC;    // getEventTimeFromEventName("C")
        int timeOfB;
    } cases[] = {
        {"as written", plain, {}, all, 2, 900, 500},
        {"fewer lists than keys",
         plain,
         word("eventsTrack", V::kListCount, 2),
         {"A@900", "B@500", "B2@500"},
         2,
         -1,
         500},
        {"fewer keys than lists",
         plain,
         word("eventsTrack", V::kKeyCount, 2),
         {"A@900", "B@500", "B2@500"},
         1,
         -1,
         500},
        {"a key count of -1",
         plain,
         word("eventsTrack", V::kKeyCount, uint32_t(-1)),
         {},
         -1,
         -1,
         -1},
        {"a key count of INT_MIN",
         plain,
         word("eventsTrack", V::kKeyCount, uint32_t(INT_MIN)),
         {},
         -1,
         -1,
         -1},
        {"a key count of INT_MAX, keys past the file",
         plain,
         word("eventsTrack", V::kKeyCount, INT_MAX),
         {},
         -1,
         -1,
         -1},
        {"a list count of -1",
         plain,
         word("eventsTrack", V::kListCount, uint32_t(-1)),
         {},
         2,
         -1,
         -1},
        {"a list count of INT_MAX: the keys' lists are there", plain,
         word("eventsTrack", V::kListCount, INT_MAX), all, 2, 900, 500},
        {"a key count without keys",
         {L::S32, {}, {{"A"}, {"B"}, {"C"}}},
         word("eventsTrack", V::kKeyCount, 3),
         {},
         -1,
         -1,
         -1},
        {"a list count without lists",
         {L::S32, {100, 500, 900}, {}},
         word("eventsTrack", V::kListCount, 3),
         {},
         2,
         -1,
         -1},
        {"a name count of -2",
         plain,
         word(second, 0, uint32_t(-2)),
         {"A@900", "C@100"},
         2,
         900,
         -1},
        {"a name count of INT_MAX, names past the file",
         plain,
         word(second, 0, INT_MAX),
         {"A@900", "C@100"},
         2,
         900,
         -1},
        {"one name fewer", plain, word(second, 0, 1), {"A@900", "B@500", "C@100"}, 2, 900, 500},
        {"a list of null names",
         {L::S32, {100, 500, 900}, {{"A"}, {std::nullopt, "B", std::nullopt}, {std::nullopt}}},
         {},
         {"A@900", "B@500"},
         2,
         -1,
         500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedTrack loaded(eventsDocument(c.track), c.hooks);
        ASSERT_TRUE(loaded.track());
        Recorder recorder;
        const auto manager = recordingManager(*loaded.track(), recorder);
        manager->onUpdate(0, 1000, 0, 1000);
        EXPECT_EQ(recorder.take(), c.events);
        EXPECT_EQ(manager->findEntry(1000), c.lastEntry);
        EXPECT_EQ(manager->getLastIndex(), c.lastEntry);
        EXPECT_EQ(manager->getEventTimeFromEventName("C"), c.timeOfC);
        EXPECT_EQ(manager->getEventTimeFromEventName("B"), c.timeOfB);
        // Wrapping, backwards, the plain form and any index span report no other names.
        std::set<std::string> allowed;
        for (const std::string& event : c.events)
            allowed.insert(event.substr(0, event.find('@')));
        manager->onUpdate(950, 150, 0, 1000);
        manager->onUpdate(150, 100, 0, 1000);
        manager->onUpdate(INT_MIN, INT_MAX);
        manager->dispatchEvents(INT_MIN, INT_MAX, 0);
        std::set<std::string> reported;
        for (const std::string& event : recorder.take())
            reported.insert(event.substr(0, event.find('@')));
        EXPECT_EQ(reported, allowed);
    }
}

}  // namespace
}  // namespace eventstest
