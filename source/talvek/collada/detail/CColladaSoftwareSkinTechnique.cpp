/*
 * Skins vertices on the CPU, blending source positions and normals by the joint palette into the
 * proxy's streams. init() finds the light parameter of a fixed-function material, gives the proxy
 * float streams and, unless told otherwise, asks the driver for a persistent process buffer.
 * onPrepareBufferForRendering() obtains the output memory and calls skin() only when the driver
 * reports it attached. skin() brings the palette up to date first, then reads the light id that
 * init() stored by material hash and works through the vertex range of the source.
 */
#include "talvek/collada/detail/CColladaSoftwareSkinTechnique.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/gl/CFixedGLShader.h"

namespace talvek {
namespace collada {
namespace detail {

namespace {

// Marks an empty binding as well as a material without a light. Its bits include GLOBAL_PARAMETER,
// so it must be tested before that flag is.
constexpr std::uint16_t NO_LIGHT = 0xFFFF;
// This bit marks an id of the global parameter manager: 0x8005 is global parameter 5, while 0x0005
// is parameter 5 of the material itself.
constexpr std::uint16_t GLOBAL_PARAMETER = 0x8000;
// The fixed-function drivers.
constexpr unsigned FIXED_FUNCTION_DRIVERS = 0x7;
constexpr unsigned POSITION = 1u << video::EVA_POSITION;
constexpr unsigned NORMAL = 1u << video::EVA_NORMAL;
constexpr unsigned COLOR0 = 1u << video::EVA_COLOR0;

// Pass 0 of the material's current technique; null without one.
const video::SRenderPass* firstPass(const SSkinBuffer& buffer)
{
    const video::CMaterial* material = buffer.Material.get();
    const video::CMaterialRenderer* renderer =
        material ? material->getMaterialRenderer().get() : nullptr;
    if (!renderer)
        return nullptr;
    const std::uint8_t technique = material->getTechnique();
    // The technique index comes from the material and the table from its renderer, so the index is
    // checked before the table is read.
    if (technique >= renderer->getTechniqueCount())
        return nullptr;
    const video::STechnique& entry = renderer->getTechnique(technique);
    return entry.PassCount ? entry.Passes : nullptr;
}

const video::IShader* passShader(const SSkinBuffer& buffer)
{
    const video::SRenderPass* pass = firstPass(buffer);
    return pass ? pass->Shader : nullptr;
}

// Whether vertices [start, end) of the stream are `components` or more floats inside its buffer.
bool holdsFloats(const video::SVertexStream* stream, unsigned start, unsigned end,
                 unsigned components)
{
    // The null tests come first because the later ones read through the stream. A stream with more
    // components than asked for passes, as callers copy only the leading ones; for three
    // components the range test uses 12 bytes per vertex.
    return stream && stream->Buffer && stream->ValueType == video::EVAVT_FLOAT &&
           stream->ComponentCount >= components &&
           stream->holds(start, end, components * sizeof(float));
}

// The stream of an attribute, null when the block has none.
template <typename Streams> auto streamOf(Streams& streams, unsigned attribute)
{
    // The block answers a missing attribute with its end pointer, which must not be read as a
    // stream; callers get null instead.
    auto* stream = streams.getStream(attribute);
    return stream == streams.end() ? nullptr : stream;
}

void normalize(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero.
    if (length > 0) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

// The bytes of vertex v's value.
template <typename Byte> Byte* at(Byte* data, const video::SVertexStream& stream, unsigned v)
{
    return data + stream.getBytePosition(v);
}

}  // namespace

void CColladaSoftwareSkinTechnique::prepareCache()
{
    // The flag lives in the shared cache, so the palette is computed again only after something
    // has marked it stale. It is cleared at the end, once every joint's entry is in place.
    if (!(m_cache.Flags & SSkinCache::EF_BONE_MATRICES_STALE))
        return;
    preparePtrCache();
    m_cache.BoneMatrices.resize(m_skin.JointCount);
    for (unsigned j = 0; j < m_skin.JointCount; ++j)
        m_cache.BoneMatrices[j] = paletteEntry(j);
    m_cache.Flags &= ~static_cast<std::uint32_t>(SSkinCache::EF_BONE_MATRICES_STALE);
}

bool CColladaSoftwareSkinTechnique::checkAvailability(const video::STechnique& technique)
{
    (void)technique;
    return true;
}

unsigned CColladaSoftwareSkinTechnique::isDirty() const
{
    return dirtyBits(SSkinCache::EF_BONE_MATRICES_STALE);
}

unsigned CColladaSoftwareSkinTechnique::outputMask(const SSkinBuffer& buffer) const
{
    // Without a shader the whole mask stands. With one, attributes it does not read are dropped:
    // if it reads position and colour but there is no light mode, only position is left.
    const unsigned mask = POSITION | NORMAL | (m_lightMode != ELM_NONE ? COLOR0 : 0);
    const video::IShader* shader = passShader(buffer);
    return shader ? mask & shader->getVertexAttributeMask() : mask;
}

std::uint16_t CColladaSoftwareSkinTechnique::lightIdOf(const SSkinBuffer& buffer) const
{
    if (!buffer.Material)
        return NO_LIGHT;
    const auto found = m_lightIds.find(buffer.Material->getHashCode());
    return found == m_lightIds.end() ? NO_LIGHT : found->second;
}

bool CColladaSoftwareSkinTechnique::init(SSkinBuffer& buffer, scene::CMeshBuffer* source,
                                         video::IVideoDriver* driver, bool flag)
{
    // Kept because skin() is given no driver but needs one to reach the global parameters.
    m_driver = driver;
    const video::IShader* shader = passShader(buffer);
    // Each material hash is examined once. A non-null shader implies a material, which is why
    // Material is used here without a test of its own.
    if (driver && shader && (driver->getDriverType() & FIXED_FUNCTION_DRIVERS) &&
        m_lightIds.find(buffer.Material->getHashCode()) == m_lightIds.end()) {
        // The fixed-function drivers run only their own shaders.
        const unsigned colorGen =
            static_cast<const video::CFixedGLShader*>(shader)->getVertexState().getColorGen();
        // The shader's colour generator value doubles as the light mode: 1 is directional and 2 is
        // point. With another value the lighting is off and the binding search below does not run.
        m_lightMode = colorGen == ELM_DIRECTIONAL || colorGen == ELM_POINT
                          ? static_cast<E_LIGHT_MODE>(colorGen)
                          : ELM_NONE;
        std::uint16_t lightId = NO_LIGHT;
        const video::SRenderPass* pass = firstPass(buffer);
        // The pass keeps the bindings of both shader stages in one array, so its length is the sum
        // of the two parameter counts.
        const unsigned bindings = shader->getParameterCount(0) + shader->getParameterCount(1);
        const video::CGlobalMaterialParameterManager* globals =
            driver->getGlobalMaterialParameterManager();
        // The first binding whose definition is a light wins. Empty bindings are skipped before
        // the global bit is tested, since 0xFFFF would otherwise pass for a global id.
        for (unsigned i = 0; m_lightMode != ELM_NONE && pass->Bindings && i < bindings; ++i) {
            const std::uint16_t id = pass->Bindings[i];
            if (id == NO_LIGHT)
                continue;
            const video::SShaderParameterDef* def =
                id & GLOBAL_PARAMETER
                    ? (globals ? globals->getParameterDef(id & ~GLOBAL_PARAMETER) : nullptr)
                    : buffer.Material->getParameterDef(id);
            if (def && def->Type == video::ESPT_LIGHT) {
                lightId = id;
                break;
            }
        }
        // NO_LIGHT is stored too, so a material without a light is not searched again.
        m_lightIds[buffer.Material->getHashCode()] = lightId;
    }
    const boost::intrusive_ptr<scene::CMeshBuffer> proxy = initProxyBuffer(source, buffer, driver);
    if (!proxy)
        return false;
    video::CVertexStreams& streams = *proxy->getVertexStreams();
    // The process buffer is bound to these streams when the buffer is drawn.
    video::SVertexStreamData floats;
    // skin() writes plain floats whatever the source's format, so the proxy's streams are
    // described that way: three floats, 12 bytes, for a position or normal and four floats, 16
    // bytes, for a colour. An attribute the proxy lacks is left out.
    floats.ValueType = video::EVAVT_FLOAT;
    floats.ComponentCount = 3;
    if (video::SVertexStream* position = streamOf(streams, video::EVA_POSITION))
        streams.setStream(position, floats);
    if (video::SVertexStream* normal = streamOf(streams, video::EVA_NORMAL))
        streams.setStream(normal, floats);
    floats.ComponentCount = 4;
    if (m_lightMode != ELM_NONE)
        if (video::SVertexStream* color = streamOf(streams, video::EVA_COLOR0))
            streams.setStream(color, floats);
    // False tells the caller that no persistent buffer was asked for; the output is then obtained
    // when the buffer is prepared.
    if (flag || !driver)
        return false;
    driver->getProcessBuffer(video::EPBT_BINDING, outputMask(buffer), *proxy, true);
    return true;
}

unsigned CColladaSoftwareSkinTechnique::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                                                    video::IVideoDriver* driver,
                                                                    SSkinBuffer& buffer,
                                                                    scene::CMeshBuffer* source)
{
    if (!driver || !buffer.Proxy)
        return video::EDAR_FAILED;
    // The register step asks for a binding buffer and other steps for scratch memory. Both use
    // outputMask(), as init() does, so the same rule picks the attributes each time.
    const unsigned result =
        driver->getProcessBuffer(step == EPBS_REGISTER ? video::EPBT_BINDING : video::EPBT_SCRATCH,
                                 outputMask(buffer), *buffer.Proxy, true);
    // Without the attached bit there is nothing to write for this call, so the vertices are left
    // alone and the driver's answer is passed on.
    if (result & video::EDAR_ATTACHED)
        skin(buffer, source);
    return result;
}

void CColladaSoftwareSkinTechnique::skin(SSkinBuffer& buffer, scene::CMeshBuffer* source)
{
    // Must come before the palette pointer is taken further down, because a refresh resizes the
    // matrix array.
    prepareCache();
    scene::CMeshBuffer* proxy = buffer.Proxy.get();
    if (!proxy || !source || !proxy->getVertexStreams() || !source->getVertexStreams())
        return;
    const video::CVertexStreams& from = *source->getVertexStreams();
    video::CVertexStreams& to = *proxy->getVertexStreams();
    // Only vertices from VertexStart up to, but not including, VertexEnd are skinned; an empty or
    // reversed range ends the call.
    const unsigned start = source->getPrimitiveStream().VertexStart;
    const unsigned end = source->getPrimitiveStream().VertexEnd;
    if (end <= start)
        return;
    const video::SVertexStream* sourcePosition = streamOf(from, video::EVA_POSITION);
    const video::SVertexStream* sourceNormal = streamOf(from, video::EVA_NORMAL);
    const video::SVertexStream* position = streamOf(to, video::EVA_POSITION);
    const video::SVertexStream* normal = streamOf(to, video::EVA_NORMAL);
    const video::SVertexStream* color = streamOf(to, video::EVA_COLOR0);
    // The influences are found by their slot in the proxy, not by attribute, so the slot is
    // checked against the stream count first.
    const video::SVertexStream* influences = buffer.SkinIndicesSlot < to.getStreamCount()
                                                 ? to.begin() + buffer.SkinIndicesSlot
                                                 : nullptr;
    const unsigned maxInfluences = m_skin.MaxInfluences;
    // Positions and influences are required over the whole range, as the loop copies from them
    // without further bounds tests. Normals are optional.
    if (!holdsFloats(sourcePosition, start, end, 3) || !holdsFloats(position, start, end, 3) ||
        !influences || !influences->Buffer ||
        !influences->holds(start, end, m_skin.getInfluenceStride())) {
        os::logFailure("CColladaSoftwareSkinTechnique::skin",
                       "vertices %u to %u have no float positions or influences to skin", start,
                       end);
        return;
    }
    const bool withNormals =
        holdsFloats(sourceNormal, start, end, 3) && holdsFloats(normal, start, end, 3);

    // The light, in the mesh's space.
    float lightVector[3] = {0, 0, 0};
    bool lit = false;
    const std::uint16_t lightId = m_lightMode != ELM_NONE ? lightIdOf(buffer) : NO_LIGHT;
    // Colours are written only if the stream takes four floats and a light is found; otherwise
    // `lit` stays false and Color0 is not touched.
    if (lightId != NO_LIGHT && holdsFloats(color, start, end, 4)) {
        video::detail::LightPtr light;
        const video::CGlobalMaterialParameterManager* globals =
            m_driver ? m_driver->getGlobalMaterialParameterManager() : nullptr;
        if (lightId & GLOBAL_PARAMETER) {
            if (globals)
                globals->getParameter(lightId & ~GLOBAL_PARAMETER, 0, light);
        } else if (buffer.Material) {
            buffer.Material->getParameter(lightId, 0, light);
        }
        if (light) {
            const core::CMatrix4<float>& m = light->getAbsoluteTransformation();
            // Elements 8 to 10 are the matrix's third column, used as the direction, and 12 to 14
            // are its translation, used as the position. Only the direction is brought to unit
            // length here, as a scale in the matrix would stretch it; the position must keep its
            // distance.
            const unsigned first = m_lightMode == ELM_DIRECTIONAL ? 8 : 12;
            lightVector[0] = m[first];
            lightVector[1] = m[first + 1];
            lightVector[2] = m[first + 2];
            if (m_lightMode == ELM_DIRECTIONAL)
                normalize(lightVector);
            lit = true;
        }
    }

    using Read = video::detail::SScopedMapping<true>;
    using Write = video::detail::SScopedMapping<false>;
    // Declared outside the loop so that the mappings last until the function returns, as the raw
    // pointers below are used throughout it.
    Read sourcePositions, sourceNormals, influenceRecords;
    Write positions, normals, colors;
    const unsigned char* p = sourcePositions.reset(sourcePosition->Buffer, video::EBRMA_CLIENT);
    const unsigned char* n =
        withNormals ? sourceNormals.reset(sourceNormal->Buffer, video::EBRMA_CLIENT) : nullptr;
    const unsigned char* records = influenceRecords.reset(influences->Buffer, video::EBRMA_CLIENT);
    unsigned char* outP = positions.reset(position->Buffer, video::EBMA_CLIENT_WRITE);
    unsigned char* outN =
        withNormals ? normals.reset(normal->Buffer, video::EBMA_CLIENT_WRITE) : nullptr;
    unsigned char* outC = lit ? colors.reset(color->Buffer, video::EBMA_CLIENT_WRITE) : nullptr;
    // Every mapping needed is tested before the first vertex is written, so a failed one leaves
    // the output as it was rather than partly skinned.
    if (!p || !records || !outP || (withNormals && (!n || !outN)) || (lit && !outC))
        return;

    const core::CMatrix4<float>* palette = m_cache.BoneMatrices.data();
    const std::size_t paletteSize = m_cache.BoneMatrices.size();
    for (unsigned v = start; v < end; ++v) {
        // A record holds JOINT_INDEX_BYTES one-byte joint indices followed by the float weights,
        // so weight k lies 4k bytes after the indices. Values are copied with memcpy because a
        // stream's offset and stride need not suit float access.
        const unsigned char* record = at(records, *influences, v);
        float in[3];
        std::memcpy(in, at(p, *sourcePosition, v), sizeof in);
        float inNormal[3] = {0, 0, 0};
        if (withNormals)
            std::memcpy(inNormal, at(n, *sourceNormal, v), sizeof inNormal);
        float light[3] = {lightVector[0], lightVector[1], lightVector[2]};
        if (lit && m_lightMode == ELM_POINT) {
            // A point light gives each vertex its own vector, from the light to the unskinned
            // position. A light at (0, 5, 0) and a vertex at (0, 2, 0) give (0, -3, 0), which
            // becomes (0, -1, 0).
            light[0] = in[0] - lightVector[0];
            light[1] = in[1] - lightVector[1];
            light[2] = in[2] - lightVector[2];
            normalize(light);
        }
        // The sums start at zero, so a vertex whose first weight is zero ends up at the origin.
        float outPosition[3] = {0, 0, 0};
        float outNormal[3] = {0, 0, 0};
        float outLight[3] = {0, 0, 0};
        for (unsigned k = 0; k < maxInfluences; ++k) {
            float weight;
            std::memcpy(&weight, record + SSkin::JOINT_INDEX_BYTES + k * sizeof(float),
                        sizeof weight);
            // The non-zero weights come first.
            if (weight == 0)
                break;
            const unsigned joint = record[k];
            // An index beyond the palette is skipped, and its weight is not shared out among the
            // other joints.
            if (joint >= paletteSize)
                continue;
            const float* m = palette[joint].pointer();
            // The matrix is stored by columns, with the translation in 12 to 14. For x = 2, a
            // joint that shifts x by 4 at weight 0.75 and an unmoved one at 0.25 give 0.75 * 6 +
            // 0.25 * 2 = 5.
            outPosition[0] += weight * (m[0] * in[0] + m[4] * in[1] + m[8] * in[2] + m[12]);
            outPosition[1] += weight * (m[1] * in[0] + m[5] * in[1] + m[9] * in[2] + m[13]);
            outPosition[2] += weight * (m[2] * in[0] + m[6] * in[1] + m[10] * in[2] + m[14]);
            if (withNormals) {
                // A normal is a direction, so the translation is left out.
                outNormal[0] +=
                    weight * (m[0] * inNormal[0] + m[4] * inNormal[1] + m[8] * inNormal[2]);
                outNormal[1] +=
                    weight * (m[1] * inNormal[0] + m[5] * inNormal[1] + m[9] * inNormal[2]);
                outNormal[2] +=
                    weight * (m[2] * inNormal[0] + m[6] * inNormal[1] + m[10] * inNormal[2]);
            }
            if (lit) {
                // The transpose of the rotation brings the light into bind space.
                outLight[0] += weight * (m[0] * light[0] + m[1] * light[1] + m[2] * light[2]);
                // Each component is the dot product of the light with one matrix column. For a
                // joint turned 90 degrees about z, columns 0 and 1 are (0, 1, 0) and (-1, 0, 0),
                // so a light of (0, 1, 0) becomes (1, 0, 0).
                outLight[1] += weight * (m[4] * light[0] + m[5] * light[1] + m[6] * light[2]);
                outLight[2] += weight * (m[8] * light[0] + m[9] * light[1] + m[10] * light[2]);
            }
        }
        std::memcpy(at(outP, *position, v), outPosition, sizeof outPosition);
        if (withNormals)
            std::memcpy(at(outN, *normal, v), outNormal, sizeof outNormal);
        if (lit) {
            // Blending vectors from differently turned joints shortens the sum, so it is brought
            // back to unit length before it is encoded.
            normalize(outLight);
            // Maps each component from -1..1 to the 0..1 range of a colour: (0, 0, -1) becomes
            // (0.5, 0.5, 0) with alpha 1. A zero vector gives 0.5 in all three.
            const float encoded[4] = {0.5f + 0.5f * outLight[0], 0.5f + 0.5f * outLight[1],
                                      0.5f + 0.5f * outLight[2], 1.0f};
            std::memcpy(at(outC, *color, v), encoded, sizeof encoded);
        }
    }
}

}  // namespace detail
}  // namespace collada
}  // namespace talvek
