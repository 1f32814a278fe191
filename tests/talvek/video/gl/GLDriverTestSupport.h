// What the GL driver tests share: the OpenGL ES 2.0 driver initialised on a headless 800 x 480
// GL ES 2.0 context, GLSL materials of one pass over it, GL state read back, another driver's
// extension string fed to a driver, and vertex streams over the driver's buffers.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/gl/CGLSLShaderManager.h"
#include "talvek/video/gl/COpenGLES2Driver.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/VertexColourGLSL.h"

namespace gldrivertest {

using namespace talvek;
using namespace talvek::video;
using talvek::video::detail::gl;

// The driver with the cached state of its common base in view, for the tests that check the
// cache against GL; it adds nothing.
class CES2DriverUnderTest : public COpenGLES2Driver {
public:
    CES2DriverUnderTest() : COpenGLES2Driver(nullptr) {}

    using CCommonGLDriverBase::fixUpScissor;
    using COpenGLES2Driver::m_featureBits;
    using COpenGLES2Driver::m_quadVertices;
    using COpenGLES2Driver::m_renderMode;
};

// The engine's heaps and shared strings (the driver's global parameters are named with them)
// from before the driver is made until after it is gone.
struct SEngineScope {
    SEngineScope() : running(talvek::init()) {}
    ~SEngineScope()
    {
        if (running)
            talvek::exit();
    }
    SEngineScope(const SEngineScope&) = delete;
    SEngineScope& operator=(const SEngineScope&) = delete;
    bool running;
};

inline GLint glInteger(GLenum name)
{
    GLint value = 0;
    gl().glGetIntegerv(name, &value);
    return value;
}

inline std::array<GLint, 4> glIntegers4(GLenum name)
{
    std::array<GLint, 4> values{};
    gl().glGetIntegerv(name, values.data());
    return values;
}

inline GLfloat glFloat(GLenum name)
{
    GLfloat value = 0;
    gl().glGetFloatv(name, &value);
    return value;
}

inline bool glEnabled(GLenum capability)
{
    return gl().glIsEnabled(capability) != GL_FALSE;
}

// GL_EXTENSIONS as another driver would report it, while a testsupport::GLEntryOverride of
// glGetString with fakeExtensions lives (the drivers read it, and derive their feature flags
// from it, at initialisation).
using GetString = decltype(talvek::video::detail::SGLEntryPoints::glGetString);
inline const char* g_fakeExtensions = "";

inline const GLubyte* GL_APIENTRY fakeExtensions(GLenum name)
{
    if (name == GL_EXTENSIONS)
        return reinterpret_cast<const GLubyte*>(g_fakeExtensions);
    return testsupport::GLEntryOverride<GetString>::original()(name);
}

// GL_VERSION likewise, while an override of glGetString with fakeVersion lives.
inline const char* g_fakeVersion = "";

inline const GLubyte* GL_APIENTRY fakeVersion(GLenum name)
{
    if (name == GL_VERSION)
        return reinterpret_cast<const GLubyte*>(g_fakeVersion);
    return testsupport::GLEntryOverride<GetString>::original()(name);
}

// The four turns of the 2D projection under a 64 x 32 render target: how the driver turns the
// pixel projection `ortho` of the target's size for each orientation, flipped in Y as everything
// drawn into a texture is.
struct STargetTurn {
    E_ORTHO_ORIENTATION Orientation;
    core::vector3d<float> Translation;
    float Angle;
};

inline const std::array<STargetTurn, 4>& targetTurns64x32()
{
    static const float pi = 3.14159265358979f;
    static const std::array<STargetTurn, 4> turns = {{
        {EOO_0, {}, 0},
        {EOO_90, {0, 32, 0}, -pi / 2},
        {EOO_180, {64, 32, 0}, pi},
        {EOO_270, {64, 0, 0}, pi / 2},
    }};
    return turns;
}

inline core::CMatrix4<float> turnedTargetProjection(const core::CMatrix4<float>& ortho,
                                                    const STargetTurn& turn)
{
    core::CMatrix4<float> expected = ortho;
    if (turn.Orientation != EOO_0) {
        expected[12] = -1;
        expected[13] = 1;
        expected[14] = 0;
        core::CMatrix4<float> rotation;
        rotation.setTranslation(turn.Translation);
        rotation.setRotationRadians(core::vector3d<float>(0, 0, turn.Angle));
        expected = expected * rotation;
    }
    for (int i : {1, 5, 9, 13})
        expected[i] = -expected[i];
    return expected;
}

// What the device does at its start (the window size, a stencil buffer), without a device.
inline boost::intrusive_ptr<CES2DriverUnderTest> makeDriver(int width = 800, int height = 480)
{
    boost::intrusive_ptr<CES2DriverUnderTest> driver = testsupport::adopt(new CES2DriverUnderTest);
    if (!driver->genericDriverInit(core::dimension2d<int>(width, height), true))
        return nullptr;
    return driver;
}

// A material parameter of a test renderer: its name, type, value type and array size.
struct SParameter {
    const char* Name;
    E_SHADER_PARAMETER_TYPE Type;
    E_SHADER_PARAMETER_VALUE_TYPE ValueType;
    std::uint32_t ArraySize;
};

// The binding of a shader uniform that no material parameter is named like: an entry of the
// pass's binding table (CMaterialRenderer::UNBOUND leaves it to the driver).
using FBindOther = std::function<std::uint16_t(const SShaderParameterDef&)>;

// A renderer of one technique of one pass with the shader, whose uniforms named like a
// parameter are bound to it and the others given to `bindOther` (left to the driver without).
class SGLSLMaterial {
public:
    SGLSLMaterial(COpenGLES2Driver& driver, const char* vertex, const char* fragment,
                  const std::vector<SParameter>& parameters = {},
                  const FBindOther& bindOther = nullptr)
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
                std::uint16_t binding = bindOther ? bindOther(*d) : CMaterialRenderer::UNBOUND;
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

    GLuint program() const { return static_cast<CGLSLShader&>(*Shader).getProgram(); }

    // The location of a uniform of the linked program.
    GLint location(const char* name) const { return gl().glGetUniformLocation(program(), name); }

    boost::intrusive_ptr<IShader> Shader;
    boost::intrusive_ptr<CMaterialRenderer> Renderer;
    boost::intrusive_ptr<CMaterial> Material;

private:
    std::vector<SShaderParameterDef> m_definitions;
    std::vector<std::uint16_t> m_bindings;
    SRenderPass m_pass;
};

using testsupport::VERTEX_COLOUR_FRAGMENT;
using testsupport::VERTEX_COLOUR_VERTEX;

// The vertex-colour material, current on the driver while it lives.
struct SVertexColourMaterial : SGLSLMaterial {
    explicit SVertexColourMaterial(COpenGLES2Driver& driver)
        : SGLSLMaterial(driver, VERTEX_COLOUR_VERTEX, VERTEX_COLOUR_FRAGMENT)
    {
        if (Material)
            driver.setMaterial(Material, 0, nullptr);
    }
};

// Vertices as the vertex-colour material reads them: a position (clip space) and a colour.
struct SVertex {
    float X, Y, Z;
    SColor Color;
};

// Streams of Position and Color0 over one vertex buffer of the driver.
inline boost::intrusive_ptr<CVertexStreams> makeStreams(const boost::intrusive_ptr<IBuffer>& buffer,
                                                        unsigned vertexCount)
{
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(0, 1u << EVA_COLOR0);
    streams->getStream(EVA_POSITION)->set(buffer, 0, EVAVT_FLOAT, 3, sizeof(SVertex));
    streams->getStream(EVA_COLOR0)->set(buffer, 12, EVAVT_UBYTE, 4, sizeof(SVertex));
    streams->setVertexCount(vertexCount);
    return streams;
}

// Counts pixels of the colour buffer that are not the clear colour (black).
inline unsigned litPixels(const testsupport::GlesContext& context)
{
    const std::vector<uint8_t> pixels = context.readPixels();
    unsigned lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] || pixels[i + 1] || pixels[i + 2])
            ++lit;
    return lit;
}

}  // namespace gldrivertest

// A context and an initialised driver for a test body.
#define REQUIRE_GL_DRIVER(context, driver, ...)                                                    \
    gldrivertest::SEngineScope engineScope;                                                        \
    REQUIRE_GLES_CONTEXT(context, __VA_ARGS__);                                                    \
    ASSERT_TRUE(talvek::video::detail::loadGLEntryPoints());                                       \
    boost::intrusive_ptr<gldrivertest::CES2DriverUnderTest> driver =                               \
        gldrivertest::makeDriver(context.options().width, context.options().height);               \
    ASSERT_TRUE(driver)
