// Gravity, wind and the deflector against force_model.py: planar and radial fields with and
// without decay, turbulence from a seeded lrand48, the deflector's crossings, bounce, friction,
// chaos and inherited velocity, the friction coefficient's regimes, priorities, and the proxy's
// hold on the object that owns its parameters.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <limits>
#include <memory>

#include "ForceTestSupport.h"
#include "particlesystem/CColladaParticleSystem.h"
#include "particlesystem/PDeflector.h"
#include "particlesystem/PForceProxy.h"
#include "particlesystem/PGravity.h"
#include "particlesystem/PWind.h"

namespace {

using namespace forcetest;
using ps::PDeflector;
using ps::PDeflectorParameters;
using ps::PForceProxy;
using ps::PGravity;
using ps::PGravityParameters;
using ps::PWind;
using ps::PWindParameters;
using Vec = core::vector3d<float>;
using Row = std::array<float, 6>;

// Comparisons such as < and >= are false when one side is NaN, so a clamp or range check written
// the wrong way round lets it through. The tests below feed it in for that reason.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The node placement: turned by the angles (degrees), each axis scaled, then moved.
Matrix placement(Vec translation, Vec degrees = Vec(), Vec scale = Vec(1, 1, 1))
{
    // The rotation is written first and each axis is then scaled in place, so a scale acts along
    // the node's own turned axes and not along the world's. With scale (1, 1, 9) and no turn, only
    // the third axis grows, from length 1 to 9. Elements 3, 7 and 11 are left alone.
    Matrix m;
    m.setRotationRadians(degrees * static_cast<float>(core::DEGTORAD64));
    for (int c = 0; c < 3; ++c) {
        m[c] *= scale.X;
        m[4 + c] *= scale.Y;
        m[8 + c] *= scale.Z;
    }
    m.setTranslation(translation);
    return m;
}

// One force of a case, described once and used twice: caseLine() writes it for the model and run()
// builds the real force from it. Matrices must hold at least one entry, because both read
// Matrices[0] or the last entry without checking.
struct SForceSpec {
    // "gravity" or "wind"; run() treats any other text as a deflector. The kind also fixes how
    // many Params are read without a bounds check: 3 for gravity, 6 for wind, 7 for a deflector.
    const char* Kind;
    // In block order (after the transformation); the type last for gravity and wind.
    std::vector<float> Params;
    // One per step, the last one for the remaining steps.
    std::vector<Matrix> Matrices;
    // The deflector's previous placement before the first step; identity when not taken.
    bool Snapshot = false;
};

// A whole scenario, filled by position in the tests. The order of the fields is therefore part of
// its use: a case that wants its own Seed48 must also spell out Motion and State before it.
struct SCase {
    // Shown only when a comparison fails, so cases that are run without the model leave it empty.
    const char* Name;
    std::vector<SForceSpec> Forces;
    // Lengths of time, one per step, not points in time. CForceContext::step() adds them up
    // itself.
    std::vector<float> Steps;
    // Position in the first three values, velocity in the last three.
    std::vector<Row> Particles;
    bool Motion = false;
    // Starting state of the context's own generator. It is separate from the lrand48 sequence that
    // Seed48 starts, and the two are checked separately at the end of a case.
    std::int32_t State = 123456789;
    long Seed48 = 0;
};

// Writes the case as one line of JSON, since the model takes one case per line. Floats go through
// number() with nine significant digits, enough for the model to get back the same float, so a
// difference in the answers does not come from the text.
std::string caseLine(const SCase& c)
{
    std::string forces;
    for (const SForceSpec& f : c.Forces) {
        std::string matrices;
        for (const Matrix& m : f.Matrices)
            matrices += (matrices.empty() ? "" : ", ") + list(m.pointer(), 16);
        // The snapshot key is written only when asked for, with the first matrix as its value.
        // That mirrors run(), which calls takeSnapshot() while the block's placement still holds
        // Matrices[0].
        forces += std::string(forces.empty() ? "" : ", ") + "{\"kind\": \"" + f.Kind +
                  "\", \"params\": " + list(f.Params) + ", \"matrices\": [" + matrices + "]" +
                  (f.Snapshot ? ", \"snapshot\": " + list(f.Matrices[0].pointer(), 16) : "") + "}";
    }
    std::string particles;
    for (const Row& r : c.Particles)
        particles += (particles.empty() ? "" : ", ") + list(r.data(), 6);
    return "{\"steps\": " + list(c.Steps) + ", \"motion\": " + (c.Motion ? "1" : "0") +
           ", \"prand\": " + std::to_string(c.State) + ", \"seed48\": " + std::to_string(c.Seed48) +
           ", \"particles\": [" + particles + "], \"forces\": [" + forces + "]}";
}

// A force's parameter block and the placement it points at, kept while the context runs.
struct SBlock {
    // The three parameter blocks store the address of this member. An SBlock must therefore stay
    // where it was built: a copy's blocks would still point at the M of the original.
    Matrix M;
    PGravityParameters Gravity{&M, 0, 0, 0};
    PWindParameters Wind{&M, 0, 0, 0, 0, 0, 0};
    PDeflectorParameters Deflector{&M, 0, 0, 0, 0, 0, 0, 0};
};

// What a run leaves behind, in the form expectAsModel() wants it.
struct SRun {
    std::vector<Particle> Particles;
    std::int32_t State;
    // The first value the forces did not use. It matches the model's only if both made the same
    // number of draws, so it catches an extra or a missing draw even where the particles agree.
    long NextRand48;
};

// Plays a case on the real forces: seeds both generators, loads the particles, binds the forces in
// the order listed, then steps. lrand48 is shared by the whole process, so seeding here keeps a
// case independent of the ones run before it.
SRun run(const SCase& c)
{
    CForceContext context(c.Motion);
    context.random().setState(c.State);
    srand48(c.Seed48);
    for (const Row& r : c.Particles) {
        Particle p;
        p.Position.set(r[0], r[1], r[2]);
        p.Velocity.set(r[3], r[4], r[5]);
        context.getParticles().push_back(p);
    }
    // Held by pointer so that the vector can grow without moving a block. The forces already bound
    // keep pointers to their block and to its placement.
    std::vector<std::unique_ptr<SBlock>> blocks;
    for (const SForceSpec& f : c.Forces) {
        blocks.push_back(std::make_unique<SBlock>());
        SBlock& b = *blocks.back();
        // Filled in before the force is built, because a snapshot taken below has to see the first
        // placement.
        b.M = f.Matrices[0];
        const std::vector<float>& v = f.Params;
        const std::string kind = f.Kind;
        if (kind == "gravity") {
            // The type travels as a float in Params and is cast back here, so -7 stays -7 and
            // still counts as non-zero.
            b.Gravity = {&b.M, v[0], v[1], static_cast<int>(v[2])};
            context.addPForce(new PForceProxy<Particle, PGravity<Particle>>(
                PGravity<Particle>(&b.Gravity), &b.Gravity));
        } else if (kind == "wind") {
            b.Wind = {&b.M, v[0], v[1], v[2], v[3], v[4], static_cast<int>(v[5])};
            context.addPForce(
                new PForceProxy<Particle, PWind<Particle>>(PWind<Particle>(&b.Wind), &b.Wind));
        } else {
            b.Deflector = {&b.M, v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
            // Built as a local first, because the snapshot has to be taken before the deflector is
            // handed to its proxy.
            PDeflector<Particle> deflector(&b.Deflector);
            if (f.Snapshot)
                deflector.takeSnapshot();
            context.addPForce(
                new PForceProxy<Particle, PDeflector<Particle>>(deflector, &b.Deflector));
        }
    }
    for (std::size_t s = 0; s < c.Steps.size(); ++s) {
        // Placements are changed through the blocks before the step, as a moving node would do it.
        // The index stops at the last matrix: with two matrices and steps 0, 1, 2 the forces see
        // matrices 0, 1, 1, and a single matrix serves all steps.
        for (std::size_t i = 0; i < c.Forces.size(); ++i) {
            const std::vector<Matrix>& m = c.Forces[i].Matrices;
            blocks[i]->M = m[std::min(s, m.size() - 1)];
        }
        context.step(c.Steps[s]);
    }
    const auto& particles = context.getParticles();
    // The lrand48() call uses up a value itself, so it must come after the last step.
    return {std::vector<Particle>(particles.begin(), particles.end()), context.random().getState(),
            lrand48()};
}

// Runs every case and compares it with the model's answer.
void expectCasesAsModel(const std::vector<SCase>& cases)
{
    // All cases go to the model in a single call, and the answers are then matched to them by
    // index.
    std::vector<std::string> lines;
    for (const SCase& c : cases)
        lines.push_back(caseLine(c));
    const auto answers = modelAnswers(lines);
    // Stops here if the counts differ, since the loop below indexes answers by case. The assertion
    // leaves only this function, so the calling test goes on.
    ASSERT_EQ(answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const SRun r = run(cases[i]);
        expectAsModel(r.Particles, r.State, r.NextRand48, answers[i]);
    }
}

const Matrix kIdentity;
// Turned and moved, Z pointing along (0, -sin 30, cos 30) rotated about Y.
const Matrix kTilted = placement(Vec(1, 2, -3), Vec(30, 45, 0));
// The tests rely on two rows by index. Row 0 is at rest, so its velocity after a run is the pure
// change. Row 4 rests exactly at kTilted's translation (1, 2, -3), which puts it at distance zero
// from the node, where a radial direction does not exist.
const std::vector<Row> kScattered = {{0, 0, 0, 0, 0, 0},     {1, 2, 3, 1, 0, 0},
                                     {-4, 5, 0.5f, 0, 0, 2}, {10, -3, -7, -1, 2, 3},
                                     {1, 2, -3, 0, 0, 0},    {0.25f, 8, 2, 5, 5, 5}};

// The values are strength, decay and type, where type 0 is planar and anything else radial.
// kTilted's origin is also the position of row 4, so the cases using it cover distance zero as
// well.
TEST(GravityForce, PlanarAndRadialFieldsAsTheModel)
{
    expectCasesAsModel({
        {"planar, no decay", {{"gravity", {0.002f, 0, 0}, {kTilted}}}, {0.05f}, kScattered},
        {"planar, decay", {{"gravity", {-0.01f, 0.3f, 0}, {kTilted}}}, {0.02f}, kScattered},
        {"planar, negative decay pulls evenly",
         {{"gravity", {0.01f, -2, 0}, {kTilted}}},
         {0.02f},
         kScattered},
        {"radial, no decay", {{"gravity", {0.005f, 0, 1}, {kTilted}}}, {0.04f}, kScattered},
        {"radial, decay, any non-zero type",
         {{"gravity", {0.005f, 0.25f, -7}, {placement(Vec(2, 0, 1), Vec(), Vec(2, 3, 4))}}},
         {0.04f},
         kScattered},
        {"scaled Z is normalised",
         {{"gravity", {0.001f, 0.1f, 0}, {placement(Vec(0, 0, 5), Vec(0, 0, 0), Vec(1, 1, 9))}}},
         {0.1f},
         kScattered},
        {"twenty steps with motion",
         {{"gravity", {0.003f, 0.05f, 0}, {kTilted}}},
         std::vector<float>(20, 1.f / 30),
         kScattered,
         true},
    });
}

TEST(GravityForce, DecayZeroPullsAlikeEverywhereAndTheCentreOfARadialFieldFeelsNothing)
{
    SCase planar{"", {{"gravity", {2, 0, 0}, {kTilted}}}, {0.05f}, kScattered};
    const SRun even = run(planar);
    for (std::size_t i = 0; i < kScattered.size(); ++i) {
        const Row& r = kScattered[i];
        const Vec change = even.Particles[i].Velocity - Vec(r[3], r[4], r[5]);
        // Particle 0 started at rest, so this is the change a planar field without decay must give
        // to the others too, wherever they are.
        const Vec first = even.Particles[0].Velocity;
        EXPECT_NEAR(change.X, first.X, 1e-5f) << i;
        EXPECT_NEAR(change.Y, first.Y, 1e-5f) << i;
        EXPECT_NEAR(change.Z, first.Z, 1e-5f) << i;
    }
    // 2 x 1000 x 0.05 along the tilted Z axis.
    EXPECT_NEAR(even.Particles[0].Velocity.getLength(), 100.f, 1e-3f);

    SCase decayed{"", {{"gravity", {2, 0.5f, 0}, {kTilted}}}, {0.05f}, kScattered};
    const SRun weaker = run(decayed);
    // Particle 4 sits at the node: full strength; the others are weaker by their distance.
    EXPECT_NEAR(weaker.Particles[4].Velocity.getLength(), 100.f, 1e-3f);
    // Particle 0 lies off the node's plane, so decay must take something away; how much is left to
    // the model comparison.
    EXPECT_LT(weaker.Particles[0].Velocity.getLength(), 100.f);

    // Exact comparison on purpose: at the centre the direction would be a division by zero, and a
    // NaN or a tiny push would both fail here.
    SCase radial{"", {{"gravity", {1, 0, 1}, {kTilted}}}, {0.05f}, kScattered};
    const SRun centre = run(radial);
    EXPECT_EQ(centre.Particles[4].Velocity, Vec(0, 0, 0));
    EXPECT_EQ(centre.Particles[4].Position, Vec(1, 2, -3));
}

// Turbulence is the third value. The calm cases set it to 0 but keep non-zero values after it, so
// those must have no effect alone. The turbulent cases give their own Seed48, so the draws do not
// all come from the same sequence.
TEST(WindForce, MovesPositionsAndDrawsTurbulenceAsTheModel)
{
    expectCasesAsModel({
        {"planar, calm", {{"wind", {0.001f, 0, 0, 3, 7, 0}, {kTilted}}}, {0.05f}, kScattered},
        {"radial, decay, calm",
         {{"wind", {0.004f, 0.2f, 0, 2, 1, 3}, {kTilted}}},
         {0.05f},
         kScattered},
        {"planar, turbulent",
         {{"wind", {0.001f, 0.1f, 2.5f, 4, 0, 0}, {kTilted}}},
         {0.05f},
         kScattered,
         false,
         123456789,
         42},
        {"radial, turbulent, several steps with motion",
         {{"wind", {-0.002f, 0, 1, 0.5f, 3, 1}, {kTilted}}},
         std::vector<float>(8, 0.04f),
         kScattered,
         true,
         123456789,
         20240229},
        {"turbulence with frequency 0 still draws",
         {{"wind", {0.001f, 0, 1, 0, 0, 0}, {kIdentity}}},
         {0.05f},
         kScattered,
         false,
         123456789,
         7},
    });
}

TEST(WindForce, LeavesVelocitiesAndDrawsNothingWithoutTurbulence)
{
    const SCase calm{"", {{"wind", {0.001f, 0.1f, 0, 9, 9, 1}, {kTilted}}}, {0.05f}, kScattered};
    const SRun r = run(calm);
    // Wind shifts positions directly, so the velocities must come back bit for bit.
    for (std::size_t i = 0; i < kScattered.size(); ++i) {
        const Row& row = kScattered[i];
        EXPECT_EQ(r.Particles[i].Velocity, Vec(row[3], row[4], row[5])) << i;
    }
    // The run was seeded with SCase's default Seed48 of 0, so the same seed is used here. Had the
    // wind drawn even once, NextRand48 would be the second value or a later one.
    srand48(0);
    EXPECT_EQ(r.NextRand48, lrand48()) << "the first value after seeding";
    // A negative turbulence draws nothing either.
    const SCase negative{"", {{"wind", {0, 0, -3, 2, 0, 0}, {kIdentity}}}, {0.05f}, kScattered};
    const SRun n = run(negative);
    // Seeded again because the run and the earlier check have both moved the shared sequence on.
    srand48(0);
    EXPECT_EQ(n.NextRand48, lrand48());
}

// A deflector in the z = 0 plane, 4 wide (along X) and 2 long (along Y).
const std::vector<float> kPlate = {1, 0, 0, 0, 0, 4, 2};

// Takes the first five parameters in block order and keeps the 4 by 2 size, so a case shows only
// what it varies.
std::vector<float> plate(float bounce, float variation, float chaos, float friction, float inherit)
{
    return {bounce, variation, chaos, friction, inherit, 4, 2};
}

TEST(DeflectorForce, CrossingsBouncesFrictionAndChaosAsTheModel)
{
    // A small shift and turn, used as the second placement of a deflector so that its plane moves
    // between two steps, which is what gives it a velocity to pass on.
    const Matrix moved = placement(Vec(0.5f, -0.25f, 0.2f), Vec(5, -10, 3));
    // Except for the last case, motion is off, so a crossing is found from position and velocity
    // over the step alone. From z = 1 at -2, a step of 0.5 just reaches the plane; at -1.5 it
    // stops at 0.25. The plate reaches 2 to each side in X and 1 in Y, so x = 2.5 and y = 1.5 miss
    // while (1.999, -0.999) hits.
    expectCasesAsModel({
        {"crossing at t = 1 is deflected, at t = 0 is not",
         {{"deflector", kPlate, {kIdentity}}},
         {0.5f},
         {{0, 0, 1, 0, 0, -2}, {0.5f, 0.5f, 0, 0, 0, -2}}},
        {"parallel, moving away, short of the plane",
         {{"deflector", kPlate, {kIdentity}}},
         {0.5f},
         {{0, 0, 1, 3, 1, 0}, {0, 0, 1, 0, 0, 2}, {0, 0, 1, 0, 0, -1.5f}, {0, 0, -1, 0, 0, 4}}},
        {"outside the rectangle and on its edges",
         {{"deflector", kPlate, {kIdentity}}},
         {0.1f},
         {{2.5f, 0, 0.5f, 0, 0, -10},
          {0, 1.5f, 0.5f, 0, 0, -10},
          {1.999f, -0.999f, 0.5f, 0, 0, -10},
          {0, 0, 0.5f, 0, 0, -10}}},
        {"from behind",
         {{"deflector", plate(0.8f, 0, 0, 0, 0), {kIdentity}}},
         {0.1f},
         {{0.2f, 0.1f, -0.5f, 1, 2, 9}}},
        {"bounce with variation draws once per deflection",
         {{"deflector", plate(0.6f, 0.5f, 0, 0, 0), {kTilted}}},
         {0.1f},
         {{1, 2, -2, 0, -3, -8}, {1.3f, 2.2f, -2.5f, 1, 1, 8}, {50, 50, 50, 0, 0, -1}}},
        {"friction regimes",
         {{"deflector", {0.5f, 0, 0, 0.4f, 0, 400, 400}, {kIdentity}}},
         {0.1f},
         // rn = 5: at least 0.07 |vt|, below 0.035 |vt|, and between (k in (0, 1)).
         {{0, 0, 0.5f, 10, 0, -10}, {0, 0, 0.5f, 200, 0, -10}, {0, 0, 0.5f, 0, 100, -10}}},
        {"friction 0 and 1",
         {{"deflector", plate(0.9f, 0, 0, 1, 0), {kIdentity}},
          {"deflector", plate(0.9f, 0, 0, 0, 0), {placement(Vec(0, 0, -5))}}},
         {0.1f},
         {{0, 0, 0.5f, 3, 1, -10}, {0.1f, 0.1f, -4.5f, 3, 1, -10}}},
        {"friction out of range is clamped",
         {{"deflector", plate(0.9f, 0, 0, -3, 0), {kIdentity}},
          {"deflector", plate(0.9f, 0, 0, 7, 0), {placement(Vec(0, 0, -5))}}},
         {0.1f},
         {{0, 0, 0.5f, 3, 1, -10}, {0.1f, 0.1f, -4.5f, 3, 1, -10}}},
        {"chaos turns the bounce, mirrored back in front",
         {{"deflector", plate(0.7f, 0.2f, 0.5f, 0.3f, 0), {kIdentity}}},
         {0.1f},
         {{0, 0, 0.5f, 1, 2, -10},
          {1, -0.5f, 0.2f, -3, 0, -7},
          {-1, 0.5f, 0.9f, 0.5f, 0.5f, -9.5f}}},
        {"full chaos on a tilted plate",
         {{"deflector", plate(1, 0, 1, 0, 0), {kTilted}}},
         {0.1f},
         {{1, 2, -2, 0, -3, -8}, {1.2f, 2.1f, -2.5f, 1, 1, 8}}},
        {"inherited velocity after the node moved",
         {{"deflector", plate(0.5f, 0, 0, 0, 0.75f), {kIdentity, moved}}},
         {0.1f, 0.1f},
         {{5, 5, 5, 0, 0, 0}, {0.3f, 0.2f, 0.9f, 0, 0, -10}}},
        {"inherited velocity against the snapshot taken at binding",
         {{"deflector", plate(0.5f, 0, 0, 0, 2), {kTilted, moved}, true}},
         {0.1f, 0.1f},
         {{0, 0, 0.8f, 0, 0, -10}, {0.6f, -0.2f, 0.8f, 0, 0, -10}}},
        {"no snapshot: the first step inherits from the identity",
         {{"deflector", plate(0.5f, 0, 0, 0, 1), {moved}}},
         {0.1f},
         {{0.6f, -0.2f, 0.8f, 0, 0, -10}}},
        {"scaled plate",
         {{"deflector", plate(0.5f, 0, 0, 0, 0), {placement(Vec(), Vec(), Vec(2, 0.5f, 3))}}},
         {0.1f},
         {{3.5f, 0.2f, 0.5f, 0, 0, -10}, {0.1f, 0.7f, 0.5f, 0, 0, -10}}},
        {"gravity onto a plate over forty steps, deflector bound first",
         {{"deflector",
           plate(0.6f, 0.3f, 0.1f, 0.2f, 0),
           {placement(Vec(0, -1, 0), Vec(-90, 0, 0))}},
          {"gravity", {-0.01f, 0, 0}, {placement(Vec(), Vec(-90, 0, 0))}}},
         std::vector<float>(40, 1.f / 30),
         {{0, 2, 0, 1, 0, 0}, {0.5f, 3, -0.3f, -1, 4, 0.5f}, {-0.2f, 0.5f, 0.4f, 0, -1, 0}},
         true,
         99},
    });
}

TEST(DeflectorForce, TheEdgeCasesHoldWithoutTheModel)
{
    // Plate z = 0, bounce 1, no friction.
    const SCase c{"",
                  {{"deflector", {1, 0, 0, 0, 0, 4, 2}, {kIdentity}}},
                  {0.5f},
                  {{0, 0, 1, 0, 0, -2}, {0.5f, 0.5f, 0, 0, 0, -2}, {0, 0, 1, 3, 1, 0}}};
    const SRun r = run(c);
    // t = 1: mirrored, put 0.3 in front.
    EXPECT_EQ(r.Particles[0].Velocity, Vec(0, 0, 2));
    EXPECT_EQ(r.Particles[0].Position, Vec(0, 0, 0.3f));
    // t = 0 and parallel: untouched.
    EXPECT_EQ(r.Particles[1].Velocity, Vec(0, 0, -2));
    EXPECT_EQ(r.Particles[1].Position, Vec(0.5f, 0.5f, 0));
    // With no speed along the normal there is no crossing time to compute, so the particle must be
    // passed over before any division by that speed.
    EXPECT_EQ(r.Particles[2].Velocity, Vec(3, 1, 0));
    // No variation and no chaos: no draw.
    EXPECT_EQ(r.State, 123456789);

    // Friction 1: only the normal part is left.
    const SCase stuck{"",
                      {{"deflector", {0.5f, 0, 0, 1, 0, 4, 2}, {kIdentity}}},
                      {0.1f},
                      {{0, 0, 0.5f, 3, 1, -10}}};
    // The normal speed of 10 times bounce 0.5 leaves 5, and the tangential (3, 1) is removed
    // entirely.
    EXPECT_EQ(run(stuck).Particles[0].Velocity, Vec(0, 0, 5));
}

// The result is the share of tangential speed kept. The rows with friction 0.3 walk across the
// regimes: at speed 100 the limits are rn = 7 and rn = 3.5, so 10 and 7 lie in the upper one, 5
// and 3.5 between, and 3.4 below. The rest try zero and negative rn, no remaining time, and
// friction outside 0 to 1 or NaN.
TEST(DeflectorForce, FrictionCoefficientAsTheModel)
{
    // friction, rn, tangential speed, remaining time.
    const std::vector<std::array<float, 4>> cases = {
        {0, 1, 100, 0.5f},     {1, 1, 100, 0.5f},       {0.3f, 7, 100, 0.1f},
        {0.3f, 10, 100, 0.1f}, {0.3f, 3.4f, 100, 0.1f}, {0.3f, 3.5f, 100, 0.1f},
        {0.3f, 5, 100, 0.1f},  {0.9f, 6.9f, 100, 2},    {0.5f, 0, 0, 0.2f},
        {0.5f, -1, 10, 0.2f},  {-0.5f, 1, 100, 0.1f},   {1.5f, 1, 100, 0.1f},
        {NaN, 1, 100, 0.1f},   {0.25f, 4, 80, 0},       {0.999f, 1, 1000, 0.01f},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases)
        lines.push_back("{\"friction\": " + list(c.data(), 4) + "}");
    const auto answers = modelAnswers(lines);
    ASSERT_EQ(answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(list(c.data(), 4));
        ASSERT_EQ(answers[i].size(), 1u);
        const float ours = PDeflector<Particle>::GetFrictionCoefficient(c[0], c[1], c[2], c[3]);
        EXPECT_TRUE(close(ours, answers[i][0]));
        // Also rejects a NaN result, for which both comparisons are false.
        EXPECT_TRUE(ours >= 0.f && ours <= 1.f) << ours;
    }
    // Exact values at the ends: no friction keeps everything, full friction nothing, and
    // out-of-range friction is clamped to the nearer end. NaN behaves like no friction. In the
    // last line rn = 10 is above 0.07 x 100 = 7, so the result is simply 1 - 0.25.
    EXPECT_EQ(PDeflector<Particle>::GetFrictionCoefficient(0, 1, 2, 3), 1.f);
    EXPECT_EQ(PDeflector<Particle>::GetFrictionCoefficient(1, 1, 2, 3), 0.f);
    EXPECT_EQ(PDeflector<Particle>::GetFrictionCoefficient(-2, 1, 2, 3), 1.f);
    EXPECT_EQ(PDeflector<Particle>::GetFrictionCoefficient(5, 1, 2, 3), 0.f);
    EXPECT_EQ(PDeflector<Particle>::GetFrictionCoefficient(NaN, 1, 2, 3), 1.f);
    EXPECT_EQ(PDeflector<Particle>::GetFrictionCoefficient(0.25f, 10, 100, 3), 0.75f);
}

// Deflector bound before gravity or after it: the system's forces model applies gravity first
// either way, so both runs agree with the model (which applies forces by priority) for 40 steps.
TEST(ForceProxy, ASystemAppliesGravityBeforeTheDeflectorWhateverTheBindingOrder)
{
    // Turning by -90 degrees about X makes the local Z axis point along +Y, so the plate lies flat
    // one unit below the origin, facing up. With the same turn, gravity of -0.01 pulls down at
    // 0.01 x 1000 = 10 per second squared.
    const Matrix plateAt = placement(Vec(0, -1, 0), Vec(-90, 0, 0));
    const Matrix down = placement(Vec(), Vec(-90, 0, 0));
    const std::vector<Row> rows = {
        {0, 2, 0, 1, 0, 0}, {0.5f, 3, -0.3f, -1, 4, 0.5f}, {-0.2f, 0.5f, 0.4f, 0, -1, 0}};
    std::vector<float> times, steps;
    // update() takes points in time while the model takes step lengths. Each step is the
    // difference of the two rounded floats rather than 1/30, so the model gets the increments
    // between the very times passed to the system. At k = 2 that is times[1] - times[0].
    for (int k = 1; k <= 40; ++k) {
        times.push_back(k / 30.f);
        steps.push_back(times.back() - (k > 1 ? times[k - 2] : 0.f));
    }
    std::vector<std::vector<Particle>> runs;
    for (bool deflectorFirst : {true, false}) {
        SCOPED_TRACE(deflectorFirst ? "deflector bound first" : "gravity bound first");
        // Declared before the system, and so destroyed after it: the forces it holds point at the
        // blocks, and the blocks at these matrices.
        Matrix plate = plateAt, field = down;
        PDeflectorParameters d{&plate, 0.6f, 0.3f, 0.1f, 0.2f, 0, 4, 2};
        PGravityParameters g{&field, -0.01f, 0, 0};
        const std::unique_ptr<ps::IParticleSystem<Particle>> system(
            ps::createColladaParticleSystem());
        // No births, so the system holds only the rows added below and their indices match the
        // model's.
        system->setParameter("BirthRate", 0.f);
        system->init();
        for (const Row& r : rows) {
            Particle p;
            p.Position.set(r[0], r[1], r[2]);
            p.Velocity.set(r[3], r[4], r[5]);
            // Far longer than the 40/30 seconds simulated, so no particle dies and drops out of
            // the comparison.
            p.Life = 100;
            system->getParticles().push_back(p);
        }
        auto* deflector =
            new PForceProxy<Particle, PDeflector<Particle>>(PDeflector<Particle>(&d), &d);
        auto* gravity = new PForceProxy<Particle, PGravity<Particle>>(PGravity<Particle>(&g), &g);
        // The two proxies are unrelated types, so one side of the conditional is cast to their
        // common base to give it a type. The next line makes the opposite choice, so both forces
        // are bound exactly once.
        system->addPForce(deflectorFirst ? static_cast<ps::PForce<Particle>*>(deflector) : gravity);
        system->addPForce(deflectorFirst ? static_cast<ps::PForce<Particle>*>(gravity) : deflector);
        for (float t : times)
            system->update(t);
        const auto& particles = system->getParticles();
        // Copied out because the system goes away at the end of this pass.
        runs.emplace_back(particles.begin(), particles.end());
    }
    // Motion is on because the real system moves its particles itself, and no snapshot is
    // requested because none is taken above.
    const SCase c{"",
                  {{"deflector", {0.6f, 0.3f, 0.1f, 0.2f, 0, 4, 2}, {plateAt}},
                   {"gravity", {-0.01f, 0, 0}, {down}}},
                  steps,
                  rows,
                  true};
    const auto answers = modelAnswers({caseLine(c)});
    ASSERT_EQ(answers.size(), 1u);
    // The generator's state is the system's business; compare the particles only.
    std::vector<std::string> particles(answers[0].begin(), answers[0].end() - 2);
    // Here run is a list of particles and hides the function of the same name.
    for (const auto& run : runs) {
        ASSERT_EQ(run.size(), rows.size());
        for (std::size_t i = 0; i < run.size(); ++i) {
            const Particle& p = run[i];
            const float ours[6] = {p.Position.X, p.Position.Y, p.Position.Z,
                                   p.Velocity.X, p.Velocity.Y, p.Velocity.Z};
            for (int k = 0; k < 6; ++k)
                EXPECT_TRUE(close(ours[k], particles[i * 6 + k])) << "particle " << i << " " << k;
        }
    }
}

// Lower priorities run first, so the deflector sees velocities that gravity has already changed.
// The key is the address of the parameter block, by which CForceContext::removePForce() finds a
// force through another proxy on the same block.
TEST(ForceProxy, PrioritiesKeysAndForwarding)
{
    Matrix m;
    PGravityParameters g{&m, 0.001f, 0, 0};
    PWindParameters w{&m, 0.001f, 0, 0, 0, 0, 0};
    PDeflectorParameters d{&m, 1, 0, 0, 0, 0, 4, 2};
    const PForceProxy<Particle, PGravity<Particle>> gravity(PGravity<Particle>(&g), &g);
    const PForceProxy<Particle, PWind<Particle>> wind(PWind<Particle>(&w), &w);
    const PForceProxy<Particle, PDeflector<Particle>> deflector(PDeflector<Particle>(&d), &d);
    EXPECT_EQ(gravity.getPriority(), 0);
    EXPECT_EQ(wind.getPriority(), 0);
    EXPECT_EQ(deflector.getPriority(), 1);
    EXPECT_EQ(gravity.getKey(), &g);
    EXPECT_EQ(wind.getKey(), &w);
    EXPECT_EQ(deflector.getKey(), &d);
    EXPECT_EQ(deflector.getForce().getParameters(), &d);
    // A fresh deflector remembers the identity.
    EXPECT_TRUE(deflector.getForce().getSnapshot().isIdentity());
}

TEST(ForceProxy, HoldsAReferenceOnTheOwnerOfItsParameters)
{
    // The matrix and the block that points at it live in the same object, so one reference keeps
    // both alive.
    struct SOwner : IReferenceCounted {
        Matrix M = placement(Vec(0, 0, 0));
        PGravityParameters Block{&M, 0.001f, 0, 0};
    };
    SOwner* owner = new SOwner;
    {
        // The inner scope ends the context, and with it the proxy, before the test does. The owner
        // must not be touched after that, since its last reference is gone.
        CForceContext context;
        context.getParticles().push_back(Particle());
        context.addPForce(new PForceProxy<Particle, PGravity<Particle>>(
            PGravity<Particle>(&owner->Block), &owner->Block, owner));
        // One reference from new and one taken by the proxy, which was given the owner as its
        // third argument.
        EXPECT_EQ(owner->getReferenceCount(), 2);
        // The creator lets go: the proxy keeps the block alive for the next step.
        owner->drop();
        context.step(0.1f);
        // 0.001 x 1000 x 0.1 s, along the untilted Z axis. Getting the right number shows that the
        // block was still readable after the drop.
        EXPECT_NEAR(context.getParticles()[0].Velocity.Z, 0.1f, 1e-6f);
    }
    // Destroying the context destroyed the proxy, which dropped the last reference (checked by
    // the sanitizer build: the owner is not leaked).
}

TEST(ForceProxy, NotANumberInEveryParameterNeverTouchesMemoryOutside)
{
    // Only the blocks are filled with NaN; the placement stays valid and the types are whole
    // numbers, one planar and one radial.
    Matrix m = kTilted;
    PGravityParameters g{&m, NaN, NaN, 0};
    PWindParameters w{&m, NaN, NaN, NaN, NaN, NaN, 1};
    PDeflectorParameters d{&m, NaN, NaN, NaN, NaN, NaN, NaN, NaN};
    // Motion is on so that velocities spoiled in one step reach the positions and are fed back
    // into the forces in the next.
    CForceContext context(true);
    for (const Row& r : kScattered) {
        Particle p;
        p.Position.set(r[0], r[1], r[2]);
        p.Velocity.set(r[3], r[4], r[5]);
        context.getParticles().push_back(p);
    }
    context.addPForce(
        new PForceProxy<Particle, PDeflector<Particle>>(PDeflector<Particle>(&d), &d));
    context.addPForce(new PForceProxy<Particle, PGravity<Particle>>(PGravity<Particle>(&g), &g));
    context.addPForce(new PForceProxy<Particle, PWind<Particle>>(PWind<Particle>(&w), &w));
    srand48(1);
    for (int i = 0; i < 10; ++i)
        context.step(0.05f);
    // NaN turbulence is not above 0: no draws.
    const long next = lrand48();
    srand48(1);
    EXPECT_EQ(next, lrand48());
    // The particle values are not compared, as NaN may have spread into them. What counts is that
    // ten steps finish with the same number of particles.
    EXPECT_EQ(context.getParticles().size(), kScattered.size());
}

}  // namespace
