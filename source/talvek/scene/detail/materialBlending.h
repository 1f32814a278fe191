// Whether a material draws in the transparent pass: the first render pass of its current
// technique enables blending. The mesh node and the scene manager's automatic pass both ask.
#pragma once

#include <cstdint>

#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"

namespace talvek {
namespace scene {
namespace detail {

inline bool isBlending(const video::CMaterial* material)
{
    if (!material || !material->getMaterialRenderer())
        return false;
    const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
    const std::uint8_t technique = material->getTechnique();
    if (technique >= renderer.getTechniqueCount() ||
        renderer.getTechnique(technique).PassCount == 0)
        return false;
    return renderer.getRenderPass(technique, 0).RenderState.getBlendEnable();
}

}  // namespace detail
}  // namespace scene
}  // namespace talvek
