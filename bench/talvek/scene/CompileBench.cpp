// Static batching: compiling 2,000 mesh nodes of 100 triangles each (a 10 x 5 quad grid of 66
// vertices), in 3 materials of 3 renderers, into a new batch node through the scene manager of a
// null device, the batches baked by the position baker (float positions in world space). Mesh
// nodes register for a compile without a material, so the solid list keeps them in node order:
// the nodes of a material are made one after another, as a map's would be grouped.
// BM_Compile is the whole compile (registration, the batch driver's appends, the batches' buffers
// and materials, the node's setup); BM_Compile_floor_transformcopy is the least of that work: one
// plain loop copying every node's positions through its world matrix and its indices rebased
// into one output, in node order. Counters: batches made, vertices copied.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "talvek/IDevice.h"
#include "talvek/scene/CBatchMesh.h"
#include "talvek/scene/CBatchSceneNode.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CMeshSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/BakerMap.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CNullShaderManager.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/detail/renderpass/SRenderState.h"
#include "testsupport/talvek/CRendererBaker.h"
#include "testsupport/talvek/OnePassRenderer.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using V3 = core::vector3d<float>;

constexpr int kNodes = 2000;
constexpr int kMaterials = 3;
constexpr unsigned kColumns = 10, kRows = 5;
constexpr unsigned kVertices = (kColumns + 1) * (kRows + 1);
constexpr unsigned kIndices = kColumns * kRows * 6;

struct SCompileScene {
    SCompileScene()
        : device(createDevice(video::EDT_NULL, core::dimension2d<int>(800, 480), 32, false, false,
                              false, nullptr),
                 false)
    {
        video::IVideoDriver& driver = *device->getVideoDriver();
        manager = device->getSceneManager();
        auto& shaders = *static_cast<video::CNullShaderManager*>(driver.getShaderManager());
        video::CMaterialRendererManager& renderers = *driver.getMaterialRendererManager();
        const char* names[kMaterials] = {"stone", "wood", "moss"};
        const boost::intrusive_ptr<CMeshBuffer> grid = gridBuffer(driver);
        boost::intrusive_ptr<IMesh> meshes[kMaterials];
        for (int m = 0; m < kMaterials; ++m) {
            const boost::intrusive_ptr<video::IShader> shader = shaders.createShader(names[m]);
            BakerMap[shader->getHashValue()] = baker;
            const auto material = video::CMaterial::allocate(
                renderers.getRenderer(testsupport::addOnePassRenderer(renderers, names[m], shader)),
                names[m]);
            const boost::intrusive_ptr<CMesh> mesh(new CMesh);
            mesh->addMeshBuffer(grid, material, nullptr);
            mesh->recalculateBoundingBox();
            meshes[m] = mesh;
        }
        for (int i = 0; i < kNodes; ++i) {
            auto* node = new CMeshSceneNode(
                meshes[i * kMaterials / kNodes], -1,
                V3(static_cast<float>(i % 50) * 12, 0, static_cast<float>(i / 50) * 7),
                core::quaternion(), V3(1, 1, 1));
            manager->getRootSceneNode()->addChild(node);
            node->drop();
            node->updateAbsolutePosition(false);
            worlds.push_back(node->getAbsoluteTransformation());
        }
    }

    boost::intrusive_ptr<CMeshBuffer> gridBuffer(video::IVideoDriver& driver)
    {
        for (unsigned r = 0; r <= kRows; ++r)
            for (unsigned c = 0; c <= kColumns; ++c)
                positions.insert(positions.end(), {float(c), float(r), 0.0f});
        for (unsigned r = 0; r < kRows; ++r) {
            for (unsigned c = 0; c < kColumns; ++c) {
                const auto v = static_cast<std::uint16_t>(r * (kColumns + 1) + c);
                const auto up = static_cast<std::uint16_t>(v + kColumns + 1);
                indices.insert(indices.end(), {v, std::uint16_t(v + 1), up, up,
                                               std::uint16_t(v + 1), std::uint16_t(up + 1)});
            }
        }
        auto streams = video::CVertexStreams::allocate(0, 0);
        streams->getStream(video::EVA_POSITION)
            ->set(driver.createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, kVertices * 12,
                                      positions.data(), false),
                  0, video::EVAVT_FLOAT, 3, 12);
        streams->setVertexCount(kVertices);
        return boost::intrusive_ptr<CMeshBuffer>(
            new CMeshBuffer(streams,
                            video::CPrimitiveStream(
                                driver.createBuffer(video::EBT_INDEX, video::EBU_CLIENT,
                                                    kIndices * 2, indices.data(), false),
                                0, kIndices, 0, kVertices, video::EIT_16BIT, video::EPT_TRIANGLES)),
            false);
    }

    boost::intrusive_ptr<IDevice> device;
    CSceneManager* manager = nullptr;
    const boost::intrusive_ptr<testsupport::CRendererBaker> baker{new testsupport::CRendererBaker,
                                                                  false};
    // The grid shared by the three meshes; its buffers point into these.
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
    std::vector<core::CMatrix4<float>> worlds;
};

SCompileScene& scene()
{
    static SCompileScene* instance = new SCompileScene;
    return *instance;
}

void BM_Compile(benchmark::State& state)
{
    SCompileScene& s = scene();
    unsigned batches = 0;
    for (auto _ : state) {
        const boost::intrusive_ptr<CBatchSceneNode> batch(
            s.manager->compile(s.manager->getRootSceneNode(), nullptr, false, nullptr, V3(0, 0, 0)),
            false);
        batches = batch->getBatchMesh()->getBatchCount();
        benchmark::DoNotOptimize(batch.get());
    }
    state.counters["batches"] = batches;
    state.counters["vertices"] = double(kNodes) * kVertices;
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond);

void BM_Compile_floor_transformcopy(benchmark::State& state)
{
    SCompileScene& s = scene();
    std::vector<float> vertices(std::size_t(kNodes) * kVertices * 3);
    std::vector<std::uint16_t> indices(std::size_t(kNodes) * kIndices);
    for (auto _ : state) {
        float* out = vertices.data();
        std::uint16_t* outIndices = indices.data();
        unsigned base = 0;
        for (int n = 0; n < kNodes; ++n) {
            const float* m = s.worlds[n].pointer();
            const float* in = s.positions.data();
            for (unsigned v = 0; v < kVertices; ++v, in += 3, out += 3) {
                out[0] = m[0] * in[0] + m[4] * in[1] + m[8] * in[2] + m[12];
                out[1] = m[1] * in[0] + m[5] * in[1] + m[9] * in[2] + m[13];
                out[2] = m[2] * in[0] + m[6] * in[1] + m[10] * in[2] + m[14];
            }
            // A new batch where 16-bit indices end, as the batches do.
            if (base + kVertices > 0xFFFF)
                base = 0;
            for (unsigned i = 0; i < kIndices; ++i)
                *outIndices++ = static_cast<std::uint16_t>(s.indices[i] + base);
            base += kVertices;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = double(kNodes) * kVertices;
}
BENCHMARK(BM_Compile_floor_transformcopy)->Unit(benchmark::kMillisecond);

}  // namespace
