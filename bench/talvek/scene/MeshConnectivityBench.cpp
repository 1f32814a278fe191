// Building a welded edge list for a sphere of about 20,000 vertices (the shadow mesh of a large
// character), once per volume when its silhouette is first needed:
// - BM_MeshConnectivity_CreatEdgeListWelded: creatEdgeList(true), against
//   BM_MeshConnectivity_CreatEdgeListWelded_peer_unordered_map, one std::unordered_map pass over
//   the same positions (each inserted with its vertex: the least a hashed weld must do). The
//   build welds, computes the normals and finds the edges in linear time, so it stays within a
//   small factor of that pass (counters: vertices, faces, edges).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "talvek/IDevice.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CMeshConnectivity.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/EVertexAttribute.h"
#include "talvek/video/IVideoDriver.h"

namespace {

using namespace talvek;

struct SSphere {
    SSphere()
        : device(createDevice(video::EDT_NULL, core::dimension2d<int>(800, 480), 32, false, false,
                              false, nullptr),
                 false)
    {
        // 200 segments by 100 rings: 20,099 vertices, 39,600 triangles.
        mesh = scene::createSphereMesh(1u << video::EVA_POSITION | 1u << video::EVA_NORMAL |
                                           1u << video::EVA_TEXCOORD0,
                                       device->getVideoDriver(), 10.f, 200, 100);
        buffer = mesh->getMeshBuffer(0);
        const video::SVertexStream& stream =
            *buffer->getVertexStreams()->getStream(video::EVA_POSITION);
        const auto* data = static_cast<const unsigned char*>(stream.Buffer->getData());
        const unsigned count = buffer->getVertexStreams()->getVertexCount();
        positions.resize(count);
        for (unsigned i = 0; i < count; ++i)
            std::memcpy(&positions[i], data + stream.getBytePosition(i), 12);
    }

    boost::intrusive_ptr<IDevice> device;
    boost::intrusive_ptr<scene::CMesh> mesh;
    boost::intrusive_ptr<scene::CMeshBuffer> buffer;
    std::vector<core::vector3d<float>> positions;
};

SSphere& sphere()
{
    static SSphere* s = new SSphere();
    return *s;
}

void BM_MeshConnectivity_CreatEdgeListWelded(benchmark::State& state)
{
    SSphere& s = sphere();
    scene::CMeshConnectivity connectivity(s.buffer);
    for (auto _ : state) {
        connectivity.creatEdgeList(true);
        benchmark::DoNotOptimize(connectivity.getEdges());
    }
    state.counters["vertices"] = double(s.positions.size());
    state.counters["faces"] = double(connectivity.getFaceCount());
    state.counters["edges"] = double(connectivity.getEdgeCount());
}
BENCHMARK(BM_MeshConnectivity_CreatEdgeListWelded)->Unit(benchmark::kMicrosecond);

struct SPositionKey {
    float X, Y, Z;
    bool operator==(const SPositionKey& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
};

struct SPositionHash {
    std::size_t operator()(const SPositionKey& k) const
    {
        // +0 folds -0, as equality does.
        std::uint32_t b[3];
        const float v[3] = {k.X + 0.f, k.Y + 0.f, k.Z + 0.f};
        std::memcpy(b, v, sizeof b);
        return std::hash<std::uint64_t>()((std::uint64_t(b[0]) << 32 | b[1]) ^
                                          (std::uint64_t(b[2]) * 0x9E3779B97F4A7C15ull));
    }
};

void BM_MeshConnectivity_CreatEdgeListWelded_peer_unordered_map(benchmark::State& state)
{
    SSphere& s = sphere();
    std::size_t distinct = 0;
    for (auto _ : state) {
        std::unordered_map<SPositionKey, std::uint32_t, SPositionHash> first;
        first.reserve(s.positions.size());
        for (std::uint32_t i = 0; i < s.positions.size(); ++i) {
            const core::vector3d<float>& p = s.positions[i];
            first.emplace(SPositionKey{p.X, p.Y, p.Z}, i);
        }
        distinct = first.size();
        benchmark::DoNotOptimize(distinct);
    }
    state.counters["vertices"] = double(s.positions.size());
    state.counters["distinct"] = double(distinct);
}
BENCHMARK(BM_MeshConnectivity_CreatEdgeListWelded_peer_unordered_map)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
