/*
 * Lets draws whose fixed-function shaders take diffuse and ambient colours share one batch
 * material, which has a technique without colour material and one with it. getBatchMaterial makes
 * the renderer on first use, refreshes its render state, and has initParameters choose the
 * technique and copy the parameters. isCompatible then tests a further draw against the material
 * as last filled, so it answers false while there is no batch material. Both paths pair parameters
 * by their position in the pass-0 shader, counting on diffuse at 0 and ambient, when present, at
 * 1.
 */
#include "talvek/video/gl/CFixedGLLightBaker.h"

#include "talvek/core/stringUtils.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/gl/CFixedGLShader.h"
#include "talvek/video/gl/CFixedGLShaderManager.h"
#include "talvek/video/materialParameterHelpers.h"

namespace talvek {
namespace video {

namespace {

// Technique indices in the batch renderer; they must match the order of the names and shaders
// given to makeBatchRenderer.
constexpr std::uint8_t NO_COLOR_MATERIAL = 0;
constexpr std::uint8_t COLOR_MATERIAL = 1;

// The colour of the material's first parameter of that type as a 32-bit word; 0 without one.
std::uint32_t firstColor(const CMaterial& material, E_SHADER_PARAMETER_TYPE type)
{
    SColor colour(0, 0, 0, 0);
    const std::uint16_t id = material.getMaterialRenderer()->getParameterID(type, 0);
    if (id != CMaterialRenderer::NO_PARAMETER)
        material.getParameterCvt(id, 0, colour);
    return colour.color;
}

std::uint32_t colorAt(const CMaterial& material, std::uint16_t id)
{
    SColor colour(0, 0, 0, 0);
    material.getParameterCvt(id, 0, colour);
    return colour.color;
}

// The id is tested first because the definition looked up with it is dereferenced, so callers can
// pass an unbound position's result straight in.
bool isAmbient(const CMaterialRenderer& renderer, std::uint16_t id)
{
    return id != CMaterialRenderer::NO_PARAMETER &&
           renderer.getParameterDef(id)->getType() == ESPT_AMBIENT_COLOR;
}

}  // namespace

void CFixedGLLightBaker::forgetManager()
{
    CFixedGLBaker::forgetManager();
    m_variant.reset();
}

// One of the two variants is the baker's own shader, so m_variant needs to cache just the opposite
// one. It is made on first request from a copy of the vertex state that differs in the
// colour-material flag alone. The result is null when no twin is held and the manager is gone.
boost::intrusive_ptr<IShader> CFixedGLLightBaker::getShaderVariant(bool colorMaterial) const
{
    if (m_vertexState->getColorMaterialEnable() == colorMaterial)
        return getShader();
    if (!m_variant && m_manager) {
        SFixedGLShaderVertexState twin = *m_vertexState;
        twin.setColorMaterialEnable(colorMaterial);
        m_variant = m_manager->createShader(core::randomString(14).c_str(), twin, *m_fragmentState);
    }
    return m_variant;
}

// The same material object is refilled and returned on each successful call, so its parameters are
// those of the latest source material.
boost::intrusive_ptr<CMaterial> CFixedGLLightBaker::getBatchMaterial(const CMaterial* material,
                                                                     unsigned char technique) const
{
    if (!material || !passShader(*material, technique))
        return nullptr;
    const detail::renderpass::SRenderState& block =
        material->getMaterialRenderer()->getRenderPass(technique, 0).RenderState;
    if (m_batchRendererId == 0xFFFF) {
        const char* const names[] = {"NoColorMaterial", "ColorMaterial"};
        const boost::intrusive_ptr<IShader> shaders[] = {getShaderVariant(false),
                                                         getShaderVariant(true)};
        if (makeBatchRenderer(*material, technique, names, shaders, 2) == 0xFFFF)
            return nullptr;
    } else {
        CMaterialRenderer& batchRenderer = *m_batchMaterial->getMaterialRenderer();
        if (batchRenderer.getRenderPass(m_batchMaterial->getTechnique(), 0).RenderState != block) {
            // Both techniques get the new block, since initParameters may switch to either one.
            batchRenderer.setRenderState(NO_COLOR_MATERIAL, 0, block);
            batchRenderer.setRenderState(COLOR_MATERIAL, 0, block);
        }
    }
    initParameters(*material, technique);
    return m_batchMaterial;
}

void CFixedGLLightBaker::initParameters(const CMaterial& material, std::uint8_t technique) const
{
    CMaterial& batch = *m_batchMaterial;
    const CMaterialRenderer& batchRenderer = *batch.getMaterialRenderer();
    const CMaterialRenderer& renderer = *material.getMaterialRenderer();
    const CFixedGLShader& source = *passShader(material, technique);
    const std::uint16_t n = source.getParameterCount(0);

    std::uint8_t chosen = COLOR_MATERIAL;
    if (!source.getVertexState().getColorMaterialEnable()) {
        std::uint32_t diffuse = 0, ambient = 0;
        const std::uint8_t current = batch.getTechnique();
        for (std::uint16_t i = 0; i < n; ++i) {
            const std::uint16_t b = materialBinding(batchRenderer, current, i);
            const std::uint16_t m = materialBinding(renderer, technique, i);
            if (b == CMaterialRenderer::NO_PARAMETER || m == CMaterialRenderer::NO_PARAMETER)
                continue;
            const E_SHADER_PARAMETER_TYPE type = batchRenderer.getParameterDef(b)->getType();
            if (type == ESPT_DIFFUSE_COLOR)
                diffuse = colorAt(material, m);
            else if (type == ESPT_AMBIENT_COLOR)
                ambient = colorAt(material, m);
        }
        // With equal colours a single vertex colour can stand for both, so the colour-material
        // technique serves. If they differ, say diffuse 204 grey and ambient 51 grey, they must
        // stay separate parameters.
        chosen = ambient == diffuse ? COLOR_MATERIAL : NO_COLOR_MATERIAL;
    }
    batch.setBaseTechnique(chosen);

    const std::uint16_t diffuseTarget = materialBinding(batchRenderer, chosen, 0);
    const std::uint16_t diffuseSource = materialBinding(renderer, technique, 0);
    if (diffuseTarget != CMaterialRenderer::NO_PARAMETER &&
        diffuseSource != CMaterialRenderer::NO_PARAMETER)
        core::copyParameter(batch, diffuseTarget, material, diffuseSource);
    // The colour-material pass has no ambient parameter: the material's is skipped.
    std::uint16_t j = 1;
    if (chosen == COLOR_MATERIAL && isAmbient(renderer, materialBinding(renderer, technique, 1)))
        j = 2;
    // Target position k + 1 takes source position j + k. With four source parameters and the
    // ambient skipped (j = 2), source 2 goes to target 1 and source 3 to target 2; with j = 1 the
    // positions are the same on both sides.
    for (std::uint16_t k = 0; j + k < n; ++k) {
        const std::uint16_t e = materialBinding(batchRenderer, chosen, std::uint16_t(k + 1));
        if (e == CMaterialRenderer::NO_PARAMETER)
            continue;
        if (batchRenderer.getParameterDef(e)->getType() == ESPT_TEXTURE_MATRIX) {
            // The baked coordinates already include the source's matrix; copying it here would
            // apply it twice.
            batch.setParameter(e, core::IdentityMatrix);
            continue;
        }
        const std::uint16_t m = materialBinding(renderer, technique, std::uint16_t(j + k));
        if (m != CMaterialRenderer::NO_PARAMETER)
            core::copyParameter(batch, e, material, m);
    }
}

bool CFixedGLLightBaker::isCompatible(const CMaterial* material, unsigned char technique) const
{
    if (!material || !m_batchMaterial)
        return false;
    const std::uint8_t current = m_batchMaterial->getTechnique();
    const CFixedGLShader* batch = passShader(*m_batchMaterial, current);
    const CFixedGLShader* source = passShader(*material, technique);
    if (!batch || !source || !statesMatch(*batch, *source))
        return false;
    if (m_batchMaterial->getMaterialRenderer()->getRenderPass(current, 0).RenderState !=
        material->getMaterialRenderer()->getRenderPass(technique, 0).RenderState)
        return false;
    const bool batchTracksColor = batch->getVertexState().getColorMaterialEnable();
    // A batch that tracks vertex colour has one colour per vertex for both roles, so a source
    // without colour material fits only if its diffuse and ambient words are equal, alpha
    // included.
    if (batchTracksColor && !source->getVertexState().getColorMaterialEnable() &&
        firstColor(*material, ESPT_DIFFUSE_COLOR) != firstColor(*material, ESPT_AMBIENT_COLOR))
        return false;
    // Colours are compared only when the batch keeps them as parameters; in a tracking batch they
    // travel with the vertices and may vary from draw to draw.
    return checkParameters(*material, technique, !batchTracksColor);
}

bool CFixedGLLightBaker::checkParameters(const CMaterial& material, std::uint8_t technique,
                                         bool compareColors) const
{
    const CMaterial& batch = *m_batchMaterial;
    const CMaterialRenderer& batchRenderer = *batch.getMaterialRenderer();
    const CMaterialRenderer& renderer = *material.getMaterialRenderer();
    const std::uint8_t current = batch.getTechnique();
    const std::uint16_t n = passShader(material, technique)->getParameterCount(0);
    // i walks the batch's positions and j the source's. They part when the source has an ambient
    // colour that a tracking batch lacks: batch position 1 is then compared with source position
    // 2.
    std::uint16_t i = 1, j = 1;
    if (compareColors) {
        // Here both colours must be bound on both sides and equal; the bound on n keeps a shader
        // with a single parameter from being asked for a second.
        for (std::uint16_t p = 0; p < 2 && p < n; ++p) {
            const std::uint16_t b = materialBinding(batchRenderer, current, p);
            const std::uint16_t m = materialBinding(renderer, technique, p);
            if (b == CMaterialRenderer::NO_PARAMETER || m == CMaterialRenderer::NO_PARAMETER ||
                !core::compareParameter(batch, b, material, m))
                return false;
        }
        i = j = 2;
    } else if (isAmbient(renderer, materialBinding(renderer, technique, 1))) {
        j = 2;
    }
    for (; j < n; ++i, ++j) {
        const std::uint16_t b = materialBinding(batchRenderer, current, i);
        const std::uint16_t m = materialBinding(renderer, technique, j);
        // A position unbound on both sides is no obstacle, but a source parameter the batch cannot
        // hold would be lost, so it rules the draw out.
        if (b == CMaterialRenderer::NO_PARAMETER) {
            if (m != CMaterialRenderer::NO_PARAMETER)
                return false;
            continue;
        }
        // Texture matrices are baked into the coordinates.
        if (batchRenderer.getParameterDef(b)->getType() == ESPT_TEXTURE_MATRIX)
            continue;
        if (m == CMaterialRenderer::NO_PARAMETER || !core::compareParameter(batch, b, material, m))
            return false;
    }
    return true;
}

}  // namespace video
}  // namespace talvek
