// The scene particle node's step over 16,250 particles (all it keeps) of which /1 all or /2 every
// other one expire at once: BM_ParticleExpiry takes the node's step (expiry keeping the order,
// the move of the survivors, the box), BM_ParticleExpiry_floor_stable_partition the same removal
// by std::stable_partition and erase followed by the same move and box over the survivors. The
// node is refilled outside the timing before every step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/scene/CParticleSystemSceneNode.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using V3 = core::vector3d<float>;

constexpr std::uint32_t kParticles = CParticleSystemSceneNode::MAX_PARTICLES;

// 1 in `every` particles of the batch ends at `now`, the others one millisecond later.
std::vector<SParticle> batch(std::uint32_t now, int every)
{
    std::vector<SParticle> particles(kParticles);
    for (std::uint32_t i = 0; i < kParticles; ++i) {
        SParticle& p = particles[i];
        p.Position = V3(static_cast<float>(i % 101), static_cast<float>(i % 37), 0);
        p.Movement = V3(0.001f, 0.002f, -0.001f);
        p.StartMovement = p.Movement;
        p.EndTime = i % static_cast<std::uint32_t>(every) == 0 ? now : now + 1;
    }
    return particles;
}

// Hands out its batch once each time it is armed.
class CRefillEmitter : public IParticleEmitter {
public:
    std::int32_t emitt(std::uint32_t, std::uint32_t, SParticle*& outArray) override
    {
        if (!armed)
            return 0;
        armed = false;
        outArray = particles.data();
        return static_cast<std::int32_t>(particles.size());
    }
    void setDirection(const V3&) override {}
    void setMinParticlesPerSecond(std::uint32_t) override {}
    void setMaxParticlesPerSecond(std::uint32_t) override {}
    void setMinStartColor(const video::SColor&) override {}
    void setMaxStartColor(const video::SColor&) override {}
    const V3& getDirection() const override { return direction; }
    std::uint32_t getMinParticlesPerSecond() const override { return 1; }
    std::uint32_t getMaxParticlesPerSecond() const override { return 1; }
    const video::SColor& getMinStartColor() const override { return color; }
    const video::SColor& getMaxStartColor() const override { return color; }

    std::vector<SParticle> particles;
    bool armed = false;

private:
    V3 direction;
    video::SColor color;
};

void BM_ParticleExpiry(benchmark::State& state)
{
    talvek::init();
    const int every = static_cast<int>(state.range(0));
    auto* node = new CParticleSystemSceneNode(false, -1, V3(0, 0, 0), V3(0, 0, 0), V3(1, 1, 1));
    node->setParticlesAreGlobal(false);
    auto* emitter = new CRefillEmitter;
    node->setEmitter(emitter);
    std::uint32_t now = 1000;
    node->step(now);
    for (auto _ : state) {
        state.PauseTiming();
        // Clear what survived, then fill up again: every particle born ends at now or now + 1.
        node->step(now += 10);
        emitter->particles = batch(now += 10, every);
        emitter->armed = true;
        node->step(now);
        state.ResumeTiming();
        node->step(now + 1);
        benchmark::DoNotOptimize(node->getBoundingBox());
    }
    state.counters["survivors"] = node->getNumberOfParticles();
    emitter->drop();
    node->drop();
}
BENCHMARK(BM_ParticleExpiry)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_ParticleExpiry_floor_stable_partition(benchmark::State& state)
{
    const int every = static_cast<int>(state.range(0));
    const std::uint32_t now = 1000;
    const std::vector<SParticle> full = batch(now, every);
    std::vector<SParticle> particles;
    core::aabbox3d<float> box;
    for (auto _ : state) {
        state.PauseTiming();
        particles = full;
        state.ResumeTiming();
        const std::uint32_t later = now + 1;
        particles.erase(
            std::stable_partition(particles.begin(), particles.end(),
                                  [later](const SParticle& p) { return p.EndTime >= later; }),
            particles.end());
        box.reset(V3(0, 0, 0));
        for (SParticle& p : particles) {
            p.Position += p.Movement * 1.0f;
            box.addInternalPoint(p.Position);
        }
        box.MinEdge -= V3(2.5f, 2.5f, 2.5f);
        box.MaxEdge += V3(2.5f, 2.5f, 2.5f);
        benchmark::DoNotOptimize(box);
    }
    state.counters["survivors"] = static_cast<double>(particles.size());
}
BENCHMARK(BM_ParticleExpiry_floor_stable_partition)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
