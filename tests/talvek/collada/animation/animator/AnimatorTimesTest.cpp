// The animator's start, end and length from its tracks' key times (frames converted in double
// precision, differences that never overflow, comparisons as floats) and the range its timeline
// plays: clip 0 of the document's clip library, else what the tracks cover, from [0, 0] before the
// first track. Without a timeline the animation time is the device time within the length.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "AnimatorTestSupport.h"
#include "talvek/scene/ITimelineController.h"

namespace animtest {
namespace {

// One row of the key-time table. Start and end are the earliest and latest key over all tracks,
// but length is the longest duration of a single track, so it need not equal end minus start:
// tracks [-500, 250] and [100, 2000] give -500 and 2000 with a length of 1900, not 2500.
struct SSpanCase {
    const char* name;
    std::vector<bdae::Values> keys;  // one position track each
    int start;
    int end;
    int length;
};

// Builds one animation per entry, all on the same target "n", in the order given. An empty list
// gives a document without animations, which the test of a fresh animator relies on.
bdae::Document positionsDocument(const std::vector<bdae::Values>& keys)
{
    bdae::Document d;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // Three floats for every key, to match the three components of the value source. They are
        // all 0.5 because these tests look at times and not at positions.
        std::vector<double> values(3 * keys[k].values.size(), 0.5);
        d.animations.push_back(
            animation("track" + std::to_string(k), 1, "n", keys[k], floats(3, values)));
    }
    return d;
}

TEST_F(AnimatorTest, StartEndAndLengthFollowTheKeysOfEveryTrack)
{
    const double big = 16777217;  // a float holds it as 16777216
    // Frame times fall just short of the round value, since a frame counts as slightly under 100/3
    // ms and the result is truncated: frame 3 is expected at 99 and frame 9 at 299, so [3, 9]
    // lasts 200. A duration too large for an int is held at INT_MAX. A later track also replaces
    // the length when the two are equal as floats: 16777217 followed by 16777216 leaves 16777216.
    const SSpanCase cases[] = {
        // Frame 6 lies at 199 ms, frame 60 at 1999: the longer duration is 1800.
        {"frames [0, 30] and [6, 60]", {frames8({0, 30}), frames8({6, 60})}, 0, 1999, 1800},
        {"frames [3, 9]", {frames8({3, 9})}, 99, 299, 200},
        {"one key at frame 15", {frames8({15})}, 499, 499, 0},
        {"16-bit frames", {frames16({1000, 65535})}, 33333, 2184499, 2151166},
        {"milliseconds, the later track wider",
         {milliseconds({-500, 250}), milliseconds({100, 2000})},
         -500,
         2000,
         1900},
        {"a later, shorter track keeps the length",
         {milliseconds({0, 1000}), milliseconds({200, 400})},
         0,
         1000,
         1000},
        {"keys at the ends of the int range",
         {milliseconds({INT_MIN, INT_MAX})},
         INT_MIN,
         INT_MAX,
         INT_MAX},
        // As floats, 16777217 is 16777216: neither start moves, the equal length is taken.
        {"compared as floats",
         {milliseconds({big, big + 1}), milliseconds({big - 1, big + 3})},
         int(big),
         int(big + 3),
         4},
        {"an equal float length is taken",
         {milliseconds({0, big}), milliseconds({1, big})},
         0,
         int(big),
         int(big - 1)},
        {"frames then milliseconds", {frames8({30, 90}), milliseconds({0, 10})}, 0, 2999, 2000},
    };
    int file = 0;
    for (const SSpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CColladaDatabase database =
            open("span" + std::to_string(file++) + ".bdae", positionsDocument(c.keys));
        const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
        ASSERT_TRUE(animator);
        // Tracks that share a node are not merged: each has its own target record.
        ASSERT_EQ(animator->getTargetCount(), static_cast<int>(c.keys.size()));
        EXPECT_EQ(animator->getStart(), c.start);
        EXPECT_EQ(animator->getEnd(), c.end);
        EXPECT_EQ(animator->getLength(), c.length);
        // Without clips the timeline plays what the tracks cover, from its start.
        const scene::ITimelineController* timeline = animator->getTimelineCtrl();
        ASSERT_TRUE(timeline);
        EXPECT_EQ(timeline->RangeStart, c.start);
        EXPECT_EQ(timeline->RangeEnd, c.end);
        EXPECT_EQ(timeline->CurrentTime, c.start);
    }
}

TEST_F(AnimatorTest, WithClipsTheTimelinePlaysClipZeroWhateverTheTracksCover)
{
    bdae::Document d = positionsDocument({milliseconds({0, 2000})});
    d.clips = {{"walk", 100, 500}, {"run", 600, 900}};
    const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(open("clips.bdae", d));
    ASSERT_TRUE(animator);
    const scene::ITimelineController* timeline = animator->getTimelineCtrl();
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->getClipCount(), 2);
    EXPECT_EQ(timeline->getCurrentClipIndex(), 0);
    EXPECT_EQ(timeline->RangeStart, 100);
    EXPECT_EQ(timeline->RangeEnd, 500);
    EXPECT_EQ(timeline->CurrentTime, 100);
    // The clip narrows only the timeline. The animator's own end still comes from the last key at
    // 2000, although the played range stops at 500.
    EXPECT_EQ(animator->getEnd(), 2000);
    // The clip is stored as "run", so the lookup by name has to ignore case.
    EXPECT_EQ(animator->getAnimationClipIndex("RUN"), 1);
}

TEST_F(AnimatorTest, BeforeAnyTrackTheTimelinePlaysNothingFromZero)
{
    const CColladaDatabase database = open("fresh.bdae", positionsDocument({}));
    // Goes to the factory directly instead of through animatorOf, because the state wanted here is
    // that of an animator to which no track has been added.
    const intrusive_ptr<CSceneNodeAnimator> animator =
        adopt(database.factory().createAnimator(database, &database.getRoot()->Clips));
    ASSERT_TRUE(animator);
    const scene::ITimelineController* timeline = animator->getTimelineCtrl();
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->getClipCount(), 0);
    EXPECT_EQ(timeline->RangeStart, 0);
    EXPECT_EQ(timeline->RangeEnd, 0);
    EXPECT_EQ(timeline->CurrentTime, 0);
    EXPECT_EQ(animator->getLength(), 0);
    EXPECT_EQ(animator->getStart(), 0);
    EXPECT_EQ(animator->getEnd(), 0);
    EXPECT_EQ(animator->getReferenceCount(), 1);
    EXPECT_EQ(animator->getType(), scene::ESNAT_UNKNOWN);
    EXPECT_EQ(animator->createClone(), nullptr);
    EXPECT_EQ(animator->getBlendOutWeight(), 1.0f);
    EXPECT_EQ(animator->getInterpolationMode(), collada::EIM_DEFAULT);
    EXPECT_EQ(animator->getEventsCallback(), &collada::FxEchoNotHandledEvents);
    EXPECT_EQ(animator->getEventsUserData(), nullptr);
    // Without tracks and events nothing moves.
    animator->applyAnimationValues(500);
    animator->updateTime(700);
    animator->computeAnimationValues(900);
    // The three calls above pass different nonzero times, so a timeline moved by one of them would
    // show up here.
    EXPECT_EQ(timeline->CurrentTime, 0);
}

TEST_F(AnimatorTest, WithoutATimelineTheDeviceTimeWrapsAtTheLength)
{
    // Each device time is paired by position with the time the track should be asked for. The
    // remainder is taken unsigned and counts from 0, not from the first key: keys at 100 and 400
    // give a length of 300, so 1000 plays 100 and 4294967295 plays 195. Read as a signed int, that
    // last time would be -1.
    const struct {
        const char* name;
        bdae::Values keys;
        std::vector<unsigned> device;
        std::vector<int> played;
    } cases[] = {
        {"length 300",
         milliseconds({100, 400}),
         {0, 299, 300, 1000, 4294967295u},
         {0, 299, 0, 100, 195}},
        // No modulo by zero.
        {"length 0", milliseconds({250, 250}), {0, 1000, 4294967295u}, {0, 0, 0}},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CColladaDatabase database =
            open("untimed" + std::to_string(file++) + ".bdae", positionsDocument({c.keys}));
        const intrusive_ptr<CSceneNodeAnimator> animator =
            adopt(database.factory().createAnimator(database, nullptr));
        // Cleared before the track is added, so that both the adding and the applying below run
        // without a timeline.
        animator->setTimelineCtrl(nullptr);
        // The recorded apply times make the wrapped time visible. The document's own values could
        // not, being 0.5 at every key.
        const auto track = adopt(new CRecordingTrack(*database.getAnimation(0)));
        // Adding without a timeline sets no range.
        animator->addAnimationTrack(track.get());
        // The recording track stores this pointer and writes nothing through it, so a single float
        // will do as the target of a position track.
        float slot = 0;
        animator->setTarget(0, &slot, nullptr);
        for (unsigned time : c.device)
            animator->applyAnimationValues(time);
        std::vector<int> played;
        for (const CRecordingTrack::SApply& apply : track->applies)
            played.push_back(apply.Time);
        EXPECT_EQ(played, c.played);
        // No expectation follows: the call only has to return without a timeline to update.
        animator->updateTime(5);
    }
}

}  // namespace
}  // namespace animtest
