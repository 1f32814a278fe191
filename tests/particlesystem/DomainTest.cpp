// The particle library's generator and emission domains against the numpy model in
// domain_model.py (the generator bit for bit, normal deviates, each kind's points, inside test,
// matrices and size), and the cases the model leaves to exact arithmetic: bounds, sorted radii,
// surfaces, degenerate axes and what a second transform does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "particlesystem/PDomain.h"
#include "particlesystem/PSRandom.h"
#include "talvek/video/ReferenceModelTest.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using namespace talvek;
using ps::PDBlob;
using ps::PDBox;
using ps::PDCone;
using ps::PDCylinder;
using ps::PDLine;
using ps::PDomain;
using ps::PDPoint;
using ps::PDSphere;
using ps::PSRandom;
using ps::vec3;
using Matrix = core::CMatrix4<float>;
using DomainPtr = std::unique_ptr<PDomain>;

// Ties the tests to the model's script and output. The using declarations put the base's helpers
// in the public part, since free functions such as domainCases() and expectVerdicts() call them
// too.
class DomainModel : public videotest::ReferenceModelTest<DomainModel> {
public:
    static constexpr const char* kScript = "particlesystem/domain_model.py";
    using ReferenceModelTest::Bytes;
    using ReferenceModelTest::cases;
    using ReferenceModelTest::file;

    template <class T> static std::vector<T> values(const std::string& name)
    {
        const Bytes bytes = file(name);
        // The file is taken as a bare array of T in the machine's own byte order. Division drops
        // an incomplete element at the end: 19 bytes read as double give two values.
        std::vector<T> out(bytes.size() / sizeof(T));
        // Copied rather than cast, as the byte buffer need not be typed or aligned for T.
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
        return out;
    }
};

bool near(double actual, double expected, double tolerance = 1e-6)
{
    // The tolerance is relative above 1 and absolute below: an expected 200 allows 2e-4, an
    // expected 0.001 allows 1e-6. A NaN on either side makes the comparison false, so it never
    // counts as near.
    return std::fabs(actual - expected) <= tolerance * std::max(1.0, std::fabs(expected));
}

// A domain as the model's manifest gives it: constructor arguments, then the matrices it follows.
struct SDomainCase {
    std::string id;
    int type = -1;
    // Already carries all of the case's matrices when domainCases() returns it; a test must not
    // apply them again.
    DomainPtr domain;
    std::vector<Matrix> matrices;
    // The generator's state before the first point and after the last of the count points.
    std::int32_t seed = 0, finalState = 0;
    int count = 0, probeCount = 0;
    double size = 0;
    // Seeds lrand48, a second source of random numbers apart from PSRandom, which the blob's
    // inside test uses.
    long lrandSeed = 0;
};

// The caller owns the result. The arguments are indexed without a check, so the vector must hold
// at least arity(kind) floats; a sphere, for example, reads its centre from 0 to 2 and its radii
// from 3 and 4.
DomainPtr makeDomain(const std::string& kind, const std::vector<float>& a)
{
    const auto v = [&a](int i) { return vec3(a[i], a[i + 1], a[i + 2]); };
    if (kind == "box6")
        return DomainPtr(PS_NEW PDBox(v(0), v(3)));
    if (kind == "box3")
        return DomainPtr(PS_NEW PDBox(a[0], a[1], a[2]));
    if (kind == "sphere")
        return DomainPtr(PS_NEW PDSphere(v(0), a[3], a[4]));
    if (kind == "cylinder")
        return DomainPtr(PS_NEW PDCylinder(v(0), v(3), a[6], a[7]));
    if (kind == "cylinder2")
        return DomainPtr(PS_NEW PDCylinder(a[0], a[1]));
    if (kind == "point")
        return DomainPtr(PS_NEW PDPoint(v(0)));
    if (kind == "line")
        return DomainPtr(PS_NEW PDLine(v(0), v(3)));
    if (kind == "cone")
        return DomainPtr(PS_NEW PDCone(v(0), v(3), a[6], a[7]));
    if (kind == "blob")
        return DomainPtr(PS_NEW PDBlob(v(0), a[3]));
    // An unknown kind gets here without an argument being read, and domainCases() reports it by
    // name.
    return nullptr;
}

// Must agree with the indices makeDomain() reads: a cylinder takes two vectors, 0 to 5, and two
// radii, 6 and 7, which makes 8. A wrong count would also shift each later field of the manifest
// line.
int arity(const std::string& kind)
{
    static const std::pair<const char*, int> kArities[] = {
        {"box6", 6},  {"box3", 3}, {"sphere", 5}, {"cylinder", 8}, {"cylinder2", 2},
        {"point", 3}, {"line", 6}, {"cone", 8},   {"blob", 4}};
    for (const auto& k : kArities)
        if (kind == k.first)
            return k.second;
    return -1;
}

std::vector<SDomainCase> domainCases()
{
    std::vector<SDomainCase> cases;
    for (const std::string& line : DomainModel::cases("domain")) {
        std::istringstream in(line);
        SDomainCase c;
        std::string kind;
        in >> c.id >> c.type >> kind;
        // arity() gives -1 for an unknown kind; without the clamp that would turn into an enormous
        // vector size.
        std::vector<float> arguments(std::max(0, arity(kind)));
        for (float& x : arguments)
            in >> x;
        // Starts at 0 because an extraction from a stream that has already failed leaves the
        // variable as it was; the matrix loop is then skipped.
        int matrixCount = 0;
        in >> matrixCount;
        for (int i = 0; i < matrixCount; ++i) {
            // Constructed without a preset, as the loop below reads all 16 elements in storage
            // order.
            Matrix m(core::EM4CONST_NOTHING);
            for (int e = 0; e < 16; ++e)
                in >> m[e];
            c.matrices.push_back(m);
        }
        in >> c.seed >> c.count >> c.finalState >> c.size >> c.lrandSeed >> c.probeCount;
        // EXPECT rather than ASSERT, as gtest's fatal checks return without a value and this
        // function returns a vector. The test at the end of the parsing therefore skips a bad case
        // by hand.
        EXPECT_FALSE(in.fail()) << line;
        c.domain = makeDomain(kind, arguments);
        EXPECT_TRUE(c.domain) << "unknown kind " << kind;
        if (in.fail() || !c.domain)
            continue;
        // Applied in manifest order. For the kinds that follow a matrix cumulatively the order and
        // number of the transforms change the result.
        for (const Matrix& m : c.matrices)
            c.domain->transform(m);
        // The case owns its domain through a unique_ptr, so it can only be moved; c must not be
        // used after this.
        cases.push_back(std::move(c));
    }
    // Notices cases dropped by the continue above, and keeps an empty manifest from letting every
    // loop over the cases pass without a check.
    EXPECT_EQ(cases.size(), 25u);
    return cases;
}

// Reads three doubles from expected. One check covers all three coordinates, so a wrong point is
// reported once and in full.
void expectPoint(const vec3& actual, const double* expected, const std::string& what)
{
    EXPECT_TRUE(near(actual.X, expected[0]) && near(actual.Y, expected[1]) &&
                near(actual.Z, expected[2]))
        << what << ": (" << actual.X << ", " << actual.Y << ", " << actual.Z << ") against ("
        << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
}

// Compares the inside test with the model's verdicts (2: too near the border to tell); returns
// how many were decided.
int expectVerdicts(const PDomain& domain, const std::vector<double>& points,
                   const DomainModel::Bytes& verdicts, const std::string& what)
{
    int decided = 0;
    // points must hold three coordinates for each verdict.
    for (size_t i = 0; i < verdicts.size(); ++i) {
        const double* p = &points[3 * i];
        // Asked before the verdict is looked at, even if that is 2: the blob's test draws from
        // lrand48, and leaving out a call would shift the draws of all later points.
        const bool inside = domain.within(
            vec3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])));
        if (verdicts[i] == 2)
            continue;
        ++decided;
        EXPECT_EQ(inside, verdicts[i] == 1) << what << " " << i;
    }
    return decided;
}

TEST_F(DomainModel, GeneratorStepsAreTheModelsBitForBit)
{
    const auto cases = DomainModel::cases("rand");
    ASSERT_EQ(cases.size(), 2u);
    for (const std::string& line : cases) {
        std::istringstream in(line);
        std::int32_t seed;
        size_t steps;
        in >> seed >> steps;
        SCOPED_TRACE(seed);
        const std::string name = "rand-" + std::to_string(seed);
        const auto states = DomainModel::values<std::int32_t>(name + ".states");
        const auto values = DomainModel::values<double>(name + ".values");
        ASSERT_EQ(states.size(), steps);
        ASSERT_EQ(values.size(), steps);
        PSRandom random(seed);
        for (size_t i = 0; i < steps; ++i) {
            // Rand() steps first, so states[i] is the state after step i, not the one it started
            // from.
            const double value = random.Rand();
            ASSERT_EQ(random.getState(), states[i]) << "step " << i;
            // Compared as bytes, so not even a last-bit difference passes. ASSERT ends the test at
            // the first mismatch, since after one wrong state the following steps would differ as
            // well.
            ASSERT_EQ(std::memcmp(&value, &values[i], sizeof value), 0) << "step " << i;
            ASSERT_TRUE(value > 0.0 && value < 1.0) << "step " << i;
        }
    }
}

TEST(PSRandom, StatesThatStepIntoZeroBecomeOne)
{
    // Zero is the generator's fixed point: it would draw 0 for ever, and so would the modulus
    // and its negative, which step into it.
    for (const std::int32_t state : {0, 2147483647, -2147483647}) {
        PSRandom random(state);
        EXPECT_EQ(random.getState(), 1) << state;
        // Moves the state away from 1 first; otherwise the check after setState() would hold even
        // if the call did nothing.
        random.Rand();
        random.setState(state);
        EXPECT_EQ(random.getState(), 1) << state;
        // From state 1 the step gives 48271 * 1, still below the modulus 2147483647, and the draw
        // is this state divided by the modulus.
        EXPECT_EQ(random.Rand(), 48271 / 2147483647.0) << state;
    }
    PSRandom random;
    // A negative state that is no multiple of the modulus is kept as it is. The modulus is prime,
    // so no such state can step into zero.
    random.setState(-5);
    EXPECT_EQ(random.getState(), -5);
    EXPECT_NE(random.Rand(), 0.0);
    EXPECT_NE(random.getState(), 0);
}

TEST_F(DomainModel, NormalDeviatesAreTheModels)
{
    const auto cases = DomainModel::cases("normal");
    ASSERT_EQ(cases.size(), 3u);
    for (const std::string& line : cases) {
        std::istringstream in(line);
        std::string id, ops;
        std::int32_t seed, finalState;
        float s;
        in >> id >> seed >> s >> ops >> finalState;
        ASSERT_FALSE(in.fail()) << line;
        SCOPED_TRACE(id);
        const auto expected = DomainModel::values<double>(id + ".values");
        std::vector<double> actual;
        PSRandom random(seed);
        // Each letter of ops is one call on the same generator: d is Rand, f is NRandf, r is
        // RandVec and anything else NRandVec. The operations "dr" would thus append four numbers,
        // one for d and three for r.
        for (char op : ops) {
            vec3 v;
            switch (op) {
            case 'd':
                actual.push_back(random.Rand());
                // Continues the for loop, not the switch, so that a single number is not followed
                // by the three coordinates of an unset v.
                continue;
            case 'f':
                actual.push_back(random.NRandf(s));
                continue;
            case 'r':
                v = random.RandVec();
                break;
            default:
                v = random.NRandVec(s);
                break;
            }
            actual.insert(actual.end(), {v.X, v.Y, v.Z});
        }
        // Fatal, because the loop below indexes both vectors by the size of actual.
        ASSERT_EQ(actual.size(), expected.size());
        // Counted and checked once, so one early slip does not print a failure for each value
        // after it.
        int wrong = 0;
        for (size_t i = 0; i < actual.size(); ++i)
            wrong += !near(actual[i], expected[i]);
        EXPECT_EQ(wrong, 0);
        // The same number of draws: rejections included.
        EXPECT_EQ(random.getState(), finalState);
    }
}

TEST_F(DomainModel, PointsAreTheModelsAndTheInsideTestAgrees)
{
    for (const SDomainCase& c : domainCases()) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.domain->getType(), c.type);
        const auto expected = DomainModel::values<double>(c.id + ".points");
        // Fatal, as the loop hands out pointers to three doubles at 3 * i.
        ASSERT_EQ(expected.size(), 3u * c.count);
        PSRandom random(c.seed);
        // Keeps the library's own points, not the model's, for the inside test; widening a float
        // to double and casting it back loses nothing.
        std::vector<double> points;
        for (int i = 0; i < c.count; ++i) {
            const vec3 p = c.domain->generate(random);
            expectPoint(p, &expected[3 * i], "point " + std::to_string(i));
            points.insert(points.end(), {p.X, p.Y, p.Z});
        }
        // Equal points alone would not show a surplus draw after the last one; the final state
        // does.
        EXPECT_EQ(random.getState(), c.finalState);

        // The blob's test draws from lrand48, in the model's order: points, then probes.
        srand48(c.lrandSeed);
        const int decided =
            expectVerdicts(*c.domain, points, DomainModel::file(c.id + ".inside"), "point") +
            expectVerdicts(*c.domain, DomainModel::values<double>(c.id + ".probes"),
                           DomainModel::file(c.id + ".probe_inside"), "probe");
        // Keeps the inside test from passing because nearly all verdicts were 2. Points and probes
        // count together: with a probeCount of 200, at least 101 of them have to be decided.
        EXPECT_GT(decided, c.probeCount / 2);
    }
}

TEST_F(DomainModel, SizesAreTheModels)
{
    for (const SDomainCase& c : domainCases())
        EXPECT_TRUE(near(c.domain->size(), c.size)) << c.id << ": " << c.domain->size();
}

TEST_F(DomainModel, CopiesAreTheSameDomain)
{
    // Opened before domainCases() runs, so it covers the domains and their copies. The vector in
    // the range-for lives until the loop ends, which is why the leak check stands after the loop.
    testsupport::TalvekAllocScope allocations;
    for (const SDomainCase& c : domainCases()) {
        SCOPED_TRACE(c.id);
        const DomainPtr copy(c.domain->copy());
        EXPECT_EQ(copy->getType(), c.domain->getType());
        EXPECT_EQ(copy->size(), c.domain->size());
        // Two generators with one seed: the points stay equal only while both domains take the
        // same number of draws for each.
        PSRandom original(c.seed), copied(c.seed);
        const auto probes = DomainModel::values<double>(c.id + ".probes");
        // Uses one probe per point, so the probes file must hold at least count of them.
        for (int i = 0; i < c.count; ++i) {
            const vec3 a = c.domain->generate(original), b = copy->generate(copied);
            ASSERT_EQ(a, b) << "point " << i;
            const vec3 probe(static_cast<float>(probes[3 * i]),
                             static_cast<float>(probes[3 * i + 1]),
                             static_cast<float>(probes[3 * i + 2]));
            // Reseeded before each of the two calls, so that a blob, whose answer depends on
            // lrand48, decides both from the same draws.
            srand48(i);
            const bool inside = c.domain->within(probe);
            srand48(i);
            ASSERT_EQ(copy->within(probe), inside) << "probe " << i;
        }
    }
    EXPECT_EQ(allocations.leakedBlocks(), 0);
}

// --- exact cases ---

vec3 generateOne(const PDomain& domain, std::int32_t seed)
{
    PSRandom random(seed);
    return domain.generate(random);
}

// Turn and move without scaling. The last test relies on the translation (4, -1, 2) as the place
// where the sphere's centre ends up.
Matrix turnedAndMoved()
{
    Matrix m;
    m.setRotationRadians(vec3(0.5f, 0.8f, 0.2f));
    m.setTranslation(vec3(4.f, -1.f, 2.f));
    return m;
}

// The caller owns the line. Its start (1, 2, 3) turns to (1, -3, 2) and moves to (2, -2, 3), from
// where the ray runs down the y axis.
PDomain* turnedLine()
{
    PDomain* line = PS_NEW PDLine(vec3(1, 2, 3), vec3(1, 2, 7));
    Matrix m;
    m.setRotationRadians(vec3(core::PI / 2, 0.f, 0.f));
    // The cosine of a float quarter turn is a tiny number, not 0. Rounding the first 12 elements
    // leaves exact zeros and ones, which the exact inside cases need; the translation is set
    // afterwards.
    for (int e = 0; e < 12; ++e)
        m[e] = std::round(m[e]);
    m.setTranslation(vec3(1.f, 1.f, 1.f));
    line->transform(m);
    return line;
}

TEST(PDBox, CentredBoxAndItsAbsoluteTransform)
{
    PDBox box(2.f, 4.f, 6.f);
    EXPECT_EQ(box.getMin(), vec3(-1.f, -2.f, -3.f));
    EXPECT_EQ(box.getMax(), vec3(1.f, 2.f, 3.f));
    // Not the volume, which would be 48 for a box of 2 by 4 by 6.
    EXPECT_EQ(box.size(), 12.f);
    PSRandom random;
    for (int i = 0; i < 1000; ++i) {
        const vec3 p = box.generate(random);
        ASSERT_TRUE(p.X >= -1 && p.X <= 1 && p.Y >= -2 && p.Y <= 2 && p.Z >= -3 && p.Z <= 3) << i;
    }
    Matrix move;
    move.setTranslation(vec3(10.f, 0.f, 0.f));
    // The second pass expects the same bounds as the first, -1 + 10 = 9 and 1 + 10 = 11. A
    // transform that added up would give 19 and 21.
    for (int pass = 0; pass < 2; ++pass) {
        box.transform(move);
        EXPECT_EQ(box.getMin(), vec3(9.f, -2.f, -3.f)) << pass;
        EXPECT_EQ(box.getMax(), vec3(11.f, 2.f, 3.f)) << pass;
    }
    EXPECT_EQ(box.size(), 12.f);

    // The corners are mixed on purpose: x and z come in falling order, y in rising order, so
    // sorting has to work on each axis by itself.
    const PDBox sorted(vec3(3.f, -1.f, 2.f), vec3(-1.f, 2.f, -2.f));
    EXPECT_EQ(sorted.getMin(), vec3(-1.f, -1.f, -2.f));
    EXPECT_EQ(sorted.getMax(), vec3(3.f, 2.f, 2.f));
}

// transform rebuilds a cylinder upright from its height: one built between two points keeps its
// length, and after a scaling matrix its inside test measures along the scaled axis.
TEST(PDCylinder, TransformKeepsTheLengthAndMeasuresAlongTheNewAxis)
{
    // Two long, from y = 5 to 7. After the move it is centred on the translation and reaches from
    // y = 9 to 11 about x = z = 0; its old place at x = z = 5 is gone.
    PDCylinder between(vec3(5.f, 5.f, 5.f), vec3(5.f, 7.f, 5.f), 0.f, 1.f);
    Matrix move;
    move.setTranslation(vec3(0.f, 10.f, 0.f));
    between.transform(move);
    EXPECT_TRUE(between.within(vec3(0.f, 10.9f, 0.5f)));
    EXPECT_TRUE(between.within(vec3(0.f, 9.1f, 0.f)));
    EXPECT_FALSE(between.within(vec3(0.f, 11.1f, 0.f)));

    PDCylinder upright(2.f, 1.f);
    Matrix grow;
    // Elements 0, 5 and 10 are the diagonal, which holds the scale of x, y and z. The height of 2
    // becomes 6, so the cylinder reaches from -3 to 3.
    for (int e : {0, 5, 10})
        grow[e] = 3.f;
    upright.transform(grow);
    // Six long now; the radii are the cylinder's own.
    EXPECT_TRUE(upright.within(vec3(0.f, 2.9f, 0.5f)));
    EXPECT_TRUE(upright.within(vec3(0.f, -2.9f, 0.f)));
    EXPECT_FALSE(upright.within(vec3(0.f, 3.1f, 0.f)));
}

// Pairs built differently that must be one domain: the same points and the same inside test.
TEST(PDomain, EquivalentConstructionsAreOneDomain)
{
    const vec3 c(1.f, -2.f, 0.5f);
    struct SPair {
        const char* what;
        // Factories rather than objects, so that each domain is built when its pair is run and
        // then owned by a DomainPtr.
        std::function<PDomain*()> a, b;
    } pairs[] = {
        {"sphere radii", [c] { return PS_NEW PDSphere(c, 0.f, 1.f); },
         [c] { return PS_NEW PDSphere(c, 1.f, 0.f); }},
        {"sphere shell radii", [c] { return PS_NEW PDSphere(c, 0.25f, 2.f); },
         [c] { return PS_NEW PDSphere(c, 2.f, 0.25f); }},
        {"cylinder radii", [c] { return PS_NEW PDCylinder(c, vec3(2.f, 3.f, 1.f), 0.5f, 1.f); },
         [c] { return PS_NEW PDCylinder(c, vec3(2.f, 3.f, 1.f), 1.f, 0.5f); }},
        {"cone radii", [c] { return PS_NEW PDCone(c, vec3(0.f, 3.f, 1.f), 2.f, 0.5f); },
         [c] { return PS_NEW PDCone(c, vec3(0.f, 3.f, 1.f), 0.5f, 2.f); }},
        {"box corners", [] { return PS_NEW PDBox(vec3(1.f, 2.f, 3.f), vec3(-1.f, -2.f, -3.f)); },
         [] { return PS_NEW PDBox(2.f, 4.f, 6.f); }},
        {"vertical cylinder",
         [] { return PS_NEW PDCylinder(vec3(0.f, -1.f, 0.f), vec3(0.f, 1.f, 0.f), 1.f, 0.f); },
         [] { return PS_NEW PDCylinder(2.f, 1.f); }},
    };
    for (const SPair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        const DomainPtr a(pair.a()), b(pair.b());
        EXPECT_EQ(a->size(), b->size());
        // Both start from the default seed. Points can stay equal only if the two constructions
        // also use up the same number of draws.
        PSRandom ra, rb;
        for (int i = 0; i < 500; ++i) {
            const vec3 p = a->generate(ra);
            ASSERT_EQ(p, b->generate(rb)) << i;
            // Equals c + 1.1 * (p - c), a point pushed a tenth further from c. In a unit sphere
            // about c, a point at distance 0.95 lands at 1.045, outside, so the comparison meets
            // both answers.
            const vec3 probe = p * 1.1f - c * 0.1f;
            ASSERT_EQ(a->within(probe), b->within(probe)) << i;
        }
    }
}

TEST(PDSphere, EqualRadiiDrawOnTheSurfaceOnly)
{
    const vec3 c(2.f, -1.f, 3.f);
    const PDSphere sphere(c, 1.5f, 1.5f);
    PSRandom random;
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR(sphere.generate(random).getDistanceFrom(c), 1.5f, 1e-6f) << i;
    // With equal radii the size is the area 4 * pi * r * r, here with 1.5 * 1.5 = 2.25.
    EXPECT_FLOAT_EQ(sphere.size(), 4 * 3.14159265f * 2.25f);
}

TEST(PDomain, InsideTestOnBordersAndDegenerateShapes)
{
    const vec3 o(0.f, 0.f, 0.f);
    // One row is one question to a newly built domain. For the cone of height 4 and base radius 1,
    // the radius grows evenly from the apex, so at y = 2 it is 0.5 and a point 0.6 from the axis
    // is outside.
    struct SCase {
        const char* what;
        std::function<PDomain*()> make;
        vec3 p;
        bool inside;
    } cases[] = {
        {"cylinder inside", [] { return PS_NEW PDCylinder(2.f, 1.f); }, vec3(0.f, 0.99f, 0.5f),
         true},
        {"cylinder above", [] { return PS_NEW PDCylinder(2.f, 1.f); }, vec3(0.f, 1.01f, 0.f),
         false},
        {"cylinder top rim", [] { return PS_NEW PDCylinder(2.f, 1.f); }, vec3(1.f, 1.f, 0.f), true},
        {"cylinder hole", [o] { return PS_NEW PDCylinder(o, vec3(0, 0, 4), 1.f, 2.f); },
         vec3(0.5f, 0.f, 2.f), false},
        // As for a cone, a zero axis keeps every point at t = 0: the ring about the base.
        {"zero-axis cylinder ring", [] { return PS_NEW PDCylinder(vec3(), vec3(), 1.f, 2.f); },
         vec3(0.f, 1.5f, 0.f), true},
        {"zero-axis cylinder hole", [] { return PS_NEW PDCylinder(vec3(), vec3(), 1.f, 2.f); },
         vec3(0.f, 0.f, 0.5f), false},
        {"box corner", [] { return PS_NEW PDBox(2.f, 4.f, 6.f); }, vec3(1.f, -2.f, 3.f), true},
        {"box past a face", [] { return PS_NEW PDBox(2.f, 4.f, 6.f); }, vec3(1.f, 0.f, 3.01f),
         false},
        {"sphere inner surface", [o] { return PS_NEW PDSphere(o, 2.f, 1.f); }, vec3(0.f, 1.f, 0.f),
         true},
        {"sphere hole", [o] { return PS_NEW PDSphere(o, 2.f, 1.f); }, vec3(0.f, 0.5f, 0.f), false},
        {"sphere outer surface", [o] { return PS_NEW PDSphere(o, 2.f, 1.f); }, vec3(0.f, 0.f, -2.f),
         true},
        {"point itself", [] { return PS_NEW PDPoint(vec3(1.f, 2.f, 3.f)); }, vec3(1.f, 2.f, 3.f),
         true},
        {"point nearby", [] { return PS_NEW PDPoint(vec3(1.f, 2.f, 3.f)); },
         vec3(1.f, 2.f, 3.0001f), false},
        {"line start", [] { return PS_NEW PDLine(vec3(1, 2, 3), vec3(1, 2, 7)); },
         vec3(1.f, 2.f, 3.f), true},
        {"line beyond its end (a ray)", [] { return PS_NEW PDLine(vec3(1, 2, 3), vec3(1, 2, 7)); },
         vec3(1.f, 2.f, 12.f), true},
        {"line behind its start", [] { return PS_NEW PDLine(vec3(1, 2, 3), vec3(1, 2, 7)); },
         vec3(1.f, 2.f, 2.f), false},
        {"line aside", [] { return PS_NEW PDLine(vec3(1, 2, 3), vec3(1, 2, 7)); },
         vec3(1.f, 2.01f, 5.f), false},
        // A quarter turn about x and a move keep the direction exact: (0, 0, 1) becomes (0, -1, 0).
        {"turned line on its new ray", [] { return turnedLine(); }, vec3(2.f, -4.f, 3.f), true},
        {"turned line along its old direction", [] { return turnedLine(); }, vec3(2.f, -2.f, 8.f),
         false},
        {"cone apex", [o] { return PS_NEW PDCone(o, vec3(0, 4, 0), 1.f, 0.f); }, o, true},
        {"cone base rim", [o] { return PS_NEW PDCone(o, vec3(0, 4, 0), 1.f, 0.f); },
         vec3(0.f, 4.f, 1.f), true},
        {"cone past half way's radius", [o] { return PS_NEW PDCone(o, vec3(0, 4, 0), 1.f, 0.f); },
         vec3(0.f, 2.f, 0.6f), false},
        {"cone beyond its base", [o] { return PS_NEW PDCone(o, vec3(0, 4, 0), 1.f, 0.f); },
         vec3(0.f, 4.01f, 0.f), false},
        {"zero-axis cone apex",
         [] { return PS_NEW PDCone(vec3(1, 2, 3), vec3(1, 2, 3), 1.f, 2.f); }, vec3(1.f, 2.f, 3.f),
         true},
        {"zero-axis cone off the apex",
         [] { return PS_NEW PDCone(vec3(1, 2, 3), vec3(1, 2, 3), 1.f, 2.f); },
         vec3(1.01f, 2.f, 3.f), false},
        {"zero-deviation blob centre", [] { return PS_NEW PDBlob(vec3(1, 2, 3), 0.f); },
         vec3(1.f, 2.f, 3.f), true},
        {"blob far away", [] { return PS_NEW PDBlob(vec3(1, 2, 3), 0.5f); }, vec3(9.f, 2.f, 3.f),
         false},
    };
    for (const SCase& c : cases) {
        const DomainPtr domain(c.make());
        EXPECT_EQ(domain->within(c.p), c.inside) << c.what;
    }
}

TEST(PDomain, DegenerateShapesDraw)
{
    // A zero axis leaves the cone's points on its first perpendicular through the apex.
    const PDCone flat(vec3(1.f, 2.f, 3.f), vec3(1.f, 2.f, 3.f), 0.5f, 1.f);
    // Exact zero is expected, since the apex and the base centre coincide.
    EXPECT_EQ(flat.size(), 0.f);
    PSRandom random;
    for (int i = 0; i < 100; ++i) {
        const vec3 p = flat.generate(random);
        // y and z are compared exactly because the points leave the apex along x only; the
        // distance is bounded by the larger radius, 1.
        ASSERT_EQ(p.Y, 2.f);
        ASSERT_EQ(p.Z, 3.f);
        ASSERT_LE(std::fabs(p.X - 1.f), 1.f);
    }
    // A deviation of 0 cancels the random part, so the blob gives its centre exactly, whatever the
    // seed; so does the point.
    EXPECT_EQ(generateOne(PDBlob(vec3(1.f, 2.f, 3.f), 0.f), 7), vec3(1.f, 2.f, 3.f));
    EXPECT_EQ(generateOne(PDPoint(vec3(1.f, 2.f, 3.f)), 7), vec3(1.f, 2.f, 3.f));

    // Shapes made of NaN and infinite numbers draw and answer without hanging.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const vec3 bad(nan, inf, -inf);
    // The lambdas capture nan, inf and bad by reference, so they may only be called while these
    // locals exist. One row is finite: a line whose two ends coincide.
    const std::function<PDomain*()> shapes[] = {
        [&] { return PS_NEW PDBox(nan, inf, 1.f); },
        [&] { return PS_NEW PDSphere(bad, nan, inf); },
        [&] { return PS_NEW PDCylinder(nan, inf); },
        [&] { return PS_NEW PDCylinder(bad, vec3(), nan, 1.f); },
        [&] { return PS_NEW PDLine(bad, bad); },
        [&] { return PS_NEW PDLine(vec3(), vec3()); },
        [&] { return PS_NEW PDCone(vec3(), bad, inf, nan); },
        [&] { return PS_NEW PDBlob(bad, nan); },
        [&] { return PS_NEW PDBlob(vec3(), inf); },
    };
    // The results are not compared, as nothing definite can be expected of NaN. The test passes by
    // coming to its end, both before and after a transform.
    for (const auto& make : shapes) {
        const DomainPtr domain(make());
        PSRandom draws;
        for (int i = 0; i < 50; ++i)
            domain->within(domain->generate(draws));
        domain->transform(turnedAndMoved());
        domain->within(domain->generate(draws));
    }
}

// The box, sphere, cylinder and blob follow a matrix absolutely and the cone not at all: a second
// transform by the same matrix changes nothing. The point and the line follow it cumulatively.
TEST(PDomain, SecondTransformIsAbsoluteOrCumulativeByKind)
{
    // Both the turn and the move matter: each changes a shape that follows the matrix cumulatively
    // when it is applied again.
    const Matrix m = turnedAndMoved();
    struct SCase {
        const char* what;
        std::function<PDomain*()> make;
        bool cumulative;
    } cases[] = {
        {"box", [] { return PS_NEW PDBox(1.f, 2.f, 3.f); }, false},
        {"sphere", [] { return PS_NEW PDSphere(vec3(1, 1, 1), 0.5f, 1.f); }, false},
        {"cylinder", [] { return PS_NEW PDCylinder(2.f, 0.5f); }, false},
        {"blob", [] { return PS_NEW PDBlob(vec3(1, 1, 1), 0.5f); }, false},
        {"cone", [] { return PS_NEW PDCone(vec3(), vec3(0, 0, 2), 0.f, 1.f); }, false},
        {"point", [] { return PS_NEW PDPoint(vec3(1, 2, 3)); }, true},
        {"line", [] { return PS_NEW PDLine(vec3(1, 2, 3), vec3(2, 2, 3)); }, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DomainPtr once(c.make()), twice(c.make());
        once->transform(m);
        twice->transform(m);
        twice->transform(m);
        // Equal seeds, so a difference between the two points can only come from the second
        // transform.
        PSRandom a, b;
        int same = 0;
        for (int i = 0; i < 50; ++i)
            same += once->generate(a) == twice->generate(b);
        // Nothing in between is accepted: an absolute kind has to agree in all 50 draws and a
        // cumulative one in none.
        EXPECT_EQ(same, c.cumulative ? 0 : 50);
    }
    // The sphere's centre goes to the translation: rotation and scale leave its radii.
    PDSphere sphere(vec3(7, 7, 7), 1.f, 1.f);
    Matrix scaled = m;
    // The nine elements of the rotation part; elements 12 to 14, the translation, stay as they
    // were, so only the scale differs from m.
    for (int e : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        scaled[e] *= 3.f;
    sphere.transform(scaled);
    // The radius is still 1 although the matrix scales by 3, and the centre given to the
    // constructor, (7, 7, 7), no longer plays a part.
    EXPECT_NEAR(generateOne(sphere, 3).getDistanceFrom(vec3(4.f, -1.f, 2.f)), 1.f, 1e-6f);
}

}  // namespace
