// 10,000 draws of one triangle alternating two single-pass materials (blending on and off) over
// static buffer objects, through the common GL driver on a 1 x 1 headless GL ES 2.0 pbuffer,
// against the same GL calls issued directly. The counter gl_calls_per_draw is what one draw
// costs in GL calls (counted outside the timed loop).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "talvek/InitSteps.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/gl/TestGLDriver.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/GLCallCounter.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using gldrivertest::CTestGLDriver;

constexpr int kDraws = 10000;

struct SVertex {
    float X, Y, Z;
    SColor Color;
};

// The engine, a 1 x 1 context, the driver, two renderers of one pass each and their materials,
// one triangle in static buffer objects, for the whole program.
struct SScene {
    SScene()
    {
        talvek::init();
        testsupport::GlesContextOptions options;
        options.width = options.height = 1;
        context = new testsupport::GlesContext(options);
        if (context->status() != testsupport::GlesContext::Status::Ready ||
            !detail::loadGLEntryPoints())
            return;
        driver = new CTestGLDriver;
        if (!driver->genericDriverInit(core::dimension2d<int>(1, 1), true))
            return;
        for (int i = 0; i < 2; ++i) {
            passes[i].RenderState.setBlendEnable(i == 1);
            detail::material_renderer_manager::STechniqueList techniques;
            techniques.push_back(STechnique{core::SSharedString("one"), 1, &passes[i]});
            renderers[i] =
                CMaterialRenderer::allocate(driver, std::uint16_t(i), i ? "blended" : "opaque",
                                            techniques, 0, nullptr, 0, 0, nullptr);
            materials[i] = CMaterial::allocate(renderers[i]);
        }
        vertices = driver->createBuffer(EBT_VERTEX, EBU_STATIC, sizeof triangle, triangle, false);
        indexBuffer = driver->createBuffer(EBT_INDEX, EBU_STATIC, sizeof indices, indices, false);
        streams = CVertexStreams::allocate(0, 1u << EVA_COLOR0);
        streams->getStream(EVA_POSITION)->set(vertices, 0, EVAVT_FLOAT, 3, sizeof(SVertex));
        streams->getStream(EVA_COLOR0)->set(vertices, 12, EVAVT_UBYTE, 4, sizeof(SVertex));
        streams->setVertexCount(3);
        primitives = CPrimitiveStream(indexBuffer, 0, 3, 0, 3, EIT_16BIT, EPT_TRIANGLES);
        ready = true;
    }

    void drawPair()
    {
        for (int i = 0; i < 2; ++i) {
            driver->setMaterial(materials[i], 0, nullptr);
            driver->draw(streams, primitives);
        }
    }

    testsupport::GlesContext* context = nullptr;
    CTestGLDriver* driver = nullptr;
    SRenderPass passes[2];
    boost::intrusive_ptr<CMaterialRenderer> renderers[2];
    boost::intrusive_ptr<CMaterial> materials[2];
    SVertex triangle[3] = {{-1, -1, 0, SColor(255, 255, 255, 255)},
                           {1, -1, 0, SColor(255, 255, 255, 255)},
                           {0, 1, 0, SColor(255, 255, 255, 255)}};
    std::uint16_t indices[3] = {0, 1, 2};
    boost::intrusive_ptr<IBuffer> vertices;
    boost::intrusive_ptr<IBuffer> indexBuffer;
    boost::intrusive_ptr<CVertexStreams> streams;
    CPrimitiveStream primitives;
    bool ready = false;
};

// Made once and kept: the context outlives every benchmark.
SScene& scene()
{
    static SScene* made = new SScene;
    return *made;
}

double callsPerDraw(void (*drawPair)(SScene&))
{
    testsupport::GLCallCounter counter;
    drawPair(scene());
    counter.reset();
    drawPair(scene());
    return double(counter.total()) / 2.0;
}

void driverPair(SScene& s)
{
    s.drawPair();
}

void BM_GLDriverAlternatingDraws(benchmark::State& state)
{
    SScene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL ES 2.0 context");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kDraws / 2; ++i)
            s.drawPair();
        detail::gl().glFinish();
        // The test layer records every pass it set up.
        s.driver->passesSetUp.clear();
    }
    state.counters["gl_calls_per_draw"] = callsPerDraw(&driverPair);
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_GLDriverAlternatingDraws)->Unit(benchmark::kMillisecond);

// What the driver sends for the pair, written out by hand.
void directPair(SScene& s)
{
    auto& gl = detail::gl();
    for (int i = 0; i < 2; ++i) {
        if (i == 1)
            gl.glEnable(GL_BLEND);
        else
            gl.glDisable(GL_BLEND);
        gl.glUseProgram(s.driver->program());
        gl.glEnableVertexAttribArray(CTestGLDriver::POSITION);
        gl.glVertexAttribPointer(CTestGLDriver::POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(SVertex),
                                 nullptr);
        gl.glEnableVertexAttribArray(CTestGLDriver::COLOR);
        gl.glVertexAttribPointer(CTestGLDriver::COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE,
                                 sizeof(SVertex), reinterpret_cast<const void*>(12));
        gl.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
        gl.glDisableVertexAttribArray(CTestGLDriver::POSITION);
        gl.glDisableVertexAttribArray(CTestGLDriver::COLOR);
    }
}

void BM_GLDriverAlternatingDraws_peer_direct(benchmark::State& state)
{
    SScene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL ES 2.0 context");
        return;
    }
    // The buffers are bound as the driver left them.
    s.drawPair();
    for (auto _ : state) {
        for (int i = 0; i < kDraws / 2; ++i)
            directPair(s);
        detail::gl().glFinish();
    }
    state.counters["gl_calls_per_draw"] = callsPerDraw(&directPair);
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_GLDriverAlternatingDraws_peer_direct)->Unit(benchmark::kMillisecond);

}  // namespace
