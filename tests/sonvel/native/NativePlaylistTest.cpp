/*
 * Drives NativePlaylistsManager through small hand-built playlists and checks the order in which
 * their elements come out. PlaylistBuilder fills a manager and reduces a result to a plain segment
 * number, with -1 for none, so an expected run can be written as a list. Sequential groups are
 * compared with fixed runs, random groups with sets, frequencies and RandomModel, which replays
 * the same lrand48 sequence. That generator is shared by the whole process, so seeding has to come
 * before a playlist is built. The later tests cover undo, copies, snapshots, transposing, bad
 * indices and failing allocations.
 */
#include "native/NativePlaylistsManager.h"

#include <cstdlib>
#include <map>
#include <set>

#include "NativeTestSupport.h"

namespace {

using sonvel::GroupInfos;
using sonvel::NativePlaylistsManager;
using sonvel::PLAYLIST_ELEMENT_AT_INDEX;
using sonvel::PLAYLIST_ELEMENT_CURRENT;
using sonvel::PLAYLIST_ELEMENT_NEXT;
using sonvel::PlaylistElementInfos;
using sonvel::PlaylistInfos;

// The first four values go into GroupInfos in this order; the length of weights decides how many
// elements the group gets.
struct Group {
    int selectMode;
    int noRepeat;
    int loopCount;
    int pickCount;
    std::vector<int> weights;  // one element per weight
};

// One playlist whose element i plays segment 100 * (group + 1) + i-within-group, so that a
// taken segment tells which group and element gave it.
class PlaylistBuilder {
public:
    explicit PlaylistBuilder(int groupMode, int loopCount, const std::vector<Group>& groups,
                             int playlists = 1)
    {
        manager.Init(playlists);
        for (int p = 0; p < playlists; ++p) {
            manager.AddPlaylist(p, PlaylistInfos{groupMode, loopCount});
            // Elements name their group by its index, so the groups are added in vector order and
            // before any element.
            for (const Group& g : groups)
                manager.AddGroup(
                    GroupInfos{p, 0, g.selectMode, g.noRepeat, g.loopCount, g.pickCount});
            // The position runs on across the groups and starts again with each playlist: groups
            // of two and one elements give positions 0, 1, 2 with segments 100, 101, 200.
            int position = 0;
            for (size_t gi = 0; gi < groups.size(); ++gi) {
                for (size_t e = 0; e < groups[gi].weights.size(); ++e) {
                    // Segments stay distinct while a group has at most 100 elements. The playlist
                    // index is not part of the number, so parallel playlists play the same
                    // segments.
                    const int segment = 100 * static_cast<int>(gi + 1) + static_cast<int>(e);
                    manager.AddPlaylistElement(
                        PlaylistElementInfos{p, position++, static_cast<int>(gi), segment, 1, 0, 1,
                                             groups[gi].weights[e]});
                }
            }
        }
    }

    // The segment of the next element, or -1 for none.
    int take(int playlist = 0)
    {
        // Taking moves the playlist on, so two calls in a row give two different places; peek
        // leaves the place as it is.
        const sonvel::PlaylistElement* e =
            manager.GetPlaylistElement(playlist, PLAYLIST_ELEMENT_NEXT, 0);
        return e ? e->segmentIndex : -1;
    }
    int peek(int playlist = 0)
    {
        const sonvel::PlaylistElement* e = manager.PeekAtNextPlaylistElement(playlist);
        return e ? e->segmentIndex : -1;
    }
    std::vector<int> takes(int count, int playlist = 0)
    {
        std::vector<int> out;
        for (int i = 0; i < count; ++i)
            out.push_back(take(playlist));
        return out;
    }

    NativePlaylistsManager manager;
};

// A to C are the first three segments of group 0, X and Y the first two of group 1.
constexpr int A = 100, B = 101, C = 102, X = 200, Y = 201;

class NativePlaylistTest : public sonveltest::SonvelTest {};

TEST_F(NativePlaylistTest, SequentialGroupRunsItsLoopsThenRunsOut)
{
    // Two group loops over three elements make six takes; after that the playlist keeps answering
    // with none.
    PlaylistBuilder p(0, 1, {{0, 0, 2, -1, {1, 1, 1}}});
    ASSERT_TRUE(p.manager.IsValid());
    EXPECT_EQ(p.takes(8), (std::vector<int>{A, B, C, A, B, C, -1, -1}));
}

TEST_F(NativePlaylistTest, PickCountExhaustsTheGroupUntilThePlaylistIsReset)
{
    // Two playlist loops: the group's loop reset keeps its picks.
    PlaylistBuilder p(0, 2, {{0, 0, 2, 4, {1, 1, 1}}});
    // The limit of four picks ends the run in the middle of the group's second pass, before its
    // loops are used up.
    EXPECT_EQ(p.takes(6), (std::vector<int>{A, B, C, A, -1, -1}));
    p.manager.ResetPlaylist(0);
    EXPECT_EQ(p.takes(3), (std::vector<int>{A, B, C}));
}

TEST_F(NativePlaylistTest, GroupsPlayOneAfterAnotherAndThePlaylistLoops)
{
    // One playlist loop is both groups in turn, A, B, X, so two loops make six takes and the
    // seventh finds nothing.
    PlaylistBuilder p(0, 2, {{0, 0, 1, -1, {1, 1}}, {0, 0, 1, -1, {1}}});
    EXPECT_EQ(p.takes(7), (std::vector<int>{A, B, X, A, B, X, -1}));
}

TEST_F(NativePlaylistTest, GroupsTakingTurnsGiveOneElementEach)
{
    // Group mode 1 switches group after every element. One playlist loop is A, X, B, Y, so the
    // playlist's two loops end the run after eight takes although the groups would allow five
    // loops.
    PlaylistBuilder p(1, 2, {{0, 0, 5, -1, {1, 1}}, {0, 0, 5, -1, {1, 1}}});
    EXPECT_EQ(p.takes(9), (std::vector<int>{A, X, B, Y, A, X, B, Y, -1}));
}

TEST_F(NativePlaylistTest, LoopCountsOfNoneAndForever)
{
    // A loop count of 0 gives nothing even on the first take, and peek has to agree.
    PlaylistBuilder never(0, 0, {{0, 0, 1, -1, {1, 1}}});
    EXPECT_EQ(never.take(), -1);
    EXPECT_EQ(never.peek(), -1);
    // A count of -1 does not run out: a pass is two elements plus one, so 3000 takes cross the end
    // of the playlist about a thousand times.
    PlaylistBuilder forever(0, -1, {{0, 0, 1, -1, {1, 1}}, {1, -1, 1, -1, {1}}});
    for (int i = 0; i < 3000; ++i)
        ASSERT_NE(forever.take(), -1) << "take " << i;
}

TEST_F(NativePlaylistTest, PeekTellsTheNextTakeAcrossGroupsAndLoops)
{
    PlaylistBuilder p(0, 3, {{0, 0, 1, -1, {1, 1}}, {0, 0, 1, -1, {1}}});
    for (int i = 0; i < 9; ++i) {
        // The peek has to come before the take it foretells. Nine rounds are three loops of three
        // elements, so both the change of group and the return to the start are crossed.
        const int peeked = p.peek();
        EXPECT_EQ(p.take(), peeked) << "take " << i;
    }
    // On the last loop nothing follows its last element.
    EXPECT_EQ(p.peek(), -1);
    PlaylistBuilder turns(1, -1, {{0, 0, 1, -1, {1}}, {0, 0, 1, -1, {1}}});
    for (int i = 0; i < 6; ++i) {
        const int peeked = turns.peek();
        EXPECT_EQ(turns.take(), peeked) << "take " << i;
    }
}

TEST_F(NativePlaylistTest, RandomGroupWithoutRepeatsGivesEachElementOncePerPass)
{
    // Random groups draw their next element while they are being filled, so the seed is set before
    // the builder runs.
    srand48(7);
    // With a no-repeat count of -1 an element stays out until the pass is over; one loop of three
    // elements leaves nothing for the fourth take.
    PlaylistBuilder p(0, 1, {{1, -1, 1, -1, {1, 1, 1}}});
    std::vector<int> taken = p.takes(4);
    EXPECT_EQ(taken[3], -1);
    // The order depends on the seed, so the takes are compared as a set.
    EXPECT_EQ(std::set<int>(taken.begin(), taken.begin() + 3), (std::set<int>{A, B, C}));
    EXPECT_EQ(p.take(), -1);
    p.manager.ResetPlaylist(0);
    taken = p.takes(3);
    EXPECT_EQ(std::set<int>(taken.begin(), taken.end()), (std::set<int>{A, B, C}));
}

TEST_F(NativePlaylistTest, NoRepeatCountOneNeverRepeatsTheLastPick)
{
    srand48(11);
    // With two elements and the last pick held back, one candidate is left for every draw, so the
    // two must alternate.
    PlaylistBuilder p(0, -1,
                      {
                          {1, 1, -1, -1, {1, 1}},
                      });
    int previous = p.take();
    for (int i = 0; i < 500; ++i) {
        const int next = p.take();
        ASSERT_NE(next, -1);
        ASSERT_NE(next, previous) << "take " << i;
        previous = next;
    }
}

TEST_F(NativePlaylistTest, WeightsSteerTheDrawAndWeightZeroIsNeverDrawn)
{
    srand48(3);
    // The total weight is 4, so the element of weight 3 should come in 3 of 4 takes. With a
    // no-repeat count of 0 a taken element can be drawn again at once.
    PlaylistBuilder p(0, -1, {{1, 0, -1, -1, {1, 0, 3}}});
    std::map<int, int> counts;
    for (int i = 0; i < 4000; ++i)
        ++counts[p.take()];
    EXPECT_EQ(counts.count(B), 0u);
    EXPECT_EQ(counts.count(-1), 0u);
    // The standard deviation of the share over 4000 draws is about 0.007, so 0.03 leaves room for
    // more than four of them.
    EXPECT_NEAR(counts[C] / 4000.0, 0.75, 0.03);

    // Weights that add up to zero leave nothing to draw, which looks the same as an empty group.
    PlaylistBuilder weightless(0, 1, {{1, 0, 1, -1, {0, 0}}});
    EXPECT_EQ(weightless.take(), -1);
    EXPECT_EQ(weightless.peek(), -1);
}

// The random group's tables restated: a pool of {element, weight}, a history of recent picks,
// a draw r = lrand48() % total weight picking the first entry whose running weight exceeds r.
struct RandomModel {
    std::vector<std::pair<int, int>> pool;
    std::vector<std::pair<int, int>> history;
    int limit;
    // Index into pool of the element the next take will give, drawn in advance; -1 when there is
    // none.
    int drawn = -1;

    // With weights 5, 1, 3, 2 the total is 11. For r = 5 the running sums are 5 and 6, and 6 is
    // the first above r, so entry 1 is drawn; r = 4 would draw entry 0.
    void draw()
    {
        long total = 0;
        for (const auto& entry : pool)
            total += entry.second;
        drawn = -1;
        // Without this the modulo below would divide by zero.
        if (pool.empty() || total <= 0)
            return;
        const long r = lrand48() % total;
        long sum = 0;
        for (size_t i = 0; i < pool.size(); ++i) {
            sum += pool[i].second;
            if (sum > r) {
                drawn = static_cast<int>(i);
                return;
            }
        }
    }
    int take()
    {
        if (drawn < 0)
            return -1;
        // Copied, because the next line overwrites its slot.
        const auto entry = pool[static_cast<size_t>(drawn)];
        // Removal moves the last entry into the gap. The changed order matters, as it decides
        // which entry a later r falls on.
        pool[static_cast<size_t>(drawn)] = pool.back();
        pool.pop_back();
        history.push_back(entry);
        // The oldest pick returns once the history exceeds the limit. With a limit of 1 and four
        // elements the first take leaves three in the pool, and each later one removes one and
        // returns one.
        if (static_cast<int>(history.size()) > limit) {
            pool.push_back(history.front());
            history.erase(history.begin());
        }
        // Drawn after the oldest pick has returned, so that it can be chosen again; this uses one
        // random number per take.
        draw();
        return entry.first;
    }
};

TEST_F(NativePlaylistTest, RandomGroupFollowsTheDrawTablesForASeed)
{
    const std::vector<int> weights = {5, 1, 3, 2};
    for (const int noRepeat : {1, 2}) {
        SCOPED_TRACE(noRepeat);
        srand48(2024);
        PlaylistBuilder p(0, -1, {{1, noRepeat, -1, -1, weights}});
        // All takes are made before the model starts, since both read the same global generator
        // and would otherwise disturb each other's sequence.
        const std::vector<int> taken = p.takes(200);
        // The same generator sequence through the model.
        srand48(2024);
        RandomModel model;
        model.limit = noRepeat;
        for (size_t i = 0; i < weights.size(); ++i) {
            model.pool.push_back({A + static_cast<int>(i), weights[i]});
            model.draw();  // the pool changed with every element added
        }
        for (size_t i = 0; i < taken.size(); ++i)
            ASSERT_EQ(taken[i], model.take()) << "take " << i;
    }
}

TEST_F(NativePlaylistTest, UndoRestoresTheLastTake)
{
    srand48(5);
    PlaylistBuilder p(0, 2, {{0, 0, 1, -1, {1, 1}}, {1, 1, 1, -1, {1, 1, 1}}});
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // A reference copy from before the take, to compare with the undone state.
        NativePlaylistsManager before(p.manager);
        const int taken = p.take();
        if (taken == -1)
            break;
        // Undo takes back one step and the take below repeats it, so every round moves the
        // playlist on by one. In the random group the element already drawn has to come back too,
        // not a new draw.
        p.manager.SetPlaylistToPreviousState(0);
        // After the undo the playlist gives the same element again, as the copy does.
        const int again = p.take();
        EXPECT_EQ(again, taken);
        NativePlaylistsManager& copy = before;
        const sonvel::PlaylistElement* e = copy.GetPlaylistElement(0, PLAYLIST_ELEMENT_NEXT, 0);
        EXPECT_EQ(e ? e->segmentIndex : -1, taken);
    }
}

TEST_F(NativePlaylistTest, CopiesAreDeepAndSnapshotsRestoreEveryCounter)
{
    srand48(9);
    PlaylistBuilder p(1, 3, {{0, 0, 1, -1, {1, 1}}, {1, -1, 1, 2, {1, 2, 3}}});
    // Moves the counters off their starting values, so that a copy which merely starts afresh
    // would be noticed.
    p.takes(3);
    NativePlaylistsManager copy(p.manager);
    ASSERT_TRUE(copy.IsValid());
    const std::vector<int> ahead = p.takes(10);
    // The copy was not moved by the original's takes and continues alike.
    NativePlaylistsManager snapshot(copy);
    // Here copy moves on while snapshot, made just before, keeps the earlier place.
    for (int i = 0; i < 10; ++i) {
        const sonvel::PlaylistElement* e = copy.GetPlaylistElement(0, PLAYLIST_ELEMENT_NEXT, 0);
        EXPECT_EQ(e ? e->segmentIndex : -1, ahead[static_cast<size_t>(i)]) << "take " << i;
    }
    // Restoring a snapshot brings the same sequence back.
    p.manager.SetState(snapshot);
    EXPECT_EQ(p.takes(10), ahead);
}

TEST_F(NativePlaylistTest, TransposeHandsThePositionToAParallelPlaylist)
{
    PlaylistBuilder p(0, 1, {{0, 0, 1, -1, {1, 1, 1}}, {0, 0, 1, -1, {1}}}, 2);
    // Leaves playlist 0 on its second element while playlist 1 has not been touched.
    EXPECT_EQ(p.takes(2, 0), (std::vector<int>{A, B}));
    p.manager.TransposePlaylistParameters(0, 1);
    const sonvel::PlaylistElement* current =
        p.manager.GetPlaylistElement(1, PLAYLIST_ELEMENT_CURRENT, 0);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->segmentIndex, B);
    // Playlist 1 goes on after B, finishes the group and the playlist's single loop, and then runs
    // out.
    EXPECT_EQ(p.takes(3, 1), (std::vector<int>{C, X, -1}));
    // Playlist 0 kept its own place.
    EXPECT_EQ(p.take(0), C);
}

TEST_F(NativePlaylistTest, ElementsByPositionAndBadIndices)
{
    PlaylistBuilder p(0, 1, {{0, 0, 1, -1, {1, 1}}});
    const sonvel::PlaylistElement* e =
        p.manager.GetPlaylistElement(0, PLAYLIST_ELEMENT_AT_INDEX, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->segmentIndex, B);
    EXPECT_EQ(e->playCount, 1);
    EXPECT_EQ(e->type, 0);
    // Two elements have positions 0 and 1, so 2 and -1 are the nearest bad values on either side.
    EXPECT_EQ(p.manager.GetPlaylistElement(0, PLAYLIST_ELEMENT_AT_INDEX, 2), nullptr);
    EXPECT_EQ(p.manager.GetPlaylistElement(0, PLAYLIST_ELEMENT_AT_INDEX, -1), nullptr);
    EXPECT_EQ(p.manager.GetPlaylistElement(3, PLAYLIST_ELEMENT_NEXT, 0), nullptr);
    EXPECT_EQ(p.manager.PeekAtNextPlaylistElement(-1), nullptr);
    // These calls return nothing to compare; they must simply come back when given an index that
    // does not exist.
    p.manager.ResetPlaylist(-1);
    p.manager.SetPlaylistToPreviousState(7);
    p.manager.TransposePlaylistParameters(0, 9);

    // A group for a playlist that does not exist makes the whole manager invalid, so this step
    // comes last.
    p.manager.AddGroup(GroupInfos{4, 0, 0, 0, 1, -1});
    EXPECT_FALSE(p.manager.IsValid());
}

TEST_F(NativePlaylistTest, ACopyWithoutMemoryIsInvalidAndStillSafeToUse)
{
    PlaylistBuilder p(0, 1, {{0, 0, 1, -1, {1, 1}}, {1, -1, 1, -1, {1, 1}}});
    // Each round lets one more allocation succeed, so the failure moves through the copy
    // constructor until a copy is complete.
    for (long successes = 0;; ++successes) {
        // Ends the test if no copy ever becomes valid; otherwise the loop would not stop.
        ASSERT_LT(successes, 20);
        testsupport::SonvelAllocationFailure failure(successes);
        NativePlaylistsManager copy(p.manager);
        if (copy.IsValid())
            break;
        // The failure is still in force here, so SetState also has to cope without memory.
        copy.GetPlaylistElement(0, PLAYLIST_ELEMENT_NEXT, 0);
        copy.PeekAtNextPlaylistElement(1);
        copy.ResetAllPlaylists();
        copy.SetState(p.manager);
    }
}

}  // namespace
