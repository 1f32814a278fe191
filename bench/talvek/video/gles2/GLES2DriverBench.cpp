// The OpenGL ES 2.0 driver (made by the device for driver type 1 on a 64 x 64 headless GL ES 2.0
// pbuffer) against the same GL calls issued directly:
// - BM_UniformUploadPerDraw: 1,000 draws of one triangle with a GLSL material whose vertex
//   shader reads WorldViewProjection and an array of 8 light structs bound to the driver's
//   dynamic lights, the world matrix changing every draw; against
//   BM_UniformUploadPerDraw_floor_glUniform, the uniform calls and the draw written by hand with
//   the same values (the product computed the same way). The counter gl_calls_per_draw is what
//   one draw costs in GL calls (counted outside the timed loop).
// - BM_UniformUploadPerDrawNoOpGL and its floor glUniform: the same draws with the entry-point
//   table pointing at functions that do nothing, for the timed loop and the count: the driver's
//   own cost per draw, without Mesa's.
// - BM_CreateTexture1024Mips: createTexture of a 1024 x 1024 RGBA image with mip-maps, the
//   texture dropped again; against BM_CreateTexture1024Mips_floor_rawGL: glTexImage2D,
//   glGenerateMipmap and glDeleteTextures on a new texture name.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>

#include "talvek/IDevice.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/detail/renderpass/SRenderState.h"
#include "talvek/video/gl/CGLSLShader.h"
#include "talvek/video/gl/CGLSLShaderManager.h"
#include "talvek/video/gl/COpenGLES2Driver.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "talvek/video/gl/detail/GLHeaders.h"
#include "talvek/video/image/CImage.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/GLNoOpTable.h"

namespace {

using namespace talvek;
using namespace talvek::video;

constexpr int kSize = 64;
constexpr int kDraws = 1000;
constexpr int kLights = 8;
constexpr int kWorlds = 16;
constexpr int kTextureSize = 1024;

constexpr const char* kLitVertex =
    "attribute vec4 position;\n"
    "uniform mat4 WorldViewProjection;\n"
    "struct Light { vec4 position; vec4 diffuseColor; vec3 attenuation; };\n"
    "uniform Light light[8];\n"
    "varying vec4 color;\n"
    "void main() {\n"
    "    gl_Position = WorldViewProjection * position;\n"
    "    color = vec4(0.0);\n"
    "    for (int i = 0; i < 8; ++i) {\n"
    "        float d = length(light[i].position.xyz - position.xyz);\n"
    "        vec3 a = light[i].attenuation;\n"
    "        color += light[i].diffuseColor / (a.x + d * (a.y + d * a.z));\n"
    "    }\n"
    "}\n";
constexpr const char* kColourFragment = "precision mediump float;\n"
                                        "varying vec4 color;\n"
                                        "void main() { gl_FragColor = color; }\n";

// A uniform's location and the value the driver sends it (the attenuation uses three floats).
struct SUniform {
    GLint Location;
    float Value[4];
};

// The light struct's fields: position, diffuse colour, attenuation.
struct SLightUniforms {
    SUniform Position, Diffuse, Attenuation;
};

// The engine's device and driver over a small context, the lit material, eight dynamic lights,
// one triangle in static buffer objects and a 1024 x 1024 RGBA image, for the whole program.
struct SScene {
    SScene()
    {
        testsupport::GlesContextOptions options;
        options.width = options.height = kSize;
        context = new testsupport::GlesContext(options);
        if (context->status() != testsupport::GlesContext::Status::Ready)
            return;
        device = createDevice(E_DRIVER_TYPE(1), core::dimension2d<int>(kSize, kSize), 32, false,
                              false, false, nullptr);
        if (!device || !device->getVideoDriver() ||
            device->getVideoDriver()->getDriverType() != E_DRIVER_TYPE(8))
            return;
        driver = static_cast<COpenGLES2Driver*>(device->getVideoDriver());
        if (!makeMaterial() || !addLights())
            return;
        makeTriangle();
        for (int i = 0; i < kWorlds; ++i)
            worlds[i].setTranslation(core::vector3d<float>(0.01f * float(i), 0, 0));
        view.setTranslation(core::vector3d<float>(0, 0, 2));
        projection[0] = 0.5f;
        driver->setTransform(ETS_VIEW, view);
        driver->setTransform(ETS_PROJECTION, projection);
        image = new CImage(ECF_R8G8B8A8, core::dimension2d<int>(kTextureSize, kTextureSize));
        image->fill(SColor(255, 40, 90, 200));
        ready = true;
    }

    bool makeMaterial()
    {
        auto& shaders = static_cast<CGLSLShaderManager&>(*driver->getShaderManager());
        shader = shaders.createShader("lit", kLitVertex, nullptr, kColourFragment, nullptr);
        if (!shader)
            return false;
        CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
        renderers.beginMaterialRenderer("lit", true);
        renderers.beginTechnique(nullptr);
        renderers.addRenderPass(shader, detail::renderpass::SRenderState());
        // Light uniforms the material has no parameter for go to the dynamic lights.
        renderers.endTechnique(true, 0);
        material =
            CMaterial::allocate(renderers.getRenderer(renderers.endMaterialRenderer()), "lit");
        return material != nullptr;
    }

    bool addLights()
    {
        const GLuint program = static_cast<CGLSLShader&>(*shader).getProgram();
        for (int i = 0; i < kLights; ++i) {
            const boost::intrusive_ptr<CLight> light = CLight::allocate();
            if (!light)
                return false;
            core::CMatrix4<float> placed;
            placed.setTranslation(core::vector3d<float>(float(i), 1, -2));
            light->setAbsoluteTransformation(placed);
            light->DiffuseColor = SColorf(0.1f * float(i), 0.2f, 0.3f, 1.0f);
            light->Attenuation = core::vector3d<float>(1.0f, 0.1f * float(i), 0.01f);
            driver->addDynamicLight(light);
            const auto location = [&](const char* field) {
                const std::string name = "light[" + std::to_string(i) + "]." + field;
                return detail::gl().glGetUniformLocation(program, name.c_str());
            };
            const SColorf& c = light->DiffuseColor;
            const core::vector3d<float>& a = light->Attenuation;
            lightUniforms[i] = {{location("position"), {placed[12], placed[13], placed[14], 1.0f}},
                                {location("diffuseColor"), {c.r, c.g, c.b, c.a}},
                                {location("attenuation"), {a.X, a.Y, a.Z, 0.0f}}};
        }
        mvpLocation = detail::gl().glGetUniformLocation(program, "WorldViewProjection");
        positionLocation = detail::gl().glGetAttribLocation(program, "position");
        return driver->getDynamicLightCount() == kLights && mvpLocation >= 0;
    }

    void makeTriangle()
    {
        static float corners[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
        static std::uint16_t indices[3] = {0, 1, 2};
        vertices = driver->createBuffer(EBT_VERTEX, EBU_STATIC, sizeof corners, corners, false);
        indexBuffer = driver->createBuffer(EBT_INDEX, EBU_STATIC, sizeof indices, indices, false);
        streams = CVertexStreams::allocate(0, 0);
        streams->getStream(EVA_POSITION)->set(vertices, 0, EVAVT_FLOAT, 3, 12);
        streams->setVertexCount(3);
        primitives = CPrimitiveStream(indexBuffer, 0, 3, 0, 3, EIT_16BIT, EPT_TRIANGLES);
    }

    testsupport::GlesContext* context = nullptr;
    IDevice* device = nullptr;
    COpenGLES2Driver* driver = nullptr;
    boost::intrusive_ptr<IShader> shader;
    boost::intrusive_ptr<CMaterial> material;
    SLightUniforms lightUniforms[kLights];
    GLint mvpLocation = -1;
    GLint positionLocation = -1;
    boost::intrusive_ptr<IBuffer> vertices;
    boost::intrusive_ptr<IBuffer> indexBuffer;
    boost::intrusive_ptr<CVertexStreams> streams;
    CPrimitiveStream primitives;
    core::CMatrix4<float> worlds[kWorlds];
    core::CMatrix4<float> view;
    core::CMatrix4<float> projection;
    boost::intrusive_ptr<CImage> image;
    bool ready = false;
};

// Made once and kept: the context outlives every benchmark.
SScene& scene()
{
    static SScene* made = new SScene;
    return *made;
}

void driverDraw(SScene& s, int i)
{
    s.driver->setTransform(ETS_WORLD, s.worlds[i % kWorlds]);
    s.driver->draw(s.streams, s.primitives);
}

// What the driver sends for a draw, written out by hand.
void directDraw(SScene& s, int i)
{
    auto& gl = detail::gl();
    const core::CMatrix4<float> mvp = s.projection * s.view * s.worlds[i % kWorlds];
    gl.glUniformMatrix4fv(s.mvpLocation, 1, GL_FALSE, mvp.pointer());
    for (const SLightUniforms& u : s.lightUniforms) {
        gl.glUniform4fv(u.Position.Location, 1, u.Position.Value);
        gl.glUniform4fv(u.Diffuse.Location, 1, u.Diffuse.Value);
        gl.glUniform3fv(u.Attenuation.Location, 1, u.Attenuation.Value);
    }
    gl.glVertexAttribPointer(GLuint(s.positionLocation), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    gl.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
}

double callsPerDraw(void (*draw)(SScene&, int))
{
    testsupport::GLCallCounter counter;
    draw(scene(), 0);
    counter.reset();
    draw(scene(), 1);
    return double(counter.total());
}

bool hasDriver(benchmark::State& state)
{
    if (!scene().ready)
        state.SkipWithError("no GL ES 2.0 driver");
    return scene().ready;
}

// kDraws draws an iteration with `draw`, after one through the driver: the floor finds the
// program, buffers and arrays set up as the driver leaves them. With noOpGL the timed loop and the
// count reach no GL implementation.
void timeDraws(benchmark::State& state, void (*draw)(SScene&, int), bool noOpGL)
{
    if (!hasDriver(state))
        return;
    SScene& s = scene();
    s.driver->setMaterial(s.material, nullptr);
    driverDraw(s, 0);
    std::optional<testsupport::GLNoOpTable> noOp;
    if (noOpGL)
        noOp.emplace();
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i)
            draw(s, i);
        detail::gl().glFinish();
    }
    const double calls = callsPerDraw(draw);
    state.counters["gl_calls_per_draw"] = calls;
    state.SetItemsProcessed(state.iterations() * kDraws);
    // Answers of the no-op table that sent the driver down another path would time other work.
    noOp.reset();
    if (noOpGL && callsPerDraw(draw) != calls)
        state.SkipWithError("other GL calls against the no-op table than against Mesa");
}

void BM_UniformUploadPerDraw(benchmark::State& state)
{
    timeDraws(state, &driverDraw, false);
}
BENCHMARK(BM_UniformUploadPerDraw)->Unit(benchmark::kMillisecond);

void BM_UniformUploadPerDraw_floor_glUniform(benchmark::State& state)
{
    timeDraws(state, &directDraw, false);
}
BENCHMARK(BM_UniformUploadPerDraw_floor_glUniform)->Unit(benchmark::kMillisecond);

void BM_UniformUploadPerDrawNoOpGL(benchmark::State& state)
{
    timeDraws(state, &driverDraw, true);
}
BENCHMARK(BM_UniformUploadPerDrawNoOpGL)->Unit(benchmark::kMicrosecond);

void BM_UniformUploadPerDrawNoOpGL_floor_glUniform(benchmark::State& state)
{
    timeDraws(state, &directDraw, true);
}
BENCHMARK(BM_UniformUploadPerDrawNoOpGL_floor_glUniform)->Unit(benchmark::kMicrosecond);

void BM_CreateTexture1024Mips(benchmark::State& state)
{
    if (!hasDriver(state))
        return;
    SScene& s = scene();
    s.driver->setOption(EDO_MIPMAPS, true);
    for (auto _ : state) {
        boost::intrusive_ptr<ITexture> texture = s.driver->createTexture(s.image, "big", true);
        benchmark::DoNotOptimize(texture.get());
        detail::gl().glFinish();
    }
    state.SetBytesProcessed(state.iterations() * kTextureSize * kTextureSize * 4);
}
BENCHMARK(BM_CreateTexture1024Mips)->Unit(benchmark::kMillisecond);

void BM_CreateTexture1024Mips_floor_rawGL(benchmark::State& state)
{
    if (!hasDriver(state))
        return;
    SScene& s = scene();
    auto& gl = detail::gl();
    for (auto _ : state) {
        GLuint name = 0;
        gl.glGenTextures(1, &name);
        gl.glBindTexture(GL_TEXTURE_2D, name);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSize, kTextureSize, 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, s.image->getData());
        gl.glGenerateMipmap(GL_TEXTURE_2D);
        gl.glFinish();
        gl.glDeleteTextures(1, &name);
    }
    state.SetBytesProcessed(state.iterations() * kTextureSize * kTextureSize * 4);
}
BENCHMARK(BM_CreateTexture1024Mips_floor_rawGL)->Unit(benchmark::kMillisecond);

}  // namespace
