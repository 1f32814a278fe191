/*
 * Writes a pass as named attribute groups and reads back only its render states, pairing each push
 * with a pop so that the caller's current group is restored.
 */
#include "talvek/video/SRenderPass.h"

#include "talvek/io/IAttributes.h"
#include "talvek/io/SAttributeReadWriteOptions.h"
#include "talvek/video/IShader.h"

namespace talvek {
namespace video {

void SRenderPass::serializeAttributes(io::IAttributes* out,
                                      io::SAttributeReadWriteOptions* options) const
{
    if (options && (options->flags & io::SAttributeReadWriteOptions::EXTENDED) != 0) {
        out->push("Shader");
        // A pass without a shader still writes the group, left empty.
        if (Shader) {
            Shader->serializeAttributes(out);
        }
        out->pop();
    }
    out->push("Render States");
    RenderState.serializeAttributes(out);
    out->pop();
}

void SRenderPass::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    in->push("Render States");
    detail::renderpass::SRenderState state;
    state.deserializeAttributes(in);
    RenderState = state;
    // Set even when the block read equals the old one, unlike in setRenderState.
    Changed = 1;
    in->pop();
}

}  // namespace video
}  // namespace talvek
