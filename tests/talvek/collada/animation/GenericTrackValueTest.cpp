// The values of the generic tracks on kit animations: each track's value size and identity, the
// four key-based forms of every kind (floats, dequantised 8- and 16-bit keys, colour bytes, one
// animated component over the default value), which of the two interpolation forms each kind
// uses, dequantisation, angle and rotation tracks against a double-precision model of the
// engine's rotation arithmetic, blends and adds by value kind, and bad keys or missing records,
// which write nothing.
#include "GenericTrackTestSupport.h"

#include <climits>
#include <functional>
#include <iterator>
#include <limits>
#include <set>

namespace gentrack {
namespace {

using Track = const IAnimationTrackEx*;

// Tracks are handled as base pointers to the object getInstance returns, so one row type can hold
// unrelated track classes, and comparing two Track values tells whether they are the same object.
template <class T> Track instance()
{
    return &T::getInstance();
}

// The value of a form, read from a buffer that starts as 0xA5 bytes.
Bytes valueOf(Track track, const std::function<void(void*)>& form)
{
    // The parentheses matter: this is a count and a fill byte, where braces would ask for a list
    // of two elements. The buffer has exactly getValueSize bytes, so the whole of it takes part in
    // the comparisons, and a form that leaves part of its value unwritten shows up as 0xA5 bytes
    // there.
    Bytes out(static_cast<std::size_t>(track->getValueSize()), 0xA5);
    form(out.data());
    return out;
}

// What valueOf returns when a form writes nothing. Both use the same size and the same fill byte,
// and the two must be changed together, or the tests for refused keys compare against the wrong
// pattern.
Bytes untouched(Track track)
{
    return Bytes(static_cast<std::size_t>(track->getValueSize()), 0xA5);
}

// Loads kit animations through the real document path and hands out their records. The fixture
// keeps the databases for the length of a test, because the tests go on using pointers to records
// after loadAnimations has returned.
class GenericTrackValues : public dbtest::KitTest {
protected:
    // The records of the animations, loaded as one document.
    std::vector<const SAnimation*> loadAnimations(std::vector<bdae::Animation> animations)
    {
        // Going through a document means the tracks read records in the form the loader leaves
        // them. The position of an animation in the argument is its position in the result, which
        // the tests rely on when they pair records with rows by index.
        bdae::Document document;
        document.animations = std::move(animations);
        // The count of databases already held goes into the file name, so a second load within a
        // test gets a name of its own.
        m_databases.push_back(
            database("animations" + std::to_string(m_databases.size()) + ".bdae", document));
        // The records are taken from the stored database and not from a temporary, so that they
        // belong to an object that outlives this call.
        std::vector<const SAnimation*> records = animationsOf(m_databases.back());
        // A fatal assertion can't be used in a function that returns a value, so a mismatch is
        // recorded here and the function carries on. A test that indexes the result by its own row
        // count can assert the size itself.
        EXPECT_EQ(records.size(), document.animations.size())
            << testing::PrintToString(log.texts());
        // The load refuses, with a line each, animations made to fall short; the tracks asked
        // here directly must log nothing.
        log.clear();
        // The log is empty at this point, so a later check that it is empty speaks only of the
        // direct calls on the tracks.
        return records;
    }

private:
    // Declared in the fixture and not in loadAnimations, as the returned record pointers would
    // otherwise outlast their document.
    std::vector<CColladaDatabase> m_databases;
};

// One expected result for getValueSize and getIdentityValue. The size is in bytes of the output
// value, which can differ from the size of a stored key: a component track stores one number to a
// key and still writes three.
struct SIdentity {
    std::string name;
    Track track;
    int size;
    Bytes identity;
};

// Adds the ten scene node tracks for one stored element type. The expected rows are the same for
// float, char and short, because the element type affects only how keys are read and the output is
// made of floats in each case.
template <class E> void addSceneNodeTracks(std::vector<SIdentity>& rows)
{
    const std::string e = std::string(" of ") + SStorage<E>::Name;
    // The scale tracks share this identity with the positions: it is the neutral value of a
    // weighted sum, (0, 0, 0), and not the scale (1, 1, 1) that would leave a node unchanged.
    const Bytes zeros = floats({0, 0, 0});
    rows.push_back({"position" + e, instance<CSceneNodePositionEx<E>>(), 12, zeros});
    rows.push_back({"position x" + e, instance<CSceneNodePositionXEx<E>>(), 12, zeros});
    rows.push_back({"position y" + e, instance<CSceneNodePositionYEx<E>>(), 12, zeros});
    rows.push_back({"position z" + e, instance<CSceneNodePositionZEx<E>>(), 12, zeros});
    rows.push_back({"scale" + e, instance<CSceneNodeScaleEx<E>>(), 12, zeros});
    rows.push_back({"scale x" + e, instance<CSceneNodeScaleXEx<E>>(), 12, zeros});
    rows.push_back({"scale y" + e, instance<CSceneNodeScaleYEx<E>>(), 12, zeros});
    rows.push_back({"scale z" + e, instance<CSceneNodeScaleZEx<E>>(), 12, zeros});
    // The identity rotation is the quaternion (0, 0, 0, 1), in x, y, z, w order. The angle track
    // has the same size and identity, since it turns its single angle into a whole quaternion on
    // output.
    rows.push_back(
        {"rotation" + e, instance<CSceneNodeQuaternionEx<E>>(), 16, floats({0, 0, 0, 1})});
    rows.push_back({"rotation angle" + e, instance<CSceneNodeQuaternionAngleEx<E>>(), 16,
                    floats({0, 0, 0, 1})});
}

// The complete table of tracks under test. A track class added here also changes the count of
// distinct instances that the test below expects.
std::vector<SIdentity> everyTrack()
{
    std::vector<SIdentity> rows;
    addSceneNodeTracks<float>(rows);
    addSceneNodeTracks<char>(rows);
    addSceneNodeTracks<short>(rows);
    rows.push_back({"light colour", instance<CLightColorEx<unsigned char>>(), 3, bytes({0, 0, 0})});
    rows.push_back({"material float", instance<CMaterialFloatEx<1>>(), 4, floats({0})});
    rows.push_back({"material float2", instance<CMaterialFloatEx<2>>(), 8, floats({0, 0})});
    rows.push_back({"material float3", instance<CMaterialFloatEx<3>>(), 12, floats({0, 0, 0})});
    rows.push_back({"material float4", instance<CMaterialFloatEx<4>>(), 16, floats({0, 0, 0, 0})});
    rows.push_back({"material colour3", instance<CMaterialColorEx<3>>(), 3, bytes({0, 0, 0})});
    rows.push_back({"material colour4", instance<CMaterialColorEx<4>>(), 4, bytes({0, 0, 0, 0})});
    rows.push_back(
        {"material colour4 r", instance<CMaterialColorEx<4, 0>>(), 4, bytes({0, 0, 0, 0})});
    rows.push_back(
        {"material colour4 g", instance<CMaterialColorEx<4, 1>>(), 4, bytes({0, 0, 0, 0})});
    rows.push_back(
        {"material colour4 b", instance<CMaterialColorEx<4, 2>>(), 4, bytes({0, 0, 0, 0})});
    rows.push_back(
        {"material colour4 a", instance<CMaterialColorEx<4, 3>>(), 4, bytes({0, 0, 0, 0})});
    return rows;
}

// Collecting the addresses in a set shows that no two rows share an object, which could happen if
// two template arguments were mapped to one class by mistake.
TEST_F(GenericTrackValues, EveryTrackHasOneInstanceItsValueSizeAndIdentity)
{
    const std::vector<SIdentity> rows = everyTrack();
    std::set<Track> distinct;
    for (const SIdentity& row : rows) {
        SCOPED_TRACE(row.name);
        distinct.insert(row.track);
        EXPECT_EQ(row.track->getValueSize(), row.size);
        EXPECT_EQ(valueOf(row.track, [&](void* out) { row.track->getIdentityValue(out); }),
                  row.identity);
    }
    // Ten scene node tracks for each of three element types make 30; one light colour, four
    // material floats, two whole material colours and four single colour components add 11.
    EXPECT_EQ(distinct.size(), 41u);
    // The set can't show that repeated calls agree, so two calls for the same class are compared
    // directly.
    EXPECT_EQ(instance<CSceneNodeScaleYEx<short>>(), instance<CSceneNodeScaleYEx<short>>());
}

// One row: the track over its animation of three keys; two keys 0 and 1 at t, relative to key
// 2, key 1, and key 1 relative to key 2.
struct SKeyForms {
    std::string name;
    Track track;
    bdae::Animation animation;
    // The weight of key 1 in the two-key forms; key 0 gets the rest.
    float t;
    // Expected bytes in the order in which the test calls the forms. Rows are built with
    // positional initialisers, so a change of order here silently shifts the expectations of each
    // row that isn't adjusted.
    Bytes twoKeys, relativeTwoKeys, oneKey, relativeOneKey;
    // Affects only how a failure is printed. The comparison itself is on bytes in either case.
    bool asFloats = true;
};

// Whole three-component tracks. The integer keys are chosen to decode to the float keys exactly:
// the first stored key (0, -16, 4) gives 0 x 0.5 + 1 = 1, -16 x 0.25 + 2 = -2 and 4 x 2 - 4 = 4.
// One set of expected values therefore serves the three element types.
template <class E> void addVectorRows(std::vector<SKeyForms>& rows)
{
    const std::string e = std::string(" of ") + SStorage<E>::Name;
    // Decoded keys (1, -2, 4), (3, 6, -4), (0, 1, 0).
    const bdae::Animation keys =
        stored<E>(1, 3, {1, -2, 4, 3, 6, -4, 0, 1, 0}, {0, -16, 4, 4, 16, 0, -2, -4, 2},
                  {0.5f, 0.25f, 2}, {1, 2, -4});
    // At t = 0.25 the x value is 0.75 x 1 + 0.25 x 3 = 1.5, and y is 0.75 x -2 + 0.25 x 6 = 0.
    // Relative to key 2, which is (0, 1, 0), y becomes -1. A relative scale is a difference like a
    // relative position, not a quotient.
    for (const auto& track : {std::make_pair("position", instance<CSceneNodePositionEx<E>>()),
                              std::make_pair("scale", instance<CSceneNodeScaleEx<E>>())}) {
        rows.push_back({track.first + e, track.second, keys, 0.25f, floats({1.5f, 0, 2}),
                        floats({1.5f, -1, 2}), floats({3, 6, -4}), floats({3, 5, -4})});
    }
}

// Tracks that animate one component and take the other two from the default value. The second and
// third scales and offsets are decoys: a track that picked them by its component index would
// decode stored key 4 as 4 x 100 + 50 = 450 for y and not as 3.
template <class E> void addComponentRows(std::vector<SKeyForms>& rows)
{
    const std::string e = std::string(" of ") + SStorage<E>::Name;
    // Decoded keys 1, 3, 2: only element 0 of the scale and offset applies.
    const bdae::Animation keys =
        withDefaults(stored<E>(3, 1, {1, 3, 2}, {0, 4, 2}, {0.5f, 100, 1000}, {1, 50, 60}),
                     floats({10, 20, 30}));
    // Indexed by kind (0 position, 1 scale) and then by component. The six tracks read the same
    // animation, so it is the track class, and not the type in the channel, that decides which
    // component is replaced.
    const Track tracks[2][3] = {
        {instance<CSceneNodePositionXEx<E>>(), instance<CSceneNodePositionYEx<E>>(),
         instance<CSceneNodePositionZEx<E>>()},
        {instance<CSceneNodeScaleXEx<E>>(), instance<CSceneNodeScaleYEx<E>>(),
         instance<CSceneNodeScaleZEx<E>>()}};
    for (int kind = 0; kind < 2; ++kind) {
        for (int k = 0; k < 3; ++k) {
            // The default value with only component k replaced. The relative forms are expected to
            // leave the other two at 10, 20 or 30 as well: the base key is subtracted from the
            // animated component alone.
            const auto with = [&](float animated) {
                float value[3] = {10, 20, 30};
                value[k] = animated;
                return floats({value[0], value[1], value[2]});
            };
            // The keys 1 and 3 give 1.5 at t = 0.25. Against the base key 2 that is -0.5, and key
            // 1 on its own gives 3, or 3 - 2 = 1 relative to the base.
            rows.push_back({std::string(kind ? "scale " : "position ") + char('x' + k) + e,
                            tracks[kind][k], keys, 0.25f, with(1.5f), with(-0.5f), with(3),
                            with(1)});
        }
    }
}

// Builds the table for the key-form test. The numbers for floats are exactly representable, so the
// expected bytes don't depend on the order of the arithmetic; the differences in rounding have a
// test of their own.
std::vector<SKeyForms> keyFormRows()
{
    std::vector<SKeyForms> rows;
    addVectorRows<float>(rows);
    addVectorRows<char>(rows);
    addVectorRows<short>(rows);
    addComponentRows<float>(rows);
    addComponentRows<char>(rows);
    addComponentRows<short>(rows);

    // Three keys of four components. The material float tracks of width n use the first n of each,
    // so that the narrower rows are prefixes of the widest one.
    const std::vector<double> floatKeys[3] = {{1, -2, 4, 8}, {3, 6, -4, 0}, {0, 1, 0, 2}};
    // The first index is the width less one, the second the form, in the order of the fields of
    // SKeyForms. The fourth component runs from 8 to 0, so it is 6 at t = 0.25, and 4 relative to
    // the base value 2.
    const Bytes expected[4][4] = {
        {floats({1.5f}), floats({1.5f}), floats({3}), floats({3})},
        {floats({1.5f, 0}), floats({1.5f, -1}), floats({3, 6}), floats({3, 5})},
        {floats({1.5f, 0, 2}), floats({1.5f, -1, 2}), floats({3, 6, -4}), floats({3, 5, -4})},
        {floats({1.5f, 0, 2, 6}), floats({1.5f, -1, 2, 4}), floats({3, 6, -4, 0}),
         floats({3, 5, -4, -2})}};
    // The width is a template argument and can't come from the loop variable, hence a table of the
    // four instances.
    const Track materialFloats[4] = {
        instance<CMaterialFloatEx<1>>(), instance<CMaterialFloatEx<2>>(),
        instance<CMaterialFloatEx<3>>(), instance<CMaterialFloatEx<4>>()};
    for (unsigned n = 1; n <= 4; ++n) {
        std::vector<double> values;
        // Keys are stored one after the other without gaps, so cutting each to n components gives
        // the flat list that keyed expects.
        for (const std::vector<double>& key : floatKeys)
            values.insert(values.end(), key.begin(), key.begin() + n);
        const Bytes* e = expected[n - 1];
        rows.push_back({"material float" + std::to_string(n), materialFloats[n - 1],
                        keyed(62, L::Float, n, values), 0.25f, e[0], e[1], e[2], e[3]});
    }
    // Material parameters store floats whatever a quantisation record says.
    rows.push_back({"material float3 beside a quantisation record", materialFloats[2],
                    quantised(keyed(62, L::Float, 3, {1, -2, 4, 3, 6, -4, 0, 1, 0}), 0,
                              {0.5f, 0.5f, 0.5f}, {9, 9, 9}),
                    0.25f, expected[2][0], expected[2][1], expected[2][2], expected[2][3]});

    // Interpolated bytes drop their fractions; relative colours subtract the base byte modulo
    // 256 after the conversion.
    const std::vector<double> rgb = {200, 0, 10, 100, 255, 30, 50, 10, 40};
    // Halfway between 200 and 100 is 150, and between 0 and 255 it is 127.5, which is cut to 127.
    // The base key (50, 10, 40) is subtracted from those bytes: 150 - 50 = 100, 127 - 10 = 117,
    // and 20 - 40 = -20, which wraps to 236.
    for (const auto& track : {std::make_pair(16u, instance<CLightColorEx<unsigned char>>()),
                              std::make_pair(62u, instance<CMaterialColorEx<3>>())}) {
        rows.push_back({track.first == 16 ? "light colour" : "material colour3", track.second,
                        keyed(track.first, L::U8, 3, rgb), 0.5f, bytes({150, 127, 20}),
                        bytes({100, 117, 236}), bytes({100, 255, 30}), bytes({50, 245, 246}),
                        false});
    }
    // Alpha follows the same rule as the colours: (255 + 1) / 2 = 128, less the base 2 gives 126,
    // and the single key 1 less 2 wraps to 255.
    rows.push_back({"material colour4", instance<CMaterialColorEx<4>>(),
                    keyed(62, L::U8, 4, {200, 0, 10, 255, 100, 255, 30, 1, 50, 10, 40, 2}), 0.5f,
                    bytes({150, 127, 20, 128}), bytes({100, 117, 236, 126}),
                    bytes({100, 255, 30, 1}), bytes({50, 245, 246, 255}), false});
    // One animated byte over the default colour; relative keys differ from the base modulo 256
    // before they are interpolated ((5 - 10) is 251, (15 - 10) is 5: halfway is 128).
    const Track oneByte[4] = {
        instance<CMaterialColorEx<4, 0>>(), instance<CMaterialColorEx<4, 1>>(),
        instance<CMaterialColorEx<4, 2>>(), instance<CMaterialColorEx<4, 3>>()};
    // The order of steps differs from that of the whole colours above: if the base were subtracted
    // after the interpolation here, the relative value would be 10 - 10 = 0 and not 128. The
    // default's mask names the animated byte, so it is 1 shifted by k.
    for (int k = 0; k < 4; ++k) {
        const auto with = [&](int animated) {
            Bytes value = bytes({10, 20, 30, 40});
            value[k] = static_cast<std::uint8_t>(animated);
            return value;
        };
        rows.push_back(
            {"material colour4 component " + std::to_string(k), oneByte[k],
             withDefaults(keyed(62, L::U8, 1, {5, 15, 10}), bytes({10, 20, 30, 40}), 1u << k, 2),
             0.5f, with(10), with(128), with(15), with(5), false});
    }
    return rows;
}

// Runs the four forms of each row over one loaded document. Rows and records are paired by index,
// so the animations must be collected in row order.
TEST_F(GenericTrackValues, EachKindDecodesInterpolatesAndTakesItsKeysRelativeToABaseKey)
{
    std::vector<SKeyForms> rows = keyFormRows();
    std::vector<bdae::Animation> animations;
    for (const SKeyForms& row : rows)
        animations.push_back(row.animation);
    const std::vector<const SAnimation*> records = loadAnimations(animations);
    // Fatal, because the loop below indexes the records by row and would read past their end if
    // some were absent.
    ASSERT_EQ(records.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SKeyForms& row = rows[i];
        SCOPED_TRACE(row.name);
        const SAnimation& a = *records[i];
        const Track track = row.track;
        // Compares bytes, which is stricter than comparing floats: 0 and -0 are different here.
        // The values are printed in readable form only on failure.
        const auto expect = [&](const char* form, const Bytes& ours, const Bytes& expected) {
            EXPECT_EQ(ours, expected) << form << ": ours " << describe(ours, row.asFloats)
                                      << ", expected " << describe(expected, row.asFloats);
        };
        expect("two keys",
               valueOf(track, [&](void* out) { track->getKeyBasedValue(a, 0, 1, row.t, out); }),
               row.twoKeys);
        // In the relative forms the base key comes first, ahead of the key or keys to read. With
        // keys 2, 0, 1 the result is the blend of keys 0 and 1 seen from key 2.
        expect("relative two keys",
               valueOf(track, [&](void* out) { track->getKeyBasedValue(a, 2, 0, 1, row.t, out); }),
               row.relativeTwoKeys);
        expect("one key", valueOf(track, [&](void* out) { track->getKeyBasedValue(a, 1, out); }),
               row.oneKey);
        // Here the two integers are base and key. The two-key form also takes two integers but has
        // t before the output, so the argument t is what tells the overloads apart.
        expect("relative one key",
               valueOf(track, [&](void* out) { track->getKeyBasedValue(a, 2, 1, out); }),
               row.relativeOneKey);
    }
}

// (1 - t) x a + t x b and a + t x (b - a) round differently for a = 0.3, b = 0.9, t = 0.7, and
// for the bytes 3 and 3 at t = 0.1 (2.9999998 against 3).
TEST_F(GenericTrackValues, WholeValuesWeighBothKeysComponentsStepFromTheFirst)
{
    // Neighbouring floats written in hexadecimal so that no decimal conversion blurs them: the
    // result of the weighted form and the result of the stepping form.
    const float weighed = 0x1.70a3d8p-1f;
    const float stepped = 0x1.70a3d6p-1f;
    // If the two constants were the same, the cases below would pass whichever form a track used.
    ASSERT_NE(weighed, stepped);
    const Bytes zeros = floats({0, 0, 0});
    // The last key of each animation is zero, so that taking a value relative to it changes which
    // form is used without changing the value by a subtraction.
    const std::vector<const SAnimation*> a = loadAnimations(
        {keyed(1, L::Float, 3, {0.3, 0, 0, 0.9, 0, 0, 0, 0, 0}),
         withDefaults(keyed(3, L::Float, 1, {0.3, 0.9, 0}), zeros),
         keyed(62, L::Float, 1, {0.3, 0.9, 0}), keyed(16, L::U8, 3, {3, 3, 3, 3, 3, 3, 0, 0, 0}),
         withDefaults(keyed(62, L::U8, 1, {3, 3, 0}), bytes({0, 0, 0, 0}), 4, 2)});
    // The field animation is an index into the list loaded above. Together the cases show that
    // whole values use the weighted form between two keys and the stepping form when relative to a
    // base, while the single component tracks step in the plain form too.
    const struct {
        const char* name;
        Track track;
        int animation;
        float t;
        bool relative;
        Bytes expected;
    } cases[] = {
        {"position", instance<CSceneNodePositionEx<float>>(), 0, 0.7f, false,
         floats({weighed, 0, 0})},
        {"position relative to a zero key", instance<CSceneNodePositionEx<float>>(), 0, 0.7f, true,
         floats({stepped, 0, 0})},
        {"position y", instance<CSceneNodePositionYEx<float>>(), 1, 0.7f, false,
         floats({0, stepped, 0})},
        {"scale y", instance<CSceneNodeScaleYEx<float>>(), 1, 0.7f, false, floats({0, stepped, 0})},
        {"material float", instance<CMaterialFloatEx<1>>(), 2, 0.7f, false, floats({weighed})},
        {"light colour", instance<CLightColorEx<unsigned char>>(), 3, 0.1f, false,
         bytes({2, 2, 2})},
        {"light colour relative to a zero key", instance<CLightColorEx<unsigned char>>(), 3, 0.1f,
         true, bytes({3, 3, 3})},
        {"material colour4 component 2", instance<CMaterialColorEx<4, 2>>(), 4, 0.1f, false,
         bytes({0, 0, 3, 0})},
    };
    // For the colour bytes the last bit of the float decides a whole unit: 3 x 0.9 + 3 x 0.1 comes
    // to just under 3 and is cut to 2, while 3 + 0.1 x 0 stays 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SAnimation& animation = *a[c.animation];
        EXPECT_EQ(valueOf(c.track,
                          [&](void* out) {
                              if (c.relative)
                                  c.track->getKeyBasedValue(animation, 2, 0, 1, c.t, out);
                              else
                                  c.track->getKeyBasedValue(animation, 0, 1, c.t, out);
                          }),
                  c.expected);
    }
}

// offset[i] + q x scale[i], the product rounded to single precision first (-169 x 0.1 + 1 gives
// -0x1.fcccccp+3 so, -0x1.fccccep+3 in one rounding).
TEST_F(GenericTrackValues, IntegerKeysAreDequantisedWithTheProductFirst)
{
    // The s8 keys include both ends of the signed range. Plain char may be unsigned on some
    // platforms, where -128 would be read as 128 and decode to 64 in place of -64. The last
    // animation holds a huge value, a negative zero and a subnormal number, which must come
    // through unchanged; adding an offset of 0 would already turn -0 into +0.
    const std::vector<const SAnimation*> a = loadAnimations({
        quantised(keyed(1, L::S16, 3, {100, -50, 0}), 1, {0.01f, 0.01f, 0.01f}, {1, 2, 3}),
        quantised(keyed(1, L::S8, 3, {-128, 127, -1}), 0, {0.5f, 0.25f, 2}, {0, 1, -1}),
        withDefaults(quantised(keyed(2, L::S16, 1, {-169}), 1, {0.1f}, {1}), floats({7, 8, 9})),
        withDefaults(quantised(keyed(2, L::S8, 1, {-89}), 0, {0.1f}, {1}), floats({7, 8, 9})),
        keyed(1, L::Float, 3, {1e30, -0.0, 1.5e-45}),
    });
    // In the same order as the animations above, because the loop pairs them by index. In the
    // component cases only x is decoded; 8 and 9 come from the default value (7, 8, 9).
    const struct {
        const char* name;
        Track track;
        Bytes expected;
    } cases[] = {
        {"s16", instance<CSceneNodePositionEx<short>>(), floats({2, 1.5f, 3})},
        {"s8, signed on every platform", instance<CSceneNodePositionEx<char>>(),
         floats({-64, 32.75f, -3})},
        {"s16 component", instance<CSceneNodePositionXEx<short>>(),
         floats({-0x1.fcccccp+3f, 8, 9})},
        {"s8 component", instance<CSceneNodePositionXEx<char>>(), floats({-0x1.f9999cp+2f, 8, 9})},
        {"float, as stored", instance<CSceneNodePositionEx<float>>(),
         floats({1e30f, -0.0f, 1.5e-45f})},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Track track = cases[i].track;
        // These animations hold one key, so only the form for a single key can be used, and no
        // interpolation hides the rounding of the dequantisation.
        const Bytes ours =
            valueOf(track, [&](void* out) { track->getKeyBasedValue(*a[i], 0, out); });
        EXPECT_EQ(ours, cases[i].expected) << describe(ours, true);
    }
}

// The angle keys 0.5, 1.5 and 0.25 radians (as stored, or dequantised) about the unit axis of the
// default value.
template <class E> bdae::Animation angleKeys(std::uint32_t type)
{
    // The stored integers 1, 5 and 0 decode as 1 x 0.25 + 0.25 = 0.5, 5 x 0.25 + 0.25 = 1.5 and
    // 0.25. The axis has unit length, since 0.36 + 0.64 = 1, as SQuat::about requires.
    return withDefaults(stored<E>(type, 1, {0.5, 1.5, 0.25}, {1, 5, 0}, {0.25f}, {0.25f}),
                        floats({0, 0.6f, 0.8f}));
}

// Plain two-key values interpolate the angle and then build the rotation, while the relative form
// is checked against a slerp between two rotations. With one shared axis the products commute, so
// this test can't tell their order; the test of whole rotations uses different axes for that.
TEST_F(GenericTrackValues, AngleTracksTurnAboutTheAxisOfTheDefaultValue)
{
    const std::vector<const SAnimation*> a =
        loadAnimations({angleKeys<float>(9), angleKeys<char>(6), angleKeys<short>(8)});
    const struct {
        const char* name;
        Track track;
    } tracks[] = {{"float", instance<CSceneNodeQuaternionAngleEx<float>>()},
                  {"s8", instance<CSceneNodeQuaternionAngleEx<char>>()},
                  {"s16", instance<CSceneNodeQuaternionAngleEx<short>>()}};
    // The axis is given in single precision, as in the stored default value, so the model starts
    // from the same rounded numbers.
    const auto about = [](double angle) { return SQuat::about(angle, 0, 0.6f, 0.8f); };
    for (std::size_t i = 0; i < std::size(tracks); ++i) {
        SCOPED_TRACE(tracks[i].name);
        const Track track = tracks[i].track;
        const SAnimation& animation = *a[i];
        // Starts from a quaternion of nines, which no expected rotation comes near, so a form that
        // leaves the output alone fails the comparison.
        const auto value = [&](const std::function<void(void*)>& form) {
            core::quaternion q(9, 9, 9, 9);
            form(&q);
            return q;
        };
        // 0.5 x 0.75 + 1.5 x 0.25 = 0.75 radians.
        expectNear(value([&](void* out) { track->getKeyBasedValue(animation, 0, 1, 0.25f, out); }),
                   about(0.75));
        // Undoing the base turn of 0.25 and then turning by the blend, which is 0.75 about the
        // same axis, leaves a turn of 0.5.
        expectNear(
            value([&](void* out) { track->getKeyBasedValue(animation, 2, 0, 1, 0.25f, out); }),
            about(0.25).conjugate().then(SQuat::slerp(about(0.5), about(1.5), 0.25)));
        expectNear(value([&](void* out) { track->getKeyBasedValue(animation, 1, out); }),
                   about(1.5));
        expectNear(value([&](void* out) { track->getKeyBasedValue(animation, 2, 1, out); }),
                   about(0.25).conjugate().then(about(1.5)));
    }
}

// Unit rotations stored as floats, as s16 / 16384 and as s8 / 64 (both exact dequantisations).
template <class E> bdae::Animation rotationKeys(const std::vector<SQuat>& keys, double unit)
{
    // Both lists are filled for each element type, and stored picks the one it needs: for float
    // the rounded integers are dropped.
    std::vector<double> values, integers;
    for (const SQuat& q : keys) {
        for (double c : {q.x, q.y, q.z, q.w}) {
            values.push_back(c);
            // A component of 1 becomes 64 or 16384, which fits the signed type. Rounding to the
            // nearest integer puts the decoded component within half a step of the original.
            integers.push_back(std::round(c * unit));
        }
    }
    // The units in use are powers of two, so their reciprocals are exact as floats and decoding
    // adds no error to that of the rounding.
    const float scale = static_cast<float>(1 / unit);
    return stored<E>(5, 4, values, integers, {scale, scale, scale, scale}, {0, 0, 0, 0});
}

// The three keys turn about different axes, so their products depend on the order and a swapped
// product in the relative forms shows up.
TEST_F(GenericTrackValues, RotationTracksBlendTheirKeysAndTurnRelativeToTheBaseKey)
{
    const std::vector<SQuat> keys = {SQuat::about(0.4, 0, 0, 1), SQuat::about(1.4, 0.6, 0.8, 0),
                                     SQuat::about(-0.3, 1, 0, 0)};
    const std::vector<const SAnimation*> a =
        loadAnimations({rotationKeys<float>(keys, 1), rotationKeys<char>(keys, 64),
                        rotationKeys<short>(keys, 16384)});
    const struct {
        const char* name;
        Track track;
        // Half a quantisation step for the integer types. It applies only to the check of a
        // decoded key against its source; the blends use the default tolerance of expectNear.
        double tolerance;  // of the stored keys
    } tracks[] = {{"float", instance<CSceneNodeQuaternionEx<float>>(), 1e-7},
                  {"s8", instance<CSceneNodeQuaternionEx<char>>(), 0.5 / 64},
                  {"s16", instance<CSceneNodeQuaternionEx<short>>(), 0.5 / 16384}};
    for (std::size_t i = 0; i < std::size(tracks); ++i) {
        SCOPED_TRACE(tracks[i].name);
        const Track track = tracks[i].track;
        const SAnimation& animation = *a[i];
        // The model below starts from the keys as the track decodes them. This keeps the
        // quantisation error, up to 0.5 / 64 for s8, out of comparisons that allow only 1e-6.
        core::quaternion decoded[3];
        for (int k = 0; k < 3; ++k)
            track->getKeyBasedValue(animation, k, &decoded[k]);
        const SQuat v0 = SQuat::of(decoded[0]), v1 = SQuat::of(decoded[1]);
        const SQuat base = SQuat::of(decoded[2]);
        expectNear(decoded[1], keys[1], tracks[i].tolerance);

        core::quaternion q;
        // The blend of the two keys with the weights 1 - t and t; the ends are the keys exactly.
        track->getKeyBasedValue(animation, 0, 1, 0.0f, &q);
        // Compared without tolerance: with t = 0 the second key has weight 0, and no rounding may
        // creep into the first.
        EXPECT_EQ(q, decoded[0]);
        track->getKeyBasedValue(animation, 0, 1, 1.0f, &q);
        EXPECT_EQ(q, decoded[1]);
        const float t = 0.3f;
        track->getKeyBasedValue(animation, 0, 1, t, &q);
        // The step is the share of the second weight in the sum of both, computed in single
        // precision like the weights themselves, as in modelBlend.
        expectNear(q, SQuat::slerp(v0, v1, t / ((1.0f - t) + t)));
        track->getKeyBasedValue(animation, 2, 0, 1, t, &q);
        // The inverse of the base comes first in the product, then the blend. The relative form
        // takes t as the slerp step directly, without dividing by a sum of weights.
        expectNear(q, base.conjugate().then(SQuat::slerp(v0, v1, t)));
        track->getKeyBasedValue(animation, 2, 1, &q);
        expectNear(q, base.conjugate().then(v1));
    }
}

// The blend and add of rotations, modelled step by step.
SQuat modelBlend(const std::vector<SQuat>& values, const std::vector<float>& weights)
{
    // Leading zero weights are passed over so that the running value starts from a rotation that
    // counts. With no such rotation, or no values, the result is the identity.
    std::size_t first = 0;
    while (first < weights.size() && weights[first] == 0.0f)
        ++first;
    if (first == weights.size())
        return SQuat{};
    SQuat r = values[first];
    float sum = weights[first];
    // A first weight of exactly 1 returns its value at once and later weights are not looked at:
    // with weights 1 and 0.5 the second rotation has no influence.
    if (sum == 1.0f)
        return r;
    // Each further rotation is mixed in by its share of the sum so far. Weights 0.2, 0.3 and 0.5
    // give slerp steps of 0.3 / 0.5 = 0.6 and then 0.5 / 1 = 0.5. The result depends on the order
    // of the values.
    for (std::size_t k = first + 1; k < weights.size(); ++k) {
        if (weights[k] == 0.0f)
            continue;
        sum += weights[k];
        // The share may leave the range from 0 to 1: weights 0.5 and -1 sum to -0.5, so the step
        // is -1 / -0.5 = 2, which carries the slerp on beyond the second rotation.
        r = SQuat::slerp(r, values[k], weights[k] / sum);
    }
    return r;
}

// Multiplies partial turns in the order of the values, with no division by the sum of the weights.
// A weight w contributes the slerp from the identity by w; a negative one contributes the inverse
// rotation by its size.
SQuat modelAdd(const std::vector<SQuat>& values, const std::vector<float>& weights)
{
    SQuat r;
    // A weight of 0 and one that is not a number fail both comparisons and so contribute nothing.
    for (std::size_t j = 0; j < weights.size(); ++j) {
        if (weights[j] > 0)
            r = r.then(SQuat::slerp(SQuat{}, values[j], weights[j]));
        else if (weights[j] < 0)
            r = r.then(SQuat::slerp(SQuat{}, values[j].conjugate(), -weights[j]));
    }
    return r;
}

// Checks both operations with the same inputs, because their rules differ: the blend works with
// shares of the total weight, the add with the weights as they are.
TEST_F(GenericTrackValues, RotationsBlendByShareOfTheWeightsAndAddAsProductsOfPartialTurns)
{
    const std::vector<core::quaternion> all = {
        core::quaternion(0, 0, std::sin(0.2f), std::cos(0.2f)),
        core::quaternion(0.6f * std::sin(0.7f), 0.8f * std::sin(0.7f), 0, std::cos(0.7f)),
        core::quaternion(std::sin(-1.1f), 0, 0, std::cos(-1.1f))};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<float> weights;
        // Set where no slerp should happen at all, so that the result can be required to equal the
        // first value exactly and not just nearly.
        bool exactFirst;  // the blend is the first weighted value itself
        bool blendDefined = true;
    } cases[] = {
        {"the first weight 0 is skipped", {0, 0.25f, 0.75f}, false},
        {"a first weight of 1 ends the blend", {1, 0.5f}, true},
        {"one value whatever its weight", {0.3f}, true},
        {"shares of 0.2, 0.3 and 0.5", {0.2f, 0.3f, 0.5f}, false},
        {"weights 0.5 and -1", {0.5f, -1}, false},
        // The blend takes it as a weight and so has no defined result.
        {"a weight that is not a number adds nothing", {0, nan, 1}, false, false},
        {"no weighted value", {0, 0}, false},
        {"no value", {}, false},
    };
    // The angle track is included because its values, once decoded, are whole quaternions: it must
    // blend and add them like the rotation track and not by angle.
    for (const Track track : {instance<CSceneNodeQuaternionEx<float>>(),
                              instance<CSceneNodeQuaternionAngleEx<short>>()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The number of weights decides how many rotations take part; the empty case passes a
            // count of 0.
            std::vector<core::quaternion> values(all.begin(), all.begin() + c.weights.size());
            std::vector<SQuat> model;
            for (const core::quaternion& q : values)
                model.push_back(SQuat::of(q));
            std::vector<float> weights = c.weights;
            const int count = static_cast<int>(weights.size());
            core::quaternion blended(9, 9, 9, 9), added(9, 9, 9, 9);
            track->getBlendedValue(values.data(), weights.data(), count, &blended);
            track->getAddedValue(values.data(), weights.data(), count, &added);
            if (c.blendDefined) {
                expectNear(blended, modelBlend(model, c.weights));
            }
            if (c.exactFirst) {
                EXPECT_EQ(blended, values[0]);
            }
            // Checked in the case with an undefined blend too, because the add has a defined
            // result there: the rotation with that weight is left out.
            expectNear(added, modelAdd(model, c.weights));
        }
    }
}

// One set of inputs with a single expected result, since for vectors and colours the blend and the
// add come to the same sum.
struct SBlend {
    const char* name;
    Track track;
    Bytes values;
    std::vector<float> weights;
    Bytes expected;  // of the blend and of the add
    bool asFloats = true;
};

// The sums are not divided by the total weight: 0.5 x 1 + 0.25 x 3 = 1.25 although the weights add
// up to 0.75. A single value is the exception and is returned unscaled, even with weight 0.3 or 0.
TEST_F(GenericTrackValues, VectorsAndColoursBlendAndAddAsWeightedSums)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The colour results agree with a conversion that clamps to the unsigned 32-bit range and then
    // keeps the low byte. 500 becomes 244, -10 and a sum that is not a number become 0, and 1e31
    // clamps to the largest integer, whose low byte is 255. The track for one colour component
    // still blends all four bytes.
    const SBlend cases[] = {
        {"position: one value whatever its weight",
         instance<CSceneNodePositionEx<float>>(),
         floats({1, 2, 3}),
         {0.3f},
         floats({1, 2, 3})},
        {"position: two values",
         instance<CSceneNodePositionEx<short>>(),
         floats({1, 2, 3, 3, -2, 1}),
         {0.5f, 0.25f},
         floats({1.25f, 0.5f, 1.75f})},
        {"position: no value", instance<CSceneNodePositionEx<float>>(), {}, {}, floats({0, 0, 0})},
        {"scale z: three values",
         instance<CSceneNodeScaleZEx<char>>(),
         floats({1, 1, 1, 2, 2, 2, 4, 4, 4}),
         {0.5f, 0.25f, 0.125f},
         floats({1.5f, 1.5f, 1.5f})},
        {"material float2",
         instance<CMaterialFloatEx<2>>(),
         floats({1, 2, 4, 8}),
         {2, -0.5f},
         floats({0, 0})},
        {"material float: one value",
         instance<CMaterialFloatEx<1>>(),
         floats({10}),
         {0.3f},
         floats({10})},
        {"light colour: sums wrap",
         instance<CLightColorEx<unsigned char>>(),
         bytes({250, 250, 250, 250, 250, 250}),
         {1, 1},
         bytes({244, 244, 244}),
         false},
        {"light colour: halves",
         instance<CLightColorEx<unsigned char>>(),
         bytes({200, 0, 1, 100, 255, 2}),
         {0.5f, 0.5f},
         bytes({150, 127, 1}),
         false},
        {"light colour: one value whatever its weight",
         instance<CLightColorEx<unsigned char>>(),
         bytes({1, 2, 3}),
         {0},
         bytes({1, 2, 3}),
         false},
        {"light colour: no value",
         instance<CLightColorEx<unsigned char>>(),
         {},
         {},
         bytes({0, 0, 0}),
         false},
        {"light colour: a weight that is not a number",
         instance<CLightColorEx<unsigned char>>(),
         bytes({10, 10, 10, 0, 5, 20}),
         {nan, 1},
         bytes({0, 0, 0}),
         false},
        {"light colour: negative sums",
         instance<CLightColorEx<unsigned char>>(),
         bytes({10, 10, 10, 20, 5, 30}),
         {1, -1},
         bytes({0, 5, 0}),
         false},
        {"light colour: past the 32-bit range",
         instance<CLightColorEx<unsigned char>>(),
         bytes({10, 0, 1, 0, 0, 0}),
         {1e30f, 1},
         bytes({255, 0, 255}),
         false},
        {"material colour4",
         instance<CMaterialColorEx<4>>(),
         bytes({10, 20, 30, 40, 30, 40, 50, 60}),
         {0.5f, 0.5f},
         bytes({20, 30, 40, 50}),
         false},
        {"material colour4 component 1",
         instance<CMaterialColorEx<4, 1>>(),
         bytes({10, 20, 30, 40, 30, 40, 50, 60}),
         {0.5f, 0.5f},
         bytes({20, 30, 40, 50}),
         false},
    };
    for (const SBlend& c : cases) {
        SCOPED_TRACE(c.name);
        // Working on copies gives the comparison after the calls something to hold the inputs
        // against.
        Bytes values = c.values;
        std::vector<float> weights = c.weights;
        const int count = static_cast<int>(weights.size());
        const Bytes blended = valueOf(c.track, [&](void* out) {
            c.track->getBlendedValue(values.data(), weights.data(), count, out);
        });
        const Bytes added = valueOf(c.track, [&](void* out) {
            c.track->getAddedValue(values.data(), weights.data(), count, out);
        });
        EXPECT_EQ(blended, c.expected) << describe(blended, c.asFloats);
        EXPECT_EQ(added, c.expected) << describe(added, c.asFloats);
        // Checked after both calls, so a change made by either the blend or the add is caught.
        EXPECT_EQ(values, c.values) << "the inputs stay as they were";
    }
}

// The output may be any of the inputs, so a track has to finish reading a value before it writes
// over it.
TEST_F(GenericTrackValues, ABlendMayWriteOverItsOwnInputs)
{
    std::vector<float> values = {1, 2, 3, 3, -2, 1};
    float weights[2] = {0.5f, 0.25f};
    // The output is the first input here. The three floats of the second value must stay as they
    // were, which also shows that only one value is written.
    instance<CSceneNodePositionEx<float>>()->getBlendedValue(values.data(), weights, 2,
                                                             values.data());
    EXPECT_EQ(values, (std::vector<float>{1.25f, 0.5f, 1.75f, 3, -2, 1}));
    core::quaternion rotations[2] = {core::quaternion(0, 0, 0, 1),
                                     core::quaternion(0, 0, std::sin(0.5f), std::cos(0.5f))};
    float halves[2] = {0.5f, 0.5f};
    // The output is the second input, which is harder: a running result kept in the output would
    // destroy this rotation before it is read. Half the way from no turn to a turn of 1 radian is
    // a turn of 0.5.
    instance<CSceneNodeQuaternionEx<float>>()->getBlendedValue(rotations, halves, 2, &rotations[1]);
    expectNear(rotations[1], SQuat::about(0.5, 0, 0, 1));
}

// A track of each value rule over its animation of three keys.
struct SReadable {
    const char* name;
    Track track;
    bdae::Animation animation;
};

// One animation with complete data for each way of reading a value, so that a refusal can be put
// down to the key alone. The quantised ones use scale 1 and offset 0, which decodes the stored
// integers as they are.
std::vector<SReadable> readableTracks()
{
    const Bytes axis = floats({0, 0, 1});
    return {
        {"position of float", instance<CSceneNodePositionEx<float>>(),
         keyed(1, L::Float, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"scale of s8", instance<CSceneNodeScaleEx<char>>(),
         quantised(keyed(10, L::S8, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0, {1, 1, 1}, {0, 0, 0})},
        {"position y of s16", instance<CSceneNodePositionYEx<short>>(),
         withDefaults(quantised(keyed(3, L::S16, 1, {1, 2, 3}), 1, {1}, {0}), floats({1, 2, 3}))},
        {"rotation of s16", instance<CSceneNodeQuaternionEx<short>>(),
         quantised(keyed(5, L::S16, 4, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}), 1, {1, 1, 1, 1},
                   {0, 0, 0, 0})},
        {"rotation angle of float", instance<CSceneNodeQuaternionAngleEx<float>>(),
         withDefaults(keyed(9, L::Float, 1, {1, 2, 3}), axis)},
        {"light colour", instance<CLightColorEx<unsigned char>>(),
         keyed(16, L::U8, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"material float4", instance<CMaterialFloatEx<4>>(),
         keyed(62, L::Float, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
        {"material colour4 component 3", instance<CMaterialColorEx<4, 3>>(),
         withDefaults(keyed(62, L::U8, 1, {1, 2, 3}), bytes({1, 2, 3, 4}), 8, 2)},
    };
}

// Every key-based form with each key in turn replaced by `bad`, then with good keys.
void expectBadKeysWriteNothing(Track track, const SAnimation& a, int bad)
{
    // Two plain two-key calls, three relative ones, one for a single key and two for a relative
    // single key. The other keys in each call are 0 or 1, so with an otherwise complete animation
    // only the replaced key can be the cause of a refusal.
    const std::function<void(void*)> forms[] = {
        [&](void* out) { track->getKeyBasedValue(a, bad, 1, 0.5f, out); },
        [&](void* out) { track->getKeyBasedValue(a, 0, bad, 0.5f, out); },
        [&](void* out) { track->getKeyBasedValue(a, bad, 0, 1, 0.5f, out); },
        [&](void* out) { track->getKeyBasedValue(a, 0, bad, 1, 0.5f, out); },
        [&](void* out) { track->getKeyBasedValue(a, 0, 0, bad, 0.5f, out); },
        [&](void* out) { track->getKeyBasedValue(a, bad, out); },
        [&](void* out) { track->getKeyBasedValue(a, bad, 0, out); },
        [&](void* out) { track->getKeyBasedValue(a, 0, bad, out); },
    };
    // The whole buffer is compared, so a form that writes part of the value before it notices the
    // bad key fails too.
    for (std::size_t f = 0; f < std::size(forms); ++f)
        EXPECT_EQ(valueOf(track, forms[f]), untouched(track)) << "form " << f << ", key " << bad;
}

// The counterpart that gives the refusals their meaning: a track that wrote nothing for good keys
// either would pass expectBadKeysWriteNothing. Key 2 is the last of the three, so an upper bound
// set one too low is noticed.
void expectGoodKeysWrite(Track track, const SAnimation& a)
{
    EXPECT_NE(valueOf(track, [&](void* out) { track->getKeyBasedValue(a, 1, 2, 0.5f, out); }),
              untouched(track));
    EXPECT_NE(valueOf(track, [&](void* out) { track->getKeyBasedValue(a, 2, out); }),
              untouched(track));
}

TEST_F(GenericTrackValues, KeysOutsideTheAnimationWriteNothing)
{
    const std::vector<SReadable> tracks = readableTracks();
    std::vector<bdae::Animation> animations;
    for (const SReadable& r : tracks)
        animations.push_back(r.animation);
    const std::vector<const SAnimation*> a = loadAnimations(animations);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(tracks[i].name);
        // -1 and 3 lie just outside the three keys. The two extremes catch a bounds check that
        // first adds to the key or multiplies it, which could overflow.
        for (int bad : {-1, 3, INT_MAX, INT_MIN})
            expectBadKeysWriteNothing(tracks[i].track, *a[i], bad);
        expectGoodKeysWrite(tracks[i].track, *a[i]);
    }
    // Bad keys are refused silently. The load emptied the log, so a line found here comes from the
    // calls above.
    EXPECT_TRUE(log.texts().empty());
}

// The keys asked for are ordinary ones here; what lacks is data the track needs to decode them. It
// must notice this before it writes, for plain and relative forms alike.
TEST_F(GenericTrackValues, MissingKeysDefaultsOrQuantisationWriteNothing)
{
    const Bytes axis = floats({0, 0, 1});
    bdae::Animation noKeys = keyed(1, L::Float, 3, {});
    noKeys.sources.clear();
    // A defaults record that is present but empty, unlike the animation before it, which has no
    // such record: testing for the record alone is not enough.
    bdae::Animation defaultsWithoutValue = withDefaults(keyed(3, L::Float, 1, {1, 2, 3}), {});
    // Each animation falls short in one respect. The s8 angle, for example, does have its axis, so
    // only the absent quantisation can stop it.
    const std::vector<const SAnimation*> a =
        loadAnimations({noKeys, keyed(3, L::Float, 1, {1, 2, 3}), defaultsWithoutValue,
                        keyed(9, L::Float, 1, {1, 2, 3}), keyed(62, L::U8, 1, {1, 2, 3}),
                        keyed(1, L::S16, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}),
                        withDefaults(keyed(6, L::S8, 1, {1, 2, 3}), axis),
                        keyed(5, L::S16, 4, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0})});
    const struct {
        const char* name;
        Track track;
    } cases[] = {
        {"no sources", instance<CSceneNodePositionEx<float>>()},
        {"component without defaults", instance<CSceneNodePositionYEx<float>>()},
        {"component whose defaults have no value", instance<CSceneNodePositionYEx<float>>()},
        {"angle without axis", instance<CSceneNodeQuaternionAngleEx<float>>()},
        {"one colour byte without defaults", instance<CMaterialColorEx<4, 0>>()},
        {"s16 without quantisation", instance<CSceneNodePositionEx<short>>()},
        {"s8 angle without quantisation", instance<CSceneNodeQuaternionAngleEx<char>>()},
        {"s16 rotation without quantisation", instance<CSceneNodeQuaternionEx<short>>()},
    };
    // The two lists are paired by index, so an entry added to one needs its partner at the same
    // place in the other.
    ASSERT_EQ(a.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Every form over keys 0 and 1, which the animation would hold.
        expectBadKeysWriteNothing(cases[i].track, *a[i], 0);
    }
    // The load does report such animations, but those lines were cleared in loadAnimations; the
    // tracks themselves add none.
    EXPECT_TRUE(log.texts().empty());
}

}  // namespace
}  // namespace gentrack
