// The scene particle affectors: what one affect call does to particles, first calls and disabled
// affectors, the random percentages against an independent model of the engine's generator, and
// settings through attribute sets and attribute XML files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "../../video/AttributeFileSupport.h"
#include "../SceneXmlTestSupport.h"
#include "talvek/AppPath.h"
#include "talvek/io/CAttributes.h"
#include "talvek/os/Randomizer.h"
#include "talvek/scene/CParticleAttractionAffector.h"
#include "talvek/scene/CParticleFadeOutAffector.h"
#include "talvek/scene/CParticleGravityAffector.h"
#include "talvek/scene/CParticleRotationAffector.h"
#include "talvek/scene/CParticleSizeAffector.h"
#include "talvek/scene/CParticleSpinAffector.h"
#include "testsupport/CommaLocale.h"
#include "testsupport/TempDir.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using talvek::core::vector3d;
using talvek::io::CAttributes;
using talvek::scene::CParticleAttractionAffector;
using talvek::scene::CParticleFadeOutAffector;
using talvek::scene::CParticleGravityAffector;
using talvek::scene::CParticleRotationAffector;
using talvek::scene::CParticleSizeAffector;
using talvek::scene::CParticleSpinAffector;
using talvek::scene::IParticleAffector;
using talvek::scene::SParticle;
using talvek::video::SColor;
using V3 = vector3d<float>;
using AffectorPtr = boost::intrusive_ptr<IParticleAffector>;

// Single precision on purpose: expected angles are built as fraction * kPi * 2.f, so they round in
// float before nearlyEqual compares them.
constexpr float kPi = 3.1415927f;
// Goes into setters, variations and attribute sets to check that a value for which every ordered
// comparison is false still leads to a defined result.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The engine's generator as its definition gives it: x' = 40692 x mod 2147483399 from
// 0x0F0F0F0F, in 64-bit arithmetic instead of the engine's 32-bit decomposition.
class RandomizerModel {
public:
    // Advances the state and returns it, so the value drawn and the new seed are the same number.
    // From 0x0F0F0F0F, which is 252645135, the first result is 632802407.
    int next()
    {
        // The state stays below 2147483399, so the product stays below about 8.8e13 and fits in 64
        // bits. In 32 bits it would overflow at the first step.
        m_state = m_state * 40692 % 2147483399;
        // The remainder is below 2^31, so the narrowing loses nothing.
        return static_cast<int>(m_state);
    }

private:
    // A new model stands at the starting seed. It agrees with the engine only if
    // Randomizer::reset() ran and nothing was drawn since, which is why the tests reset the engine
    // before they compare the two.
    std::int64_t m_state = 0x0F0F0F0F;
};

// A particle with a distinct value in every field, so that a test sees any field it did not
// expect to change.
SParticle particle(std::uint32_t start, std::uint32_t end, const V3& position = V3(0, 0, 0))
{
    SParticle p;
    p.Position = position;
    // Differs from StartMovement below, so a gravity case can tell a movement left alone from one
    // handed over to the start movement.
    p.Movement = V3(0.5f, -0.25f, 1.f);
    p.StartTime = start;
    p.EndTime = end;
    // Differs from StartColor, so a fade-out that does not apply must leave (1, 2, 3, 4) in place.
    // Writing the start colour back would show as a failure.
    p.Color = SColor(1, 2, 3, 4);
    p.StartColor = SColor(255, 0, 100, 255);
    p.StartMovement = V3(0.125f, 0.25f, -0.5f);
    p.Size = 7.f;
    // Both variations are 0, so by default neither the size nor the turn is reduced. Cases that
    // need a percentage of the particle's own set it through withVariations.
    p.SizeVariation = 0.f;
    p.SpinAngle = 0.5f;
    p.SpinVariation = 0.f;
    return p;
}

// Works on its own copy of the particle and returns it, so it can wrap particle() directly inside
// the case tables. Both variations are percentages.
SParticle withVariations(SParticle p, float sizeVariation, float spinVariation)
{
    p.SizeVariation = sizeVariation;
    p.SpinVariation = spinVariation;
    return p;
}

::testing::AssertionResult nearlyEqual(float actual, float expected)
{
    // The tolerance is absolute up to magnitude 1 and relative above it: 1e-5 for an expected 0.5,
    // but 1e15 for an expected 1e20. An expected NaN accepts only NaN, and an actual NaN against a
    // number fails because the comparison is false.
    if (std::isnan(expected)
            ? std::isnan(actual)
            : std::fabs(actual - expected) <= 1e-5f * std::fmax(1.f, std::fabs(expected)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " instead of " << expected;
}

// Compares a whole particle, so a change to a field the case did not mention fails too. Floats get
// the tolerance of nearlyEqual, while times and packed colours must match exactly.
void expectParticle(const SParticle& actual, const SParticle& expected)
{
    const float actualFloats[] = {
        actual.Position.X,      actual.Position.Y, actual.Position.Z,      actual.Movement.X,
        actual.Movement.Y,      actual.Movement.Z, actual.StartMovement.X, actual.StartMovement.Y,
        actual.StartMovement.Z, actual.Size,       actual.SizeVariation,   actual.SpinAngle,
        actual.SpinVariation};
    const float expectedFloats[] = {expected.Position.X,      expected.Position.Y,
                                    expected.Position.Z,      expected.Movement.X,
                                    expected.Movement.Y,      expected.Movement.Z,
                                    expected.StartMovement.X, expected.StartMovement.Y,
                                    expected.StartMovement.Z, expected.Size,
                                    expected.SizeVariation,   expected.SpinAngle,
                                    expected.SpinVariation};
    // The three arrays are matched by index and the loop takes its length from this one. A field
    // added to the particle has to go into all three at the same place, or values are compared
    // under the wrong name.
    const char* const names[] = {
        "Position.X",    "Position.Y",      "Position.Z",      "Movement.X",      "Movement.Y",
        "Movement.Z",    "StartMovement.X", "StartMovement.Y", "StartMovement.Z", "Size",
        "SizeVariation", "SpinAngle",       "SpinVariation"};
    for (unsigned i = 0; i < sizeof(names) / sizeof(names[0]); ++i)
        EXPECT_TRUE(nearlyEqual(actualFloats[i], expectedFloats[i])) << names[i];
    EXPECT_EQ(actual.StartTime, expected.StartTime);
    EXPECT_EQ(actual.EndTime, expected.EndTime);
    // Compares the packed 32-bit value and prints it in hex, where the channels can be read off.
    EXPECT_EQ(actual.Color.color, expected.Color.color) << std::hex << actual.Color.color;
    EXPECT_EQ(actual.StartColor.color, expected.StartColor.color);
}

// Like the helpers below, returns the affector through its base interface. Cases that need a
// setter of the concrete kind cast the pointer back.
AffectorPtr attraction(const V3& point, float speed, bool attract, bool x = true, bool y = true,
                       bool z = true)
{
    return testsupport::adopt(new CParticleAttractionAffector(point, speed, attract, x, y, z));
}

// The time is a whole number of milliseconds and 0 becomes 1 here. A stored time of 0 or below is
// reached through setFadeOutTime or through attributes instead.
AffectorPtr fadeOut(const SColor& target, std::uint32_t time)
{
    return testsupport::adopt(new CParticleFadeOutAffector(target, time));
}

// The time is unsigned here, so the negative and NaN cases have to go through setTimeForceLost,
// which takes a float.
AffectorPtr gravity(const V3& force, std::uint32_t timeForceLost)
{
    return testsupport::adopt(new CParticleGravityAffector(force, timeForceLost));
}

AffectorPtr rotation(const V3& speed, const V3& pivot)
{
    return testsupport::adopt(new CParticleRotationAffector(speed, pivot));
}

// The variation is a percentage that can be taken off the target, and the two times are in
// milliseconds. A time of 0 switches that phase off, which the percentage tests use to see the
// reduced target directly.
AffectorPtr size(float target, float variation, std::uint32_t growFor, std::uint32_t fadeFor)
{
    return testsupport::adopt(new CParticleSizeAffector(target, variation, growFor, fadeFor));
}

// A spin time of 0 becomes 1000 here, but setSpinTime(0) keeps the 0. Both paths have a case in
// the table.
AffectorPtr spin(std::uint32_t spinTime, float variation)
{
    return testsupport::adopt(new CParticleSpinAffector(spinTime, variation));
}

// One affect call: the clock in milliseconds, and the enabled flag set on the affector just before
// it.
struct Call {
    std::uint32_t now;
    bool enabled;
};

// One row of the table: an affector, the calls made on it and the change they must add up to. Only
// the state after the last call is compared, so a case about an intermediate state needs a shorter
// call list.
struct AffectCase {
    const char* name;
    // A factory rather than an object, because attraction and rotation remember the time of their
    // last call. Each run of the test then starts with an affector whose clock is unstarted.
    std::function<AffectorPtr()> make;
    // Each call affects the same particles, in this order.
    std::vector<Call> calls;
    // The starting state. The test affects one copy and lets change edit another, so change
    // describes just the differences.
    std::vector<SParticle> particles;
    // Turns a copy of the particles into what they must be after the last call.
    std::function<void(std::vector<SParticle>&)> change;
};

// Chosen so that a quarter of the way back to the start colour (255, 0, 100, 255) is whole in each
// channel: 15 + 240 / 4 = 75, 200 - 200 / 4 = 150, 0 + 100 / 4 = 25 and 55 + 200 / 4 = 105.
const SColor kTarget(15, 200, 0, 55);

const AffectCase kAffectCases[] = {
    // Attraction: speed is distance per second, along the normalized direction to the point.
    {"attraction: the first call only starts the clock",
     [] { return attraction(V3(10, 0, 0), 2, true); },
     {{1000, true}},
     {particle(0, 5000)},
     [](std::vector<SParticle>&) {}},
    {"attraction: the second call moves by speed times the seconds between the calls",
     [] { return attraction(V3(10, 0, 0), 2, true); },
     {{1000, true}, {1500, true}},
     {particle(0, 5000), particle(0, 5000, V3(10, 4, 0))},
     [](std::vector<SParticle>& p) {
         // 500 ms at speed 2 is a step of 1. The first particle goes from x 0 to 1, and the
         // second, straight above the point, goes down from y 4 to 3.
         p[0].Position = V3(1, 0, 0);
         p[1].Position = V3(10, 3, 0);
     }},
    {"attraction: every call after the first moves again",
     [] { return attraction(V3(10, 0, 0), 2, true); },
     {{1000, true}, {1500, true}, {2500, true}},
     {particle(0, 5000)},
     [](std::vector<SParticle>& p) { p[0].Position = V3(3, 0, 0); }},
    {"attraction: repelling moves away from the point",
     [] { return attraction(V3(10, 0, 0), 2, false); },
     {{1000, true}, {1500, true}},
     {particle(0, 5000)},
     [](std::vector<SParticle>& p) { p[0].Position = V3(-1, 0, 0); }},
    {"attraction: with affect y false every y stays",
     [] { return attraction(V3(3, 4, 0), 10, true, true, false, true); },
     {{1000, true}, {1500, true}},
     {particle(0, 5000), particle(0, 5000, V3(3, 8, 3))},
     [](std::vector<SParticle>& p) {
         // The direction is normalized over the three axes before y is left out, so x moves 0.6 *
         // 5 = 3. Normalizing over the affected axes alone would have moved it by 5.
         p[0].Position = V3(3, 0, 0);  // direction (0.6, 0.8, 0), step 5
         // From (3, 8, 3) the full step of 5 would end exactly on the point. With y held at 8,
         // only z arrives, by 0.6 * 5 = 3.
         p[1].Position = V3(3, 8, 0);  // direction (0, -0.8, -0.6)
     }},
    {"attraction: with only z affected, repelling",
     [] { return attraction(V3(0, 0, 2), 4, false, false, false, true); },
     {{1000, true}, {1250, true}},
     {particle(0, 5000, V3(0, 0, 0))},
     [](std::vector<SParticle>& p) { p[0].Position = V3(0, 0, -1); }},
    {"attraction: a particle exactly at the point stays",
     [] { return attraction(V3(1, 2, 3), 100, true); },
     {{1000, true}, {2000, true}},
     {particle(0, 5000, V3(1, 2, 3))},
     [](std::vector<SParticle>&) {}},
    {"attraction: disabled it moves nothing",
     [] { return attraction(V3(10, 0, 0), 2, true); },
     {{1000, false}, {1500, false}},
     {particle(0, 5000)},
     [](std::vector<SParticle>&) {}},
    {"attraction: the clock runs while disabled",
     [] { return attraction(V3(10, 0, 0), 2, true); },
     {{1000, false}, {1500, false}, {2000, true}},
     {particle(0, 5000)},
     [](std::vector<SParticle>& p) { p[0].Position = V3(1, 0, 0); }},
    {"attraction: a first call at time 0 leaves the clock unstarted",
     [] { return attraction(V3(10, 0, 0), 2, true); },
     {{0, true}, {500, true}},
     {particle(0, 5000)},
     [](std::vector<SParticle>&) {}},

    // Fade-out: the start colour at fraction 1, the target at 0.
    {"fade-out: 250 of 1000 ms left is a quarter of the way back from the target",
     [] { return fadeOut(kTarget, 1000); },
     {{1000, true}},
     {particle(0, 1250)},
     [](std::vector<SParticle>& p) { p[0].Color = SColor(75, 150, 25, 105); }},
    {"fade-out: at the end the colour is the target",
     [] { return fadeOut(kTarget, 1000); },
     {{1250, true}},
     {particle(0, 1250)},
     [](std::vector<SParticle>& p) { p[0].Color = kTarget; }},
    {"fade-out: with the fade-out time or more left the colour stays",
     [] { return fadeOut(kTarget, 1000); },
     {{1000, true}},
     {particle(0, 2000), particle(0, 9000)},
     [](std::vector<SParticle>&) {}},
    {"fade-out: a particle past its end keeps its colour",
     [] { return fadeOut(kTarget, 1000); },
     {{1300, true}},
     {particle(0, 1250)},
     [](std::vector<SParticle>&) {}},
    {"fade-out: disabled it leaves colours untouched",
     [] { return fadeOut(kTarget, 1000); },
     {{1000, false}},
     {particle(0, 1250)},
     [](std::vector<SParticle>&) {}},
    {"fade-out: a fade-out time of 0 set later never fades",
     [] {
         // The constructor would turn 0 into 1 ms, so the 0 has to be set afterwards. At 1250 the
         // two particles have 0 and 1 ms left, the moments at which a time of 1 ms would give the
         // target colour or sit on its limit.
         auto affector = fadeOut(kTarget, 1000);
         static_cast<CParticleFadeOutAffector*>(affector.get())->setFadeOutTime(0);
         return affector;
     },
     {{1250, true}},
     {particle(0, 1250), particle(0, 1251)},
     [](std::vector<SParticle>&) {}},
    {"fade-out: the constructor takes 0 as 1 ms",
     [] { return fadeOut(kTarget, 0); },
     {{1250, true}, {1250, true}},
     {particle(0, 1250), particle(0, 1251)},
     [](std::vector<SParticle>& p) { p[0].Color = kTarget; }},

    // Gravity: the gravity vector at emission, the start movement from the time force lost on.
    {"gravity: at emission the movement is the gravity vector",
     [] { return gravity(V3(0, -2, 4), 1000); },
     {{1000, true}},
     {particle(1000, 9000)},
     [](std::vector<SParticle>& p) { p[0].Movement = V3(0, -2, 4); }},
    {"gravity: halfway through, halfway between gravity and the start movement",
     [] { return gravity(V3(0, -2, 4), 1000); },
     {{1500, true}},
     {particle(1000, 9000)},
     [](std::vector<SParticle>& p) { p[0].Movement = V3(0.0625f, -0.875f, 1.75f); }},
    {"gravity: from the time force lost on, the start movement",
     [] { return gravity(V3(0, -2, 4), 1000); },
     {{2000, true}, {7000, true}},
     {particle(1000, 9000), particle(1000, 9000)},
     [](std::vector<SParticle>& p) {
         // Taken from the particle's own start movement (0.125, 0.25, -0.5). As that differs from
         // its current movement, an affector that did nothing would fail here.
         p[0].Movement = p[0].StartMovement;
         p[1].Movement = p[1].StartMovement;
     }},
    {"gravity: time force lost 0 hands over at once, also at emission",
     [] { return gravity(V3(0, -2, 4), 0); },
     {{1000, true}},
     {particle(1000, 9000), particle(0, 9000)},
     [](std::vector<SParticle>& p) {
         // The first particle has age 0, where age over time force lost would be 0 / 0. It must
         // get the start movement just like the second one, whose age is 1000.
         p[0].Movement = p[0].StartMovement;
         p[1].Movement = p[1].StartMovement;
     }},
    {"gravity: time force lost NaN hands over at once",
     [] {
         // The constructor parameter is an integer and cannot carry NaN, hence the setter.
         auto affector = gravity(V3(0, -2, 4), 1000);
         static_cast<CParticleGravityAffector*>(affector.get())->setTimeForceLost(kNaN);
         return affector;
     },
     {{1000, true}},
     {particle(1000, 9000)},
     [](std::vector<SParticle>& p) { p[0].Movement = p[0].StartMovement; }},
    {"gravity: a negative time force lost keeps the gravity vector",
     [] {
         // A negative time must not be treated like 0, which would hand over to the start movement
         // at once. The second call, at age 4000, shows that the gravity vector also holds later
         // on.
         auto affector = gravity(V3(0, -2, 4), 1000);
         static_cast<CParticleGravityAffector*>(affector.get())->setTimeForceLost(-100);
         return affector;
     },
     {{1000, true}, {5000, true}},
     {particle(1000, 9000)},
     [](std::vector<SParticle>& p) { p[0].Movement = V3(0, -2, 4); }},
    {"gravity: disabled the movement stays",
     [] { return gravity(V3(0, -2, 4), 1000); },
     {{1000, false}},
     {particle(1000, 9000)},
     [](std::vector<SParticle>&) {}},

    // Rotation: degrees per second, about x (YZ plane), then y (XZ), then z (XY).
    {"rotation: the first call only starts the clock",
     [] { return rotation(V3(0, 0, 90), V3(1, 0, 0)); },
     {{1000, true}},
     {particle(0, 9000, V3(2, 0, 0))},
     [](std::vector<SParticle>&) {}},
    {"rotation: the second call turns by speed times the seconds about the pivot",
     [] { return rotation(V3(0, 0, 90), V3(1, 0, 0)); },
     {{1000, true}, {2000, true}},
     {particle(0, 9000, V3(2, 0, 0)), particle(0, 9000, V3(1, 0, 5))},
     // The second particle lies on the z axis through the pivot: it stays.
     [](std::vector<SParticle>& p) { p[0].Position = V3(1, 1, 0); }},
    {"rotation: x, then y, then z",
     [] { return rotation(V3(180, 180, 180), V3(0, 0, 0)); },
     {{1000, true}, {1500, true}},
     {particle(0, 9000, V3(0, 1, 0))},
     [](std::vector<SParticle>& p) {
         // About x: (0, 0, 1); about y: (-1, 0, 0); about z: (0, -1, 0).
         p[0].Position = V3(0, -1, 0);
     }},
    {"rotation: about y alone",
     [] { return rotation(V3(0, -90, 0), V3(0, 0, 0)); },
     {{1000, true}, {2000, true}},
     {particle(0, 9000, V3(1, 7, 0))},
     [](std::vector<SParticle>& p) { p[0].Position = V3(0, 7, -1); }},
    {"rotation: the clock runs while disabled",
     [] { return rotation(V3(0, 0, 90), V3(0, 0, 0)); },
     {{1000, false}, {3000, false}, {4000, true}},
     {particle(0, 9000, V3(1, 0, 0))},
     [](std::vector<SParticle>& p) { p[0].Position = V3(0, 1, 0); }},

    // Size: target 10, variation 0, grow for 100 and fade for 100 ms.
    {"size: at emission the size is 0 and no percentage is drawn",
     [] { return size(10, 0, 100, 100); },
     {{1000, true}},
     {withVariations(particle(1000, 2000), 20, 0)},
     [](std::vector<SParticle>& p) {
         // Age 0 of 100 ms grows to 0 * 10 = 0. The particle was emitted at this very time, so its
         // old percentage of 20 is replaced, and by 0 since the affector's variation is 0.
         p[0].Size = 0;
         p[0].SizeVariation = 0;
     }},
    {"size: growing, full size, shrinking",
     [] { return size(10, 0, 100, 100); },
     {{1050, true}},
     {particle(1000, 2000), particle(500, 1100), particle(0, 1500)},
     [](std::vector<SParticle>& p) {
         // The first particle is 50 ms old, so it has grown to 50 / 100 of 10. The second has 50
         // ms left, so it has shrunk to the same 5. The third is 1050 ms old with 450 ms left,
         // outside both phases, and has the full 10.
         p[0].Size = 5;
         p[1].Size = 5;
         p[2].Size = 10;
     }},
    {"size: shrinking starts from the full size, not the grown one",
     [] { return size(10, 0, 100, 100); },
     {{1030, true}},
     {particle(1000, 1100)},
     [](std::vector<SParticle>& p) { p[0].Size = 7; }},
    {"size: a particle's own percentage reduces the target",
     [] { return size(10, 50, 0, 0); },
     {{1500, true}},
     {withVariations(particle(1000, 2000), 20, 0)},
     [](std::vector<SParticle>& p) { p[0].Size = 8; }},
    {"size: grow and fade times 0 give the full size at once",
     [] { return size(4, 0, 0, 0); },
     {{1000, true}},
     {particle(1000, 1000)},
     [](std::vector<SParticle>& p) { p[0].Size = 4; }},
    {"size: disabled nothing changes",
     [] { return size(10, 0, 100, 100); },
     {{1050, false}},
     {particle(1000, 2000)},
     [](std::vector<SParticle>&) {}},

    // Spin: one turn per spin time.
    {"spin: a quarter of the spin time is a quarter turn",
     [] { return spin(1000, 0); },
     {{1250, true}},
     {particle(1000, 9000), particle(0, 9000)},
     [](std::vector<SParticle>& p) {
         // The ages are 250 and 1250 ms. Whole turns drop out, 1250 % 1000 = 250, so both
         // particles stand at a quarter turn.
         p[0].SpinAngle = 0.25f * kPi * 2.f;
         p[1].SpinAngle = 0.25f * kPi * 2.f;
     }},
    {"spin: a whole spin time is back to 0",
     [] { return spin(1000, 0); },
     {{2000, true}},
     {particle(1000, 9000)},
     [](std::vector<SParticle>& p) { p[0].SpinAngle = 0; }},
    {"spin: a particle's own percentage shortens the turn",
     [] { return spin(1000, 80); },
     {{1250, true}},
     {withVariations(particle(1000, 9000), 0, 50)},
     [](std::vector<SParticle>& p) { p[0].SpinAngle = 0.5f * kPi * 2.f; }},
    {"spin: the constructor takes spin time 0 as 1000",
     [] { return spin(0, 0); },
     {{1500, true}},
     {particle(1000, 9000)},
     [](std::vector<SParticle>& p) { p[0].SpinAngle = kPi; }},
    {"spin: spin time 0 set later gives angle 0",
     [] {
         // Set after construction, because the constructor would replace 0 by 1000. A period of 0
         // must be caught before the age is divided by it.
         auto affector = spin(1000, 0);
         static_cast<CParticleSpinAffector*>(affector.get())->setSpinTime(0);
         return affector;
     },
     {{1250, true}},
     {particle(1000, 9000)},
     [](std::vector<SParticle>& p) { p[0].SpinAngle = 0; }},
    {"spin: a percentage of 100 or more gives angle 0",
     [] { return spin(1000, 0); },
     {{1250, true}},
     {withVariations(particle(1000, 9000), 0, 100), withVariations(particle(1000, 9000), 0, 150)},
     [](std::vector<SParticle>& p) {
         // The period is the spin time less the percentage: 1000 - 1000 = 0 for 100 percent and
         // 1000 - 1500 = -500 for 150. A period that is not positive gives angle 0 instead of a
         // division by zero or a reversed turn.
         p[0].SpinAngle = 0;
         p[1].SpinAngle = 0;
     }},
    {"spin: a huge spin time saturates instead of overflowing",
     [] {
         // The value is far above what the constructor's 32-bit parameter can hold, so it has to
         // come in through the float setter.
         auto affector = spin(1000, 0);
         static_cast<CParticleSpinAffector*>(affector.get())->setSpinTime(1e20f);
         return affector;
     },
     {{1250, true}},
     {particle(1000, 9000)},
     [](std::vector<SParticle>& p) {
         // The period is capped at INT32_MAX, so an age of 250 ms is 250 / 2147483647 of a turn,
         // about 7.3e-7 radians.
         p[0].SpinAngle = 250.f / static_cast<float>(INT32_MAX) * kPi * 2.f;
     }},
    {"spin: time running backwards turns backwards",
     [] { return spin(1000, 0); },
     {{750, true}},
     {particle(1000, 9000)},
     [](std::vector<SParticle>& p) { p[0].SpinAngle = -0.25f * kPi * 2.f; }},
    {"spin: disabled nothing changes",
     [] { return spin(1000, 0); },
     {{1250, false}},
     {particle(1000, 9000)},
     [](std::vector<SParticle>&) {}},
};

// Test names and failure messages show a case by its name.
void PrintTo(const AffectCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds nothing to the base. It gives the table's tests their suite name and their parameter type.
class AffectTable : public ::testing::TestWithParam<AffectCase> {};

TEST_P(AffectTable, ChangesParticlesAsExpected)
{
    const AffectCase& c = GetParam();
    // Starts the engine's generator at its seed, since the check at the end counts draws from
    // there. Without it the result would depend on the tests that ran before.
    talvek::os::Randomizer::reset();
    const AffectorPtr affector = c.make();
    ASSERT_TRUE(affector->getEnabled());
    std::vector<SParticle> particles = c.particles;
    for (const Call& call : c.calls) {
        // The same affector takes the whole list of calls, so the clock it keeps carries over from
        // one to the next, also through calls made while it is disabled.
        affector->setEnabled(call.enabled);
        EXPECT_EQ(affector->getEnabled(), call.enabled);
        affector->affect(call.now, particles.data(), static_cast<std::uint32_t>(particles.size()));
    }
    // Built from the untouched starting particles, not from the affected ones, so an unwanted
    // change cannot slip into the expectation.
    std::vector<SParticle> expected = c.particles;
    c.change(expected);
    for (std::size_t i = 0; i < particles.size(); ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        expectParticle(particles[i], expected[i]);
    }
    // Variation 0 or none: no case draws a random number.
    talvek::os::Randomizer::rand();
    // After exactly one draw the engine's seed must equal the model's first value. If an affector
    // had drawn a number, the seed would already be one step or more further on.
    RandomizerModel model;
    EXPECT_EQ(talvek::os::Randomizer::seed, model.next());
}

INSTANTIATE_TEST_SUITE_P(Affectors, AffectTable, ::testing::ValuesIn(kAffectCases),
                         [](const ::testing::TestParamInfo<AffectCase>& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character of the case name becomes an underscore. Two case
                             // names must therefore still differ after the replacement, or the
                             // suite has duplicate test names.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(Affectors, KindsNamesAndConstructorSettings)
{
    using namespace talvek::scene;
    // The checks below reach into this table by index, so a kind moved or inserted here needs its
    // index changed there as well.
    const struct {
        AffectorPtr affector;
        E_PARTICLE_AFFECTOR_TYPE type;
        const char* name;
    } kinds[] = {
        {attraction(V3(1, 2, 3), 4, false, true, false, true), EPAT_ATTRACT, "Attract"},
        {fadeOut(kTarget, 0), EPAT_FADE_OUT, "FadeOut"},
        {gravity(V3(0, -1, 0), 250), EPAT_GRAVITY, "Gravity"},
        {rotation(V3(10, 20, 30), V3(1, 2, 3)), EPAT_ROTATE, "Rotate"},
        {size(3, 12.5f, 100, 200), EPAT_SCALE, "Size"},
        {spin(0, 7.5f), EPAT_SPIN, "Spin"},
    };
    EXPECT_STREQ(ParticleAffectorTypeNames[EPAT_NONE], "None");
    for (const auto& kind : kinds) {
        EXPECT_EQ(kind.affector->getType(), kind.type);
        // The name table is indexed by the type value, so the order of the names and that of the
        // enum have to stay in step.
        EXPECT_STREQ(ParticleAffectorTypeNames[kind.type], kind.name);
        EXPECT_TRUE(kind.affector->getEnabled());
    }
    // The table has one entry more than there are types, and that last entry is null.
    EXPECT_EQ(ParticleAffectorTypeNames[EPAT_COUNT], nullptr);

    // The cast is unchecked. It relies on entry 0 being the attraction affector, and the casts
    // below rely on the order in the same way.
    const auto* attract = static_cast<IParticleAttractionAffector*>(kinds[0].affector.get());
    EXPECT_EQ(attract->getPoint(), V3(1, 2, 3));
    EXPECT_EQ(attract->getSpeed(), 4.f);
    EXPECT_FALSE(attract->getAttract());
    EXPECT_TRUE(attract->getAffectX());
    EXPECT_FALSE(attract->getAffectY());
    EXPECT_TRUE(attract->getAffectZ());
    const auto* fade = static_cast<IParticleFadeOutAffector*>(kinds[1].affector.get());
    EXPECT_EQ(fade->getTargetColor(), kTarget);
    // Constructed with 0, which the constructor raises to 1 ms.
    EXPECT_EQ(fade->getFadeOutTime(), 1.f);
    const auto* fall = static_cast<IParticleGravityAffector*>(kinds[2].affector.get());
    EXPECT_EQ(fall->getGravity(), V3(0, -1, 0));
    EXPECT_EQ(fall->getTimeForceLost(), 250.f);
    const auto* rotate = static_cast<IParticleRotationAffector*>(kinds[3].affector.get());
    EXPECT_EQ(rotate->getSpeed(), V3(10, 20, 30));
    EXPECT_EQ(rotate->getPivotPoint(), V3(1, 2, 3));
    const auto* grow = static_cast<IParticleSizeAffector*>(kinds[4].affector.get());
    EXPECT_EQ(grow->getTargetSize(), 3.f);
    EXPECT_EQ(grow->getVariation(), 12.5f);
    EXPECT_EQ(grow->getGrowForTime(), 100.f);
    EXPECT_EQ(grow->getFadeForTime(), 200.f);
    const auto* turn = static_cast<IParticleSpinAffector*>(kinds[5].affector.get());
    // Constructed with 0, for which the constructor puts 1000.
    EXPECT_EQ(turn->getSpinTime(), 1000.f);
    EXPECT_EQ(turn->getVariation(), 7.5f);
}

TEST(Affectors, SpinTimeIsKeptAsAWholeNumberThatSaturates)
{
    // Fractions are cut off, so 0.5 becomes 0. Negative values and NaN become 0 as well, and
    // values too large stop at the top of the unsigned 32-bit range. In float that top rounds to
    // 2^32, and 4294967040 is the largest float below it, so it passes through unchanged.
    const struct {
        float set;
        float got;
    } cases[] = {
        {250.75f, 250.f},
        {0.5f, 0.f},
        {-1.f, 0.f},
        {-1e20f, 0.f},
        {kNaN, 0.f},
        {1e20f, 4294967295.f},
        {4294967040.f, 4294967040.f},
        {std::numeric_limits<float>::infinity(), 4294967295.f},
    };
    const AffectorPtr affector = spin(1000, 0);
    auto* turn = static_cast<CParticleSpinAffector*>(affector.get());
    for (const auto& c : cases) {
        turn->setSpinTime(c.set);
        EXPECT_EQ(turn->getSpinTime(), c.got) << c.set;
    }
}

// The size and spin affectors draw one percentage per particle emitted in this update, in array
// order, and none for older particles or for variations below 0.01 percent.
TEST(Affectors, PercentagesAreDrawnOncePerNewParticle)
{
    const struct {
        const char* name;
        // Selects the size affector when true and the spin affector when false, and with it which
        // of the two variation fields must change.
        bool sizeKind;
        float variation;
    } cases[] = {
        {"size 50%", true, 50.f},
        {"spin 30%", false, 30.f},
        {"size 0.015%: one step", true, 0.015f},
        {"spin 0.005%: no draw", false, 0.005f},
        {"size 0: no draw", true, 0.f},
        {"size -20: no draw", true, -20.f},
        {"spin NaN: no draw", false, kNaN},
        {"size 1e20: the step count saturates", true, 1e20f},
        {"spin 1e20: the step count saturates", false, 1e20f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Engine and model restart together for each case, so that their draws stay paired one to
        // one.
        talvek::os::Randomizer::reset();
        RandomizerModel model;
        // Grow and fade times of 0 leave the size at the reduced target, so the percentage can be
        // checked through the size without the effect of age.
        const AffectorPtr affector =
            c.sizeKind ? size(10, c.variation, 0, 0) : spin(1000, c.variation);
        const std::uint32_t now = 5000;
        std::vector<SParticle> particles;
        // Particles 1, 4, 7 and 10 were emitted at 4000 and count as old, the other eight at the
        // current time. The old ones sit between new ones, so a draw spent on an old particle
        // would shift the numbers of those after it.
        for (int i = 0; i < 12; ++i)
            particles.push_back(withVariations(particle(i % 3 == 1 ? 4000 : now, 9000), 7, 9));
        // Two updates: the second at the same time draws again for the same new particles.
        for (int update = 0; update < 2; ++update) {
            affector->affect(now, particles.data(), static_cast<std::uint32_t>(particles.size()));
            // Percentages come in steps of 0.01: 50 gives 5000 steps, 0.015 is cut to 1 and 0.005
            // to 0. The cap is applied in double before the conversion, because 1e22 does not fit
            // the integer. NaN is sorted out first, since converting it is undefined.
            const std::int64_t steps =
                std::isnan(c.variation)
                    ? 0
                    : std::min<double>(static_cast<double>(c.variation * 100.f), INT32_MAX);
            for (std::size_t i = 0; i < particles.size(); ++i) {
                // New means emitted at exactly the time of this update. That is why the second
                // update, at the same time, draws again.
                const bool isNew = particles[i].StartTime == now;
                // Old particles must keep the marker they were made with. New ones are overwritten
                // even when no number is drawn, then with 0. With size 50% the first draw is
                // 632802407 % 5000 = 2407, which makes 24.07 percent.
                float expected = c.sizeKind ? 7.f : 9.f;
                if (isNew)
                    expected = c.variation > 0 && steps > 0
                                   ? static_cast<float>(model.next() % steps) / 100.f
                                   : 0.f;
                const SParticle& p = particles[i];
                EXPECT_EQ(c.sizeKind ? p.SizeVariation : p.SpinVariation, expected) << i;
                // The variation that belongs to the other kind of affector has to keep its marker.
                EXPECT_EQ(c.sizeKind ? p.SpinVariation : p.SizeVariation, c.sizeKind ? 9.f : 7.f);
                if (c.sizeKind) {
                    // A first draw of 24.07 percent leaves 10 - 2.407 = 7.593. The result is not
                    // held at 0: with a variation of 1e20 the percentages go far beyond 100 and
                    // the size turns negative.
                    EXPECT_TRUE(nearlyEqual(p.Size, 10.f - expected * 10.f / 100.f)) << i;
                } else {
                    // In float, as the period is defined; far below the saturation here.
                    const float spinTime = 1000.f;
                    // An old particle keeps its 9 percent, so its period is 1000 - 90 = 910 ms.
                    // The cut to a whole number comes after the float arithmetic.
                    const auto period =
                        static_cast<std::int64_t>(spinTime + spinTime * expected / -100.f);
                    // The age is taken in signed 64 bits, so that no unsigned wrap enters the
                    // remainder. For the old particles 1000 % 910 = 90, which is 90 / 910 of a
                    // turn, about 0.62 radians.
                    const float angle =
                        period > 0 ? static_cast<float>(
                                         (static_cast<std::int64_t>(now) - p.StartTime) % period) /
                                         static_cast<float>(period) * kPi * 2.f
                                   : 0.f;
                    EXPECT_TRUE(nearlyEqual(p.SpinAngle, angle)) << i;
                }
            }
        }
        // Nothing drawn beyond what the model drew.
        EXPECT_EQ(talvek::os::Randomizer::rand(), model.next());
    }
}

// Keeps the low byte of each 16-bit unit, which is enough for the ASCII type names and values used
// in these tests. The text must end in a zero unit.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// "<kind> <name>=<text>", the text as attribute XML holds it, of every attribute of the set's
// current group.
std::vector<std::string> listAttributes(const talvek::io::IAttributes& set)
{
    // Follows the order in the set, so comparing two such lists also checks the order of the
    // attributes and finds extra or repeated ones.
    std::vector<std::string> lines;
    for (int i = 0; i < set.getAttributeCount(); ++i) {
        lines.push_back(narrow(set.getAttributeTypeString(i)) + " " + set.getAttributeName(i) +
                        "=" + narrow(set.getStringW(i).c_str()));
    }
    return lines;
}

// One kind of affector that saves its settings, with the attributes it must write and a function
// that reads the settings back for comparison.
struct AttributeCase {
    const char* name;
    // Made with settings other than the defaults the reader would start from.
    std::function<AffectorPtr()> make;
    // A fresh affector of the same kind with other settings.
    std::function<AffectorPtr()> makeOther;
    // In the format of listAttributes and in the order of writing. Its length also tells by how
    // much reading must advance the index.
    std::vector<std::string> written;
    // The settings through the getters, to compare an affector read back with the original.
    std::function<std::vector<float>(const IParticleAffector&)> settings;
};

// Flattens the settings into floats so that one test can compare different kinds. Channels from 0
// to 255 are exact in float. The cast is unchecked, so a case must pair this function with a
// fade-out affector, and the same goes for the three functions below.
std::vector<float> fadeSettings(const IParticleAffector& a)
{
    const auto& f = static_cast<const talvek::scene::IParticleFadeOutAffector&>(a);
    return {float(f.getTargetColor().getRed()), float(f.getTargetColor().getGreen()),
            float(f.getTargetColor().getBlue()), float(f.getTargetColor().getAlpha()),
            f.getFadeOutTime()};
}

std::vector<float> gravitySettings(const IParticleAffector& a)
{
    const auto& g = static_cast<const talvek::scene::IParticleGravityAffector&>(a);
    return {g.getGravity().X, g.getGravity().Y, g.getGravity().Z, g.getTimeForceLost()};
}

std::vector<float> sizeSettings(const IParticleAffector& a)
{
    const auto& s = static_cast<const talvek::scene::IParticleSizeAffector&>(a);
    return {s.getTargetSize(), s.getVariation(), s.getGrowForTime(), s.getFadeForTime()};
}

std::vector<float> spinSettings(const IParticleAffector& a)
{
    const auto& s = static_cast<const talvek::scene::IParticleSpinAffector&>(a);
    return {s.getSpinTime(), s.getVariation()};
}

void PrintTo(const AttributeCase& c, std::ostream* out)
{
    *out << c.name;
}

// Colours are written as hex in the order alpha, red, green, blue: (10, 20, 30, 40) becomes 28 0a
// 14 1e. The two affectors of a case must differ in their settings, or the test stops before it
// reads anything back.
const AttributeCase kAttributeCases[] = {
    {"fade-out",
     [] { return fadeOut(SColor(10, 20, 30, 40), 750); },
     [] { return fadeOut(SColor(0, 0, 0, 0), 1000); },
     {"color TargetColor=280a141e", "float FadeOutTime=750"},
     fadeSettings},
    {"gravity",
     [] { return gravity(V3(0.5f, -0.03f, 2), 1250); },
     [] { return gravity(V3(0, -0.03f, 0), 1000); },
     {"vector3d Gravity=0.5, -0.03, 2", "float TimeForceLost=1250"},
     gravitySettings},
    {"size",
     [] { return size(2.5f, 12.25f, 300, 400); },
     [] { return size(1, 0, 1000, 0); },
     {"float TargetSize=2.5", "float Variation=12.25", "float GrowForTime=300",
      "float FadeForTime=400"},
     sizeSettings},
    {"spin",
     [] { return spin(1500, 33.5f); },
     [] { return spin(1000, 0); },
     {"float SpinTime=1500", "float Variation=33.5"},
     spinSettings},
};

// Attribute files below a data root of their own, under a comma-decimal locale where the machine
// has one (and where no test may skip, the locale must be there), so that numbers prove
// locale-independent.
class AffectorFiles : public ::testing::Test {
protected:
    // Points the engine's global path at the temporary directory, with the slash that file names
    // are appended to. After that a bare name such as "affector.xml" and root.file of the same
    // name mean one file.
    AffectorFiles() { std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", root.path().c_str()); }
    // Runs before the directory member is destroyed, so the global path does not outlive the
    // directory it names.
    ~AffectorFiles() override { m_gAppPath[0] = '\0'; }

    void SetUp() override
    {
        // Without the locale the tests still run, under whatever locale is set. Where glRequired()
        // holds, its absence is a failure instead, so that the comma check cannot drop out
        // unnoticed.
        if (!m_locale.active() && testsupport::glRequired())
            FAIL() << "the " << testsupport::kCommaLocale << " locale is required but missing";
    }

    testsupport::TempDir root;

private:
    // Held as a member so that the locale covers both the writing and the reading in a test body.
    testsupport::ScopedCommaLocale m_locale;
};

// The file fixture is already a gtest Test, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second Test base.
class AffectorAttributes : public AffectorFiles,
                           public ::testing::WithParamInterface<AttributeCase> {};

// Written in order, through an attribute XML file (which xmllint accepts), and read back by
// position between the node's own attributes: the settings come back and the index returned is
// the one after the affector's last attribute.
TEST_P(AffectorAttributes, RoundTripThroughAnAttributeXmlFile)
{
    const AttributeCase& c = GetParam();
    const AffectorPtr original = c.make();
    const auto set = testsupport::adopt(new CAttributes());
    // Takes index 0, so the affector's own attributes begin at 1, the start index used for reading
    // below.
    set->addEnum("Affector", original->getType(), talvek::scene::ParticleAffectorTypeNames);
    original->serializeAttributes(set.get(), nullptr);
    // The same name a second time stays as a separate entry. It is the foreign attribute at which
    // reading has to stop.
    set->addEnum("Affector", 0, talvek::scene::ParticleAffectorTypeNames);
    std::vector<std::string> expected = {
        std::string("enum Affector=") +
        talvek::scene::ParticleAffectorTypeNames[original->getType()]};
    expected.insert(expected.end(), c.written.begin(), c.written.end());
    expected.push_back("enum Affector=None");
    // Checks the set before it goes through the file, so a failure here lies in the writing of
    // attributes and not in the XML.
    EXPECT_EQ(listAttributes(*set), expected);

    attributefile::write(set.get(), "affector.xml");
    scenexml::expectXmllintAccepts(root.file("affector.xml"));
    const auto loaded = testsupport::adopt(new CAttributes());
    ASSERT_TRUE(attributefile::read("affector.xml", loaded.get()));
    EXPECT_EQ(listAttributes(*loaded), expected);

    const AffectorPtr restored = c.makeOther();
    // Guards the check that follows: if the settings were equal from the start, a reader that did
    // nothing would pass.
    ASSERT_NE(c.settings(*restored), c.settings(*original));
    // Starts behind the leading enum. The size affector with its four settings must return 5, the
    // others here with two return 3.
    EXPECT_EQ(restored->deserializeAttributes(1, loaded.get(), nullptr),
              static_cast<std::int32_t>(1 + c.written.size()));
    EXPECT_EQ(c.settings(*restored), c.settings(*original));

    // Reading from the trailing "Affector" reads nothing.
    const AffectorPtr untouched = c.makeOther();
    // Index of the trailing enum. Its name fits no setting, so the same index must come back and
    // the settings must stay those of a freshly made affector.
    const std::int32_t last = static_cast<std::int32_t>(expected.size() - 1);
    EXPECT_EQ(untouched->deserializeAttributes(last, loaded.get(), nullptr), last);
    EXPECT_EQ(c.settings(*untouched), c.settings(*c.makeOther()));
}

INSTANTIATE_TEST_SUITE_P(Affectors, AffectorAttributes, ::testing::ValuesIn(kAttributeCases),
                         [](const ::testing::TestParamInfo<AttributeCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(Affectors, AttractionAndRotationSaveNothingAndReadNothing)
{
    // The values are ones these two kinds could plausibly take, so that a reader that did pick
    // them up would have something to find.
    const auto set = testsupport::adopt(new CAttributes());
    set->addFloat("Speed", 3);
    set->addVector3d("Point", V3(1, 2, 3));
    for (const AffectorPtr& affector :
         {attraction(V3(1, 0, 0), 1, true), rotation(V3(1, 1, 1), V3())}) {
        const auto out = testsupport::adopt(new CAttributes());
        affector->serializeAttributes(out.get(), nullptr);
        EXPECT_EQ(out->getAttributeCount(), 0);
        // The result is 0 although reading starts at 1. These two kinds do not hand back the start
        // index, unlike the four that have attributes of their own.
        EXPECT_EQ(affector->deserializeAttributes(1, set.get(), nullptr), 0);
    }
}

// Reading stops at the first attribute that is missing or named otherwise; what comes after it
// is not read, even when its name would fit.
TEST(Affectors, ReadingByPositionStopsAtTheFirstOtherName)
{
    // Shared by several cases and by the null check at the end. Its settings (1, 1, 1, 1, 500)
    // occur in none of the sets, so it shows which values were really read.
    const auto fade = [] { return fadeOut(SColor(1, 1, 1, 1), 500); };
    const struct {
        const char* name;
        std::function<AffectorPtr()> make;
        std::function<void(CAttributes&)> fill;
        std::int32_t start;
        // Index of the first attribute that was not read. It equals the start when nothing fits.
        std::int32_t result;
        std::function<std::vector<float>(const IParticleAffector&)> settings;
        std::vector<float> expected;
    } cases[] = {
        {"all read",
         fade,
         [](CAttributes& s) {
             s.addColor("TargetColor", SColor(9, 8, 7, 6));
             s.addFloat("FadeOutTime", 0);
         },
         0,
         2,
         fadeSettings,
         {9, 8, 7, 6, 0}},
        {"second named otherwise",
         fade,
         [](CAttributes& s) {
             // Stopping does not undo what was read before: the colour is taken, the time stays
             // 500 and the result is 1.
             s.addColor("TargetColor", SColor(9, 8, 7, 6));
             s.addFloat("FadeTime", 20);
         },
         0,
         1,
         fadeSettings,
         {9, 8, 7, 6, 500}},
        {"names compare with case",
         fade,
         [](CAttributes& s) {
             // The first name already fails on its case, so the time behind it is not reached
             // although its name fits.
             s.addColor("targetcolor", SColor(9, 8, 7, 6));
             s.addFloat("FadeOutTime", 20);
         },
         0,
         0,
         fadeSettings,
         {1, 1, 1, 1, 500}},
        {"out of order",
         [] { return spin(700, 5); },
         [](CAttributes& s) {
             // The spin affector expects the spin time first. Both names exist, but at swapped
             // positions, so neither value is read.
             s.addFloat("Variation", 50);
             s.addFloat("SpinTime", 100);
         },
         0,
         0,
         spinSettings,
         {700, 5}},
        {"a gap stops the rest",
         [] { return size(1, 2, 3, 4); },
         [](CAttributes& s) {
             // The third position should hold GrowForTime. Reading stops there with result 2, so
             // the 40 is not taken and the last two settings stay 3 and 4.
             s.addFloat("TargetSize", 10);
             s.addFloat("Variation", 20);
             s.addFloat("FadeForTime", 40);
         },
         0,
         2,
         sizeSettings,
         {10, 20, 3, 4}},
        {"the set ends early",
         [] { return gravity(V3(1, 1, 1), 10); },
         [](CAttributes& s) {
             // Belongs to somebody else and is skipped by starting at 1. Gravity is then read, the
             // set ends, and the result 2 is the size of the set.
             s.addInt("Other", 1);
             s.addVector3d("Gravity", V3(0, -9, 0));
         },
         1,
         2,
         gravitySettings,
         {0, -9, 0, 10}},
        {"start past the end",
         [] { return gravity(V3(1, 1, 1), 10); },
         [](CAttributes& s) { s.addVector3d("Gravity", V3(0, -9, 0)); },
         5,
         5,
         gravitySettings,
         {1, 1, 1, 10}},
        {"negative start",
         [] { return gravity(V3(1, 1, 1), 10); },
         [](CAttributes& s) { s.addVector3d("Gravity", V3(0, -9, 0)); },
         -1,
         -1,
         gravitySettings,
         {1, 1, 1, 10}},
        {"a value of another kind converts",
         [] { return spin(700, 5); },
         [](CAttributes& s) {
             // The integer 90 and the text "12.5" arrive as the floats 90 and 12.5. Name and
             // position decide whether an attribute is read, not its type.
             s.addInt("SpinTime", 90);
             s.addString("Variation", "12.5");
         },
         0,
         2,
         spinSettings,
         {90, 12.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto set = testsupport::adopt(new CAttributes());
        c.fill(*set);
        const AffectorPtr affector = c.make();
        // A start outside the set comes back unchanged, 5 as 5 and -1 as -1, with no setting
        // touched.
        EXPECT_EQ(affector->deserializeAttributes(c.start, set.get(), nullptr), c.result);
        EXPECT_EQ(c.settings(*affector), c.expected);
    }
    const AffectorPtr affector = fade();
    // A null set is accepted and treated like an empty one: the start index comes back and the
    // settings stay.
    EXPECT_EQ(affector->deserializeAttributes(3, nullptr, nullptr), 3);
    EXPECT_EQ(fadeSettings(*affector), (std::vector<float>{1, 1, 1, 1, 500}));
}

// Compares with nearlyEqual instead of vector equality, because values read from text may differ
// in the last digits and because an expected NaN has to match a NaN.
void expectSettings(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // Stops this function before the loop can index past the shorter vector. The calling test goes
    // on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(nearlyEqual(actual[i], expected[i])) << "setting " << i;
}

// Young, old, expired and not yet born particles, at times running forwards, backwards and to
// the ends of the clock: every value the affector writes stays a finite number.
void expectFiniteAfterAffecting(IParticleAffector& affector)
{
    // In order: a life of no length, an end before the start, a life as long as the whole clock,
    // and another end before a later start. Differences of these unsigned times wrap around if
    // they are taken without care.
    std::vector<SParticle> particles = {particle(1000, 1000), particle(1000, 900),
                                        particle(0, 0xFFFFFFFFu), particle(2000, 1500)};
    // From 1000 back to 0 the elapsed time is negative, and the jump to 0xFFFFFFFF is the longest
    // possible. The particles are not renewed between calls, so a value that turned infinite or
    // NaN would be carried on.
    for (std::uint32_t now : {1000u, 0u, 0xFFFFFFFFu, 1000u, 2000u}) {
        affector.affect(now, particles.data(), static_cast<std::uint32_t>(particles.size()));
        for (const SParticle& p : particles) {
            for (float value :
                 {p.Position.X, p.Position.Y, p.Position.Z, p.Movement.X, p.Movement.Y,
                  p.Movement.Z, p.Size, p.SizeVariation, p.SpinAngle, p.SpinVariation})
                EXPECT_TRUE(std::isfinite(value)) << "at " << now;
        }
    }
}

// Hostile settings in an attribute XML file are read without harm: the spin time saturates, and
// affecting particles with what was read stays defined.
TEST_F(AffectorFiles, HostileSettingsReadAndAffectSafely)
{
    const struct {
        const char* name;
        std::function<AffectorPtr()> make;
        // Only the attribute elements. The loop adds the XML header and the enclosing element.
        const char* xml;
        std::int32_t result;
        std::function<std::vector<float>(const IParticleAffector&)> settings;
        // What the getters must return after reading. A spin time is brought into its range on the
        // way in, while negative or huge values of the other settings are kept as they are.
        std::vector<float> expected;
    } cases[] = {
        {"spin time 1e20",
         [] { return spin(1000, 0); },
         "<float name=\"SpinTime\" value=\"1.0e20\" /><float name=\"Variation\" value=\"1.0e20\" "
         "/>",
         2,
         spinSettings,
         {4294967295.f, 1e20f}},
        {"negative spin time",
         [] { return spin(1000, 0); },
         "<float name=\"SpinTime\" value=\"-3000\" /><float name=\"Variation\" value=\"-50\" />",
         2,
         spinSettings,
         {0, -50}},
        {"fade-out time 0 is kept",
         [] { return fadeOut(kTarget, 1000); },
         "<color name=\"TargetColor\" value=\"ff000000\" /><float name=\"FadeOutTime\" "
         "value=\"0\" />",
         2,
         fadeSettings,
         {0, 0, 0, 255, 0}},
        {"negative fade-out time",
         [] { return fadeOut(kTarget, 1000); },
         "<color name=\"TargetColor\" value=\"ff000000\" /><float name=\"FadeOutTime\" "
         "value=\"-1.0e20\" />",
         2,
         fadeSettings,
         {0, 0, 0, 255, -1e20f}},
        {"time force lost 0",
         [] { return gravity(V3(0, 1, 0), 1000); },
         "<vector3d name=\"Gravity\" value=\"1.0e20, -1.0e20, 0\" /><float name=\"TimeForceLost\" "
         "value=\"0\" />",
         2,
         gravitySettings,
         {1e20f, -1e20f, 0, 0}},
        {"huge size settings",
         [] { return size(1, 0, 0, 0); },
         "<float name=\"TargetSize\" value=\"1.0e20\" /><float name=\"Variation\" value=\"1.0e20\" "
         "/><float name=\"GrowForTime\" value=\"-5\" /><float name=\"FadeForTime\" "
         "value=\"1.0e20\" />",
         4,
         sizeSettings,
         {1e20f, 1e20f, -5, 1e20f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is overwritten for each case and read back through the engine's own path.
        root.write("hostile.xml", std::string("<?xml version=\"1.0\"?>\n<attributes>") + c.xml +
                                      "</attributes>\n");
        const auto set = testsupport::adopt(new CAttributes());
        ASSERT_TRUE(attributefile::read("hostile.xml", set.get()));
        const AffectorPtr affector = c.make();
        EXPECT_EQ(affector->deserializeAttributes(0, set.get(), nullptr), c.result);
        // Confirms that the extreme values really arrived. Otherwise the next check would run on
        // the harmless settings the affector was made with.
        expectSettings(c.settings(*affector), c.expected);
        expectFiniteAfterAffecting(*affector);
    }

    // Attribute text has no NaN; a set can still hold one.
    const auto set = testsupport::adopt(new CAttributes());
    // Put into the set directly, since no file can bring this value in.
    set->addFloat("SpinTime", kNaN);
    set->addFloat("Variation", kNaN);
    const AffectorPtr turn = spin(1000, 0);
    EXPECT_EQ(turn->deserializeAttributes(0, set.get(), nullptr), 2);
    // The spin time turns NaN into 0, but the variation keeps it, so this comparison needs the NaN
    // rule of nearlyEqual.
    expectSettings(spinSettings(*turn), {0, kNaN});
    expectFiniteAfterAffecting(*turn);
}

// A fade-out time of 0 read from attributes never fades, even at the particle's last moment.
TEST(Affectors, FadeOutTimeZeroFromAttributesNeverFades)
{
    const auto set = testsupport::adopt(new CAttributes());
    set->addColor("TargetColor", kTarget);
    set->addFloat("FadeOutTime", 0);
    // Made with a real fade time of 1000 ms and another target, so the particles would change
    // colour if the 0 were not taken over.
    const AffectorPtr affector = fadeOut(SColor(), 1000);
    ASSERT_EQ(affector->deserializeAttributes(0, set.get(), nullptr), 2);
    // At time 1000 these have 0 ms and 1 ms left. A stored 0 raised to 1 would fade the first to
    // the target colour.
    std::vector<SParticle> particles = {particle(0, 1000), particle(0, 1001)};
    affector->affect(1000, particles.data(), 2);
    // A freshly made particle is the expectation, so the colour must still be its (1, 2, 3, 4) and
    // no other field may have moved.
    expectParticle(particles[0], particle(0, 1000));
    expectParticle(particles[1], particle(0, 1001));
}

}  // namespace
