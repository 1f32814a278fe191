// The random sound choice under srand48 against a Python model over its own lrand48
// (sfx_random_model.py): avoiding the last one, two or three choices per list, lists sharing the
// table, the full table, and the lists that can avoid nothing (one value, equal values, none),
// which must draw once and end.
#include "gameplay/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/Tools.h"

namespace {

// One SFXRandom call. The same record is written into the model's input and passed to the game
// code, so both sides work on identical modes and lists.
struct Call {
    int mode;
    std::vector<int> values;
};

// Writes the seed, then each call as its mode, its values and a closing " ;". Seed 7 with one call
// {1, {1, 2}} gives "7 1 1 2 ;". An empty list gives "7 1 ;", so the semicolon alone marks where a
// call ends.
std::string caseLine(long seed, const std::vector<Call>& calls)
{
    std::ostringstream line;
    line << seed;
    for (const Call& call : calls) {
        line << ' ' << call.mode;
        for (int v : call.values)
            line << ' ' << v;
        line << " ;";
    }
    return line.str();
}

std::vector<Call> repeat(const Call& call, int times)
{
    return std::vector<Call>(std::size_t(times), call);
}

// The order of the calls matters, since a choice depends on those made before it; `a` is taken by
// value so it can be extended and returned.
std::vector<Call> join(std::vector<Call> a, const std::vector<Call>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SfxRandom, ChoicesMatchTheModelUnderSrand48)
{
    // The lists start with 1000 to 1100, giving 101 different first values over the same 1 and 2.
    std::vector<Call> manyKeys;
    for (int key = 0; key < 101; ++key)
        manyKeys.push_back({1, {1000 + key, 1, 2}});
    manyKeys.push_back({1, {1099, 1, 2}});  // the hundredth entry, shared with the 101st key
    manyKeys.push_back({1, {1100, 1, 2}});
    const struct {
        const char* what;
        long seed;
        std::vector<Call> calls;
    } cases[] = {
        {"mode 1 never repeats the last", 7, repeat({1, {1, 2, 3}}, 12)},
        {"mode 2 avoids the last two", 11, repeat({2, {5, 6, 7, 8}}, 12)},
        {"mode 3 avoids the last three", 13, repeat({3, {5, 6, 7, 8, 9}}, 12)},
        {"mode 0 draws once", 17, repeat({0, {23, 24, 25}}, 12)},
        {"another mode draws once", 19, repeat({7, {1, 2}}, 6)},
        {"lists keep their own memory", 23,
         join(repeat({1, {1, 2}}, 3), join(repeat({1, {7, 8}}, 3), repeat({1, {1, 2}}, 3)))},
        {"one value is drawn once", 29, repeat({2, {4}}, 4)},
        {"no more values than to avoid: drawn once", 31, repeat({3, {1, 2, 3}}, 6)},
        {"equal values end", 37, repeat({1, {5, 5, 5}}, 5)},
        {"values all avoided end", 41, join({{1, {5, 6}}, {1, {6, 6}}}, repeat({2, {5, 6, 6}}, 4))},
        {"no values choose nothing and draw nothing", 43, {{1, {}}, {0, {}}, {1, {3, 4}}}},
        {"a full table shares its hundredth entry", 47, manyKeys},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases)
        lines.push_back(caseLine(c.seed, c.calls));
    const auto answers =
        testsupport::modelAnswers("game/gameplay/objects/sfx_random_model.py", lines);
    // The loop below indexes the answers by case number, so a short reply has to stop the test
    // here.
    ASSERT_EQ(answers.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        // Seeding and clearing the list for every case keeps draws and remembered choices from
        // carrying over into the next one.
        srand48(cases[i].seed);
        GameObject::initSFXRandomList();
        std::vector<std::string> picks;
        for (const Call& call : cases[i].calls)
            picks.push_back(std::to_string(
                GameObject::SFXRandom(call.mode, int(call.values.size()),
                                      call.values.empty() ? nullptr : call.values.data())));
        // One further draw goes last: if SFXRandom drew more or fewer numbers than the model, the
        // generator stands elsewhere and this value differs even when all picks agree.
        picks.push_back(std::to_string(lrand48()));
        EXPECT_EQ(picks, answers[i]);
    }
}

TEST(SfxRandom, ModeOneNeverPicksTheSameTwiceInARow)
{
    srand48(99);
    GameObject::initSFXRandomList();
    const int values[] = {520, 521, 702};
    // Not one of the values, so the first pick passes.
    int last = -1;
    for (int i = 0; i < 200; ++i) {
        const int pick = GameObject::SFXRandom(1, 3, values);
        EXPECT_NE(pick, last);
        last = pick;
    }
}

}  // namespace
