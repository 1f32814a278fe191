// The world the material fuzz targets work in, made once per process: the engine, the shared
// material driver, a shader that declares parameters of
// many kinds, and renderers built from it with the builder.
#pragma once

#include <cstdlib>
#include <vector>

#include "talvek/IDevice.h"
#include "talvek/InitSteps.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CNullShaderManager.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/talvek/CMaterialDriver.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace fuzzsupport {

using namespace talvek;
using namespace talvek::video;

using CMaterialFuzzDevice = testsupport::CQuietNullDevice;

class CParameterShader : public IShader {
public:
    CParameterShader(std::uint16_t id, IVideoDriver* driver) : IShader(id, "fuzz", driver)
    {
        const auto add = [this](const char* name, E_SHADER_PARAMETER_TYPE type,
                                E_SHADER_PARAMETER_VALUE_TYPE valueType, std::uint32_t size,
                                std::uint8_t subId) {
            m_defs.emplace_back(core::SSharedString(name), type, valueType, size, 0, subId);
        };
        add("uColor", ESPT_COLOR, ESPVT_FLOAT4, 1, 255);
        add("uTexture", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 0);
        add("uMatrix", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 2, 0);
        add("light0Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 0);
        add("uCount", ESPT_CONSTANT, ESPVT_INT2, 3, 255);
        add("uTint", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 1, 255);
        setParameterDefs(0, m_defs.data(), static_cast<std::uint16_t>(m_defs.size()));
        m_firstLightSubID = 0;
    }
    void releaseDriverSpecificResources() override {}
    std::uint32_t getHashValue() const override { return m_id; }
    std::uint32_t getShaderSize() const override { return 0; }

private:
    std::vector<SShaderParameterDef> m_defs;
};

// A renderer of that name on the driver with one pass of the shader per technique name.
inline std::uint16_t buildRenderer(IVideoDriver& driver,
                                   const boost::intrusive_ptr<IShader>& shader, const char* name,
                                   std::initializer_list<const char*> techniques)
{
    CMaterialRendererManager& manager = *driver.getMaterialRendererManager();
    manager.beginMaterialRenderer(name, true);
    for (const char* technique : techniques) {
        manager.beginTechnique(technique, true);
        manager.addRenderPass(shader, detail::renderpass::SRenderState());
        manager.endTechnique(true, 1);
    }
    return manager.endMaterialRenderer();
}

struct SMaterialWorld {
    SMaterialWorld()
    {
        if (!talvek::init())
            std::abort();
        device = new CMaterialFuzzDevice;
        driver = new testsupport::CMaterialDriver(device);
        IShaderManager& shaders = *driver->getShaderManager();
        shader = boost::intrusive_ptr<IShader>(
            new CParameterShader(shaders.getShaders().getNextId(), driver), false);
        shaders.addShader("fuzz", shader);
    }

    std::uint16_t build(const char* name, std::initializer_list<const char*> techniques)
    {
        return buildRenderer(*driver, shader, name, techniques);
    }

    CMaterialFuzzDevice* device;
    testsupport::CMaterialDriver* driver;
    boost::intrusive_ptr<IShader> shader;
};

}  // namespace fuzzsupport

// The collections free the names they copied from the engine's hinted operator new[] with a
// plain delete[]; the fuzz program keeps the sanitizer's own operators, which would report the
// pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}
