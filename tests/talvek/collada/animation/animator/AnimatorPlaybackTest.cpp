// The kit scene played by its animator: after each frame at a device time, the timeline's time and
// every bound target (node positions, rotations, scales, visibility, a morph weight, a light's
// colour) equal animator_model.py's prediction from the document's keys, interpolated and in Step
// mode, over the tracks' range and over a clip. Also the shared key hint, values computed into
// buffers, tracks removed, and frames that allocate nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "AnimatorTestSupport.h"
#include "databuild/KitScene.h"
#include "talvek/collada/CLightSceneNode.h"
#include "talvek/scene/ITimelineController.h"
#include "talvek/video/CLight.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace animtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes two lower-case hex digits for each byte in memory order, so comparing two results is a
// bit-for-bit comparison: the bytes 00 and ff give "00ff". The model's values arrive in the same
// form.
std::string hexOf(const void* data, std::size_t size)
{
    std::string out;
    // Two digits and the terminating null that snprintf writes.
    char digits[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<const std::uint8_t*>(data)[i]);
        out += digits;
    }
    return out;
}

// Reverses hexOf, two digits at a time. An odd last digit is dropped, and stoul throws where a
// pair does not start with a hex digit.
Bytes bytesOf(const std::string& hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Reads the hex as floats in the machine's byte order, four bytes each; "0000803f" is 1.0f on a
// little-endian machine. Bytes left over after the last whole float are dropped.
std::vector<float> floatsOf(const std::string& hex)
{
    const Bytes bytes = bytesOf(hex);
    std::vector<float> out(bytes.size() / 4);
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), 4 * out.size());
    return out;
}

// The kit scene with one animation of each kind of target and keys in every encoding.
bdae::Document playbackDocument()
{
    bdae::Document d = databuild::kitScene();
    // The kit's own clips and events go, so the range comes from the tracks below unless a test
    // adds a clip.
    d.clips.clear();
    d.events.reset();
    // Each key holds a single float, while the target is a whole rotation of 16 bytes; the three
    // default floats accompany the keyed one.
    bdae::Animation angle =
        animation("elbow.angle", 9, "arm-elbow", milliseconds({0, 1000}), floats(1, {0, 1.5}));
    angle.defaults = vectorDefaults(8, 0, 0, 1);
    angle.defaults->count = 4;
    // Keys run from 100 to 900 ms, inside the 0 to 1000 ms of other tracks, so some frames fall
    // before its first key or after its last.
    bdae::Animation height =
        animation("camera.y", 3, "camera", milliseconds({100, 900}), floats(1, {2.5, -1}));
    height.defaults = vectorDefaults(7, 3.5f, 2.5f, 5);
    // The order matters: tests below take record 0 as the pane's position and record 1 as the
    // cube's rotation, and add up the target sizes in this order. The scale track alone passes
    // interpolation 0 to its sampler. The last animation names a node that the scene lacks, which
    // gives a record without a target.
    d.animations = {
        animation("pane.position", 1, "pane", milliseconds({0, 400, 1000}),
                  floats(3, {0, 0, 0, 1, 2, 3, -1, 0.5, 4})),
        animation("cube.rotation", 5, "cube", frames8({0, 15, 30}),
                  floats(4, {0, 0, 0, 1, 0, 0.6, 0, 0.8, 0, 1, 0, 0})),
        animation("shoulder.scale", 10, "arm-shoulder", frames16({0, 12, 30}),
                  floats(3, {1, 1, 1, 2, 2, 2, 0.5, 3, 1}), 0),
        angle,
        height,
        animation("morph.visibility", 20, "morph", milliseconds({0, 500, 1000}),
                  floats(1, {1, 0, 1})),
        animation("weight", 14, databuild::kKitSceneMorphController, milliseconds({0, 1000}),
                  floats(1, {0, 1})),
        animation("light.colour", 16, databuild::kKitSceneLight, frames8({0, 30}),
                  {L::U8, 3, {255, 0, 0, 0, 100, 200}}),
        animation("nobody.position", 1, "nobody", milliseconds({0, 1000}),
                  floats(3, {0, 0, 0, 1, 1, 1})),
    };
    return d;
}

// One run of the playback test: whether the document gets a clip, which interpolation mode is set,
// and the device times in milliseconds of its successive frames.
struct SPlayCase {
    const char* name;
    bool clip;
    bool step;
    std::vector<unsigned> device;
};

// Adds the Python side to the animator fixture. openRead must come before modelLines, because it
// sets the JSON path that the model is given; expectFrame then compares one of the model's lines
// with the live targets.
class AnimatorPlayback : public AnimatorTest {
protected:
    // The document below the data root and read_data.py's reading of it.
    CColladaDatabase openRead(const std::string& name, const bdae::Document& document)
    {
        // The file has to exist before the reader runs on it in the next statement.
        CColladaDatabase database = open(name, document);
        json = dir.write(name + ".json", testsupport::commandOutput(
                                             std::string(testsupport::kPython) + " " +
                                             testsupport::shellQuote(DATABUILD_READER) + " bdae " +
                                             testsupport::shellQuote(root.dir.file(name))));
        return database;
    }

    // Runs the model on the JSON of the last openRead and returns its output line by line. For one
    // case the test expects a line with the range first, then one line for each device time.
    std::vector<std::string> modelLines(const std::string& cases) const
    {
        const std::string script =
            testsupport::testSourceDir() + "/talvek/collada/animation/animator/animator_model.py";
        std::istringstream lines(testsupport::commandOutput(
            std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + " " +
            testsupport::shellQuote(json) + " " +
            testsupport::shellQuote(dir.write("cases.txt", cases))));
        std::vector<std::string> out;
        for (std::string line; std::getline(lines, line);)
            out.push_back(line);
        return out;
    }

    // What the record's target shows, in the model's form; empty for a light (compared apart).
    static std::string shown(const CSceneNodeAnimator::STrackRecord& record)
    {
        // Target is an untyped pointer, so the channel type alone decides what it is read as.
        const std::uint32_t type = record.Track->getAnimation().getChannel(0)->ChannelType;
        // The cast is made before the type is known; node is dereferenced only in the branches
        // whose target is a scene node.
        const auto* node = static_cast<const scene::ISceneNode*>(record.Target);
        // A track of one component is still compared as the whole vector, so the camera's y track
        // also checks that x and z hold what the model expects.
        if (type >= 1 && type <= 4)
            return hexOf(&node->getPosition(), 12);
        if (type >= 10 && type <= 13)
            return hexOf(&node->getScale(), 12);
        if (type == 5 || type == 9)
            return hexOf(&node->getRotation(), 16);
        if (type == 20) {
            // Widened to a 32-bit integer to match the model's four bytes; the bool itself may
            // have another size.
            const std::int32_t visible = node->isVisible() ? 1 : 0;
            return hexOf(&visible, 4);
        }
        // A morph weight's target is the float itself and not a node, so its four bytes are read
        // straight from the pointer.
        if (type == 14)
            return hexOf(record.Target, 4);
        return "";
    }

    // One model line "at <device> <time> <index>:<hex>:<tolerance> ..." against the frame.
    void expectFrame(const CSceneNodeAnimator& animator, const CColladaDatabase& database,
                     const std::string& line) const
    {
        // In a line starting "at 5100 100", the frame at device time 5100 must leave the timeline
        // at 100 ms; the entries for the tracks follow.
        std::istringstream words(line);
        std::string at;
        unsigned device = 0;
        int time = 0;
        words >> at >> device >> time;
        SCOPED_TRACE("device time " + std::to_string(device));
        EXPECT_EQ(animator.getTimelineCtrl()->CurrentTime, time);
        for (std::string entry; words >> entry;) {
            // Splitting at the first and last colon gives three parts: "1:0000803f:rotation"
            // yields index 1, the hex between the colons and the word that selects the tolerance.
            const std::size_t first = entry.find(':'), second = entry.rfind(':');
            const int index = std::stoi(entry.substr(0, first));
            const std::string value = entry.substr(first + 1, second - first - 1);
            const bool rotation = entry.substr(second + 1) == "rotation";
            const SAnimation* animation = database.getAnimation(index);
            SCOPED_TRACE(animation->Id.c_str());
            // The index counts the document's animations, so the record is found through the
            // animation's id and need not have the same position.
            const CSceneNodeAnimator::STrackRecord& record =
                animator.getTrackRecords()[static_cast<std::size_t>(
                    recordOf(animator, animation->Id.c_str()))];
            // Only the animation of the missing node may be unbound. A null target on another
            // record fails here instead of being dereferenced.
            if (!record.Target) {
                EXPECT_STREQ(animation->Id.c_str(), "nobody.position");
                continue;
            }
            // The keys hold three bytes, but the light holds floats: byte 100 must appear as
            // exactly 100 / 255.0f. Alpha has no key and must be 1.
            if (animation->getChannel(0)->ChannelType == SChannel::ET_LIGHT_COLOR) {
                const Bytes colour = bytesOf(value);
                const video::SColorf& diffuse =
                    static_cast<const video::CLight*>(record.Target)->DiffuseColor;
                EXPECT_EQ(diffuse.r, colour[0] / 255.0f);
                EXPECT_EQ(diffuse.g, colour[1] / 255.0f);
                EXPECT_EQ(diffuse.b, colour[2] / 255.0f);
                EXPECT_EQ(diffuse.a, 1.0f);
                continue;
            }
            const std::string ours = shown(record);
            // Everything except a rotation must match the model bit for bit.
            if (!rotation) {
                EXPECT_EQ(ours, value);
                continue;
            }
            const std::vector<float> a = floatsOf(ours), b = floatsOf(value);
            // Stops before the loop could index past the shorter vector, for example when the
            // model gives no value.
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i)
                EXPECT_NEAR(a[i], b[i], 1e-6f) << i;
        }
    }

    // Holds the JSON and the model's case file, apart from the data root where the documents lie.
    testsupport::TempDir dir;
    std::string json;
};

TEST_F(AnimatorPlayback, TargetsAfterEachFrameAreWhereTheModelPutsThem)
{
    // The first time only sets the starting point, so 5100 is 100 ms into the range. 6000 and 6001
    // lie on and just past its 1000 ms length, and the repeated 6250 is a frame in which no time
    // passes.
    const std::vector<unsigned> device = {5000, 5100, 5333, 5500, 5999, 6000, 6001,
                                          6250, 6250, 7400, 9000, 9001, 9999};
    // The clip is 600 ms long, so 2600 in the third case is exactly one length after the first
    // frame at 2000.
    const SPlayCase cases[] = {
        {"the tracks' range, interpolated", false, false, device},
        {"the tracks' range, Step", false, true, device},
        {"a clip, interpolated", true, false, {2000, 2250, 2600, 2700, 3100, 3101, 4000}},
        {"a clip, Step", true, true, {10, 444, 1000}},
    };
    int file = 0;
    for (const SPlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        bdae::Document d = playbackDocument();
        // These bounds must agree with the "100,700" handed to the model further down.
        if (c.clip)
            d.clips = {{"walk", 100, 700}};
        // The counter gives each case a document name of its own below the data root.
        const CColladaDatabase database =
            openRead("playback" + std::to_string(file++) + ".bdae", d);
        const intrusive_ptr<CRootSceneNode> scene = sceneOf(database);
        const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
        ASSERT_TRUE(scene && animator);
        // Nine includes the record whose node is missing.
        ASSERT_EQ(animator->getTargetCount(), 9);
        animator->setInterpolationMode(c.step ? collada::EIM_STEP : collada::EIM_LINEAR);
        // Adding the animator to the scene binds its records to the nodes, and onAnimate then
        // drives it.
        scene->addAnimator(animator.get());

        std::string times;
        for (unsigned t : c.device)
            times += (times.empty() ? "" : ",") + std::to_string(t);
        // The case line states the same clip, mode and times as the animator gets; for the last
        // case it is "clip=100,700 interpolate=0 times=10,444,1000".
        const std::vector<std::string> lines =
            modelLines(std::string("clip=") + (c.clip ? "100,700" : "none") +
                       " interpolate=" + (c.step ? "0" : "1") + " times=" + times + "\n");
        // One line for the range and one for each frame. The check also keeps lines[k + 1] below
        // in bounds.
        ASSERT_EQ(lines.size(), c.device.size() + 1);
        std::istringstream span(lines[0]);
        std::string word;
        int start = 0, end = 0, length = 0;
        span >> word >> start >> end >> length;
        EXPECT_EQ(animator->getStart(), start);
        EXPECT_EQ(animator->getEnd(), end);
        EXPECT_EQ(animator->getLength(), length);
        // The frames must run in this order on the same animator, because the timeline moves by
        // the time elapsed since the previous frame.
        for (std::size_t k = 0; k < c.device.size(); ++k) {
            scene->onAnimate(c.device[k]);
            expectFrame(*animator, database, lines[k + 1]);
        }
    }
}

// Three position tracks with keys at the same times.
bdae::Document sharedKeysDocument(bool shared)
{
    bdae::Document d = databuild::kitScene();
    d.clips.clear();
    d.events.reset();
    // The flag under test: 1 makes the animator share one key hint, 0 gives each record its own.
    d.animationFlag = shared ? 1 : 0;
    const bdae::Values times = milliseconds({0, 250, 500, 750, 1000});
    // Five keys of three equal floats each. A track has the same value at every key, so the value
    // found in a target tells which track wrote it.
    d.animations = {
        animation("pane", 1, "pane", times, floats(3, std::vector<double>(15, 1))),
        animation("cube", 1, "cube", times, floats(3, std::vector<double>(15, 2))),
        animation("camera", 1, "camera", times, floats(3, std::vector<double>(15, 3))),
    };
    return d;
}

TEST_F(AnimatorPlayback, WithTheDocumentsFlagEveryTrackSearchesFromRecordZerosHint)
{
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared" : "own hints");
        const CColladaDatabase database =
            open(shared ? "shared.bdae" : "own.bdae", sharedKeysDocument(shared));
        const intrusive_ptr<CRootSceneNode> scene = sceneOf(database);
        const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
        ASSERT_TRUE(scene && animator);
        EXPECT_EQ(animator->hasSharedKeyHint(), shared);
        scene->addAnimator(animator.get());
        // A reference and not a copy, so the hints read below are those left by the latest frame.
        const CSceneNodeAnimator::TrackRecords& records = animator->getTrackRecords();
        // The key at or before 600 ms is key 2.
        for (unsigned device : {1000u, 1600u}) {
            animator->applyAnimationValues(device);
            EXPECT_EQ(records[0].KeyHint, device == 1000 ? 0 : 2);
            // When shared, the searches use record 0's hint and the other two stay at 0. With own
            // hints all three agree, since the key times are equal.
            EXPECT_EQ(records[1].KeyHint, shared ? 0 : records[0].KeyHint);
            EXPECT_EQ(records[2].KeyHint, shared ? 0 : records[0].KeyHint);
        }
        // Sharing the hint must not mix the values: the cube still gets its own track's 2.
        EXPECT_EQ(scene->getSceneNodeFromUID("cube")->getPosition(),
                  core::vector3d<float>(2, 2, 2));
        // A value asked for uses the record's own hint.
        float value[3];
        // 900 ms lies between key 3 at 750 ms and key 4 at 1000 ms, so record 2's hint becomes 3
        // even when hints are shared, and record 0's stays at 2.
        animator->getAnimationValue(2, 900, value);
        EXPECT_EQ(records[2].KeyHint, 3);
        EXPECT_EQ(records[0].KeyHint, 2);
        EXPECT_EQ(value[0], 3.0f);
    }
}

TEST_F(AnimatorPlayback, ComputedValuesGoIntoTheTargetsAsBuffers)
{
    const CColladaDatabase database = open("computed.bdae", playbackDocument());
    const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    ASSERT_TRUE(animator);
    // The -1 values differ from the expected results, so an element that was never written shows.
    float position[3] = {-1, -1, -1};
    float rotation[4] = {-1, -1, -1, -1};
    // Targets are named by the animated node, "pane", and not by the animation's id,
    // "pane.position". No scene is built here; plain arrays take the place of nodes.
    animator->setTarget("pane", position);
    animator->setTarget("cube", rotation);
    // The sizes follow the order of the animations and add up to 91 bytes. The colour takes 3, and
    // tracks without a target count too.
    EXPECT_EQ(animator->getTargetsSize(), 12 + 16 + 12 + 16 + 12 + 4 + 4 + 3 + 12);
    // The first update takes the timeline to the range's start, the second 200 ms on.
    animator->computeAnimationValues(3000);
    animator->computeAnimationValues(3200);
    EXPECT_EQ(animator->getTimelineCtrl()->CurrentTime, 200);
    // 200 ms is halfway between the keys at 0 and 400 ms, so (0, 0, 0) and (1, 2, 3) give (0.5, 1,
    // 1.5), which floats hold exactly.
    EXPECT_EQ(position[0], 0.5f);
    EXPECT_EQ(position[1], 1.0f);
    EXPECT_EQ(position[2], 1.5f);
    float expected[4];
    // The track itself supplies the expected rotation, interpolated at the same time, so the bytes
    // must be identical.
    animator->getTrackRecords()[1].Track->getValue(200, expected, true);
    EXPECT_EQ(hexOf(rotation, 16), hexOf(expected, 16));
}

TEST_F(AnimatorPlayback, RemovedTracksGoWithTheirRecordsTheOthersKeepOrderAndHints)
{
    const CColladaDatabase database = open("removed.bdae", playbackDocument());
    const intrusive_ptr<CRootSceneNode> scene = sceneOf(database);
    const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    ASSERT_TRUE(scene && animator);
    scene->addAnimator(animator.get());
    animator->applyAnimationValues(1000);
    // This frame brings the timeline to 700 ms, past the first keys, so the records compared below
    // can hold hints other than 0.
    animator->applyAnimationValues(1700);
    // Copies the records as they stand. The copied track pointers hold no references, as the
    // counts below show.
    const std::vector<CSceneNodeAnimator::STrackRecord> before(animator->getTrackRecords().begin(),
                                                               animator->getTrackRecords().end());
    const int start = animator->getStart(), end = animator->getEnd();
    const int length = animator->getLength();

    // A track the animator does not hold changes nothing.
    const auto stranger = adopt(new CRecordingTrack(*database.getAnimation(0)));
    // The stranger plays the same animation as record 0 but is another object, so tracks must be
    // matched by identity and not by animation.
    animator->removeAnimationTrack(stranger.get());
    animator->removeAnimationTrack(nullptr);
    EXPECT_EQ(animator->getTargetCount(), 9);

    // Takes a reference before the removal, so the track outlives its record and its count can
    // still be read.
    const intrusive_ptr<CAnimationTrack> removed(before[1].Track);
    // One reference is the animator's and one is held here; the removal must release exactly the
    // animator's.
    EXPECT_EQ(removed->getReferenceCount(), 2);
    animator->removeAnimationTrack(removed.get());
    EXPECT_EQ(removed->getReferenceCount(), 1);
    ASSERT_EQ(animator->getTargetCount(), 8);
    for (std::size_t j = 0; j < 8; ++j) {
        const CSceneNodeAnimator::STrackRecord& now = animator->getTrackRecords()[j];
        // Skips the removed record 1: now 0 matches before 0, now 1 matches before 2, and now 7
        // matches before 8.
        const CSceneNodeAnimator::STrackRecord& then = before[j < 1 ? j : j + 1];
        EXPECT_EQ(now.Track, then.Track) << j;
        EXPECT_EQ(now.Target, then.Target) << j;
        EXPECT_EQ(now.KeyHint, then.KeyHint) << j;
    }
    // The remaining tracks still span 0 to 1000 ms, so the range must not change.
    EXPECT_EQ(animator->getStart(), start);
    EXPECT_EQ(animator->getEnd(), end);
    EXPECT_EQ(animator->getLength(), length);

    // References of the test's own keep the tracks alive past the removal; a count of 1 afterwards
    // means the animator let go of each.
    std::vector<intrusive_ptr<CAnimationTrack>> held;
    for (const CSceneNodeAnimator::STrackRecord& record : animator->getTrackRecords())
        held.emplace_back(record.Track);
    animator->removeAnimationTracks();
    EXPECT_EQ(animator->getTargetCount(), 0);
    EXPECT_EQ(animator->getTargetsSize(), 0);
    for (const intrusive_ptr<CAnimationTrack>& track : held)
        EXPECT_EQ(track->getReferenceCount(), 1);
    // Without tracks the timeline stays.
    const int time = animator->getTimelineCtrl()->CurrentTime;
    // Device time goes on from 1700 to 2500, which would move the timeline if a track were left.
    animator->applyAnimationValues(2500);
    EXPECT_EQ(animator->getTimelineCtrl()->CurrentTime, time);
}

TEST_F(AnimatorPlayback, FramesAllocateNothing)
{
    const CColladaDatabase database = open("frames.bdae", playbackDocument());
    const intrusive_ptr<CRootSceneNode> scene = sceneOf(database);
    const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    ASSERT_TRUE(scene && animator);
    scene->addAnimator(animator.get());
    float buffer[4] = {};
    // The first frame runs before counting starts, so whatever it sets up is not counted.
    animator->applyAnimationValues(0);
    const testsupport::TalvekAllocScope allocations;
    // Steps of 17 ms up to 2992 cover nearly three lengths of the range. The calls pass t, t and t
    // + 5, so device time never runs backwards before the next t.
    for (unsigned t = 0; t < 3000; t += 17) {
        animator->updateTime(t);
        animator->applyAnimationValues(t);
        animator->animateNode(scene.get(), t + 5);
        // Record 1 is a rotation of 16 bytes, which the four floats of the buffer just hold.
        animator->getAnimationValue(1, static_cast<int>(t), buffer);
    }
    EXPECT_EQ(allocations.allocationsSince(), 0);
}

}  // namespace
}  // namespace animtest
