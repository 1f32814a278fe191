#include "talvek/video/IVideoDriver.h"

#include <cstdio>

#include "talvek/core/vector2d.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/IBatchBaker.h"
#include "talvek/video/IShaderManager.h"

namespace talvek {
namespace video {

namespace {

// The default light stands in for every dynamic light that was not added this frame: it
// lights nothing.
void resetDefaultLight(CLight& light)
{
    light.AmbientColor = SColorf(0.0f, 0.0f, 0.0f, 0.0f);
    light.DiffuseColor = SColorf(0.0f, 0.0f, 0.0f, 0.0f);
    light.SpecularColor = SColorf(0.0f, 0.0f, 0.0f, 0.0f);
    light.Attenuation = core::vector3d<float>(1.0f, 0.0f, 0.0f);
    light.Radius = 0.0f;
    light.InnerConeAngle = 0.0f;
    light.OuterConeAngle = 0.0f;
    light.Falloff = 0.0f;
    light.Type = ELT_AMBIENT;
    light.CastShadows = false;
}

// "<prefix><number>".
struct SNumberedName {
    SNumberedName(const char* prefix, unsigned number)
    {
        std::snprintf(text, sizeof(text), "%s%u", prefix, number);
    }
    char text[32];
};

}  // namespace

IVideoDriver::IVideoDriver(IDevice* device, IShaderManager* shaderManager,
                           CMaterialRendererManager* rendererManager,
                           CGlobalMaterialParameterManager* globalManager)
    : m_device(device), m_shaderManager(shaderManager), m_rendererManager(rendererManager),
      m_globalManager(globalManager), m_ownsRendererManager(rendererManager == nullptr),
      m_ownsGlobalManager(globalManager == nullptr)
{
    if (m_shaderManager)
        m_shaderManager->init(this, true);
    m_defaultLight = CLight::allocate();
    if (m_defaultLight)
        resetDefaultLight(*m_defaultLight);
    if (m_ownsRendererManager)
        m_rendererManager = new (memory::EMH_DEFAULT) CMaterialRendererManager(this);
    if (m_ownsGlobalManager) {
        m_globalManager = new (memory::EMH_DEFAULT) CGlobalMaterialParameterManager(this);
    } else {
        // A driver sharing another's globals finds them by name.
        m_firstDynamicLightId =
            m_globalManager->getId(SNumberedName(DynamicLightParameterNamePrefix, 0).text);
        if (m_firstDynamicLightId != NO_PARAMETER) {
            for (unsigned i = 0; i < FOG_SLOT_COUNT; ++i)
                m_fogColorIds[i] =
                    m_globalManager->getId(SNumberedName(FogColorParameterNamePrefix, i).text);
            m_sceneAmbientLightId = m_globalManager->getId(SceneAmbientLightParameterName);
        }
    }
    m_activeTechniqueMap.Manager = m_rendererManager;
}

IVideoDriver::~IVideoDriver()
{
    if (m_ownsRendererManager)
        delete m_rendererManager;
    if (m_ownsGlobalManager)
        delete m_globalManager;
    m_batchBaker.reset();
    delete m_shaderManager;
}

void IVideoDriver::init(std::uint16_t hardwareLights, std::uint16_t dynamicLights,
                        std::uint8_t stencilBits)
{
    m_hardwareLightCount = hardwareLights;
    m_dynamicLightCapacity =
        dynamicLights < MAX_DYNAMIC_LIGHTS ? dynamicLights : std::uint16_t(MAX_DYNAMIC_LIGHTS);
    m_stencilBits = stencilBits;
    CGlobalMaterialParameterManager& globals = *m_globalManager;
    const auto add = [&globals](const char* name, E_SHADER_PARAMETER_TYPE type,
                                E_SHADER_PARAMETER_VALUE_TYPE valueType, unsigned char index) {
        const unsigned short id = globals.addParameter(name, type, valueType, 1, index);
        if (id != NO_PARAMETER)
            globals.grabInternal(id);
        return id;
    };
    for (unsigned i = 0; i < m_dynamicLightCapacity; ++i) {
        const std::uint16_t id = add(SNumberedName(DynamicLightParameterNamePrefix, i).text,
                                     ESPT_LIGHT, ESPVT_LIGHT, static_cast<unsigned char>(i));
        if (i == 0)
            m_firstDynamicLightId = id;
        globals.setParameter(id, 0, m_defaultLight);
    }
    m_sceneAmbientLightId =
        add(SceneAmbientLightParameterName, ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 255);
    for (unsigned i = 0; i < FOG_SLOT_COUNT; ++i) {
        m_fogColorIds[i] = add(SNumberedName(FogColorParameterNamePrefix, i).text, ESPT_FOG_COLOR,
                               ESPVT_COLOR, 255);
        globals.setParameter(m_fogColorIds[i], 0, SColor(255, 0, 128, 255));
        const std::uint16_t density = add(SNumberedName(FogDensityParameterNamePrefix, i).text,
                                          ESPT_FOG_DENSITY, ESPVT_FLOAT, 255);
        globals.setParameter(density, 0, 1.0f);
        const std::uint16_t startEnd = add(SNumberedName(FogStartEndParameterNamePrefix, i).text,
                                           ESPT_FOG_START_END, ESPVT_FLOAT2, 255);
        globals.setParameter(startEnd, 0, core::vector2d<float>(0.0f, 1.0f));
    }
}

void IVideoDriver::releaseBatchBaker()
{
    m_batchBaker.reset();
}

void IVideoDriver::onMaterialDestroyed(CMaterial* material)
{
    if (m_currentMaterial == material) {
        m_currentMaterial = nullptr;
        m_currentTechnique = 255;
        m_currentAttributeMap = nullptr;
    }
    if (m_committedMaterial == material) {
        m_committedMaterial = nullptr;
        m_committedTechnique = 255;
    }
}

void IVideoDriver::onShaderDestroyed(IShader* shader)
{
    if (m_currentShader == shader)
        m_currentShader = nullptr;
}

}  // namespace video
}  // namespace talvek
