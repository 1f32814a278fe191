/*
 * Puts a skin's influences on the GPU and hands each buffer to the derived technique's skin() just
 * before it is drawn. init() or a passed checkAvailability() moves the influences, and
 * onPrepareBufferForRendering() calls skin() at the render step. prepareToSkin() refreshes the
 * palette through the derived prepareCache() and finds the material's renderer, and
 * setWeightMask() writes the mask that goes with the palette. The two static searches are there to
 * judge whether the shaders of a technique can take the palette.
 */
#include "talvek/collada/detail/CColladaHardwareSkinTechnique.h"

#include "talvek/core/vector4d.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/IShader.h"

namespace talvek {
namespace collada {
namespace detail {

bool CColladaHardwareSkinTechnique::init(SSkinBuffer& buffer, scene::CMeshBuffer* source,
                                         video::IVideoDriver* driver, bool flag)
{
    (void)flag;
    initProxyBuffer(source, buffer, driver);
    useInfluenceBufferOnGPU();
    return false;
}

bool CColladaHardwareSkinTechnique::checkAvailability(const video::STechnique& technique)
{
    if (!checkAvailabilityStatic(technique))
        return false;
    useInfluenceBufferOnGPU();
    return true;
}

unsigned CColladaHardwareSkinTechnique::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                                                    video::IVideoDriver* driver,
                                                                    SSkinBuffer& buffer,
                                                                    scene::CMeshBuffer* source)
{
    (void)driver;
    // Parameters are set at the render step alone; another step changes nothing and still answers
    // PREPARE_DRAW.
    if (step == EPBS_RENDER)
        skin(buffer, source);
    return IMesh::PREPARE_DRAW;
}

const video::IShader*
CColladaHardwareSkinTechnique::skinningShader(const video::STechnique& technique)
{
    constexpr std::uint32_t skinning =
        1u << video::EVA_SKIN_WEIGHTS | 1u << video::EVA_SKIN_INDICES;
    if (!technique.PassCount || !technique.Passes)
        return nullptr;
    // The attribute masks of the passes are merged, and a pass without a shader adds no bits. Both
    // skinning bits must be in the result.
    std::uint32_t mask = 0;
    for (unsigned p = 0; p < technique.PassCount; ++p)
        if (const video::IShader* shader = technique.Passes[p].Shader)
            mask |= shader->getVertexAttributeMask();
    if ((mask & skinning) != skinning)
        return nullptr;
    return technique.Passes[0].Shader;
}

const video::SShaderParameterDef*
CColladaHardwareSkinTechnique::findParameter(const video::IShader& shader,
                                             video::E_SHADER_PARAMETER_TYPE type,
                                             const video::SShaderParameterDef* after)
{
    // With a null `after` the first definition is already a candidate. Otherwise definitions are
    // passed over until `after` itself is met, and the search goes on from the one behind it, into
    // the next stage if need be. If `after` is not among the shader's definitions, the answer is
    // null.
    bool started = after == nullptr;
    for (unsigned stage = 0; stage < video::IShader::STAGE_COUNT; ++stage) {
        const std::uint16_t count = shader.getParameterCount(stage);
        for (std::uint16_t i = 0; i < count; ++i) {
            const video::SShaderParameterDef* def = shader.getParameterDef(stage, i);
            if (!started) {
                started = def == after;
                continue;
            }
            if (def && def->getType() == type)
                return def;
        }
    }
    return nullptr;
}

const video::CMaterialRenderer* CColladaHardwareSkinTechnique::prepareToSkin(SSkinBuffer& buffer)
{
    // The palette is refreshed before the material is looked at, so this happens even when the
    // answer is null.
    prepareCache();
    const video::CMaterial* material = buffer.Material.get();
    return material ? material->getMaterialRenderer().get() : nullptr;
}

void CColladaHardwareSkinTechnique::setWeightMask(video::CMaterial& material,
                                                  std::uint16_t id) const
{
    if (id == video::CMaterialRenderer::NO_PARAMETER)
        return;
    float mask[4];
    getWeightMask(mask);
    material.setParameter(id, 0, core::vector4d<float>(mask[0], mask[1], mask[2], mask[3]));
}

}  // namespace detail
}  // namespace collada
}  // namespace talvek
