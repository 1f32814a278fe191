// The timeline controller's edge cases with the answers written out: the classic cases of a
// one-second range and of clip libraries, bad clip indices, scales and device times, clip
// libraries of kit files whose counts or names are broken, the log lines of bad input, and
// frames that allocate nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "TimelineScript.h"
#include "databuild/layout.h"
#include "talvek/collada/CResFileManager.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/KitDocuments.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

namespace bdae = databuild::bdae;
using talvek::collada::CResFileManager;
using talvek::collada::CTimelineController;
using talvek::collada::SLibraryAnimationClips;
using timeline::join;
using timeline::Lines;
using timeline::scaleLine;
using timeline::updates;

// The scales that are not finite, used both in scripts through scaleLine and directly on setScale.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// The kit's clip documents loaded once; "clips <name>" in a script selects one.
class Timeline : public ::testing::Test {
protected:
    // The library pointer leads into the loaded file, so the manager has to keep that file until
    // the last test of the suite is done. Tests share both and only read the clips.
    static void SetUpTestSuite()
    {
        s_files = new CResFileManager(nullptr);
        s_clips = library("clips", timeline::clipsDocument());
    }
    static void TearDownTestSuite()
    {
        s_files->unloadAll();
        delete s_files;
    }

    // Writes the document to bytes, with the hooks' changes applied, and loads them under the
    // given name. The result belongs to the file and is valid only while s_files keeps it loaded.
    // A failed load is recorded as a test failure and gives null, which callers must check before
    // they use it.
    static const SLibraryAnimationClips*
    library(const std::string& name, const bdae::Document& document, const bdae::Hooks& hooks = {})
    {
        const talvek::collada::CResFile* file =
            testsupport::loadBytes(*s_files, name + ".bdae", bdae::write(document, hooks));
        EXPECT_NE(file, nullptr) << name;
        return file ? &file->getRoot()->Clips : nullptr;
    }

    // Static, so that expectCases can take it as a plain function pointer and make a new timeline
    // for each case.
    static timeline::ScriptedTimeline scripted()
    {
        return timeline::ScriptedTimeline([](const std::string& name) {
            EXPECT_EQ(name, "clips");
            return s_clips;
        });
    }

    static CResFileManager* s_files;
    static const SLibraryAnimationClips* s_clips;
};

CResFileManager* Timeline::s_files = nullptr;
const SLibraryAnimationClips* Timeline::s_clips = nullptr;

struct EdgeCase {
    const char* name;
    Lines lines;
    // The current time after each "update" line.
    std::vector<int> times;
    // The state after the last line.
    std::string last;
};

// Each case runs on its own timeline, so no time, range or clip carries over from one to the next.
// Every line returns the state as text and overwrites the last one, so the final comparison also
// covers a script that ends on something other than an update.
void expectCases(timeline::ScriptedTimeline (*make)(), const std::vector<EdgeCase>& cases)
{
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        timeline::ScriptedTimeline ours = make();
        std::vector<int> times;
        std::string last;
        for (const std::string& line : c.lines) {
            last = ours.run(line);
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test.
            if (line.rfind("update ", 0) == 0)
                times.push_back(ours.controller().CurrentTime);
        }
        EXPECT_EQ(times, c.times);
        EXPECT_EQ(last, c.last);
    }
}

// The first update only sets the base that later device times are measured from, so a start at
// 4000 reads 0. Looping, 5250 is 1250 ms on, which wraps to 250 with one call; without the loop it
// is held at 1000, and the next update doesn't call again. Going backwards from 250 by 125 gives
// 125, which is 125 short of the start, so the time becomes 1250 - 125 = 1125.
TEST_F(Timeline, OneSecondRangesAndClipsPlayTheClassicCases)
{
    const Lines second = {"range 0 1000 1", "callback count"};
    // However many lengths one update spans, the callback comes once: 3250 ms over a 1000 ms range
    // leaves 250 and one call. With a clip chosen, setRange keeps the clip's range, and its last
    // argument decides on the jump. After a jump the next update only sets a new base, which is
    // why 4875 still reads 500 and 5000 reads 625.
    expectCases(&Timeline::scripted,
                {
                    {"looping",
                     join({second, updates({4000, 4500, 5250, 5500})}),
                     {0, 500, 250, 500},
                     "time=500 calls=1 end=0 range=0,1000 clip=-1"},
                    {"not looping",
                     join({second, {"loop 0"}, updates({4000, 4500, 5250, 5500})}),
                     {0, 500, 1000, 1000},
                     "time=1000 calls=1 end=1 range=0,1000 clip=-1"},
                    {"scale 2 wraps 1.5 s to 0.5 s",
                     join({second, {scaleLine(2)}, updates({4000, 4250, 4750})}),
                     {0, 500, 500},
                     "time=500 calls=1 end=0 range=0,1000 clip=-1"},
                    {"backwards, the undershoot taken from the end",
                     {"range 250 1250 1", "callback count", scaleLine(-1), "update 4000",
                      "update 4125", "update 4250"},
                     {250, 1125, 1000},
                     "time=1000 calls=1 end=0 range=250,1250 clip=-1"},
                    {"scale 0 stays at the start",
                     join({second, {scaleLine(0)}, updates({4000, 4500, 9000, 100000})}),
                     {0, 0, 0, 0},
                     "time=0 calls=0 end=0 range=0,1000 clip=-1"},
                    {"an empty range wraps on every elapsed update",
                     {"range 0 0 1", "callback count", "update 4000", "update 4016", "update 4032",
                      "update 4032"},
                     {0, 0, 0, 0},
                     "time=0 calls=2 end=0 range=0,0 clip=-1"},
                    {"3.25 s in one update",
                     join({second, updates({4000, 7250})}),
                     {0, 250},
                     "time=250 calls=1 end=0 range=0,1000 clip=-1"},
                    {"a name differing in letter case selects the clip",
                     {"clips clips", "clipname rUn", "update 4000", "update 4250"},
                     {500, 750},
                     "time=750 calls=0 end=0 range=500,1500 clip=1"},
                    {"setRange keeps the clip's range and jumps to its start",
                     {"clips clips", "clip 1", "update 4000", "update 4500", "range 0 5000 0",
                      "update 4750", "range 0 5000 1", "update 4875", "update 5000"},
                     {500, 1000, 1250, 500, 625},
                     "time=625 calls=0 end=0 range=500,1500 clip=1"},
                    {"0.6 s after a start at 5000 ms reads 599 ms",
                     join({second, updates({5000, 5600})}),
                     {0, 599},
                     "time=599 calls=0 end=0 range=0,1000 clip=-1"},
                });
}

TEST_F(Timeline, BadIndicesScalesAndDeviceTimesLeaveTheTimeSound)
{
    const Lines second = {"range 0 1000 1", "callback count"};
    // The device time must be followed even while the scale is not finite. The time stands at 300
    // through 4500 and 4700, and once the scale is 1 again, 4800 adds only the 100 ms since 4700,
    // giving 400; a base left at 4300 would give 800.
    const auto notFinite = [&](float scale) {
        return join({second,
                     updates({4000, 4300}),
                     {scaleLine(scale)},
                     updates({4500, 4700}),
                     {scaleLine(1)},
                     updates({4800})});
    };
    // A scale of 3e38 over 2000 ms exceeds the largest float, about 3.4e38, and that step is
    // dropped; over 1 ms it stays finite and is held at the range's end. For the huge device times
    // the answers are not those of whole numbers: 4294967295 mod 1000 is 295, yet 999 is expected,
    // so these rows pin the controller's own rounding. Going back from 5250 to 4875 takes 375 from
    // 250, and the 125 below the start wraps to 875.
    expectCases(&Timeline::scripted,
                {
                    {"setClip(-1) and setClip(count) change nothing",
                     {"clips clips", "clip 1", "update 4000", "update 4500", "clip -1", "clip 9",
                      "update 4750"},
                     {500, 1000, 1250},
                     "time=1250 calls=0 end=0 range=500,1500 clip=1"},
                    {"setClip outside before any clip",
                     {"clips clips", "clip -1", "update 0", "update 50"},
                     {0, 0},
                     "time=0 calls=0 end=0 range=0,0 clip=0"},
                    {"NaN scale",
                     notFinite(NaN),
                     {0, 300, 300, 300, 400},
                     "time=400 calls=0 end=0 range=0,1000 clip=-1"},
                    {"infinite scale",
                     notFinite(INF),
                     {0, 300, 300, 300, 400},
                     "time=400 calls=0 end=0 range=0,1000 clip=-1"},
                    {"minus infinite scale",
                     notFinite(-INF),
                     {0, 300, 300, 300, 400},
                     "time=400 calls=0 end=0 range=0,1000 clip=-1"},
                    {"a step past the floats moves nothing",
                     join({second,
                           {"loop 0", scaleLine(3e38f)},
                           updates({0, 2000}),
                           {scaleLine(1)},
                           updates({2500})}),
                     {0, 0, 500},
                     "time=500 calls=0 end=0 range=0,1000 clip=-1"},
                    {"held at the top of the ints",
                     {"range 0 2147483647 1", "loop 0", scaleLine(3e38f), "update 0", "update 1",
                      "update 2"},
                     {0, INT_MAX, INT_MAX},
                     "time=2147483647 calls=0 end=1 range=0,2147483647 clip=-1"},
                    {"device time 0, then UINT_MAX as an int",
                     join({second, updates({0, -1})}),
                     {0, 999},
                     "time=999 calls=1 end=0 range=0,1000 clip=-1"},
                    {"UINT_MAX as an int after the largest device time",
                     join({second, updates({INT_MAX, -1})}),
                     {0, 250},
                     "time=250 calls=1 end=0 range=0,1000 clip=-1"},
                    {"device times going back play backwards",
                     join({second, updates({5000, 5500, 5250, 5125})}),
                     {0, 500, 250, 125},
                     "time=125 calls=0 end=0 range=0,1000 clip=-1"},
                    {"device times going back past the start wrap from the end",
                     join({second, updates({5000, 5250, 4875})}),
                     {0, 250, 875},
                     "time=875 calls=1 end=0 range=0,1000 clip=-1"},
                });
}

// A clip's length is its end minus its start, held within the ints: from INT_MIN to INT_MAX would
// be 4294967295 and reads INT_MAX, and the reverse reads INT_MIN. A clip that ends before it
// starts keeps a negative length, such as 1000 - 2000 = -1000.
TEST_F(Timeline, ClipsAtTheLimitsHaveLengthsThatDoNotOverflow)
{
    CTimelineController controller;
    controller.setClipLibrary(s_clips);
    struct Expected {
        int index;
        int start, end, length;
    };
    // Only the first row names its type, since the list's element type is deduced from it.
    for (const Expected& e : {Expected{2, 2000, 1000, -1000},
                              {3, INT_MIN, INT_MIN + 1500, 1500},
                              {4, INT_MAX - 1500, INT_MAX, 1500},
                              {5, INT_MIN, INT_MAX, INT_MAX},
                              {6, INT_MAX, INT_MIN, INT_MIN},
                              {7, 700, 700, 0}}) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(controller.getClipStart(e.index), e.start);
        EXPECT_EQ(controller.getClipEnd(e.index), e.end);
        EXPECT_EQ(controller.getClipLength(e.index), e.length);
        // Choosing a clip puts the time on its start and copies both ends unchanged. For a
        // reversed clip RangeStart therefore stays above RangeEnd: 2000 and 1000 for clip 2.
        controller.setClip(e.index);
        EXPECT_EQ(controller.getCurrentClipIndex(), e.index);
        EXPECT_EQ(controller.getCurrentClipLength(), e.length);
        EXPECT_EQ(controller.CurrentTime, e.start);
        EXPECT_EQ(controller.RangeStart, e.start);
        EXPECT_EQ(controller.RangeEnd, e.end);
    }
}

// Counts that no array of the file can hold, and a clip whose name is missing.
TEST_F(Timeline, BrokenKitClipLibrariesReadAsNoClips)
{
    namespace D = databuild::layout::bdae::document;
    // As signed ints the first two counts are negative; the other two are positive but far beyond
    // what the file holds. A check for only one of these kinds would let the other through.
    for (std::uint32_t count : {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000000u}) {
        SCOPED_TRACE(count);
        bdae::Hooks hooks;
        // Only the count in the root is replaced. The clip entries themselves stay intact, so a
        // controller that ignored the bad count would find real clips at 0 and 1.
        hooks.words[{"root", D::kClips}] = count;
        const SLibraryAnimationClips* clips =
            library("count" + std::to_string(count), timeline::clipsDocument(), hooks);
        // A bad clip count doesn't make the file fail to load; the library exists and it is the
        // controller that treats it as empty.
        ASSERT_NE(clips, nullptr);
        CTimelineController controller;
        controller.setClipLibrary(clips);
        EXPECT_EQ(controller.getClipCount(), 0);
        for (int index : {0, 1, -1, 8, INT_MAX}) {
            EXPECT_EQ(controller.getClipStart(index), 0) << index;
            EXPECT_EQ(controller.getClipEnd(index), 0) << index;
            EXPECT_EQ(controller.getClipLength(index), 0) << index;
            EXPECT_EQ(controller.getClipName(index), nullptr) << index;
        }
        // With no clips the current index is -1, unlike a usable library, which starts out at clip
        // 0 before any is chosen.
        EXPECT_EQ(controller.getCurrentClipIndex(), -1);
        EXPECT_EQ(controller.getCurrentClipStart(), 0);
        EXPECT_EQ(controller.getCurrentClipEnd(), 0);
        EXPECT_EQ(controller.getClipIndex("Walk"), -1);
        // By name, setClip reports the miss with -1. By index it returns nothing, so the untouched
        // RangeEnd is what shows that the call had no effect.
        EXPECT_EQ(controller.setClip("Walk"), -1);
        controller.setClip(0);
        EXPECT_EQ(controller.RangeEnd, 0);
        // Without clips the range is the one set.
        controller.setRange(100, 900, true);
        EXPECT_EQ(controller.RangeStart, 100);
        EXPECT_EQ(controller.RangeEnd, 900);
        EXPECT_EQ(controller.CurrentTime, 100);
        // The update at 0 only sets the base, so the one at 500 moves the time from 100 to 600.
        controller.update(0);
        controller.update(500);
        EXPECT_EQ(controller.CurrentTime, 600);
    }

    // Clip 0's name re-aimed at clip 2: the length before it is clip 1's end, far past the
    // file, so the string is broken.
    bdae::Document document;
    document.clips = {{"lost", 0, 100}, {"spacer", 0, INT_MAX}, {"after", 5, 10}};
    bdae::Hooks hooks;
    // Re-aims the first reference inside clip 0, its name, and leaves its start and end alone.
    hooks.references[{"clips[0]", 0}] = "clips[2]";
    const SLibraryAnimationClips* clips = library("nameless", document, hooks);
    ASSERT_NE(clips, nullptr);
    CTimelineController controller;
    controller.setClipLibrary(clips);
    // One broken name costs neither the count nor the clip's times; only its name reads as null.
    EXPECT_EQ(controller.getClipCount(), 3);
    EXPECT_EQ(controller.getClipName(0), nullptr);
    EXPECT_EQ(controller.getClipEnd(0), 100);
    // The search by name has to step over the null name of clip 0 without reading it, and then go
    // on: "AFTER" still finds clip 2, whatever the letter case.
    EXPECT_EQ(controller.getClipIndex("lost"), -1);
    EXPECT_EQ(controller.setClip("lost"), -1);
    EXPECT_EQ(controller.getClipIndex("AFTER"), 2);
    // Null must not match clip 0 just because that clip's name is null as well.
    EXPECT_EQ(controller.getClipIndex(nullptr), -1);
    EXPECT_EQ(controller.getClipIndex(""), -1);
    EXPECT_EQ(controller.setClip(nullptr), -1);
    EXPECT_EQ(controller.RangeEnd, 0);
    // A clip without a usable name can still be chosen by its index.
    controller.setClip(0);
    EXPECT_EQ(controller.getCurrentClipIndex(), 0);
    EXPECT_EQ(controller.RangeEnd, 100);
}

TEST_F(Timeline, BadClipIndicesAndScalesLogOneLineEach)
{
    const testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    CTimelineController controller;
    // No library is set yet, so even index 0 is out of range and the message counts 0 clips.
    controller.setClip(0);
    controller.setClipLibrary(s_clips);
    controller.setClip(-1);
    controller.setClip(9);
    // Index 8 is the last of the nine clips, so it is valid and logs nothing; the same goes for
    // the finite scale -2 below.
    controller.setClip(8);
    for (float scale : {NaN, INF, -INF})
        controller.setScale(scale);
    controller.setScale(-2);
    // The whole list is compared, so an additional or repeated line fails the test as surely as a
    // missing one.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "CTimelineController::setClip: no clip 0 of 0",
                  "CTimelineController::setClip: no clip -1 of 9",
                  "CTimelineController::setClip: no clip 9 of 9",
                  "CTimelineController::setScale: scale nan is not finite; the time stands",
                  "CTimelineController::setScale: scale inf is not finite; the time stands",
                  "CTimelineController::setScale: scale -inf is not finite; the time stands"}));
    EXPECT_EQ(controller.getScale(), -2.0f);
}

struct Counter {
    int calls = 0;
    CTimelineController* controller = nullptr;
};

// The user pointer must be the Counter set as OnEndUserData. The controller passed in is compared
// as well, to show that the callback receives the very one that reached its end.
void countEnd(talvek::scene::ITimelineController* controller, void* user)
{
    auto* counter = static_cast<Counter*>(user);
    ++counter->calls;
    EXPECT_EQ(controller, counter->controller);
}

TEST_F(Timeline, FramesAllocateNothing)
{
    CTimelineController controller;
    Counter counter{0, &controller};
    controller.OnEnd = &countEnd;
    controller.OnEndUserData = &counter;
    controller.setClipLibrary(s_clips);
    // Counting starts after the callback and the library are set, so only what happens per frame
    // and per round is measured.
    const testsupport::TalvekAllocScope allocations;
    int device = 0;
    // Twenty rounds pass through all nine clips at least twice, including the reversed, the empty
    // and the int-limit ones. Every third round doesn't loop and every fourth plays backwards, so
    // the clips meet different mixes of the two.
    for (int round = 0; round < 20; ++round) {
        controller.setClip(round % 9);
        controller.setLoop(round % 3 != 0);
        controller.setScale(round % 4 == 1 ? -1.5f : 1.25f);
        for (int frame = 0; frame < 200; ++frame) {
            // Steps alternate between 16 and 17 ms, so a round lasts 3300 ms of device time. At
            // scale 1.25 that is 4125 ms, enough to run past the end of a 1000 ms clip such as
            // clip 1.
            device += 16 + frame % 2;
            controller.update(device);
        }
        controller.jumpTo(round * 10);
        controller.setRange(0, 100, true);
        EXPECT_EQ(controller.getClipIndex("still"), 7);
    }
    EXPECT_EQ(allocations.allocationsSince(), 0);
    // Without this the test could pass with the end of a range never reached and the callback's
    // path never measured.
    EXPECT_GT(counter.calls, 0);
}

}  // namespace
