// A frame of 10,000 small quads (4 vertices, 2 indexed triangles each, one material) on the
// recording driver, with run-time batching on (argument 1: baked into the append buffers by a
// position baker and drawn a buffer at a time) and off (argument 0: every quad reaches drawImpl).
// The counter drawImpl is the driver-side draws per frame; compare the two rows for the ratios.
#include <benchmark/benchmark.h>

#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/video/BakerMap.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CNullShader.h"
#include "talvek/video/CVertexStreams.h"
#include "testsupport/talvek/CPositionBaker.h"
#include "testsupport/talvek/CRecordingDriver.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace {

using namespace talvek;
using namespace talvek::video;

constexpr int kQuads = 10000;

// The engine, a recording driver that keeps no draw contents, one renderer over a shader whose
// baker is the position baker, one material and one quad, for the whole program.
struct SScene {
    SScene()
    {
        talvek::init();
        device = new testsupport::CQuietNullDevice;
        driver = new testsupport::CRecordingDriver(device);
        driver->recordContents = false;
        shader = boost::intrusive_ptr<IShader>(new CNullShader(0, "quad", driver), false);
        // The table takes the creation reference.
        BakerMap[shader->getHashValue()] =
            boost::intrusive_ptr<IBatchBaker>(new testsupport::CPositionBaker, false);
        CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        manager.beginMaterialRenderer("quads", true);
        manager.beginTechnique(nullptr);
        manager.addRenderPass(shader, detail::renderpass::SRenderState());
        manager.endTechnique(true, 0);
        material = CMaterial::allocate(manager.getRenderer(manager.endMaterialRenderer()));

        streams = CVertexStreams::allocate(0, 0);
        streams->getStream(EVA_POSITION)
            ->set(driver->createBuffer(EBT_VERTEX, EBU_CLIENT, 48, positions.data(), false), 0,
                  EVAVT_FLOAT, 3, 12);
        streams->setVertexCount(4);
        primitives =
            CPrimitiveStream(driver->createBuffer(EBT_INDEX, EBU_CLIENT, 12, indices.data(), false),
                             0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES);
    }

    std::vector<float> positions{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    std::vector<std::uint16_t> indices{0, 1, 2, 2, 1, 3};
    testsupport::CQuietNullDevice* device;
    testsupport::CRecordingDriver* driver;
    boost::intrusive_ptr<IShader> shader;
    boost::intrusive_ptr<CMaterial> material;
    boost::intrusive_ptr<CVertexStreams> streams;
    CPrimitiveStream primitives;
};

SScene& scene()
{
    static SScene* instance = new SScene;
    return *instance;
}

void BM_QuadFrame(benchmark::State& state)
{
    SScene& s = scene();
    testsupport::CRecordingDriver& driver = *s.driver;
    driver.setOption(EDO_BATCHING, state.range(0) != 0);
    std::size_t draws = 0;
    for (auto _ : state) {
        driver.draws.clear();
        driver.beginScene();
        driver.setMaterial(s.material);
        for (int i = 0; i < kQuads; ++i)
            driver.draw(s.streams, s.primitives);
        driver.flush();
        driver.endScene();
        draws = driver.draws.size();
        benchmark::DoNotOptimize(draws);
    }
    state.counters["drawImpl"] = double(draws);
    driver.setOption(EDO_BATCHING, false);
}
BENCHMARK(BM_QuadFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
