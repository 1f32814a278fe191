// One frame of 1,000 small meshes over 10 fixed-function materials (lit, colour-material and
// unlit; a hundred meshes each, in material order as a sorted scene draws them) through the
// OpenGL ES 1.1 driver on a 64 x 64 headless GL ES 1.1 pbuffer, with run-time batching off and
// on. The counters gl_calls_per_draw and gl_draws_per_frame are what a frame costs in GL calls
// (counted outside the timed loop).
#include <benchmark/benchmark.h>

#include "talvek/video/gles1/BatchingScene.h"
#include "testsupport/talvek/BatchingBenchFrame.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using gles1batching::CMeshScene;
using gles1batching::EMaterialKind;

constexpr int kMaterials = 10;
constexpr int kDrawsPerMaterial = 100;
constexpr int kDraws = kMaterials * kDrawsPerMaterial;

// The scene, for the whole program.
struct SFrame : testsupport::SBatchingBenchFrame<COpenGLESDriver, CMeshScene> {
    SFrame()
    {
        testsupport::GlesContextOptions options;
        options.version = testsupport::GlesVersion::ES1;
        options.width = options.height = 64;
        if (!start(options))
            return;
        scene = new CMeshScene(*driver);
        if (!scene->ready())
            return;
        const SColor warm(200, 180, 160, 255), shade(40, 40, 60, 255);
        for (int m = 0; m < kMaterials; ++m) {
            const EMaterialKind kind = m < 4   ? EMaterialKind::Lit
                                       : m < 7 ? EMaterialKind::ColourMaterial
                                               : EMaterialKind::Unlit;
            const int material = scene->addMaterial(
                kind, kind == EMaterialKind::Unlit ? SColor(60 * m, 90, 30, 255) : warm, shade);
            if (material < 0)
                return;
            for (int i = 0; i < kDrawsPerMaterial; ++i) {
                const int n = m * kDrawsPerMaterial + i;
                scene->addMesh(material, -0.95f + 0.05f * float(n % 40),
                               -0.95f + 0.075f * float(n / 40), 0.02f, 0.1f * float(n % 7 - 3),
                               gles1batching::EMeshStreams(n % 3));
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

void BM_Gles1FrameOfSmallDraws(benchmark::State& state)
{
    testsupport::measureBatchingFrame(state, frame(), kDraws, "no GL ES 1.1 context");
}
BENCHMARK(BM_Gles1FrameOfSmallDraws)
    ->ArgName("batching")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
