/*
 * Keeps the driver's own record of its GL textures: the objects registered with it and the one
 * recorded for each unit. Nothing here is read back from GL, so the unit entries hold true only
 * while binding code updates them too. Both lists hold raw pointers, so a texture must leave both
 * before it dies.
 */
#include "talvek/video/CCommonGLDriverBase.h"

#include <algorithm>

#include "talvek/video/CGLTexture.h"
#include "talvek/video/detail/GLEntryPoints.h"

namespace talvek {
namespace video {

CCommonGLDriverBase::CCommonGLDriverBase(IDevice* device, IShaderManager* shaderManager)
    : IVideoDriver(device, shaderManager)
{
}

CCommonGLDriverBase::~CCommonGLDriverBase()
{
    // Textures held beyond the driver (and beyond its texture manager) must not reach it.
    const std::vector<CGLTexture*> textures = m_attachedTextures;
    // Walks the copy, so a detachTexture call made during the loop can change m_attachedTextures
    // without invalidating the iterators.
    for (CGLTexture* texture : textures)
        texture->detachFromDriver();
}

// ---- Textures ---------------------------------------------------------------------------------

E_COLOR_FORMAT CCommonGLDriverBase::getOptimalTextureColorFormat(E_COLOR_FORMAT format) const
{
    if (format == ECF_A8 || (format >= ECF_DXT1 && format <= ECF_D32))
        return format;
    return ECF_R8G8B8A8;
}

void CCommonGLDriverBase::generateTextureName(CGLTexture* texture)
{
    GLuint name = 0;
    detail::gl().glGenTextures(1, &name);
    texture->setGLName(name);
}

void CCommonGLDriverBase::rebindLastUnitTexture()
{
    const CGLTexture* bound = getBoundTexture(getLastTextureUnit());
    detail::gl().glBindTexture(GL_TEXTURE_2D, bound ? bound->getGLName() : 0);
}

void CCommonGLDriverBase::attachTexture(CGLTexture* texture)
{
    m_attachedTextures.push_back(texture);
}

void CCommonGLDriverBase::detachTexture(CGLTexture* texture)
{
    const auto it = std::find(m_attachedTextures.begin(), m_attachedTextures.end(), texture);
    // The last entry fills the gap, so the list does not keep its order.
    if (it != m_attachedTextures.end()) {
        *it = m_attachedTextures.back();
        m_attachedTextures.pop_back();
    }
    // Runs for an unregistered texture too, since a unit may still record it.
    forgetBoundTexture(texture);
}

void CCommonGLDriverBase::forgetBoundTexture(const CGLTexture* texture)
{
    for (CGLTexture*& entry : m_boundTextures)
        if (entry == texture)
            entry = nullptr;
}

}  // namespace video
}  // namespace talvek
