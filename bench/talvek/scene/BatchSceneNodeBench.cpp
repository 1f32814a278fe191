// One frame of a batch scene node of 10,000 segments (one solid batch, segment culling mode 2,
// every other segment in view) on the null driver: BM_BatchNodeFrame is the scene manager's
// frame (the node gathers the segments that pass the six frustum planes and draws them from its
// visible index cache), against BM_BatchNodeFrame_floor_planeloop, the same six plane tests over
// the same boxes in one contiguous array, the limit (counter ns_per_segment).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CBatchSceneNode.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/scene/BatchMeshBuilder.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using Box = core::aabbox3d<float>;

constexpr int kSegments = 10000;

struct SBatchScene {
    SBatchScene()
    {
        // Another benchmark of the program may have run the init steps already.
        talvek::init();
        device = new testsupport::CQuietNullDevice;
        manager = device->getSceneManager();
        video::IVideoDriver& driver = *device->getVideoDriver();
        camera = new CCameraSceneNode(-1, core::vector3d<float>(0, 0, 0),
                                      core::vector3d<float>(0, 0, 100), false);
        manager->getRootSceneNode()->addChild(camera);
        manager->setActiveCamera(camera);
        camera->drop();
        for (int i = 0; i < kSegments; ++i) {
            // Even segments ahead of the camera, odd ones behind it.
            const float x = static_cast<float>(i % 40) - 20;
            const float y = static_cast<float>(i % 7) - 3;
            const float z = (i % 2 ? -1.0f : 1.0f) * (50 + static_cast<float>(i % 101));
            boxes.push_back(Box(x, y, z, x + 0.5f, y + 0.5f, z + 0.5f));
        }
        const boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
        if (!testsupport::scene::addQuadBatch(
                *mesh, testsupport::makePassMaterial(driver, "solid", false), boxes))
            std::abort();
        node = new CBatchSceneNode(-1, mesh, manager);
        manager->getRootSceneNode()->addChild(node);
        node->drop();
        node->setup(false, &driver);
        frame();
    }

    void frame()
    {
        ++os::Timer::TickCount;
        manager->drawAll();
    }

    testsupport::CQuietNullDevice* device;
    CSceneManager* manager;
    CCameraSceneNode* camera;
    CBatchSceneNode* node;
    std::vector<Box> boxes;
};

SBatchScene& scene()
{
    static SBatchScene* s = new SBatchScene;
    return *s;
}

void setSegmentCounter(benchmark::State& state)
{
    state.counters["ns_per_segment"] =
        benchmark::Counter(static_cast<double>(kSegments) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BatchNodeFrame(benchmark::State& state)
{
    SBatchScene& s = scene();
    for (auto _ : state)
        s.frame();
    setSegmentCounter(state);
}
BENCHMARK(BM_BatchNodeFrame)->Unit(benchmark::kMicrosecond);

void BM_BatchNodeFrame_floor_planeloop(benchmark::State& state)
{
    SBatchScene& s = scene();
    const SViewFrustum& frustum = *s.camera->getViewFrustum();
    int seen = 0;
    for (auto _ : state) {
        seen = 0;
        for (const Box& box : s.boxes) {
            bool out = false;
            for (int p = 0; !out && p < SViewFrustum::VF_PLANE_COUNT; ++p) {
                const core::plane3d<float>& plane = frustum.Planes[p];
                const float x = plane.Normal.X >= 0 ? box.MinEdge.X : box.MaxEdge.X;
                const float y = plane.Normal.Y >= 0 ? box.MinEdge.Y : box.MaxEdge.Y;
                const float z = plane.Normal.Z >= 0 ? box.MinEdge.Z : box.MaxEdge.Z;
                out = plane.Normal.X * x + plane.Normal.Y * y + plane.Normal.Z * z + plane.D > 0;
            }
            seen += !out;
        }
        benchmark::DoNotOptimize(seen);
    }
    state.counters["seen"] = seen;
    setSegmentCounter(state);
}
BENCHMARK(BM_BatchNodeFrame_floor_planeloop)->Unit(benchmark::kMicrosecond);

}  // namespace
