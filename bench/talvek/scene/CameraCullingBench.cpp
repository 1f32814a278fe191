// The scene manager's frustum culling with the built-in camera over 100,000 nodes, half of them
// in view, on the null driver:
// - BM_IsCulled/2 and /8: isCulled of every node in culling mode 2 (box, then the six planes) or
//   8 (box, then the far, left and right planes), against BM_IsCulled_floor_planeloop/2 and /8,
//   a plain loop of the same tests over the same world boxes in an array, the limit
//   (counter ns_per_box).
#include <benchmark/benchmark.h>

#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using Box = core::aabbox3d<float>;
using testsupport::scene::CLoggingDriver;
using testsupport::scene::CTestNode;

constexpr int kBoxes = 100000;

// The scene both benchmarks share. boxes[i] is a copy of the world box of nodes[i], taken once, so
// moving a node later would make the two benchmarks test different boxes.
struct SCullScene {
    SCullScene()
    {
        talvek::init();
        driver = new CLoggingDriver(8);
        manager =
            new CSceneManager(driver, driver->device.getFileSystem(), nullptr, nullptr, nullptr);
        camera = new CCameraSceneNode(-1, core::vector3d<float>(0, 0, -50),
                                      core::vector3d<float>(0, 0, 0), false);
        // Even nodes lie at depths 0 to 172, which is 50 to 222 in front of the camera at z = -50,
        // so the far plane at 500 does not cut them off.
        camera->setFarValue(500);
        manager->getRootSceneNode()->addChild(camera);
        manager->setActiveCamera(camera);
        // Gives up the creating reference once the root has the camera as a child. The stored
        // pointer is still used afterwards, so the camera must stay in the tree.
        camera->drop();
        for (int i = 0; i < kBoxes; ++i) {
            auto* node = new CTestNode(nullptr, "n", ESNRP_SOLID);
            // Even nodes ahead of the camera, odd ones far beside, above or behind it.
            const float spread = static_cast<float>(i % 41) - 20;
            // Node 82 lands at (-20, -10, 82), ahead of the camera; node 83 has spread -19 and
            // lands at (-760, 300, 83), and odd multiples of 3 go to -300 in Y instead.
            const float depth = static_cast<float>(i % 173);
            const core::vector3d<float> position =
                i % 2 ? core::vector3d<float>(spread * 40, (i % 3 ? 300.0f : -300.0f), depth)
                      : core::vector3d<float>(spread, spread * 0.5f, depth);
            node->setPosition(position);
            manager->getRootSceneNode()->addChild(node);
            node->drop();
            nodes.push_back(node);
        }
        // One frame runs before the boxes are copied. The timed loops run none themselves, so they
        // work with the frustum and boxes as this frame left them.
        manager->update(16, false);
        manager->drawAll();
        for (const CTestNode* node : nodes)
            boxes.push_back(node->getTransformedBoundingBox());
    }

    // The mode stays on the shared nodes until the next call, so each run has to set its own
    // before timing.
    void setCulling(E_CULLING_TYPE culling)
    {
        for (CTestNode* node : nodes)
            node->setAutomaticCulling(culling);
    }

    CLoggingDriver* driver;
    CSceneManager* manager;
    CCameraSceneNode* camera;
    std::vector<CTestNode*> nodes;
    std::vector<Box> boxes;
};

SCullScene& scene()
{
    static SCullScene* s = new SCullScene;
    return *s;
}

void setBoxCounter(benchmark::State& state)
{
    // Time per box: a pass of 1 ms over 100,000 boxes shows as 10n.
    state.counters["ns_per_box"] =
        benchmark::Counter(static_cast<double>(kBoxes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_IsCulled(benchmark::State& state)
{
    SCullScene& s = scene();
    s.setCulling(static_cast<E_CULLING_TYPE>(state.range(0)));
    int culled = 0;
    for (auto _ : state) {
        culled = 0;
        // Each result adds 0 or 1, so the sum is the number of nodes culled in this pass.
        for (const CTestNode* node : s.nodes)
            culled += s.manager->isCulled(node);
        benchmark::DoNotOptimize(culled);
    }
    // Set beside the same counter of the plane loop, this shows whether both rejected equally many
    // boxes.
    state.counters["culled"] = culled;
    setBoxCounter(state);
}
BENCHMARK(BM_IsCulled)->Arg(EAC_FRUSTUM_BOX)->Arg(EAC_FRUSTUM_BOX_3)->Unit(benchmark::kMicrosecond);

// The corner of the box furthest against the plane is outside it.
inline bool outside(const core::plane3d<float>& plane, const Box& box)
{
    // Normals point out of the frustum, so the corner with the smallest signed distance decides:
    // if even that one is in front, the whole box is. For normal (1, 0, 0) and D = -10, a box from
    // X 12 to 14 gives 2 and is outside, one from 8 to 14 gives -2 and is not. A distance of
    // exactly 0 counts as inside.
    const float x = plane.Normal.X >= 0 ? box.MinEdge.X : box.MaxEdge.X;
    const float y = plane.Normal.Y >= 0 ? box.MinEdge.Y : box.MaxEdge.Y;
    const float z = plane.Normal.Z >= 0 ? box.MinEdge.Z : box.MaxEdge.Z;
    return plane.Normal.X * x + plane.Normal.Y * y + plane.Normal.Z * z + plane.D > 0;
}

void BM_IsCulled_floor_planeloop(benchmark::State& state)
{
    SCullScene& s = scene();
    const SViewFrustum& frustum = *s.camera->getViewFrustum();
    const Box& bounds = frustum.BoundingBox;
    // Copied ahead of the timing, so choosing the planes costs the loop nothing. Any argument
    // other than EAC_FRUSTUM_BOX gets the three-plane set.
    std::vector<core::plane3d<float>> planes;
    if (state.range(0) == EAC_FRUSTUM_BOX)
        planes.assign(frustum.Planes, frustum.Planes + SViewFrustum::VF_PLANE_COUNT);
    else
        planes = {frustum.Planes[SViewFrustum::VF_LEFT], frustum.Planes[SViewFrustum::VF_RIGHT],
                  frustum.Planes[SViewFrustum::VF_FAR]};
    int culled = 0;
    for (auto _ : state) {
        culled = 0;
        for (const Box& box : s.boxes) {
            // Strict comparisons, so a box that only touches the frustum's bounding box goes on to
            // the planes.
            bool out = box.MaxEdge.X < bounds.MinEdge.X || box.MinEdge.X > bounds.MaxEdge.X ||
                       box.MaxEdge.Y < bounds.MinEdge.Y || box.MinEdge.Y > bounds.MaxEdge.Y ||
                       box.MaxEdge.Z < bounds.MinEdge.Z || box.MinEdge.Z > bounds.MaxEdge.Z;
            // Stops at the first plane that rejects the box, and tests none if the bounding box
            // already did.
            for (std::size_t p = 0; !out && p < planes.size(); ++p)
                out = outside(planes[p], box);
            culled += out;
        }
        benchmark::DoNotOptimize(culled);
    }
    state.counters["culled"] = culled;
    setBoxCounter(state);
}
// Takes the same arguments as BM_IsCulled, so each mode has its own floor to be read against.
BENCHMARK(BM_IsCulled_floor_planeloop)
    ->Arg(EAC_FRUSTUM_BOX)
    ->Arg(EAC_FRUSTUM_BOX_3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
