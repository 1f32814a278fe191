// Sorting 10,000 materials of shared renderers (a quarter drawing with two passes), with the floor
// sorting their hash codes alone; building 500 renderers with the builder, with the floor
// CMaterialRenderer::allocate of the same tables.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "talvek/IDevice.h"
#include "talvek/InitSteps.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CNullShaderManager.h"
#include "talvek/video/IShader.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/talvek/CMaterialDriver.h"
#include "testsupport/talvek/CTestTexture.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using MaterialPtr = boost::intrusive_ptr<CMaterial>;
using RendererPtr = boost::intrusive_ptr<CMaterialRenderer>;

// Nothing here reads files: the device has no file system.
using CDevice = testsupport::CQuietNullDevice;

class CShader : public IShader {
public:
    CShader(std::uint16_t id, const char* name, IVideoDriver* driver) : IShader(id, name, driver)
    {
        // The table is filled before its address goes to setParameterDefs and is not touched
        // again. Growing the vector later could move the elements and leave that address dangling.
        m_defs = {
            SShaderParameterDef(core::SSharedString("uColor"), ESPT_COLOR, ESPVT_FLOAT4, 1, 0),
            SShaderParameterDef(core::SSharedString("uTexture"), ESPT_TEXTURE, ESPVT_SAMPLER2D, 1,
                                0, 0),
            SShaderParameterDef(core::SSharedString("uScale"), ESPT_CONSTANT, ESPVT_FLOAT, 1, 0),
            SShaderParameterDef(core::SSharedString("FogColor"), ESPT_FOG_COLOR, ESPVT_COLOR, 1, 0,
                                0),
        };
        setParameterDefs(0, m_defs.data(), static_cast<std::uint16_t>(m_defs.size()));
    }
    void releaseDriverSpecificResources() override {}
    // The ID doubles as the hash, so shaders with different IDs hash differently.
    std::uint32_t getHashValue() const override { return m_id; }
    std::uint32_t getShaderSize() const override { return 0; }

private:
    std::vector<SShaderParameterDef> m_defs;
};

using CTexture = testsupport::CTestTexture;

// The engine, a null driver and shaders, for the life of the program.
struct SWorld {
    // talvek::init() has to come first, because the shaders made further down build shared
    // strings, which live on the engine's heaps.
    SWorld()
    {
        talvek::init();
        device = new CDevice;
        driver = new testsupport::CMaterialDriver(device);
        for (const char* name : {"a", "b", "c"}) {
            // The next ID is asked for afresh in each round, after the previous shader was added
            // to the manager. The false keeps intrusive_ptr from adding a reference of its own to
            // the new object.
            shaders.emplace_back(
                new CShader(driver->getShaderManager()->getShaders().getNextId(), name, driver),
                false);
            driver->getShaderManager()->addShader(name, shaders.back());
        }
    }

    // One technique of one pass, then one of two passes, with automatic binding.
    std::uint16_t build(const char* name, const IShader* first, const IShader* second)
    {
        // The manager's builder is stateful: passes go to the technique opened last, and
        // techniques to the renderer opened last, so the begin and end calls must stay paired in
        // this order. "single" becomes technique 0 and "double" technique 1, the indices that
        // materials() passes to setBaseTechnique.
        CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        manager.beginMaterialRenderer(name, true);
        manager.beginTechnique("single", true);
        manager.addRenderPass(first->getID(), detail::renderpass::SRenderState());
        manager.endTechnique(true, 0);
        manager.beginTechnique("double", true);
        manager.addRenderPass(first->getID(), detail::renderpass::SRenderState());
        manager.addRenderPass(second->getID(), detail::renderpass::SRenderState());
        manager.endTechnique(true, 0);
        return manager.endMaterialRenderer();
    }

    CDevice* device;
    testsupport::CMaterialDriver* driver;
    std::vector<boost::intrusive_ptr<IShader>> shaders;
};

// Made on the first call and deliberately left allocated, so no destructor runs at program exit
// while other statics may still hold renderers or textures.
SWorld& world()
{
    static SWorld* instance = new SWorld;
    return *instance;
}

// 10,000 materials over 8 renderers, 16 textures and a few values, shuffled.
const std::vector<MaterialPtr>& materials()
{
    // The list is built once, on the first call. Both sorting benchmarks make that call ahead of
    // their timed loops, so the set-up is not measured.
    static const std::vector<MaterialPtr> list = [] {
        SWorld& w = world();
        std::vector<RendererPtr> renderers;
        for (int i = 0; i < 8; ++i) {
            char name[16];
            std::snprintf(name, sizeof(name), "sorted%d", i);
            // The shader pairs repeat every three renderers: 0, 3 and 6 use a and b, 1, 4 and 7
            // use b and c, 2 and 5 use c and a. Different renderers therefore share shaders.
            renderers.push_back(w.driver->getMaterialRendererManager()->getRenderer(
                w.build(name, w.shaders[i % 3].get(), w.shaders[(i + 1) % 3].get())));
        }
        std::vector<boost::intrusive_ptr<ITexture>> textures;
        for (int i = 0; i < 16; ++i)
            textures.emplace_back(new CTexture);
        // The fixed seed gives the same sequence of numbers in each run, so timings of different
        // runs sort the same list.
        std::mt19937 random(1);
        std::vector<MaterialPtr> result;
        for (int i = 0; i < 10000; ++i) {
            const RendererPtr& renderer = renderers[random() % renderers.size()];
            MaterialPtr material = CMaterial::allocate(renderer);
            material->setParameter(renderer->getParameterID("uTexture"), 0,
                                   textures[random() % textures.size()]);
            // The scale takes one of the values 0, 1, 2 or 3, so many materials agree in it.
            material->setParameter(renderer->getParameterID("uScale"), 0, float(random() % 4));
            // One remainder in four picks technique 1, the one with two passes.
            material->setBaseTechnique(random() % 4 == 0 ? 1 : 0);
            result.push_back(material);
        }
        return result;
    }();
    return list;
}

// In operator<'s order, each material's order key taken once.
void BM_SortMaterials(benchmark::State& state)
{
    // The key is stored beside the material so that the sort does not have to derive it again at
    // each comparison. The pointer owns nothing; the static list keeps the materials alive.
    struct SEntry {
        CMaterial::SOrderKey Key;
        const CMaterial* Material;
    };
    const std::vector<MaterialPtr>& source = materials();
    std::vector<SEntry> order;
    for (auto _ : state) {
        // clear() keeps the capacity, so after the first iteration refilling needs no allocation.
        // Taking the keys is part of the measured time.
        order.clear();
        for (const MaterialPtr& material : source)
            order.push_back({material->getOrderKey(), material.get()});
        std::sort(order.begin(), order.end(), [](const SEntry& a, const SEntry& b) {
            // std::sort needs a strict weak ordering here; each key must be passed with the
            // material it was taken from.
            return a.Material->isBefore(a.Key, *b.Material, b.Key);
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * source.size());
}
BENCHMARK(BM_SortMaterials)->Unit(benchmark::kMicrosecond);

void BM_SortMaterials_floor_hashcodes(benchmark::State& state)
{
    std::vector<std::uint32_t> hashes;
    // The hash codes are collected before timing starts, so the floor holds no cost of computing
    // them.
    for (const MaterialPtr& material : materials())
        hashes.push_back(material->getHashCode());
    std::vector<std::uint32_t> order;
    for (auto _ : state) {
        // Each iteration starts again from the unsorted copy. Without this, every iteration after
        // the first would sort a list already in order. The copy itself is timed.
        order = hashes;
        std::sort(order.begin(), order.end());
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * hashes.size());
}
BENCHMARK(BM_SortMaterials_floor_hashcodes)->Unit(benchmark::kMicrosecond);

void BM_BuildRenderers(benchmark::State& state)
{
    SWorld& w = world();
    CMaterialRendererManager& manager = *w.driver->getMaterialRendererManager();
    std::vector<std::uint16_t> ids;
    for (auto _ : state) {
        ids.clear();
        for (int i = 0; i < 500; ++i) {
            char name[16];
            std::snprintf(name, sizeof(name), "built%d", i);
            ids.push_back(w.build(name, w.shaders[0].get(), w.shaders[1].get()));
        }
        // Removal is timed too, and it has to happen in each iteration: the next one builds
        // renderers under the same 500 names, and the manager would otherwise keep filling up.
        for (std::uint16_t id : ids)
            manager.removeRenderer(id, true);
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_BuildRenderers)->Unit(benchmark::kMicrosecond);

void BM_BuildRenderers_floor_allocate(benchmark::State& state)
{
    SWorld& w = world();
    CMaterialRendererManager& manager = *w.driver->getMaterialRendererManager();
    // One renderer made by the builder supplies the tables for all the allocations below. Holding
    // it in model keeps the definitions and bindings valid, since only pointers to them are kept
    // here.
    const RendererPtr model =
        manager.getRenderer(w.build("model", w.shaders[0].get(), w.shaders[1].get()));
    detail::material_renderer_manager::STechniqueList techniques(
        model->getTechniques(), model->getTechniques() + model->getTechniqueCount());
    std::vector<const SShaderParameterDef*> definitions;
    for (std::uint16_t i = 0; i < model->getParameterCount(); ++i)
        definitions.push_back(model->getParameterDef(i));
    // The pointer of the first pass of the first technique is handed to allocate as the start of
    // the binding table, together with the model's whole binding count.
    const std::uint16_t* bindings = model->getRenderPass(0, 0).Bindings;
    // Sized in advance, so the timed loop only assigns to existing slots.
    std::vector<RendererPtr> made(500);
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i) {
            char name[16];
            std::snprintf(name, sizeof(name), "built%d", i);
            made[i] = CMaterialRenderer::allocate(w.driver, static_cast<std::uint16_t>(i), name,
                                                  techniques, model->getParameterCount(),
                                                  definitions.data(), model->getParameterDataSize(),
                                                  model->getBindingCount(), bindings);
        }
        // Dropping the references inside the timed loop counts the release as well, to match the
        // removal in BM_BuildRenderers.
        for (RendererPtr& renderer : made)
            renderer.reset();
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_BuildRenderers_floor_allocate)->Unit(benchmark::kMicrosecond);

}  // namespace
