// The models' rules one at a time: the birth cadence and the limits, sizes growing and fading,
// the colour model's key time, removal order, the forces' order and ownership, the render data's
// colours, caching and buffers, and what bad values do (a table of counts, NaN, infinite and
// negative values, unknown emitter types, a caller's block too small).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

using namespace modeltest;
using ps::SParticle;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Half a birth a step: the remainder carries over. Steps of 1/16 s are exact in float; steps of
// 0.05 s are not (0.7f lies below 0.7), so there a birth may come one step late, never early.
TEST(GenerationModel, HalfABirthAStepBearsOneEverySecondStep)
{
    // The exact rows must match k / 2 at each step; the inexact row may be one birth short. Both
    // rates give half a birth a step: 8 * 0.0625 and 10 * 0.05.
    struct Case {
        float birthRate;
        float step;
        bool exact;
    };
    for (const Case c : {Case{8.f, 0.0625f, true}, Case{10.f, 0.05f, false}}) {
        SCOPED_TRACE(c.step);
        SSystem s;
        s.system->setParameter("BirthRate", c.birthRate);
        s.system->setParameter("MaxParticles", 100);
        // The limit and the life lie out of reach of 20 births in at most 2.5 seconds, so the
        // particle count equals the births so far.
        s.system->setParameter("Life", 100.f);
        s.system->init();
        std::size_t before = 0;
        for (int k = 1; k <= 40; ++k) {
            // The time is formed from k in double and rounded once, so rounding errors do not add
            // up from step to step.
            s.system->update(float(k * double(c.step)));
            const std::size_t count = s.system->getParticles().size();
            // The subtraction is unsigned: a count that fell would wrap to a huge value and fail
            // here too.
            EXPECT_LE(count - before, 1u) << "step " << k;
            if (c.exact)
                EXPECT_EQ(count, std::size_t(k / 2)) << "step " << k;
            else
                EXPECT_TRUE(count == std::size_t(k / 2) || count + 1 == std::size_t(k / 2))
                    << "step " << k;
            before = count;
        }
        // Being one birth late is allowed on the way but not at the last step: step 40 must show
        // all 20, in the inexact case as well.
        EXPECT_EQ(before, 20u);
    }
}

// The life of 0.25 lies between the updates at 0.2 and 0.3, so the first five are alive at the
// former and gone after the latter.
TEST(GenerationModel, AFullSystemBearsNothingUntilOneDies)
{
    SSystem s;
    s.system->setParameter("BirthRate", 100.f);
    s.system->setParameter("MaxParticles", 5);
    s.system->setParameter("Life", 0.25f);
    s.system->init();
    // 100 * 0.1 makes ten births due, but the limit leaves room for five. Each newborn is given
    // the whole step as its age.
    s.system->update(0.1f);
    ASSERT_EQ(s.system->getParticles().size(), 5u);
    for (const SParticle& p : s.system->getParticles())
        EXPECT_FLOAT_EQ(p.Age, 0.1f);
    s.system->update(0.2f);
    ASSERT_EQ(s.system->getParticles().size(), 5u);
    // No particle was replaced: all of the first five aged together.
    for (const SParticle& p : s.system->getParticles())
        EXPECT_FLOAT_EQ(p.Age, 0.2f);
    // Births come before deaths: at 0.3 the five are still there to keep the new ones out, then
    // die; the step after bears five new ones.
    s.system->update(0.3f);
    EXPECT_TRUE(s.system->getParticles().empty());
    s.system->update(0.4f);
    ASSERT_EQ(s.system->getParticles().size(), 5u);
    // The age is the difference of two rounded times, 0.4f - 0.3f, which need not equal 0.1f
    // exactly; hence a tolerance instead of a float comparison.
    for (const SParticle& p : s.system->getParticles())
        EXPECT_NEAR(p.Age, 0.1f, 1e-6);
}

// "MaxParticles" and "BirthRate" against the count after one second (and a second second, to
// see the remainder), with the render data holding every quad.
TEST(GenerationModel, CountsFollowTheLimitAndBadRatesBearNothing)
{
    // afterOne and afterTwo are the living particles after updates to 1 and 2 seconds; what names
    // the row in a failure.
    struct Case {
        const char* what;
        int maxParticles;
        float birthRate;
        int emitterType;
        std::size_t afterOne, afterTwo;
    };
    // The cap of 16384 is 65536 / 4, the most quads whose vertices a 16-bit index can reach. In
    // the row with 2.5 births a second, the first second bears 2 and keeps 0.5; the next has 0.5 +
    // 2.5 = 3 due, which makes 5. An infinite rate fills up to the limit, while a NaN or negative
    // one bears nothing.
    const Case cases[] = {
        {"a limit of 5", 5, 1e9f, 0, 5, 5},
        {"no limit (0)", 0, 1e9f, 1, 16384, 16384},
        {"a negative limit", -1, 1e9f, 2, 16384, 16384},
        {"a limit past 16-bit indices", 20000, 1e9f, 0, 16384, 16384},
        {"the largest limit", INT_MAX, 1e9f, 0, 16384, 16384},
        {"an infinite rate", 10, kInf, 0, 10, 10},
        {"a NaN rate", 10, kNaN, 0, 0, 0},
        {"a negative rate", 10, -5.f, 0, 0, 0},
        {"a fraction carried", 10, 2.5f, 0, 2, 5},
        {"emitter type 3", 10, 100.f, 3, 0, 0},
        {"emitter type -1", 10, 100.f, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SSystem s;
        s.system->setParameter("MaxParticles", c.maxParticles);
        s.system->setParameter("BirthRate", c.birthRate);
        s.system->setParameter("EmitterType", c.emitterType);
        // A life of 10 outlasts both updates, so nothing dies and the counts show births alone.
        s.system->setParameter("Life", 10.f);
        s.system->init();
        s.system->update(1.f);
        EXPECT_EQ(s.system->getParticles().size(), c.afterOne);
        s.system->update(2.f);
        EXPECT_EQ(s.system->getParticles().size(), c.afterTwo);
        scene::CMeshBuffer* data = s.system->getRenderData(1);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->getVertexStreams()->getVertexCount(), 4 * c.afterTwo);
        EXPECT_EQ(data->getPrimitiveStream().IndexCount, 6 * c.afterTwo);
        // The vertex buffer may not be larger than the size the system reports as its need, since
        // callers size their own blocks by that number.
        EXPECT_LE(std::size_t(data->getVertexStreams()->begin()->Buffer->getSize()),
                  std::size_t(s.system->getRenderBufferSizeNeeded()));
        // back() on an empty vector is undefined, so rows without particles skip this. The last
        // quad ends in index 4 * (n - 1) + 3 = 4n - 1; for 16384 quads that is 65535, the highest
        // 16-bit value.
        if (c.afterTwo > 0) {
            const std::vector<unsigned short> indices = readIndices(*data);
            EXPECT_EQ(indices.back(), 4 * c.afterTwo - 1);
        }
    }
}

// NaN plus any number is NaN, so a NaN carried over as the remainder would stop births for good,
// even after the rate is mended.
TEST(GenerationModel, ANaNTotalLeavesNoRemainderBehind)
{
    SSystem s;
    s.system->setParameter("MaxParticles", 100);
    s.system->setParameter("Life", 10.f);
    s.system->setParameter("BirthRate", kNaN);
    s.system->init();
    s.system->update(0.5f);
    s.system->setParameter("BirthRate", 4.f);
    // Half a second at 4 a second bears exactly 2; the half second spent at the NaN rate adds
    // nothing.
    s.system->update(1.f);
    EXPECT_EQ(s.system->getParticles().size(), 2u);
}

TEST(ParticleSystem, TimeRunningBackwardsRestartsAndANaNTimeIsIgnored)
{
    SSystem s;
    s.system->setParameter("MaxParticles", 100);
    s.system->setParameter("BirthRate", 10.f);
    s.system->setParameter("Life", 10.f);
    s.system->init();
    s.system->update(2.f);
    ASSERT_EQ(s.system->getParticles().size(), 20u);
    // A NaN time must change neither the clock nor the ages. Every ordered comparison with NaN is
    // false, so a plain test for an earlier time would not catch it.
    s.system->update(kNaN);
    EXPECT_EQ(s.system->getTime(), 2.f);
    EXPECT_EQ(s.system->getParticles().front().Age, 2.f);
    // 0.5 lies before the current 2, so the system starts afresh and bears 10 * 0.5 = 5. Without
    // the restart the 20 older particles would still be there.
    s.system->update(0.5f);
    EXPECT_EQ(s.system->getTime(), 0.5f);
    EXPECT_EQ(s.system->getParticles().size(), 5u);
}

// One particle born at the first update has the age of the time.
TEST(SizeModel, GrowsOverTheGrowthTimeAndFadesOverTheFadeTime)
{
    // growth and fade are in seconds, time is the particle's age when it is checked, and size is
    // what must come out of a target of 3 and a life of 2.
    struct Case {
        float growth, fade, time, size;
    };
    // While fading, the size is 3 * (life - age) / fade: at 1.75 that is 3 * 0.25 / 0.5 = 1.5.
    // While growing, it is 3 * age / growth: at 0.1 that is 3 * 0.1 / 0.5 = 0.6. At 1.5 the fade
    // is only about to begin, so the size is still full. In the overlapping row the fade gives 3 *
    // 1.2 / 1.5 = 2.4, where growth would give 1.6.
    const Case cases[] = {
        {0.f, 0.5f, 1.0f, 3.f},
        {0.f, 0.5f, 1.5f, 3.f},
        {0.f, 0.5f, 1.75f, 1.5f},
        {0.f, 0.5f, 1.9f, 0.6f},
        {0.5f, 0.5f, 0.25f, 1.5f},
        {0.5f, 0.5f, 0.1f, 0.6f},
        {0.5f, 0.5f, 1.0f, 3.f},
        {0.5f, 0.5f, 1.75f, 1.5f},
        {0.f, 0.f, 1.99f, 3.f},
        // Growth and fade overlap: the fade wins.
        {1.5f, 1.5f, 0.8f, 2.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("growth " + std::to_string(c.growth) + " fade " + std::to_string(c.fade) +
                     " at " + std::to_string(c.time));
        SSystem s;
        s.system->setParameter("BirthRate", 1000.f);
        // With a limit of one, the first birth keeps all later ones out, so the particle measured
        // is the one born in the first update.
        s.system->setParameter("MaxParticles", 1);
        s.system->setParameter("Life", 2.f);
        s.system->setParameter("TargetSize", 3.f);
        s.system->setParameter("SizeGrowthTime", c.growth);
        s.system->setParameter("SizeFadeTime", c.fade);
        s.system->init();
        s.system->update(0.01f);
        s.system->update(c.time);
        ASSERT_EQ(s.system->getParticles().size(), 1u);
        EXPECT_NEAR(s.system->getParticles()[0].Size, c.size, 1e-5);
    }
}

TEST(ColorModel, KeyTimesFollowTheMappingTypeAndSaturate)
{
    // time is the expected key time in thousandths: 500 stands for a computed 0.5.
    struct Case {
        const char* what;
        int mapping;
        float offset, length, multiplier, age, life;
        int time;
    };
    // With mapping type 1 the age counts as a fraction of the life: 0.25 + 1 / 4 * 2 * 0.5 = 0.5,
    // so 500. With type 0 the life plays no part: 0.25 + 1 = 1.25, so 1250. Converting a float
    // outside the range of int is undefined in C++, so the result must be clamped first: 1 / 0 is
    // infinite and gives INT_MAX, and 0 / 0 is NaN and gives 0.
    const Case cases[] = {
        {"half the life, stretched", 1, 0.f, 1.f, 1.f, 1.f, 2.f, 500},
        {"stretched and scaled", 1, 0.25f, 2.f, 0.5f, 1.f, 4.f, 500},
        {"unstretched", 0, 0.25f, 1.f, 1.f, 1.f, 2.f, 1250},
        {"a life of 0", 1, 0.f, 1.f, 1.f, 1.f, 0.f, INT_MAX},
        {"0 over 0", 1, 0.f, 1.f, 1.f, 0.f, 0.f, 0},
        {"a huge offset", 0, 1e20f, 0.f, 0.f, 1.f, 2.f, INT_MAX},
        {"a huge negative offset", 0, -1e20f, 0.f, 0.f, 1.f, 2.f, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SSystem s;
        s.system->setParameter("AnimKeyMappingType", c.mapping);
        s.system->setParameter("AnimScaleMultiplier", c.multiplier);
        SParticle p;
        p.AnimOffset = c.offset;
        p.AnimLength = c.length;
        p.Age = c.age;
        p.Life = c.life;
        // keyTime is called directly, with no init or update before it; the two parameters and the
        // particle's own fields are enough.
        EXPECT_EQ(s.models().keyTime(p), c.time);
    }
}

TEST(LifeModel, RemovesTheDeadKeepingTheOthersInOrder)
{
    SSystem s;
    // With no births, the vector holds only the particles pushed below.
    s.system->setParameter("BirthRate", 0.f);
    s.system->init();
    // This update sets the step of 0.5 by which applyPLife then ages the particles.
    s.system->update(0.5f);
    auto& particles = s.system->getParticles();
    // Tagged by size; ages after the step of 0.5: 0.5, 1.5, 1.0, -0.5, 0.7, 2.5.
    const float ages[] = {0.f, 1.f, 0.5f, -1.f, 0.2f, 2.f};
    // Particle 1 has outlived its life, 1.5 against 1. Particle 3 goes because its age is still
    // below zero, and particle 5 because an age equal to the life, 2.5, already counts as dead.
    const float lives[] = {1.f, 1.f, 2.f, 5.f, 0.8f, 2.5f};
    for (int i = 0; i < 6; ++i) {
        SParticle p;
        p.Size = float(i);
        p.Age = ages[i];
        p.Life = lives[i];
        particles.push_back(p);
    }
    // The call shortens the vector itself, so the pointers passed in no longer describe its range
    // afterwards; the tags are read from the vector again.
    s.models().applyPLife(particles.data(), particles.data() + particles.size());
    std::vector<float> tags;
    for (const SParticle& p : particles)
        tags.push_back(p.Size);
    EXPECT_EQ(tags, (std::vector<float>{0.f, 2.f, 4.f}));
}

// Records the order of application; counts its destruction.
class CRecordingForce : public ps::PForce<SParticle> {
public:
    // The base receives the number as a pointer-typed key, so another force built with the same
    // number can stand for this one in removePForce.
    CRecordingForce(int key, int priority, std::vector<int>& applied, int& destroyed)
        : PForce(reinterpret_cast<const void*>(std::intptr_t(key)), priority), m_key(key),
          m_applied(applied), m_destroyed(destroyed)
    {
    }
    ~CRecordingForce() override { ++m_destroyed; }
    void apply(Iterator, Iterator, ps::IParticleContext<SParticle>&) override
    {
        m_applied.push_back(m_key);
    }

private:
    // The key is kept a second time as an int so that apply can record it without converting the
    // pointer back.
    int m_key;
    std::vector<int>& m_applied;
    int& m_destroyed;
};

TEST(ForcesModel, AppliesInPriorityOrderAndOwnsItsForces)
{
    // Both outlive the inner block: the forces hold references to them, and the system's
    // destructor still raises destroyed when it deletes its forces.
    std::vector<int> applied;
    int destroyed = 0;
    {
        SSystem s;
        s.system->init();
        const int priorities[] = {5, 1, 5, -2, 3};
        // addPForce takes ownership and returns the number of forces now held, hence key + 1; a
        // null pointer is not added and leaves the count at 5.
        for (int key = 0; key < 5; ++key)
            EXPECT_EQ(
                s.system->addPForce(new CRecordingForce(key, priorities[key], applied, destroyed)),
                key + 1);
        EXPECT_EQ(s.system->addPForce(nullptr), 5);
        // Lower priorities go first: -2 is key 3, 1 is key 1, 3 is key 4, and the two fives are
        // keys 0 and 2.
        s.system->update(0.1f);
        // Equal priorities keep the order they were added in.
        EXPECT_EQ(applied, (std::vector<int>{3, 1, 4, 0, 2}));

        // The probe shares only the key with the held force 4; its address and its priority of 0
        // differ. The single destruction is that of the held force, as the probe lives until the
        // block ends.
        CRecordingForce probe(4, 0, applied, destroyed);
        s.system->removePForce(&probe);
        EXPECT_EQ(destroyed, 1);
        // Integers remove by position in the order of application. Position 0 is key 3; that
        // leaves three forces, so -1 and 3 lie outside the list and do nothing, and just one more
        // force is destroyed.
        s.system->removePForce(0);
        s.system->removePForce(-1);
        s.system->removePForce(3);
        EXPECT_EQ(destroyed, 2);
        applied.clear();
        s.system->update(0.2f);
        EXPECT_EQ(applied, (std::vector<int>{1, 0, 2}));
    }
    // The probe, then the three the model still held.
    EXPECT_EQ(destroyed, 6);
}

TEST(RenderDataModel, ColoursComeFromTheMaterialUnlessTheParticleAnimates)
{
    SSystem s(video::SColor(200, 100, 50, 255));
    s.system->setParameter("MaxParticles", 2);
    // No update follows: the two particles are written by hand and drawn as they stand.
    s.system->init();
    auto& particles = s.system->getParticles();
    particles.resize(2);
    particles[0].Color = video::SColor(1, 2, 3, 4);
    particles[1].Color = video::SColor(5, 6, 7, 8);
    // A nonzero AnimLength is what makes a particle use its own colour. Particle 0 keeps the
    // default, so its colour (1, 2, 3, 4) must not show up in the quads.
    particles[1].AnimLength = 0.5f;
    const std::vector<SVertex> vertices = readVertices(*s.system->getRenderData(3));
    ASSERT_EQ(vertices.size(), 8u);
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(vertices[v].Color, video::SColor(200, 100, 50, 255));
        EXPECT_EQ(vertices[4 + v].Color, video::SColor(5, 6, 7, 8));
    }
}

TEST(RenderDataModel, BuildsOncePerFrameAndAfterEachUpdate)
{
    SSystem s;
    s.system->setParameter("MaxParticles", 3);
    s.system->setParameter("BirthRate", 100.f);
    s.system->setParameter("Life", 10.f);
    s.system->init();
    s.system->update(0.1f);
    const vec3 before = readVertices(*s.system->getRenderData(7))[0].Position;
    // The particle is moved without telling the system. Frame 7 has its quads already and must
    // return them unchanged; only the new number 8 makes the model build them again and show the
    // move.
    s.system->getParticles()[0].Position += vec3(10.f, 0.f, 0.f);
    EXPECT_EQ(readVertices(*s.system->getRenderData(7))[0].Position, before);
    EXPECT_NE(readVertices(*s.system->getRenderData(8))[0].Position, before);
    // An update drops the quads even for the same frame number. Unit quads under the identity
    // view: the first corner is half a unit left of and above the particle.
    s.system->update(0.2f);
    // The particle is looked up after the update, because updating can reorder or replace the
    // vector's elements.
    const SParticle& first = s.system->getParticles()[0];
    EXPECT_EQ(readVertices(*s.system->getRenderData(8))[0].Position,
              first.Position + vec3(-0.5f, 0.5f, 0.f));
}

TEST(RenderDataModel, ACallersBlockBelowTheNeedIsRefusedAndAFittingOneIsUsed)
{
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    SSystem s;
    s.system->setParameter("MaxParticles", 10);
    s.system->setParameter("BirthRate", 1000.f);
    s.system->setParameter("Life", 10.f);
    s.system->init();
    // The need follows from the limit, not from the particles alive, so it is known before the
    // first update. A vertex takes 12 + 8 + 12 + 4 = 36 bytes.
    const unsigned needed = s.system->getRenderBufferSizeNeeded();
    // Four vertices of position, texture coordinates, normal and colour.
    EXPECT_EQ(needed, 10u * 4u * 36u);
    // The first block is one byte short of the need, the second exactly as large: the two sides of
    // the check.
    std::vector<unsigned char> small(needed - 1), fitting(needed);
    s.system->setRenderBuffer(small.data(), needed - 1);
    EXPECT_TRUE(log.contains("PRenderDataBillboardModel::setRenderBuffer: a block of 1439 bytes "
                             "is below the 1440 needed; refused"));
    s.system->setRenderBuffer(nullptr, needed);
    s.system->setRenderBuffer(fitting.data(), needed);
    // Taking a caller's block switches "AllocateBuffer" off. getParameter returns an untyped
    // pointer, so the cast must name the parameter's real type.
    EXPECT_FALSE(*static_cast<bool*>(s.system->getParameter("AllocateBuffer")));
    s.system->update(1.f);
    scene::CMeshBuffer* data = s.system->getRenderData(0);
    // The quads are written straight into the caller's block: the vertex buffer's data pointer is
    // the block's own address.
    EXPECT_EQ(data->getVertexStreams()->begin()->Buffer->getData(), fitting.data());
    EXPECT_EQ(readVertices(*data).size(), 40u);
}

// A block handed in before init, smaller than the limit needs: only the quads it holds are drawn.
TEST(RenderDataModel, NeverWritesPastACallersBlock)
{
    SSystem s;
    s.system->setParameter("MaxParticles", 10);
    s.system->setParameter("BirthRate", 1000.f);
    s.system->setParameter("Life", 10.f);
    // Room for three quads of four 36-byte vertices, 432 bytes, where ten particles need 1440.
    std::vector<unsigned char> block(3 * 4 * 36);
    s.system->setRenderBuffer(block.data(), unsigned(block.size()));
    s.system->init();
    s.system->update(1.f);
    // The short block limits only what is drawn: all ten particles live on, and the twelve
    // vertices are the first three quads.
    ASSERT_EQ(s.system->getParticles().size(), 10u);
    EXPECT_EQ(readVertices(*s.system->getRenderData(0)).size(), 12u);
}

TEST(LifeModel, LivesOfZeroOrBelowEndAtOnce)
{
    // Births come before deaths within an update, so the particles are born and removed in the
    // same call.
    for (float life : {0.f, -1.f, -kInf}) {
        SSystem s;
        s.system->setParameter("MaxParticles", 10);
        s.system->setParameter("BirthRate", 1000.f);
        s.system->setParameter("Life", life);
        s.system->init();
        s.system->update(1.f);
        EXPECT_TRUE(s.system->getParticles().empty()) << life;
        // Having no particles still gives render data, with an index count of 0; a null pointer is
        // kept for a mesh that cannot be drawn.
        EXPECT_EQ(s.system->getRenderData(0)->getPrimitiveStream().IndexCount, 0u);
    }
}

}  // namespace

// Distances along x from the eye at the origin; the order must be farthest first however far
// the particles moved since the last sort (the bounded insertion sort and its fallback).
TEST(RenderDataModel, SortsFarthestFirstFromAnyOrder)
{
    struct Case {
        const char* what;
        std::vector<float> distances;
    };
    std::vector<float> reversed, shuffled;
    // 7919 and 300 share no factor, so the products modulo 300 run through 0 to 299 once each,
    // starting 0, 119, 238, 57. With no equal distances there is only one right order. "reversed"
    // rises from 0 to 299, the opposite of farthest first.
    for (int i = 0; i < 300; ++i) {
        reversed.push_back(float(i));
        shuffled.push_back(float((i * 7919) % 300));
    }
    const Case cases[] = {
        {"sorted", {5.f, 4.f, 3.f, 2.f, 1.f}},
        {"one late", {5.f, 3.f, 2.f, 4.f, 1.f}},
        {"one early", {2.f, 5.f, 4.f, 3.f, 1.f}},
        {"reversed", reversed},
        {"shuffled", shuffled},
        {"empty", {}},
        {"one", {1.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SSystem s;
        s.system->init();
        auto& particles = s.system->getParticles();
        for (float d : c.distances) {
            SParticle p;
            p.Position = vec3(d, 0.f, 0.f);
            particles.push_back(p);
        }
        // Called directly, without an update, the model sorts the particles in place. For the
        // empty case both pointers are equal.
        s.models().applyPRenderData(particles.data(), particles.data() + particles.size());
        std::vector<float> sorted = c.distances;
        std::sort(sorted.begin(), sorted.end(), std::greater<float>());
        std::vector<float> got;
        for (const SParticle& p : particles) {
            got.push_back(p.Position.X);
            // The sort key is the squared distance. The comparison can be exact because whole
            // numbers up to 299 * 299 = 89401 are exact in float.
            EXPECT_EQ(p.SortKey, p.Position.X * p.Position.X);
        }
        EXPECT_EQ(got, sorted);
    }
}

// A camera away from the origin looking back at it: the order follows the distance to the eye
// the view matrix encodes (not to the matrix's translation), whichever way each particle lies.
TEST(RenderDataModel, SortsFarthestFirstFromACameraAwayFromTheOrigin)
{
    const vec3 eye(30.f, 10.f, -40.f);
    SSystem s;
    s.system->init();
    *static_cast<core::CMatrix4<float>*>(s.system->getParameter("ViewMatrix")) =
        scene::buildCameraLookAtMatrix(eye, vec3(0.f, 0.f, 0.f), vec3(0.f, 1.f, 0.f));
    // The directions have length 1, for instance 0.6 * 0.6 + 0.8 * 0.8 = 1, so distance is the
    // true distance from the eye.
    struct Placed {
        float distance;
        vec3 direction;
    };
    const Placed placed[] = {
        {3.f, vec3(0.f, 0.f, 1.f)},    {12.f, vec3(-1.f, 0.f, 0.f)},  {7.f, vec3(0.f, -1.f, 0.f)},
        {20.f, vec3(0.6f, 0.f, 0.8f)}, {1.f, vec3(0.f, 0.8f, -0.6f)}, {16.f, vec3(0.f, 1.f, 0.f)},
    };
    auto& particles = s.system->getParticles();
    for (const Placed& p : placed) {
        SParticle particle;
        particle.Position = eye + p.direction * p.distance;
        particle.Age = p.distance;  // tells the particles apart after the sort
        particles.push_back(particle);
    }
    s.models().applyPRenderData(particles.data(), particles.data() + particles.size());
    std::vector<float> got;
    for (const SParticle& p : particles) {
        got.push_back(p.Age);
        // The tolerance is one percent of the expected key, as the eye is recovered from a rounded
        // matrix: for distance 12 the key may differ from 144 by 1.44.
        EXPECT_NEAR(p.SortKey, p.Age * p.Age, 1e-2f * p.Age * p.Age) << p.Age;
    }
    EXPECT_EQ(got, (std::vector<float>{20.f, 16.f, 12.f, 7.f, 3.f, 1.f}));
}

// A render mesh that is not a quad of 16-bit indices gives no render data, with one line.
TEST(RenderDataModel, RefusesMeshesItCannotDrawAsQuads)
{
    // A quad has vertices 0 to 3, so 4 is the first index past it. The arrays are static because
    // the buffers only borrow them, and because a lambda turned into a function pointer cannot
    // capture locals.
    static unsigned short pastTheQuad[6] = {0, 1, 4, 0, 2, 3};
    static std::vector<unsigned short> many(140000, 0);
    struct Case {
        const char* why;
        void (*spoil)(scene::CMeshBuffer&);
    };
    // Each row spoils one property of a good mesh and names the reason expected in the log. The
    // row with 7 indices claims more than the six in the buffer, so it is refused for the same
    // reason as 32-bit indices.
    const Case cases[] = {
        {"the render mesh is not a quad",
         [](scene::CMeshBuffer& m) { m.getPrimitiveStream().VertexEnd = 3; }},
        {"the render mesh has no 16-bit indices",
         [](scene::CMeshBuffer& m) { m.getPrimitiveStream().IndexType = video::EIT_32BIT; }},
        {"the render mesh has no 16-bit indices",
         [](scene::CMeshBuffer& m) { m.getPrimitiveStream().IndexCount = 7; }},
        {"an index of the render mesh is past its vertices",
         [](scene::CMeshBuffer& m) {
             m.getPrimitiveStream().IndexBuffer =
                 clientBuffer(video::EBT_INDEX, sizeof pastTheQuad, pastTheQuad, false);
         }},
        {"the render mesh has no positions",
         [](scene::CMeshBuffer& m) {
             m.getVertexStreams()->getStream(video::EVA_POSITION)->clear();
         }},
        {"the render mesh is too large for the particle limit",
         [](scene::CMeshBuffer& m) {
             m.getPrimitiveStream().IndexBuffer =
                 clientBuffer(video::EBT_INDEX, unsigned(2 * many.size()), many.data(), false);
             // The count must grow along with the buffer. With the limit of 16384, 140000 indices
             // a particle come to 2293760000 indices, or 4587520000 bytes, more than 32 bits can
             // count.
             m.getPrimitiveStream().IndexCount = unsigned(many.size());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::ScopedEngineLogger logger;
        testsupport::LogCapture log;
        SSystem s;
        // 0 means no limit of its own, so the cap of 16384 applies, which the row with the
        // oversized mesh relies on.
        s.system->setParameter("MaxParticles", 0);
        // The mesh has to be spoiled before init for the system to be set up with it.
        c.spoil(*s.mesh);
        s.system->init();
        s.system->update(1.f);
        EXPECT_EQ(s.system->getRenderData(0), nullptr);
        // The whole log is compared with a single line, so a reason repeated by init, update or
        // getRenderData would fail as well.
        EXPECT_EQ(log.texts(), std::vector<std::string>{std::string("PRenderDataBillboardModel: ") +
                                                        c.why + "; nothing is drawn"});
    }
}
