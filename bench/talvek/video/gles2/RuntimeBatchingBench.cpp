// One frame of 1,000 small meshes over 10 materials of one GLSL effect (a hundred meshes each, in
// material order as a sorted scene draws them, each material of its own colour and one of two
// textures) through the OpenGL ES 2.0 driver on a 256 x 256 headless GL ES 2.0 pbuffer, with
// run-time batching on (the generic baker: ten batches) and off (a draw a mesh). Both are ours:
// the same driver draws the same pixels either way, so the two are arguments of one benchmark
// rather than a peer or a floor of each other. The counters gl_calls_per_draw and
// gl_draws_per_frame are what a frame costs in GL calls (counted outside the timed loop).
#include <benchmark/benchmark.h>

#include "talvek/InitSteps.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "talvek/video/gles2/RuntimeBatchingScene.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/GLCallCounter.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using gles2batching::CMeshScene;

constexpr int kSize = 256;
constexpr int kMaterials = 10;
constexpr int kDrawsPerMaterial = 100;
constexpr int kDraws = kMaterials * kDrawsPerMaterial;
constexpr int kColumns = 40;
constexpr int kRows = kDraws / kColumns;

// The engine, the context, the driver and the scene, for the whole program.
struct SFrame {
    SFrame()
    {
        talvek::init();
        testsupport::GlesContextOptions options;
        options.width = options.height = kSize;
        context = new testsupport::GlesContext(options);
        if (context->status() != testsupport::GlesContext::Status::Ready ||
            !detail::loadGLEntryPoints())
            return;
        driver = new COpenGLES2Driver(nullptr);
        if (!driver->genericDriverInit(core::dimension2d<int>(kSize, kSize), true))
            return;
        scene = new CMeshScene(*driver, kSize, kSize);
        if (!scene->ready())
            return;
        const boost::intrusive_ptr<ITexture> textures[2] = {
            scene->addChecker(SColor(255, 230, 200, 255), SColor(40, 60, 140, 255)),
            scene->addChecker(SColor(120, 200, 90, 255), SColor(250, 250, 250, 255))};
        for (int m = 0; m < kMaterials; ++m) {
            const int material =
                scene->addMaterial(SColor(60 + 19 * m, 250 - 17 * m, 90, 255), textures[m % 2]);
            if (material < 0)
                return;
            for (int i = 0; i < kDrawsPerMaterial; ++i) {
                const int n = m * kDrawsPerMaterial + i;
                scene->addMesh(material, n % kColumns, n / kColumns, kColumns, kRows, 2, 3);
            }
        }
        ready = true;
    }

    void draw(bool batching)
    {
        scene->draw(batching);
        detail::gl().glFinish();
    }

    testsupport::GlesContext* context = nullptr;
    COpenGLES2Driver* driver = nullptr;
    CMeshScene* scene = nullptr;
    bool ready = false;
};

// Made once and kept: the context outlives every benchmark.
SFrame& frame()
{
    static SFrame* made = new SFrame;
    return *made;
}

void BM_Gles2FrameOfSmallDraws(benchmark::State& state)
{
    SFrame& f = frame();
    // Another benchmark of this program may have made its own context current.
    if (!f.ready || !f.context->makeCurrent()) {
        state.SkipWithError("no GL ES 2.0 context");
        return;
    }
    const bool batching = state.range(0) != 0;
    f.draw(batching);
    for (auto _ : state)
        f.draw(batching);
    testsupport::GLCallCounter counter;
    f.draw(batching);
    state.counters["gl_calls_per_draw"] = double(counter.total()) / kDraws;
    state.counters["gl_draws_per_frame"] = double(counter.count("glDrawElements"));
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_Gles2FrameOfSmallDraws)
    ->ArgName("batching")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
