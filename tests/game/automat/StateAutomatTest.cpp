// The automaton's steps through an owner that logs every callback: chains and cycles of
// transitions within one Update, leaving and re-entering, sub-automata that restart (-2) or
// resume (-3), and one parse shared by every automaton of a graph and freed with its last user.
#include <gtest/gtest.h>

#include "AutomatSupport.h"
#include "testsupport/LogCapture.h"

namespace {

using namespace automattest;
using Calls = std::vector<std::string>;

constexpr int kRoot = 10;
constexpr int kSub = 20;

TEST_F(AutomatTest, TransitionTrueAtOnceRunsWithinTheFirstUpdate)
{
    // a -> b at once; b -> c when the owner says 100; c leaves the automaton.
    writeGraphs(
        {{kRoot, {{state("a", {{15, 1}}), state("b", {{100, 2}}), state("c", {{15, -1}})}}}});
    StateAutomat automat(owner, nullptr);
    automat.Load(kRoot);
    EXPECT_FALSE(automat.IsEntered());
    EXPECT_EQ(automat.GetCurrentStateType(), -1);
    automat.Enter(true);
    EXPECT_EQ(owner.take(), (Calls{"gain a", "update a 0", "lost a", "gain b", "update b 0"}));
    automat.Update(16);
    EXPECT_EQ(owner.take(), (Calls{"update b 16"}));
    EXPECT_EQ(LoggingOwner::name(*automat.GetCurrentState()), "b");
    EXPECT_EQ(automat.GetCurrentStateTime(), 16);

    owner.answers[100] = 1;
    automat.Update(16);
    // Nothing was pending when this step began: the transition waits for the next.
    EXPECT_EQ(owner.take(), (Calls{"update b 16"}));
    automat.Update(16);
    // c is new at this time: the chain runs on into it, and its -1 leaves the automaton.
    EXPECT_EQ(owner.take(), (Calls{"lost b", "gain c", "update c 16", "lost c"}));
    EXPECT_FALSE(automat.IsEntered());
    EXPECT_EQ(automat.GetCurrentState(), nullptr);
    EXPECT_EQ(automat.GetCurrentStateTime(), 0);
    EXPECT_EQ(automat.GetTime(), 48);

    // The owner re-enters it from state 0. The time starts again at 0, when a was entered
    // before: the chain stops after a's update, and b follows on the next step.
    owner.answers[100] = 0;
    automat.Enter(true);
    EXPECT_EQ(owner.take(), (Calls{"gain a", "update a 0"}));
    EXPECT_EQ(automat.GetTime(), 0);
    automat.Update(0);
    EXPECT_EQ(owner.take(), (Calls{"lost a", "gain b", "update b 0"}));
}

TEST_F(AutomatTest, CycleStopsAtAStateAlreadyEnteredAtThisTime)
{
    writeGraphs({{kRoot, {{state("a", {{15, 1}}), state("b", {{15, 2}}), state("c", {{15, 0}})}}}});
    StateAutomat automat(owner, nullptr);
    automat.Load(kRoot);
    automat.Enter(true);
    EXPECT_EQ(owner.take(),
              (Calls{"gain a", "update a 0", "lost a", "gain b", "update b 0", "lost b", "gain c",
                     "update c 0", "lost c", "gain a", "update a 0"}));
    // a asked for b again; b was entered at time 0, which is still the time: one step.
    automat.Update(10);
    EXPECT_EQ(owner.take(), (Calls{"lost a", "gain b", "update b 10"}));
    // At 10 the states were entered at 0 (b as well: at 0, before the time moved on), so the
    // chain runs round once more and stops at c, entered at 10 in this same step.
    automat.Update(10);
    EXPECT_EQ(owner.take(),
              (Calls{"lost b", "gain c", "update c 10", "lost c", "gain a", "update a 10", "lost a",
                     "gain b", "update b 10", "lost b", "gain c", "update c 10"}));
    EXPECT_TRUE(automat.IsEntered());
}

TEST_F(AutomatTest, EnterAndExitEdges)
{
    writeGraphs(
        {{kRoot, {{state("a", {{100, 1}}), state("b")}}}, {kRoot + 1, databuild::StateGraph{}}});
    // No states: nothing happens.
    StateAutomat empty(owner, nullptr);
    empty.Load(kRoot + 1);
    empty.Enter(true);
    empty.Enter(false);
    empty.Update(5);
    EXPECT_FALSE(empty.IsEntered());
    EXPECT_TRUE(owner.take().empty());

    StateAutomat automat(owner, nullptr);
    automat.Load(kRoot);
    // Resuming with none current starts from state 0.
    automat.Enter(false);
    EXPECT_EQ(owner.take(), (Calls{"gain a", "update a 0"}));
    automat.Update(30);
    // Resuming keeps the state and its enter time.
    automat.Enter(false);
    EXPECT_EQ(owner.take(), (Calls{"update a 30", "gain a", "update a 0"}));
    EXPECT_EQ(automat.GetCurrentStateTime(), 30);

    testsupport::LogCapture log;
    automat.RequestTransitionTo(2);
    automat.RequestTransitionTo(-2);
    EXPECT_EQ(lines(log), (std::vector<std::string>{
                              "StateAutomat::RequestTransitionTo: no state 2 of 2 in graph 10",
                              "StateAutomat::RequestTransitionTo: no state -2 of 2 in graph 10"}));
    automat.Update(1);
    EXPECT_EQ(owner.take(), (Calls{"update a 1"}));

    automat.Exit();
    EXPECT_EQ(owner.take(), (Calls{"lost a"}));
    EXPECT_FALSE(automat.IsEntered());
    automat.Exit();
    EXPECT_TRUE(owner.take().empty());
}

struct SubCase {
    int32_t mark;           // the sub-automaton value of state "a"
    Calls leave;            // calls when a is left for b
    Calls back;             // calls when a is entered again
    const char* resumedIn;  // the innermost state afterwards
    int stateTime;          // its time in that state
};

void PrintTo(const SubCase& c, std::ostream* out)
{
    *out << "mark " << c.mark;
}

class SubAutomatModes : public AutomatTest, public ::testing::WithParamInterface<SubCase> {};

TEST_P(SubAutomatModes, RestartOrResume)
{
    const SubCase& c = GetParam();
    // Root: a (with the sub-automaton) <-> b on 101 / 102. Sub: x -> y on 100.
    writeGraphs({{kRoot, {{state("a", {{101, 1}}, c.mark), state("b", {{102, 0}})}}},
                 {kSub, {{state("x", {{100, 1}}), state("y")}}}});
    StateAutomat automat(owner, nullptr);
    const int path[] = {kRoot, kSub};
    automat.Load(path, 2);
    ASSERT_NE(automat.GetState(0)->m_subAutomat, nullptr);
    EXPECT_EQ(automat.GetChildCount(), 1);
    automat.Enter(true);
    // Entering updates the sub-automaton once, and the state's own update once more.
    EXPECT_EQ(owner.take(), (Calls{"gain a", "gain x", "update x 0", "update x 0"}));
    owner.answers[100] = 1;
    automat.Update(5);
    EXPECT_EQ(owner.take(), (Calls{"update x 5"}));
    automat.Update(5);
    EXPECT_EQ(owner.take(), (Calls{"lost x", "gain y", "update y 5"}));
    EXPECT_EQ(LoggingOwner::name(*automat.GetCurrentState()), "y");
    EXPECT_EQ(automat.GetCurrentStateType(), 1);
    owner.answers[100] = 0;

    owner.answers[101] = 1;
    automat.Update(5);
    EXPECT_EQ(owner.take(), (Calls{"update y 5"}));
    automat.Update(5);
    Calls leave = {"lost a"};
    leave.insert(leave.end(), c.leave.begin(), c.leave.end());
    leave.insert(leave.end(), {"gain b", "update b 5"});
    EXPECT_EQ(owner.take(), leave);
    EXPECT_EQ(LoggingOwner::name(*automat.GetCurrentState()), "b");
    owner.answers[101] = 0;

    owner.answers[102] = 1;
    automat.Update(5);
    EXPECT_EQ(owner.take(), (Calls{"update b 5"}));
    automat.Update(5);
    Calls back = {"lost b", "gain a"};
    back.insert(back.end(), c.back.begin(), c.back.end());
    EXPECT_EQ(owner.take(), back);
    EXPECT_EQ(LoggingOwner::name(*automat.GetCurrentState()), c.resumedIn);
    // The time in the innermost state, on the sub-automaton's own clock: y entered at 5 of its
    // 20 ms, or x at 0 of a fresh 5.
    EXPECT_EQ(automat.GetCurrentStateTime(), c.stateTime);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, SubAutomatModes,
    ::testing::Values(
        // -2: its state hears the leave; a fresh entry restarts the sub-automaton.
        SubCase{-2, {"lost y"}, {"gain x", "update x 0", "update x 5"}, "x", 5},
        // -3: left silently; re-entered where it was.
        SubCase{-3, {}, {"gain y", "update y 0", "update y 5"}, "y", 15},
        // A graph id: restarts like -2 but hears no leave.
        SubCase{kSub, {}, {"gain x", "update x 0", "update x 5"}, "x", 5}),
    [](const ::testing::TestParamInfo<SubCase>& info) {
        return info.param.mark == -2   ? std::string("restart")
               : info.param.mark == -3 ? std::string("resume")
                                       : std::string("graph_id");
    });

TEST_F(AutomatTest, SubAutomatDoneAndFinishedLeaves)
{
    // a's sub-automaton leaves itself at once after p; a then finishes (-1 is 16 with a sub).
    writeGraphs({{kRoot, {{state("a", {{-1, 1}}, kSub), state("b", {{16, 0}})}}},
                 {kSub, {{state("p", {{100, -1}})}}}});
    StateAutomat automat(owner, nullptr);
    automat.Load(kRoot);
    automat.Enter(true);
    EXPECT_EQ(owner.take(), (Calls{"gain a", "gain p", "update p 0", "update p 0"}));
    owner.answers[100] = 1;
    automat.Update(1);
    EXPECT_EQ(owner.take(), (Calls{"update p 1"}));
    // The sub-automaton leaves itself; the root's -1 sees it in the same step.
    automat.Update(1);
    EXPECT_EQ(owner.take(), (Calls{"lost p"}));
    EXPECT_FALSE(automat.GetState(0)->m_subAutomat->IsEntered());
    EXPECT_EQ(automat.GetCurrentState(), automat.GetState(0));
    // b (no sub-automaton: 16 is 1) goes back to a, whose sub-automaton starts again and
    // leaves at once; a finishes again, and b, entered at this time already, ends the chain.
    automat.Update(1);
    EXPECT_EQ(owner.take(), (Calls{"lost a", "gain b", "update b 1", "lost b", "gain a", "gain p",
                                   "update p 0", "lost p", "lost a", "gain b", "update b 1"}));
}

TEST_F(AutomatTest, OneParseSharedAndFreedWithItsLastUser)
{
    writeGraphs({{kRoot, {{state("a", {}, kSub), state("b", {}, kSub)}}},
                 {kSub, {{state("x"), state("y"), state("z")}}}});
    CountedRecord::s_made = 0;
    auto* first = new StateAutomat(owner, nullptr);
    first->Load(kRoot);
    // The sub-graph is one automaton of the root, shared by both states.
    EXPECT_EQ(first->GetChildCount(), 1);
    EXPECT_EQ(first->GetState(0)->m_subAutomat, first->GetState(1)->m_subAutomat);
    EXPECT_EQ(CountedRecord::s_made, 5);
    auto* second = new StateAutomat(owner, nullptr);
    second->Load(kRoot);
    auto* third = new StateAutomat(owner, nullptr);
    third->Load(kSub);
    EXPECT_EQ(CountedRecord::s_made, 5);
    EXPECT_EQ(CountedRecord::s_alive, 5);
    EXPECT_EQ(StateAutomat::s_datas.size(), 2u);
    EXPECT_EQ(StateAutomat::s_datas.at(kRoot)->uses, 2);
    EXPECT_EQ(StateAutomat::s_datas.at(kSub)->uses, 3);
    EXPECT_EQ(&first->GetState(0)->m_data, &second->GetState(0)->m_data);

    delete first;
    EXPECT_TRUE(owner.take().empty());
    EXPECT_EQ(CountedRecord::s_alive, 5);
    delete second;
    // The last user of the root graph frees its states' data; the sub-graph still has a user.
    EXPECT_EQ(owner.take(), (Calls{"free a", "free b"}));
    EXPECT_EQ(CountedRecord::s_alive, 3);
    EXPECT_EQ(StateAutomat::s_datas.count(kRoot), 0u);
    delete third;
    EXPECT_EQ(owner.take(), (Calls{"free x", "free y", "free z"}));
    EXPECT_EQ(CountedRecord::s_alive, 0);

    // Loaded again, the graph is parsed again.
    StateAutomat again(owner, nullptr);
    again.Load(kSub);
    EXPECT_EQ(CountedRecord::s_made, 8);
}

}  // namespace
