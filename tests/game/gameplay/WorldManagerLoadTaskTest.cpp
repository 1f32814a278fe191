// The incremental loading task over a table of queues and loaded sets, call by call, against an
// independent model of the task (world_load_model.py): the worlds it loads and unloads, the
// progress it reports, its log lines and the host's spinner.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "game/gameplay/WorldManagerTestSupport.h"
#include "gameplay/World.h"
#include "gameplay/WorldManager.h"
#include "testsupport/CommaLocale.h"
#include "testsupport/Tools.h"

namespace {

// The script that answers for the model; it gets one line of text per case.
constexpr const char* kModel = "game/gameplay/world_load_model.py";

// The state before the measured calls: count worlds exist in the list, loaded ones are brought in
// beforehand, and queue is what the task then has to work through. A target of -1 means no world
// switch, logged is the starting value of the manager's static sound pool flag, and progress is
// the figure the caller hands in.
struct LoadCase {
    const char* name;
    int count;
    std::vector<int> queue;
    std::vector<int> loaded;
    int target = -1;
    bool logged = true;
    float progress = 0;
    // A deferred load of the frame update instead of the loading state's calls.
    bool deferred = false;
};

const std::vector<LoadCase>& cases()
{
    // Later fields are given by position, so a deferred case must spell out target, logged and
    // progress first. In UnlistedIdsDropped the list has three worlds: 3 and 29 are below the
    // limit of 30 but not listed, while -1 and 30 are outside it altogether. The sound pool cases
    // start at 40.0 and 40.5 to sit on both sides of that bound.
    static const std::vector<LoadCase> table = {
        {"NothingQueued", 4, {}, {}},
        {"NothingQueuedUnloadsNothing", 4, {}, {1, 2}},
        {"ThreeWorldsFromTheBack", 8, {3, 5, 7}, {}},
        {"LoadedOneStaysOthersGo", 8, {5, 6}, {1, 5, 7}},
        {"AllLoadedAlready", 8, {2, 3}, {2, 3}},
        {"AllLoadedAlreadyDeferred", 8, {2, 3}, {2, 3, 4}, -1, true, 0, true},
        {"EmptyQueueDeferred", 8, {}, {2}, -1, true, 0, true},
        {"DeferredLoad", 8, {0, 1}, {1}, -1, true, 0, true},
        {"Duplicates", 8, {4, 4, 2}, {}},
        {"DuplicateOfLoaded", 8, {4, 4}, {4}},
        {"SwitchTargetLoadedLast", 8, {6, 2}, {}, 6},
        {"SwitchTargetLoadedFirst", 8, {6, 2}, {}, 2},
        {"SwitchTargetAlreadyLoaded", 8, {3, 1}, {3}, 3},
        {"SwitchTargetAlreadyLoadedAlone", 8, {3}, {3, 5}, 3, true, 0, true},
        {"SwitchTargetNotQueued", 8, {1}, {}, 4},
        {"SoundPoolOnceOver40", 8, {0, 1, 2}, {}, -1, false},
        {"SoundPoolFromTheStart", 8, {0}, {}, -1, false, 40.5f},
        {"SoundPoolNotAt40", 8, {0}, {}, -1, false, 40.0f},
        {"SoundPoolDeferred", 8, {0, 1}, {}, -1, false, 0, true},
        {"ProgressFromTheCaller", 8, {2}, {}, -1, true, 12.5f},
        {"UnlistedIdsDropped", 3, {2, 3, 29, -1, 30, 0}, {}},
        {"OnlyUnlistedIds", 3, {5, 7}, {1}},
        {"EveryWorld",
         30,
         {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
          15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29},
         {}},
        {"NoWorldList", 0, {0, 1}, {}},
    };
    return table;
}

// The keys and their order are the input format of the model, so a change here needs the same
// change in the script. Nine significant digits are enough to carry a float over without loss.
std::string caseLine(const LoadCase& c)
{
    char progress[32];
    std::snprintf(progress, sizeof progress, "%.9g", static_cast<double>(c.progress));
    std::ostringstream line;
    line << "count=" << c.count << " queue=" << worldtest::idText(c.queue)
         << " loaded=" << worldtest::idText(c.loaded) << " target=" << c.target
         << " logged=" << (c.logged ? 1 : 0) << " progress=" << progress
         << " mode=" << (c.deferred ? "deferred" : "task");
    return line.str();
}

// Progress is compared as text, so the number of decimals must agree with the model's.
std::string fixed(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
    return text;
}

// The task's lines; the application's own (its spinner's missing text) are not the task's.
void addLines(std::vector<std::string>& words, const testsupport::LogCapture& log)
{
    for (const std::string& line : gamelog::lines(log))
        if (line.rfind("StringMgr::", 0) != 0)
            words.push_back(worldtest::encodeLine(line));
}

class WorldManagerLoadTask : public gameplaytest::LevelFixture {
protected:
    // The task's trace for one case, in the model's words.
    std::vector<std::string> run(const LoadCase& c)
    {
        // Not an ASSERT, because those return without a value and this method has to return its
        // words.
        EXPECT_TRUE(level.write(worldtest::emptyWorlds(c.count))) << level.error();
        worldtest::ScopedApplication application;
        WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
        float preload = 0;
        // The loaded set is produced by the task itself: its ids are queued and the task runs
        // until it reports the end. Nothing of this enters the trace, as no capture is open yet.
        manager.m_loadQueue = c.loaded;
        while (!manager.RunLoopLoadTask(preload)) {
        }
        manager.m_loadQueue = c.queue;
        manager.m_switchTargetWorld = c.target;
        manager.m_switchTargetObject = -1;
        // Set only after the preload, which goes through the same task. The flag is static, so
        // without this line a case would inherit it from the one before.
        WorldManager::s_soundPoolLogged = c.logged;

        std::vector<std::string> words;
        if (!c.deferred) {
            // The spinner is requested before the first call, so that a change made by the task
            // shows in the spinner words.
            application.app().PXL_DisplayIndicator(true, false, false);
            float progress = c.progress;
            int ret = 0;
            // Far more calls than 30 worlds of five steps need: a task that never ends fails.
            for (int calls = 0; !ret && calls < 1000; ++calls) {
                // A fresh capture for each call ties every message to the call that logged it.
                testsupport::LogCapture log;
                ret = manager.RunLoopLoadTask(progress);
                words.push_back("call");
                addLines(words, log);
                words.push_back("ret=" + std::to_string(ret));
                words.push_back("progress=" + fixed(progress));
                words.push_back(std::string("spinner=") +
                                (worldtest::ScopedApplication::spinnerShown() ? "1" : "0"));
            }
        } else {
            // A countdown at zero makes the next Update do the deferred load. There is no loop
            // here: one Update has to finish all queued worlds, and the countdown must then be
            // back at -1.
            manager.m_deferredLoadCountdown = 0;
            testsupport::LogCapture log;
            manager.Update(0);
            addLines(words, log);
            words.push_back(std::string("spinner=") +
                            (worldtest::ScopedApplication::spinnerShown() ? "1" : "0"));
            EXPECT_EQ(manager.m_deferredLoadCountdown, -1);
        }
        std::vector<int> loaded;
        // Worlds are collected by rising id, so this word tells which are loaded and not in what
        // order. A world that exists must also be complete, which rules out one left halfway.
        for (int id = 0; id < WorldManager::kMaxWorlds; ++id)
            if (World* world = manager.GetWorld(id)) {
                loaded.push_back(id);
                EXPECT_TRUE(world->IsLoadComplete()) << id;
            }
        words.push_back("loaded=" + worldtest::idText(loaded));
        words.push_back("queue=" + worldtest::idText(manager.m_loadQueue));
        EXPECT_EQ(manager.m_loadingWorld, -1);
        return words;
    }
};

TEST_F(WorldManagerLoadTask, EveryCaseAsTheModelSays)
{
    std::vector<std::string> lines;
    for (const LoadCase& c : cases())
        lines.push_back(caseLine(c));
    // The model is asked once for the whole table, and answer i belongs to case i; the size check
    // keeps the indexing below valid.
    const auto answers = testsupport::modelAnswers(kModel, lines);
    ASSERT_EQ(answers.size(), cases().size());
    for (size_t i = 0; i < cases().size(); ++i) {
        SCOPED_TRACE(cases()[i].name);
        EXPECT_EQ(run(cases()[i]), answers[i]);
    }
    // The flag outlives the managers, and the last cases must not leave it changed for other
    // tests.
    WorldManager::s_soundPoolLogged = true;
}

// The model's answers restated where the description gives the figures itself.
TEST_F(WorldManagerLoadTask, ThreeQueuedWorldsLoadBackToFrontInFiveEqualSteps)
{
    ASSERT_TRUE(level.write(worldtest::emptyWorlds(8)));
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    // The queue is worked from its back, so 7 comes first. Each world gets 100 / 3 of the
    // progress, and each of its five steps a fifth of that, 6.666667.
    manager.m_loadQueue = {3, 5, 7};
    float progress = 0;
    testsupport::LogCapture log;
    EXPECT_FALSE(manager.RunLoopLoadTask(progress));
    EXPECT_EQ(manager.m_loadingWorld, 7);
    EXPECT_FLOAT_EQ(manager.m_progressShare, 100.0f / 3);
    std::vector<int> order;
    int calls = 0;
    while (!manager.RunLoopLoadTask(progress) && calls < 100) {
        ++calls;
        // Moments without a current world are skipped and repeats in a row are merged, which
        // leaves each world once in loading order.
        if (manager.m_loadingWorld != -1 &&
            (order.empty() || order.back() != manager.m_loadingWorld))
            order.push_back(manager.m_loadingWorld);
    }
    EXPECT_EQ(order, (std::vector<int>{7, 5, 3}));
    // Three worlds of five steps need 15 unfinished calls. The first was made before the loop, so
    // 14 are counted; the call that reports the end is not.
    EXPECT_EQ(calls, 14);
    // A third of 100 has no exact float value, so the sum of the steps may miss 100 slightly.
    EXPECT_NEAR(progress, 100.0f, 0.001f);
    EXPECT_TRUE(log.contains("-------load pecent 6.666667%------\n"));
}

TEST_F(WorldManagerLoadTask, TheProgressLineIgnoresTheProcessLocale)
{
    ASSERT_TRUE(level.write(worldtest::emptyWorlds(2)));
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    manager.m_loadQueue = {0, 1};
    // From here on the decimal sign of the process is a comma, and plain printf formatting would
    // give 10,000000.
    REQUIRE_COMMA_LOCALE(comma);
    testsupport::LogCapture log;
    float progress = 0;
    manager.RunLoopLoadTask(progress);
    manager.RunLoopLoadTask(progress);
    // Two worlds of five steps make ten steps of 10 percent, and the figure must keep its point.
    EXPECT_TRUE(log.contains("-------load pecent 10.000000%------\n"));
}

}  // namespace
