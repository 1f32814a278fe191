// What the run-time batching benchmarks of the GL ES drivers share: the engine, a headless
// context, an initialised driver and a scene of many small meshes, made once for the whole
// program; and one frame of the scene measured with batching on or off, with the counters
// gl_calls_per_draw and gl_draws_per_frame of what a frame costs in GL calls (counted outside
// the timed loop).
#pragma once

#include <benchmark/benchmark.h>

#include "talvek/InitSteps.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/GLCallCounter.h"

namespace testsupport {

template <class Driver, class Scene> struct SBatchingBenchFrame {
    // The engine, the context and the driver; false when any of them cannot be had. The caller
    // then makes the scene and sets `ready`.
    bool start(const GlesContextOptions& options)
    {
        talvek::init();
        context = new GlesContext(options);
        if (context->status() != GlesContext::Status::Ready ||
            !talvek::video::detail::loadGLEntryPoints())
            return false;
        driver = new Driver(nullptr);
        return driver->genericDriverInit(
            talvek::core::dimension2d<int>(options.width, options.height), true);
    }

    void draw(bool batching)
    {
        scene->draw(batching);
        talvek::video::detail::gl().glFinish();
    }

    // Kept to the end of the program: the context outlives every benchmark.
    GlesContext* context = nullptr;
    Driver* driver = nullptr;
    Scene* scene = nullptr;
    bool ready = false;
};

// One frame of the `draws` meshes a iteration, batching as the benchmark's argument says.
template <class Frame>
void measureBatchingFrame(benchmark::State& state, Frame& frame, int draws, const char* noContext)
{
    // Another benchmark of this program may have made its own context current.
    if (!frame.ready || !frame.context->makeCurrent()) {
        state.SkipWithError(noContext);
        return;
    }
    const bool batching = state.range(0) != 0;
    frame.draw(batching);
    for (auto _ : state)
        frame.draw(batching);
    GLCallCounter counter;
    frame.draw(batching);
    state.counters["gl_calls_per_draw"] = double(counter.total()) / draws;
    state.counters["gl_draws_per_frame"] = double(counter.count("glDrawElements"));
    state.SetItemsProcessed(state.iterations() * draws);
}

}  // namespace testsupport
