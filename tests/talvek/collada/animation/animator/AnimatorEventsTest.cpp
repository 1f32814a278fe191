// The named key events of a document reach the animator's callback once each, in key order, as
// its timeline passes them: from frame to frame, across the wrap at the range's end, with the
// offsets the timeline's times give, and after the callback is replaced. A document of events
// only plays them; a frame whose time was already taken by updateTime reports nothing more. The
// events manager is released once, and replaced or dropped with the events track.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimatorTestSupport.h"
#include "databuild/KitScene.h"
#include "talvek/collada/CEventsManager.h"
#include "talvek/collada/SCollada.h"
#include "talvek/scene/ITimelineController.h"
#include "testsupport/talvek/EventRecorder.h"

namespace animtest {
namespace {

using SRecorder = testsupport::EventRecorder;

struct SKey {
    int time;
    std::vector<std::string> names;
};

const std::vector<SKey> kKeys = {{100, {"A"}}, {400, {"B", "C"}}, {700, {"D"}}};

bdae::EventsTrack eventsTrack()
{
    bdae::EventsTrack track;
    for (const SKey& key : kKeys) {
        track.keys.push_back(key.time);
        track.lists.emplace_back(key.names.begin(), key.names.end());
    }
    return track;
}

// A position track over [0, 1000] and the events.
bdae::Document eventsDocument()
{
    bdae::Document d = constructtest::sceneDocument({constructtest::node("n")});
    d.animations = {
        animation("move", 1, "n", milliseconds({0, 1000}), floats(3, {0, 0, 0, 1, 1, 1}))};
    d.events = eventsTrack();
    return d;
}

// The events of keys in (from, to] with their offsets from `at`.
void passed(int from, int to, int at, std::vector<std::string>& out)
{
    for (const SKey& key : kKeys)
        if (key.time > from && key.time <= to)
            for (const std::string& name : key.names)
                out.push_back(name + "@" + std::to_string(at - key.time));
}

// What a frame from `previous` to `current` on the range [start, end] reports: the keys after
// the previous time (a key the previous frame landed on was reported then) up to the current
// one, through the end and from the start when the time wrapped.
std::vector<std::string> expectedEvents(int previous, int current, int start, int end)
{
    std::vector<std::string> out;
    if (current >= previous) {
        passed(previous, current, current, out);
        return out;
    }
    passed(previous, end, end - start + current, out);
    passed(start - 1, current, current, out);
    return out;
}

TEST_F(AnimatorTest, EachEventPassedReachesTheCallbackOnceInKeyOrder)
{
    const CColladaDatabase database = open("events.bdae", eventsDocument());
    const intrusive_ptr<CRootSceneNode> scene = sceneOf(database);
    const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    ASSERT_TRUE(scene && animator && animator->getEventsManager());
    scene->addAnimator(animator.get());
    SRecorder first, second;
    animator->setEventsCallback(&SRecorder::record, &first);
    EXPECT_EQ(animator->getEventsManager()->getCallback(), &SRecorder::record);
    EXPECT_EQ(animator->getEventsManager()->getUserData(), &first);
    const scene::ITimelineController& timeline = *animator->getTimelineCtrl();

    // The landing exactly on a key (400) reports it once.
    const unsigned device[] = {20000, 20050, 20400, 20400, 20450, 20699, 20701, 20999, 21120};
    std::vector<std::string> all;
    for (unsigned t : device) {
        SCOPED_TRACE(t);
        const int previous = timeline.CurrentTime;
        scene->onAnimate(t);
        EXPECT_EQ(first.take(), expectedEvents(previous, timeline.CurrentTime, 0, 1000));
    }
    // The callback replaced: the next cycle goes to the other recorder only.
    animator->setEventsCallback(&SRecorder::record, &second);
    for (unsigned t : {21450u, 22110u, 22800u}) {
        SCOPED_TRACE(t);
        const int previous = timeline.CurrentTime;
        scene->onAnimate(t);
        EXPECT_EQ(second.take(), expectedEvents(previous, timeline.CurrentTime, 0, 1000));
    }
    EXPECT_TRUE(first.events.empty());
}

TEST_F(AnimatorTest, EventsCallTheCallbackOnceInOrderOverWholeCycles)
{
    // Every cycle: A, B, C, D, each once, whatever the frames.
    const CColladaDatabase database = open("cycles.bdae", eventsDocument());
    const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    ASSERT_TRUE(animator);
    SRecorder recorder;
    animator->setEventsCallback(&SRecorder::record, &recorder);
    std::vector<std::string> names;
    for (unsigned t = 5000; t <= 8000; t += 37) {
        animator->applyAnimationValues(t);
        for (const std::string& e : recorder.take())
            names.push_back(e.substr(0, e.find('@')));
    }
    // About 3000 ms of animation: three cycles.
    std::vector<std::string> expected;
    for (int cycle = 0; cycle < 3; ++cycle)
        for (const char* name : {"A", "B", "C", "D"})
            expected.push_back(name);
    EXPECT_EQ(names, expected);
}

TEST_F(AnimatorTest, ATimeAlreadyUpdatedReportsNothingMore)
{
    const CColladaDatabase database = open("twice.bdae", eventsDocument());
    const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    ASSERT_TRUE(animator);
    SRecorder recorder;
    animator->setEventsCallback(&SRecorder::record, &recorder);
    animator->applyAnimationValues(1000);
    animator->updateTime(1500);
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"A@400", "B@100", "C@100"}));
    animator->applyAnimationValues(1500);
    animator->animateNode(nullptr, 1500);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(animator->getTimelineCtrl()->CurrentTime, 500);
}

TEST_F(AnimatorTest, ADocumentOfEventsOnlyPlaysThem)
{
    bdae::Document d;
    d.events = eventsTrack();
    d.clips = {{"all", 0, 1000}};
    const CColladaDatabase database = open("only-events.bdae", d);
    const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    ASSERT_TRUE(animator);
    EXPECT_EQ(animator->getTargetCount(), 0);
    ASSERT_TRUE(animator->getEventsManager());
    // The manager starts with the animator's callback.
    EXPECT_EQ(animator->getEventsManager()->getCallback(), &collada::FxEchoNotHandledEvents);
    EXPECT_EQ(animator->getEventsManager()->getLastIndex(), -1);
    SRecorder recorder;
    animator->setEventsCallback(&SRecorder::record, &recorder);
    // Device times of whole binary fractions of a second keep the timeline's times exact.
    animator->updateTime(3000);
    animator->updateTime(3500);
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"A@400", "B@100", "C@100"}));
    animator->applyAnimationValues(3750);
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"D@50"}));

    // Without its track the animator keeps playing its timeline, silently.
    const intrusive_ptr<collada::CEventsManager> manager(animator->getEventsManager());
    animator->setEventsTrack(nullptr);
    EXPECT_EQ(animator->getEventsManager(), nullptr);
    EXPECT_EQ(manager->getReferenceCount(), 1);
    animator->updateTime(3875);
    EXPECT_EQ(animator->getTimelineCtrl()->CurrentTime, 875);
    // A new track takes the callback set last.
    animator->setEventsTrack(database.getRoot()->EventsTrack.get());
    ASSERT_TRUE(animator->getEventsManager());
    EXPECT_NE(animator->getEventsManager(), manager.get());
    EXPECT_EQ(animator->getEventsManager()->getUserData(), &recorder);
    animator->updateTime(4125);
    EXPECT_EQ(animator->getTimelineCtrl()->CurrentTime, 125);
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"A@25"}));
}

TEST_F(AnimatorTest, ADocumentOfEventsOnlyWithoutClipsPlaysTheEventsSpan)
{
    bdae::Document d;
    d.events = eventsTrack();
    const CColladaDatabase database = open("only-events-no-clips.bdae", d);
    const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    ASSERT_TRUE(animator);
    const scene::ITimelineController& timeline = *animator->getTimelineCtrl();
    EXPECT_EQ(timeline.RangeStart, 0);
    EXPECT_EQ(timeline.RangeEnd, 700);
    SRecorder recorder;
    animator->setEventsCallback(&SRecorder::record, &recorder);
    animator->updateTime(3000);
    animator->updateTime(3500);
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"A@400", "B@100", "C@100"}));
    // 875 ms wraps to 175: D at the end of the span, then A again from its start.
    animator->updateTime(3875);
    EXPECT_EQ(timeline.CurrentTime, 175);
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"D@175", "A@75"}));
}

TEST_F(AnimatorTest, TheEventsManagerGoesOnceWithTheAnimator)
{
    const CColladaDatabase database = open("manager.bdae", eventsDocument());
    intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    ASSERT_TRUE(animator && animator->getEventsManager());
    const intrusive_ptr<collada::CEventsManager> manager(animator->getEventsManager());
    EXPECT_EQ(manager->getReferenceCount(), 2);
    EXPECT_EQ(&manager->getTrack(), database.getRoot()->EventsTrack.get());
    animator.reset();
    EXPECT_EQ(manager->getReferenceCount(), 1);
}

TEST_F(AnimatorTest, TheKitScenesEventsComeInOrderOncePerCycleOfItsClip)
{
    const CColladaDatabase database = open("kit.bdae", databuild::kitScene());
    const intrusive_ptr<CRootSceneNode> scene = adopt(database.constructScene(driver(), true));
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->getAnimators().size(), 1u);
    auto* animator = static_cast<CSceneNodeAnimator*>(scene->getAnimators().front());
    EXPECT_EQ(animator->getBindedNode(), scene.get());
    const scene::ITimelineController& timeline = *animator->getTimelineCtrl();
    EXPECT_EQ(timeline.getClipName(timeline.getCurrentClipIndex()),
              std::string(databuild::kKitSceneClip));
    SRecorder recorder;
    animator->setEventsCallback(&SRecorder::record, &recorder);
    std::vector<std::string> names;
    for (unsigned t = 0; t <= 2 * databuild::kKitSceneAnimationLength; t += 125) {
        scene->onAnimate(7000 + t);
        for (const std::string& e : recorder.take())
            names.push_back(e.substr(0, e.find('@')));
    }
    std::vector<std::string> expected;
    for (int cycle = 0; cycle < 2; ++cycle)
        for (const databuild::KitSceneEvent& event : databuild::kKitSceneEvents)
            expected.push_back(event.name);
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace animtest
