// A scene of 10,000 nodes under one group node (raised a little, so that its transformation is
// no identity), each registering one solid entry with one of two materials, half of them inside
// the camera's view, on the null driver:
// - BM_SceneFrame/1 and /0: update and drawAll with culling on and off (compare the two rows);
// - BM_SceneUpdateMoving: update with a fifth of the nodes (2,000) moved each frame, against
//   BM_SceneUpdateMoving_floor_mult34, a plain loop moving the same 2,000 relative matrices and
//   multiplying each by the group's, the limit of the matrix work (counter ns_per_moved_node).
#include <benchmark/benchmark.h>

#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using testsupport::scene::CLoggingDriver;
using testsupport::scene::CTestCamera;
using testsupport::scene::CTestNode;

constexpr int kNodes = 10000;
constexpr int kMoved = kNodes / 5;
// What a frame moves: up by a thousandth.
constexpr float kStep = 0.001f;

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
        group = new CEmptySceneNode(-1);
        group->setPosition(core::vector3d<float>(0, 0.25f, 0));
        manager->getRootSceneNode()->addChild(group);
        group->drop();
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
            group->addChild(node);
            node->drop();
            nodes.push_back(node);
        }
        manager->update(16, false);
        manager->drawAll();
    }

    CLoggingDriver* driver;
    CSceneManager* manager;
    CTestCamera* camera;
    CEmptySceneNode* group;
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

// The first of the nodes a frame moves: a different fifth each frame.
int firstMoved(int frame)
{
    return (frame % 5) * kMoved;
}

void countMovedNodes(benchmark::State& state)
{
    state.counters["ns_per_moved_node"] =
        benchmark::Counter(static_cast<double>(kMoved) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SceneUpdateMoving(benchmark::State& state)
{
    SScene& s = scene();
    int frame = 0;
    for (auto _ : state) {
        const int first = firstMoved(frame++);
        for (int i = first; i < first + kMoved; ++i) {
            CTestNode* node = s.nodes[static_cast<std::size_t>(i)];
            const core::vector3d<float> p = node->getPosition();
            node->setPosition(core::vector3d<float>(p.X, p.Y + kStep, p.Z));
        }
        s.manager->update(16, false);
    }
    countMovedNodes(state);
}
BENCHMARK(BM_SceneUpdateMoving)->Unit(benchmark::kMicrosecond);

void BM_SceneUpdateMoving_floor_mult34(benchmark::State& state)
{
    SScene& s = scene();
    const core::CMatrix4<float>& parent = s.group->getAbsoluteTransformation();
    std::vector<core::CMatrix4<float>> relative;
    for (CTestNode* node : s.nodes)
        relative.push_back(node->getRelativeTransformation());
    std::vector<core::CMatrix4<float>> absolute(relative.size());
    int frame = 0;
    for (auto _ : state) {
        const int first = firstMoved(frame++);
        for (std::size_t i = std::size_t(first); i < std::size_t(first + kMoved); ++i) {
            relative[i][13] += kStep;
            parent.mult34(relative[i], absolute[i]);
        }
        benchmark::DoNotOptimize(absolute.data());
        benchmark::ClobberMemory();
    }
    countMovedNodes(state);
}
BENCHMARK(BM_SceneUpdateMoving_floor_mult34)->Unit(benchmark::kMicrosecond);

}  // namespace
