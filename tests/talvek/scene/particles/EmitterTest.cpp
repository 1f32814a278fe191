// The scene particle emitters against their Python model (emitter_model.py) on the engine's
// generator reset before each case: how many particles each call emits (the rate cases, pauses,
// drawn, zero and huge rates), where each kind starts its particles (empty ranges included),
// their movement turned by angles up to +-2^31, end times and colours, and the number of draws,
// so that their order is checked too. Besides: the cylinder outline's geometry, the handed-out
// array, the mesh emitters that never emit, the constructors' settings and the kind names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "talvek/os/Randomizer.h"
#include "talvek/scene/CAnimatedMeshSceneNode.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CParticleAnimatedMeshSceneNodeEmitter.h"
#include "talvek/scene/CParticleBoxEmitter.h"
#include "talvek/scene/CParticleCylinderEmitter.h"
#include "talvek/scene/CParticleMeshEmitter.h"
#include "talvek/scene/CParticlePointEmitter.h"
#include "talvek/scene/CParticleRingEmitter.h"
#include "talvek/scene/CParticleSphereEmitter.h"
#include "talvek/scene/SAnimatedMesh.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using boost::intrusive_ptr;
using testsupport::adopt;
using V3 = core::vector3d<float>;
using video::SColor;

// One particle as the model predicts it. Call is the zero-based number of the call that must emit
// it, which lets the test notice a particle that slips from one call into another.
struct SModelParticle {
    unsigned Call = 0;
    V3 Position, Movement;
    std::uint32_t Start = 0, End = 0, Color = 0;
};

// The arguments of one emitt call, the current time and the time passed, both in milliseconds, and
// the number of particles it must return. A Count of 0 is a call that must emit nothing.
struct SModelCall {
    std::uint32_t Now = 0, Dt = 0;
    int Count = 0;
};

// One emitter and its whole history. The named fields are the constructor arguments all the tested
// kinds share, while Settings holds those of a single kind, laid out as emitterOf reads them.
struct SModelCase {
    std::string Id, Kind;
    V3 Direction;
    std::uint32_t MinRate = 0, MaxRate = 0, MinColor = 0, MaxColor = 0, MinLife = 0, MaxLife = 0;
    std::int32_t MaxAngle = 0;
    std::vector<float> Settings;
    std::vector<SModelCall> Calls;
    // The particles of all calls in one row, in order of emission, so the test keeps a running
    // position across calls.
    std::vector<SModelParticle> Particles;
    // Where the generator must stand after the last call.
    int Seed = 0;
};

// Reads three numbers separated by blanks. One that cannot be read leaves the stream failed, and
// the check at the end of each line in modelCases reports it.
std::istream& operator>>(std::istream& in, V3& v)
{
    return in >> v.X >> v.Y >> v.Z;
}

// Runs the model once for the program and keeps its cases in order.
const std::vector<SModelCase>& modelCases()
{
    // The lambda runs on the first call only, and later calls get the same vector. A check that
    // fails inside it counts against the test that asked first.
    static const std::vector<SModelCase> cases = [] {
        std::vector<SModelCase> found;
        // Holds indices and not pointers, because found may move its elements when it grows.
        std::map<std::string, size_t> byId;
        // The directory need only last as long as the lambda, since the whole text is in memory
        // before the first line is parsed.
        const testsupport::TempDir out;
        const std::string script =
            testsupport::testSourceDir() + "/talvek/scene/particles/emitter_model.py";
        const int status = testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                                   testsupport::shellQuote(script) + " " +
                                                   testsupport::shellQuote(out.path()));
        EXPECT_EQ(status, 0) << "the reference model emitter_model.py failed";
        std::istringstream manifest(testsupport::readFile(out.file("cases.txt")));
        std::string line;
        while (std::getline(manifest, line)) {
            // A stream for each line keeps a short line to itself. Reading straight from the
            // manifest would fill the missing fields from the line after it.
            std::istringstream in(line);
            std::string kind, id;
            in >> kind >> id;
            // A case line has to come before the lines that name its id. For an unknown id the
            // map's at throws, where operator[] would quietly give index 0.
            if (kind == "case") {
                SModelCase c;
                c.Id = id;
                // The number of settings stands in front of them because it depends on the kind:
                // emitterOf uses none for a point, 4 for a sphere, 5 for a ring, 6 for a box and 9
                // for a cylinder.
                size_t count = 0;
                in >> c.Kind >> c.Direction >> c.MinRate >> c.MaxRate >> c.MinColor >> c.MaxColor >>
                    c.MinLife >> c.MaxLife >> c.MaxAngle >> count;
                c.Settings.resize(count);
                for (float& setting : c.Settings)
                    in >> setting;
                // Taken before push_back, so the size is the index the new case is about to get.
                byId[id] = found.size();
                found.push_back(c);
            } else if (kind == "call") {
                SModelCall call;
                in >> call.Now >> call.Dt >> call.Count;
                found.at(byId.at(id)).Calls.push_back(call);
            } else if (kind == "particle") {
                SModelParticle p;
                in >> p.Call >> p.Position >> p.Movement >> p.Start >> p.End >> p.Color;
                found.at(byId.at(id)).Particles.push_back(p);
            } else if (kind == "seed") {
                in >> found.at(byId.at(id)).Seed;
            }
            // Reading up to the end of the line sets only the eof state. A failed stream means
            // that a field was missing or had the wrong form.
            EXPECT_FALSE(in.fail()) << line;
        }
        // Without this, an empty manifest would let the model test pass by looping over nothing.
        EXPECT_FALSE(found.empty());
        return found;
    }();
    return cases;
}

// Joins three settings from the given position on. The checked access throws for a case with too
// few, where plain indexing would read past the end.
V3 settingVector(const std::vector<float>& s, size_t at)
{
    return V3(s.at(at), s.at(at + 1), s.at(at + 2));
}

// The kind words and the positions in Settings are an agreement with the model's output, so a
// change to either has to be made on both sides. An unknown kind records a failure and gives null.
intrusive_ptr<IParticleEmitter> emitterOf(const SModelCase& c)
{
    const std::vector<float>& s = c.Settings;
    const SColor minColor(c.MinColor), maxColor(c.MaxColor);
    if (c.Kind == "point")
        return adopt(new CParticlePointEmitter(c.Direction, c.MinRate, c.MaxRate, minColor,
                                               maxColor, c.MinLife, c.MaxLife, c.MaxAngle));
    // Settings 0 to 2 are the lower corner and 3 to 5 the upper one.
    if (c.Kind == "box")
        return adopt(new CParticleBoxEmitter(
            core::aabbox3d<float>(settingVector(s, 0), settingVector(s, 3)), c.Direction, c.MinRate,
            c.MaxRate, minColor, maxColor, c.MinLife, c.MaxLife, c.MaxAngle));
    // Settings 0 to 2 are the centre, 3 the radius, 4 to 6 the normal and 7 the length. The list
    // holds only floats, so the outline flag in 8 counts as set when it is not zero.
    if (c.Kind == "cylinder")
        return adopt(new CParticleCylinderEmitter(
            settingVector(s, 0), s.at(3), settingVector(s, 4), s.at(7), s.at(8) != 0.f, c.Direction,
            c.MinRate, c.MaxRate, minColor, maxColor, c.MinLife, c.MaxLife, c.MaxAngle));
    // Settings 0 to 2 are the centre, 3 the radius and 4 the ring's thickness.
    if (c.Kind == "ring")
        return adopt(new CParticleRingEmitter(settingVector(s, 0), s.at(3), s.at(4), c.Direction,
                                              c.MinRate, c.MaxRate, minColor, maxColor, c.MinLife,
                                              c.MaxLife, c.MaxAngle));
    if (c.Kind == "sphere")
        return adopt(new CParticleSphereEmitter(settingVector(s, 0), s.at(3), c.Direction,
                                                c.MinRate, c.MaxRate, minColor, maxColor, c.MinLife,
                                                c.MaxLife, c.MaxAngle));
    ADD_FAILURE() << "no emitter kind " << c.Kind;
    return nullptr;
}

// The tolerance follows the length of the expected vector: 0.002 at length 100, and never below
// 0.00002. The whole length counts, because turning a long vector can leave rounding errors of
// that scale in its small components too.
void expectNear(const V3& actual, const V3& expected, const std::string& what)
{
    const float tolerance = 2e-5f * std::max(1.0f, expected.getLength());
    EXPECT_NEAR(actual.X, expected.X, tolerance) << what;
    EXPECT_NEAR(actual.Y, expected.Y, tolerance) << what;
    EXPECT_NEAR(actual.Z, expected.Z, tolerance) << what;
}

class EmitterTest : public ::testing::Test {
protected:
    EmitterTest() { os::Randomizer::reset(); }
    ~EmitterTest() override
    {
        os::Randomizer::reset();
        // The locals of the test body are gone by now while the member still exists, so a block
        // counted here was leaked. It has to be EXPECT, as ASSERT cannot be used in a destructor.
        EXPECT_EQ(allocations.leakedBlocks(), 0);
    }

    // Built before the constructor body and destroyed after the destructor body, so its count
    // covers the whole test.
    testsupport::TalvekAllocScope allocations;
};

TEST_F(EmitterTest, EmitsWhatTheModelPredicts)
{
    for (const SModelCase& c : modelCases()) {
        SCOPED_TRACE(c.Id);
        // The fixture resets the generator only once per test. Each case needs its own reset, or
        // its draws would start where the last case stopped.
        os::Randomizer::reset();
        const intrusive_ptr<IParticleEmitter> emitter = emitterOf(c);
        ASSERT_NE(emitter, nullptr);
        // Runs on across the calls and is not set back, because the model's particles stand in one
        // row for the whole case.
        size_t next = 0;
        for (unsigned call = 0; call < c.Calls.size(); ++call) {
            const SModelCall& expected = c.Calls[call];
            SParticle* out = nullptr;
            // One emitter takes all calls of a case in order, so time left over from a call that
            // emitted nothing can count in a later one.
            const std::int32_t count = emitter->emitt(expected.Now, expected.Dt, out);
            ASSERT_EQ(count, expected.Count) << "call " << call;
            if (count == 0) {
                // A call without particles must leave the caller's pointer untouched.
                EXPECT_EQ(out, nullptr) << "call " << call;
                continue;
            }
            ASSERT_NE(out, nullptr);
            for (std::int32_t i = 0; i < count; ++i, ++next) {
                // Stops the test before the index would run past the model's particles.
                ASSERT_LT(next, c.Particles.size());
                const SModelParticle& m = c.Particles[next];
                const SParticle& p = out[i];
                const std::string what =
                    "call " + std::to_string(call) + " particle " + std::to_string(i);
                // Catches a shift between calls, which would otherwise show only as a puzzling
                // difference in position.
                ASSERT_EQ(m.Call, call) << what;
                // Positions and movements come from floating-point arithmetic and get a tolerance.
                // Times and colours are integers and must match exactly.
                expectNear(p.Position, m.Position, what + " position");
                expectNear(p.Movement, m.Movement, what + " movement");
                EXPECT_EQ(p.StartTime, m.Start) << what;
                EXPECT_EQ(p.EndTime, m.End) << what;
                EXPECT_EQ(p.Color.color, m.Color) << what;
                EXPECT_EQ(p.StartColor, p.Color) << what;
                EXPECT_EQ(p.StartMovement, p.Movement) << what;
                EXPECT_EQ(p.Size, 0.f) << what;
                EXPECT_EQ(p.SizeVariation, 0.f) << what;
                EXPECT_EQ(p.SpinAngle, 0.f) << what;
                EXPECT_EQ(p.SpinVariation, 0.f) << what;
            }
            out = nullptr;
        }
        // The loop notices surplus particles from the emitter; this notices particles of the model
        // that were never reached.
        EXPECT_EQ(next, c.Particles.size());
        // Every draw the model made and no other: the generator stands where the model's does.
        EXPECT_EQ(os::Randomizer::seed, c.Seed);
    }
}

TEST_F(EmitterTest, WithoutAngleEveryParticleMovesAlongTheDirection)
{
    const V3 direction(0.125f, -0.5f, 0.0625f);
    // Equal rates fix the count: 1000 a second over 100 milliseconds makes 100 particles. Life
    // times and colours still have ranges, so only the movement is expected to be constant.
    CParticleSphereEmitter sphere({1, 2, 3}, 4, direction, 1000, 1000, SColor(0), SColor(~0u), 10,
                                  20, 0);
    SParticle* out = nullptr;
    const std::int32_t count = sphere.emitt(100, 100, out);
    ASSERT_EQ(count, 100);
    for (std::int32_t i = 0; i < count; ++i) {
        // Compared exactly: with a largest angle of 0 the direction has to come through bit for
        // bit, without rounding from a turn.
        EXPECT_EQ(out[i].Movement, direction) << i;
        EXPECT_EQ(out[i].StartMovement, direction) << i;
    }
}

TEST_F(EmitterTest, CylinderOutlineLiesRootTwoFromItsAxis)
{
    const V3 centre(1, 2, 3);
    // The axis starts at the centre and points up along Y for a length of 1. At 1000 particles a
    // second, 500 milliseconds give the 500 expected.
    CParticleCylinderEmitter cylinder(centre, 1, {0, 1, 0}, 1, true, {0, 0.01f, 0}, 1000, 1000,
                                      SColor(0), SColor(0), 10, 10, 0);
    SParticle* out = nullptr;
    const std::int32_t count = cylinder.emitt(500, 500, out);
    ASSERT_EQ(count, 500);
    for (std::int32_t i = 0; i < count; ++i) {
        const V3 p = out[i].Position;
        // With the axis along Y, the distance from it lies in X and Z alone. For a radius of 1 the
        // expected distance is the root of two, about 1.414, and not 1.
        EXPECT_NEAR(std::hypot(p.X - centre.X, p.Z - centre.Z), std::sqrt(2.0), 1e-5) << i;
        EXPECT_GE(p.Y, centre.Y) << i;
        EXPECT_LE(p.Y, centre.Y + 1) << i;
    }
}

// The vector kinds reuse their storage: the array of a call stays where it was while the next
// call of the same size refills it.
TEST_F(EmitterTest, VectorKindsRefillTheirStorage)
{
    CParticleBoxEmitter box({0, 0, 0, 1, 1, 1}, {0, 1, 0}, 10, 10, SColor(0), SColor(0), 5, 5, 0);
    SParticle* first = nullptr;
    // Ten a second means one every 100 milliseconds, so 200 milliseconds give two.
    ASSERT_EQ(box.emitt(200, 200, first), 2);
    // Counted after the first call, which may have had to allocate the storage. From here on the
    // number must stand still.
    const long long allocations = testsupport::talvekAllocCounts().allocations;
    SParticle* second = nullptr;
    ASSERT_EQ(box.emitt(400, 200, second), 2);
    EXPECT_EQ(second, first);
    // The equal pointers alone would not show new contents; a start time of 400 and not 200 proves
    // that the second call wrote here.
    EXPECT_EQ(second[0].StartTime, 400u);
    EXPECT_EQ(testsupport::talvekAllocCounts().allocations, allocations);

    CParticlePointEmitter point({0, 1, 0}, 10, 10, SColor(0), SColor(0), 5, 5, 0);
    SParticle* one = nullptr;
    // The same rate and time that gave the box emitter two particles give the point emitter one.
    ASSERT_EQ(point.emitt(200, 200, one), 1);
    SParticle* again = nullptr;
    ASSERT_EQ(point.emitt(400, 200, again), 1);
    EXPECT_EQ(again, one);
    // The count still dates from before the point emitter was made, so neither its construction
    // nor its first call may allocate.
    EXPECT_EQ(testsupport::talvekAllocCounts().allocations, allocations);
}

TEST_F(EmitterTest, MeshEmittersNeverEmitAndDrawNothing)
{
    const intrusive_ptr<CMesh> frame(new CMesh());
    const intrusive_ptr<SAnimatedMesh> animated(new SAnimatedMesh(frame));
    const auto node =
        adopt(new CAnimatedMeshSceneNode(animated, 3, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}));
    // The seed and both reference counts are noted once the node exists, so what the node itself
    // holds is part of the starting level.
    const int unusedSeed = os::Randomizer::seed;
    const int framesHeld = frame->getReferenceCount();
    const int animatedHeld = animated->getReferenceCount();
    {
        CParticleAnimatedMeshSceneNodeEmitter fromNode(node.get(), true, {0, 1, 0}, 2.5f, 4, true,
                                                       100, 200, SColor(1), SColor(2), 300, 400,
                                                       45);
        EXPECT_EQ(fromNode.getAnimatedMeshSceneNode(), node.get());
        EXPECT_EQ(fromNode.getAnimatedMesh(), animated);
        EXPECT_EQ(fromNode.getBaseMesh(), frame);
        // The node's emitter holds one reference to the animated mesh and one to its base mesh.
        // The mesh emitter below adds another to the same base mesh, which makes two above the
        // start.
        EXPECT_EQ(animated->getReferenceCount(), animatedHeld + 1);
        EXPECT_EQ(frame->getReferenceCount(), framesHeld + 1);
        CParticleMeshEmitter fromMesh(frame, false, {0, 1, 0}, 1.5f, 2, false, 100, 200, SColor(1),
                                      SColor(2), 300, 400, 45);
        EXPECT_EQ(frame->getReferenceCount(), framesHeld + 2);

        for (IParticleEmitter* emitter :
             std::initializer_list<IParticleEmitter*>{&fromNode, &fromMesh}) {
            SParticle* out = nullptr;
            // A hundred calls of one second each, at rates of 100 to 200, would give any working
            // emitter plenty to emit.
            for (std::uint32_t now = 1000; now <= 100000; now += 1000)
                EXPECT_EQ(emitter->emitt(now, 1000, out), 0);
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(os::Randomizer::seed, unusedSeed);

        fromNode.setAnimatedMeshSceneNode(nullptr);
        EXPECT_EQ(fromNode.getAnimatedMeshSceneNode(), nullptr);
        EXPECT_EQ(fromNode.getAnimatedMesh(), nullptr);
        EXPECT_EQ(fromNode.getBaseMesh(), nullptr);
        // Only the animated mesh is checked at this point: the base mesh is still held by the mesh
        // emitter, and its count returns to the start once that one is cleared too.
        EXPECT_EQ(animated->getReferenceCount(), animatedHeld);
        fromMesh.setMesh(nullptr);
        EXPECT_EQ(frame->getReferenceCount(), framesHeld);
        // Held again so that the check after the block has something to prove: without a release
        // in the destructor the count would stay one too high.
        fromMesh.setMesh(frame);
    }
    // The destructors let go of what they held.
    EXPECT_EQ(frame->getReferenceCount(), framesHeld);
    EXPECT_EQ(animated->getReferenceCount(), animatedHeld);
}

// Every constructor argument lands in its own setting (through the typed interfaces, as the
// particle node's clone reads them), and each kind reports its own type and name.
TEST_F(EmitterTest, ConstructorsKeepTheirSettingsAndKinds)
{
    // The numbers handed to a constructor differ from one another, so two swapped arguments of the
    // same type cannot go unnoticed.
    const V3 direction(0.5f, 0.25f, -1);
    const SColor low(0x11223344), high(0x55667788);
    const core::aabbox3d<float> box(-1, -2, -3, 4, 5, 6);
    const intrusive_ptr<CMesh> mesh(new CMesh());
    const intrusive_ptr<SAnimatedMesh> animated(new SAnimatedMesh(mesh));
    const auto node =
        adopt(new CAnimatedMeshSceneNode(animated, 3, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}));

    const auto point = adopt(new CParticlePointEmitter(direction, 7, 9, low, high, 100, 200, 33));
    const auto boxed =
        adopt(new CParticleBoxEmitter(box, direction, 7, 9, low, high, 100, 200, 33));
    const auto cylinder = adopt(new CParticleCylinderEmitter(
        {1, 2, 3}, 4.5f, {0, 0, 1}, 6.5f, true, direction, 7, 9, low, high, 100, 200, 33));
    const auto ring = adopt(
        new CParticleRingEmitter({3, 2, 1}, 7.5f, 0.75f, direction, 7, 9, low, high, 100, 200, 33));
    const auto sphere = adopt(
        new CParticleSphereEmitter({-1, 0, 1}, 8.5f, direction, 7, 9, low, high, 100, 200, 33));
    // The two flags are opposite here and opposite the other way round in the node's emitter, so
    // mixing them up fails in both.
    const auto fromMesh = adopt(new CParticleMeshEmitter(mesh, true, direction, 0.5f, 3, false, 7,
                                                         9, low, high, 100, 200, 33));
    const auto fromNode = adopt(new CParticleAnimatedMeshSceneNodeEmitter(
        node.get(), false, direction, 1.5f, 5, true, 7, 9, low, high, 100, 200, 33));

    // Life times and the angle are copied in as values, read through the concrete types, while the
    // rest is asked through the common interface. The pointer does not own its emitter; the
    // variables above do.
    struct SKind {
        IParticleEmitter* Emitter;
        E_PARTICLE_EMITTER_TYPE Type;
        const char* Name;
        std::uint32_t MinLife, MaxLife;
        std::int32_t MaxAngle;
    };
    const SKind kinds[] = {
        {point.get(), EPET_POINT, "Point", point->getMinLifeTime(), point->getMaxLifeTime(),
         point->getMaxAngleDegrees()},
        {fromNode.get(), EPET_ANIMATED_MESH, "AnimatedMesh", fromNode->getMinLifeTime(),
         fromNode->getMaxLifeTime(), fromNode->getMaxAngleDegrees()},
        {boxed.get(), EPET_BOX, "Box", boxed->getMinLifeTime(), boxed->getMaxLifeTime(),
         boxed->getMaxAngleDegrees()},
        {cylinder.get(), EPET_CYLINDER, "Cylinder", cylinder->getMinLifeTime(),
         cylinder->getMaxLifeTime(), cylinder->getMaxAngleDegrees()},
        {fromMesh.get(), EPET_MESH, "Mesh", fromMesh->getMinLifeTime(), fromMesh->getMaxLifeTime(),
         fromMesh->getMaxAngleDegrees()},
        {ring.get(), EPET_RING, "Ring", ring->getMinLifeTime(), ring->getMaxLifeTime(),
         ring->getMaxAngleDegrees()},
        {sphere.get(), EPET_SPHERE, "Sphere", sphere->getMinLifeTime(), sphere->getMaxLifeTime(),
         sphere->getMaxAngleDegrees()},
    };
    for (const SKind& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        EXPECT_EQ(kind.Emitter->getType(), kind.Type);
        // The names are looked up by the type's number, so a new type needs its name at the same
        // place in the table. EXPECT_STREQ compares the text and not the pointers.
        EXPECT_STREQ(ParticleEmitterTypeNames[kind.Type], kind.Name);
        EXPECT_EQ(kind.Emitter->getDirection(), direction);
        EXPECT_EQ(kind.Emitter->getMinParticlesPerSecond(), 7u);
        EXPECT_EQ(kind.Emitter->getMaxParticlesPerSecond(), 9u);
        EXPECT_EQ(kind.Emitter->getMinStartColor(), low);
        EXPECT_EQ(kind.Emitter->getMaxStartColor(), high);
        EXPECT_EQ(kind.MinLife, 100u);
        EXPECT_EQ(kind.MaxLife, 200u);
        EXPECT_EQ(kind.MaxAngle, 33);
    }
    // The table ends with a null entry right after the last kind, so code that walks it can stop
    // there without knowing the count.
    EXPECT_EQ(ParticleEmitterTypeNames[EPET_COUNT], nullptr);

    // From here on each emitter is read through its own interface, which shows that the getters
    // declared there reach the values given to the constructor.
    const IParticleBoxEmitter& typedBox = *boxed;
    EXPECT_EQ(typedBox.getBox().MinEdge, box.MinEdge);
    EXPECT_EQ(typedBox.getBox().MaxEdge, box.MaxEdge);
    const IParticleCylinderEmitter& typedCylinder = *cylinder;
    EXPECT_EQ(typedCylinder.getCenter(), V3(1, 2, 3));
    EXPECT_EQ(typedCylinder.getRadius(), 4.5f);
    EXPECT_EQ(typedCylinder.getNormal(), V3(0, 0, 1));
    EXPECT_EQ(typedCylinder.getLength(), 6.5f);
    EXPECT_TRUE(typedCylinder.getOutlineOnly());
    const IParticleRingEmitter& typedRing = *ring;
    EXPECT_EQ(typedRing.getCenter(), V3(3, 2, 1));
    EXPECT_EQ(typedRing.getRadius(), 7.5f);
    EXPECT_EQ(typedRing.getRingThickness(), 0.75f);
    const IParticleSphereEmitter& typedSphere = *sphere;
    EXPECT_EQ(typedSphere.getCenter(), V3(-1, 0, 1));
    EXPECT_EQ(typedSphere.getRadius(), 8.5f);
    const IParticleMeshEmitter& typedMesh = *fromMesh;
    EXPECT_EQ(typedMesh.getMesh(), mesh);
    // Two getters report the same flag and have to agree.
    EXPECT_TRUE(typedMesh.isUsingNormalDirection());
    EXPECT_TRUE(typedMesh.getUseNormalDirection());
    EXPECT_EQ(typedMesh.getNormalDirectionModifier(), 0.5f);
    EXPECT_EQ(typedMesh.getMBNumber(), 3);
    EXPECT_FALSE(typedMesh.getEveryMeshVertex());
    const IParticleAnimatedMeshSceneNodeEmitter& typedNode = *fromNode;
    EXPECT_EQ(typedNode.getAnimatedMeshSceneNode(), node.get());
    EXPECT_FALSE(typedNode.isUsingNormalDirection());
    EXPECT_EQ(typedNode.getNormalDirectionModifier(), 1.5f);
    EXPECT_EQ(typedNode.getMBNumber(), 5);
    EXPECT_TRUE(typedNode.getEveryMeshVertex());
}

}  // namespace
