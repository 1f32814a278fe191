// Condition expressions against an independent Python model (condition_model.py): the value,
// the owner's leaves asked in order, and where the cursor ends, over generated expressions on a
// state with and without a sub-automaton; and the built-in leaves one by one.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "AutomatSupport.h"
#include "testsupport/Tools.h"

namespace {

using namespace automattest;

// Evaluates condition expressions, lists of integers with an operator before its operands, on the
// one state of a small automaton. Both tests write a graph, load, enter and update the automaton,
// then compare CheckConditions' value, the cursor it moves and the questions that reach the owner.
// The first takes expressions and answers from the Python model, which is told the automaton's
// random value, time and sub-automaton state; the second uses a table of fixed ones.
constexpr int kRoot = 1;
constexpr int kSub = 2;

// The owner's answer in the model: small values, negatives and zero.
int modelAnswer(int code, int a, int b)
{
    // Has to agree with the model's formula. long long holds 31 times a code near INT_MAX, and
    // adding 11 brings a negative remainder into 0..10, so answers lie in -5..5: for -1, -1, -1
    // the sum is -41, the remainder -8, then 3, then -2.
    const long long sum = 31LL * code + 7LL * a + 3LL * b;
    return static_cast<int>(((sum % 11) + 11) % 11) - 5;
}

class ModelOwner : public LoggingOwner {
public:
    int SA_CheckCondition(const StateAutomat::State&, int code, int a, int b) override
    {
        // Questions are joined in the order asked, as in "17,-1,-1 204,5,6", to be compared with
        // the model's text.
        asked += (asked.empty() ? "" : " ") + std::to_string(code) + "," + std::to_string(a) + "," +
                 std::to_string(b);
        return modelAnswer(code, a, b);
    }
    std::string asked;
};

struct ModelCase {
    const char* what;
    int32_t subAutomat;            // of the state evaluated
    std::vector<int32_t> subList;  // of the sub-automaton's one state
    int seed;
};

// GoogleTest finds this by its name and uses it to print the parameter instead of raw bytes.
void PrintTo(const ModelCase& c, std::ostream* out)
{
    *out << c.what;
}

class ConditionModelTest : public AutomatTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ConditionModelTest, EvaluatorEqualsTheModel)
{
    const ModelCase& c = GetParam();
    databuild::StateGraph rootGraph{{state("s", {}, c.subAutomat)}};
    databuild::StateGraph subGraph{
        {state("sub", c.subList.empty() ? std::vector<std::vector<int32_t>>{}
                                        : std::vector<std::vector<int32_t>>{c.subList})}};
    writeGraphs({{kRoot, rootGraph}, {kSub, subGraph}});
    ModelOwner modelOwner;
    // Being local, the automaton is gone before the fixture's TearDown checks that no parse is
    // left.
    StateAutomat automat(modelOwner, nullptr);
    automat.Load(kRoot);
    automat.Enter(true);
    // The two updates total 2500 ms, the time passed to the model below; change them together.
    automat.Update(2500);
    automat.Update(0);
    StateAutomat::State& s = *automat.GetState(0);
    const bool hasSub = s.m_subAutomat != nullptr;
    ASSERT_EQ(hasSub, c.subAutomat != -1);
    const bool subEntered = hasSub && s.m_subAutomat->IsEntered();

    std::ostringstream arguments;
    arguments << c.seed << " 400 " << automat.GetRandomValue() << " 2500 " << hasSub << " "
              << subEntered;
    const std::string model = testsupport::commandOutput(
        std::string(testsupport::kPython) + " " +
        testsupport::shellQuote(testsupport::testSourceDir() + "/game/automat/condition_model.py") +
        " " + arguments.str());
    std::istringstream lines(model);
    int checked = 0;
    // A line holds the integers, "|", the end, a separator, the value, a separator and the
    // questions. The increment in the loop header also counts lines left by continue.
    for (std::string line; std::getline(lines, line); ++checked) {
        std::istringstream fields(line);
        std::vector<int> ints;
        std::string word;
        while (fields >> word && word != "|") {
            ints.push_back(std::stoi(word));
        }
        int end = 0, value = 0;
        fields >> end >> word >> value >> word;
        std::string asked;
        std::getline(fields, asked);
        if (!asked.empty() && asked[0] == ' ') {
            asked.erase(0, 1);
        }
        SCOPED_TRACE(line);
        ASSERT_EQ(StateAutomat::ExpressionEnd(ints.data(), static_cast<int>(ints.size())), end);
        // A negative end means the integers hold no complete expression. CheckConditions is given
        // no length, so it must not be called on them.
        if (end < 0) {
            continue;
        }
        modelOwner.asked.clear();
        const int* cursor = ints.data();
        EXPECT_EQ(automat.CheckConditions(s, cursor, true), value);
        EXPECT_EQ(cursor - ints.data(), end);
        EXPECT_EQ(modelOwner.asked, asked);
    }
    // Without this the test would pass with no case checked if the model printed nothing.
    EXPECT_EQ(checked, 400);
}

INSTANTIATE_TEST_SUITE_P(States, ConditionModelTest,
                         ::testing::Values(ModelCase{"no sub-automaton", -1, {}, 1},
                                           ModelCase{"sub-automaton entered", kSub, {}, 2},
                                           ModelCase{"sub-automaton left", kSub, {15, -1}, 3}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names.
                                 ch = ch == ' ' || ch == '-' ? '_' : ch;
                             }
                             return name;
                         });

// Leaves and operators whose values are fixed, on a state entered 1999 ms ago.
TEST_F(AutomatTest, BuiltInLeavesAndArithmetic)
{
    writeGraphs({{kRoot, {{state("s")}}}});
    owner.answers = {{-1, 7}, {17, 9}};
    // Without this flag the owner's log drops the condition lines compared below.
    owner.logConditions = true;
    StateAutomat automat(owner, nullptr);
    automat.Load(kRoot);
    automat.Enter(true);
    automat.Update(1999);
    automat.Update(0);
    owner.take();
    StateAutomat::State& s = *automat.GetState(0);
    const int r = automat.GetRandomValue();
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 100);
    // Codes from 212 on stand for code - 212, so {13, 11, 212, 219, 214} is (0 - 7) / 2 = -3, and
    // {12, 65748, 65748} is 65536 * 65536 = 2^32, which wraps to 0. Division by 0 gives 0, and so
    // does its remainder.
    const struct {
        std::vector<int> ints;
        int value;
        std::vector<std::string> asked;
    } cases[] = {
        {{19}, 1, {}},
        {{18}, 1999, {}},
        {{20}, r, {}},
        {{21}, r * 10, {}},
        {{15}, 1, {}},
        {{16}, 1, {}},
        {{22}, 0, {}},
        {{212}, 0, {}},
        {{213}, 1, {}},
        {{INT_MAX}, INT_MAX - 212, {}},
        {{-1}, 7, {"cond s -1 -1 -1"}},
        {{17}, 9, {"cond s 17 -1 -1"}},
        {{13, 220, 212}, 0, {}},
        {{14, 220, 212}, 0, {}},
        {{10, INT_MAX, 425}, INT_MIN, {}},  // (INT_MAX - 212) + 213 wraps
        {{10, INT_MAX, INT_MAX}, -426, {}},
        {{13, 10, INT_MAX, 425, 11, 212, 213}, INT_MIN, {}},  // INT_MIN / -1 wraps
        {{14, 10, INT_MAX, 425, 11, 212, 213}, 0, {}},
        {{12, 65748, 65748}, 0, {}},
        {{13, 11, 212, 219, 214}, -3, {}},  // -7 / 2 truncates
        {{14, 11, 212, 219, 214}, -1, {}},
        {{1, 22, 17}, 0, {}},                       // AND decided: 17 not asked
        {{2, 15, 17}, 1, {}},                       // OR decided
        {{1, 22, 196, 5}, 0, {"cond s 196 5 -1"}},  // leaves with parameters are asked
        {{2, 15, 204, 5, 6}, 1, {"cond s 204 5 6"}},
        {{1, 22, 0, 17}, 0, {}},  // nothing below a decided AND asks
        {{1, 15, 17}, 1, {"cond s 17 -1 -1"}},
        {{3, 213, 214}, 0, {}},
        {{0, 212}, 1, {}},
    };
    for (const auto& c : cases) {
        const int* cursor = c.ints.data();
        SCOPED_TRACE(::testing::PrintToString(c.ints));
        EXPECT_EQ(automat.CheckConditions(s, cursor, true), c.value);
        // The cursor ends past the whole expression even when an AND or OR is decided early.
        EXPECT_EQ(cursor, c.ints.data() + c.ints.size());
        EXPECT_EQ(owner.take(), c.asked);
    }
    // An unevaluated plain leaf counts as 1 without being asked.
    const int leaf[] = {17};
    const int* cursor = leaf;
    // The owner's table would answer 9, so a 1 shows it was left out.
    EXPECT_EQ(automat.CheckConditions(s, cursor, false), 1);
    EXPECT_TRUE(owner.take().empty());
}

}  // namespace
