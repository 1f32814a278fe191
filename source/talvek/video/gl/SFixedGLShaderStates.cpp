/*
 * Stores fixed-function shader states as named attributes, loads them back, derives what each
 * texture unit reads, folds state bytes into a number and checks ranges. Enumerations travel as
 * names from string tables; on loading, a missing or unlisted name leaves the present value alone.
 * The texture and constant flags in Combiner follow from the modes and sources, so the loaders
 * refresh them after each change to one of these. Range checking is a separate call that loading
 * does not make.
 */
#include "talvek/video/gl/SFixedGLShaderStates.h"

#include <cstdio>

#include "talvek/io/IAttributes.h"
#include "talvek/os/Printer.h"
#include "talvek/video/detail/EFixedShaderStateStrings.h"
#include "talvek/video/detail/ERenderStatesStrings.h"

namespace talvek {
namespace video {

namespace {

template <typename E> const char* const* names()
{
    // The null pointer serves only to carry the type E, which picks the table.
    return getStringsInternal(static_cast<E*>(nullptr));
}

template <typename E> unsigned nameCount()
{
    // The table must end with a null entry, which is not counted: three names and a null give 3.
    // The count is taken afresh on each call.
    const char* const* table = names<E>();
    unsigned n = 0;
    while (table[n])
        ++n;
    return n;
}

// Writes an enumeration field by name; a value outside the table (kept from bad data) is written
// as an empty text rather than read past the table.
template <typename E>
void addEnumField(io::IAttributes* out, const char* name, unsigned value, bool readOnly)
{
    if (value < nameCount<E>())
        out->addEnum(name, int(value), names<E>(), readOnly);
    else
        out->addEnum(name, "", names<E>(), readOnly);
}

// The listed index of a stored enumeration, or -1 when missing or unlisted.
template <typename E> int readEnumField(io::IAttributes* in, const char* name)
{
    return in->existsAttribute(name) ? in->getEnum(name, names<E>()) : -1;
}

// What one half of a combiner, colour or alpha, reads.
struct SUsage {
    bool texture;
    bool constant;
};

SUsage combinerUsage(unsigned mode, E_TEXTURE_COMBINE_SOURCE s0, E_TEXTURE_COMBINE_SOURCE s1,
                     E_TEXTURE_COMBINE_SOURCE s2)
{
    // Only the arguments a mode uses count: two for the first group, three for interpolation, one
    // for replacement. ETCM_REPLACE with s0 constant and s1 texture gives {false, true}, since s1
    // is not read. A mode not listed counts as reading the texture alone.
    switch (mode) {
    case ETCM_MODULATE:
    case ETCM_ADD:
    case ETCM_ADD_SIGNED:
    case ETCM_SUBTRACT:
    case ETCM_DOT3_RGB:
        return {s0 == ETCS_TEXTURE || s1 == ETCS_TEXTURE,
                s0 == ETCS_CONSTANT || s1 == ETCS_CONSTANT};
    case ETCM_INTERPOLATE:
        return {s0 == ETCS_TEXTURE || s1 == ETCS_TEXTURE || s2 == ETCS_TEXTURE,
                s0 == ETCS_CONSTANT || s1 == ETCS_CONSTANT || s2 == ETCS_CONSTANT};
    case ETCM_REPLACE:
        return {s0 == ETCS_TEXTURE, s0 == ETCS_CONSTANT};
    default:
        return {true, false};
    }
}

// Logs a field outside its enumeration.
bool refuseField(const char* where, const char* field, unsigned value)
{
    // The validator returns this result as its own answer.
    return os::logFailure(where, "%s %u is outside its enumeration", field, value);
}

}  // namespace

void SFixedGLShaderTexEnv::updateTextureFlags()
{
    // Both flags are cleared first, so that one set under an earlier mode does not linger.
    Combiner &= ~(READS_TEXTURE | READS_CONSTANT);
    // Outside ETEM_COMBINE the combiner modes and sources play no part: the texture counts as
    // read, and ETEM_BLEND adds the constant.
    if (EnvMode != ETEM_COMBINE) {
        Combiner |= READS_TEXTURE;
        if (EnvMode == ETEM_BLEND)
            Combiner |= READS_CONSTANT;
        return;
    }
    const SUsage rgb =
        combinerUsage(getRGBMode(), getRGBSource(0), getRGBSource(1), getRGBSource(2));
    const SUsage alpha =
        combinerUsage(getAlphaMode(), getAlphaSource(0), getAlphaSource(1), getAlphaSource(2));
    // One half is enough to set a flag: colour modulating the texture with alpha replaced by the
    // constant sets both.
    if (rgb.texture || alpha.texture)
        Combiner |= READS_TEXTURE;
    if (rgb.constant || alpha.constant)
        Combiner |= READS_CONSTANT;
}

void SFixedGLShaderTexEnv::serializeAttributes(io::IAttributes* out, unsigned unit) const
{
    // The unit number goes with the group, and each argument gets a numbered group inside it.
    // Every push needs its pop, or later fields would land in the wrong group. The derived flags
    // are not written as fields of their own.
    out->push("TexEnv", int(unit));
    addEnumField<E_TEXTURE_ENV_MODE>(out, "EnvMode", EnvMode, false);
    out->addFloat("RGBScale", RGBScale);
    out->addFloat("AlphaScale", AlphaScale);
    addEnumField<E_TEXTURE_COMBINE_MODE>(out, "RGBMode", getRGBMode(), false);
    addEnumField<E_TEXTURE_COMBINE_MODE>(out, "AlphaMode", getAlphaMode(), false);
    for (unsigned k = 0; k < ARGUMENT_COUNT; ++k) {
        out->push("CombinerState", int(k));
        addEnumField<E_TEXTURE_COMBINE_OPERAND>(out, "RGBOperand", getRGBOperand(k), false);
        addEnumField<E_TEXTURE_COMBINE_OPERAND>(out, "AlphaOperand", getAlphaOperand(k), false);
        addEnumField<E_TEXTURE_COMBINE_SOURCE>(out, "RGBSource", getRGBSource(k), false);
        addEnumField<E_TEXTURE_COMBINE_SOURCE>(out, "AlphaSource", getAlphaSource(k), false);
        out->pop();
    }
    out->pop();
}

void SFixedGLShaderTexEnv::deserializeAttributes(io::IAttributes* in, unsigned unit)
{
    in->push("TexEnv", int(unit));
    int v = readEnumField<E_TEXTURE_ENV_MODE>(in, "EnvMode");
    if (v >= 0) {
        // The flags may pass through values from a half-loaded state, but the last refresh sees
        // every mode and source loaded here.
        EnvMode = std::uint32_t(v);
        updateTextureFlags();
    }
    if (in->existsAttribute("RGBScale"))
        RGBScale = in->getFloat("RGBScale");
    if (in->existsAttribute("AlphaScale"))
        AlphaScale = in->getFloat("AlphaScale");
    if ((v = readEnumField<E_TEXTURE_COMBINE_MODE>(in, "RGBMode")) >= 0) {
        setRGBMode(E_TEXTURE_COMBINE_MODE(v));
        updateTextureFlags();
    }
    if ((v = readEnumField<E_TEXTURE_COMBINE_MODE>(in, "AlphaMode")) >= 0) {
        setAlphaMode(E_TEXTURE_COMBINE_MODE(v));
        updateTextureFlags();
    }
    for (unsigned k = 0; k < ARGUMENT_COUNT; ++k) {
        in->push("CombinerState", int(k));
        // Operands do not enter updateTextureFlags, so these two need no refresh, unlike the
        // sources below.
        if ((v = readEnumField<E_TEXTURE_COMBINE_OPERAND>(in, "RGBOperand")) >= 0)
            setRGBOperand(k, E_TEXTURE_COMBINE_OPERAND(v));
        if ((v = readEnumField<E_TEXTURE_COMBINE_OPERAND>(in, "AlphaOperand")) >= 0)
            setAlphaOperand(k, E_TEXTURE_COMBINE_OPERAND(v));
        if ((v = readEnumField<E_TEXTURE_COMBINE_SOURCE>(in, "RGBSource")) >= 0) {
            setRGBSource(k, E_TEXTURE_COMBINE_SOURCE(v));
            updateTextureFlags();
        }
        if ((v = readEnumField<E_TEXTURE_COMBINE_SOURCE>(in, "AlphaSource")) >= 0) {
            setAlphaSource(k, E_TEXTURE_COMBINE_SOURCE(v));
            updateTextureFlags();
        }
        in->pop();
    }
    in->pop();
}

void SFixedGLShaderVertexState::serializeAttributes(io::IAttributes* out) const
{
    out->addBool("ColorMaterialEnable", getColorMaterialEnable(), true);
    out->addBool("NormalizeEnable", getNormalizeEnable(), true);
    addEnumField<E_SHADE_MODEL>(out, "ShadeModel", getShadeModel(), true);
    out->addBool("LightModelTwoSideEnable", getLightModelTwoSideEnable(), true);
    out->addInt("LightCount", int(getLightCount()), true);
    addEnumField<E_FOG_MODE>(out, "FogMode", getFogMode(), true);
    addEnumField<E_RENDER_HINT>(out, "FogHint", getFogHint(), true);
    out->push("TexGen");
    // Sixteen bytes hold the eight letters of TexCoord, up to seven digits and the terminator.
    char name[16];
    for (unsigned u = 0; u < TEX_GEN_UNITS; ++u) {
        std::snprintf(name, sizeof(name), "TexCoord%u", u);
        addEnumField<E_TEX_GEN_TYPE>(out, name, getTexGen(u), false);
    }
    out->pop();
    addEnumField<E_COLOR_GEN>(out, "ColorGen", getColorGen(), true);
}

void SFixedGLShaderVertexState::deserializeAttributes(io::IAttributes* in)
{
    if (in->existsAttribute("ColorMaterialEnable"))
        setColorMaterialEnable(in->getBool("ColorMaterialEnable"));
    if (in->existsAttribute("NormalizeEnable"))
        setNormalizeEnable(in->getBool("NormalizeEnable"));
    // One variable serves all the enumerations; each read overwrites it before its test, so -1
    // from one field does not affect the next.
    int v = readEnumField<E_SHADE_MODEL>(in, "ShadeModel");
    if (v >= 0)
        setShadeModel(E_SHADE_MODEL(v));
    if (in->existsAttribute("LightModelTwoSideEnable"))
        setLightModelTwoSideEnable(in->getBool("LightModelTwoSideEnable"));
    if (in->existsAttribute("LightCount"))
        setLightCount(unsigned(in->getInt("LightCount")));
    if ((v = readEnumField<E_FOG_MODE>(in, "FogMode")) >= 0)
        setFogMode(E_FOG_MODE(v));
    if ((v = readEnumField<E_RENDER_HINT>(in, "FogHint")) >= 0)
        setFogHint(E_RENDER_HINT(v));
    in->push("TexGen");
    char name[16];
    for (unsigned u = 0; u < TEX_GEN_UNITS; ++u) {
        // The name must be built exactly as in serializeAttributes, or the stored value is not
        // found.
        std::snprintf(name, sizeof(name), "TexCoord%u", u);
        if ((v = readEnumField<E_TEX_GEN_TYPE>(in, name)) >= 0)
            setTexGen(u, E_TEX_GEN_TYPE(v));
    }
    in->pop();
    if ((v = readEnumField<E_COLOR_GEN>(in, "ColorGen")) >= 0)
        setColorGen(E_COLOR_GEN(v));
}

void SFixedGLShaderFragmentState::setActiveUnitCount(unsigned count)
{
    const unsigned old = getActiveUnitCount();
    // The mask fits the count to its three bits, so 9 becomes 1 and 8 becomes 0.
    count &= 7u;
    // Units that become active get fresh flags: going from 1 to 3 refreshes units 1 and 2, and
    // lowering the count refreshes none. The second test keeps the index inside TexEnv when the
    // count exceeds UNIT_COUNT.
    for (unsigned u = old; u < count && u < UNIT_COUNT; ++u)
        TexEnv[u].updateTextureFlags();
    Control = setBits(Control, 4, 3, count);
}

void SFixedGLShaderFragmentState::serializeAttributes(io::IAttributes* out) const
{
    for (unsigned u = 0; u < UNIT_COUNT; ++u)
        TexEnv[u].serializeAttributes(out, u);
    out->addBool("AlphaTestEnable", getAlphaTestEnable(), true);
    addEnumField<E_COMPARE_FUNC>(out, "AlphaFunc", getAlphaFunc(), true);
    out->addInt("ActiveUnitCount", int(getActiveUnitCount()), true);
    // ClipPlaneEnable has fifteen letters, which leaves room for eight digits and the terminator.
    char name[24];
    for (unsigned p = 0; p < CLIP_PLANE_COUNT; ++p) {
        std::snprintf(name, sizeof(name), "ClipPlaneEnable%u", p);
        out->addBool(name, getClipPlaneEnable(p), true);
    }
}

void SFixedGLShaderFragmentState::deserializeAttributes(io::IAttributes* in)
{
    // The units are loaded before the active count, so setActiveUnitCount derives its flags from
    // the new modes and sources.
    for (unsigned u = 0; u < UNIT_COUNT; ++u)
        TexEnv[u].deserializeAttributes(in, u);
    if (in->existsAttribute("AlphaTestEnable"))
        setAlphaTestEnable(in->getBool("AlphaTestEnable"));
    const int f = readEnumField<E_COMPARE_FUNC>(in, "AlphaFunc");
    if (f >= 0)
        setAlphaFunc(E_COMPARE_FUNC(f));
    if (in->existsAttribute("ActiveUnitCount"))
        setActiveUnitCount(unsigned(in->getInt("ActiveUnitCount")));
    char name[24];
    for (unsigned p = 0; p < CLIP_PLANE_COUNT; ++p) {
        std::snprintf(name, sizeof(name), "ClipPlaneEnable%u", p);
        if (in->existsAttribute(name))
            setClipPlaneEnable(p, in->getBool(name));
    }
}

std::uint32_t foldFixedGLStateBytes(std::uint32_t h, const void* bytes, unsigned count)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    // Starting from 1, the bytes 2 and 3 give 1 * 13 + 2 = 15, then 15 * 13 + 3 = 198; in the
    // other order they give 210. Overflow wraps at 32 bits. Passing the result in as the next h
    // continues the fold over several blocks, and a count of zero returns h unchanged. Every byte
    // counts, so any padding in the block must hold settled values for equal states to agree.
    for (unsigned i = 0; i < count; ++i)
        h = h * 13u + p[i];
    return h;
}

bool validateFixedGLShaderStates(const SFixedGLShaderVertexState& vertex,
                                 const SFixedGLShaderFragmentState& fragment, const char* where)
{
    // The first field out of range ends the check, so one call reports at most one field.
    if (vertex.getFogHint() >= ERH_COUNT)
        return refuseField(where, "FogHint", vertex.getFogHint());
    for (unsigned u = 0; u < SFixedGLShaderVertexState::TEX_GEN_UNITS; ++u)
        if (vertex.getTexGen(u) >= ETGT_COUNT)
            return refuseField(where, "TexGen", vertex.getTexGen(u));
    if (vertex.getColorGen() >= ECG_COUNT)
        return refuseField(where, "ColorGen", vertex.getColorGen());
    // Every unit is checked, whether or not the active count covers it, so bad data in an idle
    // unit refuses the whole state.
    for (const SFixedGLShaderTexEnv& env : fragment.TexEnv) {
        if (env.EnvMode >= ETEM_COUNT)
            return refuseField(where, "EnvMode", env.EnvMode);
        if (env.getRGBMode() >= ETCM_COUNT)
            return refuseField(where, "RGBMode", env.getRGBMode());
        if (env.getAlphaMode() >= ETCM_COUNT)
            return refuseField(where, "AlphaMode", env.getAlphaMode());
    }
    return true;
}

}  // namespace video
}  // namespace talvek
