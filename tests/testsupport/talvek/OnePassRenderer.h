// Material renderers of one technique of one pass, as the tests, benchmarks and fuzz targets make
// them. No test framework: callers check the result. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>

#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CNullShaderManager.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/detail/renderpass/SRenderState.h"

namespace testsupport {

// A renderer named `name` (exactly) of one technique named `technique` whose one pass draws
// `shader` with `state`; its id, or INVALID_ID when a step fails. Every step is taken all the
// same, so that no renderer is left half made in the manager.
inline std::uint16_t
addOnePassRenderer(talvek::video::CMaterialRendererManager& renderers, const char* name,
                   const boost::intrusive_ptr<talvek::video::IShader>& shader,
                   const talvek::video::detail::renderpass::SRenderState& state =
                       talvek::video::detail::renderpass::SRenderState(),
                   const char* technique = nullptr)
{
    const bool begun = renderers.beginMaterialRenderer(name, true);
    const bool techniqueBegun = renderers.beginTechnique(technique, technique != nullptr);
    const bool passAdded = renderers.addRenderPass(shader, state);
    const bool techniqueEnded = bool(renderers.endTechnique(true, 0));
    const std::uint16_t id = renderers.endMaterialRenderer();
    return begun && techniqueBegun && passAdded && techniqueEnded
               ? id
               : talvek::video::CMaterialRendererManager::INVALID_ID;
}

// A material (named as its renderer) of a new one-pass renderer named `name` over a new null
// shader of that name, blending or not. The driver's shader manager must be the null one.
inline boost::intrusive_ptr<talvek::video::CMaterial>
makePassMaterial(talvek::video::IVideoDriver& driver, const char* name, bool blend)
{
    using namespace talvek::video;
    auto& shaders = *static_cast<CNullShaderManager*>(driver.getShaderManager());
    talvek::video::detail::renderpass::SRenderState state;
    state.setBlendEnable(blend);
    CMaterialRendererManager& renderers = *driver.getMaterialRendererManager();
    const std::uint16_t id = addOnePassRenderer(renderers, name, shaders.createShader(name), state);
    return CMaterial::allocate(renderers.getRenderer(id), name);
}

}  // namespace testsupport
