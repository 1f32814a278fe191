/*
 * Fills and checks the single material with which batches of unlit fixed-function draws are drawn.
 * The first request creates the batch renderer; later ones bring its pass state and parameters
 * into line with the material given. The compatibility test reads that same shared material, so
 * its answer depends on what the latest request left there. Parameter types whose values are
 * folded into the vertices get neutral values on filling and are skipped on comparing, and both
 * lists of types have to stay the same.
 */
#include "talvek/video/gl/CFixedGLNoLightBaker.h"

#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/gl/CFixedGLShader.h"
#include "talvek/video/materialParameterHelpers.h"

namespace talvek {
namespace video {

boost::intrusive_ptr<CMaterial>
CFixedGLNoLightBaker::getBatchMaterial(const CMaterial* material, unsigned char technique) const
{
    if (!material || !passShader(*material, technique))
        return nullptr;
    const detail::renderpass::SRenderState& block =
        material->getMaterialRenderer()->getRenderPass(technique, 0).RenderState;
    // 0xFFFF means that no batch renderer exists yet. Once there is one, only its pass state may
    // need to follow the material, and it is written only when it differs.
    if (m_batchRendererId == 0xFFFF) {
        const char* const names[] = {"ZeTechnique"};
        const boost::intrusive_ptr<IShader> shaders[] = {getShader()};
        if (makeBatchRenderer(*material, technique, names, shaders, 1) == 0xFFFF)
            return nullptr;
    } else if (m_batchMaterial->getMaterialRenderer()->getRenderPass(0, 0).RenderState != block) {
        m_batchMaterial->getMaterialRenderer()->setRenderState(0, 0, block);
    }
    // Runs on each successful request, since the shared material still holds the values of the
    // previous one.
    initParameters(*material, technique);
    return m_batchMaterial;
}

void CFixedGLNoLightBaker::initParameters(const CMaterial& material, std::uint8_t technique) const
{
    CMaterial& batch = *m_batchMaterial;
    const CMaterialRenderer& batchRenderer = *batch.getMaterialRenderer();
    const CMaterialRenderer& renderer = *material.getMaterialRenderer();
    const IShader* shader = batchRenderer.getRenderPass(0, 0).Shader;
    // The same index i is looked up in both renderers, which relies on both shaders listing their
    // parameters in the same order.
    for (std::uint16_t i = 0; shader && i < shader->getParameterCount(0); ++i) {
        const std::uint16_t e = materialBinding(batchRenderer, 0, i);
        if (e == CMaterialRenderer::NO_PARAMETER)
            continue;
        switch (batchRenderer.getParameterDef(e)->getType()) {
        case ESPT_DIFFUSE_COLOR:
            // Neutral values here and for the texture matrix keep what the vertices already carry
            // from being applied a second time.
            batch.setParameterCvt(e, 0, SColor(255, 255, 255, 255));
            break;
        case ESPT_TEXTURE_MATRIX:
            batch.setParameter(e, core::IdentityMatrix);
            break;
        default: {
            // A parameter that the source material does not bind is left as it is in the batch
            // material.
            const std::uint16_t m = materialBinding(renderer, technique, i);
            if (m != CMaterialRenderer::NO_PARAMETER)
                core::copyParameter(batch, e, material, m);
        }
        }
    }
}

bool CFixedGLNoLightBaker::isCompatible(const CMaterial* material, unsigned char technique) const
{
    if (!material || !m_batchMaterial)
        return false;
    const CMaterialRenderer& batchRenderer = *m_batchMaterial->getMaterialRenderer();
    const CFixedGLShader* batch = passShader(*m_batchMaterial, 0);
    const CFixedGLShader* source = passShader(*material, technique);
    if (!batch || !source || !statesMatch(*batch, *source))
        return false;
    if (batchRenderer.getRenderPass(0, 0).RenderState !=
        material->getMaterialRenderer()->getRenderPass(technique, 0).RenderState)
        return false;
    return checkParameters(*material, technique);
}

// Expects a batch material and a pass shader in the given technique; isCompatible has tested both
// before the call.
bool CFixedGLNoLightBaker::checkParameters(const CMaterial& material, std::uint8_t technique) const
{
    const CMaterial& batch = *m_batchMaterial;
    const CMaterialRenderer& batchRenderer = *batch.getMaterialRenderer();
    const CMaterialRenderer& renderer = *material.getMaterialRenderer();
    const IShader* shader = renderer.getRenderPass(technique, 0).Shader;
    for (std::uint16_t i = 0; i < shader->getParameterCount(0); ++i) {
        const std::uint16_t b = materialBinding(batchRenderer, 0, i);
        const std::uint16_t m = materialBinding(renderer, technique, i);
        if (b == CMaterialRenderer::NO_PARAMETER || m == CMaterialRenderer::NO_PARAMETER) {
            // A parameter bound on one side only makes the materials incompatible; one bound on
            // neither side has nothing to compare.
            if (b != m)
                return false;
            continue;
        }
        const E_SHADER_PARAMETER_TYPE type = batchRenderer.getParameterDef(b)->getType();
        // Both are baked into the vertices.
        if (type == ESPT_TEXTURE_MATRIX || type == ESPT_DIFFUSE_COLOR)
            continue;
        if (!core::compareParameter(batch, b, material, m))
            return false;
    }
    return true;
}

}  // namespace video
}  // namespace talvek
