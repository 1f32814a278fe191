/*
 * Feeds the joint palette to the vertex shader as a one-row float texture. init() keeps the
 * driver, without which prepareCache() does nothing. While the stale flag is set, prepareCache()
 * makes or replaces the texture and writes each joint's matrix into it. skin() gets there through
 * prepareToSkin(), then sets the texture, the inverse width and the weight mask on the buffer's
 * material.
 */
#include "talvek/collada/detail/CColladaHardwareTextureSkinTechnique.h"

#include "talvek/os/Printer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IShader.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {
namespace detail {

namespace {

// One texel holds one matrix row of four floats, so joint 2 starts at texel 8.
constexpr unsigned TEXELS_PER_JOINT = 4;
// The driver option that makes textures with mip-maps.
constexpr unsigned MIPMAPS_OPTION = 16;

}  // namespace

bool CColladaHardwareTextureSkinTechnique::checkAvailabilityStatic(
    const video::STechnique& technique) const
{
    // The shader must take both the texture and its params, and its driver must upload four-float
    // texels. A weight mask is not required.
    const video::IShader* shader = skinningShader(technique);
    if (!shader || !findParameter(*shader, video::ESPT_BONE_TEXTURE) ||
        !findParameter(*shader, video::ESPT_BONE_TEXTURE_PARAMS))
        return false;
    const video::IVideoDriver* driver = shader->getDriver();
    return driver && driver->hasTextureUpload(video::ECF_RGBA32F);
}

bool CColladaHardwareTextureSkinTechnique::init(SSkinBuffer& buffer, scene::CMeshBuffer* source,
                                                video::IVideoDriver* driver, bool flag)
{
    m_driver = driver;
    return CColladaHardwareSkinTechnique::init(buffer, source, driver, flag);
}

void CColladaHardwareTextureSkinTechnique::prepareCache()
{
    // An early return here or below leaves the stale flag set, so the next call tries again.
    if (!(m_cache.Flags & SSkinCache::EF_BONE_TEXTURE_STALE) || !m_driver)
        return;
    preparePtrCache();
    video::CTextureManager* textures = m_driver->getTextureManager();
    if (!textures)
        return;
    // 30 joints give a width of 120 texels. If the skin then has 32 joints, 128 are needed and the
    // old texture is taken out of the manager.
    const int width = static_cast<int>(m_skin.JointCount * TEXELS_PER_JOINT);
    if (m_cache.BoneTexture && m_cache.BoneTexture->getSize().Width != width)
        textures->removeTexture(m_cache.BoneTexture);
    if (!m_cache.BoneTexture) {
        // The mip-map option belongs to the driver, so it is switched off only around this one
        // creation and put back before the result is tested, which restores it on failure too.
        const bool mipmaps = m_driver->getOption(MIPMAPS_OPTION);
        if (mipmaps)
            m_driver->setOption(MIPMAPS_OPTION, false);
        m_cache.BoneTexture = textures->addTexture(core::dimension2d<int>(width, 1), "TextureSkin",
                                                   video::ECF_RGBA32F, false);
        if (mipmaps)
            m_driver->setOption(MIPMAPS_OPTION, true);
        if (!m_cache.BoneTexture) {
            os::logFailure("CColladaHardwareTextureSkinTechnique::prepareCache",
                           "no bone texture of %d texels", width);
            return;
        }
        // Texels are matrix rows: they must be read as they are.
        m_cache.BoneTexture->setMinFilter(0);
        m_cache.BoneTexture->setMagFilter(0);
        // The shader gets this as its texel step: for 120 texels it is 1/120, about 0.00833.
        m_inverseWidth = 1.0f / static_cast<float>(width);
    }
    float* texels = static_cast<float*>(m_cache.BoneTexture->lock(false));
    const video::CImage* image = m_cache.BoneTexture->getImage().get();
    // The loop below writes 16 floats per joint through a raw pointer, so format and size must
    // match exactly before the first write.
    if (!texels || !image || image->getColorFormat() != video::ECF_RGBA32F ||
        image->getDimension() != core::dimension2d<int>(width, 1)) {
        m_cache.BoneTexture->unlock();
        os::logFailure("CColladaHardwareTextureSkinTechnique::prepareCache",
                       "the bone texture holds no four-float texels");
        return;
    }
    for (std::uint32_t j = 0; j < m_skin.JointCount; ++j) {
        const core::CMatrix4<float> entry = paletteEntry(j);
        for (unsigned row = 0; row < TEXELS_PER_JOINT; ++row, texels += 4)
            for (unsigned column = 0; column < 4; ++column)
                texels[column] = entry[static_cast<int>(row + 4 * column)];
    }
    m_cache.BoneTexture->unlock();
    // Cleared only after the whole palette is written.
    m_cache.Flags &= ~static_cast<std::uint32_t>(SSkinCache::EF_BONE_TEXTURE_STALE);
}

unsigned CColladaHardwareTextureSkinTechnique::isDirty() const
{
    return dirtyBits(SSkinCache::EF_BONE_TEXTURE_STALE);
}

void CColladaHardwareTextureSkinTechnique::skin(SSkinBuffer& buffer, scene::CMeshBuffer* source)
{
    (void)source;
    const video::CMaterialRenderer* renderer = prepareToSkin(buffer);
    if (!renderer)
        return;
    video::CMaterial* material = buffer.Material.get();
    const std::uint32_t hash = material->getHashCode();
    // Parameter ids are looked up once per material hash. An absent parameter is stored as
    // NO_PARAMETER, so it is not searched for again at each draw.
    auto found = m_ids.find(hash);
    if (found == m_ids.end())
        found = m_ids
                    .emplace(hash, SIds{renderer->getParameterID(video::ESPT_BONE_TEXTURE),
                                        renderer->getParameterID(video::ESPT_BONE_TEXTURE_PARAMS),
                                        renderer->getParameterID(video::ESPT_WEIGHT_MASK)})
                    .first;
    const SIds& ids = found->second;
    if (ids.BoneTexture != video::CMaterialRenderer::NO_PARAMETER)
        material->setParameter(ids.BoneTexture, 0, m_cache.BoneTexture);
    if (ids.BoneTextureParams != video::CMaterialRenderer::NO_PARAMETER)
        material->setParameter(ids.BoneTextureParams, 0, m_inverseWidth);
    setWeightMask(*material, ids.WeightMask);
}

}  // namespace detail
}  // namespace collada
}  // namespace talvek
