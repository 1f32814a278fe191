// The timeline controller against the numpy model in timeline_model.py: scripted sequences of
// device times, scales (0, negative, not finite, huge), loop on and off, ranges and kit clip
// libraries (read back for the model by read_data.py), with end callbacks that move the time.
// After every operation the current time, the callback count, end reached, the range and the
// current clip must equal the model's exactly.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TimelineScript.h"
#include "talvek/collada/CResFileManager.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/KitDocuments.h"

namespace {

namespace bdae = databuild::bdae;
using talvek::collada::CResFileManager;
using talvek::collada::SLibraryAnimationClips;
using timeline::join;
using timeline::Lines;
using timeline::scaleLine;
using timeline::updates;

// One scripted run: expectModel plays the lines in order on a controller made for this scenario,
// so no state carries over from the one before, and sends the same lines to the model.
struct Scenario {
    // Goes on the script's "scenario" line and into the failure trace. It must hold no line break,
    // since the script is split by lines.
    std::string name;
    // Each entry is one operation for ScriptedTimeline::run and expects exactly one answer line
    // from the model.
    Lines lines;
};

// Frames of a game: device times advancing by typical and odd frame lengths (a stall, a repeated
// time), from a fixed seed, with the scale changed now and then.
Lines frames(std::uint32_t seed, int count, const std::vector<float>& scales)
{
    // The table has ten entries, matching the modulo 10 below; change both together. Half of the
    // entries are 16 or 17, so ordinary frames come up most often.
    static const int lengths[] = {16, 17, 33, 16, 0, 1, 250, 16, 17, 1000};
    Lines out;
    int device = 5000;
    for (int i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same frames on each run and a
        // failure can be repeated.
        seed = seed * 1664525u + 1013904223u;
        // The index comes from the upper bits because the low bits of such a generator repeat
        // after short cycles. With seed 1 the first value is 1015568748; shifted by 16 that is
        // 15496, so entry 6 adds 250 and the first update is at 5250.
        device += lengths[(seed >> 16) % 10];
        // The change comes just before the update of frames 49, 99, 149 and so on, taking the
        // scales in turn and starting over at the end of the list. With 400 frames and five scales
        // there are eight changes, the last three using the first three scales again. The list
        // must not be empty, or the modulo divides by zero.
        if (i % 50 == 49)
            out.push_back(scaleLine(scales[static_cast<std::size_t>(i / 50) % scales.size()]));
        out.push_back("update " + std::to_string(device));
    }
    return out;
}

// NaN and the infinities survive the trip through the text script because scaleLine writes a
// float's bits as hex digits, which run turns back into the same bits.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Scenarios that need no clip library. A "range" line gives start, end and a flag that is passed
// on as setRange's third argument. "callback count" installs onEnd with an action that matches
// none of its branches, so the callback adds to the count and leaves the controller alone.
std::vector<Scenario> rangeScenarios()
{
    // No expected times are written here; they come from the model. Several entries aim at number
    // limits: going from INT_MAX to INT_MIN is a difference no int can hold, the widest range
    // spans 4294967295, and a scale of 3e38 times a step of 2 is beyond the largest float. The
    // order inside a scenario matters, since each line acts on the state left by the lines before
    // it.
    return {
        {"loop", join({{"range 0 1000 1", "callback count"},
                       updates({4000, 4500, 5250, 5500, 6249, 6250, 6251, 9000})})},
        {"hold", join({{"range 0 1000 1", "loop 0", "callback count"},
                       updates({4000, 4500, 5250, 5500, 6000}),
                       {"jump 200"},
                       updates({6000, 6900, 7000, 7100})})},
        {"double speed", join({{"range 0 1000 1", scaleLine(2), "callback count"},
                               updates({4000, 4250, 4750, 5000, 5600})})},
        {"backward loop", join({{"range 250 1250 1", scaleLine(-1), "callback count"},
                                updates({4000, 4125, 4250, 5000, 6400, 6401})})},
        {"backward hold", join({{"range 250 1250 1", "loop 0", scaleLine(-0.5f), "callback count"},
                                updates({4000, 4100, 4700, 5000}),
                                {"jump 1250"},
                                updates({5000, 5001, 7000, 9000})})},
        {"frozen", join({{"range 100 1100 1", scaleLine(0), "callback count"},
                         updates({4000, 4001, 9000, 100000, 0, 50})})},
        {"frozen after a jump past the end",
         join({{"range 0 1000 1", scaleLine(0), "callback count", "jump 1500"},
               updates({10, 20, 30})})},
        {"empty range loop",
         join({{"range 0 0 1", "callback count"}, updates({4000, 4000, 4016, 4016, 5000})})},
        {"empty range hold",
         join({{"range 300 300 1", "loop 0", "callback count"}, updates({4000, 4016, 5000})})},
        {"skipped periods",
         join({{"range 0 1000 1", "callback count"}, updates({1000, 4250, 100000, 100001})})},
        {"backward device times",
         join({{"range 0 1000 1", "callback count"}, updates({5000, 5400, 5300, 4000, 3900})})},
        {"backward device times, negative scale",
         join({{"range 0 1000 1", scaleLine(-1), "callback count"},
               updates({5000, 4800, 4000, 3000, 3500})})},
        {"device time limits", join({{"range 0 1000 1", "callback count"},
                                     updates({0, -1, INT_MAX, INT_MIN, 0, INT_MAX, -1, 0})})},
        {"device time 0 first", join({{"range 0 1000 1"}, updates({0, 0, 16, 33, 1100})})},
        {"not finite scales", join({{"range 0 1000 1", "callback count"},
                                    updates({4000, 4300}),
                                    {scaleLine(NaN)},
                                    updates({4400, 4500}),
                                    {scaleLine(INF)},
                                    updates({4600, 4600}),
                                    {scaleLine(-INF)},
                                    updates({4700}),
                                    {scaleLine(1)},
                                    updates({4800, 5900})})},
        {"not finite scale holding",
         join({{"range 0 1000 1", "loop 0", scaleLine(INF)}, updates({4000, 4100, 4200})})},
        {"huge scale", join({{"range 0 1000 1", scaleLine(1e30f), "callback count"},
                             updates({4000, 4001, 4002, 4500})})},
        {"huge scale holding",
         join({{"range 0 1000 1", "loop 0", scaleLine(-1e30f), "callback count"},
               updates({4000, 4001, 4002})})},
        {"step past the floats", join({{"range 0 1000 1", "callback count", scaleLine(3e38f)},
                                       updates({0, 1, 2000, 2001}),
                                       {"loop 0"},
                                       updates({2002, 5000, 5001})})},
        {"held at the top of the ints",
         join({{"range 0 2147483647 1", "loop 0", scaleLine(3e38f), "callback count"},
               updates({0, 1, 2, 3})})},
        {"tiny scale", join({{"range 0 1000 1", scaleLine(1e-7f)}, updates({0, INT_MAX, 0})})},
        {"jumps outside the range", join({{"range 0 1000 1", "callback count", "jump 5000"},
                                          updates({10, 20}),
                                          {"jump -300"},
                                          updates({30, 40}),
                                          {"loop 0", "jump 5000"},
                                          updates({50, 60}),
                                          {"jump -300", scaleLine(-1)},
                                          updates({70, 80})})},
        {"range without the jump", join({{"range 0 1000 1"},
                                         updates({4000, 4600}),
                                         {"range 2000 3000 0"},
                                         updates({4700, 5000}),
                                         {"range 500 800 1"},
                                         updates({5100, 5500})})},
        {"init alone", join({{"callback count", "init 0 500"},
                             updates({4000, 4300, 4600}),
                             {"range 0 500 0"},
                             updates({4700, 5000})})},
        {"reversed range", join({{"range 1000 0 1", "callback count"},
                                 updates({4000, 4100, 4200}),
                                 {"loop 0", "jump 500"},
                                 updates({4300, 4400})})},
        {"widest range",
         join({{"range -2147483648 2147483647 1", scaleLine(1e6f), "callback count"},
               updates({0, 1000, 2000, 2100, 4000, 5000})})},
        {"range at the top",
         join({{"range 2147483647 2147483647 1", "callback count"}, updates({0, 16, 32})})},
        {"range at the bottom",
         join({{"range -2147483648 -2147483000 1", scaleLine(-1), "callback count"},
               updates({0, 16, 32, 2000})})},
        {"game frames", join({{"range 120 2370 1", scaleLine(0.7f), "callback count"},
                              frames(1, 400, {0.7f, 1.3f, -0.9f, 0, 2.5f})})},
        {"game frames holding", join({{"range 40 1540 1", "loop 0", "callback count"},
                                      frames(7, 150, {1.1f}),
                                      {"jump 700", scaleLine(-1)},
                                      frames(9, 150, {-1.7f})})},
    };
}

// The three arguments are the JSON paths returned by load. They serve as the operand of "clips"
// lines, which run reads up to the first blank, so a path containing a space would be cut short
// and not be found among the loaded libraries.
std::vector<Scenario> clipScenarios(const std::string& clips, const std::string& single,
                                    const std::string& empty)
{
    // Shared by the three "every clip" scenarios: the library line must stay first, because the
    // variants below insert their setting right after it.
    Lines each = {"clips " + clips, "callback count"};
    // Nine is the number of clips in clipsDocument, indices 0 to 8; adding a clip there needs a
    // change here and in the out-of-range indices below.
    for (int i = 0; i < 9; ++i) {
        const std::string index = std::to_string(i);
        each.push_back("clip " + index);
        // Asked right after the selection, so the answer compares both the clip looked up by index
        // and the values of the current clip.
        each.push_back("query " + index);
        // The same device times are used for each clip, so from the second clip on the device time
        // falls from 6001 back to 4000 at the switch.
        for (const std::string& line : updates({4000, 4400, 5100, 6000, 6001}))
            each.push_back(line);
    }
    // Index 9 is one past the last clip, so "clip 9", "query 9" and "callback clip 9" probe the
    // edge of the library. Clips 0 and 8 are named "Walk" and "WALK", which makes the name lookups
    // meet two candidates when case is ignored. The "callback" entries change the controller from
    // inside its own update, through onEnd.
    return {
        {"every clip", each},
        {"every clip holding",
         [&] {
             // A copy, so that the shared list stays unchanged for the other variant.
             Lines lines = each;
             // Position 1 is after "clips" and before the first "clip", so looping is already off
             // when the first clip is selected.
             lines.insert(lines.begin() + 1, "loop 0");
             return lines;
         }()},
        {"every clip backwards",
         [&] {
             Lines lines = each;
             // As above, the scale is set before any clip is selected, and the nine clips then run
             // with it.
             lines.insert(lines.begin() + 1, scaleLine(-1));
             return lines;
         }()},
        {"clip indices outside",
         {"clips " + clips, "clip 2", "clip -1", "clip 9", "clip 2147483647", "clip -2147483648",
          "query -1", "query 9", "query 2147483647", "query 8", "update 0", "update 100"}},
        {"clip names",
         {"clips " + clips, "clipname walk", "clipname RUN", "clipname missing", "clipname Still",
          "find wAlK", "find WALK", "find back", "find reverse2", "clipname HIGH", "update 0",
          "update 1500"}},
        {"range with clips", join({{"clips " + clips, "clip 1"},
                                   updates({4000, 4600}),
                                   {"range 0 5000 1"},
                                   updates({4700, 5000}),
                                   {"range 0 5000 0"},
                                   updates({5200, 7000}),
                                   {"query 1"}})},
        {"clip limits", join({{"clips " + clips, "clip 3", scaleLine(1e3f), "callback count"},
                              updates({0, 1, 2, 3}),
                              {"clip 4"},
                              updates({0, 1, 2, 3}),
                              {"clip 5", scaleLine(1e6f)},
                              updates({0, 3000, 6000}),
                              {"clip 6", scaleLine(1e6f)},
                              updates({0, 3000, 6000}),
                              {"clip 6", scaleLine(-1e6f)},
                              updates({0, 3000, 6000})})},
        {"clip ending before it starts", join({{"clips " + clips, "callback count", "clip 2"},
                                               updates({0, 400, 900, 1300}),
                                               {"clip 2", scaleLine(-1)},
                                               updates({0, 400, 900, 1300}),
                                               {"loop 0", "clip 2"},
                                               updates({0, 400, 900})})},
        {"library of one clip", join({{"clips " + single, "query 0", "clip 0", "query 0"},
                                      updates({4000, 4250, 4600}),
                                      {"clip 1", "clipname ONLY", "range 0 10 1"},
                                      updates({5000, 5100})})},
        {"library without clips", join({{"clips " + empty, "clip 0", "clipname only", "query 0",
                                         "find only", "range 0 1000 1"},
                                        updates({4000, 4500, 5100})})},
        {"no library",
         join({{"clip 0", "clipname only", "query 0", "query -1", "find only", "range 200 400 1"},
               updates({4000, 4100, 4300})})},
        {"callback jumps",
         join({{"range 0 1000 1", "callback jump 250"}, updates({4000, 4600, 5200, 5300, 6400})})},
        {"callback jumps while holding", join({{"range 0 1000 1", "loop 0", "callback jump 900"},
                                               updates({4000, 4950, 5000, 5100, 5200, 5350})})},
        {"callback selects a clip", join({{"clips " + clips, "clip 0", "callback clip 1"},
                                          updates({4000, 5100, 5200, 6600, 6700})})},
        {"callback selects no clip",
         join({{"clips " + clips, "clip 0", "callback clip 9"}, updates({4000, 5100, 5200})})},
        {"callback stops the loop",
         join({{"range 0 1000 1", "callback loop 0"}, updates({4000, 5100, 5200, 6600, 6700})})},
        {"callback removed", join({{"range 0 1000 1", "callback count"},
                                   updates({0, 1100}),
                                   {"callback none"},
                                   updates({2200, 3300})})},
    };
}

// The documents are built, decoded and loaded once for the suite. The results are static because
// gtest makes a new fixture object for each test.
class TimelineModel : public ::testing::Test {
protected:
    // The directory, the manager and the map must exist before the first load, which uses all
    // three.
    static void SetUpTestSuite()
    {
        s_dir = new testsupport::TempDir;
        s_files = new CResFileManager(nullptr);
        // Keyed by JSON path, the same text that stands on a script's "clips" line. The values
        // point into files loaded through s_files and are not owned by the map.
        s_libraries = new std::map<std::string, const SLibraryAnimationClips*>;
        s_clips = load("clips", timeline::clipsDocument());
        s_single = load("single", timeline::singleClipDocument());
        // A default document has no clips, which gives a library that is present but empty, unlike
        // the "no library" scenario, which never sets one.
        s_empty = load("empty", bdae::Document{});
    }
    static void TearDownTestSuite()
    {
        // From here on the pointers in s_libraries must not be followed, as the files they point
        // into are being unloaded. Deleting the map afterwards touches only the pointers
        // themselves.
        s_files->unloadAll();
        delete s_libraries;
        delete s_files;
        delete s_dir;
    }

    // Writes the document, has read_data.py decode it for the model and loads it for ours;
    // returns the JSON's path.
    static std::string load(const std::string& name, const bdae::Document& document)
    {
        // Both sides start from these same bytes: the model through the file and read_data.py, the
        // controller through the file manager. A difference in the answers therefore can't come
        // from different input.
        const std::vector<std::uint8_t> bytes = bdae::write(document);
        const std::string path =
            s_dir->write(name + ".bdae", std::vector<unsigned char>(bytes.begin(), bytes.end()));
        // The .bdae file must already be written, since the command reads it; what the command
        // prints becomes the content of the JSON file. The name also has to differ between calls,
        // or one library would replace another on disk and in the map.
        const std::string json = s_dir->write(
            name + ".json", testsupport::commandOutput(std::string(testsupport::kPython) + " " +
                                                       testsupport::shellQuote(DATABUILD_READER) +
                                                       " bdae " + testsupport::shellQuote(path)));
        const talvek::collada::CResFile* file =
            testsupport::loadBytes(*s_files, name + ".bdae", bytes);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns a string. After a failure a null library is stored, so the later lookup
        // by path still finds an entry.
        EXPECT_NE(file, nullptr) << name;
        (*s_libraries)[json] = file ? &file->getRoot()->Clips : nullptr;
        // The path does double duty: the model opens it as a file and the controller's side looks
        // it up as a key.
        return json;
    }

    // Every scenario through the model in one run and through the controller; lists the first
    // lines that differ.
    static void expectModel(const std::vector<Scenario>& scenarios)
    {
        // The whole script is put together first so that one Python process answers all scenarios,
        // instead of one process for each.
        std::string script;
        for (const Scenario& s : scenarios) {
            // This line must get no answer from the model. The loop below reads one answer per
            // operation line, so an extra one here would shift all later comparisons.
            script += "scenario " + s.name + "\n";
            for (const std::string& line : s.lines)
                script += line + "\n";
        }
        // The command has finished and its output is held complete before the first comparison.
        // The answers carry no labels; they are matched to operations purely by order.
        std::istringstream answers(testsupport::commandOutput(
            std::string(testsupport::kPython) + " " +
            testsupport::shellQuote(testsupport::testSourceDir() +
                                    "/talvek/collada/animation/timeline/timeline_model.py") +
            " " + testsupport::shellQuote(s_dir->write("script.txt", script))));
        int compared = 0;
        // Must walk the scenarios in the order in which they were written to the script.
        for (const Scenario& s : scenarios) {
            SCOPED_TRACE(s.name);
            // A new controller for each scenario. The library lookup uses at, which throws for a
            // path that load has not registered rather than handing over a null library unnoticed.
            timeline::ScriptedTimeline ours(
                [](const std::string& path) { return s_libraries->at(path); });
            // Counted per scenario, so a badly failing one doesn't use up the messages of the
            // next.
            int mismatches = 0;
            for (const std::string& line : s.lines) {
                std::string model;
                // Stops the whole comparison, because without an answer neither this line nor the
                // following ones can be checked.
                ASSERT_TRUE(std::getline(answers, model)) << "the model stopped at " << line;
                // Run even after a mismatch, since later lines depend on the state this one leaves
                // and the answers must stay in step.
                const std::string got = ours.run(line);
                ++compared;
                // The counter moves only when the texts differ, and the first five differences are
                // printed in full. With eight differing lines, five are shown and the check after
                // the loop reports 8.
                if (got != model && ++mismatches <= 5)
                    ADD_FAILURE() << line << "\n  ours  " << got << "\n  model " << model;
            }
            EXPECT_EQ(mismatches, 0) << "of " << s.lines.size() << " lines";
        }
        std::string rest;
        // A leftover line means the model gave more answers than there were operations, so the
        // pairing above may have been out of step.
        EXPECT_FALSE(std::getline(answers, rest)) << "the model answered more: " << rest;
        // Keeps an empty scenario list, or scenarios without lines, from passing with nothing
        // compared.
        EXPECT_GT(compared, 0);
    }

    // Null outside the time between SetUpTestSuite and TearDownTestSuite, or not to be used there;
    // load and expectModel rely on them being set.
    static testsupport::TempDir* s_dir;
    static CResFileManager* s_files;
    static std::map<std::string, const SLibraryAnimationClips*>* s_libraries;
    // JSON paths, empty until the suite's setup has run.
    static std::string s_clips, s_single, s_empty;
};

testsupport::TempDir* TimelineModel::s_dir = nullptr;
CResFileManager* TimelineModel::s_files = nullptr;
std::map<std::string, const SLibraryAnimationClips*>* TimelineModel::s_libraries = nullptr;
// Filled during setup, so scenarios using these paths have to be built inside a test and not in a
// static initializer.
std::string TimelineModel::s_clips, TimelineModel::s_single, TimelineModel::s_empty;

TEST_F(TimelineModel, RangesScalesAndDeviceTimesPlayAsTheModelPlaysThem)
{
    // These scripts have no "clips" line, so the library lookup is not called.
    expectModel(rangeScenarios());
}

TEST_F(TimelineModel, KitClipLibrariesAndEndCallbacksPlayAsTheModelPlaysThem)
{
    // The scenarios are built here, when the paths are known. The script file of the other test is
    // written over under the same name, which does no harm because each run reads its own script
    // to the end before returning.
    expectModel(clipScenarios(s_clips, s_single, s_empty));
}

}  // namespace
