// The fixed-function pipeline configuration of a render pass, as plain words: the vertex stage
// (lighting, fog, texture-coordinate and colour generation) and the fragment stage (four texture
// environments, alpha test, unit count, clip planes). The fixed-function shader manager compares,
// hashes and interns them as their 4 and 68 bytes, so they carry no padding and no pointers.
//
// Every field read through these records is masked to its bits; whether an enumeration field
// holds a listed value is checked by validateFixedGLShaderStates (state words come from effect
// data and ".shd" files). Attribute reading keeps a field whose stored value is not listed.
#pragma once

#include <cstdint>

#include "talvek/video/EFixedShaderState.h"
#include "talvek/video/ERenderStates.h"

namespace talvek {
namespace io {
class IAttributes;
}

namespace video {

// Reads a bit field of a packed word.
constexpr std::uint32_t getBits(std::uint32_t word, unsigned first, unsigned count)
{
    return (word >> first) & ((1u << count) - 1u);
}

// Writes a bit field of a packed word; the value is cut to the field.
constexpr std::uint32_t setBits(std::uint32_t word, unsigned first, unsigned count,
                                std::uint32_t value)
{
    const std::uint32_t mask = ((1u << count) - 1u) << first;
    return (word & ~mask) | ((value << first) & mask);
}

// One texture unit's environment: mode, combiner word, scales.
//
// Combiner word: bits 0-2 RGB combine mode, bits 3-5 alpha combine mode; for argument k (0-2)
// the RGB operand at bits 6 + 2k, the alpha operand at 12 + 2k, the RGB source at 18 + 2k, the
// alpha source at 24 + 2k; bit 30 the unit reads its texture, bit 31 it reads the constant colour.
struct SFixedGLShaderTexEnv {
    static constexpr unsigned ARGUMENT_COUNT = 3;
    static constexpr std::uint32_t READS_TEXTURE = 1u << 30;
    static constexpr std::uint32_t READS_CONSTANT = 1u << 31;
    static constexpr std::uint32_t DEFAULT_COMBINER = 0x5862A000u;

    std::uint32_t EnvMode = ETEM_MODULATE;  // E_TEXTURE_ENV_MODE
    std::uint32_t Combiner = DEFAULT_COMBINER;
    float RGBScale = 1.0f;
    float AlphaScale = 1.0f;

    E_TEXTURE_COMBINE_MODE getRGBMode() const
    {
        return E_TEXTURE_COMBINE_MODE(getBits(Combiner, 0, 3));
    }
    E_TEXTURE_COMBINE_MODE getAlphaMode() const
    {
        return E_TEXTURE_COMBINE_MODE(getBits(Combiner, 3, 3));
    }
    E_TEXTURE_COMBINE_OPERAND getRGBOperand(unsigned arg) const
    {
        return E_TEXTURE_COMBINE_OPERAND(getBits(Combiner, 6 + 2 * arg, 2));
    }
    E_TEXTURE_COMBINE_OPERAND getAlphaOperand(unsigned arg) const
    {
        return E_TEXTURE_COMBINE_OPERAND(getBits(Combiner, 12 + 2 * arg, 2));
    }
    E_TEXTURE_COMBINE_SOURCE getRGBSource(unsigned arg) const
    {
        return E_TEXTURE_COMBINE_SOURCE(getBits(Combiner, 18 + 2 * arg, 2));
    }
    E_TEXTURE_COMBINE_SOURCE getAlphaSource(unsigned arg) const
    {
        return E_TEXTURE_COMBINE_SOURCE(getBits(Combiner, 24 + 2 * arg, 2));
    }
    void setRGBMode(E_TEXTURE_COMBINE_MODE m) { Combiner = setBits(Combiner, 0, 3, m); }
    void setAlphaMode(E_TEXTURE_COMBINE_MODE m) { Combiner = setBits(Combiner, 3, 3, m); }
    void setRGBOperand(unsigned arg, E_TEXTURE_COMBINE_OPERAND o)
    {
        Combiner = setBits(Combiner, 6 + 2 * arg, 2, o);
    }
    void setAlphaOperand(unsigned arg, E_TEXTURE_COMBINE_OPERAND o)
    {
        Combiner = setBits(Combiner, 12 + 2 * arg, 2, o);
    }
    void setRGBSource(unsigned arg, E_TEXTURE_COMBINE_SOURCE s)
    {
        Combiner = setBits(Combiner, 18 + 2 * arg, 2, s);
    }
    void setAlphaSource(unsigned arg, E_TEXTURE_COMBINE_SOURCE s)
    {
        Combiner = setBits(Combiner, 24 + 2 * arg, 2, s);
    }
    bool readsTexture() const { return (Combiner & READS_TEXTURE) != 0; }
    bool readsConstant() const { return (Combiner & READS_CONSTANT) != 0; }

    // Recomputes bits 30 and 31 from the mode, the combine modes and the sources.
    void updateTextureFlags();

    // The group "TexEnv<unit>" with "EnvMode", "RGBScale", "AlphaScale", "RGBMode", "AlphaMode"
    // and per argument k a group "CombinerState<k>" of operands and sources.
    void serializeAttributes(io::IAttributes* out, unsigned unit) const;
    // Reads that group back; an unlisted or missing value keeps its field. The usage flags are
    // recomputed after the mode, each combine mode and each source.
    void deserializeAttributes(io::IAttributes* in, unsigned unit);
};

// The vertex stage, one word: bit 0 ColorMaterialEnable, bit 1 NormalizeEnable, bit 2 ShadeModel,
// bit 3 LightModelTwoSideEnable, bits 4-11 LightCount, bits 12-13 FogMode, bits 14-15 FogHint,
// bits 16 + 3u .. 18 + 3u TexCoord generation of unit u (0-3), bits 28-30 ColorGen, bit 31 zero.
struct SFixedGLShaderVertexState {
    static constexpr unsigned TEX_GEN_UNITS = 4;

    std::uint32_t Word = 0;

    bool getColorMaterialEnable() const { return getBits(Word, 0, 1) != 0; }
    bool getNormalizeEnable() const { return getBits(Word, 1, 1) != 0; }
    E_SHADE_MODEL getShadeModel() const { return E_SHADE_MODEL(getBits(Word, 2, 1)); }
    bool getLightModelTwoSideEnable() const { return getBits(Word, 3, 1) != 0; }
    unsigned getLightCount() const { return getBits(Word, 4, 8); }
    E_FOG_MODE getFogMode() const { return E_FOG_MODE(getBits(Word, 12, 2)); }
    E_RENDER_HINT getFogHint() const { return E_RENDER_HINT(getBits(Word, 14, 2)); }
    E_TEX_GEN_TYPE getTexGen(unsigned unit) const
    {
        return E_TEX_GEN_TYPE(getBits(Word, 16 + 3 * unit, 3));
    }
    E_COLOR_GEN getColorGen() const { return E_COLOR_GEN(getBits(Word, 28, 3)); }

    void setColorMaterialEnable(bool on) { Word = setBits(Word, 0, 1, on); }
    void setNormalizeEnable(bool on) { Word = setBits(Word, 1, 1, on); }
    void setShadeModel(E_SHADE_MODEL m) { Word = setBits(Word, 2, 1, m); }
    void setLightModelTwoSideEnable(bool on) { Word = setBits(Word, 3, 1, on); }
    void setLightCount(unsigned n) { Word = setBits(Word, 4, 8, n); }
    void setFogMode(E_FOG_MODE m) { Word = setBits(Word, 12, 2, m); }
    void setFogHint(E_RENDER_HINT h) { Word = setBits(Word, 14, 2, h); }
    void setTexGen(unsigned unit, E_TEX_GEN_TYPE t) { Word = setBits(Word, 16 + 3 * unit, 3, t); }
    void setColorGen(E_COLOR_GEN g) { Word = setBits(Word, 28, 3, g); }

    // The fields as named attributes; the tex-gen fields in a group "TexGen".
    void serializeAttributes(io::IAttributes* out) const;
    // Reads them back, each masked to its field; an unlisted or missing value keeps its field.
    void deserializeAttributes(io::IAttributes* in);
};

// The fragment stage: four texture environments and a control word: bit 0 AlphaTestEnable,
// bits 1-3 AlphaFunc, bits 4-6 ActiveUnitCount, bits 7-12 clip planes 0-5 enabled, bits 13-20
// point-sprite coordinate replacement per unit (never serialized), bits 21-31 zero.
struct SFixedGLShaderFragmentState {
    static constexpr unsigned UNIT_COUNT = 4;
    static constexpr unsigned CLIP_PLANE_COUNT = 6;

    SFixedGLShaderTexEnv TexEnv[UNIT_COUNT];
    std::uint32_t Control = 0;

    bool getAlphaTestEnable() const { return getBits(Control, 0, 1) != 0; }
    E_COMPARE_FUNC getAlphaFunc() const { return E_COMPARE_FUNC(getBits(Control, 1, 3)); }
    unsigned getActiveUnitCount() const { return getBits(Control, 4, 3); }
    bool getClipPlaneEnable(unsigned plane) const { return getBits(Control, 7 + plane, 1) != 0; }
    bool getPointSpriteReplace(unsigned unit) const { return getBits(Control, 13 + unit, 1) != 0; }

    void setAlphaTestEnable(bool on) { Control = setBits(Control, 0, 1, on); }
    void setAlphaFunc(E_COMPARE_FUNC f) { Control = setBits(Control, 1, 3, f); }
    // A count above the stored one first brings the usage flags of the newly counted units up
    // to date.
    void setActiveUnitCount(unsigned count);
    void setClipPlaneEnable(unsigned plane, bool on)
    {
        Control = setBits(Control, 7 + plane, 1, on);
    }
    void setPointSpriteReplace(unsigned unit, bool on)
    {
        Control = setBits(Control, 13 + unit, 1, on);
    }

    // The four environment groups, then "AlphaTestEnable", "AlphaFunc", "ActiveUnitCount" and
    // "ClipPlaneEnable0" .. "ClipPlaneEnable5".
    void serializeAttributes(io::IAttributes* out) const;
    void deserializeAttributes(io::IAttributes* in);
};

static_assert(sizeof(SFixedGLShaderVertexState) == 4, "the vertex state is hashed as 4 bytes");
static_assert(sizeof(SFixedGLShaderFragmentState) == 68,
              "the fragment state is hashed as 68 bytes");

// Folds bytes into a hash as h = h * 13 + byte (unsigned bytes, 32-bit wrap-around).
std::uint32_t foldFixedGLStateBytes(std::uint32_t h, const void* bytes, unsigned count);

// The hash under which the manager keeps a fragment state: the fold of its 68 bytes from 0.
inline std::uint32_t hashFragmentState(const SFixedGLShaderFragmentState& state)
{
    return foldFixedGLStateBytes(0, &state, sizeof(state));
}

// Whether every enumeration field holds a listed value (fog hint, tex-gen, colour generation,
// environment and combine modes). Logs the first bad field under `where` and returns false.
bool validateFixedGLShaderStates(const SFixedGLShaderVertexState& vertex,
                                 const SFixedGLShaderFragmentState& fragment, const char* where);

}  // namespace video
}  // namespace talvek
