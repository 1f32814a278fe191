// The texture-transform track: each channel of an animation keys one of the five components on
// its own sampler over the animation's defaults (a channel without its sampler, or of another
// type, adds nothing); the relative form; that only the by-time forms with a hint evaluate keys;
// blend and add from the identity, leaving their inputs; and the texture matrix it writes into a
// material's parameter, checked against the points a rotation about (0.5, 0.5), a scale and an
// offset must map, and against the degree constant 3.141596 (not pi).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "NamedTrackTestSupport.h"
#include "talvek/collada/animation_track/CTextureTransformEx.h"

namespace tracktest {
namespace {

using collada::animation_track::CTextureTransformEx;
using Value = std::vector<float>;  // offset U, offset V, rotation in degrees, scale U, scale V

const CTextureTransformEx& transforms = CTextureTransformEx::s_Instance;

// The degree constant of the content, by its bits.
float degreeConstant()
{
    const std::uint32_t bits = 0x40490FE9u;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bdae::Animation transformAnimation(const std::string& id, std::vector<std::uint32_t> types,
                                   std::vector<float> defaults)
{
    bdae::Animation a;
    a.id = id;
    for (std::uint32_t type : types)
        a.channels.push_back({"material", type, 0, "textureMatrix"});
    if (!defaults.empty())
        a.defaults = bdae::AnimationDefaults{31, 5, floatBytes(defaults)};
    return a;
}

bdae::Document transformDocument()
{
    bdae::Document d;
    // Offset U on sampler 0, rotation on sampler 1, with keys at other times.
    bdae::Animation twoChannels =
        transformAnimation("two channels", {63, 65}, {0.1f, 0.2f, 0.3f, 2, 3});
    addSampler(twoChannels, {0, 1000}, 1, {0, 1});
    addSampler(twoChannels, {0, 500, 2000}, 1, {0, 90, 180});
    // Five channels and one sampler: only the first channel has keys.
    bdae::Animation five = transformAnimation("five", {63, 64, 65, 66, 67}, {0, 0, 0, 1, 1});
    addSampler(five, {0, 1000}, 1, {0.5, 1.5});
    // A channel of another type between two texture channels.
    bdae::Animation mixed = transformAnimation("mixed", {64, 20, 67}, {0, 0, 0, 1, 1});
    addSampler(mixed, {0}, 1, {4});
    addSampler(mixed, {0}, 1, {5});
    addSampler(mixed, {0}, 1, {7});
    bdae::Animation bare = transformAnimation("no defaults", {63}, {});
    addSampler(bare, {0, 1000}, 1, {0, 1});
    bdae::Animation noValue = transformAnimation("defaults without value", {63}, {});
    noValue.defaults = bdae::AnimationDefaults{31, 5, {}};
    addSampler(noValue, {0, 1000}, 1, {0, 1});
    d.animations = {twoChannels, five, mixed, bare, noValue};
    return d;
}

class TextureTransforms : public TrackTest {
protected:
    const SAnimation& animation(const char* id) const { return animationOf(database, id); }

    CColladaDatabase database = load("transforms.bdae", transformDocument());
};

// (u, v) through the matrix as the row vector (u, v, 1).
core::vector2d<float> mapped(const Matrix& m, float u, float v)
{
    return {u * m[0] + v * m[4] + m[8], u * m[1] + v * m[5] + m[9]};
}

TEST_F(TextureTransforms, TheMatrixRotatesAboutTheCentreThenScalesThenOffsets)
{
    const float kPi = degreeConstant();
    const struct {
        const char* name;
        Value value;
        // Points (u, v) and where they must go.
        std::vector<std::array<float, 4>> points;
    } cases[] = {
        {"identity", {0, 0, 0, 1, 1}, {{0, 0, 0, 0}, {1, 0, 1, 0}, {0.3f, 0.7f, 0.3f, 0.7f}}},
        {"rotation 90",
         {0, 0, 90, 1, 1},
         {{0.5f, 0.5f, 0.5f, 0.5f}, {1, 0.5f, 0.5f, 1}, {0, 0, 1, 0}}},
        {"rotation 180, scale U 2",
         {0, 0, 180, 2, 1},
         {{0, 0, 2, 1}, {1, 1, 0, 0}, {0.5f, 0.5f, 1, 0.5f}}},
        {"rotation 90, scale and offset",
         {0.1f, 0.2f, 90, 2, 3},
         {{0, 0, 2.1f, 0.2f}, {1, 1, 0.1f, 3.2f}, {0.5f, 0.5f, 1.1f, 1.7f}}},
        {"rotation 180, scale and offset",
         {0.1f, 0.2f, 180, 2, 3},
         {{0, 0, 2.1f, 3.2f}, {1, 1, 0.1f, 0.2f}, {0.5f, 0.5f, 1.1f, 1.7f}}},
        {"offset and scale", {0.25f, -0.5f, 0, 2, 3}, {{0, 0, 0.25f, -0.5f}, {1, 1, 2.25f, 2.5f}}},
        {"rotation -90 with offset",
         {1, 0, -90, 1, 1},
         {{0.5f, 0.5f, 1.5f, 0.5f}, {1, 0.5f, 1.5f, 0}}},
    };
    const auto material = newMaterial();
    CMaterialApplicatorInfo info("textureMatrix", kMatrixId);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value value = c.value;
        transforms.applyValue(value.data(), material.get(), &info);
        const Matrix m = matrixOf(material);
        // The third column and the last row are those of an affine 2D transform; the z row
        // is untouched.
        EXPECT_EQ(m[2], 0.0f);
        EXPECT_EQ(m[3], 0.0f);
        EXPECT_EQ(m[6], 0.0f);
        EXPECT_EQ(m[7], 0.0f);
        EXPECT_EQ(m[10], 1.0f);
        EXPECT_EQ(m[11], 0.0f);
        EXPECT_EQ(m[12], 0.0f);
        EXPECT_EQ(m[13], 0.0f);
        EXPECT_EQ(m[14], 0.0f);
        EXPECT_EQ(m[15], 1.0f);
        for (const auto& p : c.points) {
            const core::vector2d<float> to = mapped(m, p[0], p[1]);
            EXPECT_NEAR(to.X, p[2], 1e-5f) << p[0] << ", " << p[1];
            EXPECT_NEAR(to.Y, p[3], 1e-5f) << p[0] << ", " << p[1];
        }
        // The angle is degrees / 180 x 3.141596 in single precision.
        const float angle = c.value[2] / 180.0f * kPi;
        EXPECT_EQ(m[0], c.value[3] * std::cos(angle));
        EXPECT_EQ(m[1], c.value[4] * std::sin(angle));
    }
    // 3.141596 rather than pi shows in the last bits: a turn of 180 leaves sin(angle) = -3.3e-6,
    // where pi's would be -8.7e-8.
    Value half = {0, 0, 180, 1, 1};
    transforms.applyValue(half.data(), material.get(), &info);
    EXPECT_EQ(matrixOf(material)[1], std::sin(kPi));
    EXPECT_NE(matrixOf(material)[1], std::sin(static_cast<float>(M_PI)));
}

TEST_F(TextureTransforms, TheIdentityTransformIsTheIdentityMatrixWithoutItsFlag)
{
    const Matrix m = core::buildTextureTransform<float>(0.0f, {0.5f, 0.5f}, {0, 0}, {1, 1});
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_FALSE(m.getIdentityFlag());
    EXPECT_EQ(m, Matrix());
}

TEST_F(TextureTransforms, EachChannelKeysItsComponentOnItsOwnSamplerOverTheDefaults)
{
    const float t750 = 250.0f / 1500.0f;
    const struct {
        const char* animation;
        int time;
        bool interpolate;
        Value value;
    } cases[] = {
        // Offset U between its keys at 0 and 1000, rotation between 0 and 500; offset V and the
        // scales from the defaults.
        {"two channels", 250, true, {0.25f, 0.2f, 45, 2, 3}},
        {"two channels", 250, false, {0, 0.2f, 0, 2, 3}},
        // Each channel decides by its own search: rotation is on its key at 500.
        {"two channels", 500, true, {0.5f, 0.2f, 90, 2, 3}},
        {"two channels", 750, true, {0.75f, 0.2f, 90 + t750 * (180 - 90), 2, 3}},
        {"two channels", 1000, true, {1, 0.2f, 90 + 0.33333334f * 90, 2, 3}},
        {"two channels", 3000, true, {1, 0.2f, 180, 2, 3}},
        {"two channels", INT_MAX, true, {1, 0.2f, 180, 2, 3}},
        {"two channels", INT_MIN, true, {0, 0.2f, 0, 2, 3}},
        {"two channels", -1, true, {0, 0.2f, 0, 2, 3}},
        // Channels without a sampler add nothing.
        {"five", 500, true, {1, 0, 0, 1, 1}},
        {"five", INT_MAX, false, {1.5f, 0, 0, 1, 1}},
        // A channel of another type stores nothing.
        {"mixed", 0, true, {0, 4, 0, 1, 7}},
        // Without a defaults value of five floats nothing is written.
        {"no defaults", 500, true, untouched(5)},
        {"defaults without value", 500, true, untouched(5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.animation) + " at " + std::to_string(c.time) +
                     (c.interpolate ? "" : ", stepped"));
        const SAnimation& a = animation(c.animation);
        Value out = untouched(5);
        int hint = 7;
        transforms.getValue(a, c.time, out.data(), hint, c.interpolate);
        EXPECT_TRUE(sameFloats(out, c.value)) << testing::PrintToString(out);
        EXPECT_EQ(hint, 7) << "the hint is neither read nor written";
        // The forms without a hint reach the key-based operations, which do nothing.
        out = untouched(5);
        transforms.getValue(a, c.time, out.data(), c.interpolate);
        transforms.getValue(a, c.time, out.data(), 0.5f, c.interpolate);
        transforms.getValue(a, c.time, out.data(), hint, 0.5f, c.interpolate);
        EXPECT_TRUE(sameFloats(out, untouched(5)));
    }
}

TEST_F(TextureTransforms, TheRelativeFormSubtractsEachChannelsBaseKeyAndKeepsTheOtherDefaults)
{
    const struct {
        const char* animation;
        int baseTime;
        int time;
        bool interpolate;
        Value value;
    } cases[] = {
        // Base keys at 1000: offset U's key 1 (1), rotation's key 1 (90).
        {"two channels", 1000, 250, true, {0.25f - 1, 0.2f, 45 - 90, 2, 3}},
        {"two channels", 1000, 250, false, {-1, 0.2f, -90, 2, 3}},
        {"two channels", INT_MIN, 250, true, {0.25f, 0.2f, 45, 2, 3}},
        {"two channels", INT_MAX, INT_MAX, true, {0, 0.2f, 0, 2, 3}},
        {"five", 0, 1000, true, {1, 0, 0, 1, 1}},
        {"no defaults", 0, 500, true, untouched(5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.animation) + " at " + std::to_string(c.time));
        Value out = untouched(5);
        int hint = -3;
        transforms.getValue(animation(c.animation), c.baseTime, c.time, out.data(), hint,
                            c.interpolate);
        EXPECT_TRUE(sameFloats(out, c.value)) << testing::PrintToString(out);
        EXPECT_EQ(hint, -3);
    }
}

TEST_F(TextureTransforms, BlendAndAddStartFromTheIdentityAndLeaveTheirInputs)
{
    const struct {
        const char* name;
        std::vector<float> values;
        std::vector<float> weights;
        int count;
        Value result;
    } cases[] = {
        {"weights 1 and 1",
         {1, 2, 3, 4, 5, 10, 20, 30, 40, 50},
         {1, 1},
         2,
         {11, 22, 33, 1 + 4 + 40, 1 + 5 + 50}},
        {"weights 0.5 and 0.25",
         {1, 2, 3, 4, 5, 10, 20, 30, 40, 50},
         {0.5f, 0.25f},
         2,
         {3, 6, 9, 13, 16}},
        {"one value", {2, 2, 2, 2, 2}, {0.5f}, 1, {1, 1, 1, 2, 2}},
        {"no values", {}, {}, 0, {0, 0, 0, 1, 1}},
        {"negative count", {2, 2, 2, 2, 2}, {1}, -1, {0, 0, 0, 1, 1}},
        {"NaN weight", {2, 2, 2, 2, 2}, {kNaN}, 1, {kNaN, kNaN, kNaN, kNaN, kNaN}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values = c.values;
        std::vector<float> w = c.weights;
        Value out = untouched(5);
        transforms.getBlendedValue(values.data(), w.data(), c.count, out.data());
        EXPECT_TRUE(sameFloats(out, c.result)) << "blend " << testing::PrintToString(out);
        out = untouched(5);
        transforms.getAddedValue(values.data(), w.data(), c.count, out.data());
        EXPECT_TRUE(sameFloats(out, c.result)) << "add " << testing::PrintToString(out);
        // Without an info nothing is computed or written.
        out = untouched(5);
        transforms.applyBlendedValue(values.data(), w.data(), c.count, out.data());
        transforms.applyAddedValue(values.data(), w.data(), c.count, out.data());
        EXPECT_TRUE(sameFloats(out, untouched(5)));
        EXPECT_TRUE(sameFloats(values, c.values)) << "the inputs stay as they were";
    }
    Value identity = untouched(5);
    transforms.getIdentityValue(identity.data());
    EXPECT_EQ(identity, (Value{0, 0, 0, 1, 1}));
    EXPECT_EQ(transforms.getValueSize(), 20);
}

TEST_F(TextureTransforms, OnlyApplyValueAndTheApplyByTimeWithAHintWriteTheMaterial)
{
    const SAnimation& a = animation("two channels");
    CMaterialApplicatorInfo info("textureMatrix", kMatrixId);
    CMaterialApplicatorInfo missing("absent", CMaterialApplicatorInfo::NO_PARAMETER);
    CMaterialApplicatorInfo texture("diffuse", kTextureId);
    const Matrix at250 = core::buildTextureTransform<float>(45.0f / 180.0f * degreeConstant(),
                                                            {0.5f, 0.5f}, {0.25f, 0.2f}, {2, 3});
    using Call = std::function<void(video::CMaterial*)>;
    int hint = 0;
    Value value = {0.25f, 0.2f, 45, 2, 3};
    std::vector<float> weights = {1};
    const struct {
        const char* name;
        Call call;
        bool written;
    } cases[] = {
        {"apply by time with hint",
         [&](video::CMaterial* m) { transforms.applyValue(a, 250, m, &info, hint, true); }, true},
        {"apply value", [&](video::CMaterial* m) { transforms.applyValue(value.data(), m, &info); },
         true},
        // Without an info, or with one naming no matrix, the material stays as it is.
        {"apply by time with hint, no info",
         [&](video::CMaterial* m) { transforms.applyValue(a, 250, m, nullptr, hint, true); },
         false},
        {"apply value, no info",
         [&](video::CMaterial* m) { transforms.applyValue(value.data(), m, nullptr); }, false},
        {"apply value, no parameter",
         [&](video::CMaterial* m) { transforms.applyValue(value.data(), m, &missing); }, false},
        {"apply value, a texture parameter",
         [&](video::CMaterial* m) { transforms.applyValue(value.data(), m, &texture); }, false},
        {"apply by time without defaults",
         [&](video::CMaterial* m) {
             transforms.applyValue(animation("no defaults"), 250, m, &info, hint, true);
         },
         false},
        // The key-based forms do nothing, and so neither do the by-time forms built on them.
        {"apply by time",
         [&](video::CMaterial* m) { transforms.applyValue(a, 250, m, &info, true); }, false},
        {"apply relative by time",
         [&](video::CMaterial* m) { transforms.applyValue(a, 0, 250, m, &info, hint, true); },
         false},
        {"apply weighted by time",
         [&](video::CMaterial* m) { transforms.applyValue(a, 250, m, &info, hint, 0.5f, true); },
         false},
        {"apply two keys",
         [&](video::CMaterial* m) { transforms.applyKeyBasedValue(a, 0, 1, 0.5f, m, &info); },
         false},
        {"apply one key",
         [&](video::CMaterial* m) { transforms.applyKeyBasedValue(a, 1, m, &info); }, false},
        {"apply relative one key",
         [&](video::CMaterial* m) { transforms.applyKeyBasedValue(a, 0, 1, m); }, false},
        {"apply blend",
         [&](video::CMaterial* m) {
             transforms.applyBlendedValue(value.data(), weights.data(), 1, m, &info);
         },
         false},
        {"apply add",
         [&](video::CMaterial* m) {
             transforms.applyAddedValue(value.data(), weights.data(), 1, m, &info);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MaterialPtr material = newMaterial();
        c.call(material.get());
        if (c.written) {
            EXPECT_EQ(matrixOf(material), at250);
            EXPECT_FALSE(matrixOf(material).getIdentityFlag());
        } else {
            EXPECT_TRUE(matrixOf(material).getIdentityFlag()) << "the slot is still empty";
        }
        EXPECT_EQ(hint, 0);
    }
    // A material is not read back.
    const MaterialPtr material = newMaterial();
    Value out = untouched(5);
    transforms.retrieveValue(material.get(), out.data());
    EXPECT_TRUE(sameFloats(out, untouched(5)));
    for (int key : {0, 1, -1}) {
        transforms.getKeyBasedValue(a, key, out.data());
        transforms.getKeyBasedValue(a, 0, key, out.data());
        transforms.getKeyBasedValue(a, key, key + 1, 0.5f, out.data());
        transforms.getKeyBasedValue(a, 0, key, key + 1, 0.5f, out.data());
    }
    EXPECT_TRUE(sameFloats(out, untouched(5)));
}

TEST_F(TextureTransforms, ApplyingAgainAllocatesNothing)
{
    const SAnimation& a = animation("two channels");
    const MaterialPtr material = newMaterial();
    CMaterialApplicatorInfo info("textureMatrix", kMatrixId);
    int hint = 0;
    // The first write gives the material its own matrix.
    transforms.applyValue(a, 0, material.get(), &info, hint, true);
    const testsupport::TalvekAllocScope allocations;
    for (int time = 0; time <= 3000; time += 100)
        transforms.applyValue(a, time, material.get(), &info, hint, true);
    Value value = {1, 2, 3, 4, 5};
    transforms.applyValue(value.data(), material.get(), &info);
    EXPECT_EQ(allocations.allocationsSince(), 0);
}

}  // namespace
}  // namespace tracktest
