// A material renderer: a named effect made of techniques, each a list of render passes (block,
// shader, binding table), plus the typed definitions of the effect's parameters and their
// default values. Materials are instances of one renderer and share everything but their values.
//
// One variable-size block holds it all, in this order: the fixed fields, the technique array,
// the definition array, the default-value block, the pass array (every technique's passes, one
// technique after the other), the 16-bit binding entries of all passes and the name. Only the
// material renderer manager's builder makes one, through allocate(); the structure never
// changes afterwards, only the defaults and the passes' render-state blocks do.
//
// A binding entry is a material parameter id (below the parameter count), 0x8000 | a global
// parameter id of the driver, or 0xFFFF for an unbound shader parameter; a pass has one per
// parameter of its shader, the vertex stage's first. While it has a driver the renderer holds
// one use of every global parameter its entries name.
//
// Reference counted through its header, held through boost::intrusive_ptr; the manager and
// every material of it hold one. Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/ISharedMemoryBlockHeader.h"
#include "talvek/core/SProcessBufferAllocator.h"
#include "talvek/core/SSharedString.h"
#include "talvek/video/SRenderPass.h"
#include "talvek/video/SShaderParameterDef.h"
#include "talvek/video/detail/IMaterialParameters.h"

namespace talvek {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace io

namespace video {

class CMaterialRenderer;
class IVideoDriver;

struct STechnique {
    core::SSharedString Name;
    std::uint8_t PassCount = 0;
    SRenderPass* Passes = nullptr;
};

namespace detail {
namespace material_renderer_manager {
// The builder's finished techniques; their passes' binding tables point into the entry array
// handed to CMaterialRenderer::allocate with them.
using STechniqueList = std::vector<STechnique, core::SProcessBufferAllocator<STechnique>>;
}  // namespace material_renderer_manager
}  // namespace detail

class CMaterialRenderer
    : public detail::IMaterialParameters<CMaterialRenderer,
                                         ISharedMemoryBlockHeader<CMaterialRenderer>> {
public:
    static constexpr std::uint8_t NO_TECHNIQUE = 255;
    static constexpr std::uint16_t NO_PARAMETER = 0xFFFF;
    static constexpr std::uint16_t GLOBAL_BINDING = 0x8000;
    static constexpr std::uint16_t UNBOUND = 0xFFFF;
    static constexpr unsigned MAX_TECHNIQUES = 255;

    // The renderer over copies of the techniques, passes (shaders grabbed), definitions (names
    // grabbed), the binding entries and the name, with zeroed defaults. Null, logged, when the
    // memory cannot be had, there is no technique or more than 255, or a technique has no pass.
    // A pass's binding table must point into `bindings` (or be null).
    static boost::intrusive_ptr<CMaterialRenderer>
    allocate(IVideoDriver* driver, std::uint16_t id, const char* name,
             const detail::material_renderer_manager::STechniqueList& techniques,
             std::uint16_t parameterCount, const SShaderParameterDef* const* definitions,
             std::uint32_t dataSize, std::uint16_t bindingCount, const std::uint16_t* bindings);

    CMaterialRenderer(const CMaterialRenderer&) = delete;
    CMaterialRenderer& operator=(const CMaterialRenderer&) = delete;

    // Null once the driver is gone (the manager clears it when it goes).
    IVideoDriver* getDriver() const { return m_driver; }
    // The manager tells its renderers that the driver is going: from then on they leave the
    // global parameters alone.
    void clearDriver() { m_driver = nullptr; }

    const char* getName() const { return m_name; }
    std::uint16_t getID() const { return m_id; }
    std::uint8_t getTechniqueCount() const { return m_techniqueCount; }
    const STechnique* getTechniques() const { return m_techniques; }
    const STechnique& getTechnique(std::uint8_t technique) const { return m_techniques[technique]; }
    const SRenderPass& getRenderPass(std::uint8_t technique, std::uint8_t pass) const
    {
        return m_techniques[technique].Passes[pass];
    }
    // All passes, technique after technique; the position of a technique's first pass.
    const SRenderPass* getRenderPasses() const { return m_passes; }
    unsigned getFirstPassIndex(std::uint8_t technique) const
    {
        return static_cast<unsigned>(m_techniques[technique].Passes - m_passes);
    }
    std::uint16_t getBindingCount() const { return m_bindingCount; }

    // 255 when no technique has that name; interns nothing.
    std::uint8_t getTechniqueID(const char* name) const;
    // The first parameter id at or after start with that type or name; 0xFFFF when none. The
    // name is not interned.
    std::uint16_t getParameterID(E_SHADER_PARAMETER_TYPE type, std::uint16_t start = 0) const;
    std::uint16_t getParameterID(const char* name, std::uint16_t start = 0) const;

    // Replaces the pass's block and sets its changed flag when the two differ. Technique and
    // pass must exist.
    void setRenderState(std::uint8_t technique, std::uint8_t pass,
                        const detail::renderpass::SRenderState& state);

    // The number of distinct first values (lights, an empty slot counting as one) of the light
    // parameters the pass binds.
    std::uint16_t getBindedLightCount(std::uint8_t technique, std::uint8_t pass) const;

    // "Name", the group "Parameter Defaults" with the defaults, the group "Techniques" with one
    // group per technique and in it "Pass 0", "Pass 1", ... with each pass's attributes.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options = nullptr) const;
    // The defaults and every pass's render state from the same groups; what is missing reads as
    // the set's defaults. Names, structure and bindings are never read.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options = nullptr);

    // Owner contract of the value template.
    std::uint16_t getParameterCount() const { return m_parameterCount; }
    const SShaderParameterDef* getParameterDef(unsigned short id) const
    {
        return id < m_parameterCount ? &m_definitions[id] : nullptr;
    }
    const SShaderParameterDef* getParameterDefs() const { return m_definitions; }
    unsigned char* getParameterBlock() { return m_defaults; }
    const unsigned char* getParameterBlock() const { return m_defaults; }
    unsigned short getParameterIdEnd() const { return m_parameterCount; }
    std::uint32_t getParameterDataSize() const { return m_dataSize; }
    void setDirty() {}

private:
    template <typename U>
    friend void talvek::intrusive_ptr_release(const ISharedMemoryBlockHeader<U>*);

    // Where each part lies in the block.
    struct SLayout;

    CMaterialRenderer(IVideoDriver* driver, std::uint16_t id, const char* name,
                      const detail::material_renderer_manager::STechniqueList& techniques,
                      std::uint16_t parameterCount, const SShaderParameterDef* const* definitions,
                      std::uint32_t dataSize, std::uint16_t bindingCount,
                      const std::uint16_t* bindings, const SLayout& layout);
    ~CMaterialRenderer();

    // Walks the global entries; `grab` takes a use of each, else releases one.
    void useGlobals(bool grab) const;

    IVideoDriver* m_driver;
    char* m_name;
    std::uint16_t m_id;
    std::uint16_t m_parameterCount;
    std::uint8_t m_techniqueCount;
    std::uint16_t m_bindingCount;
    std::uint32_t m_dataSize;
    STechnique* m_techniques;
    SRenderPass* m_passes;
    SShaderParameterDef* m_definitions;
    unsigned char* m_defaults;
    std::uint16_t* m_bindings;
};

}  // namespace video
}  // namespace talvek
