/*
 * Merges draws that share a shader, render state and material values into one append buffer drawn
 * with one batch material. configureAppendBuffer fixes the vertex layout and the attribute map,
 * getBatchMaterial builds or refreshes the shared material, isCompatible tests a further material
 * against it, and bake copies the geometry. The material and the map are mutable state behind
 * const methods, so a call on a const baker can change what later calls see. isCompatible answers
 * for the source last given to getBatchMaterial, so that call has to come first.
 */
#include "talvek/video/CGenericBaker.h"

#include <cstring>

#include "talvek/core/stringUtils.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CAppendMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/materialParameterHelpers.h"
#include "talvek/video/vertexDataHelpers.h"

namespace talvek {
namespace video {

namespace {

constexpr std::uint16_t NO_PARAMETER = CMaterialRenderer::NO_PARAMETER;

// The batch layout of an attribute: value type, components and bytes (0: no room in a vertex).
struct SLayout {
    E_VERTEX_ATTRIBUTE_VALUE_TYPE type;
    unsigned components;
    unsigned bytes;
};

SLayout layoutOf(unsigned attribute)
{
    if (attribute == EVA_POSITION || attribute == EVA_NORMAL)
        return {EVAVT_FLOAT, 3, 12};
    if (attribute >= EVA_TEXCOORD0 && attribute <= EVA_TEXCOORD15)
        return {EVAVT_FLOAT, 2, 8};
    if (attribute == EVA_COLOR0 || attribute == EVA_COLOR1)
        return {EVAVT_UBYTE, 4, 4};
    // Zero bytes tells configureAppendBuffer to leave the attribute out of the batch vertex.
    return {EVAVT_NONE, 0, 0};
}

// Pass 0 of the material's technique, when the technique has one.
const SRenderPass* firstPass(const CMaterial& material, std::uint8_t technique)
{
    // Callers treat a null result as "cannot be batched"; the checks run in this order because the
    // technique may be looked up only once its index is known to be in range.
    const CMaterialRenderer* renderer = material.getMaterialRenderer().get();
    if (!renderer || technique >= renderer->getTechniqueCount() ||
        renderer->getTechnique(technique).PassCount == 0)
        return nullptr;
    return &renderer->getRenderPass(technique, 0);
}

bool sameBlock(const detail::renderpass::SRenderState& a, const detail::renderpass::SRenderState& b)
{
    // A byte comparison: blocks count as equal only when every byte matches, including any padding
    // between fields.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

}  // namespace

// The caller must have made sure that the source has a renderer and that the technique has a pass
// 0, as getBatchMaterial does through firstPass; neither is checked here.
std::uint16_t buildBatchRenderer(const CMaterial& source, std::uint8_t technique,
                                 const char* const* techniqueNames,
                                 const boost::intrusive_ptr<IShader>* shaders,
                                 unsigned techniqueCount, const char* caller)
{
    const CMaterialRenderer& renderer = *source.getMaterialRenderer();
    CMaterialRendererManager* manager =
        renderer.getDriver() ? renderer.getDriver()->getMaterialRendererManager() : nullptr;
    if (!manager) {
        os::logFailure(caller, "the material has no driver");
        return 0xFFFF;
    }
    // A reference into the source's renderer, read again for each technique built below, so the
    // source must stay alive throughout.
    const detail::renderpass::SRenderState& block =
        renderer.getRenderPass(technique, 0).RenderState;
    const std::uint16_t lights = renderer.getBindedLightCount(technique, 0);
    // The name only has to be unused in the manager: it registers the renderer and is then used
    // once more, to look up the id.
    const core::stringc name = core::randomString(20);
    if (!manager->beginMaterialRenderer(name.c_str(), true))
        return 0xFFFF;
    // Every technique gets the same render state block and light count, both taken from the one
    // source pass; only name and shader differ.
    for (unsigned t = 0; t < techniqueCount; ++t) {
        manager->beginTechnique(techniqueNames[t], true);
        manager->addRenderPass(shaders[t], block);
        manager->endTechnique(true, lights);
    }
    manager->endMaterialRenderer();
    const std::uint16_t id = manager->getRendererId(name.c_str());
    if (id != 0xFFFF)
        manager->getRenderer(id)->initParametersToIdentity();
    return id;
}

// Starts with a map object of its own, so getVertexAttributeMap has one to return before any
// buffer is configured.
CGenericBaker::CGenericBaker(const IShader* shader)
    : m_shader(shader), m_attributeMap(new CVertexAttributeMap())
{
}

CGenericBaker::~CGenericBaker() = default;

void CGenericBaker::configureAppendBuffer(
    const boost::intrusive_ptr<scene::CAppendMeshBuffer>& buffer) const
{
    if (!buffer)
        return;
    buffer->reset();
    unsigned char map[EVA_COUNT];
    // Attributes the shader does not use keep NO_STREAM, and so does the whole map when the buffer
    // has no streams or the baker no shader.
    std::memset(map, CVertexAttributeMap::NO_STREAM, sizeof(map));
    unsigned offset = 0;
    const CVertexStreams* streams = buffer->getVertexStreams().get();
    for (unsigned i = 0; streams && m_shader && i < m_shader->getVertexAttributeCount(); ++i) {
        const unsigned a = m_shader->getVertexAttributeDefs()[i].Type;
        // Guards the write to map, which has EVA_COUNT entries.
        if (a >= EVA_COUNT)
            continue;
        // The position of the attribute's stream in the buffer's set: the attribute's own number
        // for a buffer with a stream for every attribute, as the drivers make them.
        const SVertexStream* stream = streams->getStream(a);
        if (stream != streams->end())
            map[a] = static_cast<unsigned char>(stream - streams->begin());
        // The stream is already in the map at this point, so an attribute without room, such as a
        // tangent, is mapped but takes no bytes. A shader with position, first texture coordinate
        // and first colour, in that order, gets offsets 0, 12 and 20 and a stride of 24.
        const SLayout layout = layoutOf(a);
        if (layout.bytes == 0)
            continue;
        buffer->configureStream(E_VERTEX_ATTRIBUTE(a), offset, layout.type, layout.components);
        offset += layout.bytes;
    }
    // The map depends on the shader alone: made again only when it changes.
    if (std::memcmp(m_attributeMap->getBytes(), map, sizeof(map)) != 0)
        m_attributeMap = new CVertexAttributeMap(map);
    // Without any attribute laid out the stride stays as it was: a vertex has no size of 0.
    if (offset != 0)
        buffer->adjustStride(static_cast<unsigned short>(offset));
}

boost::intrusive_ptr<CVertexAttributeMap> CGenericBaker::getVertexAttributeMap() const
{
    return m_attributeMap;
}

// Every call returns the same object, so asking for another source also changes the values and
// render state seen by whoever holds the material from an earlier call.
boost::intrusive_ptr<CMaterial> CGenericBaker::getBatchMaterial(const CMaterial* material,
                                                                unsigned char technique) const
{
    if (!material || !firstPass(*material, technique)) {
        os::logFailure("CGenericBaker::getBatchMaterial", "no pass for technique %u",
                       unsigned(technique));
        return nullptr;
    }
    const detail::renderpass::SRenderState& block =
        material->getMaterialRenderer()->getRenderPass(technique, 0).RenderState;
    // A failure in this branch leaves m_batchMaterial null, so the next call tries to build again.
    // A new renderer already has the source's block, which is why only the other branch compares
    // render states.
    if (!m_batchMaterial) {
        if (!m_shader) {
            os::logFailure("CGenericBaker::getBatchMaterial", "the baker has no shader");
            return nullptr;
        }
        const char* const names[] = {"ZeTechnique"};
        const boost::intrusive_ptr<IShader> shaders[] = {
            boost::intrusive_ptr<IShader>(const_cast<IShader*>(m_shader))};
        const std::uint16_t id = buildBatchRenderer(*material, technique, names, shaders, 1,
                                                    "CGenericBaker::getBatchMaterial");
        if (id == NO_RENDERER)
            return nullptr;
        // The driver and its manager need no check here: buildBatchRenderer returns an id only
        // after it has found both.
        m_batchMaterial = material->getMaterialRenderer()
                              ->getDriver()
                              ->getMaterialRendererManager()
                              ->getMaterialInstance(id, false);
        if (!m_batchMaterial)
            return nullptr;
        m_batchRendererId = id;
    } else {
        // The batch renderer has a single technique with a single pass, hence 0, 0 whatever
        // technique the source uses.
        CMaterialRenderer& batch = *m_batchMaterial->getMaterialRenderer();
        if (!sameBlock(batch.getRenderPass(0, 0).RenderState, block))
            batch.setRenderState(0, 0, block);
    }
    core::copyMaterialParameters(*m_batchMaterial, *material, technique);
    return m_batchMaterial;
}

bool CGenericBaker::isCompatible(const CMaterial* material, unsigned char technique) const
{
    if (!material || !m_batchMaterial)
        return false;
    const SRenderPass* source = firstPass(*material, technique);
    if (!source)
        return false;
    // checkParameters dereferences the batch material and the source's renderer without a test, so
    // it runs only after the checks above; it also comes last in the condition, after the shader
    // and render state comparisons.
    const SRenderPass& batch = m_batchMaterial->getMaterialRenderer()->getRenderPass(0, 0);
    return source->Shader == batch.Shader && sameBlock(source->RenderState, batch.RenderState) &&
           checkParameters(*material);
}

bool CGenericBaker::checkParameters(const CMaterial& material) const
{
    const CMaterial& batch = *m_batchMaterial;
    const CMaterialRenderer& batchRenderer = *batch.getMaterialRenderer();
    const CMaterialRenderer& renderer = *material.getMaterialRenderer();
    std::uint16_t b = batchRenderer.getParameterID(ESPT_TEXTURE, 0);
    std::uint16_t m = renderer.getParameterID(ESPT_TEXTURE, 0);
    // Steps through the textures of both sides in parallel; the ids themselves may differ. With
    // textures at ids 2 and 5 in the batch and 1 and 4 in the source, the pairs compared are 2
    // with 1 and 5 with 4.
    while (b != NO_PARAMETER && m != NO_PARAMETER) {
        if (!core::compareParameter(batch, b, material, m))
            return false;
        b = batchRenderer.getParameterID(ESPT_TEXTURE, static_cast<std::uint16_t>(b + 1));
        m = renderer.getParameterID(ESPT_TEXTURE, static_cast<std::uint16_t>(m + 1));
    }
    // At least one id is NO_PARAMETER here, so they are equal only when both sides ran out
    // together; a side with a texture left over does not match.
    if (b != m)
        return false;
    for (const E_SHADER_PARAMETER_TYPE type :
         {ESPT_AMBIENT_COLOR, ESPT_DIFFUSE_COLOR, ESPT_SPECULAR_COLOR, ESPT_EMISSION_COLOR,
          ESPT_SHININESS}) {
        b = batchRenderer.getParameterID(type, 0);
        m = renderer.getParameterID(type, 0);
        // Unlike a texture, a colour or shininess that one side lacks is skipped and does not
        // prevent a match.
        if (b != NO_PARAMETER && m != NO_PARAMETER &&
            !core::compareParameter(batch, b, material, m))
            return false;
    }
    return true;
}

void CGenericBaker::bake(const boost::intrusive_ptr<CVertexStreams>& sourceStreams,
                         const CPrimitiveStream& sourcePrimitives, const CMaterial* sourceMaterial,
                         unsigned char technique, const unsigned char* sourceAttributeMap,
                         const boost::intrusive_ptr<CVertexStreams>& destinationStreams,
                         CPrimitiveStream& destinationPrimitives, const CMaterial*,
                         const unsigned char* destinationAttributeMap, const IVideoDriver* driver,
                         unsigned vertexStart, unsigned vertexEnd, unsigned firstPrimitive,
                         unsigned primitiveCount, unsigned destinationVertexOffset,
                         unsigned destinationTriangleOffset, unsigned attributeMask) const
{
    // An empty vertex range passes, but a reversed one is refused. The method returns nothing, so
    // a refused draw leaves the destination untouched without telling the caller.
    if (!sourceStreams || !destinationStreams || !sourceMaterial || !driver ||
        vertexEnd < vertexStart)
        return;
    // The last argument moves the indices from the source range to the place of the vertices in
    // the batch. For source vertices starting at 100 and a destination offset of 40 it is -60, so
    // index 100 becomes 40. The casts to int come before the subtraction because the shift can be
    // negative.
    core::overridePrimitiveStream(sourcePrimitives, firstPrimitive, firstPrimitive + primitiveCount,
                                  destinationPrimitives, destinationTriangleOffset,
                                  int(destinationVertexOffset) - int(vertexStart));
    // Must get the same destinationVertexOffset as the index shift above, or the triangles would
    // refer to other vertices of the batch.
    core::overrideVertexStreams(sourceAttributeMap, *sourceStreams, vertexStart, vertexEnd,
                                destinationAttributeMap, *destinationStreams, *sourceMaterial,
                                technique, *driver, destinationVertexOffset, attributeMask);
}

}  // namespace video
}  // namespace talvek
