// What the OpenGL ES 2.0 driver tests share: the real driver on a headless GL ES 2.0 context,
// GLSL materials of one pass over it and a full-screen quad to draw them with.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../gl/GLDriverTestSupport.h"
#include "talvek/video/CGLSLShaderManager.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/COpenGLES2Driver.h"
#include "talvek/video/GLDriverFactories.h"

namespace gles2test {

using namespace talvek;
using namespace talvek::video;
using gldrivertest::glInteger;
using talvek::video::detail::gl;

inline boost::intrusive_ptr<COpenGLES2Driver> makeDriver(const testsupport::GlesContext& context)
{
    boost::intrusive_ptr<COpenGLES2Driver> driver =
        testsupport::adopt(new COpenGLES2Driver(nullptr));
    if (!driver->genericDriverInit(
            core::dimension2d<int>(context.options().width, context.options().height), true))
        return nullptr;
    return driver;
}

// Positions through the driver's world, view and projection.
constexpr const char* FLAT_VERTEX =
    "attribute vec4 position;\n"
    "uniform mat4 WorldViewProjection;\n"
    "void main() { gl_Position = WorldViewProjection * position; }\n";
// One colour, the uniform "tint".
constexpr const char* TINT_FRAGMENT = "precision mediump float;\n"
                                      "uniform vec4 tint;\n"
                                      "void main() { gl_FragColor = tint; }\n";

// A material parameter of a test renderer: its name, type, value type and array size.
struct SParameter {
    const char* Name;
    E_SHADER_PARAMETER_TYPE Type;
    E_SHADER_PARAMETER_VALUE_TYPE ValueType;
    std::uint32_t ArraySize;
};

// A renderer of one technique of one pass with the shader, whose uniforms named like a
// parameter are bound to it and the others left to the driver.
class SGLSLMaterial {
public:
    SGLSLMaterial(COpenGLES2Driver& driver, const char* vertex, const char* fragment,
                  const std::vector<SParameter>& parameters = {})
    {
        auto* manager = static_cast<CGLSLShaderManager*>(driver.getShaderManager());
        Shader = manager->createShader("test", vertex, nullptr, fragment, nullptr);
        if (!Shader)
            return;
        std::vector<const SShaderParameterDef*> pointers;
        std::uint32_t offset = 0;
        for (const SParameter& p : parameters) {
            m_definitions.emplace_back(core::SSharedString(p.Name), p.Type, p.ValueType,
                                       p.ArraySize, offset);
            offset += 64 * p.ArraySize;
        }
        for (const SShaderParameterDef& d : m_definitions)
            pointers.push_back(&d);
        for (unsigned stage = 0; stage < 2; ++stage) {
            for (std::uint16_t i = 0; i < Shader->getParameterCount(stage); ++i) {
                const SShaderParameterDef* d = Shader->getParameterDef(stage, i);
                std::uint16_t binding = CMaterialRenderer::UNBOUND;
                for (std::size_t k = 0; k < parameters.size(); ++k)
                    if (std::string(d->Name.c_str()) == parameters[k].Name)
                        binding = std::uint16_t(k);
                m_bindings.push_back(binding);
            }
        }
        m_pass.Shader = Shader.get();
        m_pass.Bindings = m_bindings.data();
        detail::material_renderer_manager::STechniqueList techniques;
        techniques.push_back(STechnique{core::SSharedString("t"), 1, &m_pass});
        Renderer = CMaterialRenderer::allocate(
            &driver, 1, "glsl", techniques, std::uint16_t(parameters.size()), pointers.data(),
            offset, std::uint16_t(m_bindings.size()), m_bindings.data());
        if (Renderer)
            Material = CMaterial::allocate(Renderer, "m");
    }

    // The location of a uniform of the linked program.
    GLint location(const char* name) const
    {
        return gl().glGetUniformLocation(static_cast<CGLSLShader&>(*Shader).getProgram(), name);
    }

    boost::intrusive_ptr<IShader> Shader;
    boost::intrusive_ptr<CMaterialRenderer> Renderer;
    boost::intrusive_ptr<CMaterial> Material;

private:
    std::vector<SShaderParameterDef> m_definitions;
    std::vector<std::uint16_t> m_bindings;
    SRenderPass m_pass;
};

// Position (x, y, z) and a texture coordinate, interleaved.
struct SQuadVertex {
    float X, Y, Z, U, V;
};

// A quad over the whole viewport in clip space (for an identity transform), as two triangles.
class SQuad {
public:
    explicit SQuad(COpenGLES2Driver& driver)
    {
        static const SQuadVertex vertices[4] = {
            {-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}, {1, 1, 0, 1, 1}, {-1, 1, 0, 0, 1}};
        static const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        Vertices = driver.createBuffer(EBT_VERTEX, EBU_STATIC, sizeof vertices,
                                       const_cast<SQuadVertex*>(vertices), false);
        Indices = driver.createBuffer(EBT_INDEX, EBU_STATIC, sizeof indices,
                                      const_cast<std::uint16_t*>(indices), false);
        Streams = CVertexStreams::allocate(1, 0);
        Streams->getStream(EVA_POSITION)->set(Vertices, 0, EVAVT_FLOAT, 3, sizeof(SQuadVertex));
        Streams->getStream(EVA_TEXCOORD0)->set(Vertices, 12, EVAVT_FLOAT, 2, sizeof(SQuadVertex));
        Streams->setVertexCount(4);
    }

    // Clears colour and depth first: the pbuffer's depth starts undefined.
    bool draw(COpenGLES2Driver& driver) const
    {
        driver.clearBuffers(3);
        const CPrimitiveStream primitives(Indices, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES);
        return driver.drawImpl(Streams, primitives, nullptr);
    }

    boost::intrusive_ptr<IBuffer> Vertices;
    boost::intrusive_ptr<IBuffer> Indices;
    boost::intrusive_ptr<CVertexStreams> Streams;
};

// One colour of the colour buffer as 0xRRGGBBAA, (0, 0) the bottom-left corner.
inline std::uint32_t pixelAt(const testsupport::GlesContext& context, int x, int y)
{
    return context.pixel(x, y);
}

inline bool near(std::uint32_t a, std::uint32_t b, int tolerance = 1)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

}  // namespace gles2test

#define REQUIRE_GLES2_DRIVER(context, driver, ...)                                                 \
    gldrivertest::SEngineScope engineScope;                                                        \
    REQUIRE_GLES_CONTEXT(context, __VA_ARGS__);                                                    \
    ASSERT_TRUE(talvek::video::detail::loadGLEntryPoints());                                       \
    boost::intrusive_ptr<talvek::video::COpenGLES2Driver> driver = gles2test::makeDriver(context); \
    ASSERT_TRUE(driver)
