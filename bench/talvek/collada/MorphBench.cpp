// The blend of a morphing mesh of 20,000 vertices (float positions and normals) over 4 targets,
// normalized (so all five entries weigh in), into its persistent process buffer on the null
// driver:
// - BM_Morph: CMorphingMesh::morph of the buffer;
// - BM_Morph_floor_loop: the same weighted sums as a plain loop over packed float arrays (the
//   base's values times its weight, then each target's added times its own): the limit
//   (counter ns_per_vertex).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CMorphingMesh.h"
#include "talvek/collada/CResFileManager.h"
#include "testsupport/talvek/KitDocuments.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace {

using namespace talvek;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;

constexpr unsigned kVertices = 20000;
constexpr unsigned kTargets = 4;
// The four weights add up to 0.75, so a normalized blend leaves 1 - 0.75 = 0.25 for the base and
// no entry drops out with weight zero.
const float kWeights[kTargets] = {0.1f, 0.2f, 0.3f, 0.15f};

// The same seed gives the same values every time, which lets the floor rebuild the document's
// streams instead of reading them back. Unsigned arithmetic wraps harmlessly, the remainder lies
// in 0 to 2000, and the result therefore in [-1, 1]: i = 0 with seed 1 gives 40503 % 2001 = 483,
// hence -0.517.
std::vector<float> vectors(unsigned seed)
{
    std::vector<float> out(3 * kVertices);
    for (unsigned i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>((i * 2654435761u + seed * 40503u) % 2001u) / 1000.0f - 1.0f;
    return out;
}

bdae::Geometry geometry(const std::string& id, unsigned seed)
{
    bdae::Geometry g;
    g.id = id;
    // Adding 100 keeps the normals' seeds (100 to 104) apart from the positions' seeds (0 to 4),
    // so no two streams of the document share a seed.
    const std::vector<float> positions = vectors(seed), normals = vectors(seed + 100);
    g.streams = {{L::Float, 3, {positions.begin(), positions.end()}},
                 {L::Float, 3, {normals.begin(), normals.end()}}};
    bdae::MeshBuffer buffer;
    buffer.sources[0] = 0;
    buffer.sources[5] = 1;
    buffer.firstVertex = 0;
    // The last vertex is inclusive, hence the minus one.
    buffer.lastVertex = kVertices - 1;
    // The bound keeps v + 2 inside the vertex range: the last triangle starts at 19995. Vertices
    // 19998 and 19999 are in no triangle but still lie in the buffer's range.
    for (unsigned v = 0; v + 2 < kVertices; v += 3)
        buffer.indices.insert(buffer.indices.end(), {v, v + 1, v + 2});
    g.buffers = {buffer};
    g.box = {-1, -1, -1, 1, 1, 1};
    return g;
}

struct SMorphScene {
    SMorphScene()
    {
        bdae::Document d;
        // The base has seed 0 and target g has seed g; the floor's arrays below depend on this
        // numbering.
        for (unsigned g = 0; g <= kTargets; ++g)
            d.geometries.push_back(geometry(g ? "t" + std::to_string(g) : "base", g));
        bdae::Controller morph;
        morph.id = "morph";
        morph.morph.source = "#base";
        morph.morph.method = 0;
        for (unsigned t = 0; t < kTargets; ++t) {
            // Targets are named by their place in the geometry list, where the base holds 0, so
            // target t is geometry t + 1.
            morph.morph.targets.push_back(static_cast<std::int32_t>(t + 1));
            morph.morph.weights.push_back(kWeights[t]);
        }
        d.controllers = {morph};
        collada::CResFile* file =
            testsupport::loadDocument(*device.getResFileManager(), "morph.bdae", d);
        if (!file)
            std::abort();
        const collada::CColladaDatabase database{boost::intrusive_ptr<collada::CResFile>(file)};
        video::IVideoDriver* driver = device.getVideoDriver();
        const boost::intrusive_ptr<collada::IMesh> built =
            database.constructController(driver, "morph", nullptr);
        // The type is checked first because the static_cast below does not check it.
        if (!built || built->getType() != collada::EMT_MORPHING_MESH)
            std::abort();
        // The member takes its own reference, so the mesh survives when the local pointer is
        // released at the end of the constructor.
        mesh = static_cast<collada::CMorphingMesh*>(built.get());
        mesh->init(driver, false);
        if (!mesh->isBufferPrepared(0))
            std::abort();
        for (unsigned g = 0; g <= kTargets; ++g) {
            positions.push_back(vectors(g));
            normals.push_back(vectors(g + 100));
        }
    }

    // Declared before the mesh so that it is destroyed after it; the mesh was built and
    // initialized with this device's driver.
    testsupport::CQuietNullDevice device;
    boost::intrusive_ptr<collada::CMorphingMesh> mesh;
    // The floor's inputs: the base's and each target's values, packed.
    std::vector<std::vector<float>> positions;
    std::vector<std::vector<float>> normals;
};

SMorphScene& scene()
{
    static SMorphScene made;
    return made;
}

void setVertexCounter(benchmark::State& state)
{
    // The rate would be vertices per second; inverting it gives seconds per vertex. A frame of 100
    // microseconds over 20,000 vertices shows as 5 ns.
    state.counters["ns_per_vertex"] =
        benchmark::Counter(static_cast<double>(kVertices) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Morph(benchmark::State& state)
{
    collada::CMorphingMesh& mesh = *scene().mesh;
    for (auto _ : state) {
        mesh.morph(0);
        benchmark::ClobberMemory();
    }
    setVertexCounter(state);
}
BENCHMARK(BM_Morph);

// out = w0 x values[0], then out += w x values[t] for every target.
void weightedSum(const std::vector<std::vector<float>>& values, const float* weights,
                 std::vector<float>& out)
{
    // The output's size sets the length of every pass (60,000 floats here), so each input array
    // must be at least that long, and there must be one weight for each input.
    const std::size_t count = out.size();
    const float* base = values[0].data();
    float* to = out.data();
    for (std::size_t i = 0; i < count; ++i)
        to[i] = base[i] * weights[0];
    for (std::size_t t = 1; t < values.size(); ++t) {
        const float* from = values[t].data();
        const float w = weights[t];
        for (std::size_t i = 0; i < count; ++i)
            to[i] += from[i] * w;
    }
}

void BM_Morph_floor_loop(benchmark::State& state)
{
    const SMorphScene& s = scene();
    // Entry 0 starts at 1 and gives up each target's weight in turn, ending near 0.25. The targets
    // move up one place to line up with the arrays, where the base is first.
    float weights[kTargets + 1] = {1.0f};
    for (unsigned t = 0; t < kTargets; ++t) {
        weights[t + 1] = kWeights[t];
        weights[0] -= kWeights[t];
    }
    // Allocated once, outside the timed loop, so only the sums are measured.
    std::vector<float> positions(3 * kVertices), normals(3 * kVertices);
    for (auto _ : state) {
        weightedSum(s.positions, weights, positions);
        weightedSum(s.normals, weights, normals);
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(normals.data());
        benchmark::ClobberMemory();
    }
    setVertexCounter(state);
}
BENCHMARK(BM_Morph_floor_loop);

}  // namespace
