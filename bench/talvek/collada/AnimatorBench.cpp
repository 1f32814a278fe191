// One frame of 100 constructed kit scenes, each played by its own animator of 60 node tracks
// (positions and rotations, one track a node, 30 keys on every other 8-bit frame), 16 ms after
// the frame before:
// - BM_AnimatorFrame: applyAnimationValues of every animator (its timeline advanced, then each
//   bound track applied to its node with the record's key hint);
// - BM_AnimatorFrame_floor_applyValue: the same tracks' hinted applyValue on the same nodes in a
//   plain loop over arrays of tracks, nodes and hints, at the same animation times: the limit
//   (counter ns_per_track).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/CSceneNodeAnimator.h"
#include "talvek/scene/ITimelineController.h"
#include "testsupport/talvek/KitDocuments.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace {

using namespace talvek;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;

constexpr int kScenes = 100;
constexpr int kNodes = 60;
constexpr int kKeys = 30;
constexpr unsigned kFrameStep = 16;  // milliseconds between frames

double value(int node, int key, int component)
{
    return std::sin(0.1 * (node * 7 + key * 3 + component));
}

// Node j of the scene is moved (even j) or turned (odd j) by animation j.
bdae::Document animatedScene()
{
    bdae::Document d;
    std::vector<bdae::Node> nodes;
    for (int j = 0; j < kNodes; ++j) {
        bdae::Node node;
        node.id = node.name = "n" + std::to_string(j);
        nodes.push_back(node);
        const bool turn = j % 2 == 1;
        bdae::Values times{L::U8, 1, {}};
        bdae::Values values{L::Float, turn ? 4u : 3u, {}};
        for (int k = 0; k < kKeys; ++k) {
            times.values.push_back(2 * k);
            if (!turn) {
                for (int c = 0; c < 3; ++c)
                    values.values.push_back(value(j, k, c));
                continue;
            }
            // A unit rotation about z.
            const double half = value(j, k, 0);
            values.values.insert(values.values.end(), {0, 0, std::sin(half), std::cos(half)});
        }
        bdae::Animation animation;
        animation.id = "a" + std::to_string(j);
        animation.sources = {times, values};
        animation.samplers = {{1, 0, 1, {-1, -1}}};
        animation.channels = {{node.id, turn ? 5u : 1u, 0, ""}};
        d.animations.push_back(animation);
    }
    d.visualScenes = {{"main", "Main", nodes}};
    bdae::Instance scene;
    scene.kind = L::scene::kVisualScene;
    scene.url = "#main";
    d.scene = {scene};
    return d;
}

struct SScenes {
    SScenes()
    {
        collada::CResFile* file = testsupport::loadDocument(*device.getResFileManager(),
                                                            "animated.bdae", animatedScene());
        if (!file)
            std::abort();
        const collada::CColladaDatabase database{boost::intrusive_ptr<collada::CResFile>(file)};
        for (int s = 0; s < kScenes; ++s) {
            roots.emplace_back(database.constructScene(device.getVideoDriver(), true), false);
            if (!roots.back() || roots.back()->getAnimators().size() != 1)
                std::abort();
            auto* animator =
                static_cast<collada::CSceneNodeAnimator*>(roots.back()->getAnimators().front());
            animators.push_back(animator);
            for (const collada::CSceneNodeAnimator::STrackRecord& record :
                 animator->getTrackRecords()) {
                if (!record.Target)
                    std::abort();
                tracks.push_back(record.Track);
                targets.push_back(record.Target);
            }
        }
        if (tracks.size() != std::size_t(kScenes) * kNodes)
            std::abort();
    }

    testsupport::CQuietNullDevice device;
    std::vector<boost::intrusive_ptr<collada::CRootSceneNode>> roots;
    std::vector<collada::CSceneNodeAnimator*> animators;
    // The floor's arrays: every animator's tracks and targets, animator after animator.
    std::vector<const collada::CAnimationTrack*> tracks;
    std::vector<void*> targets;
};

SScenes& scenes()
{
    static SScenes made;
    return made;
}

void setTrackCounter(benchmark::State& state)
{
    state.counters["ns_per_track"] = benchmark::Counter(
        static_cast<double>(kScenes * kNodes) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AnimatorFrame(benchmark::State& state)
{
    SScenes& s = scenes();
    unsigned device = 100000;
    for (auto _ : state) {
        device += kFrameStep;
        for (collada::CSceneNodeAnimator* animator : s.animators)
            animator->applyAnimationValues(device);
        benchmark::ClobberMemory();
    }
    setTrackCounter(state);
}
BENCHMARK(BM_AnimatorFrame)->Unit(benchmark::kMicrosecond);

void BM_AnimatorFrame_floor_applyValue(benchmark::State& state)
{
    SScenes& s = scenes();
    // The animators' range, [0, 1933] ms, looped as their timelines loop it.
    const int length = s.animators.front()->getLength();
    std::vector<int> hints(s.tracks.size(), 0);
    const std::size_t count = s.tracks.size();
    const collada::CAnimationTrack* const* tracks = s.tracks.data();
    void* const* targets = s.targets.data();
    int* hint = hints.data();
    int frame = 0;
    for (auto _ : state) {
        const int time = static_cast<int>(kFrameStep) * frame++ % (length + 1);
        for (std::size_t i = 0; i < count; ++i)
            tracks[i]->applyValue(time, targets[i], nullptr, hint[i], true);
        benchmark::ClobberMemory();
    }
    setTrackCounter(state);
}
BENCHMARK(BM_AnimatorFrame_floor_applyValue)->Unit(benchmark::kMicrosecond);

}  // namespace
