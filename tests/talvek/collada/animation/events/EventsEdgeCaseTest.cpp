// The events manager's edge cases by hand: millisecond keys 100, 500 and 900 (A, B, C) in a
// looping range [0, 1000], landing on a key, standing still, wraps with and without keys at the
// end, the whole range, playing backwards; frame keys 3 and 15 where the single-precision frame
// time decides; the time of a listed name and of one no list holds. Then what a manager without a
// callback, a changed callback and a track of an unknown key type do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventsTestSupport.h"

namespace eventstest {
namespace {

using Events = std::vector<std::string>;

bdae::EventsTrack abc()
{
    return {L::S32, {100, 500, 900}, {{"A"}, {"B"}, {"C"}}};
}

TEST(EventsEdgeCases, UpdatesOfALoopingRange)
{
    const LoadedTrack loaded(eventsDocument(abc()));
    ASSERT_TRUE(loaded.track());
    struct Update {
        int previous;
        int current;
        Events events;
        int lastIndex;
    };
    const struct {
        const char* name;
        int lastIndex;  // at creation
        std::vector<Update> updates;
    } cases[] = {
        {"a key exactly at the current time, not again from it",
         -1,
         {{50, 100, {"A@0"}, 0}, {100, 300, {}, 0}}},
        {"no time passed", -1, {{100, 100, {}, -1}}},
        {"a wrap without keys after the previous time", -1, {{950, 150, {"A@50"}, 0}}},
        {"a wrap: the end part, then the start part",
         -1,
         {{450, 120, {"B@620", "C@220", "A@20"}, 0}}},
        {"the whole range", -1, {{0, 1000, {"A@900", "B@500", "C@100"}, 2}}},
        {"backwards inside the range", 1, {{800, 700, {"C@800", "A@600", "B@200"}, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        const auto manager = recordingManager(*loaded.track(), recorder, c.lastIndex);
        for (const Update& u : c.updates) {
            manager->onUpdate(u.previous, u.current, 0, 1000);
            EXPECT_EQ(recorder.take(), u.events) << u.previous << " to " << u.current;
            EXPECT_EQ(manager->getLastIndex(), u.lastIndex);
        }
    }
}

TEST(EventsEdgeCases, FrameKeysLieAtTheirSinglePrecisionTimes)
{
    const LoadedTrack loaded(eventsDocument({L::U8, {3, 15}, {{"three"}, {"fifteen"}}}));
    ASSERT_TRUE(loaded.track());
    Recorder recorder;
    const auto manager = recordingManager(*loaded.track(), recorder);
    // 100 / 33.333332 is not before frame 3; 99 / 33.333332 is.
    EXPECT_EQ(manager->findEntry(100), 0);
    EXPECT_EQ(manager->findEntry(99), -1);
    // 100 - 3 x 33.333332 is below 1.
    manager->dispatchEvents(0, 0, 100);
    EXPECT_EQ(recorder.take(), Events{"three@0"});
    // 15 x 33.333332 = 499.99998.
    EXPECT_EQ(manager->getEventTimeFromEventName("fifteen"), 499);
    EXPECT_EQ(manager->getEventTimeFromEventName("three"), 100);
    EXPECT_EQ(manager->getEventTimeFromEventName("twelve"), -1);
    EXPECT_EQ(manager->getEventTimeFromEventName(nullptr), -1);
}

TEST(EventsEdgeCases, TheLastKeyListingANameGivesItsTime)
{
    const struct {
        const char* name;
        bdae::EventsTrack track;
        const char* asked;
        int time;
    } cases[] = {
        {"one key", abc(), "B", 500},
        {"several keys: the last", {L::S32, {100, 500, 900}, {{"A"}, {"x", "A"}, {"B"}}}, "A", 500},
        {"names match exactly", abc(), "a", -1},
        {"no lists", {L::S32, {100}, {}}, "A", -1},
        {"u16 frames", {L::U16, {0, 30, 600}, {{"s"}, {"t"}, {"u"}}}, "t", 999},
        {"a type code without key times", {L::Float, {1, 2}, {{"A"}, {"B"}}}, "A", 0},
        {"a type code without key times, a name no list holds",
         {L::S16, {1}, {{"A"}}},
         "missing",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedTrack loaded(eventsDocument(c.track));
        ASSERT_TRUE(loaded.track());
        Recorder recorder;
        EXPECT_EQ(recordingManager(*loaded.track(), recorder)->getEventTimeFromEventName(c.asked),
                  c.time);
    }
}

TEST(EventsEdgeCases, WithoutACallbackNothingIsReportedAndTheLastIndexStays)
{
    const LoadedTrack loaded(eventsDocument(abc()));
    ASSERT_TRUE(loaded.track());
    Recorder recorder;
    const auto manager = boost::intrusive_ptr<CEventsManager>(
        new CEventsManager(*loaded.track(), nullptr, &recorder, 1), false);
    EXPECT_EQ(manager->getReferenceCount(), 1);
    manager->onUpdate(0, 1000, 0, 1000);
    manager->onUpdate(0, 1000);
    manager->dispatchEvents(0, 2, 1000);
    EXPECT_EQ(manager->getLastIndex(), 1);
    // A callback set later reports to its own user data.
    Recorder other;
    manager->setCallback(&Recorder::record, &other);
    EXPECT_EQ(manager->getCallback(), &Recorder::record);
    EXPECT_EQ(manager->getUserData(), &other);
    manager->onUpdate(0, 1000, 0, 1000);
    EXPECT_EQ(other.take(), (Events{"A@900", "B@500", "C@100"}));
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(&manager->getTrack(), loaded.track());
}

TEST(EventsEdgeCases, ATrackOfAnUnknownKeyTypeReportsNothing)
{
    for (uint32_t code : {0u, 2u, 5u, 6u, 9u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        bdae::EventsTrack track = abc();
        const LoadedTrack loaded(eventsDocument(track), [code] {
            bdae::Hooks h;
            h.words[{"eventsTrack", L::events::kKeyType}] = code;
            return h;
        }());
        ASSERT_TRUE(loaded.track());
        Recorder recorder;
        const auto manager = recordingManager(*loaded.track(), recorder);
        manager->onUpdate(0, 1000, 0, 1000);
        manager->onUpdate(950, 150, 0, 1000);
        manager->onUpdate(0, 1000);
        manager->dispatchEvents(0, 2, 1000);
        EXPECT_TRUE(recorder.events.empty());
        // Every time finds entry 0, which the last update leaves as the last index.
        EXPECT_EQ(manager->findEntry(-5), 0);
        EXPECT_EQ(manager->findEntry(5000), 0);
        EXPECT_EQ(manager->getLastIndex(), 0);
        EXPECT_EQ(manager->getEventTimeFromEventName("A"), 0);
        EXPECT_EQ(manager->getEventTimeFromEventName("missing"), 0);
    }
}

}  // namespace
}  // namespace eventstest
