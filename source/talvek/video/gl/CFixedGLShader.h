// The "shader" of the fixed-function (OpenGL ES 1.1) driver: a vertex state and a fragment state,
// and what follows from them: the vertex attributes a pass must supply, the client arrays and
// texture-coordinate slots the driver enables, and the parameters (colours, lights, textures,
// texture matrices, alpha reference, clip planes, fog) a material feeds, named and typed like
// GLSL uniforms so that materials bind the same way on both drivers.
//
// A shader made by CFixedGLShaderManager points at the manager's interned states, so it must not
// outlive the manager; an empty shader has states of its own. Made with one reference.
// Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "talvek/core/SAllocator.h"
#include "talvek/video/IShader.h"
#include "talvek/video/gl/SFixedGLShaderStates.h"

namespace talvek {
namespace video {

class CFixedGLShaderManager;

class CFixedGLShader : public IShader {
public:
    static constexpr unsigned SLOT_COUNT = 4;
    static constexpr std::uint8_t NO_UNIT = 255;
    // Client-array bits beside the texture-coordinate slots (bit n + 1 for slot n).
    static constexpr std::uint32_t NORMAL_ARRAY = 1u << EVA_NORMAL;
    static constexpr std::uint32_t COLOR_ARRAY = 1u << EVA_COLOR0;

    // An empty shader: zero vertex word, default environments, zero control word; no
    // definitions, hash 0 until updateHash.
    CFixedGLShader(std::uint16_t id, const char* name, IVideoDriver* driver);
    // Derives attributes, slots and parameters from the states, which must stay valid for the
    // shader's life. The driver's texture unit count, hardware light count and user clip plane
    // count limit what is derived; without a driver the limits are 4 units, 8 lights, 6 planes.
    CFixedGLShader(std::uint16_t id, const char* name, const SFixedGLShaderVertexState* vertex,
                   const SFixedGLShaderFragmentState* fragment, IVideoDriver* driver,
                   CFixedGLShaderManager* manager = nullptr);

    // The base's attributes, then a group "FixedGLShader" with the groups "VertexAttributes"
    // and "FragmentAttributes".
    void serializeAttributes(io::IAttributes* out) const override;
    // Reads the same back into the shader's states and recomputes the hash; definitions are not
    // rebuilt. Only an empty shader's own states are written: interned states are shared, so a
    // manager-made shader reads only the base's part.
    void deserializeAttributes(io::IAttributes* in) override;
    void releaseDriverSpecificResources() override {}
    std::uint32_t getHashValue() const override { return m_hashValue; }
    std::uint32_t getShaderSize() const override { return m_shaderSize; }
    // A shader of a manager shares the fixed-function baker stored under the key when that
    // baker was made for the same interned states; otherwise (no baker yet, another kind, or
    // one of other states whose hash happens to be equal) it makes its own (lit or unlit),
    // stored in BakerMap only when the key was free. A shader without a manager takes the
    // generic baker.
    void initBatchBaker(std::uint32_t key) const override;

    // Size 72 (the state bytes); the hash folds 72 and then the 4 + 68 state bytes.
    void updateHash();

    CFixedGLShaderManager* getManager() const { return m_manager; }
    const SFixedGLShaderVertexState& getVertexState() const { return *m_vertexState; }
    const SFixedGLShaderFragmentState& getFragmentState() const { return *m_fragmentState; }
    // The client arrays a draw enables: bit n + 1 for texture-coordinate slot n, NORMAL_ARRAY,
    // COLOR_ARRAY, and bit 0 for the position.
    std::uint32_t getRequiredStreams() const { return m_requiredStreams; }
    // The unit that reads slot n; NO_UNIT for n past the last slot.
    std::uint8_t getSlotUnit(unsigned slot) const
    {
        return slot < SLOT_COUNT ? m_slotUnits[slot] : NO_UNIT;
    }
    // Whether unit u's coordinates are generated in software (no stream, no texture matrix).
    bool isTexCoordGenerated(unsigned unit) const
    {
        return unit < SLOT_COUNT && m_vertexState->getTexGen(unit) != ETGT_NONE;
    }

private:
    void derive();

    std::uint32_t m_hashValue = 0;
    std::uint32_t m_shaderSize = 0;
    std::uint32_t m_requiredStreams = 0;
    const SFixedGLShaderVertexState* m_vertexState;
    const SFixedGLShaderFragmentState* m_fragmentState;
    CFixedGLShaderManager* m_manager = nullptr;
    std::uint8_t m_slotUnits[SLOT_COUNT] = {NO_UNIT, NO_UNIT, NO_UNIT, NO_UNIT};

    // The empty shader's own states; unused by a derived shader.
    SFixedGLShaderVertexState m_ownVertexState;
    SFixedGLShaderFragmentState m_ownFragmentState;
    std::vector<SShaderVertexAttributeDef, core::SAllocator<SShaderVertexAttributeDef>>
        m_attributeDefs;
    std::vector<SShaderParameterDef, core::SAllocator<SShaderParameterDef>> m_parameterDefs;
};

}  // namespace video
}  // namespace talvek
