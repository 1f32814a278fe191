// Box queries on a floor of 100,000 triangles (a 224 x 224 grid of quads, gently rolling, as the
// game's collision floors are), the boxes a mover's sweep asks for, 10,000 per run at random
// places over the floor:
// - BM_TriangleSelector_BoxQueries_OctTree: the oct-tree selector (32 triangles a cell, as the
//   game builds floors), against BM_TriangleSelector_BoxQueries_Flat, the flat list's walk over
//   every triangle, the limit the tree must beat (counter ns_per_query; triangles, the mean
//   found).
// - BM_TriangleSelector_BuildOctTree: building the tree over the same triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/COctTreeTriangleSelector.h"
#include "talvek/scene/CTriangleSelector.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/CVertexStreams.h"

namespace {

using namespace talvek;
using Box = core::aabbox3d<float>;
using Triangle = core::triangle3d<float>;

constexpr int kCells = 224;  // 2 x 224 x 224 = 100,352 triangles
// With 224 cells the floor measures 224 x 20 = 4,480 units along X and Z.
constexpr float kCell = 20;
constexpr int kQueries = 10000;

boost::intrusive_ptr<video::IBuffer> bufferOf(const void* bytes, size_t size,
                                              video::E_BUFFER_TYPE type)
{
    // The buffer gets its own copy because the callers pass vectors local to the SFloor
    // constructor, which are gone once it returns.
    void* copy = TalvekAlloc(size, memory::EMH_DEFAULT);
    std::memcpy(copy, bytes, size);
    return boost::intrusive_ptr<video::IBuffer>(
        new (memory::EMH_DEFAULT)
            video::CNullDriver::CBuffer(type, video::EBU_CLIENT, unsigned(size), copy, true),
        false);
}

struct SFloor {
    SFloor()
    {
        // The engine is started before the first engine allocation below.
        talvek::init();
        std::vector<float> positions;
        // The bounds are inclusive because 224 cells need 225 lines of vertices each way, 50,625
        // in all. Heights stay within -40 and 40.
        for (int j = 0; j <= kCells; ++j) {
            for (int i = 0; i <= kCells; ++i) {
                positions.push_back(float(i) * kCell);
                positions.push_back(40 * std::sin(float(i) * 0.05f) * std::cos(float(j) * 0.07f));
                positions.push_back(float(j) * kCell);
            }
        }
        std::vector<std::uint32_t> indices;
        for (int j = 0; j < kCells; ++j) {
            for (int i = 0; i < kCells; ++i) {
                // A row holds 225 vertices, so the cell at i = 0, j = 1 has a = 225, b = 226 and c
                // = 450. Its two triangles share the diagonal from b to c.
                const std::uint32_t a = std::uint32_t(j * (kCells + 1) + i);
                const std::uint32_t b = a + 1;
                const std::uint32_t c = a + kCells + 1;
                indices.insert(indices.end(), {a, b, c, b, c + 1, c});
            }
        }
        auto streams =
            video::CVertexStreams::allocate(video::vertexAttributeBit(video::EVA_POSITION));
        video::SVertexStreamData data;
        data.Buffer =
            bufferOf(positions.data(), positions.size() * sizeof(float), video::EBT_VERTEX);
        data.ValueType = video::EVAVT_FLOAT;
        data.ComponentCount = 3;
        // Three packed 4-byte floats; this has to follow the three pushes per vertex above.
        data.Stride = 12;
        streams->setStream(streams->begin(), data);
        streams->setVertexCount(unsigned(positions.size() / 3));
        // The 4 bytes per index and EIT_32BIT both follow from the uint32_t elements and must
        // change together. The counts are 301,056 indices over 50,625 vertices.
        const video::CPrimitiveStream primitives(
            bufferOf(indices.data(), indices.size() * 4, video::EBT_INDEX), 0,
            unsigned(indices.size()), 0, unsigned(positions.size() / 3), video::EIT_32BIT,
            video::EPT_TRIANGLES);
        mesh = new (memory::EMH_DEFAULT) scene::CMesh();
        mesh->addMeshBuffer(
            boost::intrusive_ptr<scene::CMeshBuffer>(
                new (memory::EMH_DEFAULT) scene::CMeshBuffer(streams, primitives), false),
            nullptr, nullptr);
        // Both selectors are made from the same mesh, so their answers and times can be compared.
        flat = new (memory::EMH_DEFAULT) scene::CTriangleSelector(mesh, nullptr);
        tree = new (memory::EMH_DEFAULT) scene::COctTreeTriangleSelector(mesh.get(), nullptr, 32);

        // A mover's sweep box: about a body wide, a step long, anywhere over the floor.
        std::mt19937 random(8120);
        // The generator's seed is fixed, so the boxes come out the same on each run of the program
        // and results can be compared between runs.
        std::uniform_real_distribution<float> place(0, kCells * kCell);
        // These are half sizes, so a box is 40 to 240 units long on each axis. Its centre lies at
        // height 0, in the middle of the floor's roll.
        std::uniform_real_distribution<float> size(20, 120);
        for (int q = 0; q < kQueries; ++q) {
            const core::vector3d<float> centre(place(random), 0, place(random));
            const core::vector3d<float> half(size(random), size(random), size(random));
            boxes.push_back(Box(centre - half, centre + half));
        }
        // Large enough for a query that returns the whole floor, so no result is cut short and
        // nothing is allocated while timing.
        out.resize(size_t(flat->getTriangleCount()));
    }

    boost::intrusive_ptr<scene::CMesh> mesh;
    scene::CTriangleSelector* flat;
    scene::COctTreeTriangleSelector* tree;
    std::vector<Box> boxes;
    std::vector<Triangle> out;
};

SFloor& floorScene()
{
    // Held by a plain pointer that is not deleted, so the scene outlives every benchmark and is
    // not torn down at exit.
    static SFloor* scene = new SFloor();
    return *scene;
}

// Both query benchmarks come through here with the same boxes and the same output array; only the
// selector differs.
void runQueries(benchmark::State& state, const scene::ITriangleSelector& selector)
{
    SFloor& scene = floorScene();
    long found = 0;
    for (auto _ : state) {
        for (const Box& box : scene.boxes) {
            int count = 0;
            // Each query writes from the start of the same array; only the counts are kept.
            selector.getTriangles(scene.out.data(), int(scene.out.size()), count, box);
            found += count;
        }
        benchmark::DoNotOptimize(found);
    }
    const double queries = double(state.iterations()) * kQueries;
    // The rate divides the queries by the elapsed time and the inversion turns that over into
    // seconds per query. For example, 100,000 queries in 0.5 s give 0.000005.
    state.counters["ns_per_query"] =
        benchmark::Counter(queries, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["triangles"] = double(found) / queries;
}

void BM_TriangleSelector_BoxQueries_OctTree(benchmark::State& state)
{
    runQueries(state, *floorScene().tree);
}
BENCHMARK(BM_TriangleSelector_BoxQueries_OctTree)->Unit(benchmark::kMillisecond);

void BM_TriangleSelector_BoxQueries_Flat(benchmark::State& state)
{
    runQueries(state, *floorScene().flat);
}
BENCHMARK(BM_TriangleSelector_BoxQueries_Flat)->Unit(benchmark::kMillisecond);

void BM_TriangleSelector_BuildOctTree(benchmark::State& state)
{
    SFloor& scene = floorScene();
    for (auto _ : state) {
        auto* tree = new (memory::EMH_DEFAULT)
            scene::COctTreeTriangleSelector(scene.mesh.get(), nullptr, 32);
        benchmark::DoNotOptimize(tree->getNodeCount());
        // Dropping the creation reference is inside the loop, so releasing the tree is timed along
        // with building it.
        tree->drop();
    }
}
BENCHMARK(BM_TriangleSelector_BuildOctTree)->Unit(benchmark::kMillisecond);

}  // namespace
