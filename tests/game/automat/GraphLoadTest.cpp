// Graphs that do not hold what they say: every prefix of kit graphs, wrong counts and lengths,
// lists that cannot be evaluated, graphs that name themselves on the way down, more
// sub-automata than a root keeps and paths longer than an automaton keeps. Each gives its line
// and an automaton that runs what it could read.
#include <gtest/gtest.h>

#include <climits>

#include "AutomatSupport.h"
#include "testsupport/LogCapture.h"

namespace {

using namespace automattest;
using Lines = std::vector<std::string>;
using databuild::GraphState;
using databuild::StateGraph;

constexpr int kRoot = 10;
constexpr int kOther = 11;

// Loads, enters and steps an automaton of the graph, so whatever it kept gets used.
int runGraph(LoggingOwner& owner, const int* ids, int count)
{
    StateAutomat automat(owner, nullptr);
    automat.Load(ids, count);
    for (int step = 0; step < 4; ++step) {
        if (!automat.IsEntered()) {
            automat.Enter(true);
        }
        automat.Update(700);
        automat.GetCurrentStateTime();
        automat.GetCurrentStateType();
    }
    automat.Exit();
    return automat.GetStateCount();
}

// A graph using every field: names, a sub-automaton by id and by path, owner tails, lists.
std::map<int, StateGraph> kitGraphs()
{
    GraphState withTail = state("tail", {{19, 0}, {1, 15, 196, 3, 2}}, -1, 100);
    withTail.tail = {1, 0, 0, 0, 2, 0, 0, 0};
    return {
        {kRoot,
         {{state("a", {{15, 1}, {0, 22, 2}}, kOther), withTail, state("", {{203, 1, 2, 0}}, -3)}}},
        {kOther, {{state("x", {{18, -1}}), state("y", {{213, 0}})}}}};
}

TEST_F(AutomatTest, EveryPrefixOfAKitGraph)
{
    const auto graphs = kitGraphs();
    {
        writeGraphs(graphs);
        testsupport::LogCapture log;
        const int path[] = {kRoot, kOther};
        EXPECT_EQ(runGraph(owner, path, 2), 3);
        EXPECT_EQ(lines(log), Lines{});
    }
    for (int which : {kRoot, kOther}) {
        const std::string full = bytes(databuild::writeStateGraph(graphs.at(which)));
        for (size_t size = 0; size < full.size(); ++size) {
            SCOPED_TRACE(std::to_string(which) + ": " + std::to_string(size) + " bytes");
            rewrite(which, full.substr(0, size));
            testsupport::LogCapture log;
            const int path[] = {kRoot, kOther};
            const int states = runGraph(owner, path, 2);
            EXPECT_LE(states, which == kRoot ? 2 : 3);
            // A cut count reads as 0 states; a count past the bytes and a cut record give a
            // line each; the rest are lists whose targets were cut off.
            int graphLines = 0;
            for (const std::string& line : lines(log)) {
                const bool list = line.find(" list ") != std::string::npos &&
                                  line.find("cannot be evaluated") != std::string::npos;
                graphLines += list ? 0 : 1;
                EXPECT_EQ(line.compare(0, 13, "StateAutomat:"), 0) << line;
            }
            EXPECT_LE(graphLines, 2) << ::testing::PrintToString(lines(log));
            rewrite(which, full);
        }
    }
}

struct BadGraph {
    const char* what;
    StateGraph graph;
    int states;   // kept
    Lines lines;  // logged while loading
};

GraphState withNameLength(int32_t length)
{
    GraphState s = state("ab", {{15, 0}});
    s.writtenNameLength = length;
    return s;
}
GraphState withListCount(int32_t count)
{
    GraphState s = state("ab", {{15, 0}});
    s.writtenListCount = count;
    return s;
}
GraphState withListLength(int32_t length)
{
    GraphState s = state("ab", {{15, 0}});
    s.lists[0].writtenLength = length;
    return s;
}
StateGraph counted(std::vector<GraphState> states, std::optional<int32_t> count)
{
    StateGraph g{std::move(states)};
    g.writtenCount = count;
    return g;
}

const std::string kEnds = "StateAutomat: graph 10 ends at record ";

std::vector<BadGraph> badGraphs()
{
    return {
        {"count -1",
         counted({state("a")}, -1),
         0,
         {"StateAutomat: graph 10 states -1 records, room for 1; reading what fits"}},
        {"count INT_MAX",
         counted({state("a"), state("b")}, INT_MAX),
         2,
         {"StateAutomat: graph 10 states 2147483647 records, room for 2; reading what fits"}},
        {"count one too many",
         counted({state("a"), state("b", {{15, 0}})}, 3),
         2,
         {"StateAutomat: graph 10 states 3 records, room for 2; reading what fits"}},
        {"name length -1",
         {{state("a"), withNameLength(-1)}},
         1,
         {kEnds + "1 of 2 (byte 21): it does not fit or has no record"}},
        {"name length INT_MAX",
         {{state("a"), withNameLength(INT_MAX)}},
         1,
         {kEnds + "1 of 2 (byte 21): it does not fit or has no record"}},
        {"list count -1",
         {{state("a"), withListCount(-1)}},
         1,
         {kEnds + "1 of 2 (byte 21): it does not fit or has no record"}},
        {"list count INT_MAX",
         {{withListCount(INT_MAX)}},
         0,
         {kEnds + "0 of 1 (byte 4): it does not fit or has no record"}},
        {"list length -1",
         {{state("a"), withListLength(-1)}},
         1,
         {kEnds + "1 of 2 (byte 21): it does not fit or has no record"}},
        {"list length INT_MAX",
         {{withListLength(INT_MAX), state("a")}},
         0,
         {kEnds + "0 of 2 (byte 4): it does not fit or has no record"}},
        {"list length one too many",
         {{state("a"), withListLength(3)}},
         1,
         {kEnds + "1 of 2 (byte 21): it does not fit or has no record"}},
        {"type the owner does not know",
         {{state("a"), state("b", {}, -1, LoggingOwner::kUnknownType), state("c")}},
         1,
         {kEnds + "1 of 3 (byte 21): it does not fit or has no record"}},
        {"owner tail cut", {{state("a"), state("t", {}, -1, 100)}}, 2, {}},
    };
}

TEST_F(AutomatTest, WrongCountsAndLengths)
{
    for (const BadGraph& c : badGraphs()) {
        SCOPED_TRACE(c.what);
        writeGraphs({{kRoot, c.graph}});
        testsupport::LogCapture log;
        StateAutomat automat(owner, nullptr);
        automat.Load(kRoot);
        EXPECT_EQ(lines(log), c.lines);
        EXPECT_EQ(automat.GetStateCount(), c.states);
        automat.Enter(true);
        automat.Update(10);
        EXPECT_EQ(automat.IsEntered(), c.states > 0);
    }
}

TEST_F(AutomatTest, ListsThatCannotBeEvaluatedNeverFire)
{
    std::vector<GraphState> states = {
        state("s",
              {
                  {},               // empty
                  {1, 15},          // AND short of an operand
                  {196},            // a parameter past the end
                  {8, 15, 15, 16},  // target past the states
                  {15, -2},         // target below -1
                  {1},              // only its target, an operator: reads past
                  {15, 15, 1},      // extra ints before the target: fires
              }),
        state("t", {{22, 0}}),
    };
    for (int i = 2; i < 16; ++i) {
        states.push_back(state("u" + std::to_string(i)));
    }
    // A list of only its target, a leaf: it is its own condition.
    states[2].lists = {{{15}, {}}};
    writeGraphs({{kRoot, {states}}});
    testsupport::LogCapture log;
    StateAutomat automat(owner, nullptr);
    automat.Load(kRoot);
    const std::string prefix = "StateAutomat: graph 10 state 0 list ";
    EXPECT_EQ(lines(log), (Lines{prefix + "0 is empty",
                                 prefix + "1 (target 15 of 16 states) cannot be evaluated",
                                 prefix + "2 (target 196 of 16 states) cannot be evaluated",
                                 prefix + "3 (target 16 of 16 states) cannot be evaluated",
                                 prefix + "4 (target -2 of 16 states) cannot be evaluated",
                                 prefix + "5 (target 1 of 16 states) cannot be evaluated"}));
    automat.Enter(true);
    automat.Update(1);
    EXPECT_EQ(LoggingOwner::name(*automat.GetCurrentState()), "t");

    // State 2's list [15] goes to state 15.
    automat.RequestTransitionTo(2);
    automat.Update(1);
    automat.Update(1);
    EXPECT_EQ(LoggingOwner::name(*automat.GetCurrentState()), "u15");
}

TEST_F(AutomatTest, ExpressionEndsAndDepth)
{
    const struct {
        std::vector<int> ints;
        int end;
    } cases[] = {
        {{15}, 1},
        {{15, 3}, 1},
        {{0}, -1},
        {{1, 15}, -1},
        {{196}, -1},
        {{196, 4}, 2},
        {{203, 4}, -1},
        {{203, 4, 5}, 3},
        {{1, 2, 15, 16, 0, 22, 7}, 6},
        {{13, 204, 1, 2, 195, 3}, 6},
        {{}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StateAutomat::ExpressionEnd(c.ints.data(), static_cast<int>(c.ints.size())),
                  c.end)
            << ::testing::PrintToString(c.ints);
    }
    // Operators open at once: kMaxExpressionDepth is the most (each is a level of the
    // evaluator's recursion); a long but balanced expression is fine.
    for (int depth : {StateAutomat::kMaxExpressionDepth, StateAutomat::kMaxExpressionDepth + 1}) {
        std::vector<int> ints;
        for (int i = 0; i < depth; ++i) {
            ints.push_back(1);
            ints.push_back(15);
        }
        ints.push_back(15);
        EXPECT_EQ(StateAutomat::ExpressionEnd(ints.data(), static_cast<int>(ints.size())),
                  depth == StateAutomat::kMaxExpressionDepth ? static_cast<int>(ints.size()) : -1);
    }
    std::vector<int> balanced = {15};
    for (int level = 0; level < 12; ++level) {
        std::vector<int> next = {2};
        next.insert(next.end(), balanced.begin(), balanced.end());
        next.insert(next.end(), balanced.begin(), balanced.end());
        balanced = next;
    }
    EXPECT_EQ(StateAutomat::ExpressionEnd(balanced.data(), static_cast<int>(balanced.size())),
              static_cast<int>(balanced.size()));
}

TEST_F(AutomatTest, GraphsNamingThemselvesOnTheWayDown)
{
    const int a = kRoot, b = kOther, c = 12;
    writeGraphs({{a, {{state("a0", {}, a), state("a1", {}, b)}}},
                 {b, {{state("b0", {}, a), state("b1", {}, c), state("b2", {}, b)}}},
                 {c, {{state("c0", {}, b), state("c1", {}, -2)}}}});
    testsupport::LogCapture log;
    StateAutomat automat(owner, nullptr);
    const int path[] = {a, c};
    automat.Load(path, 2);
    EXPECT_EQ(lines(log),
              (Lines{"StateAutomat: graph 10 is its own sub-automaton on the way from graph 10; "
                     "the state gets none",
                     "StateAutomat: graph 10 is its own sub-automaton on the way from graph 10; "
                     "the state gets none",
                     "StateAutomat: graph 11 is its own sub-automaton on the way from graph 10; "
                     "the state gets none",
                     "StateAutomat: graph 11 is its own sub-automaton on the way from graph 10; "
                     "the state gets none"}));
    EXPECT_EQ(automat.GetState(0)->m_subAutomat, nullptr);
    StateAutomat* sb = automat.GetState(1)->m_subAutomat;
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sb->GetId(), b);
    EXPECT_EQ(sb->GetState(0)->m_subAutomat, nullptr);
    StateAutomat* sc = sb->GetState(1)->m_subAutomat;
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->GetId(), c);
    EXPECT_EQ(sb->GetState(2)->m_subAutomat, nullptr);
    EXPECT_EQ(sc->GetState(0)->m_subAutomat, nullptr);
    // c's -2 takes the rest of its path, which is empty: none, without a line.
    EXPECT_EQ(sc->GetState(1)->m_subAutomat, nullptr);
    EXPECT_EQ(automat.GetChildCount(), 2);
    // It runs: a0 has none, so it takes the owner's updates.
    automat.Enter(true);
    automat.Update(5);
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"gain a0", "update a0 0", "update a0 5"}));
}

TEST_F(AutomatTest, ARootKeepsThirtyTwoSubAutomata)
{
    std::map<int, StateGraph> graphs;
    std::vector<GraphState> states;
    for (int i = 0; i < 33; ++i) {
        states.push_back(state("s" + std::to_string(i), {}, 100 + i));
        graphs[100 + i] = {{state("x" + std::to_string(i))}};
    }
    graphs[kRoot] = {states};
    writeGraphs(graphs);
    testsupport::LogCapture log;
    StateAutomat automat(owner, nullptr);
    automat.Load(kRoot);
    EXPECT_EQ(lines(log), (Lines{"StateAutomat: graph 132 would be sub-automaton 33 of graph 10; "
                                 "the state gets none"}));
    EXPECT_EQ(automat.GetChildCount(), 32);
    EXPECT_NE(automat.GetState(31)->m_subAutomat, nullptr);
    EXPECT_EQ(automat.GetState(32)->m_subAutomat, nullptr);
    // The refused graph was never parsed.
    EXPECT_EQ(StateAutomat::s_datas.count(132), 0u);
}

TEST_F(AutomatTest, PathsAreCutToEightIds)
{
    // Each graph's state takes the rest of the path (-2): ids 1..9 would nest nine deep.
    std::map<int, StateGraph> graphs;
    int path[9];
    for (int i = 0; i < 9; ++i) {
        path[i] = 20 + i;
        graphs[20 + i] = {{state("g" + std::to_string(i), {}, -2)}};
    }
    writeGraphs(graphs);
    testsupport::LogCapture log;
    StateAutomat automat(owner, nullptr);
    automat.Load(path, 9);
    EXPECT_EQ(lines(log), (Lines{"StateAutomat::Load: a path of 9 graph ids is cut to 8"}));
    EXPECT_EQ(automat.GetChildCount(), 7);
    EXPECT_EQ(StateAutomat::s_datas.count(28), 0u);
    automat.Enter(true);
    EXPECT_EQ(LoggingOwner::name(*automat.GetCurrentState()), "g7");
    EXPECT_EQ(automat.GetCurrentStateType(), 1);
}

TEST_F(AutomatTest, MissingGraphGivesNoStates)
{
    writeGraphs({{kRoot, {{state("a", {}, 77)}}}});
    StateAutomat automat(owner, nullptr);
    automat.Load(kRoot);
    // Graph 77 is not in the index: an empty stream, no states, nothing entered.
    StateAutomat* sub = automat.GetState(0)->m_subAutomat;
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetStateCount(), 0);
    automat.Enter(true);
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"gain a"}));
    EXPECT_EQ(automat.GetCurrentStateTime(), 0);
}

}  // namespace
