#include "talvek/video/materialParameterHelpers.h"

#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/IShader.h"

namespace talvek {
namespace core {

namespace {

constexpr std::uint16_t NONE = video::CMaterialRenderer::NO_PARAMETER;

// The first pass of the technique of the material's renderer; null when the material has no
// renderer or the technique none.
const video::SRenderPass* firstPass(const video::CMaterial& material, std::uint8_t technique)
{
    const video::CMaterialRenderer* renderer = material.getMaterialRenderer().get();
    if (!renderer || technique >= renderer->getTechniqueCount() ||
        renderer->getTechnique(technique).PassCount == 0) {
        return nullptr;
    }
    return &renderer->getRenderPass(technique, 0);
}

// The material parameter the pass binds to parameter `index` of the shader stage; NONE when it
// binds a global parameter or nothing, or the stage has no such parameter.
std::uint16_t boundParameter(const video::CMaterialRenderer& renderer,
                             const video::SRenderPass& pass, unsigned stage, std::uint16_t index)
{
    if (!pass.Bindings || !pass.Shader || index >= pass.Shader->getParameterCount(stage)) {
        return NONE;
    }
    // The binding table lists the vertex stage's parameters first.
    const unsigned position = stage == 0 ? index : pass.Shader->getParameterCount(0) + index;
    const std::uint16_t entry = pass.Bindings[position];
    return entry < renderer.getParameterCount() ? entry : NONE;
}

}  // namespace

unsigned copyMaterialParameters(video::CMaterial& target, const video::CMaterial& source)
{
    return copyMaterialParameters(target, source, source.getTechnique());
}

unsigned copyMaterialParameters(video::CMaterial& target, const video::CMaterial& source,
                                unsigned char sourceTechnique)
{
    const video::SRenderPass* to = firstPass(target, target.getTechnique());
    const video::SRenderPass* from = firstPass(source, sourceTechnique);
    if (!to || !from || !to->Shader) {
        return 0;
    }
    const video::CMaterialRenderer& targetRenderer = *target.getMaterialRenderer();
    const video::CMaterialRenderer& sourceRenderer = *source.getMaterialRenderer();
    unsigned copied = 0;
    for (unsigned stage = 0; stage < video::IShader::STAGE_COUNT; ++stage) {
        const std::uint16_t count = to->Shader->getParameterCount(stage);
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint16_t t = boundParameter(targetRenderer, *to, stage, i);
            const std::uint16_t s = boundParameter(sourceRenderer, *from, stage, i);
            if (t != NONE && s != NONE && copyParameter(target, t, source, s)) {
                ++copied;
            }
        }
    }
    return copied;
}

}  // namespace core
}  // namespace talvek
