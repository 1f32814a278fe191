// The stateless float, morph-weight, vector and visibility tracks on kit animations keyed in
// milliseconds: value sizes and identities, the key-based values and their relative and weighted
// forms, the by-time forms (times at and beyond the ends of the int range, hints anywhere), blend
// and add (counts of 0 and below, NaN and infinite keys and weights), what each apply writes into
// a plain float slot or a scene node that records its setVisible calls, and that keys outside the
// animation write nothing.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "NamedTrackTestSupport.h"
#include "talvek/collada/animation_track/CFloatEx.h"
#include "talvek/collada/animation_track/CVector3dEx.h"
#include "talvek/collada/animation_track/CVisibilityEx.h"
#include "talvek/collada/animation_track/CWeightEx.h"

namespace tracktest {
namespace {

using collada::CAnimationTrackEx;
using collada::animation_track::CFloatEx;
using collada::animation_track::CVector3dEx;
using collada::animation_track::CVisibilityEx;
using collada::animation_track::CWeightEx;

// The tracks keep no state, so all tests share these instances. Local weight arrays are called w
// or weight so that they do not hide the weight track below.
const CFloatEx& floats = CFloatEx::s_Instance;
const CWeightEx& weights = CWeightEx::s_Instance;
const CVector3dEx& vectors = CVector3dEx::s_Instance;
const CVisibilityEx& visibility = CVisibilityEx::s_Instance;

// A float slot (or three) as a target, starting untouched.
using Out = std::vector<float>;

// The number after the key times is the count of floats per key, so "vector" has nine values for
// three keys. The steps of "scalar" differ, 10 and then 20, so interpolating between the wrong
// pair of keys shows in the result. The "visibility" values lie just below, at and above 1, with 0
// and NaN besides.
bdae::Document namedDocument()
{
    bdae::Document d;
    d.animations = {
        keyed("scalar", 28, {0, 1000, 2000}, 1, {10, 20, 40}),
        keyed("vector", 33, {0, 1000, 2000}, 3, {0, 0, 0, 10, 20, 30, -10, 5, 1}),
        keyed("visibility", 20, {0, 100, 200, 300, 400}, 1, {0.99, 1.0, 0, 2, kNaN}),
        keyed("odd", 28, {0, 1000, 2000}, 1, {kNaN, kInf, -kInf}),
        // Key times without values: no key can be read.
        keyed("keyless", 28, {0, 1000}, 1, {}),
    };
    return d;
}

// GoogleTest builds a new fixture for each test, so each one loads its own database and no test
// sees another's changes.
class NamedTracks : public TrackTest {
protected:
    const SAnimation& animation(const char* id) const { return animationOf(database, id); }

    CColladaDatabase database = load("named.bdae", namedDocument());
};

// The identity is what a value starts from before anything is applied: zero for the numeric
// tracks, but 1 for visibility, so that a node without other input is shown.
TEST_F(NamedTracks, ValueSizesAndIdentities)
{
    const struct {
        const char* name;
        const CAnimationTrackEx& track;
        int size;
        std::vector<unsigned char> identity;
    } cases[] = {
        {"float", floats, 4, {0, 0, 0, 0}},
        {"weight", weights, 4, {0, 0, 0, 0}},
        {"vector", vectors, 12, std::vector<unsigned char>(12, 0)},
        // The integer 1: visible.
        {"visibility", visibility, 4, {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.track.getValueSize(), c.size);
        // The buffer is filled with a byte that occurs in no identity, so any byte the track fails
        // to write shows up in the comparison.
        std::vector<unsigned char> out(c.identity.size(), 0xAA);
        c.track.getIdentityValue(out.data());
        EXPECT_EQ(out, c.identity);
    }
}

// The key-based and by-time forms of the float and weight tracks, into a float; the two differ
// only where the weight track ignores the base key.
TEST_F(NamedTracks, FloatAndWeightKeysInterpolateAndTheWeightIgnoresItsBaseKey)
{
    // Keys 10, 20 and 40 at 0, 1000 and 2000 ms. In the relative forms the base comes first, so
    // keys (2, 0, 1) at t 0.5 mean 15 - 40 = -25 for the float track; the weight track drops the
    // subtraction and gives 15.
    const SAnimation& a = animation("scalar");
    using Call = std::function<void(const CAnimationTrackEx&, void*)>;
    int hint = 0;
    // The lambdas see both tracks through the base class, so they reach only the shared interface.
    // The relative apply that the weight track adds for itself has its own test further down.
    const struct {
        const char* name;
        Call call;
        float floatValue;
        float weightValue;
    } cases[] = {
        {"two keys", [&](auto& t, void* out) { t.getKeyBasedValue(a, 0, 1, 0.25f, out); }, 12.5f,
         12.5f},
        {"two keys at t 1", [&](auto& t, void* out) { t.getKeyBasedValue(a, 1, 2, 1.0f, out); }, 40,
         40},
        {"relative two keys",
         [&](auto& t, void* out) { t.getKeyBasedValue(a, 2, 0, 1, 0.5f, out); }, 15 - 40, 15},
        {"one key", [&](auto& t, void* out) { t.getKeyBasedValue(a, 2, out); }, 40, 40},
        {"relative one key", [&](auto& t, void* out) { t.getKeyBasedValue(a, 0, 2, out); }, 30, 40},
        {"relative one key below its base",
         [&](auto& t, void* out) { t.getKeyBasedValue(a, 2, 0, out); }, -30, 10},
        // Keys outside the animation write nothing; the weight never reads its base key.
        {"second key past the keys",
         [&](auto& t, void* out) { t.getKeyBasedValue(a, 2, 3, 0.5f, out); }, kUntouched,
         kUntouched},
        {"key -1", [&](auto& t, void* out) { t.getKeyBasedValue(a, -1, out); }, kUntouched,
         kUntouched},
        {"key past the keys", [&](auto& t, void* out) { t.getKeyBasedValue(a, 3, out); },
         kUntouched, kUntouched},
        {"base key past the keys", [&](auto& t, void* out) { t.getKeyBasedValue(a, 5, 1, out); },
         kUntouched, 20},
        {"base key -1", [&](auto& t, void* out) { t.getKeyBasedValue(a, -1, 0, 1, 0.5f, out); },
         kUntouched, 15},
        {"keyless animation",
         [&](auto& t, void* out) { t.getKeyBasedValue(animation("keyless"), 0, out); }, kUntouched,
         kUntouched},
        // By time on sampler 0.
        {"by time", [&](auto& t, void* out) { t.getValue(a, 500, out, true); }, 15, 15},
        {"by time, stepped", [&](auto& t, void* out) { t.getValue(a, 1999, out, false); }, 20, 20},
        {"by time at INT_MIN", [&](auto& t, void* out) { t.getValue(a, INT_MIN, out, true); }, 10,
         10},
        {"by time at -1", [&](auto& t, void* out) { t.getValue(a, -1, out, true); }, 10, 10},
        {"by time at INT_MAX", [&](auto& t, void* out) { t.getValue(a, INT_MAX, out, true); }, 40,
         40},
        {"by time with a hint past the keys",
         [&](auto& t, void* out) {
             // Set inside the call because the lambda runs once for each track, and the first run
             // leaves the key it found in the hint. Without this the second track would start from
             // a valid key.
             hint = INT_MAX;
             t.getValue(a, 1500, out, hint, true);
         },
         30, 30},
        {"by time with hint INT_MIN",
         [&](auto& t, void* out) {
             // A hint below the first key must be as harmless as one past the last: 250 ms is a
             // quarter of the way from 10 to 20, so 12.5.
             hint = INT_MIN;
             t.getValue(a, 250, out, hint, true);
         },
         12.5f, 12.5f},
        {"relative by time",
         [&](auto& t, void* out) {
             hint = -7;
             // The base time comes before the time: 2000 gives 40 and 500 gives 15, so the float
             // track writes -25. Swapping the two would turn the sign.
             static_cast<const CAnimationTrackEx&>(t).getValue(a, 2000, 500, out, hint, true);
         },
         15 - 40, 15},
        {"keyless by time",
         [&](auto& t, void* out) { t.getValue(animation("keyless"), 500, out, true); }, kUntouched,
         kUntouched},
        // No weighted form here.
        {"weighted by time",
         [&](auto& t, void* out) {
             // The extra float selects the weighted overload, which writes nothing for these two
             // tracks. A caller must not count on finding a value in the output afterwards.
             static_cast<const CAnimationTrackEx&>(t).getValue(a, 500, out, 0.5f, true);
         },
         kUntouched, kUntouched},
        {"weighted two keys",
         [&](auto& t, void* out) { t.getKeyBasedValue(a, 0, 1, 0.5f, out, 0.5f); }, kUntouched,
         kUntouched},
        {"weighted one key", [&](auto& t, void* out) { t.getKeyBasedValue(a, 1, out, 0.5f); },
         kUntouched, kUntouched},
        // The applies of a plain slot compute into it.
        {"apply two keys",
         [&](auto& t, void* target) { t.applyKeyBasedValue(a, 0, 1, 0.5f, target, nullptr); }, 15,
         15},
        {"apply one key",
         [&](auto& t, void* target) { t.applyKeyBasedValue(a, 1, target, nullptr); }, 20, 20},
        {"apply relative two keys",
         [&](auto& t, void* target) { t.applyKeyBasedValue(a, 2, 0, 1, 0.5f, target); }, 15 - 40,
         15},
        {"apply relative one key",
         [&](auto& t, void* target) { t.applyKeyBasedValue(a, 0, 1, target); }, 10, 20},
        {"apply by time",
         [&](auto& t, void* target) { t.applyValue(a, 1500, target, nullptr, true); }, 30, 30},
        {"apply relative by time",
         [&](auto& t, void* target) {
             // The base time 1000 gives 20 and the time 1500 gives 30, so the float track writes
             // the difference 10 and the weight track the full 30.
             static_cast<const CAnimationTrackEx&>(t).applyValue(a, 1000, 1500, target, nullptr,
                                                                 hint, true);
         },
         10, 30},
        {"apply weighted by time",
         [&](auto& t, void* target) {
             static_cast<const CAnimationTrackEx&>(t).applyValue(a, 1500, target, nullptr, 0.5f,
                                                                 true);
         },
         kUntouched, kUntouched},
        {"apply value",
         [&](auto& t, void* target) {
             float value = 7.25f;
             t.applyValue(&value, target, nullptr);
         },
         7.25f, 7.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each track starts from the untouched mark again; otherwise a track that wrote nothing
        // would seem to have produced the other one's result.
        float out = kUntouched;
        c.call(floats, &out);
        EXPECT_EQ(out, c.floatValue) << "float";
        out = kUntouched;
        c.call(weights, &out);
        EXPECT_EQ(out, c.weightValue) << "weight";
    }
}

// The hint is an in and out argument: any int may go in, and the index of the key at or before the
// time comes out, held to the first or last key for times beyond them. At 1500 the key is 1
// whether the search starts at 0 or at INT_MIN.
TEST_F(NamedTracks, ByTimeFormsWithAHintLeaveTheKeyFoundInIt)
{
    const SAnimation& a = animation("scalar");
    const struct {
        int hint;
        int time;
        bool interpolate;
        int key;
    } cases[] = {
        {0, 1500, true, 1},   {INT_MIN, 1500, true, 1}, {INT_MAX, 1500, false, 1},
        {2, 0, true, 0},      {-1, INT_MIN, true, 0},   {1, INT_MAX, true, 2},
        {99, 2000, false, 2}, {0, 999, false, 0},
    };
    // The list needs one element type, so both tracks are cast to their common base.
    for (const CAnimationTrackEx* track : {static_cast<const CAnimationTrackEx*>(&floats),
                                           static_cast<const CAnimationTrackEx*>(&weights)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.hint) + " at " + std::to_string(c.time));
            float out = kUntouched;
            int hint = c.hint;
            track->getValue(a, c.time, &out, hint, c.interpolate);
            EXPECT_EQ(hint, c.key);
            // The previous call replaced the hint with the key it found, so the starting value has
            // to be restored before each form.
            hint = c.hint;
            track->applyValue(a, c.time, &out, nullptr, hint, c.interpolate);
            EXPECT_EQ(hint, c.key);
            hint = c.hint;
            // The base time 0 has key 0, yet the hint must end at the key of the second time. At
            // 1500 that is key 1, so the search for the base may not be the one that leaves its
            // result behind.
            track->getValue(a, 0, c.time, &out, hint, c.interpolate);
            EXPECT_EQ(hint, c.key);
        }
    }
}

// Nothing is divided by the total weight: 10 at 0.5 and 20 at 0.25 give 5 + 5 = 10, not the mean
// 13.33. A count of 0 or below still writes, and what it writes is 0.
TEST_F(NamedTracks, FloatBlendAndAddAreTheWeightedSumAndOnlyTheWeightApplies)
{
    const struct {
        const char* name;
        std::vector<float> values;
        std::vector<float> weights;
        int count;
        float sum;
    } cases[] = {
        // No special case for one value.
        {"one value", {10}, {0.3f}, 1, 3},
        {"two values", {10, 20}, {0.5f, 0.25f}, 2, 10},
        {"weights summing past 1", {10, 20}, {1, 1}, 2, 30},
        {"no values", {}, {}, 0, 0},
        {"negative count", {10}, {1}, -3, 0},
        {"infinite value", {kInf, 1}, {1, 1}, 2, kInf},
        {"NaN value", {kNaN}, {1}, 1, kNaN},
        {"NaN weight", {1}, {kNaN}, 1, kNaN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The calls take non-const pointers, so they get copies, and the copies are compared with
        // the originals at the end. For the empty case data() may be null, which is fine as long
        // as a count of 0 reads nothing.
        std::vector<float> values = c.values;
        std::vector<float> w = c.weights;
        // NaN is not equal to itself, so EXPECT_EQ would fail the NaN cases even when they are
        // right; sameFloats accepts them.
        const auto expect = [&](float got, float wanted, const char* what) {
            EXPECT_TRUE(sameFloats({got}, {wanted})) << what << ": " << got;
        };
        for (const CAnimationTrackEx* track : {static_cast<const CAnimationTrackEx*>(&floats),
                                               static_cast<const CAnimationTrackEx*>(&weights)}) {
            float out = kUntouched;
            track->getBlendedValue(values.data(), w.data(), c.count, &out);
            expect(out, c.sum, "blend");
            out = kUntouched;
            track->getAddedValue(values.data(), w.data(), c.count, &out);
            expect(out, c.sum, "add");
            // The standard apply add writes nothing, for either.
            out = kUntouched;
            track->applyAddedValue(values.data(), w.data(), c.count, &out, nullptr);
            expect(out, kUntouched, "apply add");
        }
        // The same target is used for two calls on purpose: the float track must leave it
        // untouched, and the weight track then writes its sum into it.
        float target = kUntouched;
        floats.applyBlendedValue(values.data(), w.data(), c.count, &target, nullptr);
        expect(target, kUntouched, "float apply blend");
        weights.applyBlendedValue(values.data(), w.data(), c.count, &target, nullptr);
        expect(target, c.sum, "weight apply blend");
        target = kUntouched;
        // Leaving out the last argument selects another overload. This one writes the sum, while
        // the call with a trailing nullptr further up writes nothing, so adding or dropping that
        // argument changes the behaviour without a compile error.
        weights.applyAddedValue(values.data(), w.data(), c.count, &target);
        expect(target, c.sum, "weight apply add without info");
        EXPECT_TRUE(sameFloats(values, c.values)) << "the inputs stay as they were";
    }
}

// Unlike the other relative forms of the weight track, this one does read the base key: keys (0,
// 2) give 40 - 10 = 30 and (2, 1) give 20 - 40 = -20. For that reason an invalid base key now
// stops the write, just as an invalid key does.
TEST_F(NamedTracks, TheWeightsAppendedRelativeApplyWritesTheDifferenceToItsBaseKey)
{
    const SAnimation& a = animation("scalar");
    const struct {
        int baseKey;
        int key;
        float written;
    } cases[] = {
        {0, 2, 30},          {2, 1, -20},        {1, 1, 0},
        {-1, 1, kUntouched}, {0, 3, kUntouched}, {INT_MAX, 0, kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.baseKey) + ", " + std::to_string(c.key));
        float target = kUntouched;
        // The trailing nullptr picks this overload. The shared form without it ignores the base
        // and writes the key's plain value.
        weights.applyKeyBasedValue(a, c.baseKey, c.key, &target, nullptr);
        EXPECT_EQ(target, c.written);
    }
}

// The weighted forms read the output before they write it, so the caller must pass in a valid
// value. Halfway between the first two keys is (5, 10, 15); mixed at 0.5 into (2, 2, 2) that gives
// (3.5, 6, 8.5).
TEST_F(NamedTracks, VectorKeysInterpolatePerComponentAndTheWeightedFormsMixIntoTheOutput)
{
    const SAnimation& a = animation("vector");
    using Call = std::function<void(void*)>;
    const Out start = {2, 2, 2};
    // Past the last key, 2, so the first by-time call that takes it has to cope with a hint
    // outside the animation.
    int hint = 5;
    const struct {
        const char* name;
        Call call;
        Out expected;  // from `start`
    } cases[] = {
        {"two keys", [&](void* out) { vectors.getKeyBasedValue(a, 0, 1, 0.5f, out); }, {5, 10, 15}},
        {"two keys at t 0",
         [&](void* out) { vectors.getKeyBasedValue(a, 1, 2, 0, out); },
         {10, 20, 30}},
        {"relative two keys",
         [&](void* out) { vectors.getKeyBasedValue(a, 2, 0, 1, 0.5f, out); },
         {5 + 10, 10 - 5, 15 - 1}},
        {"one key", [&](void* out) { vectors.getKeyBasedValue(a, 2, out); }, {-10, 5, 1}},
        {"relative one key",
         [&](void* out) { vectors.getKeyBasedValue(a, 1, 2, out); },
         {-20, -15, -29}},
        {"key past the keys", [&](void* out) { vectors.getKeyBasedValue(a, 3, out); }, start},
        {"base key past the keys", [&](void* out) { vectors.getKeyBasedValue(a, 3, 0, out); },
         start},
        // out = weight x new + (1 - weight) x out.
        {"weighted two keys",
         [&](void* out) { vectors.getKeyBasedValue(a, 0, 1, 0.5f, out, 0.5f); },
         {3.5f, 6, 8.5f}},
        {"weighted one key, weight 1",
         [&](void* out) { vectors.getKeyBasedValue(a, 2, out, 1.0f); },
         {-10, 5, 1}},
        {"weighted one key, weight 0",
         [&](void* out) { vectors.getKeyBasedValue(a, 2, out, 0.0f); }, start},
        {"weighted one key, weight 0.25",
         [&](void* out) { vectors.getKeyBasedValue(a, 1, out, 0.25f); },
         {0.25f * 10 + 0.75f * 2, 0.25f * 20 + 0.75f * 2, 0.25f * 30 + 0.75f * 2}},
        {"weighted key past the keys",
         [&](void* out) { vectors.getKeyBasedValue(a, 3, out, 0.5f); }, start},
        {"weighted by time",
         [&](void* out) { vectors.getValue(a, 500, out, 0.5f, true); },
         {3.5f, 6, 8.5f}},
        {"weighted by time with hint",
         [&](void* out) { vectors.getValue(a, 1000, out, hint, 1.0f, false); },
         {10, 20, 30}},
        {"by time", [&](void* out) { vectors.getValue(a, 1500, out, true); }, {0, 12.5f, 15.5f}},
        {"relative by time",
         [&](void* out) { vectors.getValue(a, 1000, 1500, out, hint, true); },
         {-10, -7.5f, -14.5f}},
        // No track writes weighted values into a target.
        {"apply weighted two keys",
         [&](void* out) { vectors.applyKeyBasedValue(a, 0, 1, 0.5f, out, nullptr, 0.5f); }, start},
        {"apply weighted by time",
         [&](void* out) { vectors.applyValue(a, 500, out, nullptr, 0.5f, true); }, start},
        {"apply one key",
         [&](void* out) { vectors.applyKeyBasedValue(a, 1, out, nullptr); },
         {10, 20, 30}},
        {"apply relative one key",
         [&](void* out) { vectors.applyKeyBasedValue(a, 0, 2, out); },
         {-10, 5, 1}},
        {"apply by time with hint",
         [&](void* out) { vectors.applyValue(a, 500, out, nullptr, hint, true); },
         {5, 10, 15}},
        {"apply value",
         [&](void* out) {
             // Values with different signs and sizes show that all three components are copied,
             // and in order.
             float value[3] = {1, -2, 3};
             vectors.applyValue(value, out, nullptr);
         },
         {1, -2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, since the weighted forms depend on what the output held
        // before.
        Out out = start;
        c.call(out.data());
        EXPECT_EQ(out, c.expected);
    }
}

// The blend takes the first value as it is and then moves towards each next one by its share of
// the weight so far. For weights 1, 3 and 4 the x component goes from 0 to 10 x 3/4 = 7.5 and
// then, with a share of 4/8 towards 0, to 3.75. The add does not divide, so the same input gives 0
// + 30 + 0 = 30.
TEST_F(NamedTracks, VectorBlendIsARunningMeanAndItsAddTheWeightedSum)
{
    const Out start = {2, 2, 2};
    const struct {
        const char* name;
        Out values;
        std::vector<float> weights;
        int count;
        Out blend;
        Out add;
    } cases[] = {
        // One value: itself, whatever its weight.
        {"one value", {5, 6, 7}, {0.3f}, 1, {5, 6, 7}, {0.3f * 5, 0.3f * 6, 0.3f * 7}},
        {"one value at half weight", {4, 8, -2}, {0.5f}, 1, {4, 8, -2}, {2, 4, -1}},
        {"two values", {0, 0, 0, 10, 0, 0}, {1, 3}, 2, {7.5f, 0, 0}, {30, 0, 0}},
        {"three values", {0, 0, 0, 10, 0, 0, 0, 8, 0}, {1, 3, 4}, 3, {3.75f, 4, 0}, {30, 32, 0}},
        {"three values, the last weighing most",
         {4, 0, 0, 0, 4, 0, 0, 0, 8},
         {1, 1, 2},
         3,
         {1, 1, 4},
         {4, 4, 16}},
        // No values: the blend leaves out unchanged, the add gives zero.
        {"no values", {}, {}, 0, start, {0, 0, 0}},
        {"negative count", {1, 1, 1}, {1}, -1, start, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Out values = c.values;
        std::vector<float> w = c.weights;
        Out out = start;
        vectors.getBlendedValue(values.data(), w.data(), c.count, out.data());
        EXPECT_EQ(out, c.blend) << "blend";
        out = start;
        vectors.getAddedValue(values.data(), w.data(), c.count, out.data());
        EXPECT_EQ(out, c.add) << "add";
        // Weighted blend: the blend mixed in at 0.25; nothing without values.
        out = start;
        // The fifth argument is the weight of the whole blend against the old output. For the
        // two-value case x becomes 0.25 x 7.5 + 0.75 x 2 = 3.375.
        vectors.getBlendedValue(values.data(), w.data(), c.count, out.data(), 0.25f);
        const Out mixed = {0.25f * c.blend[0] + 0.75f * 2, 0.25f * c.blend[1] + 0.75f * 2,
                           0.25f * c.blend[2] + 0.75f * 2};
        // Without values there is no blend to mix in, so the output must keep its start value
        // instead of being scaled by 0.75.
        EXPECT_EQ(out, c.count > 0 ? mixed : start) << "weighted blend";
        // No weighted add, and the applies of the blend and add write nothing.
        out = start;
        // Three calls share one check, because none of them may change the output.
        vectors.getAddedValue(values.data(), w.data(), c.count, out.data(), 0.25f);
        vectors.applyBlendedValue(values.data(), w.data(), c.count, out.data(), nullptr);
        vectors.applyAddedValue(values.data(), w.data(), c.count, out.data(), nullptr);
        EXPECT_EQ(out, start) << "weighted add and applies";
        EXPECT_EQ(values, c.values);
    }
}

// The loop makes no claim about the numbers that come out, which may be NaN or infinite. It checks
// that the calls return and that the inputs are unchanged, so a strange weight must not affect how
// many values are visited.
TEST_F(NamedTracks, VectorBlendWithNonFiniteWeightsStaysInBounds)
{
    const struct {
        Out values;
        std::vector<float> weights;
    } cases[] = {
        {{0, 0, 0, 10, 0, 0}, {0, 0}},
        {{0, 0, 0, 10, 0, 0}, {kNaN, 1}},
        {{0, 0, 0, 10, 0, 0, 1, 1, 1}, {kInf, kInf, 1}},
        {{kNaN, kInf, -kInf, 1, 1, 1, 2, 2, 2}, {1, -1, 0}},
    };
    for (const auto& c : cases) {
        Out values = c.values;
        std::vector<float> w = c.weights;
        // The count is taken from the weights; the values hold three floats for each of them, and
        // the two must stay in step when a case is added.
        const int count = static_cast<int>(w.size());
        Out out = {2, 2, 2};
        vectors.getBlendedValue(values.data(), w.data(), count, out.data());
        // Here the mixing weight is NaN as well, on top of whatever the plain blend left in the
        // output.
        vectors.getBlendedValue(values.data(), w.data(), count, out.data(), kNaN);
        vectors.getAddedValue(values.data(), w.data(), count, out.data());
        EXPECT_TRUE(sameFloats(values, c.values));
    }
    // Two weights that cancel: 0 / 0.
    Out values = {0, 0, 0, 10, 0, 0};
    std::vector<float> w = {1, -1};
    Out out = {2, 2, 2};
    vectors.getBlendedValue(values.data(), w.data(), 2, out.data());
    // The total weight is 1 - 1 = 0, so x has no finite mean. The order of the arithmetic decides
    // between NaN and infinity, so either is accepted, and x is the component where the two values
    // differ.
    EXPECT_TRUE(std::isnan(out[0]) || std::isinf(out[0]));
}

TEST_F(NamedTracks, NonFiniteKeysGiveNonFiniteValuesAndNothingElse)
{
    // Keys NaN, inf, -inf: between any two of them inf - inf or 0 x inf or NaN arithmetic.
    const SAnimation& a = animation("odd");
    // Even t 0 and t 1 give NaN between inf and -inf, because the other key still takes part in
    // the sum: at t 0 the term 0 x inf is already NaN. So interpolating at an end is not the same
    // as reading that key alone.
    const struct {
        int key0;
        float t;
    } between[] = {{0, 0.5f}, {1, 0.0f}, {1, 0.5f}, {1, 1.0f}};
    for (const auto& c : between) {
        float out = kUntouched;
        floats.getKeyBasedValue(a, c.key0, c.key0 + 1, c.t, &out);
        EXPECT_TRUE(std::isnan(out)) << c.key0 << " at " << c.t << ": " << out;
    }
    const struct {
        int key;
        float value;
        int visible;
    } keys[] = {{0, kNaN, 0}, {1, kInf, 1}, {2, -kInf, 0}};
    // Reading one key does no arithmetic, so the float comes back as stored. Visibility tests
    // whether the key is at least 1; with NaN that comparison is false, so the result is hidden.
    for (const auto& c : keys) {
        float out = kUntouched;
        floats.getKeyBasedValue(a, c.key, &out);
        EXPECT_TRUE(sameFloats({out}, {c.value})) << c.key;
        int shown = -1;
        visibility.getKeyBasedValue(a, c.key, &shown);
        EXPECT_EQ(shown, c.visible) << c.key;
    }
}

// Key values are compared with 1 and not rounded, so 0.99 is hidden. Nothing is interpolated: from
// key 0 to key 1 at t 1 the result is still that of 0.99. The relative forms ignore the base key
// altogether, so even 99 or -1 is accepted there.
TEST_F(NamedTracks, VisibilityKeysAreVisibleFromOneOnAndTheBlendsLookAtWeightedValues)
{
    const SAnimation& a = animation("visibility");
    using Call = std::function<void(void*)>;
    int hint = 0;
    const struct {
        const char* name;
        Call call;
        int value;  // -1: untouched
    } cases[] = {
        {"0.99", [&](void* out) { visibility.getKeyBasedValue(a, 0, out); }, 0},
        {"1.0", [&](void* out) { visibility.getKeyBasedValue(a, 1, out); }, 1},
        {"0", [&](void* out) { visibility.getKeyBasedValue(a, 2, out); }, 0},
        {"2", [&](void* out) { visibility.getKeyBasedValue(a, 3, out); }, 1},
        {"NaN", [&](void* out) { visibility.getKeyBasedValue(a, 4, out); }, 0},
        {"past the keys", [&](void* out) { visibility.getKeyBasedValue(a, 5, out); }, -1},
        // Two keys: key0 decides, whatever t.
        {"two keys from 0.99", [&](void* out) { visibility.getKeyBasedValue(a, 0, 1, 1.0f, out); },
         0},
        {"two keys from 1.0", [&](void* out) { visibility.getKeyBasedValue(a, 1, 2, 0.9f, out); },
         1},
        // key1 is not read.
        {"two keys at the last key",
         [&](void* out) { visibility.getKeyBasedValue(a, 3, 4, 0.5f, out); }, 1},
        {"relative two keys",
         [&](void* out) { visibility.getKeyBasedValue(a, 99, 1, 2, 0.5f, out); }, 1},
        {"relative one key", [&](void* out) { visibility.getKeyBasedValue(a, -1, 0, out); }, 0},
        {"by time", [&](void* out) { visibility.getValue(a, 150, out, true); }, 1},
        {"by time with hint", [&](void* out) { visibility.getValue(a, 250, out, hint, true); }, 0},
        {"by time at INT_MAX", [&](void* out) { visibility.getValue(a, INT_MAX, out, false); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither of the two results a track can write, so an untouched output is recognisable.
        int out = -1;
        c.call(&out);
        EXPECT_EQ(out, c.value);
    }

    // The blend starts visible and a 0 with a weight other than 0 hides it; the add starts hidden
    // and a 1 with a weight other than 0 shows it. The weight is compared with 0 and nothing else,
    // so -1 counts, and so does NaN, which is unequal to 0. With no values each keeps its starting
    // state: 1 for the blend, 0 for the add.
    const struct {
        const char* name;
        std::vector<int> values;
        std::vector<float> weights;
        int count;
        int blend;
        int add;
    } blends[] = {
        {"visible at 0.5, hidden at 0", {1, 0}, {0.5f, 0}, 2, 1, 1},
        {"visible and hidden", {1, 0}, {1, 1}, 2, 0, 1},
        {"hidden alone", {0}, {1}, 1, 0, 0},
        {"hidden at weight 0", {0}, {0}, 1, 1, 0},
        {"visible at weight 0", {1}, {0}, 1, 1, 0},
        {"hidden at NaN weight", {0}, {kNaN}, 1, 0, 0},
        {"visible at negative weight", {1}, {-1}, 1, 1, 1},
        // Only 0 hides and only 1 shows.
        {"2", {2}, {1}, 1, 1, 0},
        {"no values", {}, {}, 0, 1, 0},
        {"negative count", {0}, {1}, -2, 1, 0},
    };
    for (const auto& c : blends) {
        SCOPED_TRACE(c.name);
        std::vector<int> values = c.values;
        std::vector<float> w = c.weights;
        int out = -1;
        visibility.getBlendedValue(values.data(), w.data(), c.count, &out);
        EXPECT_EQ(out, c.blend) << "blend";
        visibility.getAddedValue(values.data(), w.data(), c.count, &out);
        EXPECT_EQ(out, c.add) << "add";
        // The weighted forms do nothing.
        out = -1;
        // The extra float selects the weighted overload, which must not even write the starting
        // state of the plain blend.
        visibility.getBlendedValue(values.data(), w.data(), c.count, &out, 0.5f);
        EXPECT_EQ(out, -1) << "weighted blend";
    }
}

// The applies work directly on the node instead of computing a result first: the blend calls
// setVisible(true) and then setVisible(false) at the first value that hides, the add does the
// reverse. The node may thus change state twice in one apply, and the recorded list pins down both
// calls and their order.
TEST_F(NamedTracks, VisibilityAppliesCallSetVisibleInTheirOrder)
{
    const SAnimation& a = animation("visibility");
    using Call = std::function<void(scene::ISceneNode*)>;
    int hint = 3;
    float weight[2] = {1, 1};
    const struct {
        const char* name;
        Call call;
        std::vector<bool> calls;
    } cases[] = {
        {"blend of hidden at 0 and visible at 1",
         [&](scene::ISceneNode* n) {
             // The hidden value has weight 0 and is skipped, so the opening setVisible(true) is
             // the only call.
             int v[] = {0, 1};
             float w[] = {0, 1};
             visibility.applyBlendedValue(v, w, 2, n, nullptr);
         },
         {true}},
        {"blend of visible and hidden",
         [&](scene::ISceneNode* n) {
             int v[] = {1, 0};
             visibility.applyBlendedValue(v, weight, 2, n, nullptr);
         },
         {true, false}},
        {"blend stops at the first hidden value",
         [&](scene::ISceneNode* n) {
             // Both values would hide the node, but only one false is recorded: the loop ends at
             // the first.
             int v[] = {0, 0};
             visibility.applyBlendedValue(v, weight, 2, n, nullptr);
         },
         {true, false}},
        {"blend of nothing",
         [&](scene::ISceneNode* n) {
             // With a count of 0 the arrays are not read, so null pointers are accepted, and the
             // node is still set visible.
             visibility.applyBlendedValue(nullptr, nullptr, 0, n, nullptr);
         },
         {true}},
        {"add of visible alone",
         [&](scene::ISceneNode* n) {
             int v[] = {1};
             visibility.applyAddedValue(v, weight, 1, n, nullptr);
         },
         {false, true}},
        {"add of hidden alone",
         [&](scene::ISceneNode* n) {
             int v[] = {0};
             visibility.applyAddedValue(v, weight, 1, n, nullptr);
         },
         {false}},
        {"add of negative count",
         [&](scene::ISceneNode* n) {
             // A negative count acts like 0: the value 1 is not looked at and just the opening
             // setVisible(false) is made.
             int v[] = {1};
             visibility.applyAddedValue(v, weight, -1, n, nullptr);
         },
         {false}},
        {"two keys from 0.99",
         [&](scene::ISceneNode* n) { visibility.applyKeyBasedValue(a, 0, 1, 0.5f, n, nullptr); },
         {false}},
        {"one key of 1.0",
         [&](scene::ISceneNode* n) { visibility.applyKeyBasedValue(a, 1, n, nullptr); },
         {true}},
        {"one key past the keys",
         [&](scene::ISceneNode* n) { visibility.applyKeyBasedValue(a, 5, n, nullptr); },
         {}},
        // The relative applies write nothing into a node; the appended ones apply the key.
        {"relative two keys",
         [&](scene::ISceneNode* n) { visibility.applyKeyBasedValue(a, 0, 1, 2, 0.5f, n); },
         {}},
        {"relative one key",
         [&](scene::ISceneNode* n) { visibility.applyKeyBasedValue(a, 0, 1, n); },
         {}},
        {"relative by time",
         [&](scene::ISceneNode* n) { visibility.applyValue(a, 0, 150, n, nullptr, hint, true); },
         {}},
        {"appended relative two keys",
         [&](scene::ISceneNode* n) { visibility.applyKeyBasedValue(a, 2, 1, 2, 0.5f, n, nullptr); },
         {true}},
        {"appended relative one key",
         [&](scene::ISceneNode* n) { visibility.applyKeyBasedValue(a, 1, 0, n, nullptr); },
         {false}},
        {"appended relative key past the keys",
         [&](scene::ISceneNode* n) { visibility.applyKeyBasedValue(a, 1, -1, n, nullptr); },
         {}},
        {"by time",
         [&](scene::ISceneNode* n) { visibility.applyValue(a, 350, n, nullptr, true); },
         {true}},
        {"by time with hint",
         [&](scene::ISceneNode* n) { visibility.applyValue(a, 250, n, nullptr, hint, false); },
         {false}},
        {"weighted by time",
         [&](scene::ISceneNode* n) { visibility.applyValue(a, 200, n, nullptr, 0.5f, false); },
         {}},
        // The value's first byte.
        {"value 1",
         [&](scene::ISceneNode* n) {
             unsigned char v[] = {1, 0, 0, 0};
             visibility.applyValue(v, n, nullptr);
         },
         {true}},
        {"value with a zero first byte",
         [&](scene::ISceneNode* n) {
             // Read as an int these bytes are not zero, yet the node is hidden, so whoever fills a
             // value buffer must put the flag into the first byte.
             unsigned char v[] = {0, 1, 1, 1};
             visibility.applyValue(v, n, nullptr);
         },
         {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that its list holds the calls of that case alone.
        const auto node = testsupport::adopt(new CVisibilityRecorder);
        c.call(node.get());
        EXPECT_EQ(node->calls, c.calls);
        // Where no call is expected the list has no last element to compare with. Otherwise the
        // last call decides the state the node ends in.
        if (!c.calls.empty()) {
            EXPECT_EQ(node->isVisible(), c.calls.back());
        }
    }
}

// The value size is 4, but retrieving writes one byte. A caller that wants to read the result as
// an int has to clear the other three bytes beforehand.
TEST_F(NamedTracks, VisibilityRetrieveWritesTheFlagIntoTheFirstByteOnly)
{
    const auto node = testsupport::adopt(new CVisibilityRecorder);
    for (const bool visible : {true, false}) {
        node->setVisible(visible);
        unsigned char out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        visibility.retrieveValue(node.get(), out);
        EXPECT_EQ(out[0], visible ? 1 : 0);
        EXPECT_EQ(out[1], 0xAA);
        EXPECT_EQ(out[3], 0xAA);
    }
    // The plain slots are copied back.
    const float slot[3] = {1, 2, 3};
    float out[3] = {0, 0, 0};
    // The target parameter is not const, hence the cast; retrieving reads from the slot and writes
    // into the second argument.
    vectors.retrieveValue(const_cast<float*>(slot), out);
    EXPECT_EQ(Out(out, out + 3), Out(slot, slot + 3));
    weights.retrieveValue(const_cast<float*>(slot), out);
    EXPECT_EQ(out[0], 1);
}

TEST_F(NamedTracks, AppliesAllocateNothing)
{
    // The lookups are done up front so that anything they allocate falls outside the measured
    // part.
    const SAnimation& scalar = animation("scalar");
    const SAnimation& vector = animation("vector");
    const SAnimation& shown = animation("visibility");
    const auto node = testsupport::adopt(new CVisibilityRecorder);
    // The recorder stores every call in a vector; reserving room now keeps its growth from being
    // counted against the tracks.
    node->calls.reserve(16);
    float slot[3] = {0, 0, 0};
    float values[6] = {1, 2, 3, 4, 5, 6};
    float w[2] = {0.5f, 0.5f};
    int hint = 0;
    // Counting starts here, so everything the calls need, the node, the buffers and the hint, must
    // exist before this line.
    const testsupport::TalvekAllocScope allocations;
    floats.applyValue(scalar, 500, slot, nullptr, hint, true);
    weights.applyBlendedValue(values, w, 2, slot, nullptr);
    weights.applyKeyBasedValue(scalar, 0, 2, slot, nullptr);
    vectors.applyValue(vector, 1500, slot, nullptr, true);
    vectors.getBlendedValue(values, w, 2, slot, 0.5f);
    visibility.applyValue(shown, 150, node.get(), nullptr, hint, true);
    visibility.applyAddedValue(values, w, 2, node.get(), nullptr);
    EXPECT_EQ(allocations.allocationsSince(), 0);
}

}  // namespace
}  // namespace tracktest
