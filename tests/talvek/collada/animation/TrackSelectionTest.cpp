// Which track plays an animation: the stateless track stored when the file loads, the older
// per-animation track, and the animations that get none because their keys, quantisation or
// default values are not all in the file.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/DatabaseTestSupport.h"
#include "talvek/collada/animation_track/CFloatEx.h"
#include "talvek/collada/animation_track/CTextureTransformEx.h"
#include "talvek/collada/animation_track/CVector3dEx.h"
#include "talvek/collada/animation_track/CVisibilityEx.h"
#include "talvek/collada/animation_track/CWeightEx.h"
#include "talvek/collada/animation_track/TrackTypes.h"

namespace dbtest {
namespace {

using namespace talvek::collada::animation_track;
using talvek::collada::CAnimationTrack;
using talvek::collada::IAnimationTrackEx;
using talvek::collada::SAnimation;
namespace layout = databuild::layout::bdae;

// One animation to be built. animation() turns it into a record. Channels and samplers are counted
// apart, so that a case can have a channel with no sampler behind it. An empty quantisation or
// defaults is handed on as absent, which is not the same as a default block of zero bytes.
struct STrackSpec {
    std::uint32_t type = 1;
    bdae::Values output;
    std::optional<bdae::AnimationQuantisation> quantisation;
    std::optional<bdae::AnimationDefaults> defaults;
    int channels = 1;
    int samplers = 1;
    int keys = 2;
};

// Fills components * keys values that repeat 0 to 4: three components and two keys give 0, 1, 2,
// 3, 4, 0. The numbers are small enough for the one-byte types. The tests compare which track is
// chosen, not the values it would play.
bdae::Values values(std::uint32_t type, std::uint32_t components, int keys)
{
    bdae::Values v;
    v.type = type;
    v.components = components;
    for (std::uint32_t i = 0; i < components * std::uint32_t(keys); ++i)
        v.values.push_back(i % 5);
    return v;
}

// The encoding number is passed through unchecked, so that the refusal cases can ask for 3 and
// 255. Both float lists get the same length, four unless told otherwise, whatever the component
// count of the output.
bdae::AnimationQuantisation quantisation(std::uint32_t encoding, std::size_t components = 4)
{
    return {encoding, std::vector<float>(components, 0.5f), std::vector<float>(components, 1.0f)};
}

// The byte count is the part the cases vary most: 12 for a single component of a vector, 4 for a
// colour, 20 for a texture transform, 0 for a default block without a value. Mask and count matter
// to the one-byte colour cases.
bdae::AnimationDefaults defaults(std::size_t bytes, std::uint32_t mask = 0, std::int32_t count = 3)
{
    // The aggregate takes mask and count first, unlike this function's own parameters, which start
    // with the byte count.
    return {mask, count, std::vector<std::uint8_t>(bytes, 7)};
}

// Source 0 the key times (ms), then one output per sampler; channel j on sampler j.
bdae::Animation animation(const std::string& id, const STrackSpec& spec)
{
    bdae::Animation a;
    a.id = id;
    bdae::Values times;
    times.type = layout::S32;
    // Two keys lie at 0 and 100. With spec.keys at 0 the source stays in the record but is empty,
    // while the output keeps its own length.
    for (int k = 0; k < spec.keys; ++k)
        times.values.push_back(k * 100);
    a.sources = {times};
    // With no samplers the loop adds nothing, and the record holds only its key times.
    for (int s = 0; s < spec.samplers; ++s) {
        a.sources.push_back(spec.output);
        bdae::AnimationSampler sampler;
        sampler.input = 0;
        // Source 0 is taken by the times, so sampler 0 reads source 1, sampler 1 source 2, and so
        // on.
        sampler.output = s + 1;
        a.samplers.push_back(sampler);
    }
    // A channel does not name its sampler here; the two are paired by position alone. Five
    // channels over one sampler therefore leave channels 1 to 4 without one.
    for (int c = 0; c < spec.channels; ++c)
        a.channels.push_back({"N", spec.type, 0, spec.type >= 62 ? "Diffuse" : ""});
    a.defaults = spec.defaults;
    a.quantisation = spec.quantisation;
    return a;
}

// A plain float output of two keys, which matches the default of STrackSpec::keys. A caller that
// changes only keys leaves the output as it is.
STrackSpec floats(std::uint32_t type, std::uint32_t components)
{
    STrackSpec spec;
    spec.type = type;
    spec.output = values(layout::Float, components, 2);
    return spec;
}

// Starts from floats() and then replaces the output, so that the stored type agrees with the
// encoding: 0 is s8, 1 is s16, and anything else stays float.
STrackSpec quantised(std::uint32_t type, std::uint32_t components, std::uint32_t encoding)
{
    STrackSpec spec = floats(type, components);
    spec.output = values(encoding == 0   ? layout::S8
                         : encoding == 1 ? layout::S16
                                         : layout::Float,
                         components, 2);
    spec.quantisation = quantisation(encoding);
    return spec;
}

// Changes a copy, so a spec can be adjusted inside a table initialiser. Callers have to write
// with<STrackSpec>, because Spec cannot be deduced from a lambda passed for a std::function
// parameter.
template <class Spec> Spec with(Spec spec, const std::function<void(Spec&)>& change)
{
    change(spec);
    return spec;
}

// Converts the singleton to the base pointer the tables hold. The tests compare addresses, so they
// depend on getInstance() returning the same object on every call.
template <class T> const IAnimationTrackEx* instance()
{
    return &T::getInstance();
}

// What constructAnimation() must give: SAME is an older track around the instance of the case,
// NONE is a null pointer.
enum class EOld { SAME, NONE };

// The name is also the animation's id. A case with a null track must say NONE, since the checks
// for SAME read the value size through the track pointer.
struct SChoiceCase {
    const char* name;
    STrackSpec spec;
    const IAnimationTrackEx* track;
    EOld old = EOld::SAME;
};

// Loads a whole table of cases as one document, so that a case's index is also its animation's
// index.
class TrackSelection : public KitTest {
protected:
    // The document of the cases, loaded; animation i is case i.
    template <class Case> CColladaDatabase loaded(const std::vector<Case>& cases)
    {
        // Any case type with a name and a spec will do, which lets the choice and the refusal
        // tables share this function.
        bdae::Document document;
        for (const Case& c : cases)
            document.animations.push_back(animation(c.name, c.spec));
        return database("tracks.bdae", document);
    }
};

// For each row, the choice made from the record alone, the one stored at load and the one inside
// the older track must be the same object.
TEST_F(TrackSelection, ChannelTypeEncodingAndLayoutChooseOneInstance)
{
    const bdae::AnimationDefaults vector = defaults(12);
    // One value a key for a type that drives a single component. The 12-byte default goes with it
    // because such an animation is refused without a default value, as the refusal test shows.
    auto component = [&](std::uint32_t type, std::uint32_t encoding) {
        return with<STrackSpec>(quantised(type, 1, encoding),
                                [&](STrackSpec& s) { s.defaults = vector; });
    };
    // Type 62 over bytes instead of floats. Three or four components need no defaults; with one
    // component, the mask in the defaults decides which colour track fits.
    auto colour = [](std::uint32_t components, std::optional<bdae::AnimationDefaults> d) {
        STrackSpec spec;
        spec.type = 62;
        spec.output = values(layout::U8, components, 2);
        spec.defaults = d;
        return spec;
    };
    // Encoding 2 and no quantisation both lead to the float instance. Types 6 to 9 share one angle
    // template, but only 9 also has an older track. For type 62 the component count picks the
    // float template, up to 4. For one-byte colours a single mask bit picks the component: mask 4
    // is bit 2, hence CMaterialColorEx<4, 2>. Mask 15 takes the whole colour, and masks 0, 3 and
    // 16 fit no track.
    const std::vector<SChoiceCase> cases = {
        {"position float", floats(1, 3), instance<CSceneNodePositionEx<float>>()},
        {"position encoding 2", quantised(1, 3, 2), instance<CSceneNodePositionEx<float>>()},
        {"position s8", quantised(1, 3, 0), instance<CSceneNodePositionEx<char>>()},
        {"position s16", quantised(1, 3, 1), instance<CSceneNodePositionEx<short>>()},
        {"position x s8", component(2, 0), instance<CSceneNodePositionXEx<char>>()},
        {"position y s16", component(3, 1), instance<CSceneNodePositionYEx<short>>()},
        {"position z float", component(4, 2), instance<CSceneNodePositionZEx<float>>()},
        {"rotation s16", quantised(5, 4, 1), instance<CSceneNodeQuaternionEx<short>>()},
        {"angle 6", component(6, 2), instance<CSceneNodeQuaternionAngleEx<float>>(), EOld::NONE},
        {"angle 7 s8", component(7, 0), instance<CSceneNodeQuaternionAngleEx<char>>(), EOld::NONE},
        {"angle 8", component(8, 1), instance<CSceneNodeQuaternionAngleEx<short>>(), EOld::NONE},
        {"angle 9", component(9, 1), instance<CSceneNodeQuaternionAngleEx<short>>()},
        {"scale s8", quantised(10, 3, 0), instance<CSceneNodeScaleEx<char>>()},
        {"scale x", component(11, 2), instance<CSceneNodeScaleXEx<float>>()},
        {"scale y s16", component(12, 1), instance<CSceneNodeScaleYEx<short>>()},
        {"scale z s8", component(13, 0), instance<CSceneNodeScaleZEx<char>>()},
        {"morph weight", floats(14, 1), &CWeightEx::s_Instance},
        {"light colour",
         with<STrackSpec>(floats(16, 3),
                          [](STrackSpec& s) {
                              s.output = values(layout::U8, 3, 2);
                              // The encoding says s16 but the output is bytes, and the unsigned
                              // char instance is still expected: for this type the encoding does
                              // not decide.
                              s.quantisation = quantisation(1);
                          }),
         instance<CLightColorEx<unsigned char>>()},
        {"visibility", floats(20, 1), &CVisibilityEx::s_Instance},
        {"particle float 28", floats(28, 1), &CFloatEx::s_Instance},
        {"particle float 46", floats(46, 1), &CFloatEx::s_Instance},
        {"particle vector 33", floats(33, 3), &CVector3dEx::s_Instance},
        {"particle vector 39", floats(39, 3), &CVector3dEx::s_Instance},
        {"material float", floats(62, 1), instance<CMaterialFloatEx<1>>()},
        {"material float2", floats(62, 2), instance<CMaterialFloatEx<2>>()},
        {"material float3", floats(62, 3), instance<CMaterialFloatEx<3>>()},
        {"material float4", floats(62, 4), instance<CMaterialFloatEx<4>>()},
        {"material float5", floats(62, 5), nullptr, EOld::NONE},
        {"material rgb", colour(3, std::nullopt), instance<CMaterialColorEx<3>>()},
        {"material rgba", colour(4, std::nullopt), instance<CMaterialColorEx<4>>()},
        {"material red", colour(1, defaults(4, 1, 2)), instance<CMaterialColorEx<4, 0>>()},
        {"material green", colour(1, defaults(4, 2, 2)), instance<CMaterialColorEx<4, 1>>()},
        {"material blue", colour(1, defaults(4, 4, 2)), instance<CMaterialColorEx<4, 2>>()},
        {"material alpha", colour(1, defaults(4, 8, 2)), instance<CMaterialColorEx<4, 3>>()},
        {"material mask 15",
         with<STrackSpec>(colour(1, defaults(4, 15, 2)),
                          [](STrackSpec& s) {
                              // Read as four bytes a key.
                              s.output = values(layout::U8, 4, 2);
                              // Set after the values are made, so the source holds eight bytes for
                              // two keys yet declares one component. With four declared, this
                              // would repeat the rgba case and not test the mask.
                              s.output.components = 1;
                          }),
         instance<CMaterialColorEx<4>>()},
        {"material mask 3", colour(1, defaults(4, 3, 2)), nullptr, EOld::NONE},
        {"material mask 0", colour(1, defaults(4, 0, 2)), nullptr, EOld::NONE},
        {"material mask 16", colour(1, defaults(4, 16, 2)), nullptr, EOld::NONE},
        {"material count 1", colour(1, defaults(4, 1, 1)), nullptr, EOld::NONE},
        {"material one byte, no defaults", colour(1, std::nullopt), nullptr, EOld::NONE},
        {"material two bytes", colour(2, std::nullopt), nullptr, EOld::NONE},
        {"material s16",
         with<STrackSpec>(floats(62, 3),
                          [](STrackSpec& s) { s.output = values(layout::S16, 3, 2); }),
         nullptr, EOld::NONE},
        {"texture offset u",
         with<STrackSpec>(floats(63, 1), [](STrackSpec& s) { s.defaults = defaults(20); }),
         &CTextureTransformEx::s_Instance},
        {"texture, five channels",
         with<STrackSpec>(floats(65, 1),
                          [](STrackSpec& s) {
                              s.defaults = defaults(20);
                              // Both counts rise together so that every channel has its sampler.
                              // Raising only the channels is one of the refusal cases.
                              s.channels = s.samplers = 5;
                          }),
         &CTextureTransformEx::s_Instance},
        {"type 0", floats(0, 3), nullptr, EOld::NONE},
        {"no channel", with<STrackSpec>(floats(1, 3), [](STrackSpec& s) { s.channels = 0; }),
         nullptr, EOld::NONE},
        {"image file list outside a list", floats(15, 1), nullptr, EOld::NONE},
        {"type 17", floats(17, 3), nullptr, EOld::NONE},
        {"material 26", floats(26, 3), nullptr, EOld::NONE},
        {"type 47", floats(47, 1), nullptr, EOld::NONE},
        {"type 61", floats(61, 1), nullptr, EOld::NONE},
        {"type 68", floats(68, 1), nullptr, EOld::NONE},
    };
    const CColladaDatabase database = loaded(cases);
    ASSERT_TRUE(database.hasData());
    // A type or layout that no track fits is passed over silently, unlike an animation whose data
    // falls short, which is logged.
    EXPECT_TRUE(log.texts().empty()) << testing::PrintToString(log.texts());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SChoiceCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const SAnimation* record = database.getAnimation(int(i));
        ASSERT_NE(record, nullptr);
        // Needs only the record, not the database, so it works the choice out without the stored
        // slot.
        EXPECT_EQ(CColladaDatabase::getAnimationTrackEx(record), c.track);
        // The load stored the same choice.
        EXPECT_EQ(database.getTrack(record), c.track);
        CAnimationTrack* old = database.constructAnimation(record);
        if (c.old == EOld::NONE) {
            EXPECT_EQ(old, nullptr);
            // There is nothing to drop, and c.track is null in most of these rows. The angle types
            // 6 to 8 do have a track and still get no older one.
            continue;
        }
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(old->getAnimationTrackEx(), c.track);
        // The older track refers to the record itself, not to a copy of it.
        EXPECT_EQ(&old->getAnimation(), record);
        EXPECT_EQ(old->getValueSize(), c.track->getValueSize());
        // One reference, the caller's.
        EXPECT_TRUE(old->drop());
    }
}

// A file may lay a record over part of another (an image list's animation inside a library
// animation): only a record's own address has a track slot.
TEST_F(TrackSelection, OnlyARecordsOwnAddressHasATrack)
{
    const std::vector<SChoiceCase> cases = {
        {"first", floats(1, 3), instance<CSceneNodePositionEx<float>>()},
        {"second", floats(20, 1), &CVisibilityEx::s_Instance},
    };
    const CColladaDatabase database = loaded(cases);
    ASSERT_TRUE(database.hasData());
    const auto* bytes = reinterpret_cast<const unsigned char*>(database.getAnimation(0));
    // Shows that the lookup does find the second record by its true address, so the nulls below
    // come from the offsets.
    EXPECT_EQ(database.getTrack(database.getAnimation(1)), &CVisibilityEx::s_Instance);
    // Offsets 4 and sizeof - 1 fall inside the first record, the latter on its last byte. Offset
    // sizeof + 4 lies inside the second when the two records are back to back.
    for (std::size_t offset : {std::size_t{4}, sizeof(SAnimation) + 4, sizeof(SAnimation) - 1})
        EXPECT_EQ(database.getTrack(reinterpret_cast<const SAnimation*>(bytes + offset)), nullptr)
            << offset;
}

// Index 1 and id "second" must reach the same record. Lookups that find nothing give null and log
// nothing.
TEST_F(TrackSelection, OldTracksByIndexAndById)
{
    const std::vector<SChoiceCase> cases = {
        {"first", floats(1, 3), instance<CSceneNodePositionEx<float>>()},
        {"second", floats(20, 1), &CVisibilityEx::s_Instance},
    };
    const CColladaDatabase database = loaded(cases);
    ASSERT_TRUE(database.hasData());
    // Both tracks exist before the loop body first runs, and each carries a reference of its own,
    // so each is dropped.
    for (CAnimationTrack* track :
         {database.constructAnimation(1), database.constructAnimation("second")}) {
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->getAnimationTrackEx(), &CVisibilityEx::s_Instance);
        track->drop();
    }
    // With two animations loaded, 2 is the first index past the end.
    EXPECT_EQ(database.constructAnimation(2), nullptr);
    EXPECT_EQ(database.constructAnimation(-1), nullptr);
    EXPECT_EQ(database.constructAnimation("third"), nullptr);
    // The cast selects the overload that takes a record, not the one that takes an id.
    EXPECT_EQ(database.constructAnimation(static_cast<const SAnimation*>(nullptr)), nullptr);
    EXPECT_EQ(CColladaDatabase::getAnimationTrackEx(nullptr), nullptr);
    EXPECT_TRUE(log.texts().empty());
}

// The text in why is the middle of the logged message and must match it word for word. There is no
// track field, since every case expects null.
struct SRefusalCase {
    const char* name;
    STrackSpec spec;
    const char* why;
};

// The channel types here do have tracks; it is the data behind them that falls short. Each refusal
// is logged at load and again whenever the choice is worked out anew.
TEST_F(TrackSelection, AnimationsWhoseKeysAreNotAllThereGetNoTrack)
{
    // Each row spoils one thing and keeps the rest valid, so that the message can have only one
    // cause. In "short output", two keys of three components need six values and the source holds
    // three.
    const std::vector<SRefusalCase> cases = {
        {"no keys", with<STrackSpec>(floats(1, 3), [](STrackSpec& s) { s.keys = 0; }),
         "has no keys"},
        {"short output",
         with<STrackSpec>(floats(1, 3),
                          [](STrackSpec& s) { s.output = values(layout::Float, 3, 1); }),
         "holds fewer key values than its keys need"},
        {"encoding 3",
         with<STrackSpec>(floats(1, 3), [](STrackSpec& s) { s.quantisation = quantisation(3); }),
         "has a key encoding that is none of s8, s16 and float"},
        {"encoding 255",
         with<STrackSpec>(floats(10, 3), [](STrackSpec& s) { s.quantisation = quantisation(255); }),
         "has a key encoding that is none of s8, s16 and float"},
        {"component without defaults", floats(3, 1), "has no default value of its layout"},
        {"component, defaults without value",
         with<STrackSpec>(floats(12, 1), [](STrackSpec& s) { s.defaults = defaults(0); }),
         "has no default value of its layout"},
        {"angle without defaults", floats(9, 1), "has no default value of its layout"},
        {"texture transform without defaults", floats(66, 1), "has no default value of its layout"},
        {"one-byte colour, defaults without value",
         with<STrackSpec>(floats(62, 1),
                          [](STrackSpec& s) {
                              s.output = values(layout::U8, 1, 2);
                              // Mask 4 and count 2 would pick the blue component, as in the choice
                              // table, but there are no bytes to take the other components from.
                              s.defaults = defaults(0, 4, 2);
                          }),
         "has no default value of its layout"},
        {"mask 15 over one byte a key",
         with<STrackSpec>(floats(62, 1),
                          [](STrackSpec& s) {
                              s.output = values(layout::U8, 1, 2);
                              // Mask 15 reads four bytes a key, so two keys need eight and the
                              // source holds two.
                              s.defaults = defaults(4, 15, 2);
                          }),
         "holds fewer key values than its keys need"},
        {"five channels over one sampler",
         with<STrackSpec>(floats(63, 1),
                          [](STrackSpec& s) {
                              // Gives the transform its default value, so that the channels
                              // without samplers are what gets it refused.
                              s.defaults = defaults(20);
                              s.channels = 5;
                          }),
         "has a channel without its sampler, input or output"},
        {"no sampler", with<STrackSpec>(floats(1, 3), [](STrackSpec& s) { s.samplers = 0; }),
         "has no sampler"},
    };
    const CColladaDatabase database = loaded(cases);
    // Refusing animations does not fail the load; the records stay reachable.
    ASSERT_TRUE(database.hasData());
    // The load refused each once.
    std::vector<std::string> expected;
    for (const SRefusalCase& c : cases)
        expected.push_back(std::string("CColladaDatabase: animation \"") + c.name + "\" " + c.why +
                           "; it does not play");
    // Compares the whole list, so an extra message, a repeated one or a different order fails as
    // well.
    EXPECT_EQ(log.texts(), expected);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const SAnimation* record = database.getAnimation(int(i));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(database.getTrack(record), nullptr);
        // Drops the load's messages and those of earlier rows, so that the check below counts only
        // the two calls that follow.
        log.clear();
        EXPECT_EQ(CColladaDatabase::getAnimationTrackEx(record), nullptr);
        EXPECT_EQ(database.constructAnimation(record), nullptr);
        // One message from getAnimationTrackEx() and one from constructAnimation(), both worded as
        // at load.
        EXPECT_EQ(log.texts(), std::vector<std::string>(2, expected[i]));
    }
}

// Counts the file cannot back: the key times or values would reach past the data they start in.
TEST_F(TrackSelection, CountsPastTheFileGetNoTrack)
{
    // The document itself is sound; the hooks then overwrite single words of the built file,
    // addressed by record and byte offset.
    bdae::Document document;
    document.animations = {animation("times", floats(1, 3)), animation("values", floats(1, 3))};
    bdae::Hooks hooks;
    // Both sources' key counts, so that the values still cover the keys by count.
    hooks.words[{"animations[0].sources[0]", 8}] = 1u << 28;
    // If only the times claimed more keys, the animation would be refused for too few values
    // before showing anything about the times. At four bytes each, 2^28 times would take 1 GiB.
    hooks.words[{"animations[0].sources[1]", 8}] = 1u << 28;
    // Float key times, which the search does not read: only the values are checked.
    hooks.words[{"animations[1].sources[0]", 0}] = layout::Float;
    hooks.words[{"animations[1].sources[0]", 8}] = 1u << 28;
    hooks.words[{"animations[1].sources[1]", 8}] = 1u << 28;
    // The this-> is needed: the new variable already hides the fixture's function of the same name
    // inside its own initialiser.
    const CColladaDatabase database = this->database("counts.bdae", document, hooks);
    ASSERT_TRUE(database.hasData());
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "CColladaDatabase: animation \"times\" has key times outside the file; it does "
                  "not play",
                  "CColladaDatabase: animation \"values\" holds fewer key values than its keys "
                  "need; it does not play"}));
    // The refusal must also leave the stored slot empty, not just log a message.
    EXPECT_EQ(database.getTrack(database.getAnimation(0)), nullptr);
    EXPECT_EQ(database.getTrack(database.getAnimation(1)), nullptr);
}

}  // namespace
}  // namespace dbtest
