// The default callback logs every event as not handled, two lines at the information level: the
// warning and the event's name. Updates of a playing manager allocate nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventsTestSupport.h"
#include "talvek/IEventReceiver.h"
#include "talvek/SEvent.h"
#include "talvek/os/Printer.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace eventstest {
namespace {

using talvek::collada::FxEchoNotHandledEvents;

// Compared as a whole with the captured text, so a change to the engine's wording must be repeated
// here.
constexpr const char* kNotHandled =
    "Warning - Event not handled : See collada::CSceneNodeAnimator::setEventsCallback";

// The level of every engine log line.
class CLevels : public talvek::IEventReceiver {
public:
    // Returns false for log events too, so noting the level does not mark the line as handled.
    bool onEvent(const talvek::SEvent& event) override
    {
        if (event.EventType == talvek::EET_LOG_TEXT_EVENT)
            levels.push_back(event.LogEvent.Level);
        return false;
    }

    std::vector<talvek::ELOG_LEVEL> levels;
};

TEST(EventsCallback, TheDefaultLogsEachEventAsNotHandled)
{
    const LoadedTrack loaded(
        eventsDocument({L::S32, {100, 500, 900}, {{"step"}, {"hit", "sound"}, {"end"}}}));
    ASSERT_TRUE(loaded.track());
    // Declared before the logger that is given its address, so it is destroyed after it.
    CLevels levels;
    testsupport::ScopedEngineLogger logger(&levels);
    testsupport::LogCapture capture;
    const auto manager =
        testsupport::adopt(new CEventsManager(*loaded.track(), &FxEchoNotHandledEvents, nullptr));
    // Passes the keys at 100 and 500 but not the one at 900, so three names are reported, two of
    // them from one key, and "end" is missing from the six lines.
    manager->onUpdate(0, 600, 0, 1000);
    const std::vector<std::string> lines = {kNotHandled, "step",      kNotHandled,
                                            "hit",       kNotHandled, "sound"};
    EXPECT_EQ(capture.texts(), lines);
    EXPECT_EQ(levels.levels,
              std::vector<talvek::ELOG_LEVEL>(lines.size(), talvek::ELL_INFORMATION));

    // Called directly, with any user data.
    capture.clear();
    int user = 0;
    // Neither the -3 nor the user pointer leaves a trace in the logged text.
    FxEchoNotHandledEvents({-3, "direct"}, &user);
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{kNotHandled, "direct"}));
}

TEST(EventsCallback, UpdatesAllocateNothing)
{
    std::vector<double> keys;
    std::vector<std::vector<std::optional<std::string>>> lists;
    for (int k = 0; k < 200; ++k) {
        keys.push_back(k * 10);
        lists.push_back({"e" + std::to_string(k), "f"});
    }
    const LoadedTrack loaded(eventsDocument({L::S32, keys, lists}));
    ASSERT_TRUE(loaded.track());
    int count = 0;
    const auto manager = testsupport::adopt(new CEventsManager(
        *loaded.track(), [](const STriggeredEvent&, void* user) { ++*static_cast<int*>(user); },
        &count));
    // Opened after the document and the manager exist, so that only the calls in the loop are
    // counted. The callback merely increments an int and adds no allocation of its own.
    const testsupport::TalvekAllocScope allocations;
    int previous = 0;
    for (int frame = 0; frame < 400; ++frame) {
        // Steps of 17 over keys 10 apart pass at least one key each time, and 400 of them cover
        // 6800 ms, so the range wraps three times, first from 1989 to 6.
        const int current = (previous + 17) % 2000;
        manager->onUpdate(previous, current, 0, 2000);
        manager->onUpdate(previous, current);
        manager->getEventTimeFromEventName("e7");
        previous = current;
    }
    EXPECT_EQ(allocations.allocationsSince(), 0);
    // Guards against passing because nothing was reported: the track lists 400 names, so a higher
    // count needs repeated reports.
    EXPECT_GT(count, 400);
}

}  // namespace
}  // namespace eventstest
