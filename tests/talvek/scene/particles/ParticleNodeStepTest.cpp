// The scene particle node's step with a scripted emitter and logging affectors: the first step,
// the cap on live particles (64-bit counts), visibility and a zero rate, expiry keeping the order,
// motion, the affectors' order, global and local particles and the box in local space against
// glm, registration and the empty render, the engine timer and time running backwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "../BuiltInNodeTestSupport.h"
#include "ParticleNodeDoubles.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CParticleSystemSceneNode.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using namespace particletest;
using boost::intrusive_ptr;
using testsupport::adopt;

// Drives a CParticleSystemSceneNode by hand through step(time) with a scripted emitter and
// compares the particles, the emitter's calls and the bounding box with worked values. A test
// makes a node, spends its first step on setting the clock, fills emitter->batch and steps again,
// so the second step is the first that can emit. One emitter serves all the nodes of a test: its
// batch, calls and rate carry over from step to step until the test changes them. The placement
// test takes its expected values from glm, apart from the engine's own matrix code.
constexpr std::uint32_t kForever = 0xFFFFFFFFu;

class ParticleNodeStep : public nodetest::NodeTest {
protected:
    // The global flag is set before the first step because it decides how a particle is placed
    // when it is emitted. The node starts unmoved and unscaled; a test that needs a placement sets
    // it and then updates the absolute position itself.
    intrusive_ptr<CParticleSystemSceneNode> makeNode(bool global = false)
    {
        auto node =
            adopt(new CParticleSystemSceneNode(true, 3, V3(0, 0, 0), V3(0, 0, 0), V3(1, 1, 1)));
        node->setParticlesAreGlobal(global);
        node->setEmitter(emitter.get());
        return node;
    }

    // `count` still particles at x = first, first + 1, ...
    static std::vector<SParticle> still(std::uint32_t count, float first = 0)
    {
        std::vector<SParticle> batch;
        // With no movement a particle keeps its x, so x serves as its identity in later checks of
        // count and order.
        for (std::uint32_t i = 0; i < count; ++i)
            batch.push_back(
                particle(V3(first + static_cast<float>(i), 0, 0), V3(0, 0, 0), kForever));
        return batch;
    }

    // Read in the node's storage order, so a comparison also catches survivors that changed
    // places.
    static std::vector<float> xs(const CParticleSystemSceneNode& node)
    {
        std::vector<float> out;
        for (std::uint32_t i = 0; i < node.getNumberOfParticles(); ++i)
            out.push_back(node.getParticles()[i].Position.X);
        return out;
    }

    // The fixture keeps its own reference so that a test can rewrite the script after the node has
    // taken the emitter.
    const intrusive_ptr<CBatchEmitter> emitter = adopt(new CBatchEmitter);
};

// There is no earlier time to measure from on the first step, so it emits nothing even though a
// batch is waiting.
TEST_F(ParticleNodeStep, FirstStepOnlyRecordsTheTime)
{
    auto node = makeNode();
    emitter->batch = still(3);
    node->step(1000);
    EXPECT_TRUE(emitter->calls.empty());
    EXPECT_EQ(node->getNumberOfParticles(), 0u);
    EXPECT_EQ(node->getLastEmitTime(), 1000u);
    // Without particles the box is still the unit box around the origin.
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));
    node->step(1040);
    // The call holds the time and the elapsed time: 1040 - 1000 = 40.
    EXPECT_EQ(emitter->calls, (std::vector<CBatchEmitter::SCall>{{1040, 40}}));
    EXPECT_EQ(node->getNumberOfParticles(), 3u);
    EXPECT_EQ(node->getLastEmitTime(), 1040u);
}

// A node keeps at most 16250 particles, so the room for a batch is 16250 less the live ones: with
// 16000 live, a batch of 500 gives 250.
TEST_F(ParticleNodeStep, NewParticlesAreCappedAtWhatTheNodeKeeps)
{
    const std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    const struct {
        const char* name;
        std::uint32_t live;
        std::uint32_t batch;
        bool report;
        // Used only where `report` is set; elsewhere the batch's own size is expected to count.
        std::int32_t reported;
        // The smaller of the emitter's count and the room left, and nothing for a negative count.
        std::uint32_t added;
    } cases[] = {
        {"below the cap", 0, 500, false, 0, 500},
        {"16000 and 500", 16000, 500, false, 0, 250},
        {"the largest count", 16000, 16250, true, largest, 250},
        {"the largest count, none live", 0, 16250, true, largest, 16250},
        {"full", 16250, 1, false, 0, 0},
        {"a negative count", 0, 10, true, -5, 0},
        {"none", 0, 10, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = makeNode();
        // Three steps per case: 10 sets the clock, 20 brings in the live particles and 30 brings
        // in the batch under test.
        node->step(10);
        *emitter = CBatchEmitter();
        emitter->batch = still(c.live, 0);
        node->step(20);
        ASSERT_EQ(node->getNumberOfParticles(), c.live);
        // Starting at 100000 keeps the new particles' x apart from the live ones', which stay
        // below 16250; floats hold all these whole numbers exactly.
        emitter->batch = still(c.batch, 100000);
        if (c.report)
            emitter->report(c.reported);
        node->step(30);
        ASSERT_EQ(node->getNumberOfParticles(), c.live + c.added);
        // The first ones of the batch, in its order.
        for (std::uint32_t i = 0; i < c.added; ++i)
            ASSERT_EQ(node->getParticles()[c.live + i].Position.X, 100000.f + i) << i;
    }
}

TEST_F(ParticleNodeStep, NoEmissionWhileInvisibleOrAtRateZeroButParticlesStillMoveAndExpire)
{
    const struct {
        const char* name;
        bool visible;
        std::uint32_t maxRate;
    } cases[] = {{"invisible", false, 10}, {"rate zero", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The emitter outlives the node of the case before, so its old calls would spoil the count
        // of one below.
        emitter->calls.clear();
        auto node = makeNode();
        node->step(100);
        // The first ends at 150, between the steps at 110 and 200; the second ends at 300 and
        // outlives both.
        emitter->batch = {particle(V3(0, 0, 0), V3(1, 0, 0), 150),
                          particle(V3(0, 0, 0), V3(0, 2, 0), 300)};
        node->step(110);
        ASSERT_EQ(node->getNumberOfParticles(), 2u);
        node->setVisible(c.visible);
        emitter->maxRate = c.maxRate;
        node->step(200);
        // The one call is that of step 110; step 200 did not ask the emitter.
        EXPECT_EQ(emitter->calls.size(), 1u);
        ASSERT_EQ(node->getNumberOfParticles(), 1u);
        // Ten units of time at speed 2 in the step to 110, then ninety in the step to 200: y = 20
        // + 180 = 200.
        EXPECT_EQ(node->getParticles()[0].Position, V3(0, 2 * 10 + 2 * 90, 0));
        // A case's step at 110 has to emit, so a zero rate must not reach a case that follows.
        emitter->maxRate = 10;
    }
}

TEST_F(ParticleNodeStep, ExpiredParticlesGoInOnePassKeepingTheOrder)
{
    auto node = makeNode();
    node->step(100);
    // The index becomes the particle's x. Expired ones stand at the front, in the middle and twice
    // at the end, so the survivors have to close gaps of different lengths.
    const std::uint32_t ends[] = {109, 110, 111, 50, 110, kForever, 0, 109};
    emitter->batch.clear();
    for (std::uint32_t i = 0; i < 8; ++i)
        emitter->batch.push_back(particle(V3(static_cast<float>(i), 0, 0), V3(0, 0, 0), ends[i]));
    node->step(110);
    // An end time equal to now survives this step.
    EXPECT_EQ(xs(*node), (std::vector<float>{1, 2, 4, 5}));
    // The node would otherwise take the same eight particles again at 111.
    emitter->batch.clear();
    node->step(111);
    // Now 1 and 4, which end at 110, are past their time, while 2 ends exactly at 111 and stays.
    EXPECT_EQ(xs(*node), (std::vector<float>{2, 5}));
}

TEST_F(ParticleNodeStep, AffectorsSeeEveryParticleInTheirOrderBeforeTheMove)
{
    // Declared before the affectors that write to it, so it is destroyed after them.
    std::vector<std::string> log;
    auto node = makeNode();
    const auto first = adopt(new CLoggingAffector(&log, "first"));
    const auto second = adopt(new CLoggingAffector(&log, "second"));
    node->addAffector(first.get());
    node->addAffector(second.get());
    // One reference is the test's and one the node's; removeAllAffectors gives the node's back.
    EXPECT_EQ(first->getReferenceCount(), 2);
    node->step(100);
    node->step(110);
    EXPECT_TRUE(log.empty()) << "no particles, no affectors";
    // The second particle has already expired when it is emitted, yet the affectors still count
    // it: expiry comes after them.
    emitter->batch = {particle(V3(7, 0, 0), V3(1, 0, 0), kForever),
                      particle(V3(8, 0, 0), V3(1, 0, 0), 0)};
    node->step(120);
    // Each entry reads as name, time, particle count and the first particle's x, which is still 7
    // because the move has not happened.
    EXPECT_EQ(log, (std::vector<std::string>{"first 120 2 7", "second 120 2 7"}));
    // 7 + 1 * (120 - 110) = 17.
    EXPECT_EQ(xs(*node), (std::vector<float>{17}));
    node->removeAllAffectors();
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(node->getAffectorCount(), 0u);
}

// The node's placement in a table of cases; glm builds the same matrix from the parts.
struct SPlacement {
    const char* Name;
    V3 Position;
    // Components in the order x, y, z, w, so (0, 0, 0, 1) is no turn.
    core::quaternion Rotation;
    V3 Scale;
};

// The turns are of unit length, the last one by 0.04 + 0.16 + 0.16 + 0.64 = 1. Its uneven scale
// also shows a wrong order of scaling and turning.
const SPlacement kPlacements[] = {
    {"identity", V3(0, 0, 0), core::quaternion(0, 0, 0, 1), V3(1, 1, 1)},
    {"moved", V3(5, -2, 7), core::quaternion(0, 0, 0, 1), V3(1, 1, 1)},
    {"turned about y", V3(1, 2, 3), core::quaternion(0, 0.70710677f, 0, 0.70710677f), V3(1, 1, 1)},
    {"turned, scaled, moved", V3(-4, 1, 9), core::quaternion(0.2f, 0.4f, -0.4f, 0.8f),
     V3(2, 0.5f, 3)},
};

// The engine's quaternion of given components turns the other way round than glm's.
glm::mat4 glmPlacement(const SPlacement& p)
{
    // glm's constructor takes w first; the conjugate negates x, y and z, which reverses the turn.
    const glm::quat q =
        glm::conjugate(glm::quat(p.Rotation.W, p.Rotation.X, p.Rotation.Y, p.Rotation.Z));
    // Read from the right: scale, then turn, then move.
    return glm::translate(glm::mat4(1.0f), glm::vec3(p.Position.X, p.Position.Y, p.Position.Z)) *
           glm::mat4_cast(q) *
           glm::scale(glm::mat4(1.0f), glm::vec3(p.Scale.X, p.Scale.Y, p.Scale.Z));
}

// With w = 1 the vector is a point and is moved too; with w = 0 it is a direction and is only
// turned and scaled.
V3 apply(const glm::mat4& m, const V3& v, float w)
{
    const glm::vec4 r = m * glm::vec4(v.X, v.Y, v.Z, w);
    return V3(r.x, r.y, r.z);
}

void expectNear(const V3& ours, const V3& expected, float tolerance)
{
    EXPECT_NEAR(ours.X, expected.X, tolerance);
    EXPECT_NEAR(ours.Y, expected.Y, tolerance);
    EXPECT_NEAR(ours.Z, expected.Z, tolerance);
}

TEST_F(ParticleNodeStep, GlobalParticlesStartInWorldSpaceAndTheBoxComesBackToLocalSpace)
{
    const V3 starts[] = {V3(1, 0, 0), V3(-3, 2, 5), V3(0.5f, -6, 1)};
    const V3 movement(0.1f, 0.2f, -0.3f);
    const std::uint32_t dt = 10;
    const core::dimension2d<float> size(2, 6);
    for (const SPlacement& placement : kPlacements) {
        for (const bool global : {true, false}) {
            SCOPED_TRACE(std::string(placement.Name) + (global ? " global" : " local"));
            auto node = makeNode(global);
            node->setPosition(placement.Position);
            node->setRotation(placement.Rotation);
            node->setScale(placement.Scale);
            // The node is in no scene that would update it, and the step places global particles
            // by the absolute matrix.
            node->updateAbsolutePosition(false);
            node->setParticleSize(size);
            node->step(100);
            emitter->batch.clear();
            for (const V3& start : starts)
                emitter->batch.push_back(particle(start, movement, kForever));
            node->step(100 + dt);
            ASSERT_EQ(node->getNumberOfParticles(), 3u);

            const glm::mat4 world = glmPlacement(placement);
            // The box also covers the node's own origin: zero in local space, the node's position
            // in world space.
            glm::vec3 lo(0), hi(0);
            if (global)
                lo = hi =
                    glm::vec3(placement.Position.X, placement.Position.Y, placement.Position.Z);
            for (std::uint32_t i = 0; i < 3; ++i) {
                const SParticle& p = node->getParticles()[i];
                // A global particle is put into world space once, when it is emitted; a local one
                // keeps the emitter's coordinates.
                const V3 placed = global ? apply(world, starts[i], 1) : starts[i];
                const V3 moved = placed + movement * static_cast<float>(dt);
                expectNear(p.Position, moved, 1e-4f);
                // The movement stays; the start movement turns and scales with the node.
                EXPECT_EQ(p.Movement, movement);
                expectNear(p.StartMovement, apply(world, movement, 0), 1e-5f);
                lo = glm::min(lo, glm::vec3(moved.X, moved.Y, moved.Z));
                hi = glm::max(hi, glm::vec3(moved.X, moved.Y, moved.Z));
            }
            // Half the larger side of the particle size on each axis: max(2, 6) / 2 = 3.
            lo -= glm::vec3(3);
            hi += glm::vec3(3);
            // The box is grown in world space and its eight corners are taken back, so under a
            // turn it can be larger than a tight box around the local points.
            if (global) {
                const glm::mat4 inverse = glm::inverse(world);
                glm::vec3 bLo(std::numeric_limits<float>::max());
                glm::vec3 bHi(-std::numeric_limits<float>::max());
                for (int corner = 0; corner < 8; ++corner) {
                    // One bit of `corner` per axis: 5 is binary 101 and gives hi.x, lo.y, hi.z.
                    const glm::vec4 c((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y,
                                      (corner & 4) ? hi.z : lo.z, 1);
                    const glm::vec3 local(inverse * c);
                    bLo = glm::min(bLo, local);
                    bHi = glm::max(bHi, local);
                }
                lo = bLo;
                hi = bHi;
            }
            const core::aabbox3d<float>& box = node->getBoundingBox();
            expectNear(box.MinEdge, V3(lo.x, lo.y, lo.z), 1e-3f);
            expectNear(box.MaxEdge, V3(hi.x, hi.y, hi.z), 1e-3f);
        }
    }
}

TEST_F(ParticleNodeStep, WithoutAnInverseTheBoxIsAtTheOrigin)
{
    auto node = makeNode(true);
    node->setPosition(V3(4, 5, 6));
    // A zero scale on one axis makes the matrix singular, so the world box cannot be taken back to
    // local space.
    node->setScale(V3(0, 1, 1));
    node->updateAbsolutePosition(false);
    node->step(100);
    emitter->batch = {particle(V3(1, 2, 3), V3(0, 0, 0), kForever)};
    node->step(110);
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 0, 0, 0));
}

TEST_F(ParticleNodeStep, RegistersOnlyWithLiveParticlesAndDrawsNothing)
{
    auto node = makeNode();
    const intrusive_ptr<video::CMaterial> flat = material("flat", false);
    node->setMaterial(flat);
    EXPECT_EQ(node->getMaterialCount(), 1u);
    // An index past the single material gives that same material.
    EXPECT_EQ(node->getMaterial(5), flat);
    manager->getRootSceneNode()->addChild(node.get());
    EXPECT_TRUE(node->onRegisterSceneNode());
    EXPECT_TRUE(drawFrame().empty());
    // The node hangs in the scene and is visible, but without particles it does not register.
    EXPECT_EQ(registrations, 0);
    node->step(100);
    emitter->batch = still(2);
    node->step(110);
    EXPECT_TRUE(drawFrame().empty());
    EXPECT_EQ(registrations, 1);
}

TEST_F(ParticleNodeStep, AnimationStepsAtTheEngineTimersTimeUnlessItIsStopped)
{
    auto node = makeNode();
    emitter->batch = still(1);
    os::Timer::setTime(5000);
    // The argument is not the time used: the step runs at the timer's 5000.
    node->onAnimate(123);
    EXPECT_EQ(node->getLastEmitTime(), 5000u);
    os::Timer::stopTimer();
    os::Timer::setTime(6000);
    node->onAnimate(6000);
    // The timer's state is static, so it is started again for the steps below and for later tests.
    os::Timer::startTimer();
    EXPECT_EQ(node->getLastEmitTime(), 5000u);
    EXPECT_TRUE(emitter->calls.empty());
    os::Timer::setTime(5025);
    // Invisible: the base animation stops, the step does not.
    node->setVisible(false);
    // Passing 0 shows once more that the time comes from the timer, now 5025.
    node->onAnimate(0);
    EXPECT_EQ(node->getLastEmitTime(), 5025u);
}

// Expiry compares plain times while the elapsed time is an unsigned difference, so going back
// gives a huge step instead of a negative one.
TEST_F(ParticleNodeStep, TimeRunningBackwardsStepsAcrossTheWrap)
{
    auto node = makeNode();
    node->step(1000);
    emitter->batch = {particle(V3(0, 0, 0), V3(0, 1e-6f, 0), 1200),
                      particle(V3(0, 0, 0), V3(0, 1e-6f, 0), 900)};
    node->step(2000);
    // Both end times lie before 2000.
    EXPECT_EQ(node->getNumberOfParticles(), 0u);
    emitter->batch = {particle(V3(0, 0, 0), V3(0, 1e-6f, 0), 1200),
                      particle(V3(0, 0, 0), V3(0, 1e-6f, 0), 900)};
    node->step(1000);
    // 1000 - 2000 taken modulo 2^32, as a wrap of the clock.
    ASSERT_EQ(emitter->calls.size(), 2u);
    EXPECT_EQ(emitter->calls[1].Elapsed, 4294966296u);
    // At 1000 the particle ending at 900 is gone and the one ending at 1200 stays.
    ASSERT_EQ(node->getNumberOfParticles(), 1u);
    // The tiny speed keeps y near 4295, where a float is still much finer than the tolerance.
    EXPECT_NEAR(node->getParticles()[0].Position.Y, 4294966296.0 * 1e-6, 1e-2);
}

}  // namespace
