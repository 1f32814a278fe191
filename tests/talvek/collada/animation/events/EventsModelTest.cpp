// The events manager against the Python model in events_model.py: kit documents with an events
// track of each key type are read back by read_data.py for the model, and the same questions are
// put to a manager over the loaded file: sequences of updates on one manager (moving on, landing
// on keys, wrapping past the range end, playing backwards, repeating a time, at the int limits,
// with and without a range and a callback), dispatches, key searches around every key and the
// time of every name. Every answer must match exactly: the names, their order and offsets, and
// the last index after each update.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "EventsTestSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace eventstest {
namespace {

struct TrackCase {
    const char* name;
    bdae::EventsTrack track;
    int rangeStart;
    int rangeEnd;
};

// `count` keys of the type from `first` on, gaps of 1 to 23 with every tenth key on the one
// before, one name each: wide brackets for the key search.
bdae::EventsTrack manyKeys(uint32_t type, int count, int first)
{
    bdae::EventsTrack track{type, {}, {}};
    double key = first;
    for (int k = 0; k < count; ++k) {
        if (k > 0 && k % 10 != 0)
            key += 1 + (k * 7) % 23;
        track.keys.push_back(key);
        track.lists.push_back({"k" + std::to_string(k)});
    }
    return track;
}

// Keys inside and outside the range, keys sharing a time, a key without names, a null name.
const TrackCase kTracks[] = {
    {"milliseconds",
     {L::S32,
      {-200, 0, 100, 500, 500, 900, 1000, 1400},
      {{"neg"}, {"zero"}, {"A"}, {"B", "B2"}, {"D"}, {"C", std::nullopt, "C2"}, {"end"}, {}}},
     0,
     1000},
    {"u8 frames",
     {L::U8,
      {0, 3, 15, 30, 30, 31, 255},
      {{"f0"}, {"f3"}, {"f15"}, {"f30a"}, {"f30b", "f30c"}, {"f31"}, {"f255"}}},
     0,
     1000},
    {"u16 frames",
     {L::U16, {0, 30, 600, 601, 65535}, {{"g0"}, {"g30"}, {"g600"}, {"g601"}, {"gmax"}}},
     500,
     25000},
    {"milliseconds at the int limits",
     {L::S32, {INT_MIN, -1, 0, INT_MAX}, {{"min"}, {"m1"}, {"zero"}, {"max"}}},
     INT_MIN,
     INT_MAX},
    {"fewer lists than keys", {L::S32, {100, 500, 900}, {{"A"}, {"B"}}}, 0, 1000},
    {"no keys", {L::S32, {}, {{"lonely"}}}, 0, 1000},
    {"many millisecond keys", manyKeys(L::S32, 400, -300), 0, 4000},
    {"many u16 frames", manyKeys(L::U16, 300, 2), 100, 100000},
};

std::string update(long long previous, long long current, long long start, long long end)
{
    std::ostringstream out;
    out << "update " << previous << " " << current << " " << start << " " << end;
    return out.str();
}

long long inInt(long long time)
{
    return std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, time));
}

// Updates chained as a timeline makes them, in and around the range: moving on by small steps,
// wrapping back into the range, stepping backwards, standing still; now and then a key search, a
// manager without a callback, an update without the range and a fresh manager.
std::vector<std::string> walk(const TrackCase& t, unsigned seed)
{
    std::mt19937 random(seed);
    const long long start = t.rangeStart, end = t.rangeEnd;
    const long long span = end - start;
    const long long step = span / 12 + 1;
    std::uniform_int_distribution<long long> small(0, step);
    std::uniform_int_distribution<int> choice(0, 99);
    std::vector<std::string> out = {"new -1"};
    long long previous = start;
    for (int i = 0; i < 300; ++i) {
        const int c = choice(random);
        long long current;
        if (c < 55)
            current = previous + small(random);
        else if (c < 75)
            current = start + small(random);
        else if (c < 88)
            current = previous - small(random);
        else if (c < 93)
            current = previous;
        else
            current = start + std::uniform_int_distribution<long long>(0, span)(random);
        current = inInt(current);
        if (c == 97)
            out.push_back("update " + std::to_string(previous) + " " + std::to_string(current));
        else
            out.push_back(update(previous, current, start, end));
        // Key searches start where the last update left the manager.
        if (c % 4 == 0)
            out.push_back("find " +
                          std::to_string(inInt(start + std::uniform_int_distribution<long long>(
                                                           -step, span + step)(random))));
        if (c == 98)
            out.push_back("new " + std::to_string(i % 3 - 1));
        if (c == 99 && i % 2)
            out.push_back("quiet");
        previous = current;
    }
    return out;
}

// Times around every key (in milliseconds; a frame's on both sides of its truncated time), the
// range ends and the int limits; the time of every name and of one that no list holds.
std::vector<std::string> searches(const TrackCase& t)
{
    std::vector<long long> times = {INT_MIN,     INT_MIN + 1, -1,           0,         1,
                                    INT_MAX - 1, INT_MAX,     t.rangeStart, t.rangeEnd};
    const bool frames = t.track.keyType != L::S32;
    for (double key : t.track.keys) {
        const long long ms =
            frames ? static_cast<long long>(key * 1000.0 / 30.0) : static_cast<long long>(key);
        for (long long d = -2; d <= 2; ++d)
            times.push_back(ms + d);
    }
    std::vector<std::string> out = {"new -1"};
    for (long long time : times) {
        if (time < INT_MIN || time > INT_MAX)
            continue;
        out.push_back("find " + std::to_string(time));
        out.push_back("dispatch -1 100 " + std::to_string(time));
    }
    for (const auto& list : t.track.lists)
        for (const auto& name : list)
            if (name)
                out.push_back("time " + *name);
    out.push_back("time missing");
    return out;
}

// Hand-made sequences, the same for every track (in the track's range).
std::vector<std::vector<std::string>> sequences(const TrackCase& t)
{
    const long long s = t.rangeStart, e = t.rangeEnd;
    const long long mid = s + (e - s) / 2;
    return {
        // Onto each key and on: nothing twice.
        {"new -1", update(s, s + 100, s, e), update(s + 100, s + 500, s, e),
         update(s + 500, s + 501, s, e), update(s + 501, s + 900, s, e),
         update(s + 900, s + 1000, s, e)},
        // The whole range, then the whole range again from its start.
        {"new -1", update(s, e, s, e), update(e, s, s, e), update(s, e, s, e)},
        // Wraps: from near the end to near the start, over and over.
        {"new -1", update(s + 400, e - 1, s, e), update(e - 1, s + 150, s, e),
         update(s + 150, e, s, e), update(e, s + 120, s, e), update(s + 120, s + 100, s, e)},
        // Backwards inside the range.
        {"new 1", update(s + 800, s + 700, s, e), update(s + 700, s + 450, s, e),
         update(s + 450, s, s, e), update(s, mid, s, e)},
        // Standing still, a repeated time, the same key landed on twice.
        {"new -1", update(s + 100, s + 100, s, e), update(s + 50, s + 100, s, e),
         update(s + 50, s + 100, s, e), update(s + 100, s + 300, s, e)},
        // The form without a range, no callback.
        {"new 0", "update 50 1000", "update 1000 50", "update 100 100", update(s, s + 100, s, e),
         "quiet", update(s + 100, e, s, e), "update 0 1000"},
        // Dispatches of any index span, including one past the keys.
        {"new -1", "dispatch 0 100 1000", "dispatch 2 1 500", "dispatch -5 0 0",
         "dispatch 3 3 " + std::to_string(INT_MAX), "dispatch 0 7 " + std::to_string(INT_MIN)},
        // The int limits: differences and sums of times held there.
        {"new -1", update(INT_MAX, INT_MIN, INT_MIN, INT_MAX), update(INT_MIN, INT_MAX, s, e),
         update(INT_MAX, INT_MIN, INT_MAX, INT_MIN), update(0, -1, INT_MIN, INT_MAX),
         update(INT_MIN + 1, INT_MIN, INT_MIN, INT_MIN)},
    };
}

class EventsModel : public ::testing::Test {
protected:
    // The model's answers for the document's track.
    std::vector<std::string> modelAnswers(const LoadedTrack& loaded,
                                          const std::vector<std::string>& questions) const
    {
        std::string text;
        for (const std::string& q : questions)
            text += q + '\n';
        const std::string json = testsupport::commandOutput(
            std::string(testsupport::kPython) + " " + testsupport::shellQuote(DATABUILD_READER) +
            " bdae " +
            testsupport::shellQuote(
                dir.write("events.bdae", std::vector<unsigned char>(loaded.bytes().begin(),
                                                                    loaded.bytes().end()))));
        const std::string script =
            testsupport::testSourceDir() + "/talvek/collada/animation/events/events_model.py";
        std::istringstream lines(testsupport::commandOutput(
            std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + " " +
            testsupport::shellQuote(dir.write("events.json", json)) + " " +
            testsupport::shellQuote(dir.write("questions.txt", text))));
        std::vector<std::string> answers;
        for (std::string line; std::getline(lines, line);)
            answers.push_back(line);
        return answers;
    }

    // Ours against the model's, question by question; the first mismatches are listed.
    void expectModelAnswers(const TrackCase& t, const std::vector<std::string>& questions) const
    {
        const LoadedTrack loaded(eventsDocument(t.track));
        ASSERT_TRUE(loaded.track());
        const std::vector<std::string> expected = modelAnswers(loaded, questions);
        ASSERT_EQ(expected.size(), questions.size()) << "the model did not answer every question";
        Recorder recorder;
        boost::intrusive_ptr<CEventsManager> manager = recordingManager(*loaded.track(), recorder);
        int mismatches = 0;
        for (std::size_t i = 0; i < questions.size() && mismatches < 10; ++i) {
            const std::string ours = answer(*loaded.track(), manager, recorder, questions[i]);
            if (ours != expected[i]) {
                ++mismatches;
                ADD_FAILURE() << "question " << i << " \"" << questions[i] << "\": ours \"" << ours
                              << "\", the model's \"" << expected[i] << "\"";
            }
        }
    }

    testsupport::TempDir dir;
};

TEST_F(EventsModel, HandMadeSequencesReportWhatTheModelReports)
{
    for (const TrackCase& t : kTracks) {
        SCOPED_TRACE(t.name);
        std::vector<std::string> questions;
        for (const auto& sequence : sequences(t))
            questions.insert(questions.end(), sequence.begin(), sequence.end());
        expectModelAnswers(t, questions);
    }
}

TEST_F(EventsModel, TimelineWalksReportWhatTheModelReports)
{
    for (const TrackCase& t : kTracks) {
        SCOPED_TRACE(t.name);
        for (unsigned seed : {1u, 2u, 3u})
            expectModelAnswers(t, walk(t, seed));
    }
}

TEST_F(EventsModel, KeySearchesDispatchesAndNameTimesAreTheModels)
{
    for (const TrackCase& t : kTracks) {
        SCOPED_TRACE(t.name);
        expectModelAnswers(t, searches(t));
    }
}

}  // namespace
}  // namespace eventstest
