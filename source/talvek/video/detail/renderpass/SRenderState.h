// The render-state block of one render pass: blending, face culling, depth test, line and point
// size, polygon mode and offset, sample coverage and stencil, packed into eight 32-bit words and
// holding no pointer, so that blocks are copied and compared as raw memory. The GL drivers apply
// a block group by group against their cached GL state.
//
// Words 0 and 1 pack the enumerations, the stencil reference and mask and the flags (bits 28-31
// of word 1 always zero, so that blocks describing the same state are equal byte for byte);
// words 2 to 7 are BlendColor and the five floats. Every setter masks its value to the field's
// width, so that one field never spills into another.
//
// The accessor names are the attribute names under which a block serializes. Plain data; any
// thread may use a block it owns.
#pragma once

#include <cstdint>
#include <cstring>

#include "talvek/video/ERenderStates.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace io {
class IAttributes;
}

namespace video {

struct SRenderState;

namespace detail {
namespace renderpass {

// Where a packed field lies: packed word 0 or 1, first bit, bit count.
struct SPackedField {
    unsigned char Word;
    unsigned char Shift;
    unsigned char Width;

    constexpr std::uint32_t mask() const { return ((1u << Width) - 1u) << Shift; }
};

// Declares a packed field's position (Name##Field), getter and masking setter.
#define TALVEK_RENDER_STATE_FIELD(Name, Type, word, shift, width)                                  \
    static constexpr SPackedField Name##Field{word, shift, width};                                 \
    Type get##Name() const                                                                         \
    {                                                                                              \
        return static_cast<Type>(getField(Name##Field));                                           \
    }                                                                                              \
    void set##Name(Type value)                                                                     \
    {                                                                                              \
        setField(Name##Field, static_cast<std::uint32_t>(value));                                  \
    }

struct SRenderState {
    // The defaults: blend One/Zero with equation Add, depth test on with Less or Equal and the
    // depth mask on, culling off (side Back, counterclockwise front), stencil off with Always,
    // mask 255 and Keep, line width, point size, offset units and coverage value 1.0.
    SRenderState() = default;
    // The pass block of a pass of effect data: every field from its place in the full record,
    // nothing else of it.
    explicit SRenderState(const video::SRenderState& effect);

    TALVEK_RENDER_STATE_FIELD(BlendFactorSrc, E_BLEND_FACTOR, 0, 0, 4)
    TALVEK_RENDER_STATE_FIELD(BlendFactorDest, E_BLEND_FACTOR, 0, 4, 4)
    TALVEK_RENDER_STATE_FIELD(StencilFuncRef, std::uint8_t, 0, 8, 8)
    TALVEK_RENDER_STATE_FIELD(StencilFuncMask, std::uint8_t, 0, 16, 8)
    TALVEK_RENDER_STATE_FIELD(BlendEquation, E_BLEND_EQUATION, 0, 24, 3)
    TALVEK_RENDER_STATE_FIELD(DepthFunc, E_COMPARE_FUNC, 0, 27, 3)
    TALVEK_RENDER_STATE_FIELD(CullFace, E_FACE_SIDE, 0, 30, 2)

    TALVEK_RENDER_STATE_FIELD(StencilFunc, E_COMPARE_FUNC, 1, 0, 3)
    TALVEK_RENDER_STATE_FIELD(StencilOpFail, E_STENCIL_OP, 1, 3, 3)
    TALVEK_RENDER_STATE_FIELD(StencilOpZFail, E_STENCIL_OP, 1, 6, 3)
    TALVEK_RENDER_STATE_FIELD(StencilOpZPass, E_STENCIL_OP, 1, 9, 3)
    TALVEK_RENDER_STATE_FIELD(PolygonModeFront, E_POLYGON_MODE, 1, 12, 2)
    TALVEK_RENDER_STATE_FIELD(PolygonModeBack, E_POLYGON_MODE, 1, 14, 2)
    TALVEK_RENDER_STATE_FIELD(BlendEnable, bool, 1, 16, 1)
    TALVEK_RENDER_STATE_FIELD(CullFaceEnable, bool, 1, 17, 1)
    TALVEK_RENDER_STATE_FIELD(FrontFace, E_FACE_WINDING, 1, 18, 1)
    TALVEK_RENDER_STATE_FIELD(DepthTestEnable, bool, 1, 19, 1)
    TALVEK_RENDER_STATE_FIELD(DepthMask, bool, 1, 20, 1)
    TALVEK_RENDER_STATE_FIELD(PolygonOffsetFillEnable, bool, 1, 21, 1)
    TALVEK_RENDER_STATE_FIELD(PolygonOffsetLineEnable, bool, 1, 22, 1)
    TALVEK_RENDER_STATE_FIELD(PolygonOffsetPointEnable, bool, 1, 23, 1)
    TALVEK_RENDER_STATE_FIELD(SampleAlphaToCoverageEnable, bool, 1, 24, 1)
    TALVEK_RENDER_STATE_FIELD(SampleCoverageEnable, bool, 1, 25, 1)
    TALVEK_RENDER_STATE_FIELD(SampleCoverageInvert, bool, 1, 26, 1)
    TALVEK_RENDER_STATE_FIELD(StencilTestEnable, bool, 1, 27, 1)

    // A packed field's value, and its masked store.
    std::uint32_t getField(SPackedField field) const
    {
        return (Packed[field.Word] & field.mask()) >> field.Shift;
    }
    void setField(SPackedField field, std::uint32_t value)
    {
        Packed[field.Word] =
            (Packed[field.Word] & ~field.mask()) | ((value << field.Shift) & field.mask());
    }
    // Packed word 0 or 1 as a whole.
    std::uint32_t getPackedWord(unsigned index) const { return Packed[index]; }

    // Byte-wise equality of the whole block: there is no field-wise comparison.
    bool operator==(const SRenderState& other) const
    {
        return std::memcmp(this, &other, sizeof(SRenderState)) == 0;
    }
    bool operator!=(const SRenderState& other) const { return !(*this == other); }

    // What a block gives a material's sort hash: its first byte's low four bits (BlendFactorSrc)
    // at bits 8-11; the block is never hashed as a whole.
    std::uint32_t getSortHashBits() const { return (Packed[0] & 0xFu) << 8; }

    // Adds every field, enumerations by name, all writable: BlendEnable, BlendColor,
    // BlendEquation, BlendFactorSrc, BlendFactorDest, CullFaceEnable, CullFace, FrontFace,
    // DepthTestEnable, DepthFunc, DepthMask, LineWidth, PointSize, PolygonModeFront,
    // PolygonModeBack, the three PolygonOffset...Enable, PolygonOffsetFactor, PolygonOffsetUnits,
    // SampleAlphaToCoverageEnable, SampleCoverageEnable, SampleCoverageInvert,
    // SampleCoverageValue, StencilTestEnable, StencilFunc, StencilFuncRef, StencilFuncMask,
    // StencilOpFail, StencilOpZFail, StencilOpZPass.
    void serializeAttributes(io::IAttributes* out) const;
    // Reads the same attributes by name without testing their presence: what the set answers
    // for a missing one (false, 0, 0.0, colour 0, index -1) becomes the field's value, masked
    // to the field's width.
    void deserializeAttributes(io::IAttributes* in);

private:
    std::uint32_t Packed[2] = {0x18FF0001u, 0x00180007u};

public:
    SColor BlendColor;
    float LineWidth = 1.0f;
    float PointSize = 1.0f;
    float PolygonOffsetFactor = 0.0f;
    float PolygonOffsetUnits = 1.0f;
    float SampleCoverageValue = 1.0f;
};

#undef TALVEK_RENDER_STATE_FIELD

static_assert(sizeof(SRenderState) == 32, "a pass block is eight 32-bit words");

}  // namespace renderpass
}  // namespace detail
}  // namespace video
}  // namespace talvek
