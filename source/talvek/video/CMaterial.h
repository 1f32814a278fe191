// A material: one material renderer plus this instance's own parameter values, its base
// technique, its technique-map group, per-technique dirty masks and per-technique sort hashes.
// Scene nodes and the game set its values; the driver commits it and clears its dirty bits; render
// lists sort by operator<, which looks at the sort hash first (through order keys taken once per
// sort).
//
// One variable-size block: the fixed fields, the value block (the renderer's data size, at the
// renderer's offsets) and one 32-bit sort hash per technique of the renderer. Reference counted
// through its header and held through boost::intrusive_ptr (allocate, clone), or made on the
// process-buffer heap as a plain pointer (allocateProcessBufferHeap, cloneHeap) that its maker
// ends with destroyProcessBufferHeap. It holds its renderer and, through its values, its own
// matrices and one reference on each texture and light.
//
// Sort hash of a single-pass technique: bits 24-31 the low XOR high byte of the first pass's
// shader id, 12-23 a fold (h = h x 13 + byte) of the texture references bound in the first pass,
// 8-11 the first pass's source blend factor, 0-7 the same fold of the other bound values (a
// matrix as its 16 floats and its identity flag); 0xFFFFFFFF for several passes. Techniques 8 and
// above have no dirty bits. Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/ISharedMemoryBlockHeader.h"
#include "talvek/core/SSharedString.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/detail/IMaterialParameters.h"
#include "talvek/video/detail/material/SRenderState.h"

namespace talvek {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace io

namespace video {

class CMaterial
    : public detail::IMaterialParameters<CMaterial, ISharedMemoryBlockHeader<CMaterial>> {
public:
    struct SStateWithoutRenderState {
        // The technique drawn with while no technique map is active.
        std::uint8_t BaseTechnique = 0;
        // Bit t belongs to technique t.
        std::uint8_t ParametersDirty = 0xFF;
        std::uint8_t HashDirty = 0xFF;
        // The material's group in the technique maps.
        std::uint8_t TechniqueMapGroup = 0;
    };

    // A material of the renderer with the default state and the renderer's defaults; the
    // 8-bit argument is not used. Null, logged, when the memory cannot be had.
    static boost::intrusive_ptr<CMaterial>
    allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const char* name = nullptr,
             unsigned char unused = 0);
    // Values null: the renderer's defaults. The render state is ignored (materials keep none).
    static boost::intrusive_ptr<CMaterial>
    allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const char* name,
             const SStateWithoutRenderState& state, const unsigned char* values,
             const detail::material::SRenderState* renderState = nullptr);
    // The same on the process-buffer heap, no reference taken; end it with
    // destroyProcessBufferHeap, never through an intrusive pointer.
    static CMaterial*
    allocateProcessBufferHeap(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                              const char* name, const SStateWithoutRenderState& state,
                              const unsigned char* values,
                              const detail::material::SRenderState* renderState = nullptr);
    static void destroyProcessBufferHeap(CMaterial* material);

    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // Materials keep no render state of their own.
    static std::uint32_t getRenderStateBlockSize(const CMaterialRenderer*) { return 0; }
    void setRenderStateInternal(std::uint8_t, std::uint8_t, const detail::material::SRenderState&)
    {
    }

    // Copies the values in and takes the material's own matrices and references; with dropFirst
    // it first lets go of what the values held.
    void init(const unsigned char* values, const detail::material::SRenderState* renderState,
              bool dropFirst);
    // Base technique 0, group 0, both masks set, the renderer's defaults.
    void reset(const detail::material::SRenderState* renderState = nullptr);

    // A new material of the same renderer with this one's state, values and hash words, named
    // `name` (this one's name when null).
    boost::intrusive_ptr<CMaterial> clone(const char* name = nullptr) const;
    CMaterial* cloneHeap(const char* name = nullptr) const;

    const boost::intrusive_ptr<CMaterialRenderer>& getMaterialRenderer() const
    {
        return m_renderer;
    }
    const core::SSharedString& getName() const { return m_name; }
    const SStateWithoutRenderState& getState() const { return m_state; }
    std::uint8_t getBaseTechnique() const { return m_state.BaseTechnique; }
    // Must name a technique of the renderer.
    void setBaseTechnique(std::uint8_t technique) { m_state.BaseTechnique = technique; }
    std::uint8_t getTechniqueMapGroup() const { return m_state.TechniqueMapGroup; }
    void setTechniqueMapGroup(std::uint8_t group) { m_state.TechniqueMapGroup = group; }

    // The technique to draw with: the base technique, or what the driver's active technique
    // map gives for the renderer, the group and the base technique.
    std::uint8_t getTechnique() const;

    // The current technique's sort hash, brought up to date first.
    std::uint32_t getHashCode() const;
    void updateHashCode(std::uint8_t technique) const;
    void updateParametersHashCode(std::uint8_t technique) const;
    void updateRenderStateHashCode(std::uint8_t technique) const;
    // The stored word of a technique, as it is.
    std::uint32_t getStoredHashCode(std::uint8_t technique) const { return m_hashCodes[technique]; }

    // After the driver committed the material: clears the current technique's parameters-dirty
    // bit, first bringing the value bits of its hash up to date.
    void unsetParametersDirty();

    // Same hash, passes (shader objects and blocks) and bound values.
    bool operator==(const CMaterial& other) const;
    bool operator!=(const CMaterial& other) const { return !(*this == other); }
    // A strict weak order: the hash, the pass count, then pass by pass the shader id, (first
    // pass) the renderer and the technique, textures by address, the source blend factor, the
    // other values byte-wise.
    bool operator<(const CMaterial& other) const;
    bool areParametersEqual(std::uint8_t technique, std::uint8_t passCount, const CMaterial& other,
                            std::uint8_t otherTechnique) const;
    // True when this material sorts before the other.
    bool compare(std::uint8_t technique, std::uint8_t passCount, const CMaterial& other,
                 std::uint8_t otherTechnique) const;

    // What the order reads first, taken once per material when many are sorted: the current
    // technique and a key whose order is the first steps of operator<. Bits 32-63 hold the hash
    // as getHashCode brings it up to date, 28-31 the technique's pass count, 14-27 the first
    // pass's shader id, 0-13 the renderer id. Whole counts and ids would need 72 bits; these
    // hold counts to 14 and ids to 16382 exactly. A field too big for its bits holds all ones
    // and the fields after it hold 0 (as they do after a pass count of 0, which compares
    // nothing more): keys that tie leave the rest to the full order, so the keys never change
    // an answer. A key is stale as soon as the technique or the hash can change (a value, the
    // base technique or the group set, another technique map, a pass block replaced): take the
    // keys when a sort starts and drop them when it ends.
    struct SOrderKey {
        std::uint64_t Key = 0;
        std::uint8_t Technique = 0;
    };
    SOrderKey getOrderKey() const;
    // operator< and operator== over the keys this material and the other gave for this sort.
    bool isBefore(const SOrderKey& mine, const CMaterial& other, const SOrderKey& theirs) const;
    bool isEqual(const SOrderKey& mine, const CMaterial& other, const SOrderKey& theirs) const;

    // "Name", "Material Renderer", "BDAE File" (the first loaded effect file defining the
    // renderer's effect), "BaseTechnique" (by technique name) and the group "Parameters".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options = nullptr) const;
    // "BaseTechnique" by name (one naming no technique keeps the base technique, logged) and the
    // group "Parameters".
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options = nullptr);

    // Owner contract of the value template.
    const SShaderParameterDef* getParameterDef(unsigned short id) const
    {
        return m_renderer->getParameterDef(id);
    }
    unsigned char* getParameterBlock() { return m_values; }
    const unsigned char* getParameterBlock() const { return m_values; }
    unsigned short getParameterIdEnd() const { return m_renderer->getParameterCount(); }
    void setDirty()
    {
        m_state.ParametersDirty = 0xFF;
        m_state.HashDirty = 0xFF;
    }

private:
    template <typename U>
    friend void talvek::intrusive_ptr_release(const ISharedMemoryBlockHeader<U>*);

    CMaterial(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const char* name,
              const SStateWithoutRenderState& state, const unsigned char* values,
              const detail::material::SRenderState* renderState);
    ~CMaterial();

    static std::size_t blockSize(const CMaterialRenderer& renderer);
    // Constructs in storage of blockSize bytes.
    static CMaterial* construct(void* storage,
                                const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                const char* name, const SStateWithoutRenderState& state,
                                const unsigned char* values);
    void copyHashCodes(const CMaterial& source);
    // The technique's hash, brought up to date as getHashCode does for the current one.
    std::uint32_t refreshHashCode(std::uint8_t technique) const;
    // operator< and operator== from the techniques and their refreshed hashes on.
    bool isBefore(std::uint8_t technique, std::uint32_t hash, const CMaterial& other,
                  std::uint8_t otherTechnique, std::uint32_t otherHash) const;
    bool isEqual(std::uint8_t technique, std::uint32_t hash, const CMaterial& other,
                 std::uint8_t otherTechnique, std::uint32_t otherHash) const;
    // Calls f(this side's definition, the other's, this side's values, the other's) for every
    // binding position of the two passes where both name a material parameter; false as soon as
    // f gives false.
    template <class F>
    bool forEachBoundValuePair(const SRenderPass& mine, const CMaterial& other,
                               const SRenderPass& theirs, F&& f) const;
    static bool hasBit(std::uint8_t mask, std::uint8_t technique)
    {
        return technique < 8 && (mask >> technique & 1u) != 0;
    }

    boost::intrusive_ptr<CMaterialRenderer> m_renderer;
    mutable SStateWithoutRenderState m_state;
    std::uint32_t* m_hashCodes;
    core::SSharedString m_name;
    unsigned char* m_values;
};

}  // namespace video
}  // namespace talvek
