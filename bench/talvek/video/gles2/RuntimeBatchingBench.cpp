// One frame of 1,000 small meshes over 10 materials of one GLSL effect (a hundred meshes each, in
// material order as a sorted scene draws them, each material of its own colour and one of two
// textures) through the OpenGL ES 2.0 driver on a 256 x 256 headless GL ES 2.0 pbuffer, with
// run-time batching on (the generic baker: ten batches) and off (a draw a mesh). Both are ours:
// the same driver draws the same pixels either way, so the two are arguments of one benchmark
// rather than a peer or a floor of each other. The counters gl_calls_per_draw and
// gl_draws_per_frame are what a frame costs in GL calls (counted outside the timed loop).
#include <benchmark/benchmark.h>

#include "talvek/video/gles2/RuntimeBatchingScene.h"
#include "testsupport/talvek/BatchingBenchFrame.h"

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

// The scene, for the whole program.
struct SFrame : testsupport::SBatchingBenchFrame<COpenGLES2Driver, CMeshScene> {
    SFrame()
    {
        testsupport::GlesContextOptions options;
        options.width = options.height = kSize;
        if (!start(options))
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
};

SFrame& frame()
{
    static SFrame* made = new SFrame;
    return *made;
}

void BM_Gles2FrameOfSmallDraws(benchmark::State& state)
{
    testsupport::measureBatchingFrame(state, frame(), kDraws, "no GL ES 2.0 context");
}
BENCHMARK(BM_Gles2FrameOfSmallDraws)
    ->ArgName("batching")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
