/*
 * Ends the draw of one skinned buffer by telling the driver which vertex attributes of its scratch
 * process buffer to let go, then marks the mesh's buffers as needing preparation again. Skinning
 * is switched on for the duration and put back afterwards.
 */
#include "talvek/collada/ISkinnedMesh.h"

#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {

void ISkinnedMesh::releaseProcessBuffer(video::IVideoDriver* driver, unsigned buffer)
{
    const bool wasOff = !m_skinningEnabled;
    if (wasOff)
        setIsSkinningEnabled(true);
    const boost::intrusive_ptr<scene::CMeshBuffer> proxy = getMeshBuffer(buffer);
    const boost::intrusive_ptr<video::CMaterial> material = getMaterial(buffer);
    // Position and normal at most: the mask is narrowed to what the first pass's shader reads, so
    // a shader that takes positions but no normals leaves only the position bit. With no material,
    // technique, pass or shader both bits stay.
    unsigned mask = 1u << video::EVA_POSITION | 1u << video::EVA_NORMAL;
    if (const video::CMaterialRenderer* renderer =
            material ? material->getMaterialRenderer().get() : nullptr) {
        const std::uint8_t technique = material->getTechnique();
        const video::STechnique* entry = technique < renderer->getTechniqueCount()
                                             ? &renderer->getTechnique(technique)
                                             : nullptr;
        const video::IShader* shader =
            entry && entry->PassCount ? entry->Passes[0].Shader : nullptr;
        if (shader)
            mask &= shader->getVertexAttributeMask();
    }
    if (driver && proxy && proxy->getVertexStreams())
        driver->releaseProcessBuffer(video::EPBT_SCRATCH, proxy->getVertexStreams().get(),
                                     proxy->getPrimitiveStream().VertexStart, mask,
                                     proxy->getDriverBindingSlot());
    // Clears all 64 bits, not just this buffer's.
    for (unsigned j = 0; j < PREPARED_BUFFER_LIMIT; ++j)
        setBufferPrepared(j, false);
    if (wasOff)
        setIsSkinningEnabled(false);
}

}  // namespace collada
}  // namespace talvek
