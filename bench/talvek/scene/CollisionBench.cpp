// getCollisionResultPosition for 200 movers on a floor of 50,000 triangles (a 4000 x 4000 grid of
// 125 x 200 quads at y = 0) with gravity: BM_CollisionOctTree asks the floor's oct-tree selector
// (32 triangles a cell, as the game builds floors), against BM_CollisionOctTree_floor_flatlist,
// the same movers over the flat selector of the same mesh, whose box queries walk the whole list
// (counter ns_per_mover).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "talvek/scene/COctTreeTriangleSelector.h"
#include "talvek/scene/CSceneCollisionManager.h"
#include "talvek/scene/CTriangleSelector.h"
#include "testsupport/talvek/scene/CollisionMeshBuilder.h"

namespace {

using namespace talvek;
using V3 = core::vector3d<float>;

constexpr int kColumns = 125;
constexpr int kRows = 200;
constexpr int kMovers = 200;
constexpr float kSize = 4000;

struct SMover {
    V3 centre;
    V3 move;
};

struct SFloorScene {
    SFloorScene()
    {
        std::vector<V3> positions;
        for (int r = 0; r <= kRows; ++r)
            for (int c = 0; c <= kColumns; ++c)
                positions.emplace_back(-kSize / 2 + kSize * float(c) / kColumns, 0.0f,
                                       -kSize / 2 + kSize * float(r) / kRows);
        std::vector<std::uint16_t> indices;
        auto at = [](int r, int c) { return static_cast<std::uint16_t>(r * (kColumns + 1) + c); };
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                // (B - A) x (C - A) up: the side an ellipsoid stands on.
                indices.insert(indices.end(), {at(r, c), at(r + 1, c), at(r, c + 1)});
                indices.insert(indices.end(), {at(r + 1, c + 1), at(r, c + 1), at(r + 1, c)});
            }
        const auto mesh = testsupport::scene::collisionMesh(positions, indices);
        octTree = new scene::COctTreeTriangleSelector(mesh.get(), nullptr, 32);
        flat = new scene::CTriangleSelector(mesh, nullptr);
        if (octTree->getTriangleCount() != 2 * kColumns * kRows)
            std::abort();
        collision = new scene::CSceneCollisionManager(nullptr, nullptr);
        std::mt19937 random(40121);
        std::uniform_real_distribution<float> spread(-kSize / 2 + 50, kSize / 2 - 50);
        std::uniform_real_distribution<float> step(-8, 8);
        for (int i = 0; i < kMovers; ++i)
            movers.push_back(
                {V3(spread(random), 25, spread(random)), V3(step(random), 0, step(random))});
    }

    void run(benchmark::State& state, scene::ITriangleSelector* selector)
    {
        for (auto _ : state) {
            for (const SMover& mover : movers) {
                core::triangle3d<float> triangle;
                bool falling = false;
                V3 result = collision->getCollisionResultPosition(
                    selector, mover.centre, V3(10, 20, 10), mover.move, triangle, falling, 0,
                    V3(0, -50, 0));
                benchmark::DoNotOptimize(result);
                if (falling)
                    std::abort();
            }
        }
        state.counters["ns_per_mover"] =
            benchmark::Counter(double(kMovers) * double(state.iterations()),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    scene::COctTreeTriangleSelector* octTree = nullptr;
    scene::CTriangleSelector* flat = nullptr;
    scene::CSceneCollisionManager* collision = nullptr;
    std::vector<SMover> movers;
};

SFloorScene& scene()
{
    // Built once, kept for the process: the benchmark library runs each case several times.
    static SFloorScene* s = new SFloorScene;
    return *s;
}

void BM_CollisionOctTree(benchmark::State& state)
{
    scene().run(state, scene().octTree);
}
BENCHMARK(BM_CollisionOctTree)->Unit(benchmark::kMicrosecond);

void BM_CollisionOctTree_floor_flatlist(benchmark::State& state)
{
    scene().run(state, scene().flat);
}
BENCHMARK(BM_CollisionOctTree_floor_flatlist)->Unit(benchmark::kMicrosecond);

}  // namespace
