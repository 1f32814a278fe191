// What the OpenGL ES 1.1 driver tests share: an initialised driver on a headless 800 x 480
// GL ES 1.1 context, fixed-function shaders made by its shader manager, and GL state read back.
#pragma once

#include <gtest/gtest.h>

#include <array>

#include "../gl/GLDriverTestSupport.h"
#include "talvek/video/gl/CFixedGLShaderManager.h"
#include "talvek/video/gl/COpenGLESDriver.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/Adopt.h"

namespace gles1test {

using namespace talvek;
using namespace talvek::video;
using gldrivertest::fakeExtensions;
using gldrivertest::g_fakeExtensions;
using gldrivertest::GetString;
using gldrivertest::glEnabled;
using gldrivertest::glFloat;
using gldrivertest::glInteger;
using gldrivertest::STargetTurn;
using gldrivertest::targetTurns64x32;
using gldrivertest::turnedTargetProjection;
using talvek::video::detail::gl;

inline testsupport::GlesContextOptions es1Options()
{
    testsupport::GlesContextOptions options;
    options.version = testsupport::GlesVersion::ES1;
    return options;
}

// The driver with what the tests drive directly.
class CGles1Driver : public COpenGLESDriver {
public:
    CGles1Driver() : COpenGLESDriver(nullptr) {}

    // Commits a shader as a pass change does, after which it is the current one.
    void switchShader(const CFixedGLShader* shader)
    {
        commitShader(shader);
        m_currentShader = const_cast<CFixedGLShader*>(shader);
    }
    using COpenGLESDriver::m_commonShadow;
    using COpenGLESDriver::m_flip;
    using COpenGLESDriver::m_renderMode;
};

inline boost::intrusive_ptr<CGles1Driver> makeDriver(int width = 800, int height = 480)
{
    talvek::video::detail::loadGLEntryPoints();
    boost::intrusive_ptr<CGles1Driver> driver = testsupport::adopt(new CGles1Driver);
    if (!driver->genericDriverInit(core::dimension2d<int>(width, height), true))
        return nullptr;
    return driver;
}

inline const CFixedGLShader* makeShader(COpenGLESDriver& driver,
                                        const SFixedGLShaderVertexState& vertex,
                                        const SFixedGLShaderFragmentState& fragment)
{
    auto* manager = static_cast<CFixedGLShaderManager*>(driver.getShaderManager());
    // The manager keeps the shader registered (and alive) as long as it lives.
    const boost::intrusive_ptr<IShader> shader = manager->createShader("", vertex, fragment);
    return static_cast<const CFixedGLShader*>(shader.get());
}

inline std::array<GLfloat, 16> glMatrix(GLenum name)
{
    std::array<GLfloat, 16> m{};
    gl().glGetFloatv(name, m.data());
    return m;
}

inline std::array<GLfloat, 4> glFloats4(GLenum name)
{
    std::array<GLfloat, 4> v{};
    gl().glGetFloatv(name, v.data());
    return v;
}

// Whether GL_TEXTURE_2D is enabled on a unit (the active unit is put back).
inline bool textureEnabledOn(unsigned unit)
{
    const GLint active = glInteger(GL_ACTIVE_TEXTURE);
    gl().glActiveTexture(GL_TEXTURE0 + unit);
    const bool on = glEnabled(GL_TEXTURE_2D);
    gl().glActiveTexture(GLenum(active));
    return on;
}

// The vertex state of `lights` lights (smooth shading, as the manager's shaders default to).
inline SFixedGLShaderVertexState litVertex(unsigned lights)
{
    SFixedGLShaderVertexState v;
    v.setShadeModel(ESM_SMOOTH);
    v.setLightCount(lights);
    return v;
}

inline SFixedGLShaderFragmentState unitsFragment(unsigned units)
{
    SFixedGLShaderFragmentState f;
    f.setActiveUnitCount(units);
    return f;
}

}  // namespace gles1test

// A GL ES 1.1 context and an initialised driver for a test body.
#define REQUIRE_GLES1_DRIVER(context, driver)                                                      \
    gldrivertest::SEngineScope engineScope;                                                        \
    REQUIRE_GLES_CONTEXT(context, gles1test::es1Options());                                        \
    const boost::intrusive_ptr<gles1test::CGles1Driver> driver = gles1test::makeDriver();          \
    ASSERT_TRUE(driver)
