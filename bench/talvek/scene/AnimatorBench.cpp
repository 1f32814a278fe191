// 10,000 empty nodes flown around circles: BM_FlyCircleAnimate runs each node's fly-circle
// animator (the angle from the time, the point on the circle, setPosition), against
// BM_FlyCircleAnimate_floor_sincos, a plain loop of the same sine, cosine and multiply-adds
// into an array of positions (counter ns_per_node).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/CSceneNodeAnimatorFlyCircle.h"

namespace {

using namespace talvek;
using V3 = core::vector3d<float>;

constexpr int kNodes = 10000;

struct SCircle {
    V3 Centre;
    float Radius;
    float Speed;
    V3 Direction;
};

// Spreads the circles by the index alone, so every run has the same ones. Circle 205 gets centre
// (5, 0, 35), radius 11, speed 0.0011 and direction (1, 1, 0). The Y of the direction is fixed at
// 1, so it is never a zero vector.
SCircle circleOf(int i)
{
    const float f = static_cast<float>(i);
    return {V3(std::fmod(f, 100.0f), 0, std::fmod(f * 7, 100.0f)), 1 + std::fmod(f, 13.0f),
            0.001f + 0.0001f * std::fmod(f, 17.0f), V3(std::fmod(f, 3.0f), 1, 0)};
}

// nodes[i] belongs to animators[i]; both loops rely on the two lists having the same order and
// length.
struct SFlyingNodes {
    SFlyingNodes()
    {
        talvek::init();
        for (int i = 0; i < kNodes; ++i) {
            const SCircle c = circleOf(i);
            nodes.push_back(new scene::CEmptySceneNode(-1));
            // The index serves as the start time, at most 9999. The benchmarks' clocks begin at
            // 100000, so the time since the start stays positive.
            animators.push_back(new scene::CSceneNodeAnimatorFlyCircle(
                static_cast<unsigned>(i), c.Centre, c.Radius, c.Speed, c.Direction));
        }
    }
    std::vector<scene::ISceneNode*> nodes;
    std::vector<scene::CSceneNodeAnimatorFlyCircle*> animators;
};

SFlyingNodes& flyingNodes()
{
    // Held by pointer, so no destructor runs for it at program exit.
    static SFlyingNodes* scene = new SFlyingNodes;
    return *scene;
}

void BM_FlyCircleAnimate(benchmark::State& state)
{
    SFlyingNodes& scene = flyingNodes();
    unsigned time = 100000;
    for (auto _ : state) {
        // Moving the clock on gives every pass new angles to work out.
        time += 16;
        for (int i = 0; i < kNodes; ++i)
            scene.animators[i]->animateNode(scene.nodes[i], time);
        benchmark::DoNotOptimize(scene.nodes[kNodes - 1]->getPosition());
        benchmark::ClobberMemory();
    }
    // kIsRate with kInvert yields elapsed time divided by the count: a pass of 250 microseconds
    // over 10,000 nodes shows as 25n, that is 25 ns per node.
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kNodes,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlyCircleAnimate)->Unit(benchmark::kMicrosecond);

void BM_FlyCircleAnimate_floor_sincos(benchmark::State& state)
{
    // The same circles as packed arrays: centre, the two spanning vectors, radius, speed, start.
    SFlyingNodes& scene = flyingNodes();
    std::vector<V3> centres, us, vs, positions(kNodes);
    std::vector<float> radii, speeds;
    std::vector<unsigned> starts;
    // The values come from the animators' own getters, ahead of the timed loop, so the loop reads
    // only packed arrays.
    for (int i = 0; i < kNodes; ++i) {
        const scene::CSceneNodeAnimatorFlyCircle& a = *scene.animators[i];
        centres.push_back(a.getCentre());
        us.push_back(a.getU());
        vs.push_back(a.getV());
        radii.push_back(a.getRadius());
        speeds.push_back(a.getSpeed());
        starts.push_back(a.getStartTime());
    }
    unsigned time = 100000;
    for (auto _ : state) {
        time += 16;
        for (int i = 0; i < kNodes; ++i) {
            // Subtracted as unsigned integers and only then made a float. For a start of 0 and a
            // speed of 0.001, the first pass gives 100016 * 0.001 = 100.016 radians.
            const float t = static_cast<float>(time - starts[i]) * speeds[i];
            positions[i] = centres[i] + (us[i] * std::cos(t) + vs[i] * std::sin(t)) * radii[i];
        }
        benchmark::DoNotOptimize(positions.data());
        // Makes the compiler assume the positions are read, so each pass has to store them.
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kNodes,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlyCircleAnimate_floor_sincos)->Unit(benchmark::kMicrosecond);

}  // namespace
