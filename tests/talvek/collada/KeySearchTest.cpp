// The key search and length of an animation against the numpy model in key_search_model.py: the
// per-encoding workers over plain key arrays (every encoding, step and linear, times before, on,
// between and after the keys, every hint around them and beyond the keys), and the members of
// SAnimation over records written with the kit's BRES writer (the encoding taken from sampler 0,
// missing and short records). Results are compared exactly: the answer, the key and the factor's
// bits, or that the search left them as they were.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ResFile/File.h"
#include "databuild/Bres.h"
#include "databuild/Bytes.h"
#include "talvek/collada/SAnimation.h"
#include "talvek/collada/detail/KeySearch.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using talvek::collada::SAnimation;
using Keys = std::vector<long long>;

constexpr int kUnsetKey = -12345;
constexpr std::uint32_t kUnsetBits = 0x7FC0DEADu;  // a NaN no search writes

enum class Kind { Plain, Decision, Hinted, Length };

// One question to the search, in the model's line format.
struct Case {
    Kind kind;
    int encoding;
    std::uint32_t interpolation;
    Keys keys;
    int time = 0;
    int hint = 0;

    std::string line() const
    {
        std::ostringstream out;
        if (kind == Kind::Length) {
            out << "length " << encoding;
        } else {
            out << (kind == Kind::Hinted ? "hinted " : "plain ") << encoding << ' ' << interpolation
                << ' ' << time << ' '
                << (kind == Kind::Hinted  ? hint
                    : kind == Kind::Plain ? 1
                                          : 0);
        }
        out << ' ' << keys.size();
        for (long long key : keys)
            out << ' ' << key;
        return out.str();
    }
};

// An answer as the model prints it ("-" for what the search did not write).
std::string answer(bool result, int key, float t)
{
    std::uint32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", bits);
    return std::string(result ? "1 " : "0 ") + (key == kUnsetKey ? "-" : std::to_string(key)) +
           ' ' + (bits == kUnsetBits ? "-" : hex);
}

float unsetFactor()
{
    float t;
    std::memcpy(&t, &kUnsetBits, sizeof t);
    return t;
}

// The model's answers to the cases, in order.
std::vector<std::string> modelAnswers(const std::vector<Case>& cases)
{
    testsupport::TempDir dir;
    std::string text;
    for (const Case& c : cases)
        text += c.line() + '\n';
    const std::string script = testsupport::testSourceDir() + "/talvek/collada/key_search_model.py";
    std::istringstream lines(testsupport::commandOutput(
        std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + " " +
        testsupport::shellQuote(dir.write("cases.txt", text))));
    std::vector<std::string> answers;
    for (std::string line; std::getline(lines, line);)
        answers.push_back(line);
    return answers;
}

// Every case's answer from `ours` (by the case's index) against the model's; lists the first
// mismatches.
void expectModelAnswers(const std::vector<Case>& cases,
                        const std::function<std::string(std::size_t)>& ours)
{
    const std::vector<std::string> expected = modelAnswers(cases);
    ASSERT_EQ(expected.size(), cases.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string got = ours(i);
        if (got != expected[i] && ++mismatches <= 10)
            ADD_FAILURE() << cases[i].line() << ": ours " << got << ", model " << expected[i];
    }
    EXPECT_EQ(mismatches, 0) << "of " << cases.size() << " cases";
}

template <typename KeyT, int Rate> std::string runWorker(const Case& c)
{
    const std::vector<KeyT> keys(c.keys.begin(), c.keys.end());
    const int count = static_cast<int>(keys.size());
    const bool linear = c.interpolation != 0;
    int key = kUnsetKey;
    float t = unsetFactor();
    bool result = false;
    namespace detail = talvek::collada::detail;
    switch (c.kind) {
    case Kind::Plain:
        result = detail::findKeyFrameNo<KeyT, Rate>(keys.data(), count, linear, c.time, key, &t);
        break;
    case Kind::Decision:
        result =
            detail::findKeyFrameNo<KeyT, Rate>(keys.data(), count, linear, c.time, key, nullptr);
        break;
    case Kind::Hinted:
        result = detail::findKeyFrameNoEx<KeyT, Rate>(keys.data(), count, linear, c.time, key, t,
                                                      c.hint);
        break;
    case Kind::Length:
        ADD_FAILURE() << "the workers have no length";
    }
    return answer(result, key, t);
}

std::string ourWorkers(const Case& c)
{
    switch (c.encoding) {
    case 1:
        return runWorker<unsigned char, 30>(c);
    case 3:
        return runWorker<unsigned short, 30>(c);
    case 4:
        return runWorker<int, 1000>(c);
    }
    ADD_FAILURE() << "no worker for encoding " << c.encoding;
    return "";
}

// A key set of one encoding, with the times worth asking about: on every key's time, one either
// side, between neighbours, before the first, after the last and the ends of the int range.
struct KeySet {
    int encoding;
    Keys keys;
};

std::vector<int> timesAround(const KeySet& set)
{
    const bool frames = set.encoding != 4;
    std::vector<long long> times = {INT_MIN, -5, 0, INT_MAX};
    long long previous = LLONG_MIN;
    for (long long key : set.keys) {
        // A frame's time is near key x 1000 / 30; both neighbours of the quotient are tried.
        const long long low = frames ? key * 1000 / 30 : key;
        const long long high = frames ? (key * 1000 + 29) / 30 : key;
        for (long long at : {low - 1, low, high, high + 1})
            times.push_back(at);
        if (previous != LLONG_MIN)
            times.push_back(previous + (low - previous) / 2);
        previous = low;
    }
    if (!set.keys.empty())
        times.push_back(previous + 1000);
    std::vector<int> clamped;
    for (long long at : times)
        clamped.push_back(static_cast<int>(at < INT_MIN ? INT_MIN : at > INT_MAX ? INT_MAX : at));
    return clamped;
}

// Every case of a key set: both interpolations, the search without hint with and without the
// factor, and hinted from three before the first key to three past the last, and far outside.
std::vector<Case> casesOf(const KeySet& set, std::vector<std::uint32_t> interpolations = {0, 1})
{
    std::vector<Case> cases;
    const int count = static_cast<int>(set.keys.size());
    std::vector<int> hints = {INT_MIN, INT_MAX};
    for (int hint = -3; hint < count + 3; ++hint)
        hints.push_back(hint);
    for (std::uint32_t interpolation : interpolations) {
        for (int time : timesAround(set)) {
            cases.push_back({Kind::Plain, set.encoding, interpolation, set.keys, time});
            cases.push_back({Kind::Decision, set.encoding, interpolation, set.keys, time});
            for (int hint : hints)
                cases.push_back({Kind::Hinted, set.encoding, interpolation, set.keys, time, hint});
        }
    }
    return cases;
}

Keys evenKeys(int count, long long step)
{
    Keys keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(i * step);
    return keys;
}

const std::vector<KeySet>& keySets()
{
    static const std::vector<KeySet> sets = {
        {1, {}},
        {1, {7}},
        {1, {0, 15, 30}},
        {1, {0, 3, 6, 9}},
        {1, {3, 10, 10, 10, 40, 255}},
        {1, {30, 15, 20, 5}},
        {1, {255, 0}},
        {1, {0, 255}},
        {1, evenKeys(10, 1)},
        // Frames whose time lies on the key though the frame position is off it, or the reverse.
        {1, {0, 63, 99, 123, 126, 195, 198, 246, 249}},
        {3, {}},
        {3, {1000}},
        {3, {0, 15, 30}},
        {3, {0, 300, 301, 65535}},
        {3, {100, 50, 60, 60, 10}},
        {3, evenKeys(40, 2)},
        {3, {0, 387, 390}},
        {4, {}},
        {4, {-7}},
        {4, {0, 100, 200}},
        {4, {-50, 0, 33, 1000}},
        {4, {INT_MIN, -1, 0, INT_MAX}},
        {4, {0, 100, 100, 100, 200}},
        {4, {200, 100, 0}},
        {4, {100, 50, 200}},
        {4, {16777216, 16777217, 16777219, 16777300}},
        {4, {0, 10, 20, 30, 40, 40, 50}},
    };
    return sets;
}

TEST(KeySearchModel, WorkersMatchTheModelForEveryEncodingTimeAndHint)
{
    std::vector<Case> cases;
    for (const KeySet& set : keySets()) {
        const std::vector<Case> more = casesOf(set);
        cases.insert(cases.end(), more.begin(), more.end());
    }
    expectModelAnswers(cases, [&](std::size_t i) { return ourWorkers(cases[i]); });
}

// Answers worked out by hand; the model must give them too.
TEST(KeySearchModel, KnownAnswers)
{
    const struct {
        Case question;
        const char* expected;
    } table[] = {
        // Frame 15 lies at 499 ms but 500 is not on it: t = (500 - 499) / (999 - 499).
        {{Kind::Plain, 1, 1, {0, 15, 30}, 500}, "1 1 3b03126f"},
        {{Kind::Plain, 1, 1, {0, 15, 30}, 999}, "1 1 3f800000"},
        {{Kind::Plain, 1, 1, {0, 15, 30}, 1000}, "0 2 -"},
        // Frame 3 lies at 100 ms exactly in single precision.
        {{Kind::Plain, 3, 1, {0, 3, 15, 30}, 100}, "0 1 -"},
        // The time is compared with the frame's time, not its position with the frame: 2100 ms
        // lies on frame 63 (at 2100.0 in single precision) though 2100 / 33.333332 is not 63;
        // 3300 ms lies off frame 99 (at 3299.9998) though 3300 / 33.333332 is 99. Then
        // t = (3300 - 3299) / (6666 - 3299).
        {{Kind::Plain, 1, 1, {0, 63, 99}, 2100}, "0 1 -"},
        {{Kind::Plain, 1, 1, {0, 99, 200}, 3300}, "1 1 399bb6b5"},
        {{Kind::Plain, 4, 1, {0, 100, 200}, 100}, "0 1 -"},
        {{Kind::Plain, 4, 1, {0, 100, 200}, 250}, "0 2 -"},
        {{Kind::Plain, 4, 1, {0, 100, 200}, -5}, "1 0 00000000"},
        {{Kind::Decision, 4, 1, {0, 100, 200}, 150}, "1 1 -"},
        {{Kind::Plain, 4, 1, {7}, 12345}, "0 0 -"},
        {{Kind::Hinted, 1, 1, {9}, -40, 5}, "0 0 -"},
        {{Kind::Plain, 4, 0, {0, 100}, 50}, "0 0 -"},
        {{Kind::Plain, 4, 1, {}, 50}, "0 - -"},
        {{Kind::Hinted, 4, 1, {}, 50, 0}, "0 - -"},
        // Hints beyond the keys are clamped to them.
        {{Kind::Hinted, 4, 1, {0, 100, 200, 300, 400}, 350, 7}, "1 3 3f000000"},
        {{Kind::Hinted, 4, 1, {0, 100, 200, 300, 400}, 50, -3}, "1 0 3f000000"},
        // On key hint + 1 the hinted search answers that key, as the binary search does (a step
        // track shows it), also in step mode.
        {{Kind::Hinted, 4, 1, {0, 100, 200, 300}, 200, 1}, "0 2 -"},
        {{Kind::Hinted, 4, 0, {0, 100, 200, 300}, 200, 1}, "0 2 -"},
        {{Kind::Plain, 4, 1, {0, 100, 200, 300}, 200}, "0 2 -"},
        {{Kind::Hinted, 1, 0, {0, 15, 30}, 999, 0}, "0 1 -"},
        // Two keys behind the time the hint still holds; on equal keys the search goes past
        // them to the last, as the binary search does.
        {{Kind::Hinted, 4, 1, {0, 10, 20, 30, 40, 40, 50}, 35, 1}, "1 3 3f000000"},
        {{Kind::Hinted, 4, 1, {0, 10, 20, 30, 40, 40, 50}, 40, 1}, "0 5 -"},
        {{Kind::Hinted, 4, 1, {0, 10, 20, 30, 40, 40, 50}, 40, 0}, "0 5 -"},
        // The span of the whole int range, in 64 bits.
        {{Kind::Plain, 4, 1, {INT_MIN, INT_MAX}, 0}, "1 0 3f000000"},
        // A first key after the second: a span below 0 gives t = 0.
        {{Kind::Plain, 4, 1, {100, 50, 200}, 20}, "1 0 00000000"},
    };
    std::vector<Case> cases;
    for (const auto& row : table)
        cases.push_back(row.question);
    const std::vector<std::string> model = modelAnswers(cases);
    ASSERT_EQ(model.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].line());
        EXPECT_EQ(model[i], table[i].expected);
        EXPECT_EQ(ourWorkers(cases[i]), table[i].expected);
    }
}

// ---- The members over records in a file ----

using databuild::Bres;
using databuild::BresPlace;
using Bytes = std::vector<std::uint8_t>;

void appendWords(Bytes& out, std::initializer_list<std::int32_t> values)
{
    databuild::Bytes words;
    for (std::int32_t value : values)
        words.i32(value);
    out.insert(out.end(), words.data().begin(), words.data().end());
}

// The stored keys of an encoding (codes other than 1 and 3 as 32-bit words).
Bytes keyBytes(int encoding, const Keys& keys)
{
    databuild::Bytes out;
    for (long long key : keys) {
        if (encoding == 1)
            out.u8(static_cast<std::uint8_t>(key));
        else if (encoding == 3)
            out.i16(static_cast<std::int32_t>(key));
        else
            out.i32(static_cast<std::int32_t>(key));
    }
    return out.data();
}

struct SamplerRecord {
    std::int32_t interpolation;
    std::int32_t type;
    std::int32_t keyCount;
    Bytes data;         // none: a null data reference
    bool input = true;  // false: a null input reference
};

SamplerRecord samplerOf(const KeySet& set, std::int32_t interpolation)
{
    return {interpolation, set.encoding, static_cast<std::int32_t>(set.keys.size()),
            keyBytes(set.encoding, set.keys)};
}

struct AnimationRecords {
    std::vector<SamplerRecord> samplers;
    std::vector<std::int32_t> channelTypes = {};
    // The counts as stored, when not those of the records.
    std::optional<std::int32_t> samplerCount = std::nullopt;
    std::optional<std::int32_t> channelCount = std::nullopt;
};

// A file whose root is one animation with one input source per sampler, as the post-load pass
// leaves it (the samplers' inputs are references). The key data comes last, so a count beyond
// the last sampler's data leaves the file.
Bytes animationFile(const AnimationRecords& records)
{
    const auto count = static_cast<std::int32_t>(records.samplers.size());
    const auto channelCount = static_cast<std::int32_t>(records.channelTypes.size());
    Bres file;
    Bytes animation, sources, samplers, channels;
    appendWords(animation, {0, count, 0, records.samplerCount.value_or(count), 0,
                            records.channelCount.value_or(channelCount), 0, 0, 0, 0});
    for (const SamplerRecord& s : records.samplers) {
        appendWords(sources, {s.type, 1, s.keyCount, 0});
        appendWords(samplers, {s.interpolation, 0, 0, 0, 0});
    }
    for (std::int32_t type : records.channelTypes)
        appendWords(channels, {0, 0, type, 0});
    const BresPlace animationAt = file.main(animation);
    file.ref(animationAt, file.string("animation") + 4);
    if (channelCount > 0)
        file.ref(animationAt + 24, file.main(channels));
    if (count > 0) {
        const BresPlace sourcesAt = file.main(sources);
        const BresPlace samplersAt = file.main(samplers);
        file.ref(animationAt + 8, sourcesAt);
        file.ref(animationAt + 16, samplersAt);
        for (std::int32_t i = 0; i < count; ++i) {
            if (records.samplers[i].input)
                file.ref(samplersAt + (20 * i + 4), sourcesAt + 16 * i);
        }
        for (std::int32_t i = 0; i < count; ++i) {
            const SamplerRecord& s = records.samplers[i];
            if (!s.data.empty())
                file.ref(sourcesAt + (16 * i + 12), file.main(s.data));
        }
    }
    file.root(animationAt);
    return file.bytes();
}

// One animation file relocated in memory.
struct LoadedAnimation {
    explicit LoadedAnimation(const AnimationRecords& records) : image(animationFile(records))
    {
        ok = file.Init(image.data(), static_cast<std::uint32_t>(image.size()), nullptr) == 0;
    }
    const SAnimation& animation() const { return *file.getRoot<SAnimation>(); }

    Bytes image;
    talvek::res::File file;
    bool ok = false;
};

std::string runMember(const SAnimation& animation, int sampler, const Case& c)
{
    int key = kUnsetKey;
    float t = unsetFactor();
    bool result = false;
    switch (c.kind) {
    case Kind::Plain:
        result = animation.findKeyFrameNo(sampler, c.time, key, t);
        break;
    case Kind::Decision:
        result = animation.findKeyFrameNo(sampler, c.time, key);
        break;
    case Kind::Hinted:
        result = animation.findKeyFrameNo(sampler, c.time, key, t, c.hint);
        break;
    case Kind::Length:
        return std::to_string(animation.getLength(sampler));
    }
    return answer(result, key, t);
}

// Questions to sampler `sampler` of a loaded file, with the model's view of them.
struct MemberCases {
    std::vector<std::unique_ptr<LoadedAnimation>> files;
    std::vector<Case> cases;
    std::vector<std::pair<const LoadedAnimation*, int>> asked;  // file and sampler of each case

    void add(const AnimationRecords& records, int sampler, const std::vector<Case>& questions)
    {
        files.push_back(std::make_unique<LoadedAnimation>(records));
        ASSERT_TRUE(files.back()->ok);
        for (const Case& c : questions) {
            cases.push_back(c);
            asked.emplace_back(files.back().get(), sampler);
        }
    }
    void expectModelAnswers() const
    {
        ::expectModelAnswers(cases, [&](std::size_t i) {
            return runMember(asked[i].first->animation(), asked[i].second, cases[i]);
        });
    }
};

TEST(AnimationKeySearch, MembersMatchTheModelInEveryEncoding)
{
    std::vector<KeySet> sets = keySets();
    // Codes that are no key encoding: the float code and two others.
    for (int encoding : {6, 0, 2})
        sets.push_back({encoding, {0, 100, 200}});
    MemberCases members;
    for (const KeySet& set : sets) {
        // Every interpolation value but 0 is linear.
        for (std::int32_t interpolation : {0, 7}) {
            std::vector<Case> questions = casesOf(set, {static_cast<std::uint32_t>(interpolation)});
            questions.push_back({Kind::Length, set.encoding, 0, set.keys});
            members.add({{samplerOf(set, interpolation)}}, 0, questions);
        }
    }
    members.expectModelAnswers();
}

TEST(AnimationKeySearch, EverySamplerTakesTheEncodingOfSampler0)
{
    // Sampler 1's input claims 32-bit keys but holds bytes: sampler 0's frames decide.
    const KeySet frames{1, {0, 15, 30}};
    const KeySet second{1, {0, 30, 60}};
    SamplerRecord mislabelled = samplerOf(second, 1);
    mislabelled.type = 4;
    MemberCases members;
    std::vector<Case> questions = casesOf(second, {1});
    // The length is sampler 0's, whichever sampler is asked.
    questions.push_back({Kind::Length, 1, 0, frames.keys});
    members.add({{samplerOf(frames, 1), mislabelled}}, 1, questions);
    // Sampler 0 in no key encoding: sampler 1's own frames are not searched.
    members.add({{samplerOf({6, {0, 100}}, 1), samplerOf(second, 1)}}, 1,
                casesOf({6, second.keys}, {1}));
    members.expectModelAnswers();
}

TEST(AnimationKeySearch, MissingOrShortRecordsAnswerFalseAndWriteNothing)
{
    const KeySet frames{1, {0, 15, 30}};
    auto with = [&](auto change) {
        SamplerRecord sampler = samplerOf(frames, 1);
        change(sampler);
        return AnimationRecords{{sampler}};
    };
    const struct {
        const char* name;
        AnimationRecords records;
        int sampler;
        const char* answer;  // at 500 ms, the hinted search from key 1 too
        int length;
    } table[] = {
        {"the records as they should be", with([](SamplerRecord&) {}), 0, "1 1 3b03126f", 999},
        {"sampler -1", with([](SamplerRecord&) {}), -1, "0 - -", 999},
        {"sampler past the count", with([](SamplerRecord&) {}), 1, "0 - -", 999},
        {"a sampler count beyond the file", {{samplerOf(frames, 1)}, {}, 1000}, 0, "0 - -", 0},
        {"a negative sampler count", {{samplerOf(frames, 1)}, {}, -2}, 0, "0 - -", 0},
        {"no input source", with([](SamplerRecord& s) { s.input = false; }), 0, "0 - -", 0},
        {"no key data", with([](SamplerRecord& s) { s.data.clear(); }), 0, "0 - -", 0},
        {"no keys", with([](SamplerRecord& s) { s.keyCount = 0; }), 0, "0 - -", 0},
        {"a negative key count", with([](SamplerRecord& s) { s.keyCount = -1; }), 0, "0 - -", 0},
        {"more byte keys than the file holds", with([](SamplerRecord& s) { s.keyCount = 5; }), 0,
         "0 - -", 0},
        {"the largest key count", with([](SamplerRecord& s) { s.keyCount = INT32_MAX; }), 0,
         "0 - -", 0},
        {"more 16-bit keys than the file holds",
         {{{1, 3, 3, keyBytes(3, {0, 15})}}},
         0,
         "0 - -",
         0},
        {"more 32-bit keys than the file holds", {{{1, 4, 2, keyBytes(4, {0})}}}, 0, "0 - -", 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const LoadedAnimation loaded(row.records);
        ASSERT_TRUE(loaded.ok);
        const SAnimation& animation = loaded.animation();
        EXPECT_EQ(runMember(animation, row.sampler, {Kind::Plain, 1, 1, {}, 500}), row.answer);
        EXPECT_EQ(runMember(animation, row.sampler, {Kind::Hinted, 1, 1, {}, 500, 1}), row.answer);
        // The decision alone leaves the factor.
        const std::string answer = row.answer;
        EXPECT_EQ(runMember(animation, row.sampler, {Kind::Decision, 1, 1, {}, 500}),
                  answer.substr(0, answer.rfind(' ')) + " -");
        EXPECT_EQ(animation.getLength(row.sampler), row.length);
    }
}

TEST(AnimationKeySearch, SamplersAndChannelsOnlyInsideTheirArrays)
{
    const KeySet frames{1, {0, 15, 30}};
    const LoadedAnimation loaded({{samplerOf(frames, 0), samplerOf(frames, 5)}, {1, 5, 10}});
    ASSERT_TRUE(loaded.ok);
    const SAnimation& animation = loaded.animation();
    ASSERT_NE(animation.getSampler(0), nullptr);
    ASSERT_NE(animation.getSampler(1), nullptr);
    EXPECT_EQ(animation.getSampler(0)->Interpolation, 0u);
    EXPECT_EQ(animation.getSampler(1)->Interpolation, 5u);
    EXPECT_EQ(animation.getSampler(1), animation.getSampler(0) + 1);
    for (int outside : {-1, 2, INT_MIN, INT_MAX})
        EXPECT_EQ(animation.getSampler(outside), nullptr) << outside;
    for (int index : {0, 1, 2})
        ASSERT_NE(animation.getChannel(index), nullptr) << index;
    EXPECT_EQ(animation.getChannel(0)->ChannelType, 1u);
    EXPECT_EQ(animation.getChannel(2)->ChannelType, 10u);
    for (int outside : {-1, 3, INT_MIN, INT_MAX})
        EXPECT_EQ(animation.getChannel(outside), nullptr) << outside;

    // Counts that reach beyond the file give no records at all.
    const LoadedAnimation beyond({{samplerOf(frames, 0)}, {1}, 1000, 1000});
    ASSERT_TRUE(beyond.ok);
    EXPECT_EQ(beyond.animation().getSampler(0), nullptr);
    EXPECT_EQ(beyond.animation().getChannel(0), nullptr);
}

}  // namespace
