// The animation tracks on the per-frame path:
// - BM_HintedPositionFrame: one frame of playback, 10,000 hinted applyValue calls of the tracks a
//   file stored for 100 position animations (s16 values, 30 keys on every other 8-bit frame), each
//   call into a scene node of its own with its own hint, 16 ms after the frame before (looping over
//   the animations' length);
// - BM_HintedPositionFrame_floor_lerp: the same keys decoded once, each slot's key stepped forward
//   from its last one and the two keys lerped into an array of vectors: the limit
//   (counter ns_per_value);
// - BM_QuaternionBlend4: the rotation track's blend of four rotations with four weights (the
//   first 0), 1,000 sets of values;
// - BM_QuaternionBlend4_peer_glm: the same chain of slerps with glm::slerp (counter
//   ns_per_blend).
#include <benchmark/benchmark.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/InitSteps.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/IAnimationTrackEx.h"
#include "talvek/collada/SAnimation.h"
#include "talvek/core/quaternion.h"
#include "talvek/core/vector3d.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "testsupport/talvek/KitDocuments.h"

namespace {

using namespace talvek;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;

constexpr int kAnimations = 100;
constexpr int kSlots = 10000;
constexpr int kKeys = 30;
constexpr int kFrameStep = 16;  // milliseconds between frames
constexpr int kBlends = 1000;
constexpr float kScale[3] = {0.01f, 0.02f, 0.005f};
constexpr float kOffset[3] = {1, -2, 0.5f};

// Stored value of key k, component c, of animation a.
int stored(int a, int k, int c)
{
    return (a * 131 + k * 977 + c * 7919) % 20001 - 10000;
}

bdae::Document playback()
{
    bdae::Document d;
    for (int a = 0; a < kAnimations; ++a) {
        bdae::Animation animation;
        animation.id = "move" + std::to_string(a);
        bdae::Values times{L::U8, 1, {}};
        bdae::Values values{L::S16, 3, {}};
        for (int k = 0; k < kKeys; ++k) {
            times.values.push_back(2 * k);
            for (int c = 0; c < 3; ++c)
                values.values.push_back(stored(a, k, c));
        }
        animation.sources = {times, values};
        animation.samplers = {{1, 0, 1, {-1, -1}}};
        animation.channels = {{"node", 1, 0, ""}};
        animation.quantisation = bdae::AnimationQuantisation{
            1, {kScale[0], kScale[1], kScale[2]}, {kOffset[0], kOffset[1], kOffset[2]}};
        d.animations.push_back(animation);
    }
    bdae::Animation rotation;
    rotation.id = "turn";
    rotation.sources = {{L::S32, 1, {0}}, {L::Float, 4, {0, 0, 0, 1}}};
    rotation.samplers = {{1, 0, 1, {-1, -1}}};
    rotation.channels = {{"node", 5, 0, ""}};
    d.animations.push_back(rotation);
    return d;
}

struct SPlayback {
    SPlayback()
    {
        // The engine may have been started by another benchmark of the program already.
        talvek::init();
        collada::CResFile* file = testsupport::loadDocument(manager, "playback.bdae", playback());
        if (!file)
            std::abort();
        database = collada::CColladaDatabase(boost::intrusive_ptr<collada::CResFile>(file));
        for (int a = 0; a <= kAnimations; ++a) {
            animations.push_back(database.getAnimation(a));
            tracks.push_back(database.getTrack(animations.back()));
            if (!tracks.back())
                std::abort();
        }
        // Frame 58, the last key, lies at 1933 ms.
        length = animations[0]->getLength(0);
        for (int i = 0; i < kSlots; ++i)
            nodes.emplace_back(new scene::CEmptySceneNode(-1), false);
    }

    collada::CResFileManager manager{nullptr};
    collada::CColladaDatabase database{boost::intrusive_ptr<collada::CResFile>()};
    std::vector<const collada::SAnimation*> animations;
    std::vector<const collada::IAnimationTrackEx*> tracks;
    std::vector<boost::intrusive_ptr<scene::CEmptySceneNode>> nodes;
    int length = 0;
};

SPlayback& playbackDocument()
{
    static SPlayback made;
    return made;
}

void setCounter(benchmark::State& state, const char* name, int perIteration)
{
    state.counters[name] = benchmark::Counter(
        static_cast<double>(perIteration) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HintedPositionFrame(benchmark::State& state)
{
    SPlayback& p = playbackDocument();
    std::vector<int> hints(kSlots, 0);
    int frame = 0;
    for (auto _ : state) {
        const int time = frame++ * kFrameStep % (p.length + 1);
        for (int i = 0; i < kSlots; ++i) {
            const int a = i % kAnimations;
            p.tracks[a]->applyValue(*p.animations[a], time, p.nodes[i].get(), nullptr, hints[i],
                                    true);
        }
        benchmark::DoNotOptimize(p.nodes[kSlots - 1]->getPosition());
    }
    setCounter(state, "ns_per_value", kSlots);
}
BENCHMARK(BM_HintedPositionFrame)->Unit(benchmark::kMicrosecond);

void BM_HintedPositionFrame_floor_lerp(benchmark::State& state)
{
    const SPlayback& p = playbackDocument();
    // The keys of each animation decoded once: times in milliseconds and values.
    struct SKeys {
        std::vector<int> times;
        std::vector<core::vector3d<float>> values;
    };
    std::vector<SKeys> keys(kAnimations);
    for (int a = 0; a < kAnimations; ++a) {
        for (int k = 0; k < kKeys; ++k) {
            keys[a].times.push_back(static_cast<int>(static_cast<float>(2 * k) * 33.333332f));
            float v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = static_cast<float>(stored(a, k, c)) * kScale[c] + kOffset[c];
            keys[a].values.emplace_back(v[0], v[1], v[2]);
        }
    }
    std::vector<int> hints(kSlots, 0);
    std::vector<core::vector3d<float>> out(kSlots);
    int frame = 0;
    for (auto _ : state) {
        const int time = frame++ * kFrameStep % (p.length + 1);
        for (int i = 0; i < kSlots; ++i) {
            const SKeys& k = keys[i % kAnimations];
            int key = time < k.times[hints[i]] ? 0 : hints[i];
            while (key + 1 < kKeys && k.times[key + 1] <= time)
                ++key;
            hints[i] = key;
            if (key + 1 == kKeys) {
                out[i] = k.values[key];
                continue;
            }
            const float t = static_cast<float>(time - k.times[key]) /
                            static_cast<float>(k.times[key + 1] - k.times[key]);
            out[i] = k.values[key] + (k.values[key + 1] - k.values[key]) * t;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setCounter(state, "ns_per_value", kSlots);
}
BENCHMARK(BM_HintedPositionFrame_floor_lerp)->Unit(benchmark::kMicrosecond);

// kBlends sets of four unit rotations and the weights of a blend: the first 0 (skipped), then
// three that add up to 1.
struct SBlends {
    SBlends()
    {
        for (int i = 0; i < 4 * kBlends; ++i) {
            const float angle = 0.001f * static_cast<float>(i % 997) + 0.3f;
            const float x = std::sin(0.37f * static_cast<float>(i));
            const float y = std::cos(0.11f * static_cast<float>(i));
            const float length = std::sqrt(x * x + y * y + 0.25f);
            const float s = std::sin(angle / 2);
            values.emplace_back(s * x / length, s * y / length, s * 0.5f / length,
                                std::cos(angle / 2));
        }
    }

    std::vector<core::quaternion> values;
    float weights[4] = {0, 0.2f, 0.5f, 0.3f};
};

const SBlends& blends()
{
    static const SBlends made;
    return made;
}

void BM_QuaternionBlend4(benchmark::State& state)
{
    const SPlayback& p = playbackDocument();
    const collada::IAnimationTrackEx& track = *p.tracks[kAnimations];
    std::vector<core::quaternion> values = blends().values;
    float weights[4];
    std::copy(std::begin(blends().weights), std::end(blends().weights), weights);
    core::quaternion out;
    for (auto _ : state) {
        for (int i = 0; i < kBlends; ++i) {
            track.getBlendedValue(&values[4 * i], weights, 4, &out);
            benchmark::DoNotOptimize(out);
        }
    }
    setCounter(state, "ns_per_blend", kBlends);
}
BENCHMARK(BM_QuaternionBlend4)->Unit(benchmark::kMicrosecond);

void BM_QuaternionBlend4_peer_glm(benchmark::State& state)
{
    std::vector<glm::quat> values;
    for (const core::quaternion& q : blends().values)
        values.emplace_back(q.W, q.X, q.Y, q.Z);
    const float* weights = blends().weights;
    for (auto _ : state) {
        for (int i = 0; i < kBlends; ++i) {
            const glm::quat* v = &values[4 * i];
            // The first weight is 0: the chain starts at the second value.
            glm::quat r = v[1];
            float sum = weights[1];
            for (int k = 2; k < 4; ++k) {
                sum += weights[k];
                r = glm::slerp(r, v[k], weights[k] / sum);
            }
            benchmark::DoNotOptimize(r);
        }
    }
    setCounter(state, "ns_per_blend", kBlends);
}
BENCHMARK(BM_QuaternionBlend4_peer_glm)->Unit(benchmark::kMicrosecond);

}  // namespace
