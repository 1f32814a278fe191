// The old-interface float, vector, visibility, morph-weight and texture-transform tracks on the
// animations they hold: their stateless counterparts and value sizes, the values they compute
// through the older signatures (blend, add, keys, the weighted and relative forms they add), the
// by-time forms on the held animation, and what their applies write: plain slots take the value,
// a scene node its visibility and a material its texture matrix, while the apply blend and add
// with info write nothing into those objects.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "NamedTrackTestSupport.h"
#include "talvek/collada/animation_track/CFloat.h"
#include "talvek/collada/animation_track/CTextureTransform.h"
#include "talvek/collada/animation_track/CVector3d.h"
#include "talvek/collada/animation_track/CVisibility.h"
#include "talvek/collada/animation_track/CWeight.h"

namespace tracktest {
namespace {

using collada::CAnimationTrack;
using collada::IAnimationTrackEx;
using namespace collada::animation_track;
using Out = std::vector<float>;

// Builds the content the tests key on. The key times and values are picked so that half-way points
// are exact in floats, for example 15 between 10 and 20, which lets the tests compare with
// equality instead of a tolerance.
bdae::Document oldTrackDocument()
{
    bdae::Document d;
    bdae::Animation transform;
    transform.id = "transform";
    transform.channels = {{"material", 63, 0, "textureMatrix"},
                          {"material", 65, 0, "textureMatrix"}};
    // Channel order pairs with sampler order: offset U takes the first sampler added below and
    // rotation the second. The other three components come from these defaults, so at time 250 the
    // value is {0.25, 0.2, 45, 2, 3}.
    transform.defaults = bdae::AnimationDefaults{31, 5, floatBytes({0.1f, 0.2f, 0.3f, 2, 3})};
    addSampler(transform, {0, 1000}, 1, {0, 1});
    addSampler(transform, {0, 500, 2000}, 1, {0, 90, 180});
    // The first visibility key is 0.99 on purpose: it must come out as 0, so a track that rounded,
    // or took any non-zero value as visible, would fail.
    d.animations = {
        keyed("particle", 28, {0, 1000, 2000}, 1, {10, 20, 40}),
        keyed("morph", 14, {0, 1000, 2000}, 1, {0, 0.5, 1}),
        keyed("direction", 33, {0, 1000, 2000}, 3, {0, 0, 0, 10, 20, 30, -10, 5, 1}),
        keyed("visibility", 20, {0, 100, 200}, 1, {0.99, 1.0, 0}),
        transform,
    };
    return d;
}

// Every test gets a fresh fixture and so its own database. The tracks refer to animations inside
// it and are locals of the test bodies, so they are destroyed before the database is.
class OldTracks : public TrackTest {
protected:
    SAnimation& animation(const char* id) const { return animationOf(database, id); }

    // Creates a track on the named animation and hands its first reference to the smart pointer.
    // Adopting adds no second reference, so the track is freed when the pointer goes out of scope.
    template <class Track> boost::intrusive_ptr<Track> make(const char* id) const
    {
        return testsupport::adopt(new Track(animation(id)));
    }

    CColladaDatabase database = load("old.bdae", oldTrackDocument());
};

TEST_F(OldTracks, EachHoldsItsAnimationAndNamesItsStatelessCounterpart)
{
    // Each row pairs an old track with the shared stateless instance it must name. The sizes are
    // bytes of one value: 4 for a single float or visibility int, 12 for three floats, 20 for the
    // five texture components.
    const struct {
        const char* animation;
        std::function<CAnimationTrack*(SAnimation&)> make;
        const IAnimationTrackEx* counterpart;
        int size;
    } cases[] = {
        {"particle", [](SAnimation& a) { return new CFloat(a); }, &CFloatEx::s_Instance, 4},
        {"direction", [](SAnimation& a) { return new CVector3d(a); }, &CVector3dEx::s_Instance, 12},
        {"visibility", [](SAnimation& a) { return new CVisibility(a); }, &CVisibilityEx::s_Instance,
         4},
        {"morph", [](SAnimation& a) { return new CWeight(a); }, &CWeightEx::s_Instance, 4},
        {"transform", [](SAnimation& a) { return new CTextureTransform(a); },
         &CTextureTransformEx::s_Instance, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.animation);
        SAnimation& a = animation(c.animation);
        const auto track = testsupport::adopt(c.make(a));
        EXPECT_EQ(track->getReferenceCount(), 1);
        // Compares addresses, not contents: the track must refer to the database's own animation
        // and not to a copy.
        EXPECT_EQ(&track->getAnimation(), &a);
        EXPECT_EQ(track->getAnimationTrackEx(), c.counterpart);
        EXPECT_EQ(track->getValueSize(), c.size);
        EXPECT_EQ(c.counterpart->getValueSize(), c.size);
    }
}

// The float and weight tracks compute the same values; both targets are plain floats.
TEST_F(OldTracks, FloatAndWeightComputeIntoTheirFloats)
{
    using Call = std::function<void(CAnimationTrack&, void*)>;
    // Blend and add both give the plain weighted sum here, not divided by the total weight: 10 x
    // 0.3 = 3 for one value, and 3 + 20 x 0.5 = 13 for two.
    float values[2] = {10, 20};
    float w[2] = {0.3f, 0.5f};
    // Starts far beyond the last key index, so the first lookup with a hint has to find its key
    // regardless. Both tracks and the later stepped case share this variable.
    int hint = INT_MAX;
    const struct {
        const char* name;
        // Takes the base class, so one row runs the same call on both tracks and goes through the
        // virtual interface.
        Call call;
        // Expected from keys 10, 20, 40 at 0, 1000, 2000. Keys 1 and 2 at 0.25 give 20 + 0.25 x 20
        // = 25, and time 1999 stepped stays on key 1, giving 20.
        float particle;
        // Expected from keys 0, 0.5, 1 at the same times: keys 1 and 2 at 0.25 give 0.5 + 0.25 x
        // 0.5 = 0.625. Times before the first key clamp to it, so INT_MIN gives 0.
        float morph;
    } cases[] = {
        // No special case for one value.
        {"blend of one value",
         [&](CAnimationTrack& t, void* out) { t.getBlendedValue(values, w, 1, out); }, 3, 3},
        {"add of two", [&](CAnimationTrack& t, void* out) { t.getAddedValue(values, w, 2, out); },
         13, 13},
        {"blend of none",
         [&](CAnimationTrack& t, void* out) { t.getBlendedValue(values, w, 0, out); }, 0, 0},
        {"two keys", [&](CAnimationTrack& t, void* out) { t.getKeyBasedValue(0, 1, 0.5f, out); },
         15, 0.25f},
        {"one key", [&](CAnimationTrack& t, void* out) { t.getKeyBasedValue(2, out); }, 40, 1},
        {"key past the keys", [&](CAnimationTrack& t, void* out) { t.getKeyBasedValue(3, out); },
         kUntouched, kUntouched},
        // The base's applies compute into the target memory.
        {"apply blend",
         [&](CAnimationTrack& t, void* out) { t.applyBlendedValue(values, w, 2, out, nullptr); },
         13, 13},
        {"apply add",
         [&](CAnimationTrack& t, void* out) { t.applyAddedValue(values, w, 1, out, nullptr); }, 3,
         3},
        {"apply two keys",
         [&](CAnimationTrack& t, void* out) { t.applyKeyBasedValue(1, 2, 0.25f, out, nullptr); },
         25, 0.625f},
        // As the animator applies it, with a hint.
        {"apply by time with hint",
         [&](CAnimationTrack& t, void* out) { t.applyValue(500, out, nullptr, hint, true); }, 15,
         0.25f},
        {"get by time at INT_MIN",
         [&](CAnimationTrack& t, void* out) { t.getValue(INT_MIN, out, true); }, 10, 0},
        {"get by time with hint, stepped",
         [&](CAnimationTrack& t, void* out) { t.getValue(1999, out, hint, false); }, 20, 0.5f},
        // No weighted forms.
        {"weighted two keys",
         [&](CAnimationTrack& t, void* out) { t.getKeyBasedValue(0, 1, 0.5f, out, 0.5f); },
         kUntouched, kUntouched},
        {"weighted by time",
         [&](CAnimationTrack& t, void* out) { t.getValue(500, out, 0.5f, true); }, kUntouched,
         kUntouched},
        {"apply weighted blend",
         [&](CAnimationTrack& t, void* out) {
             // The trailing 0.5 selects the weighted overload, which leaves the slot alone for
             // these two tracks, whereas the vector track mixes into it.
             t.applyBlendedValue(values, w, 2, out, nullptr, 0.5f);
         },
         kUntouched, kUntouched},
    };
    const auto particle = make<CFloat>("particle");
    const auto morph = make<CWeight>("morph");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each call so that a call that writes nothing can be told from one that
        // writes 0, as the blend of no values does.
        float out = kUntouched;
        c.call(*particle, &out);
        EXPECT_EQ(out, c.particle) << "float";
        out = kUntouched;
        c.call(*morph, &out);
        EXPECT_EQ(out, c.morph) << "weight";
    }
    float identity = kUntouched;
    particle->getIdentityValue(&identity);
    EXPECT_EQ(identity, 0.0f);

    // The weight's appended applies without info.
    float weight = kUntouched;
    // Leaving out the info argument picks the shorter overloads. For this track they give the same
    // results as the forms with info: 13 for the blend, then 0.5 + 0.5 x 0.5 = 0.75 for keys 1 and
    // 2.
    morph->applyBlendedValue(values, w, 2, &weight);
    EXPECT_EQ(weight, 13.0f);
    morph->applyKeyBasedValue(1, 2, 0.5f, &weight);
    EXPECT_EQ(weight, 0.75f);
    morph->applyKeyBasedValue(0, &weight);
    EXPECT_EQ(weight, 0.0f);
    // Put back to the marker because the checks below expect no write: key -1 is before the keys,
    // and the pair 2 and 3 is refused as a whole although key 2 exists.
    weight = kUntouched;
    morph->applyKeyBasedValue(-1, &weight);
    morph->applyKeyBasedValue(2, 3, 0.5f, &weight);
    EXPECT_EQ(weight, kUntouched);
}

TEST_F(OldTracks, VectorAddsWeightedAndRelativeForms)
{
    const auto direction = make<CVector3d>("direction");
    using Call = std::function<void(void*)>;
    // The weighted forms read the output as well as write it, so the start must be an ordinary
    // number. A case whose result equals it is one that writes nothing.
    const Out start = {2, 2, 2};
    float one[3] = {4, 8, -2};
    // Two vectors back to back. With weights 1 and 3 the vector blend divides by the total weight,
    // unlike the float one: X is (0 x 1 + 10 x 3) / 4 = 7.5.
    float two[6] = {0, 0, 0, 10, 0, 0};
    // The add does not divide by the total weight: 0.5 x (4, 8, -2) gives (2, 4, -1), where a
    // normalised blend of one value would return it unchanged.
    float half[1] = {0.5f};
    float w[2] = {1, 3};
    // An invalid index at first. The one call that takes it looks up time 1200 and must store the
    // index of the key at 1000, which is checked after the loop.
    int hint = -1;
    const struct {
        const char* name;
        Call call;
        // Weighted X of the blend is 0.5 x 7.5 + 0.5 x 2 = 4.75. The relative forms take the base
        // key first and subtract it: keys 0 and 1 at half give (5, 10, 15), minus key 2, (-10, 5,
        // 1), gives (15, 5, 14).
        Out expected;  // from `start`
    } cases[] = {
        {"add of one value at half weight",
         [&](void* out) { direction->getAddedValue(one, half, 1, out); },
         {2, 4, -1}},
        {"blend of two",
         [&](void* out) { direction->getBlendedValue(two, w, 2, out); },
         {7.5f, 0, 0}},
        {"blend of none", [&](void* out) { direction->getBlendedValue(two, w, 0, out); }, start},
        {"two keys", [&](void* out) { direction->getKeyBasedValue(0, 1, 0.5f, out); }, {5, 10, 15}},
        {"one key", [&](void* out) { direction->getKeyBasedValue(2, out); }, {-10, 5, 1}},
        // out = weight x new + (1 - weight) x out.
        {"weighted blend",
         [&](void* out) { direction->getBlendedValue(two, w, 2, out, 0.5f); },
         {4.75f, 1, 1}},
        {"weighted add, which is the weighted blend",
         [&](void* out) { direction->getAddedValue(two, w, 2, out, 0.5f); },
         {4.75f, 1, 1}},
        {"weighted two keys",
         [&](void* out) { direction->getKeyBasedValue(0, 1, 0.5f, out, 0.5f); },
         {3.5f, 6, 8.5f}},
        {"weighted one key",
         [&](void* out) { direction->getKeyBasedValue(1, out, 0.25f); },
         {0.25f * 10 + 0.75f * 2, 0.25f * 20 + 0.75f * 2, 0.25f * 30 + 0.75f * 2}},
        {"relative two keys",
         [&](void* out) { direction->getKeyBasedValue(2, 0, 1, 0.5f, out); },
         {15, 5, 14}},
        {"relative one key",
         [&](void* out) { direction->getKeyBasedValue(1, 2, out); },
         {-20, -15, -29}},
        {"relative to a key past the keys",
         [&](void* out) { direction->getKeyBasedValue(3, 2, out); }, start},
        // The by-time forms of the base reach the weighted forms.
        {"weighted by time",
         [&](void* out) { direction->getValue(500, out, 0.5f, true); },
         {3.5f, 6, 8.5f}},
        {"weighted by time with hint",
         [&](void* out) { direction->getValue(1200, out, hint, 1.0f, false); },
         {10, 20, 30}},
        {"apply weighted blend",
         [&](void* out) { direction->applyBlendedValue(two, w, 2, out, nullptr, 0.5f); },
         {4.75f, 1, 1}},
        // No weighted apply of keys.
        {"apply weighted by time",
         [&](void* out) { direction->applyValue(500, out, nullptr, 0.5f, true); }, start},
        {"apply blend",
         [&](void* out) { direction->applyBlendedValue(two, w, 2, out, nullptr); },
         {7.5f, 0, 0}},
        {"apply by time",
         [&](void* out) { direction->applyValue(1500, out, nullptr, true); },
         {0, 12.5f, 15.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, since weighted results depend on what the output held
        // before.
        Out out = start;
        c.call(out.data());
        EXPECT_EQ(out, c.expected);
    }
    EXPECT_EQ(hint, 1);
}

TEST_F(OldTracks, VisibilitySetsTheNodeAndItsApplyBlendAndAddWithInfoWriteNothing)
{
    const auto visibility = make<CVisibility>("visibility");
    // Key 0 holds 0.99, key 1 holds 1.0: key0 decides, whatever t.
    for (const float t : {0.0f, 0.5f, 1.0f}) {
        // The visibility slot is an int, not a float, and starts at -1 so that both 0 and 1 show
        // as a write.
        int out = -1;
        visibility->getKeyBasedValue(0, 1, t, &out);
        EXPECT_EQ(out, 0) << t;
        visibility->getKeyBasedValue(1, 2, t, &out);
        EXPECT_EQ(out, 1) << t;
    }
    using Call = std::function<void(scene::ISceneNode*)>;
    // Visible then hidden, so the order of writes shows: the blend without info sets the node once
    // per value, in turn, and leaves it hidden.
    int values[2] = {1, 0};
    float w[2] = {1, 1};
    int hint = 0;
    const struct {
        const char* name;
        Call call;
        // The visibility settings the node must receive, in order; empty means that it is not
        // touched. Time 150 falls on key 1, so true, and INT_MAX on the last key, so false.
        std::vector<bool> calls;
    } cases[] = {
        {"apply two keys",
         [&](scene::ISceneNode* n) { visibility->applyKeyBasedValue(0, 1, 0.5f, n, nullptr); },
         {false}},
        {"apply one key",
         [&](scene::ISceneNode* n) { visibility->applyKeyBasedValue(1, n, nullptr); },
         {true}},
        {"apply by time",
         [&](scene::ISceneNode* n) { visibility->applyValue(150, n, nullptr, hint, false); },
         {true}},
        {"apply by time past the keys",
         [&](scene::ISceneNode* n) { visibility->applyValue(INT_MAX, n, nullptr, true); },
         {false}},
        // A node is not a value slot.
        {"apply blend with info",
         [&](scene::ISceneNode* n) { visibility->applyBlendedValue(values, w, 2, n, nullptr); },
         {}},
        {"apply add with info",
         [&](scene::ISceneNode* n) { visibility->applyAddedValue(values, w, 2, n, nullptr); },
         {}},
        {"apply weighted by time",
         [&](scene::ISceneNode* n) { visibility->applyValue(150, n, nullptr, 0.5f, true); },
         {}},
        {"apply blend without info",
         [&](scene::ISceneNode* n) { visibility->applyBlendedValue(values, w, 2, n); },
         {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new node for each case, so its record starts empty and it starts out visible.
        const auto node = testsupport::adopt(new CVisibilityRecorder);
        c.call(node.get());
        EXPECT_EQ(node->calls, c.calls);
        // The node is whole: still visible unless a call hid it.
        EXPECT_EQ(node->isVisible(), c.calls.empty() || c.calls.back());
    }
    // The same two values at equal weights give 0 when blended and 1 when added, so the two
    // operations are not interchangeable here as they are for the float track.
    int out = -1;
    visibility->getBlendedValue(values, w, 2, &out);
    EXPECT_EQ(out, 0);
    visibility->getAddedValue(values, w, 2, &out);
    EXPECT_EQ(out, 1);
}

TEST_F(OldTracks, TextureTransformWritesOnlyThroughTheApplyByTimeWithAHint)
{
    const auto transform = make<CTextureTransform>("transform");
    CMaterialApplicatorInfo info("textureMatrix", kMatrixId);

    // Blend of two values at weights 1 and 1: the inputs stay, the scales are 1 + s0 + s1.
    std::vector<float> values = {1, 2, 3, 4, 5, 10, 20, 30, 40, 50};
    float w[2] = {1, 1};
    Out out = untouched(5);
    transform->getBlendedValue(values.data(), w, 2, out.data());
    EXPECT_EQ(out, (Out{11, 22, 33, 45, 56}));
    // The output still holds the blend's result. The add starts again from the identity and
    // overwrites it, so the sums do not double.
    transform->getAddedValue(values.data(), w, 2, out.data());
    EXPECT_EQ(out, (Out{11, 22, 33, 45, 56}));
    EXPECT_EQ(values, (std::vector<float>{1, 2, 3, 4, 5, 10, 20, 30, 40, 50}));

    // The get forms do nothing, the hint included.
    out = untouched(5);
    int hint = 5;
    transform->getValue(250, out.data(), true);
    // The stateless counterpart does evaluate keys in its form with a hint, but the old track's
    // form does not forward to it. Code that needs the five components by time has to ask the
    // counterpart, as is done further down.
    transform->getValue(250, out.data(), hint, true);
    transform->getValue(250, out.data(), 0.5f, true);
    transform->getValue(250, out.data(), hint, 0.5f, true);
    transform->getKeyBasedValue(0, 1, 0.5f, out.data());
    transform->getKeyBasedValue(1, out.data());
    EXPECT_TRUE(sameFloats(out, untouched(5)));
    EXPECT_EQ(hint, 5);

    using Call = std::function<void(video::CMaterial*)>;
    const struct {
        const char* name;
        Call call;
        // Whether the material's matrix must change. Of these forms, the apply by time needs both
        // the hint and an info naming the parameter.
        bool written;
    } cases[] = {
        {"apply by time with hint",
         [&](video::CMaterial* m) { transform->applyValue(250, m, &info, hint, true); }, true},
        {"apply by time with hint, no info",
         [&](video::CMaterial* m) { transform->applyValue(250, m, nullptr, hint, true); }, false},
        {"apply by time", [&](video::CMaterial* m) { transform->applyValue(250, m, &info, true); },
         false},
        {"apply weighted by time with hint",
         [&](video::CMaterial* m) { transform->applyValue(250, m, &info, hint, 1.0f, true); },
         false},
        {"apply two keys",
         [&](video::CMaterial* m) { transform->applyKeyBasedValue(0, 1, 0.5f, m, &info); }, false},
        {"apply one key", [&](video::CMaterial* m) { transform->applyKeyBasedValue(0, m, &info); },
         false},
        // These would write into the material's memory.
        {"apply blend with info",
         [&](video::CMaterial* m) { transform->applyBlendedValue(values.data(), w, 2, m, &info); },
         false},
        {"apply add with info",
         [&](video::CMaterial* m) { transform->applyAddedValue(values.data(), w, 2, m, &info); },
         false},
    };
    // The reference comes from the stateless counterpart. At 250, offset U is 0.25 of the way from
    // 0 to 1 and rotation half-way from 0 to 90, giving {0.25, 0.2, 45, 2, 3}.
    Out expected = untouched(5);
    int exHint = 0;
    CTextureTransformEx::s_Instance.getValue(transform->getAnimation(), 250, expected.data(),
                                             exHint, true);
    // Compared exactly below, so the angle must be computed the same way as in the track, with
    // 3.141596 in single precision; pi would change the last bits.
    const Matrix at250 =
        core::buildTextureTransform<float>(expected[2] / 180.0f * 3.141596f, {0.5f, 0.5f},
                                           {expected[0], expected[1]}, {expected[3], expected[4]});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One material per case: a matrix written by an earlier case would make the later cases
        // that expect no write fail.
        const MaterialPtr material = newMaterial();
        // Copied into a string before the call, so that the comparison afterwards does not read
        // the same memory twice. A blend written over the object itself could damage the name.
        const std::string name = material->getName().c_str();
        c.call(material.get());
        EXPECT_EQ(material->getName().c_str(), name) << "the material is whole";
        if (c.written) {
            EXPECT_EQ(matrixOf(material), at250);
        } else {
            // The flag marks a slot that has not been written. A matrix built from a transform
            // does not carry it, even when its elements are those of the identity, so comparing
            // elements alone would miss such a write.
            EXPECT_TRUE(matrixOf(material).getIdentityFlag());
        }
    }
}

TEST_F(OldTracks, AppliesAllocateNothing)
{
    const auto particle = make<CFloat>("particle");
    const auto morph = make<CWeight>("morph");
    const auto direction = make<CVector3d>("direction");
    const auto visibility = make<CVisibility>("visibility");
    const auto node = testsupport::adopt(new CVisibilityRecorder);
    // Room for the three settings recorded below, one from the apply by time and two from the
    // blend, so that the recorder does not grow while allocations are counted.
    node->calls.reserve(8);
    float slot[3] = {0, 0, 0};
    // Six floats make two whole vectors for the direction track; the weight track reads just the
    // first two.
    float values[6] = {1, 2, 3, 4, 5, 6};
    float w[2] = {0.5f, 0.5f};
    int hint = 0;
    // Counts from its construction on, so the tracks and the node must already exist here.
    const testsupport::TalvekAllocScope allocations;
    particle->applyValue(500, slot, nullptr, hint, true);
    morph->applyBlendedValue(values, w, 2, slot);
    direction->applyBlendedValue(values, w, 2, slot, nullptr, 0.5f);
    direction->applyValue(1500, slot, nullptr, true);
    visibility->applyValue(150, node.get(), nullptr, hint, true);
    visibility->applyBlendedValue(values, w, 2, node.get());
    // Checked last, after every apply above has run, so that one allocation in any of them fails
    // the test.
    EXPECT_EQ(allocations.allocationsSince(), 0);
}

}  // namespace
}  // namespace tracktest
