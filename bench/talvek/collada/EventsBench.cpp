// The events manager on the per-frame path:
// - BM_EventsOnUpdate: onUpdate of a looping animation over a track of 1,000 millisecond keys,
//   10 ms apart, one name each; every iteration one frame 16 ms after the one before, wrapping at
//   the range end, to a callback that counts the events and reads their names;
// - BM_EventsOnUpdate_floor_scan: the same key times and names decoded once, every key time of
//   the array compared with the same window (the two parts of a wrap) and the same callback
//   called for those inside;
// - BM_EventsOnUpdate_floor_cursor: the same, stepping a key index forward from where the frame
//   before left it: the least work.
// Each reports events_per_frame, which must agree.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/InitSteps.h"
#include "talvek/collada/CEventsManager.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/SCollada.h"
#include "testsupport/talvek/KitDocuments.h"

namespace {

using namespace talvek;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;

constexpr int kKeys = 1000;
constexpr int kSpacing = 10;  // ms between keys
constexpr int kRangeEnd = kKeys * kSpacing;
constexpr int kFrameStep = 16;

struct STrack {
    STrack()
    {
        talvek::init();
        bdae::EventsTrack events{L::S32, {}, {}};
        for (int k = 0; k < kKeys; ++k) {
            events.keys.push_back(k * kSpacing);
            events.lists.push_back({"event" + std::to_string(k)});
        }
        bdae::Document d;
        d.events = events;
        collada::CResFile* file = testsupport::loadDocument(manager, "events.bdae", d);
        track = file ? file->getRoot()->EventsTrack.get() : nullptr;
        if (!track)
            std::abort();
        for (int k = 0; k < kKeys; ++k) {
            times.push_back(k * kSpacing);
            names.push_back(track->Lists.get(kKeys)[k].Names.get(1)->c_str());
        }
    }

    collada::CResFileManager manager{nullptr};
    const collada::SEventsTrack* track = nullptr;
    std::vector<int> times;
    std::vector<const char*> names;
};

const STrack& eventsTrack()
{
    static const STrack made;
    return made;
}

struct SCount {
    long events = 0;
    unsigned characters = 0;
};

void count(const collada::STriggeredEvent& event, void* user)
{
    SCount& c = *static_cast<SCount*>(user);
    ++c.events;
    c.characters +=
        static_cast<unsigned char>(event.Name[5]) + static_cast<unsigned>(event.TimeOffset);
}

// The frame after `previous`, looping over [0, kRangeEnd].
int next(int previous)
{
    return (previous + kFrameStep) % (kRangeEnd + 1);
}

void report(benchmark::State& state, const SCount& c)
{
    benchmark::DoNotOptimize(c.characters);
    state.counters["events_per_frame"] =
        static_cast<double>(c.events) / static_cast<double>(state.iterations());
}

void BM_EventsOnUpdate(benchmark::State& state)
{
    const STrack& t = eventsTrack();
    SCount c;
    collada::CEventsManager manager(*t.track, &count, &c);
    int previous = 0;
    for (auto _ : state) {
        const int current = next(previous);
        manager.onUpdate(previous, current, 0, kRangeEnd);
        previous = current;
    }
    report(state, c);
}
BENCHMARK(BM_EventsOnUpdate);

// The keys in (from, to] reported at `now`.
void scan(const STrack& t, int from, int to, int now, SCount& c)
{
    for (int k = 0; k < kKeys; ++k) {
        if (t.times[k] > from && t.times[k] <= to)
            count({now - t.times[k], t.names[k]}, &c);
    }
}

void BM_EventsOnUpdate_floor_scan(benchmark::State& state)
{
    const STrack& t = eventsTrack();
    SCount c;
    int previous = 0;
    for (auto _ : state) {
        const int current = next(previous);
        if (current < previous) {
            scan(t, previous, kRangeEnd, kRangeEnd + current, c);
            scan(t, -1, current, current, c);
        } else {
            scan(t, previous, current, current, c);
        }
        previous = current;
    }
    report(state, c);
}
BENCHMARK(BM_EventsOnUpdate_floor_scan);

void BM_EventsOnUpdate_floor_cursor(benchmark::State& state)
{
    const STrack& t = eventsTrack();
    SCount c;
    int previous = 0;
    int k = 1;  // the first key after the previous frame
    for (auto _ : state) {
        const int current = next(previous);
        if (current < previous) {
            for (; k < kKeys; ++k)
                count({kRangeEnd + current - t.times[k], t.names[k]}, &c);
            k = 0;
        }
        for (; k < kKeys && t.times[k] <= current; ++k)
            count({current - t.times[k], t.names[k]}, &c);
        previous = current;
    }
    report(state, c);
}
BENCHMARK(BM_EventsOnUpdate_floor_cursor);

}  // namespace
