// The abstract base of every video driver. Declared so far as far as the material system, shaders
// and the vertex data use it: the device it belongs to, its kind, the managers it owns (shaders,
// material renderers, global parameters), the driver-wide global parameters (dynamic lights,
// scene ambient light, four fog slots), the active technique map, the batch baker reference, the
// making of buffers and the notices of a material's or shader's end. Reference counted; the
// device owns it. Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/video/CLight.h"
#include "talvek/video/EDriverType.h"
#include "talvek/video/IBuffer.h"

namespace talvek {

class IDevice;

namespace video {

class CGlobalMaterialParameterManager;
class CMaterial;
class CMaterialRendererManager;
class CVertexAttributeMap;
class IBatchBaker;
class IShader;
class IShaderManager;

class IVideoDriver : public IReferenceCounted {
public:
    // Dynamic light n is the global parameter named this prefix followed by n ("%s%u").
    static constexpr const char* DynamicLightParameterNamePrefix = "DynamicLight";
    static constexpr const char* SceneAmbientLightParameterName = "SceneAmbientLight";
    static constexpr const char* FogColorParameterNamePrefix = "FogColor";
    static constexpr const char* FogDensityParameterNamePrefix = "FogDensity";
    static constexpr const char* FogStartEndParameterNamePrefix = "FogStartEnd";
    static constexpr unsigned FOG_SLOT_COUNT = 4;
    static constexpr unsigned MAX_DYNAMIC_LIGHTS = 8;
    static constexpr std::uint16_t NO_PARAMETER = 0xFFFF;

    // The technique map materials draw with: the manager that holds the maps and one row of its
    // pointer table (the group tables of one map), or no row.
    struct SActiveTechniqueMap {
        const CMaterialRendererManager* Manager = nullptr;
        const unsigned char* const* Table = nullptr;
    };

    // Deletes the shader manager and the managers the driver made.
    ~IVideoDriver() override;
    IVideoDriver(const IVideoDriver&) = delete;
    IVideoDriver& operator=(const IVideoDriver&) = delete;

    virtual E_DRIVER_TYPE getDriverType() const = 0;

    // Not owned: the device outlives its driver.
    IDevice* getDevice() const { return m_device; }
    // Null for a driver made without one.
    IShaderManager* getShaderManager() const { return m_shaderManager; }
    CMaterialRendererManager* getMaterialRendererManager() const { return m_rendererManager; }
    CGlobalMaterialParameterManager* getGlobalMaterialParameterManager() const
    {
        return m_globalManager;
    }

    // Registers the driver-wide global parameters, each grabbed once: dynamicLights lights
    // (at most 8) "DynamicLight0" ... holding the default light, "SceneAmbientLight", and per fog
    // slot "FogColor<i>", "FogDensity<i>", "FogStartEnd<i>".
    void init(std::uint16_t hardwareLights, std::uint16_t dynamicLights, std::uint8_t stencilBits);

    // 0xFFFF until init registered them.
    std::uint16_t getFirstDynamicLightParameterId() const { return m_firstDynamicLightId; }
    std::uint16_t getDynamicLightCapacity() const { return m_dynamicLightCapacity; }
    std::uint16_t getSceneAmbientLightParameterId() const { return m_sceneAmbientLightId; }
    // Fog slot i's colour; its density and start/end parameters have the next two ids.
    std::uint16_t getFogColorParameterId(unsigned slot) const
    {
        return slot < FOG_SLOT_COUNT ? m_fogColorIds[slot] : NO_PARAMETER;
    }
    const boost::intrusive_ptr<CLight>& getDefaultLight() const { return m_defaultLight; }

    const SActiveTechniqueMap& getActiveTechniqueMap() const { return m_activeTechniqueMap; }
    // Nothing in the engine selects a map; callers that want one set the row here.
    void setActiveTechniqueMap(const CMaterialRendererManager* manager,
                               const unsigned char* const* table)
    {
        m_activeTechniqueMap.Manager = manager;
        m_activeTechniqueMap.Table = table;
    }

    const boost::intrusive_ptr<IBatchBaker>& getBatchBaker() const { return m_batchBaker; }
    void releaseBatchBaker();

    // Forgets the material where it is the current or the committed one; every material calls
    // it from its destructor.
    virtual void onMaterialDestroyed(CMaterial* material);
    // Forgets the shader if it is the current one; every shader calls it from its destructor.
    virtual void onShaderDestroyed(IShader* shader);

    // A buffer of this driver's class over `data` (null: none yet), owning it when asked; null
    // when it cannot be made.
    virtual boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage,
                                                       unsigned size, void* data,
                                                       bool takeOwnership) = 0;

protected:
    // The shader manager is owned (may be null); it is given this driver. Null managers are made
    // and owned by the driver; given ones stay their owner's.
    explicit IVideoDriver(IDevice* device, IShaderManager* shaderManager = nullptr,
                          CMaterialRendererManager* rendererManager = nullptr,
                          CGlobalMaterialParameterManager* globalManager = nullptr);

    IDevice* m_device;
    IShaderManager* m_shaderManager;
    CMaterialRendererManager* m_rendererManager;
    CGlobalMaterialParameterManager* m_globalManager;
    bool m_ownsRendererManager;
    bool m_ownsGlobalManager;

    std::uint16_t m_firstDynamicLightId = NO_PARAMETER;
    std::uint16_t m_dynamicLightCapacity = 0;
    std::uint16_t m_hardwareLightCount = 0;
    std::uint8_t m_stencilBits = 0;
    std::uint16_t m_sceneAmbientLightId = NO_PARAMETER;
    std::uint16_t m_fogColorIds[FOG_SLOT_COUNT] = {NO_PARAMETER, NO_PARAMETER, NO_PARAMETER,
                                                   NO_PARAMETER};
    boost::intrusive_ptr<CLight> m_defaultLight;

    SActiveTechniqueMap m_activeTechniqueMap;
    boost::intrusive_ptr<IBatchBaker> m_batchBaker;

    // Set by the material path and the concrete drivers.
    CMaterial* m_currentMaterial = nullptr;
    CMaterial* m_committedMaterial = nullptr;
    std::uint8_t m_currentTechnique = 255;
    std::uint8_t m_committedTechnique = 255;
    const boost::intrusive_ptr<CVertexAttributeMap>* m_currentAttributeMap = nullptr;
    IShader* m_currentShader = nullptr;
};

}  // namespace video
}  // namespace talvek
