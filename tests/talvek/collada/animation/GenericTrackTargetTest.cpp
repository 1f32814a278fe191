// What the generic tracks write into their targets: scene nodes through their virtual position,
// scale and rotation setters (a component track hands over the whole vector with the default
// components; the absolute matrix follows, against glm), light diffuse colours from bytes and
// back, material parameters of a real renderer set by the id of the applicator info (element 0,
// converted; colours as bytes in memory order). Relative applies, bad keys and missing records
// leave targets alone; applying allocates nothing; the older wrappers reach the same tracks.
#include "GenericTrackTestSupport.h"

#include <climits>
#include <functional>
#include <iterator>
#include <limits>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/CAnimationTrackEx.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/video/CLight.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace gentrack {
namespace {

using collada::CAnimationTrack;
using collada::CAnimationTrackEx;
using Track = const CAnimationTrackEx*;
using V3 = core::vector3d<float>;
using effecttest::MaterialPtr;
using effecttest::RendererPtr;

// Returns the address of the track's shared instance as the common base pointer, so the case
// tables can hold tracks of different template types in one column. The instance is not owned by
// the caller, and its address can be compared to tell tracks apart.
template <class T> Track instance()
{
    return &T::getInstance();
}

// A real node that also counts the calls of its transformation setters.
class CCountingNode : public scene::CEmptySceneNode {
public:
    // The starting pose is unlike the values the cases write: position (9, 9, 9), scale (2, 2, 2)
    // and a unit quaternion with four equal parts. A write to the wrong property, or one that
    // fails to happen, therefore shows in the comparison. What the base constructor does is not
    // counted, since the overrides are not active and the counters not yet initialised while it
    // runs.
    CCountingNode()
        : CEmptySceneNode(-1, V3(9, 9, 9), core::quaternion(0.5f, 0.5f, 0.5f, 0.5f), V3(2, 2, 2))
    {
    }
    // Counts first and then forwards, so the getters and the absolute matrix still work from real
    // node state. The override also proves that a track goes through the virtual setter; a direct
    // write to the member would leave the counter at 0.
    void setPosition(const V3& position) override
    {
        ++positions;
        CEmptySceneNode::setPosition(position);
    }
    void setScale(const V3& scale) override
    {
        ++scales;
        CEmptySceneNode::setScale(scale);
    }
    void setRotation(const core::quaternion& rotation) override
    {
        ++rotations;
        CEmptySceneNode::setRotation(rotation);
    }
    // The sum over the three setters. Zero means that no setter was called at all, which is
    // stricter than finding the pose unchanged: writing the same value again would count too.
    int calls() const { return positions + scales + rotations; }

    int positions = 0;
    int scales = 0;
    int rotations = 0;
};

// The node's matrix as glm builds it: the engine's quaternion of given components turns the other
// way round than glm's.
glm::mat4 glmLocal(const V3& position, const core::quaternion& rotation, const V3& scale)
{
    // glm's constructor takes W first, while the engine's quaternion is given as X, Y, Z, W. The
    // conjugate negates X, Y and Z: (0, 0, sin 0.5, cos 0.5) reaches glm as W = cos 0.5, Z = -sin
    // 0.5, a turn of one radian the other way.
    const glm::quat q = glm::conjugate(glm::quat(rotation.W, rotation.X, rotation.Y, rotation.Z));
    // With glm's column vectors the rightmost factor acts first: scale, then rotation, then
    // translation. Another order would give the same result for some cases and a wrong one as soon
    // as scale or position meets a rotation.
    return glm::translate(glm::mat4(1.0f), glm::vec3(position.X, position.Y, position.Z)) *
           glm::mat4_cast(q) * glm::scale(glm::mat4(1.0f), glm::vec3(scale.X, scale.Y, scale.Z));
}

// Compares the sixteen floats in storage order. glm stores columns one after another, with the
// translation in elements 12 to 14, so the engine's matrix has to have that same flat layout to
// match.
void expectMatrix(const core::CMatrix4<float>& ours, const glm::mat4& expected)
{
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(ours[i], e[i], 1e-5f) << "element " << i;
}

// Copies the raw bytes of an object so that it can be compared with what a track retrieves into a
// byte buffer. The size must not exceed that of the object pointed to.
Bytes bytesOf(const void* value, std::size_t size)
{
    const auto* first = static_cast<const std::uint8_t*>(value);
    return Bytes(first, first + size);
}

class GenericTrackTargets : public effecttest::EffectTest {
protected:
    // Wraps the given animations in a document, loads it and returns the loaded animations in a
    // vector the cases index by position. The cases rely on that order being the order given here,
    // and check the count before indexing.
    std::vector<const SAnimation*> loadAnimations(std::vector<bdae::Animation> animations)
    {
        bdae::Document document;
        document.animations = std::move(animations);
        // The file name carries the number of databases loaded so far, so a second load within one
        // test gets a name of its own: animations0.bdae, then animations1.bdae. The database goes
        // into the member first and is asked for its animations afterwards, so it outlives this
        // call.
        m_databases.push_back(
            load("animations" + std::to_string(m_databases.size()) + ".bdae", document));
        // The load refuses, with a line each, animations made to fall short; the tracks asked
        // here directly must log nothing.
        log.clear();
        return animationsOf(m_databases.back());
    }

private:
    // Keeps the loaded databases until the fixture is destroyed, because the tests go on using the
    // animation pointers after loadAnimations has returned.
    std::vector<CColladaDatabase> m_databases;
};

// The node animations the scene-node cases use, by index.
std::vector<bdae::Animation> nodeAnimations()
{
    // Cases refer to these by index, so new entries belong at the end. The number of keys follows
    // from values divided by components: entry 0 has 6 / 3 = 2 keys, entry 1 just one. Quantised
    // entries decode as stored value times scale plus offset: in entry 1, 100 * 0.01 + 1 = 2, -50
    // * 0.01 + 2 = 1.5 and 0 + 3 = 3.
    return {
        keyed(1, L::Float, 3, {1, 2, 3, 3, 4, 5}),
        quantised(keyed(1, L::S16, 3, {100, -50, 0}), 1, {0.01f, 0.01f, 0.01f}, {1, 2, 3}),
        withDefaults(keyed(3, L::Float, 1, {7, 9}), floats({1, 2, 3})),
        quantised(keyed(10, L::S8, 3, {2, 4, 6, 4, 8, 12}), 0, {0.5f, 0.5f, 0.5f}, {0, 0, 0}),
        withDefaults(keyed(13, L::Float, 1, {2, 4}), floats({1, 1, 1})),
        keyed(5, L::Float, 4, {0, 0, 0, 1, 0, 0, std::sin(0.5f), std::cos(0.5f)}),
        withDefaults(quantised(keyed(9, L::S16, 1, {2, 4}), 1, {0.25f}, {0}), floats({1, 0, 0})),
    };
}

// Where a node stands: what the setters wrote, as the getters give it back.
struct SPose {
    // The members are held by value, in the order in which poseOf lists them for aggregate
    // initialisation. Reordering them here means changing that list as well.
    V3 position;
    core::quaternion rotation;
    V3 scale;
};

// Takes a copy, so a pose read before an apply keeps its old values whatever the node's setters do
// afterwards.
SPose poseOf(const scene::ISceneNode& node)
{
    return {node.getPosition(), node.getRotation(), node.getScale()};
}

// The node's own value that a track writes and retrieves, as bytes.
Bytes retrieved(Track track, scene::ISceneNode* node)
{
    // The buffer has exactly the size the track reports and is filled with 0xA5. A retrieve that
    // writes nothing, or fewer bytes than it reports, leaves that pattern behind and fails the
    // comparison, where a zeroed buffer could pass by chance.
    Bytes out(static_cast<std::size_t>(track->getValueSize()), 0xA5);
    track->retrieveValue(node, out.data());
    return out;
}

// Names the setter a case expects to be called. It selects which member of the expected pose is
// replaced and which counter has to be 1 while the others stay 0.
enum class Setter { Position, Scale, Rotation };

// Runs a track on a fresh node and checks four things in turn: which setter was called and how
// often, the resulting pose, the bytes the track reads back, and the absolute matrix against glm.
TEST_F(GenericTrackTargets, SceneNodeTracksWriteTheNodeThroughItsSettersAndReadItBack)
{
    const std::vector<const SAnimation*> a = loadAnimations(nodeAnimations());
    ASSERT_EQ(a.size(), 7u);
    const struct {
        const char* name;
        Track track;
        int animation;
        int key0, key1;  // key1 -1: the one-key form
        Setter setter;
        // Three floats for a position or scale, four in the order X, Y, Z, W for a rotation.
        // Component cases list the whole vector: position y at key 0 gives (1, 7, 3), the defaults
        // (1, 2, 3) with the key in the middle. For the angle, key 2 * 0.25 = 0.5 radians about x,
        // whose half gives sin 0.25 and cos 0.25.
        std::vector<float> expected;
    } cases[] = {
        {"position of float, two keys",
         instance<CSceneNodePositionEx<float>>(),
         0,
         0,
         1,
         Setter::Position,
         {2, 3, 4}},
        {"position of float, one key",
         instance<CSceneNodePositionEx<float>>(),
         0,
         1,
         -1,
         Setter::Position,
         {3, 4, 5}},
        {"position of s16",
         instance<CSceneNodePositionEx<short>>(),
         1,
         0,
         -1,
         Setter::Position,
         {2, 1.5f, 3}},
        {"position y over the defaults",
         instance<CSceneNodePositionYEx<float>>(),
         2,
         0,
         -1,
         Setter::Position,
         {1, 7, 3}},
        {"position y between keys",
         instance<CSceneNodePositionYEx<float>>(),
         2,
         0,
         1,
         Setter::Position,
         {1, 8, 3}},
        {"scale of s8",
         instance<CSceneNodeScaleEx<char>>(),
         3,
         0,
         1,
         Setter::Scale,
         {1.5f, 3, 4.5f}},
        {"scale z over the defaults",
         instance<CSceneNodeScaleZEx<float>>(),
         4,
         1,
         -1,
         Setter::Scale,
         {1, 1, 4}},
        {"rotation",
         instance<CSceneNodeQuaternionEx<float>>(),
         5,
         1,
         -1,
         Setter::Rotation,
         {0, 0, std::sin(0.5f), std::cos(0.5f)}},
        {"rotation angle of s16",
         instance<CSceneNodeQuaternionAngleEx<short>>(),
         6,
         0,
         -1,
         Setter::Rotation,
         {std::sin(0.25f), 0, 0, std::cos(0.25f)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto node = testsupport::adopt(new CCountingNode);
        // Starts from the node's own pose and replaces a single member below, so the other two are
        // checked to have kept their starting values.
        SPose expected = poseOf(*node);
        switch (c.setter) {
        case Setter::Position:
            expected.position = V3(c.expected[0], c.expected[1], c.expected[2]);
            break;
        case Setter::Scale:
            expected.scale = V3(c.expected[0], c.expected[1], c.expected[2]);
            break;
        case Setter::Rotation:
            expected.rotation.set(c.expected[0], c.expected[1], c.expected[2], c.expected[3]);
            break;
        }
        // A negative key1 selects the overload with one key. The other overload interpolates at
        // 0.5, so scale keys (1, 2, 3) and (2, 4, 6) give (1.5, 3, 4.5).
        if (c.key1 < 0)
            c.track->applyKeyBasedValue(*a[c.animation], c.key0, node.get(), nullptr);
        else
            c.track->applyKeyBasedValue(*a[c.animation], c.key0, c.key1, 0.5f, node.get(), nullptr);
        EXPECT_EQ(node->positions, c.setter == Setter::Position ? 1 : 0);
        EXPECT_EQ(node->scales, c.setter == Setter::Scale ? 1 : 0);
        EXPECT_EQ(node->rotations, c.setter == Setter::Rotation ? 1 : 0);
        EXPECT_EQ(node->getPosition(), expected.position);
        EXPECT_EQ(node->getScale(), expected.scale);
        // Compared with a tolerance, since the angle track computes the quaternion from sines and
        // cosines that may differ in the last bits from those in the table.
        expectNear(node->getRotation(), SQuat::of(expected.rotation));
        // Three floats make 12 bytes and four make 16. Comparing with the retrieved bytes also
        // fixes the value size: a component track such as position y has to report and return the
        // whole vector, not a single float.
        const Bytes own = c.setter == Setter::Position ? bytesOf(&node->getPosition(), 12)
                          : c.setter == Setter::Scale  ? bytesOf(&node->getScale(), 12)
                                                       : bytesOf(&node->getRotation(), 16);
        EXPECT_EQ(retrieved(c.track, node.get()), own);
        // The absolute matrix has to be brought up to date before it is read, as the setters are
        // not relied on to do so. The node has no parent here, so its absolute matrix equals the
        // local one glmLocal builds.
        node->updateAbsolutePosition(false);
        expectMatrix(node->getAbsoluteTransformation(),
                     glmLocal(expected.position, expected.rotation, expected.scale));
    }
}

// Checks the apply forms that take values instead of keys against their get counterparts. The
// expected bytes come from the track itself, so this shows that apply writes what get computes,
// not that the arithmetic is right.
TEST_F(GenericTrackTargets, BlendsAddsAndGivenValuesGoThroughTheSameSetters)
{
    // Values are handed over as whole float vectors or quaternions whatever the template type,
    // even to the char and short tracks and to the track of a single component.
    V3 positions[2] = {V3(1, 2, 3), V3(3, -2, 1)};
    core::quaternion rotations[2] = {core::quaternion(0, 0, 0, 1),
                                     core::quaternion(0, std::sin(0.5f), 0, std::cos(0.5f))};
    // The weights add up to 0.75 and not to 1, so the blend is not limited to the normalised case.
    float weights[2] = {0.5f, 0.25f};
    const struct {
        const char* name;
        Track track;
        void* values;
        Setter setter;
    } cases[] = {
        {"position", instance<CSceneNodePositionEx<char>>(), positions, Setter::Position},
        {"position x", instance<CSceneNodePositionXEx<float>>(), positions, Setter::Position},
        {"scale", instance<CSceneNodeScaleEx<short>>(), positions, Setter::Scale},
        {"rotation", instance<CSceneNodeQuaternionEx<float>>(), rotations, Setter::Rotation},
        {"rotation angle", instance<CSceneNodeQuaternionAngleEx<char>>(), rotations,
         Setter::Rotation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t size = static_cast<std::size_t>(c.track->getValueSize());
        // Pairs a way of applying with the way of getting the same value. The lambdas capture c
        // and size by reference, which is fine as long as the table lives no longer than this pass
        // of the outer loop.
        const struct {
            const char* form;
            std::function<void(void* target)> apply;
            std::function<void(void* out)> get;
        } forms[] = {
            {"blend",
             [&](void* target) {
                 c.track->applyBlendedValue(c.values, weights, 2, target, nullptr);
             },
             [&](void* out) { c.track->getBlendedValue(c.values, weights, 2, out); }},
            {"add",
             [&](void* target) { c.track->applyAddedValue(c.values, weights, 2, target, nullptr); },
             [&](void* out) { c.track->getAddedValue(c.values, weights, 2, out); }},
            {"given value", [&](void* target) { c.track->applyValue(c.values, target, nullptr); },
             [&](void* out) { std::memcpy(out, c.values, size); }},
        };
        for (const auto& f : forms) {
            SCOPED_TRACE(f.form);
            const auto node = testsupport::adopt(new CCountingNode);
            Bytes expected(size);
            f.get(expected.data());
            f.apply(node.get());
            // Together with the two counters below this covers rotation as well: one call in
            // total, with none to position or scale, must have gone to setRotation.
            EXPECT_EQ(node->calls(), 1);
            EXPECT_EQ(retrieved(c.track, node.get()), expected);
            EXPECT_EQ(node->positions, c.setter == Setter::Position ? 1 : 0);
            EXPECT_EQ(node->scales, c.setter == Setter::Scale ? 1 : 0);
        }
    }
}

// Passes the bad key to the one-key form and to either place of the two-key form, then tries the
// relative forms. The node must see no setter call, and the log must stay empty.
TEST_F(GenericTrackTargets, RelativeAppliesBadKeysAndMissingRecordsLeaveTheNodeAlone)
{
    std::vector<bdae::Animation> animations = nodeAnimations();
    // These two follow the seven shared animations and so get the indices 7 and 8 used in the
    // table below.
    animations.push_back(keyed(3, L::Float, 1, {7, 9}));  // a component without defaults
    animations.push_back(keyed(1, L::S8, 3, {1, 2, 3}));  // s8 without quantisation
    const std::vector<const SAnimation*> a = loadAnimations(animations);
    ASSERT_EQ(a.size(), 9u);
    // Each form with the key in either place; with missing records every key is bad.
    const struct {
        const char* name;
        Track track;
        int animation;
        // Key indices run from 0 to 1 in the animations with two keys, so 2 is the first one past
        // the end. INT_MAX and INT_MIN catch a bounds check that multiplies or adds before it
        // compares. For the two cases with missing records the key is 0, valid as an index, so the
        // refusal must come from the record.
        int bad;
    } cases[] = {
        {"key -1", instance<CSceneNodePositionEx<float>>(), 0, -1},
        {"key past the last", instance<CSceneNodePositionEx<float>>(), 0, 2},
        {"key INT_MAX", instance<CSceneNodeScaleEx<char>>(), 3, INT_MAX},
        {"key INT_MIN", instance<CSceneNodeQuaternionEx<float>>(), 5, INT_MIN},
        {"angle key 2", instance<CSceneNodeQuaternionAngleEx<short>>(), 6, 2},
        {"component without defaults", instance<CSceneNodePositionYEx<float>>(), 7, 0},
        {"s8 without quantisation", instance<CSceneNodePositionEx<char>>(), 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto node = testsupport::adopt(new CCountingNode);
        const SAnimation& animation = *a[c.animation];
        // The good key beside the bad one is 0, which exists in the animations used. A track that
        // checked just one of its two keys would pass one of these calls and fail the other.
        c.track->applyKeyBasedValue(animation, c.bad, 0, 0.5f, node.get(), nullptr);
        c.track->applyKeyBasedValue(animation, 0, c.bad, 0.5f, node.get(), nullptr);
        c.track->applyKeyBasedValue(animation, c.bad, node.get(), nullptr);
        EXPECT_EQ(node->calls(), 0);
    }
    // Relative values are for additive layers: they never reach a node.
    const auto node = testsupport::adopt(new CCountingNode);
    // The node is new, so this is the pose given by its constructor, kept to compare with after
    // the relative calls.
    const SPose before = poseOf(*node);
    for (const Track track :
         {instance<CSceneNodePositionEx<float>>(), instance<CSceneNodeScaleEx<char>>(),
          instance<CSceneNodeQuaternionEx<float>>()}) {
        const SAnimation& animation = *a[track == instance<CSceneNodeScaleEx<char>>() ? 3 : 0];
        // The relative overloads take one key more than their absolute counterparts and no
        // applicator info. That difference in arguments is what selects them, so dropping or
        // adding an argument here would silently test another function.
        track->applyKeyBasedValue(animation, 1, 0, 1, 0.5f, node.get());
        track->applyKeyBasedValue(animation, 1, 0, node.get());
    }
    EXPECT_EQ(node->calls(), 0);
    EXPECT_EQ(node->getPosition(), before.position);
    EXPECT_EQ(node->getScale(), before.scale);
    // loadAnimations cleared the log after loading, so a line found here would come from the
    // applies above.
    EXPECT_TRUE(log.texts().empty());
}

// Follows one light through a series of writes, each check building on the state the step before
// it left. The keys are (200, 0, 10) and (100, 255, 30).
TEST_F(GenericTrackTargets, TheLightColourIsTheBytesOver255AndComesBackAsBytes)
{
    const Track track = instance<CLightColorEx<unsigned char>>();
    const std::vector<const SAnimation*> a =
        loadAnimations({keyed(16, L::U8, 3, {200, 0, 10, 100, 255, 30})});
    const auto light = video::CLight::allocate();
    ASSERT_TRUE(light);
    // Copies taken before the first write, to show at the end that the diffuse colour was the one
    // changed.
    const video::SColorf ambient = light->AmbientColor, specular = light->SpecularColor;

    unsigned char orange[3] = {255, 128, 0};
    track->applyValue(orange, light.get(), nullptr);
    EXPECT_EQ(light->DiffuseColor.r, 1.0f);
    // A byte becomes byte / 255, so 128 gives about 0.50196. The three bytes carry no alpha, and
    // the track sets that to 1.
    EXPECT_EQ(light->DiffuseColor.g, 128 / 255.0f);
    EXPECT_NEAR(light->DiffuseColor.g, 0.50196f, 1e-5f);
    EXPECT_EQ(light->DiffuseColor.b, 0.0f);
    EXPECT_EQ(light->DiffuseColor.a, 1.0f);
    Bytes back(3, 0xA5);
    track->retrieveValue(light.get(), back.data());
    EXPECT_EQ(back, bytes({255, 128, 0}));

    // Alpha is already 1 after the first write, so it is moved away here; finding 1 again below
    // shows that a keyed apply writes alpha too.
    light->DiffuseColor.a = 0.25f;
    track->applyKeyBasedValue(*a[0], 0, 1, 0.5f, light.get(), nullptr);
    EXPECT_EQ(light->DiffuseColor.r, 150 / 255.0f);
    // Halfway between 0 and 255 is 127.5, and the byte keeps 127: the interpolated value is cut
    // off, not rounded, before it is divided by 255.
    EXPECT_EQ(light->DiffuseColor.g, 127 / 255.0f);
    EXPECT_EQ(light->DiffuseColor.b, 20 / 255.0f);
    EXPECT_EQ(light->DiffuseColor.a, 1.0f);
    // Two colours of 250 with weights of 1 add up to 500. The result keeps the low byte, 500 - 256
    // = 244, and is not clamped to 255; blending and adding agree on that.
    unsigned char twice[6] = {250, 250, 250, 250, 250, 250};
    float ones[2] = {1, 1};
    track->applyBlendedValue(twice, ones, 2, light.get(), nullptr);
    EXPECT_EQ(light->DiffuseColor.r, 244 / 255.0f);
    track->applyAddedValue(twice, ones, 2, light.get(), nullptr);
    EXPECT_EQ(light->DiffuseColor.g, 244 / 255.0f);
    // Writes key 1, (100, 255, 30), so the calls below start from a known colour. Red must still
    // be 100 / 255 after them.
    track->applyKeyBasedValue(*a[0], 1, light.get(), nullptr);
    EXPECT_EQ(light->DiffuseColor.g, 1.0f);
    // Relative and bad keys write nothing.
    track->applyKeyBasedValue(*a[0], 0, 0, 1, 0.5f, light.get());
    track->applyKeyBasedValue(*a[0], 2, light.get(), nullptr);
    track->applyKeyBasedValue(*a[0], 1, -1, 0.5f, light.get(), nullptr);
    EXPECT_EQ(light->DiffuseColor.r, 100 / 255.0f);
    EXPECT_EQ(light->AmbientColor.r, ambient.r);
    EXPECT_EQ(light->SpecularColor.g, specular.g);
}

// Pins down the conversion from float to byte outside the range 0 to 1, where wrapping and
// saturation are easy to change by accident.
TEST_F(GenericTrackTargets, ALightColourComesBackAsTheLowByteOf255TimesEachComponent)
{
    const Track track = instance<CLightColorEx<unsigned char>>();
    const auto light = video::CLight::allocate();
    ASSERT_TRUE(light);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows fit a conversion to an unsigned 32-bit integer that saturates, of which the low
    // byte is kept. 1.5 * 255 = 382.5 gives 382 - 256 = 126. 16e6 * 255 = 4080000000 still fits
    // and is a multiple of 256, so 0. 2e7 * 255 exceeds 2^32 - 1 and saturates, giving 255.
    // Negative values and NaN give 0.
    const struct {
        float component;
        int byte;
    } cases[] = {
        {1.0f, 255}, {0.5f, 127},  {0.0f, 0},   {0.001f, 0},
        {1.5f, 126}, {-0.25f, 0},  {nan, 0},    {16e6f, 0},
        {2e7f, 255}, {1e30f, 255}, {-1e30f, 0}, {std::numeric_limits<float>::infinity(), 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        // Red and blue carry the tested component and green stays 0, so a mix-up with the middle
        // channel shows. The alpha of 7 must have no effect, because the value is three bytes
        // long.
        light->DiffuseColor = video::SColorf(c.component, 0.0f, c.component, 7.0f);
        Bytes back(3, 0xA5);
        track->retrieveValue(light.get(), back.data());
        EXPECT_EQ(back, bytes({c.byte, 0, c.byte}));
    }
}

// A renderer of the parameters the material tracks write, and a material of it.
class GenericTrackMaterials : public GenericTrackTargets {
protected:
    void SetUp() override
    {
        // One parameter for each value type the tests write. The floats start at -1 and the colour
        // at (1, 2, 3, 4), values the tests later use to recognise a parameter that was not
        // touched.
        const RendererPtr single = onePassPerParameter(
            "single",
            {effecttest::parameter("f", 4, video::ESPT_CONSTANT, floats({-1})),
             effecttest::parameter("f2", 5, video::ESPT_CONSTANT, floats({-1, -1})),
             effecttest::parameter("f3", 6, video::ESPT_CONSTANT, floats({-1, -1, -1})),
             effecttest::parameter("f4", 7, video::ESPT_CONSTANT, floats({-1, -1, -1, -1})),
             effecttest::parameter("c", 15, video::ESPT_CONSTANT, bytes({1, 2, 3, 4})),
             effecttest::parameter("cf", 16, video::ESPT_CONSTANT, floats({0, 0, 0, 0}))},
            {video::ESPVT_FLOAT, video::ESPVT_FLOAT2, video::ESPVT_FLOAT3, video::ESPVT_FLOAT4,
             video::ESPVT_COLOR, video::ESPVT_COLORF});
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // materials without checking them again.
        ASSERT_TRUE(single);
        material = video::CMaterial::allocate(single);
        ASSERT_TRUE(material);
        // Parameters of two elements whose second element differs from the first, so a write that
        // runs past element 0 is visible.
        const RendererPtr arrays =
            onePassPerParameter("arrays",
                                {effecttest::parameter("f4s", 7, video::ESPT_CONSTANT,
                                                       floats({-1, -1, -1, -1, -2, -2, -2, -2}), 2),
                                 effecttest::parameter("cs", 15, video::ESPT_CONSTANT,
                                                       bytes({1, 2, 3, 4, 5, 6, 7, 8}), 2)},
                                {video::ESPVT_FLOAT4, video::ESPVT_COLOR}, 2);
        ASSERT_TRUE(arrays);
        arrayMaterial = video::CMaterial::allocate(arrays);
        ASSERT_TRUE(arrayMaterial);
        lines();
    }

    // Looks the id up by name in the renderer of the given material. An info is therefore meant
    // for that material; the two renderers here have different parameter lists, so their ids must
    // not be mixed.
    CMaterialApplicatorInfo info(const MaterialPtr& of, const char* name) const
    {
        return CMaterialApplicatorInfo(name, of->getMaterialRenderer()->getParameterID(name));
    }

    template <typename T> T value(const MaterialPtr& of, const char* name, unsigned element = 0)
    {
        return valueOf<T>(of, name, element);
    }

    MaterialPtr material;
    MaterialPtr arrayMaterial;
};

TEST_F(GenericTrackMaterials, FloatTracksSetElementZeroOfTheParameterOfTheInfosId)
{
    // Two keys for each width from one to four floats. The number of components has to match the
    // template argument of the track that plays the animation.
    const std::vector<const SAnimation*> a =
        loadAnimations({keyed(62, L::Float, 1, {3, 5}), keyed(62, L::Float, 2, {3, 4, 5, 6}),
                        keyed(62, L::Float, 3, {3, 4, 5, 6, 7, 8}),
                        keyed(62, L::Float, 4, {3, 4, 5, 6, 7, 8, 9, 10})});
    CMaterialApplicatorInfo f = info(material, "f"), f2 = info(material, "f2"),
                            f3 = info(material, "f3"), f4 = info(material, "f4"),
                            f4s = info(arrayMaterial, "f4s");
    instance<CMaterialFloatEx<1>>()->applyKeyBasedValue(*a[0], 0, 1, 0.5f, material.get(), &f);
    EXPECT_EQ(value<float>(material, "f"), 4.0f);
    instance<CMaterialFloatEx<2>>()->applyKeyBasedValue(*a[1], 1, material.get(), &f2);
    EXPECT_EQ(value<core::vector2d<float>>(material, "f2"), core::vector2d<float>(5, 6));
    // At 0.25 between (3, 4, 5) and (6, 7, 8) each component moves by 3 * 0.25 = 0.75, which gives
    // (3.75, 4.75, 5.75).
    instance<CMaterialFloatEx<3>>()->applyKeyBasedValue(*a[2], 0, 1, 0.25f, material.get(), &f3);
    EXPECT_EQ(value<V3>(material, "f3"), V3(3.75f, 4.75f, 5.75f));
    instance<CMaterialFloatEx<4>>()->applyKeyBasedValue(*a[3], 1, material.get(), &f4);
    EXPECT_EQ(value<core::vector4d<float>>(material, "f4"), core::vector4d<float>(7, 8, 9, 10));
    // One value into an array parameter: its element 0, nothing past it.
    instance<CMaterialFloatEx<4>>()->applyKeyBasedValue(*a[3], 0, arrayMaterial.get(), &f4s);
    EXPECT_EQ(value<core::vector4d<float>>(arrayMaterial, "f4s"),
              core::vector4d<float>(3, 4, 5, 6));
    // Element 1 still has its starting value from SetUp.
    EXPECT_EQ(value<core::vector4d<float>>(arrayMaterial, "f4s", 1),
              core::vector4d<float>(-2, -2, -2, -2));
    // Blends, adds and given values go the same way.
    float pairs[4] = {1, 2, 3, 4};
    float weights[2] = {0.5f, 0.5f};
    // The same four floats are read according to the width of the track. Here they are two pairs:
    // (1, 2) * 0.5 + (3, 4) * 0.5 = (2, 3).
    instance<CMaterialFloatEx<2>>()->applyBlendedValue(pairs, weights, 2, material.get(), &f2);
    EXPECT_EQ(value<core::vector2d<float>>(material, "f2"), core::vector2d<float>(2, 3));
    // With a width of one, the two values are the first two floats: 1 * 0.5 + 2 * 0.5 = 1.5. The
    // last two are not read.
    instance<CMaterialFloatEx<1>>()->applyAddedValue(pairs, weights, 2, material.get(), &f);
    EXPECT_EQ(value<float>(material, "f"), 1.5f);
    instance<CMaterialFloatEx<3>>()->applyValue(pairs, material.get(), &f3);
    EXPECT_EQ(value<V3>(material, "f3"), V3(1, 2, 3));
    EXPECT_TRUE(lines().empty());
}

TEST_F(GenericTrackMaterials, ColourTracksSetTheirBytesInMemoryOrder)
{
    // Entry 2 stores a single byte per key and takes the other channels from its default colour.
    // Entry 3 has one key, chosen so that it converts to round floats: 51 / 255 = 0.2.
    const std::vector<const SAnimation*> a = loadAnimations({
        keyed(62, L::U8, 3, {10, 20, 30, 50, 60, 70}),
        keyed(62, L::U8, 4, {10, 20, 30, 40, 50, 60, 70, 80}),
        withDefaults(keyed(62, L::U8, 1, {99, 5}), bytes({10, 20, 30, 40}), 4, 2),
        keyed(62, L::U8, 3, {255, 0, 51}),
    });
    // Copies the four bytes out of the colour object instead of comparing its packed integer, so
    // the checks speak of the order in memory and not of how the integer is put together.
    const auto colour = [&](const MaterialPtr& of, const char* name, unsigned element = 0) {
        const video::SColor c = value<video::SColor>(of, name, element);
        Bytes b(4);
        std::memcpy(b.data(), &c, 4);
        return b;
    };
    CMaterialApplicatorInfo c = info(material, "c"), cf = info(material, "cf"),
                            cs = info(arrayMaterial, "cs");
    instance<CMaterialColorEx<3>>()->applyKeyBasedValue(*a[0], 1, material.get(), &c);
    // The track of three channels has no alpha in its keys and fills in 255.
    EXPECT_EQ(colour(material, "c"), bytes({50, 60, 70, 255}));
    instance<CMaterialColorEx<4>>()->applyKeyBasedValue(*a[1], 0, 1, 0.5f, material.get(), &c);
    EXPECT_EQ(colour(material, "c"), bytes({30, 40, 50, 60}));
    // The second template argument is the channel the key replaces: key 99 goes into channel 2 of
    // the defaults (10, 20, 30, 40), giving (10, 20, 99, 40).
    instance<CMaterialColorEx<4, 2>>()->applyKeyBasedValue(*a[2], 0, material.get(), &c);
    EXPECT_EQ(colour(material, "c"), bytes({10, 20, 99, 40}));
    // Through the converting setter: a colour into a float colour parameter.
    instance<CMaterialColorEx<3>>()->applyKeyBasedValue(*a[3], 0, material.get(), &cf);
    const video::SColorf converted = value<video::SColorf>(material, "cf");
    EXPECT_TRUE(converted.equals(video::SColorf(1, 0, 0.2f, 1)))
        << converted.r << ' ' << converted.g << ' ' << converted.b << ' ' << converted.a;
    // As with the float array, a single colour goes to element 0, and element 1 keeps its bytes 5
    // to 8.
    instance<CMaterialColorEx<4>>()->applyKeyBasedValue(*a[1], 1, arrayMaterial.get(), &cs);
    EXPECT_EQ(colour(arrayMaterial, "cs"), bytes({50, 60, 70, 80}));
    EXPECT_EQ(colour(arrayMaterial, "cs", 1), bytes({5, 6, 7, 8}));
    unsigned char pairs[8] = {250, 250, 250, 250, 250, 250, 250, 250};
    float ones[2] = {1, 1};
    // Although this track animates one channel from its keys, a blend takes whole colours: four
    // channels come out as 500 - 256 = 244.
    instance<CMaterialColorEx<4, 1>>()->applyBlendedValue(pairs, ones, 2, material.get(), &c);
    EXPECT_EQ(colour(material, "c"), bytes({244, 244, 244, 244}));
    instance<CMaterialColorEx<3>>()->applyValue(pairs, material.get(), &c);
    EXPECT_EQ(colour(material, "c"), bytes({250, 250, 250, 255}));
    EXPECT_TRUE(lines().empty());
}

// Tries null infos, an id that stands for no parameter, a parameter of the wrong type, the
// relative form and a bad key. The parameters must still hold the values SetUp gave them.
TEST_F(GenericTrackMaterials, WithoutAnInfoOrAParameterOfItsIdNothingIsWrittenOrRead)
{
    const std::vector<const SAnimation*> a =
        loadAnimations({keyed(62, L::Float, 1, {3, 5}), keyed(62, L::U8, 4, {1, 2, 3, 4})});
    CMaterialApplicatorInfo none("missing", CMaterialApplicatorInfo::NO_PARAMETER);
    CMaterialApplicatorInfo colour = info(material, "c");
    const Track f = instance<CMaterialFloatEx<1>>(), c4 = instance<CMaterialColorEx<4>>();
    f->applyKeyBasedValue(*a[0], 0, material.get(), nullptr);
    f->applyKeyBasedValue(*a[0], 0, 1, 0.5f, material.get(), &none);
    // A float track on a colour parameter: not a value it takes.
    f->applyKeyBasedValue(*a[0], 1, material.get(), &colour);
    c4->applyKeyBasedValue(*a[1], 0, material.get(), nullptr);
    c4->applyKeyBasedValue(*a[1], 0, 0, 0, 0.5f, material.get());
    // The colour animation has a single key, so key 1 is past the end here, even though the info
    // and the parameter type fit.
    c4->applyKeyBasedValue(*a[1], 1, material.get(), &colour);
    EXPECT_EQ(value<float>(material, "f"), -1.0f);
    EXPECT_EQ(value<video::SColor>(material, "c").color, video::SColor(1, 2, 3, 4).color);
    // retrieveValue takes no applicator info, so a material track cannot tell which parameter is
    // meant. It leaves the buffer as it is, and the 0xA5 pattern shows that no byte was written.
    Bytes out(4, 0xA5);
    c4->retrieveValue(material.get(), out.data());
    f->retrieveValue(material.get(), out.data());
    EXPECT_EQ(out, Bytes(4, 0xA5));
}

// Drives the scene node, light and material tracks through their apply and retrieve calls and
// counts allocations. Animations, targets and infos are made beforehand, since making them may
// allocate.
TEST_F(GenericTrackMaterials, ApplyingAllocatesNothing)
{
    const std::vector<const SAnimation*> a = loadAnimations({
        keyed(1, L::Float, 3, {1, 2, 3, 3, 4, 5}),
        withDefaults(quantised(keyed(3, L::S16, 1, {7, 9}), 1, {1}, {0}), floats({1, 2, 3})),
        keyed(5, L::Float, 4, {0, 0, 0, 1, 0, 0, 1, 0}),
        withDefaults(keyed(9, L::Float, 1, {1, 2}), floats({0, 1, 0})),
        keyed(16, L::U8, 3, {1, 2, 3, 4, 5, 6}),
        keyed(62, L::Float, 4, {1, 2, 3, 4, 5, 6, 7, 8}),
        withDefaults(keyed(62, L::U8, 1, {1, 2}), bytes({1, 2, 3, 4}), 1, 2),
    });
    const auto node = testsupport::adopt(new scene::CEmptySceneNode(-1));
    const auto light = video::CLight::allocate();
    CMaterialApplicatorInfo f4 = info(material, "f4"), c = info(material, "c");
    const struct {
        Track track;
        int animation;
        void* target;
        CMaterialApplicatorInfo* info;
    } cases[] = {
        {instance<CSceneNodePositionEx<float>>(), 0, node.get(), nullptr},
        {instance<CSceneNodePositionYEx<short>>(), 1, node.get(), nullptr},
        {instance<CSceneNodeQuaternionEx<float>>(), 2, node.get(), nullptr},
        {instance<CSceneNodeQuaternionAngleEx<float>>(), 3, node.get(), nullptr},
        {instance<CLightColorEx<unsigned char>>(), 4, light.get(), nullptr},
        {instance<CMaterialFloatEx<4>>(), 5, material.get(), &f4},
        {instance<CMaterialColorEx<4, 0>>(), 6, material.get(), &c},
    };
    // Large enough for two values of the widest track, 2 * 4 floats = 32 bytes. Reading back needs
    // one such value, hence the 16 bytes of out.
    unsigned char values[32] = {};
    float weights[2] = {0.5f, 0.5f};
    unsigned char out[16];
    // Counting starts here, so this must stay below the set-up and directly above the loop.
    // Whatever is added inside the loop is counted as well.
    const testsupport::TalvekAllocScope allocations;
    for (const auto& k : cases) {
        const SAnimation& animation = *a[k.animation];
        k.track->applyKeyBasedValue(animation, 0, 1, 0.5f, k.target, k.info);
        k.track->applyKeyBasedValue(animation, 1, k.target, k.info);
        k.track->applyBlendedValue(values, weights, 2, k.target, k.info);
        k.track->applyAddedValue(values, weights, 2, k.target, k.info);
        k.track->applyValue(values, k.target, k.info);
        k.track->retrieveValue(k.target, out);
        // The hint is passed as a variable the call can update, so each track starts with a fresh
        // one and does not inherit a position found in another animation.
        int hint = 0;
        k.track->applyValue(animation, 50, k.target, k.info, hint, true);
    }
    EXPECT_EQ(allocations.allocationsSince(), 0);
}

TEST_F(GenericTrackTargets, TheOlderWrappersReachTheSameTracks)
{
    const std::vector<const SAnimation*> a = loadAnimations(nodeAnimations());
    // The wrappers are handed a non-const animation, while the loader gives out const pointers.
    // They all share the y animation, whatever track they stand for; that is enough for comparing
    // instances and sizes, and just the y wrapper is played further down.
    SAnimation& animation = const_cast<SAnimation&>(*a[2]);
    const struct {
        const char* name;
        boost::intrusive_ptr<CAnimationTrack> made;
        const IAnimationTrackEx* track;
    } cases[] = {
        {"position", testsupport::adopt<CAnimationTrack>(new CSceneNodePosition<short>(animation)),
         &CSceneNodePositionEx<short>::getInstance()},
        {"position x",
         testsupport::adopt<CAnimationTrack>(new CSceneNodePositionX<char>(animation)),
         &CSceneNodePositionXEx<char>::getInstance()},
        {"position y",
         testsupport::adopt<CAnimationTrack>(new CSceneNodePositionY<float>(animation)),
         &CSceneNodePositionYEx<float>::getInstance()},
        {"position z",
         testsupport::adopt<CAnimationTrack>(new CSceneNodePositionZ<short>(animation)),
         &CSceneNodePositionZEx<short>::getInstance()},
        {"rotation", testsupport::adopt<CAnimationTrack>(new CSceneNodeQuaternion<char>(animation)),
         &CSceneNodeQuaternionEx<char>::getInstance()},
        {"rotation angle",
         testsupport::adopt<CAnimationTrack>(new CSceneNodeQuaternionAngle<float>(animation)),
         &CSceneNodeQuaternionAngleEx<float>::getInstance()},
        {"scale", testsupport::adopt<CAnimationTrack>(new CSceneNodeScale<float>(animation)),
         &CSceneNodeScaleEx<float>::getInstance()},
        {"scale x", testsupport::adopt<CAnimationTrack>(new CSceneNodeScaleX<short>(animation)),
         &CSceneNodeScaleXEx<short>::getInstance()},
        {"scale y", testsupport::adopt<CAnimationTrack>(new CSceneNodeScaleY<char>(animation)),
         &CSceneNodeScaleYEx<char>::getInstance()},
        {"scale z", testsupport::adopt<CAnimationTrack>(new CSceneNodeScaleZ<float>(animation)),
         &CSceneNodeScaleZEx<float>::getInstance()},
        {"light colour",
         testsupport::adopt<CAnimationTrack>(new CLightColor<unsigned char>(animation)),
         &CLightColorEx<unsigned char>::getInstance()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares addresses: a wrapper must lead to the shared instance itself, not to an equal
        // copy.
        EXPECT_EQ(c.made->getAnimationTrackEx(), c.track);
        EXPECT_EQ(c.made->getValueSize(), c.track->getValueSize());
    }
    // The y track on the node through the older interface: the defaults (1, 2, 3) with key 7.
    const auto node = testsupport::adopt(new CCountingNode);
    // Index 2 is the position y row, the one whose track fits the animation, so the rows above it
    // must keep their places. The wrapper was given its animation when it was made, so the call
    // names just the key.
    cases[2].made->applyKeyBasedValue(0, node.get(), nullptr);
    EXPECT_EQ(node->getPosition(), V3(1, 7, 3));
    EXPECT_EQ(node->positions, 1);
    // And by time, halfway between the keys at 0 and 100 ms.
    int hint = 5;
    // At 50 ms the value is halfway between 7 and 9, so y becomes 8. The hint goes in as 5, beyond
    // the two keys, and must be tolerated; it comes back as 0, the key at which the interval
    // begins.
    cases[2].made->applyValue(50, node.get(), nullptr, hint, true);
    EXPECT_EQ(node->getPosition(), V3(1, 8, 3));
    EXPECT_EQ(hint, 0);
}

}  // namespace
}  // namespace gentrack
