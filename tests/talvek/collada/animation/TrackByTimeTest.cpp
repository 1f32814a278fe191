// Tracks asked by time: which key the search gives to the key-based forms, with and without a
// hint, and the hint written back.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/DatabaseTestSupport.h"
#include "talvek/collada/animation_track/CFloatEx.h"

namespace dbtest {
namespace {

using talvek::collada::CAnimationTrack;
using talvek::collada::SAnimation;
using talvek::collada::animation_track::CFloatEx;
namespace layout = databuild::layout::bdae;

// A particle float of keys 10, 20, 40 at `times` (type code `timeType`), linear or step.
bdae::Animation floatAnimation(std::uint32_t timeType, std::vector<double> times, bool linear)
{
    // Times and values are paired by position, so with times 0, 1000, 2000 the value 20 belongs to
    // key 1 at time 1000. Channel type 28 is what makes the record play through CFloatEx, which
    // loaded() checks.
    bdae::Animation a;
    a.id = "float";
    bdae::Values input;
    input.type = timeType;
    input.values = std::move(times);
    bdae::Values output;
    output.values = {10, 20, 40};
    a.sources = {input, output};
    bdae::AnimationSampler sampler;
    sampler.interpolation = linear ? 1 : 0;
    a.samplers = {sampler};
    a.channels = {{"P", 28, 0, ""}};
    return a;
}

class TrackByTime : public KitTest {
protected:
    // Loads a document holding just this animation and checks that the track stored for it is
    // CFloatEx's shared instance. The tests call that instance directly, so without the check they
    // could be asking a track the animation does not use.
    const SAnimation& loaded(const bdae::Animation& animation)
    {
        bdae::Document document;
        document.animations = {animation};
        // The number of databases so far goes into the name, so a test that loads twice gets
        // float0.bdae and float1.bdae.
        m_databases.push_back(
            database("float" + std::to_string(m_databases.size()) + ".bdae", document));
        const SAnimation* record = m_databases.back().getAnimation(0);
        EXPECT_NE(record, nullptr);
        EXPECT_EQ(m_databases.back().getTrack(record), &CFloatEx::s_Instance);
        return *record;
    }

    // Holds the database handles until the test ends, because the records loaded() returns are
    // read after it has returned.
    std::vector<CColladaDatabase> m_databases;
};

// Time 1750 is three quarters of the way from 20 to 40, giving 35, and 250 a quarter of the way
// from 10 to 20, giving 12.5. The hint afterwards is the last key not later than the time, or 0
// before the first key: 1500 gives 1 and INT_MAX gives 2.
TEST_F(TrackByTime, KeysAndHints)
{
    const struct {
        const char* name;
        bool linear;
        int time;
        int hint;  // INT_MIN: asked without a hint
        bool interpolate;
        float value;
        int hintAfter;
    } cases[] = {
        {"between, interpolated", true, 500, INT_MIN, true, 15.0f, 0},
        {"between, held", true, 500, INT_MIN, false, 10.0f, 0},
        {"between, hinted", true, 1500, 0, true, 30.0f, 1},
        {"between, hinted, held", true, 1500, 0, false, 20.0f, 1},
        // Exactly on the key after the hint: that key, in every mode.
        {"on the next key, held", true, 1000, 0, false, 20.0f, 1},
        {"on the next key, step", false, 1000, 0, true, 20.0f, 1},
        {"on the next key", true, 1000, 0, true, 20.0f, 1},
        {"two keys on, step", false, 2000, 0, true, 40.0f, 2},
        {"before the hint", true, 250, 2, true, 12.5f, 0},
        {"hint far below", true, 1750, INT_MIN + 1, true, 35.0f, 1},
        {"hint past the keys", true, 100, INT_MAX, true, 11.0f, 0},
        {"before the first key", true, -1, 1, true, 10.0f, 0},
        {"long after", true, INT_MAX, 0, true, 40.0f, 2},
        {"long before", true, INT_MIN, 2, false, 10.0f, 0},
    };
    const SAnimation& animation = loaded(floatAnimation(layout::S32, {0, 1000, 2000}, true));
    const SAnimation& step = loaded(floatAnimation(layout::S32, {0, 1000, 2000}, false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SAnimation& a = c.linear ? animation : step;
        // No row expects -1, so an output left unwritten fails.
        float value = -1.0f;
        // INT_MIN is taken as the mark for no hint, which is why the row with a hint far below the
        // keys uses INT_MIN + 1. On this branch hintAfter is not compared.
        if (c.hint == INT_MIN) {
            CFloatEx::s_Instance.getValue(a, c.time, &value, c.interpolate);
        } else {
            // The call writes the key it found back through this argument, so it gets a copy of
            // the constant row's hint.
            int hint = c.hint;
            CFloatEx::s_Instance.getValue(a, c.time, &value, hint, c.interpolate);
            EXPECT_EQ(hint, c.hintAfter);
        }
        EXPECT_EQ(value, c.value);
    }
    // Times and hints far outside the keys are ordinary input and must not leave a message in the
    // log.
    EXPECT_TRUE(log.texts().empty()) << testing::PrintToString(log.texts());
}

// Key times in no key encoding (floats): every form uses key 0 and leaves hint 0.
TEST_F(TrackByTime, OtherTimeEncodingsUseKeyZero)
{
    const SAnimation& animation = loaded(floatAnimation(layout::Float, {0, 1000, 2000}, true));
    for (int time : {INT_MIN, -1, 0, 1500, INT_MAX}) {
        SCOPED_TRACE(time);
        float value = -1.0f;
        // Starts away from 0 so that a track leaving the hint alone would be noticed.
        int hint = 2;
        CFloatEx::s_Instance.getValue(animation, time, &value, hint, true);
        EXPECT_EQ(value, 10.0f);
        EXPECT_EQ(hint, 0);
        value = -1.0f;
        CFloatEx::s_Instance.getValue(animation, time, &value, true);
        EXPECT_EQ(value, 10.0f);
    }
}

// The per-animation track steps the same way through its held animation.
TEST_F(TrackByTime, OlderInterfaceFollowsTheSameKeys)
{
    const SAnimation& animation = loaded(floatAnimation(layout::S32, {0, 1000, 2000}, true));
    CAnimationTrack* track = m_databases.back().constructAnimation(&animation);
    ASSERT_NE(track, nullptr);
    float value = -1.0f;
    // One hint runs through the hinted calls, as for a caller stepping through time: it goes from
    // 0 to 1 at time 1000, and the jump back to 500 returns it to 0.
    int hint = 0;
    track->getValue(1000, &value, hint, false);
    EXPECT_EQ(value, 20.0f);
    EXPECT_EQ(hint, 1);
    track->getValue(1500, &value, hint, true);
    EXPECT_EQ(value, 30.0f);
    // The plain slot takes the value.
    float slot = 0.0f;
    track->applyValue(500, &slot, nullptr, hint, true);
    EXPECT_EQ(slot, 15.0f);
    EXPECT_EQ(hint, 0);
    // The track was constructed with a reference for the caller, and no intrusive_ptr holds it
    // here, so that reference is given back by hand.
    track->drop();
}

}  // namespace
}  // namespace dbtest
