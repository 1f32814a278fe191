/*
 * Turns a vertex state and a fragment state into the description that the driver and materials
 * work from: vertex attributes, client-array bits, texture-coordinate slots and an ordered
 * parameter list. The deriving constructor does this once and then hashes the raw state bytes. An
 * empty shader points at its own state members instead, and only those are ever overwritten by
 * reading attributes. The batch baker is chosen last, by key, and shared only between shaders that
 * point at the same interned states.
 */
#include "talvek/video/gl/CFixedGLShader.h"

#include <algorithm>
#include <cstdio>

#include "talvek/io/IAttributes.h"
#include "talvek/video/BakerMap.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/gl/CFixedGLLightBaker.h"
#include "talvek/video/gl/CFixedGLNoLightBaker.h"
#include "talvek/video/gl/CFixedGLShaderManager.h"

namespace talvek {
namespace video {

namespace {

// Caps the lights that get parameters, and stands in for the hardware light count when there is no
// driver.
constexpr unsigned MAX_LIGHTS = 8;

const char* typeName(E_SHADER_PARAMETER_TYPE type)
{
    // The null pointer is there for its type alone, which picks the string table; the enumerator
    // then indexes it.
    return getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr))[type];
}

const char* attributeName(unsigned attribute)
{
    return getStringsInternal(static_cast<E_VERTEX_ATTRIBUTE*>(nullptr))[attribute];
}

// The definitions of stage 0 in the order materials bind them.
class CParameterList {
public:
    explicit CParameterList(
        std::vector<SShaderParameterDef, core::SAllocator<SShaderParameterDef>>& defs)
        : m_defs(defs)
    {
    }

    void add(E_SHADER_PARAMETER_TYPE type, E_SHADER_PARAMETER_VALUE_TYPE valueType)
    {
        // One array element, register 0 and no sub-ID argument: this overload is for parameters
        // that occur once per shader.
        m_defs.emplace_back(core::SSharedString(typeName(type)), type, valueType, 1, 0);
    }
    // format is "%s%u" or "%s [%u]" over the type name and the number, which is also the sub-ID.
    void add(E_SHADER_PARAMETER_TYPE type, E_SHADER_PARAMETER_VALUE_TYPE valueType,
             const char* format, unsigned number)
    {
        char name[64];
        // snprintf cuts an overlong name to 63 characters and a terminator instead of writing past
        // the buffer. For a type name T and number 2 the two formats give "T2" and "T [2]".
        std::snprintf(name, sizeof(name), format, typeName(type), number);
        m_defs.emplace_back(core::SSharedString(name), type, valueType, 1, 0,
                            static_cast<std::uint8_t>(number));
    }

private:
    std::vector<SShaderParameterDef, core::SAllocator<SShaderParameterDef>>& m_defs;
};

}  // namespace

// The state pointers refer to the shader's own members, which is how deserializeAttributes
// recognises a shader whose states it may write. Nothing is derived here.
CFixedGLShader::CFixedGLShader(std::uint16_t id, const char* name, IVideoDriver* driver)
    : IShader(id, name, driver), m_vertexState(&m_ownVertexState),
      m_fragmentState(&m_ownFragmentState)
{
}

CFixedGLShader::CFixedGLShader(std::uint16_t id, const char* name,
                               const SFixedGLShaderVertexState* vertex,
                               const SFixedGLShaderFragmentState* fragment, IVideoDriver* driver,
                               CFixedGLShaderManager* manager)
    : IShader(id, name, driver), m_vertexState(vertex), m_fragmentState(fragment),
      m_manager(manager)
{
    // derive reads the states through the pointers set above, so these have to be valid before the
    // body runs.
    derive();
    updateHash();
}

void CFixedGLShader::derive()
{
    const SFixedGLShaderVertexState& v = *m_vertexState;
    const SFixedGLShaderFragmentState& f = *m_fragmentState;
    const unsigned driverUnits = m_driver ? m_driver->getTextureUnitCount() : SLOT_COUNT;
    const unsigned driverLights = m_driver ? m_driver->getHardwareLightCount() : MAX_LIGHTS;
    const unsigned driverPlanes =
        m_driver ? m_driver->getMaxUserClipPlanes() : SFixedGLShaderFragmentState::CLIP_PLANE_COUNT;
    // The smallest of the three limits wins: a state with 3 active units on a driver with 2 yields
    // slots and parameters for units 0 and 1 only.
    const unsigned units = std::min(
        {f.getActiveUnitCount(), driverUnits, unsigned(SFixedGLShaderFragmentState::UNIT_COUNT)});
    const unsigned lights = std::min({v.getLightCount(), driverLights, MAX_LIGHTS});
    const unsigned planes =
        std::min(driverPlanes, unsigned(SFixedGLShaderFragmentState::CLIP_PLANE_COUNT));

    // Position and colour are the starting point; the lighting block below can take colour away,
    // and the colour generator, handled after it, puts it back. Swapping those two blocks would
    // lose the colour stream of a lit shader with a generator and no colour material.
    std::uint32_t mask = (1u << EVA_POSITION) | (1u << EVA_COLOR0);
    // Generated coordinates need normals, whichever unit asks for them; this loop looks at all
    // slots, not only at the units within the driver's limit.
    for (unsigned u = 0; u < SLOT_COUNT; ++u)
        if (v.getTexGen(u) != ETGT_NONE)
            mask |= 1u << EVA_NORMAL;
    if (v.getLightCount() != 0) {
        m_firstLightSubID = 0;
        mask |= 1u << EVA_NORMAL;
        // Without colour material the lit colour comes from the material's parameters, so the
        // vertex colour is not requested.
        if (!v.getColorMaterialEnable())
            mask &= ~(1u << EVA_COLOR0);
    }

    // Every unit that reads coordinates takes the next client slot; only the stream-fed ones
    // add a TexCoord attribute, numbered among themselves, so a generated unit before a fed one
    // neither steals nor shifts the fed unit's stream.
    std::uint32_t slotBits = 0;
    unsigned slot = 0;
    unsigned fed = 0;
    for (unsigned u = 0; u < units; ++u) {
        const bool generated = v.getTexGen(u) != ETGT_NONE;
        // A point sprite makes its own coordinates, unless they are generated anyway.
        if (!f.TexEnv[u].readsTexture() || (!generated && f.getPointSpriteReplace(u)))
            continue;
        // Example: unit 0 generated and unit 1 fed from a stream, both reading textures. Unit 0
        // takes slot 0 and unit 1 takes slot 1, so slotBits becomes 2 | 4 = 6, while only
        // EVA_TEXCOORD0 enters the mask, because unit 1 is the first fed unit.
        m_slotUnits[slot] = static_cast<std::uint8_t>(u);
        slotBits |= 1u << (slot + 1);
        ++slot;
        if (!generated)
            mask |= 1u << (EVA_TEXCOORD0 + fed++);
    }

    if (v.getColorGen() != ECG_NONE) {
        m_firstLightSubID = 0;
        mask |= (1u << EVA_COLOR0) | (1u << EVA_NORMAL);
        // The tangent-space generators need the whole basis, so tangent and binormal join the
        // normal.
        if (v.getColorGen() == ECG_TANGENT_SPACE_DIRECTIONAL_LIGHT ||
            v.getColorGen() == ECG_TANGENT_SPACE_POINT_LIGHT)
            mask |= (1u << EVA_TANGENT) | (1u << EVA_BINORMAL);
    }
    m_vertexAttributeMask = mask;
    // Bits 1 to 8 (0x1FE) are cleared from the attribute mask and filled with the slot bits
    // instead, so this word counts slots, generated ones included, where the attribute mask counts
    // streams.
    m_requiredStreams = (mask & ~0x1FEu) | slotBits;

    // Definitions follow the order of the enumeration, whatever order the bits were set in.
    for (unsigned a = 0; a < EVA_COUNT; ++a)
        if (mask & (1u << a))
            m_attributeDefs.emplace_back(core::SSharedString(attributeName(a)),
                                         E_VERTEX_ATTRIBUTE(a));

    // The order of the calls below fixes the parameter indices. The unlit baker looks up two
    // shaders' parameters by the same index, so the order must depend on nothing but the states
    // and the driver's limits.
    CParameterList params(m_parameterDefs);
    params.add(ESPT_DIFFUSE_COLOR, ESPVT_COLOR);
    if (v.getLightCount() != 0) {
        // With colour material on, the ambient colour is not a parameter of its own.
        if (!v.getColorMaterialEnable())
            params.add(ESPT_AMBIENT_COLOR, ESPVT_COLOR);
        params.add(ESPT_SPECULAR_COLOR, ESPVT_COLOR);
        params.add(ESPT_EMISSION_COLOR, ESPVT_COLOR);
        params.add(ESPT_SHININESS, ESPVT_FLOAT);
        params.add(ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF);
        // Uses the limited count: a state with 6 lights on hardware with 4 gets parameters for
        // lights 0 to 3, while the shared lighting parameters above depend only on the state
        // having lights.
        for (unsigned l = 0; l < lights; ++l) {
            params.add(ESPT_LIGHT_POSITION, ESPVT_FLOAT4, "%s [%u]", l);
            params.add(ESPT_LIGHT_DIRECTION, ESPVT_FLOAT3, "%s [%u]", l);
            params.add(ESPT_LIGHT_ATTENUATION, ESPVT_FLOAT3, "%s [%u]", l);
            params.add(ESPT_LIGHT_AMBIENT_COLOR, ESPVT_COLORF, "%s [%u]", l);
            params.add(ESPT_LIGHT_DIFFUSE_COLOR, ESPVT_COLORF, "%s [%u]", l);
            params.add(ESPT_LIGHT_SPECULAR_COLOR, ESPVT_COLORF, "%s [%u]", l);
            params.add(ESPT_LIGHT_SPOT_EXPONENT, ESPVT_FLOAT, "%s [%u]", l);
            params.add(ESPT_LIGHT_SPOT_CUTOFF, ESPVT_FLOAT, "%s [%u]", l);
        }
    }
    if (f.getAlphaTestEnable())
        params.add(ESPT_ALPHA_REF, ESPVT_FLOAT);
    for (unsigned u = 0; u < units; ++u) {
        const SFixedGLShaderTexEnv& env = f.TexEnv[u];
        if (env.readsTexture()) {
            params.add(ESPT_TEXTURE, ESPVT_SAMPLER2D, "%s%u", u);
            // Coordinates that are generated or replaced by a point sprite have no texture matrix,
            // though the texture itself is still a parameter.
            if (!f.getPointSpriteReplace(u) && v.getTexGen(u) == ETGT_NONE)
                params.add(ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, "%s%u", u);
        }
        if (env.readsConstant())
            params.add(ESPT_TEXTURE_ENV_COLOR, ESPVT_COLOR, "%s%u", u);
    }
    // The number is the plane's own index, not a running count: with planes 0 and 2 enabled the
    // sub-IDs are 0 and 2.
    for (unsigned m = 0; m < planes; ++m)
        if (f.getClipPlaneEnable(m))
            params.add(ESPT_CLIP_PLANE, ESPVT_FLOAT4, "%s%u", m);
    if (v.getFogMode() != EFM_NONE) {
        // Linear fog needs a start and end pair; every other mode that is not EFM_NONE takes a
        // density.
        if (v.getFogMode() == EFM_LINEAR)
            params.add(ESPT_FOG_START_END, ESPVT_FLOAT2, "%s%u", 0);
        else
            params.add(ESPT_FOG_DENSITY, ESPVT_FLOAT, "%s%u", 0);
        params.add(ESPT_FOG_COLOR, ESPVT_COLOR, "%s%u", 0);
    }
    // The generator encodes light 0, whose position a lit shader has already: a second parameter
    // of that name could not be bound apart from the first, nor stored in a ".shd" file.
    if (v.getColorGen() != ECG_NONE && lights == 0)
        params.add(ESPT_LIGHT_POSITION, ESPVT_FLOAT4, "%s [%u]", 0);

    // Passed on only now that both lists are complete, since adding a definition can move a
    // vector's storage.
    setVertexAttributeDefs(m_attributeDefs.data(),
                           static_cast<std::uint8_t>(m_attributeDefs.size()));
    setParameterDefs(0, m_parameterDefs.data(), static_cast<std::uint16_t>(m_parameterDefs.size()));
}

void CFixedGLShader::updateHash()
{
    m_shaderSize = sizeof(SFixedGLShaderVertexState) + sizeof(SFixedGLShaderFragmentState);
    // The total size seeds the fold, and the result over the vertex state seeds the one over the
    // fragment state, so the order of the two calls is part of the hash value.
    std::uint32_t h = foldFixedGLStateBytes(m_shaderSize, m_vertexState, sizeof(*m_vertexState));
    m_hashValue = foldFixedGLStateBytes(h, m_fragmentState, sizeof(*m_fragmentState));
}

void CFixedGLShader::serializeAttributes(io::IAttributes* out) const
{
    IShader::serializeAttributes(out);
    out->push("FixedGLShader");
    out->push("VertexAttributes");
    m_vertexState->serializeAttributes(out);
    out->pop();
    out->push("FragmentAttributes");
    m_fragmentState->serializeAttributes(out);
    out->pop();
    out->pop();
}

void CFixedGLShader::deserializeAttributes(io::IAttributes* in)
{
    IShader::deserializeAttributes(in);
    // The pointer comparison tells an empty shader from one that refers to states held elsewhere.
    // The hash is recomputed in both cases.
    if (m_vertexState == &m_ownVertexState) {
        in->push("FixedGLShader");
        in->push("VertexAttributes");
        m_ownVertexState.deserializeAttributes(in);
        in->pop();
        in->push("FragmentAttributes");
        m_ownFragmentState.deserializeAttributes(in);
        in->pop();
        in->pop();
    }
    updateHash();
}

void CFixedGLShader::initBatchBaker(std::uint32_t key) const
{
    if (!m_manager) {
        IShader::initBatchBaker(key);
        return;
    }
    const auto found = BakerMap.find(key);
    // The ownership test has to come before the cast: static_cast checks nothing, and the map may
    // hold another kind of baker under this key.
    if (found != BakerMap.end() && m_manager->isOwnBaker(found->second.get())) {
        const auto& baker = static_cast<const CFixedGLBaker&>(*found->second);
        // Comparing addresses is enough because equal states of one manager are interned as one
        // copy. It also rejects a baker whose key matches by a hash collision.
        if (&baker.getVertexState() == m_vertexState &&
            &baker.getFragmentState() == m_fragmentState) {
            m_batchBaker = found->second;
            return;
        }
    }
    // Made with one reference, which the pointer takes over.
    boost::intrusive_ptr<IBatchBaker> baker;
    if (m_vertexState->getLightCount() != 0)
        baker.reset(new CFixedGLLightBaker(*this), false);
    else
        baker.reset(new CFixedGLNoLightBaker(*this), false);
    // When the key is taken, the baker stored there stays, and the new one is held by this shader
    // alone.
    if (found == BakerMap.end())
        BakerMap.emplace(key, baker);
    m_batchBaker = baker;
}

}  // namespace video
}  // namespace talvek
