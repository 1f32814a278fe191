// A shadow volume rebuilt every frame: BM_ShadowVolumeSilhouette runs updateShadowVolumes of a
// z-fail silhouette node over a sphere of about 20,000 vertices whose light moves between two
// places each iteration (the vertices copied again, every face tested, the silhouette collected
// and extruded, the caps added), against BM_ShadowVolumeSilhouette_peer_packed, the same tests
// and extrusions as one plain loop over packed arrays of the same connectivity's faces and edges
// (counter vertices).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "talvek/IDevice.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CMeshConnectivity.h"
#include "talvek/scene/CShadowVolumeSceneNode.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/video/CLight.h"
#include "talvek/video/EDriverType.h"
#include "talvek/video/IVideoDriver.h"

namespace {

using namespace talvek;
using V3 = core::vector3d<float>;

// Both benchmarks use this one distance, the node through its constructor and the packed loop in
// its extrude step, so the two push vertices equally far.
constexpr float kInfinity = 100;
// The two places mirror each other in X and Z at the same height, so consecutive iterations test
// the faces against a different direction.
const V3 kLights[2] = {V3(0.5f, 10, 0.25f), V3(-0.5f, 10, -0.25f)};

struct SSphere {
    SSphere()
    {
        device = boost::intrusive_ptr<IDevice>(createDevice(video::EDT_NULL,
                                                            core::dimension2d<int>(64, 64), 32,
                                                            false, true, false, nullptr),
                                               false);
        // The packed loop numbers two slots per vertex in 16 bits, so the mesh must not exceed
        // 32,768 vertices. At about 20,000 the highest slot number is near 40,000.
        mesh = scene::createSphereMesh(1, device->getVideoDriver(), 1, 141, 141);
        buffer = mesh->getMeshBuffer(0);
        vertexCount = buffer->getVertexStreams()->getVertexCount();
    }
    boost::intrusive_ptr<IDevice> device;
    boost::intrusive_ptr<scene::CMesh> mesh;
    boost::intrusive_ptr<scene::CMeshBuffer> buffer;
    unsigned vertexCount = 0;
};

SSphere& sphere()
{
    // Built on the first call, which both benchmarks make ahead of their timed loops, then shared.
    static SSphere s;
    return s;
}

void BM_ShadowVolumeSilhouette(benchmark::State& state)
{
    SSphere& s = sphere();
    const boost::intrusive_ptr<scene::CShadowVolumeSceneNode> node(
        new scene::CShadowVolumeSceneNode(s.device->getVideoDriver(), s.mesh, -1,
                                          scene::ESVT_STATIC_SILHOUETTE_ZFAIL, kInfinity),
        false);
    boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
    node->addLight(light);
    core::CMatrix4<float> m;
    unsigned i = 0;
    for (auto _ : state) {
        m.setTranslation(kLights[i++ & 1]);
        light->setAbsoluteTransformation(m);
        node->setShadowMesh(s.mesh);
        node->updateShadowVolumes();
        benchmark::DoNotOptimize(node->getVolume(0).IndexCount);
    }
    state.counters["vertices"] = s.vertexCount;
}
BENCHMARK(BM_ShadowVolumeSilhouette)->Unit(benchmark::kMicrosecond);

// A and B are plain vertex numbers, not yet doubled into slot numbers. F1 is read only when Count
// is not 1, so a border edge needs no second face.
struct SPackedEdge {
    std::uint16_t A, B;
    std::uint32_t F0, F1;
    std::uint16_t Count;
};

void BM_ShadowVolumeSilhouette_peer_packed(benchmark::State& state)
{
    SSphere& s = sphere();
    scene::CMeshConnectivity connectivity(s.buffer);
    connectivity.creatEdgeList(true);
    const unsigned n = s.vertexCount;
    std::vector<V3> source(n);
    {
        const auto* base = static_cast<const unsigned char*>(
            s.buffer->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer->getData());
        const video::SVertexStream& p = *s.buffer->getVertexStreams()->getStream(0);
        // Positions sit Stride bytes apart among the other vertex data. Copying them out here
        // leaves the timed loop a tight array to walk.
        for (unsigned v = 0; v < n; ++v)
            std::memcpy(&source[v], base + p.Offset + v * p.Stride, sizeof(V3));
    }
    const std::uint32_t faceCount = connectivity.getFaceCount();
    std::vector<std::uint16_t> corners(3 * faceCount);
    std::vector<V3> normals(faceCount);
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        for (int k = 0; k < 3; ++k)
            corners[3 * f + k] = connectivity.getFaces()[f].Index[k];
        normals[f] = connectivity.getFaces()[f].Normal;
    }
    std::vector<SPackedEdge> edges;
    for (std::uint32_t e = 0; e < connectivity.getEdgeCount(); ++e) {
        const scene::SEdge& edge = connectivity.getEdges()[e];
        edges.push_back(
            {edge.Vertex[0], edge.Vertex[1], edge.Face[0], edge.Face[1], edge.FaceCount});
    }
    // Vertex v owns two slots: 2v holds its position and 2v + 1 the extruded one.
    std::vector<V3> slots(2 * n);
    std::vector<std::uint8_t> lit(faceCount);
    // Room for the worst case: 6 indices for a lit face's two caps, plus 6 for each of its three
    // edges, 6 + 18 = 24.
    std::vector<std::uint16_t> indices(24 * faceCount);
    // Normalised in single precision, as the node does.
    const auto extrude = [](const V3& v, const V3& light) {
        // d points from the vertex to the light, so subtracting it moves away from the light. With
        // v at the origin and the light at (0, 10, 0), the scale is 100 / 10 = 10 and the result
        // (0, -100, 0). A vertex exactly at the light has a zero d and stays put, without a
        // division by zero.
        const V3 d = light - v;
        const float lengthSq = d.getLengthSQ();
        return v - d * (lengthSq > 0 ? kInfinity / std::sqrt(lengthSq) : kInfinity);
    };
    unsigned i = 0;
    for (auto _ : state) {
        const V3 light = kLights[i++ & 1];
        // Only even slots are refreshed. Odd ones may hold last iteration's values, which does no
        // harm because each is rewritten before an index to it is stored.
        for (unsigned v = 0; v < n; ++v)
            slots[2 * v] = source[v];
        unsigned count = 0;
        for (std::uint32_t f = 0; f < faceCount; ++f) {
            // Lit here means the light is not on the side the normal points to; a light exactly in
            // the face's plane counts as lit too.
            lit[f] = normals[f].dotProduct(light - slots[2u * corners[3 * f]]) <= 0;
            if (!lit[f])
                continue;
            const unsigned a = 2u * corners[3 * f], b = 2u * corners[3 * f + 1],
                           c = 2u * corners[3 * f + 2];
            slots[a + 1] = extrude(slots[a], light);
            slots[b + 1] = extrude(slots[b], light);
            slots[c + 1] = extrude(slots[c], light);
            // The far cap swaps b and c, which reverses its winding so that it faces the opposite
            // way to the near cap.
            const std::uint16_t cap[6] = {std::uint16_t(a),     std::uint16_t(b),
                                          std::uint16_t(c),     std::uint16_t(a + 1),
                                          std::uint16_t(c + 1), std::uint16_t(b + 1)};
            for (std::uint16_t x : cap)
                indices[count++] = x;
        }
        // This pass needs the finished lit array, since an edge compares the faces on both its
        // sides.
        for (const SPackedEdge& e : edges) {
            if (e.Count == 1 ? !lit[e.F0] : lit[e.F0] == lit[e.F1])
                continue;
            // In the lit face's order.
            const std::uint32_t f = (e.Count == 1 || lit[e.F0]) ? e.F0 : e.F1;
            // The edge is taken as A to B unless the face runs it the other way. For corners 5, 7,
            // 9 and an edge with A = 7, B = 5, k = 0 matches and the ends are swapped to p = 5, q
            // = 7.
            unsigned p = e.A, q = e.B;
            for (int k = 0; k < 3; ++k)
                if (corners[3 * f + k] == e.B && corners[3 * f + (k + 1) % 3] == e.A) {
                    p = e.B;
                    q = e.A;
                }
            // Doubled only now, because the search above compares with undoubled corner numbers.
            p *= 2;
            q *= 2;
            slots[p + 1] = extrude(slots[p], light);
            slots[q + 1] = extrude(slots[q], light);
            const std::uint16_t quad[6] = {std::uint16_t(p),     std::uint16_t(p + 1),
                                           std::uint16_t(q),     std::uint16_t(q),
                                           std::uint16_t(p + 1), std::uint16_t(q + 1)};
            for (std::uint16_t x : quad)
                indices[count++] = x;
        }
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(slots.data());
    }
    state.counters["vertices"] = n;
}
BENCHMARK(BM_ShadowVolumeSilhouette_peer_packed)->Unit(benchmark::kMicrosecond);

}  // namespace
