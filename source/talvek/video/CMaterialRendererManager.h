// Owns every material renderer of one video driver, by 16-bit id and by name, and is the only way
// to make one: a stateful builder. Begin a renderer; per technique begin it, add its render passes
// (shader and block) and end it; declare named parameters at any time; bind shader parameters of
// finished techniques to material parameters or to the driver's global parameters; end the
// renderer. Ending deduces what was left open (types, value types, array sizes, parameters the
// shaders need, lights), numbers and lays out the parameters, flattens every pass's bindings to
// 16-bit entries and builds the immutable renderer. What cannot be built becomes the pink
// wireframe fallback, so that a broken effect stays visible.
//
// The manager also keeps one cached material per renderer, the ids of the built-in material types
// and the technique maps read from "TALVEKTECHNIQUEMAPS" files.
//
// The builder's state lives in one scratch arena of process-buffer chunks with excess allocation
// switched on from beginMaterialRenderer to endMaterialRenderer (the caller's setting is
// restored then); the arena is reset when the renderer ends. Parameters are found by their
// interned names, compared as pointers. Failures are logged and give false, null or 0xFFFF with
// the state as it was. The driver owns the manager. Renderer thread only; one renderer under
// construction at a time.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SSharedString.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/EShaderParameterType.h"
#include "talvek/video/detail/CMaterialRendererCollection.h"
#include "talvek/video/detail/CScratchArena.h"
#include "talvek/video/detail/material/SRenderState.h"
#include "talvek/video/detail/renderpass/SRenderState.h"

namespace talvek {
namespace io {
class IReadFile;
}
namespace collada {
class CColladaFactory;
}

namespace video {

class CMaterialRendererManager;
class IShader;
class IVideoDriver;

namespace detail {
struct STechniqueMapNames;
}  // namespace detail

class CMaterialRendererManager {
public:
    using Collection = detail::materialrenderermanager::CMaterialRendererCollection;
    using SProperties = detail::materialrenderermanager::SProperties;
    static constexpr std::uint16_t INVALID_ID = Collection::InvalidId;
    static constexpr unsigned MAX_TECHNIQUES = 255;
    static constexpr unsigned MAX_PASSES = 255;
    // Unique names are made in a buffer of this many bytes.
    static constexpr unsigned UNIQUE_NAME_BUFFER_SIZE = 1016;
    static constexpr const char* PinkStuffParameterName = "invalid pink stuff";
    static constexpr const char* PinkShaderName = "Pink Bad Shader";
    static constexpr const char* InvalidTechniqueName = "**invalid**";

    struct SCreationState;
    struct SParameterDef;

    // A handle on a finished technique or on a parameter of the renderer under construction;
    // valid until the renderer ends. A default handle is none.
    class STemporaryID {
    public:
        STemporaryID() = default;
        explicit operator bool() const { return m_parameter != nullptr || m_technique != 0; }
        bool operator==(const STemporaryID& other) const
        {
            return m_parameter == other.m_parameter && m_technique == other.m_technique;
        }

    private:
        friend class CMaterialRendererManager;
        SParameterDef* m_parameter = nullptr;
        // Index + 1 of a finished technique.
        unsigned m_technique = 0;
    };

    // The technique-map kinds and the reader of their files (see IMaterialTechniqueMapsReader).
    enum E_MAP_GROUP { EMG_MAP = 0, EMG_GROUP = 1 };

    explicit CMaterialRendererManager(IVideoDriver* driver);
    // Releases a renderer under construction; renderers held elsewhere outlive the manager
    // without a driver.
    ~CMaterialRendererManager();
    CMaterialRendererManager(const CMaterialRendererManager&) = delete;
    CMaterialRendererManager& operator=(const CMaterialRendererManager&) = delete;

    IVideoDriver* getDriver() const { return m_driver; }

    // ---- Renderers --------------------------------------------------------------------------

    const boost::intrusive_ptr<CMaterialRenderer>& getRenderer(std::uint16_t id) const
    {
        return m_renderers.get(id);
    }
    std::uint16_t getRendererId(const char* name) const { return m_renderers.getId(name); }
    std::uint16_t getRendererCount() const { return m_renderers.size(); }
    const Collection& getRenderers() const { return m_renderers; }
    // Properties of an existing renderer id.
    const SProperties& getProperties(std::uint16_t id) const
    {
        return m_renderers.getProperties(id);
    }
    // Removes the renderer (refused while it is used elsewhere, unless forced).
    bool removeRenderer(std::uint16_t id, bool force = false)
    {
        return m_renderers.remove(id, force);
    }
    std::uint16_t removeUnusedRenderers() { return m_renderers.removeUnused(); }
    // The renderer of a built-in material type, 0xFFFF while it is not built.
    std::uint16_t getBuiltInRendererId(unsigned type) const
    {
        return type < Collection::BUILT_IN_TYPE_COUNT ? m_renderers.BuiltInIds[type] : INVALID_ID;
    }
    // The renderer of a built-in material type (E_MATERIAL_TYPE). While the type is not built,
    // every type still missing is built from the effects of that name in "./DefaultEffects.bdae"
    // (opened again on each such request); 0xFFFF when the type's effect gave no renderer, for
    // EMT_TODO, and (logged) for a value outside the enumeration.
    std::uint16_t createMaterialRenderer(unsigned type);
    // A new material of the type's renderer, built on demand; null when there is none.
    boost::intrusive_ptr<CMaterial> createMaterialInstance(unsigned type);

    // ---- The builder ------------------------------------------------------------------------

    bool beginMaterialRenderer(const char* name, bool exactName = false);
    bool isCreatingRenderer() const { return m_creation != nullptr; }
    bool beginTechnique(const char* name, bool exactName = false);
    // The pass of that shader with that block; a null shader (or an unknown id or name) adds the
    // fallback pass instead and gives false.
    bool addRenderPass(const boost::intrusive_ptr<IShader>& shader,
                       const detail::renderpass::SRenderState& block,
                       const detail::material::SRenderState* materialState = nullptr);
    bool addRenderPass(std::uint16_t shaderId, const detail::renderpass::SRenderState& block,
                       const detail::material::SRenderState* materialState = nullptr);
    bool addRenderPass(const char* shaderName, const detail::renderpass::SRenderState& block,
                       const detail::material::SRenderState* materialState = nullptr);

    // Declares a parameter; 255, 255 and 0xFFFFFFFF leave the type, value type and array size
    // to be deduced. An existing name gives its handle, or with warnDuplicate null (logged).
    STemporaryID addParameterInternal(const core::SSharedString& name, E_SHADER_PARAMETER_TYPE type,
                                      E_SHADER_PARAMETER_VALUE_TYPE valueType,
                                      std::uint32_t arraySize, bool warnDuplicate);
    // The same with the value type to be deduced and the duplicate warning on.
    STemporaryID addParameterInternal(const char* name, E_SHADER_PARAMETER_TYPE type,
                                      std::uint32_t arraySize);
    // The parameter of that name; none for a text that has no interned string (none is made).
    STemporaryID getParameterIDInternal(const char* name) const;
    const SShaderParameterDef* getParameterDef(const STemporaryID& parameter) const;
    STemporaryID getTechniqueID(const char* name) const;
    STemporaryID getTechnique(const STemporaryID& technique) const;
    // With a renderer but no open technique, logs the message (when given).
    bool isCreatingTechnique(const char* message) const;

    bool bindParameter(const STemporaryID& parameter, E_SHADER_PARAMETER_TYPE type,
                       const STemporaryID& technique, std::uint8_t pass,
                       std::uint16_t shaderParameter, unsigned stage);
    bool bindParameter(const STemporaryID& parameter, const STemporaryID& technique,
                       std::uint8_t pass, std::uint16_t shaderParameter, unsigned stage);
    bool bindGlobalParameter(std::uint16_t globalId, const STemporaryID& technique,
                             std::uint8_t pass, std::uint16_t shaderParameter, unsigned stage);
    bool bindGlobalParameter(std::uint16_t globalId, E_SHADER_PARAMETER_TYPE type,
                             const STemporaryID& technique, std::uint8_t pass,
                             std::uint16_t shaderParameter, unsigned stage);

    // With automaticBinding every shader parameter of the technique is bound as the automatic
    // rules say; the material supplies materialLightCount lights of its own.
    STemporaryID endTechnique(bool automaticBinding = false, std::uint16_t materialLightCount = 0);
    // The id of the renderer made (or of the existing one after a refused exact-name begin);
    // 0xFFFF when nothing was under construction or nothing could be made.
    std::uint16_t endMaterialRenderer();
    // Destroys the renderer under construction.
    void clearCreationState();

    // ---- The pink wireframe fallback ----------------------------------------------------------

    boost::intrusive_ptr<CMaterialRenderer> createPinkWireFrameMaterialRenderer(const char* name);
    STemporaryID createPinkWireFrameTechnique(const char* name);
    void createPinkWireFrameRenderPass();
    // Null for a driver kind without one.
    boost::intrusive_ptr<IShader> createPinkWireFrameShader();

    // ---- Material instances and bakers ------------------------------------------------------

    // The renderer's cached material (made on the first call); with reset it is reset first.
    // Null for 0xFFFF or an unknown id.
    boost::intrusive_ptr<CMaterial> getMaterialInstance(std::uint16_t id, bool reset = false);
    void clearUnusedInstances();
    void clearUnusedInstance(std::uint16_t id);
    // Empties talvek::BakerMap and drops every pass shader's and the driver's baker.
    void removeAllBatchBaker();

    // ---- Technique maps ---------------------------------------------------------------------

    // Reads the maps of a "TALVEKTECHNIQUEMAPS" file; false when it is no such file. The factory
    // builds the effects its "url" attributes name (null: the default factory).
    bool loadMaterialTechniqueMaps(io::IReadFile* file,
                                   collada::CColladaFactory* factory = nullptr);
    bool loadMaterialTechniqueMaps(const char* path, collada::CColladaFactory* factory = nullptr);
    // The id of a map or group name, -1 when unknown. Interns nothing.
    int getNameID(const char* name, E_MAP_GROUP kind) const;

    std::uint32_t getTechniqueMapCount() const { return m_mapCount; }
    std::uint32_t getTechniqueGroupCount() const { return m_groupCount; }
    std::uint32_t getTechniqueTotal() const { return m_techniqueTotal; }
    // The group tables of one map (a row of the pointer table), null past the maps.
    const unsigned char* const* getTechniqueMapRow(std::uint32_t map) const;
    const char* getMapName(std::uint32_t id) const;
    const char* getGroupName(std::uint32_t id) const;
    std::int32_t getTechniqueMapOffset(std::uint16_t id) const;
    // What a row maps the renderer's technique to for that group; the technique itself where the
    // row, the group or the renderer has no table.
    std::uint8_t getMappedTechnique(const unsigned char* const* row,
                                    const CMaterialRenderer& renderer, std::uint8_t group,
                                    std::uint8_t technique) const;

private:
    friend class CMaterialTechniqueMapLoadState;
    struct SBuildPass;
    struct SBindingSlot;

    bool takenRendererName(const char* name) const;
    bool takenTechniqueName(const char* name) const;
    // The interned name of the technique to be made at that index.
    core::SSharedString internTechniqueName(const char* name, std::uint32_t index) const;
    // Index + 1 of the finished technique of that interned name, 0 when none.
    unsigned findTechnique(const core::SSharedString::SData* name) const;
    bool addPass(const boost::intrusive_ptr<IShader>& shader,
                 const detail::renderpass::SRenderState& block);
    // The pass of a finished technique, or null (logging "invalid pass" when asked).
    SBuildPass* findPass(const STemporaryID& technique, std::uint8_t pass) const;
    // A new parameter, known to be absent and valid; null when out of memory (logged).
    SParameterDef* appendParameter(const core::SSharedString& name, E_SHADER_PARAMETER_TYPE type,
                                   E_SHADER_PARAMETER_VALUE_TYPE valueType,
                                   std::uint32_t arraySize);
    // Binds parameter i of the stage (checked against the shader) as bindSlot does.
    bool bindCore(const SShaderParameterDef& definition, SParameterDef* parameter,
                  std::uint16_t globalId, std::uint16_t type, SBuildPass& pass,
                  std::uint16_t shaderParameter, unsigned stage);
    // Binds the pass's slot `index` to the material parameter, or with globalId != 0xFFFF to that
    // global, after the checks of the bind type against both definitions.
    bool bindSlot(const SShaderParameterDef& definition, SParameterDef* parameter,
                  std::uint16_t globalId, std::uint16_t type, SBuildPass& pass, unsigned index);
    // Points the slot at the parameter (or the global), letting go of what it held.
    static void fillSlot(SBindingSlot& slot, SParameterDef* parameter, std::uint16_t globalId);
    // Binds the slot, whose shader parameter is of no automatic type, as automatic binding says;
    // returns the updated light counter.
    std::uint16_t autoAddAndBindParameter(SBuildPass& pass, unsigned slot,
                                          std::uint16_t lightCounter,
                                          std::uint16_t materialLightCount);
    std::uint16_t autoBindLight(SBuildPass& pass, unsigned slot, std::uint16_t lightCounter,
                                std::uint16_t materialLightCount);
    // Binds the slot to an existing global with that bind type (0xFFFF: the global's own type);
    // an unknown global leaves the slot as it is.
    void bindGlobal(std::uint16_t globalId, std::uint16_t type, SBuildPass& pass, unsigned slot);
    void deduce();
    // The id made, or 0xFFFF; `pink` becomes the id of its "invalid pink stuff" parameter, if any.
    std::uint16_t buildRenderer(std::uint16_t& pink);
    static void resolveTextureBiases(const SBuildPass& pass, std::uint16_t* entries);

    // Technique maps.
    void clearTechniqueMaps();
    void recomputeTechniqueOffsets();

    IVideoDriver* m_driver;
    Collection m_renderers;
    // Holds the creation state and everything it points to.
    detail::CScratchArena m_arena;
    SCreationState* m_creation = nullptr;
    std::uint16_t m_pendingExistingId = INVALID_ID;
    // The renderer made last (its id may have gone, or gone to another, since).
    std::uint16_t m_lastBuiltId = INVALID_ID;
    // PinkStuffParameterName, interned once a renderer is begun (the shared string heap exists
    // then), so that the fallback colour's parameter is found by pointer.
    core::SSharedString m_pinkStuffName;

    // The stored technique maps (one block) and their names.
    unsigned char* m_techniqueMapBlock = nullptr;
    const unsigned char* const* m_techniqueMapTable = nullptr;
    const char* const* m_mapNames = nullptr;
    const char* const* m_groupNames = nullptr;
    std::uint32_t m_mapCount = 0;
    std::uint32_t m_groupCount = 0;
    std::uint32_t m_techniqueTotal = 0;
    detail::STechniqueMapNames* m_names;
};

}  // namespace video
}  // namespace talvek
