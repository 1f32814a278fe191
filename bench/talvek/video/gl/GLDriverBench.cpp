// 10,000 draws of one triangle alternating two single-pass materials (blending on and off, one
// vertex-colour GLSL program) over static buffer objects, through the OpenGL ES 2.0 driver on a
// 1 x 1 headless GL ES 2.0 pbuffer, against the floor: the same GL calls issued directly.
// - BM_GLDriverAlternatingDraws: the calls reach Mesa, whose work is most of the time;
// - BM_GLDriverAlternatingDrawsNoOpGL: the same draws with the entry-point table pointing at
//   functions that do nothing, for the timed loop only: the driver's own cost per draw.
// The counter gl_calls_per_draw is what one draw costs in GL calls (counted outside the timed
// loop, against the same table as the timed draws).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

#include "talvek/InitSteps.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/gl/CGLSLShaderManager.h"
#include "talvek/video/gl/COpenGLES2Driver.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/GLNoOpTable.h"
#include "testsupport/talvek/VertexColourGLSL.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using talvek::video::detail::gl;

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
        driver = new COpenGLES2Driver(nullptr);
        if (!driver->genericDriverInit(core::dimension2d<int>(1, 1), true))
            return;
        shader = static_cast<CGLSLShaderManager*>(driver->getShaderManager())
                     ->createShader("colours", testsupport::VERTEX_COLOUR_VERTEX, nullptr,
                                    testsupport::VERTEX_COLOUR_FRAGMENT, nullptr);
        if (!shader)
            return;
        const CGLSLShader& program = static_cast<const CGLSLShader&>(*shader);
        pointSizeLocation = gl().glGetUniformLocation(program.getProgram(), "pointsize");
        positionLocation = GLuint(gl().glGetAttribLocation(program.getProgram(), "position"));
        colorLocation = GLuint(gl().glGetAttribLocation(program.getProgram(), "color"));
        for (int i = 0; i < 2; ++i) {
            passes[i].RenderState.setBlendEnable(i == 1);
            passes[i].Shader = shader.get();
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
    COpenGLES2Driver* driver = nullptr;
    boost::intrusive_ptr<IShader> shader;
    GLint pointSizeLocation = -1;
    GLuint positionLocation = 0;
    GLuint colorLocation = 0;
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

// What the driver sends for the pair, written out by hand: the blend switch with the material
// (both share the program, used once), then per draw the two arrays (enabled once, the buffer
// bound once) and the pass's uniform.
void directPair(SScene& s)
{
    auto& gl = detail::gl();
    for (int i = 0; i < 2; ++i) {
        if (i == 1)
            gl.glEnable(GL_BLEND);
        else
            gl.glDisable(GL_BLEND);
        gl.glVertexAttribPointer(s.positionLocation, 3, GL_FLOAT, GL_FALSE, sizeof(SVertex),
                                 nullptr);
        gl.glVertexAttribPointer(s.colorLocation, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SVertex),
                                 reinterpret_cast<const void*>(12));
        gl.glUniform1f(s.pointSizeLocation, 1.0f);
        gl.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    }
}

// kDraws draws an iteration with `pair`, after one pair through the driver on Mesa (which
// compiles a program's variant for each blend state at its first draw): the direct calls find
// the program, the buffers and the enabled arrays as the driver leaves them. With noOpGL the
// timed loop and the count reach no GL implementation.
void timeDraws(benchmark::State& state, void (*pair)(SScene&), bool noOpGL)
{
    SScene& s = scene();
    // Another benchmark of this program may have made its own context current.
    if (!s.ready || !s.context->makeCurrent()) {
        state.SkipWithError("no GL ES 2.0 context");
        return;
    }
    s.drawPair();
    detail::gl().glFinish();
    std::optional<testsupport::GLNoOpTable> noOp;
    if (noOpGL)
        noOp.emplace();
    for (auto _ : state) {
        for (int i = 0; i < kDraws / 2; ++i)
            pair(s);
        detail::gl().glFinish();
    }
    const double calls = callsPerDraw(pair);
    state.counters["gl_calls_per_draw"] = calls;
    state.SetItemsProcessed(state.iterations() * kDraws);
    // Answers of the no-op table that sent the driver down another path would time other work.
    noOp.reset();
    if (noOpGL && callsPerDraw(pair) != calls)
        state.SkipWithError("other GL calls against the no-op table than against Mesa");
}

void BM_GLDriverAlternatingDraws(benchmark::State& state)
{
    timeDraws(state, &driverPair, false);
}
BENCHMARK(BM_GLDriverAlternatingDraws)->Unit(benchmark::kMillisecond);

void BM_GLDriverAlternatingDraws_floor_direct(benchmark::State& state)
{
    timeDraws(state, &directPair, false);
}
BENCHMARK(BM_GLDriverAlternatingDraws_floor_direct)->Unit(benchmark::kMillisecond);

void BM_GLDriverAlternatingDrawsNoOpGL(benchmark::State& state)
{
    timeDraws(state, &driverPair, true);
}
BENCHMARK(BM_GLDriverAlternatingDrawsNoOpGL)->Unit(benchmark::kMicrosecond);

void BM_GLDriverAlternatingDrawsNoOpGL_floor_direct(benchmark::State& state)
{
    timeDraws(state, &directPair, true);
}
BENCHMARK(BM_GLDriverAlternatingDrawsNoOpGL_floor_direct)->Unit(benchmark::kMicrosecond);

}  // namespace
