// The 3D gains and Doppler pitch of a mono voice against a model of the same single-precision
// arithmetic written apart from the engine (voice_model.py).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "driver/DriverCallbackSourceInterface.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

// Checks the gains, pan and Doppler pitch that Voice3D computes against a Python model given the
// same inputs. The first test builds a table of cases, writes it as one JSON array, runs the model
// on it and reads back five integers per case, in table order, to compare with the engine's. All
// values are in units of 1/16384, so 16384 is 1.0. The second test needs no model and pins a few
// results directly, among them those for a position that is not a number. The helpers take and
// return an emitter by value, so they can be nested.
struct Case {
    const char* name;
    sonvel::Voice3D emitter;
    sonvel::Sonvel3DListener listener;
    int model;
    float doppler;
    float speed;
};

// Sets the position, the distance values and the relative flag; velocity, direction and cone stay
// as a new Voice3D has them.
sonvel::Voice3D emitter(float x, float y, float z, float ref, float max, float rolloff,
                        int relative = 0)
{
    sonvel::Voice3D e;
    e.position[0] = x;
    e.position[1] = y;
    e.position[2] = z;
    e.referenceDistance = ref;
    e.maxDistance = max;
    e.rolloff = rolloff;
    e.relative = relative;
    return e;
}

// The direction need not have unit length: the cases also pass (1, 0, 1).
sonvel::Voice3D withCone(sonvel::Voice3D e, float dx, float dy, float dz, float inner, float outer,
                         float outerGain)
{
    e.direction[0] = dx;
    e.direction[1] = dy;
    e.direction[2] = dz;
    e.coneInner = inner;
    e.coneOuter = outer;
    e.coneOuterGain = outerGain;
    return e;
}

sonvel::Voice3D moving(sonvel::Voice3D e, float vx, float vy, float vz)
{
    e.velocity[0] = vx;
    e.velocity[1] = vy;
    e.velocity[2] = vz;
    return e;
}

// At the origin, at rest, facing -z with +y up. So +x is to the right, an emitter at z = -10 is
// ahead and one at z = 9 is behind.
const sonvel::Sonvel3DListener kListener{{0, 0, 0}, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}};

// Keeps kListener's orientation and moves it only along x, so a positive vx goes towards an
// emitter at positive x.
sonvel::Sonvel3DListener listenerAt(float x, float y, float z, float vx = 0)
{
    sonvel::Sonvel3DListener l = kListener;
    l.position[0] = x;
    l.position[1] = y;
    l.position[2] = z;
    l.velocity[0] = vx;
    return l;
}

std::string vec(const float v[3])
{
    std::ostringstream out;
    // Nine significant digits bring any float back exactly, so the model starts from the very
    // values the engine uses.
    out.precision(9);
    out << "[" << v[0] << "," << v[1] << "," << v[2] << "]";
    return out.str();
}

// The case names are not written: the model's answers can be matched to the cases by order alone.
std::string json(const std::vector<Case>& cases)
{
    std::ostringstream out;
    out.precision(9);
    out << "[";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const sonvel::Voice3D& e = c.emitter;
        out << (i ? "," : "") << "{\"emitter\":{\"position\":" << vec(e.position)
            << ",\"velocity\":" << vec(e.velocity) << ",\"direction\":" << vec(e.direction)
            << ",\"relative\":" << e.relative << ",\"ref\":" << e.referenceDistance
            << ",\"max\":" << (e.maxDistance == FLT_MAX ? 3.4028234663852886e38 : e.maxDistance)
            << ",\"rolloff\":" << e.rolloff << ",\"inner\":" << e.coneInner
            << ",\"outer\":" << e.coneOuter << ",\"outer_gain\":" << e.coneOuterGain
            << "},\"listener\":{\"position\":" << vec(c.listener.position)
            << ",\"velocity\":" << vec(c.listener.velocity) << ",\"at\":" << vec(c.listener.at)
            << ",\"up\":" << vec(c.listener.up) << ",\"model\":" << c.model
            << ",\"doppler\":" << c.doppler << ",\"speed\":" << c.speed << "}}";
    }
    return out.str() + "]";
}

TEST(Voice3D, GainsPanAndDopplerMatchTheModel)
{
    std::vector<Case> cases;
    // The distance cases run under every model number from 0 to 7; the later ones, about pan, cone
    // and Doppler, keep to model 4. For "near", "mid" and "far" the distances 5, 20 and 200 lie
    // below the reference of 10, between it and the maximum of 80, and beyond that maximum.
    for (int model = 0; model <= 7; ++model) {
        cases.push_back({"near", emitter(5, 0, 0, 10, 80, 1), kListener, model, 1, 343.3f});
        cases.push_back({"mid", emitter(0, 20, 0, 10, 80, 1), kListener, model, 1, 343.3f});
        cases.push_back({"far", emitter(0, 0, -200, 10, 80, 2), kListener, model, 1, 343.3f});
        cases.push_back(
            {"at the listener", emitter(0, 0, 0, 1, 50, 1), kListener, model, 1, 343.3f});
        // Reference and maximum are both 10, so a linear formula would divide by a span of zero.
        cases.push_back({"no span", emitter(3, 4, 0, 10, 10, 1), kListener, model, 1, 343.3f});
        cases.push_back({"no rolloff", emitter(30, 0, 0, 10, 80, 0), kListener, model, 1, 343.3f});
        cases.push_back({"moved listener", emitter(10, 0, 0, 2, 60, 0.5f), listenerAt(-10, 5, 0),
                         model, 1, 343.3f});
    }
    cases.push_back({"relative centre", emitter(0, 0, 0, 1, 50, 1, 1), kListener, 4, 1, 343.3f});
    cases.push_back({"relative left", emitter(-3, 0, -4, 1, 50, 1, 1), kListener, 4, 1, 343.3f});
    cases.push_back({"right", emitter(7, 0, 0, 1, 50, 1), kListener, 4, 1, 343.3f});
    cases.push_back({"behind", emitter(0, 0, 9, 1, 50, 1), kListener, 4, 1, 343.3f});
    // The emitter is straight ahead and its direction (0, 0, 1) points back at the listener, an
    // angle of 0.
    cases.push_back({"inside cone", withCone(emitter(0, 0, -10, 1, 50, 1), 0, 0, 1, 90, 180, 0.2f),
                     kListener, 4, 1, 343.3f});
    // The direction is 45 degrees off the line to the listener, between half of 60 and half of
    // 180, so the gain lies between full and outer.
    cases.push_back({"between cones",
                     withCone(emitter(0, 0, -10, 1, 50, 1), 1, 0, 1, 60, 180, 0.25f), kListener, 4,
                     1, 343.3f});
    cases.push_back({"outside cone",
                     withCone(emitter(0, 0, -10, 1, 50, 1), 0, 0, -1, 60, 180, 0.3f), kListener, 4,
                     1, 343.3f});
    // Faces away from the listener as in the case before, but an inner cone of 360 leaves no
    // outside.
    cases.push_back({"full inner", withCone(emitter(0, 0, -10, 1, 50, 1), 0, 0, -1, 360, 360, 0.3f),
                     kListener, 4, 1, 343.3f});
    // The inner angle is larger than the outer one, so interpolating between them would run over a
    // negative span.
    cases.push_back({"inverted cones",
                     withCone(emitter(0, 0, -10, 1, 50, 1), 1, 0, 1, 180, 60, 0.3f), kListener, 4,
                     1, 343.3f});
    // Moving along +z from z = -10 closes in on the listener: 343.3 / (343.3 - 30) is a ratio of
    // about 1.096.
    cases.push_back(
        {"approaching", moving(emitter(0, 0, -10, 1, 50, 1), 0, 0, 30), kListener, 4, 1, 343.3f});
    cases.push_back(
        {"receding", moving(emitter(0, 0, -10, 1, 50, 1), 0, 0, -300), kListener, 4, 1, 343.3f});
    // At 400 against a speed of sound of 343.3 the plain Doppler divisor turns negative.
    cases.push_back({"faster than sound", moving(emitter(0, 0, -1, 1, 50, 1), 0, 0, 400), kListener,
                     4, 1, 343.3f});
    // The plain ratio here is 343.3 / 43.3, about 7.9; in the next case it is 343.3 / 1343.3,
    // about 0.26.
    cases.push_back(
        {"clamped high", moving(emitter(0, 0, -1, 1, 50, 1), 0, 0, 300), kListener, 4, 1, 343.3f});
    cases.push_back({"clamped low", moving(emitter(0, 0, -1, 1, 50, 1), 0, 0, -1000),
                     listenerAt(0, 0, 0, 0), 4, 1, 343.3f});
    cases.push_back(
        {"listener moving", emitter(10, 0, 0, 1, 50, 1), listenerAt(0, 0, 0, 40), 4, 1, 343.3f});
    cases.push_back(
        {"doppler off", moving(emitter(0, 0, -10, 1, 50, 1), 0, 0, 30), kListener, 4, 0, 343.3f});
    cases.push_back({"doppler doubled", moving(emitter(0, 0, -10, 1, 50, 1), 0, 0, 30), kListener,
                     4, 2, 343.3f});

    const std::string input = json(cases);
    testsupport::TempDir dir;
    const std::string path = dir.write("cases.json", input);
    std::istringstream model(testsupport::commandOutput(
        std::string(testsupport::kPython) + " " +
        testsupport::shellQuote(testsupport::testSourceDir() + "/sonvel/driver/voice_model.py") +
        " gains < " + testsupport::shellQuote(path)));
    // The answers must be read in the order of the table. A missing one ends the test, since no
    // later case could be matched either.
    for (const Case& c : cases) {
        int distance, cone, left, right, doppler;
        ASSERT_TRUE(model >> distance >> cone >> left >> right >> doppler) << c.name;
        // DopplerPitch takes the speed of sound already divided by the Doppler factor: a factor of
        // 2 gives 171.65. A factor of 0 keeps the plain speed, which avoids dividing by zero.
        const float altered = c.doppler > 0 ? c.speed / c.doppler : c.speed;
        int ourLeft, ourRight;
        c.emitter.Pan(c.listener, ourLeft, ourRight);
        // One unit of 1/16384 covers rounding the last bit of a float differently.
        EXPECT_NEAR(c.emitter.DistanceGain(c.listener, c.model), distance, 1)
            << c.name << " model " << c.model;
        EXPECT_NEAR(c.emitter.ConeGain(c.listener), cone, 1) << c.name;
        EXPECT_NEAR(ourLeft, left, 1) << c.name;
        EXPECT_NEAR(ourRight, right, 1) << c.name;
        EXPECT_NEAR(c.emitter.DopplerPitch(c.listener, c.doppler, altered), doppler, 1) << c.name;
    }
}

TEST(Voice3D, TheNamedCasesHoldTheirValues)
{
    // 20 units away, reference 10, maximum 80, rolloff 1, linear clamped: 1 - 10/70.
    EXPECT_NEAR(emitter(0, 20, 0, 10, 80, 1).DistanceGain(kListener, 4) / 16384.0, 0.857, 0.001);
    // A source at the listener's own position is centred: each side gets the square root of 0.5,
    // so that the two powers add up to 1.
    int left, right;
    emitter(0, 0, 0, 1, 50, 1, 1).Pan(kListener, left, right);
    EXPECT_NEAR(left / 16384.0, 0.707, 0.001);
    EXPECT_NEAR(right / 16384.0, 0.707, 0.001);
    // Not-a-number positions count as 1.0 for the gains and centre the pan.
    sonvel::Voice3D lost = emitter(NAN, 0, 0, 1, 50, 1);
    // Gives the voice a direction and a narrow inner cone, so that the cone gain too has an angle
    // to work out from the bad position.
    lost.direction[0] = 1;
    lost.coneInner = 10;
    // These compare exactly, with no tolerance: the fallback is 1.0 itself, not a computed value.
    for (int model = 0; model <= 6; ++model)
        EXPECT_EQ(lost.DistanceGain(kListener, model), 16384) << model;
    EXPECT_EQ(lost.ConeGain(kListener), 16384);
    EXPECT_EQ(lost.DopplerPitch(kListener, 1, 343.3f), 16384);
    lost.Pan(kListener, left, right);
    EXPECT_EQ(left, right);
}

}  // namespace
