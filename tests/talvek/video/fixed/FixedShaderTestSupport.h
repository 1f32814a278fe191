// What the fixed-function shader tests share: the engine fixture of the shader tests, a null
// driver whose texture unit, light and clip plane limits can be set, a fixed-function shader
// manager over it, and builders of state words.
#pragma once

#include <memory>

#include "../ShaderTestSupport.h"
#include "talvek/video/gl/CFixedGLShader.h"
#include "talvek/video/gl/CFixedGLShaderManager.h"

namespace fixedtest {

using namespace talvek::video;

class CLimitedDriver : public talvek::video::CNullDriver {
public:
    explicit CLimitedDriver(talvek::IDevice* device) : CNullDriver(device) {}
    void setLimits(unsigned units, unsigned lights, unsigned planes)
    {
        m_textureUnitCount = units;
        m_hardwareLightCount = static_cast<std::uint16_t>(lights);
        m_planes = planes;
    }
    unsigned getMaxUserClipPlanes() const override { return m_planes; }

private:
    unsigned m_planes = 6;
};

class FixedShaderTest : public shadertest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        driver.setLimits(4, 8, 6);
        manager->init(&driver, true);
    }
    void TearDown() override
    {
        manager.reset();
        EngineTest::TearDown();
    }

    // The shader the manager makes, as its class (the manager makes nothing else).
    boost::intrusive_ptr<CFixedGLShader> create(const SFixedGLShaderVertexState& v,
                                                const SFixedGLShaderFragmentState& f,
                                                const char* name = "")
    {
        const boost::intrusive_ptr<IShader> shader = manager->createShader(name, v, f);
        return static_cast<CFixedGLShader*>(shader.get());
    }

    shadertest::CTestDevice device{log};
    CLimitedDriver driver{&device};
    std::unique_ptr<CFixedGLShaderManager> manager{new CFixedGLShaderManager};
};

// A fragment state with `units` active units, each environment brought up to date.
inline SFixedGLShaderFragmentState activeUnits(unsigned units)
{
    SFixedGLShaderFragmentState f;
    f.setActiveUnitCount(units);
    return f;
}

}  // namespace fixedtest
