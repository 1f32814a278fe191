// One render pass of a material renderer's technique: the render-state block it draws with, its
// shader, its parameter binding table and a changed flag. The renderer keeps its passes inside
// its own memory block: it takes the shader's reference when it copies a pass in and drops it
// when it goes, and it owns the binding entries. Renderer thread only.
#pragma once

#include <cstdint>

#include "talvek/video/detail/renderpass/SRenderState.h"

namespace talvek {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace io

namespace video {

class IShader;

struct SRenderPass {
    detail::renderpass::SRenderState RenderState;
    IShader* Shader = nullptr;
    // One entry per shader parameter, the vertex stage's first: a material parameter id,
    // 0x8000 | a global parameter id, or 0xFFFF for none. Null when the pass has no entries.
    const std::uint16_t* Bindings = nullptr;
    // 1 once the block has been replaced; a new pass counts as changed, so that the first sort
    // hash of a material takes its block in.
    std::uint8_t Changed = 1;

    // Copies `state` over the block and sets Changed when the two differ byte-wise; an equal
    // block changes nothing.
    void setRenderState(const detail::renderpass::SRenderState& state)
    {
        if (RenderState != state) {
            RenderState = state;
            Changed = 1;
        }
    }

    // With the extended option, first the group "Shader" with the shader's own attributes; then
    // the group "Render States" with the block.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options = nullptr) const;
    // Reads a block from the group "Render States", starting from the defaults (what is missing
    // reads as the set's defaults), stores it and sets Changed. The shader is never read.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options = nullptr);
};

}  // namespace video
}  // namespace talvek
