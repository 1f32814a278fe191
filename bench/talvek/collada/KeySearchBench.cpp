// An animation's hinted key search as playback uses it: 10,000 searches at 60 frames per second,
// each from the key the previous one found, looping over the keys (the loop back to the start
// falls to the binary search):
// - BM_HintedKeySearchFrames: frame keys of 8 bits (128 keys, every other frame);
// - BM_HintedKeySearchMilliseconds: keys in milliseconds (200 keys, 40 ms apart);
// each against ..._peer_std, std::upper_bound over the same keys for the same times, with the
// same factor computed after it (counter ns_per_search).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "talvek/collada/detail/KeySearch.h"

namespace {

namespace detail = talvek::collada::detail;

constexpr int kSearches = 10000;
constexpr int kFrameStep = 16;  // milliseconds between searches

template <typename KeyT> struct SPlayback {
    std::vector<KeyT> keys;
    std::vector<int> times;

    SPlayback(int count, int step, int lengthMs)
    {
        for (int i = 0; i < count; ++i)
            keys.push_back(static_cast<KeyT>(i * step));
        for (int i = 0; i < kSearches; ++i)
            times.push_back(i * kFrameStep % (lengthMs + 1));
    }
};

const SPlayback<unsigned char>& frames()
{
    // Frame 254 lies at 8466 ms.
    static const SPlayback<unsigned char> playback(128, 2, 8466);
    return playback;
}

const SPlayback<int>& milliseconds()
{
    static const SPlayback<int> playback(200, 40, 199 * 40);
    return playback;
}

void setSearchCounter(benchmark::State& state)
{
    state.counters["ns_per_search"] =
        benchmark::Counter(static_cast<double>(kSearches) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename KeyT, int Rate>
void hintedSearches(benchmark::State& state, const SPlayback<KeyT>& playback)
{
    const KeyT* keys = playback.keys.data();
    const int count = static_cast<int>(playback.keys.size());
    for (auto _ : state) {
        int key = 0;
        float sum = 0;
        for (int time : playback.times) {
            float t = 0;
            if (detail::findKeyFrameNoEx<KeyT, Rate>(keys, count, true, time, key, t, key))
                sum += t;
        }
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(sum);
    }
    setSearchCounter(state);
}

template <typename KeyT, int Rate>
void upperBoundSearches(benchmark::State& state, const SPlayback<KeyT>& playback)
{
    const KeyT* keys = playback.keys.data();
    const int count = static_cast<int>(playback.keys.size());
    for (auto _ : state) {
        int key = 0;
        float sum = 0;
        for (int time : playback.times) {
            const float at = detail::KeyTimes<KeyT, Rate>::position(time);
            // The first key after the time, from key 1 on as the search compares.
            const KeyT* after =
                std::upper_bound(keys + 1, keys + count, at, [](float position, KeyT stored) {
                    return position < static_cast<float>(stored);
                });
            key = static_cast<int>(after - keys) - 1;
            float t = 0;
            if (detail::keyFactor<KeyT, Rate>(keys, count, true, time, key, &t))
                sum += t;
        }
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(sum);
    }
    setSearchCounter(state);
}

void BM_HintedKeySearchFrames(benchmark::State& state)
{
    hintedSearches<unsigned char, 30>(state, frames());
}
BENCHMARK(BM_HintedKeySearchFrames)->Unit(benchmark::kMicrosecond);

void BM_HintedKeySearchFrames_peer_std(benchmark::State& state)
{
    upperBoundSearches<unsigned char, 30>(state, frames());
}
BENCHMARK(BM_HintedKeySearchFrames_peer_std)->Unit(benchmark::kMicrosecond);

void BM_HintedKeySearchMilliseconds(benchmark::State& state)
{
    hintedSearches<int, 1000>(state, milliseconds());
}
BENCHMARK(BM_HintedKeySearchMilliseconds)->Unit(benchmark::kMicrosecond);

void BM_HintedKeySearchMilliseconds_peer_std(benchmark::State& state)
{
    upperBoundSearches<int, 1000>(state, milliseconds());
}
BENCHMARK(BM_HintedKeySearchMilliseconds_peer_std)->Unit(benchmark::kMicrosecond);

}  // namespace
