// What the material tests share: the engine running over a fresh data root (ShaderTestSupport's
// fixture), a driver over the real global parameter manager and the null shader manager that
// registers the driver's globals, shaders that declare parameters, and short ways to build
// renderers with the builder.
#pragma once

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <initializer_list>
#include <vector>

#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CNullShaderManager.h"
#include "talvek/video/ShaderTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CMaterialDriver.h"

namespace materialtest {

using namespace talvek;
using namespace talvek::video;
using shadertest::CTestShader;
using ShaderPtr = boost::intrusive_ptr<CTestShader>;
using RendererPtr = boost::intrusive_ptr<CMaterialRenderer>;
using MaterialPtr = boost::intrusive_ptr<CMaterial>;
using Manager = CMaterialRendererManager;

// The shared material driver, with a look at its material state for the tests.
class CMaterialTestDriver : public testsupport::CMaterialDriver {
public:
    using CMaterialDriver::CMaterialDriver;

    CMaterialRendererManager& renderers() const { return *m_rendererManager; }
    CGlobalMaterialParameterManager& globals() const { return *m_globalManager; }

    void setCurrentMaterial(CMaterial* material, std::uint8_t technique)
    {
        m_currentMaterial = m_committedMaterial = material;
        m_currentTechnique = m_committedTechnique = technique;
    }
    CMaterial* currentMaterial() const { return m_currentMaterial; }
    CMaterial* committedMaterial() const { return m_committedMaterial; }
    void setBatchBaker(const boost::intrusive_ptr<IBatchBaker>& baker) { m_batchBaker = baker; }
};

inline SShaderParameterDef parameter(const char* name, E_SHADER_PARAMETER_TYPE type,
                                     E_SHADER_PARAMETER_VALUE_TYPE valueType,
                                     std::uint32_t arraySize = 1,
                                     std::uint8_t subId = SShaderParameterDef::NO_SUB_ID)
{
    return SShaderParameterDef(core::SSharedString(name), type, valueType, arraySize, 0, subId);
}

// The engine (its heaps and the shared strings) from before the driver is made until after it is
// gone; then everything allocated through the hooks must be freed.
struct SEngineScope {
    explicit SEngineScope(const testsupport::TempDir& root)
    {
        std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", root.path().c_str());
        running = talvek::init();
    }
    ~SEngineScope()
    {
        talvek::BakerMap.clear();
        EXPECT_TRUE(running && talvek::exit());
        EXPECT_EQ(allocations.leakedBlocks(), 0);
        talvek::io::CFileSystem::WorkingDirectory[0] = '\0';
        m_gAppPath[0] = '\0';
    }
    testsupport::TalvekAllocScope allocations;
    bool running = false;
};

class MaterialEngineTest : public ::testing::Test {
public:
    // A shader registered with the driver's shader manager under its name.
    ShaderPtr addShader(const char* name, std::vector<SShaderParameterDef> vertex,
                        std::vector<SShaderParameterDef> fragment = {},
                        std::uint8_t firstLight = IShader::NO_LIGHT)
    {
        const ShaderPtr shader = testsupport::adopt(
            new CTestShader(driver.shaders().getShaders().getNextId(), name, &driver));
        shader->setParameters(0, std::move(vertex));
        shader->setParameters(1, std::move(fragment));
        shader->setFirstLight(firstLight);
        EXPECT_TRUE(driver.shaders().addShader(name, shader));
        return shader;
    }

    // The fallback shader of the null driver, made first so that it carries a diffuse colour.
    ShaderPtr addPinkShader()
    {
        return addShader(Manager::PinkShaderName,
                         {parameter("PinkColor", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4)});
    }

    // One technique per entry, each with one pass per shader, ended with automatic binding.
    std::uint16_t build(const char* name, std::initializer_list<std::vector<ShaderPtr>> techniques,
                        std::uint16_t materialLights = 0)
    {
        Manager& manager = driver.renderers();
        EXPECT_TRUE(manager.beginMaterialRenderer(name, true));
        for (const std::vector<ShaderPtr>& passes : techniques) {
            EXPECT_TRUE(manager.beginTechnique(nullptr));
            for (const ShaderPtr& shader : passes)
                EXPECT_TRUE(manager.addRenderPass(shader, detail::renderpass::SRenderState()));
            EXPECT_TRUE(manager.endTechnique(true, materialLights));
        }
        return manager.endMaterialRenderer();
    }
    RendererPtr renderer(std::uint16_t id) const { return driver.renderers().getRenderer(id); }

    testsupport::TempDir root;
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    SEngineScope engine{root};
    shadertest::CTestDevice device;
    CMaterialTestDriver driver{&device, EDT_NULL};
};

}  // namespace materialtest
