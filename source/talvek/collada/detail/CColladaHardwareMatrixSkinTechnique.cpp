/*
 * Supplies a GPU skinning shader with one matrix per joint. prepareCache rebuilds the palette in
 * m_cache only while its stale flag is set, and skin copies that palette and the weight mask into
 * the buffer's material. skin uploads the cached matrices as they stand, so they must be current
 * by then.
 */
#include "talvek/collada/detail/CColladaHardwareMatrixSkinTechnique.h"

#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/IShader.h"

namespace talvek {
namespace collada {
namespace detail {

bool CColladaHardwareMatrixSkinTechnique::checkAvailabilityStatic(
    const video::STechnique& technique) const
{
    const video::IShader* shader = skinningShader(technique);
    return shader && findParameter(*shader, video::ESPT_BONE_MATRICES);
}

void CColladaHardwareMatrixSkinTechnique::prepareCache()
{
    if (!(m_cache.Flags & SSkinCache::EF_BONE_MATRICES_STALE))
        return;
    // The pointer cache is prepared before paletteEntry is called for the joints.
    preparePtrCache();
    m_cache.BoneMatrices.resize(m_skin.JointCount);
    for (std::uint32_t j = 0; j < m_skin.JointCount; ++j)
        m_cache.BoneMatrices[j] = paletteEntry(j);
    // Clears this palette's bit alone: the cache's other flags, such as the one for dual
    // quaternions, must survive for their own rebuild.
    m_cache.Flags &= ~static_cast<std::uint32_t>(SSkinCache::EF_BONE_MATRICES_STALE);
}

unsigned CColladaHardwareMatrixSkinTechnique::isDirty() const
{
    return dirtyBits(SSkinCache::EF_BONE_MATRICES_STALE);
}

void CColladaHardwareMatrixSkinTechnique::skin(SSkinBuffer& buffer, scene::CMeshBuffer* source)
{
    (void)source;
    const video::CMaterialRenderer* renderer = prepareToSkin(buffer);
    if (!renderer)
        return;
    video::CMaterial* material = buffer.Material.get();
    // Parameter ids are looked up once per renderer id. An absent parameter is remembered as well,
    // so it is not searched for again on each call.
    auto found = m_ids.find(renderer->getID());
    if (found == m_ids.end())
        found = m_ids
                    .emplace(renderer->getID(),
                             SIds{renderer->getParameterID(video::ESPT_BONE_MATRICES),
                                  renderer->getParameterID(video::ESPT_WEIGHT_MASK)})
                    .first;
    const SIds& ids = found->second;
    if (ids.BoneMatrices != video::CMaterialRenderer::NO_PARAMETER) {
        // The material refuses elements past its array: those joints stay off the shader.
        for (std::size_t j = 0; j < m_cache.BoneMatrices.size(); ++j)
            if (!material->setParameter(ids.BoneMatrices, static_cast<unsigned>(j),
                                        m_cache.BoneMatrices[j]))
                break;
    }
    // Set even when the shader has no bone matrix parameter or the upload stopped early.
    setWeightMask(*material, ids.WeightMask);
}

}  // namespace detail
}  // namespace collada
}  // namespace talvek
