// A scene of 10,000 nodes under the root, each registering one solid entry with one of two
// materials, half of them inside the camera's view, on the null driver:
// - BM_SceneFrame/1 and /0: update and drawAll with culling on and off (compare the two rows);
// - BM_SceneUpdateMoving: update with a fifth of the nodes moved each frame, against
//   BM_SceneUpdateMoving_floor_mult34, a plain loop of the same 10,000 affine products, the
//   limit of the matrix work (counter ns_per_node).
#include <benchmark/benchmark.h>

#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/scene/CSceneManager.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using testsupport::scene::CLoggingDriver;
using testsupport::scene::CTestCamera;
using testsupport::scene::CTestNode;

constexpr int kNodes = 10000;

struct SScene {
    SScene()
    {
        talvek::init();
        driver = new CLoggingDriver(8);
        manager =
            new CSceneManager(driver, driver->device.getFileSystem(), nullptr, nullptr, nullptr);
        camera = new CTestCamera(nullptr);
        manager->getRootSceneNode()->addChild(camera);
        manager->setActiveCamera(camera);
        const boost::intrusive_ptr<video::CMaterial> materials[2] = {
            driver->makeMaterial("stone", false), driver->makeMaterial("wood", false)};
        for (int i = 0; i < kNodes; ++i) {
            auto* node = new CTestNode(nullptr, "n", ESNRP_SOLID);
            node->Material = materials[i % 2];
            // Even nodes in view (|x| <= 10), odd ones beside it.
            const float x =
                i % 2 ? 50.0f + static_cast<float>(i % 97) : static_cast<float>(i % 19) - 9;
            node->setPosition(core::vector3d<float>(x, 0, 10.0f + static_cast<float>(i % 80)));
            node->setAutomaticCulling(EAC_FRUSTUM_BOX);
            manager->getRootSceneNode()->addChild(node);
            node->drop();
            nodes.push_back(node);
        }
        manager->update(16, false);
        manager->drawAll();
    }

    CLoggingDriver* driver;
    CSceneManager* manager;
    CTestCamera* camera;
    std::vector<CTestNode*> nodes;
};

SScene& scene()
{
    static SScene* s = new SScene;
    return *s;
}

void BM_SceneFrame(benchmark::State& state)
{
    SScene& s = scene();
    s.manager->setCullingEnabled(state.range(0) != 0);
    for (auto _ : state) {
        s.manager->update(16, false);
        s.manager->drawAll();
        s.driver->calls.clear();
    }
    state.counters["entries"] = s.manager->getParameters().getInt("calls");
    s.manager->setCullingEnabled(true);
}
BENCHMARK(BM_SceneFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_SceneUpdateMoving(benchmark::State& state)
{
    SScene& s = scene();
    int frame = 0;
    for (auto _ : state) {
        // A different fifth of the nodes each frame.
        const int first = (frame++ % 5) * (kNodes / 5);
        for (int i = first; i < first + kNodes / 5; ++i) {
            const core::vector3d<float> p = s.nodes[static_cast<std::size_t>(i)]->getPosition();
            s.nodes[static_cast<std::size_t>(i)]->setPosition(
                core::vector3d<float>(p.X, p.Y + 0.001f, p.Z));
        }
        s.manager->update(16, false);
    }
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(kNodes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SceneUpdateMoving)->Unit(benchmark::kMicrosecond);

void BM_SceneUpdateMoving_floor_mult34(benchmark::State& state)
{
    SScene& s = scene();
    const core::CMatrix4<float>& parent =
        s.manager->getRootSceneNode()->getAbsoluteTransformation();
    std::vector<core::CMatrix4<float>> relative;
    for (CTestNode* node : s.nodes)
        relative.push_back(node->getRelativeTransformation());
    std::vector<core::CMatrix4<float>> absolute(relative.size());
    core::CMatrix4<float> notIdentity = parent;
    notIdentity[15] = 1;  // clears the identity flag: the product is computed, not copied
    for (auto _ : state) {
        for (std::size_t i = 0; i < relative.size(); ++i)
            notIdentity.mult34(relative[i], absolute[i]);
        benchmark::DoNotOptimize(absolute.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(kNodes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SceneUpdateMoving_floor_mult34)->Unit(benchmark::kMicrosecond);

}  // namespace
