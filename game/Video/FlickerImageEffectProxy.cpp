/*
 * Draws one texture as a 2D rectangle and counts the frames it has been shown. CreateFlickerEffect
 * sets the target, zeroes the count and hands the loaded texture to the material; render raises
 * the count and draws; update compares the two and resets once the target is met. Since render
 * counts and update checks, an effect asked for 2 frames ends at the first update after its second
 * render.
 */
#include "Video/FlickerImageEffectProxy.h"

#include "generic/core/SysLog.h"
#include "generic/res/FileManager.h"
#include "talvek/IDevice.h"
#include "talvek/core/rect.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/EMaterialType.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"

using namespace talvek;

FlickerImageEffectProxy::FlickerImageEffectProxy(IDevice* device)
    : m_device(device), m_textureId(video::CMaterialRenderer::NO_PARAMETER)
{
    video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
    video::CMaterialRendererManager* renderers =
        driver ? driver->getMaterialRendererManager() : nullptr;
    if (renderers)
        m_material = renderers->createMaterialInstance(video::EMT_UNLIT_TEXTURED_NO_DEPTH);
    // Without a material the id stays NO_PARAMETER, and setMaterialTexture then does nothing.
    if (m_material)
        m_textureId = m_material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
}

FlickerImageEffectProxy::~FlickerImageEffectProxy() = default;

void FlickerImageEffectProxy::setMaterialTexture(
    const boost::intrusive_ptr<video::ITexture>& texture)
{
    if (m_material && m_textureId != video::CMaterialRenderer::NO_PARAMETER)
        m_material->setParameter(m_textureId, 0, texture);
}

void FlickerImageEffectProxy::CreateFlickerEffect(int textureId, int frames)
{
    m_framesToShow = frames;
    m_framesShown = 0;
    // The former image is dropped before the new one is looked up, so the early returns below
    // leave nothing to draw.
    m_texture.reset();
    setMaterialTexture(nullptr);
    const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetName(textureId) : nullptr;
    if (!name) {
        sys::println("FlickerImageEffectProxy::CreateFlickerEffect: resource %d has no name",
                     textureId);
        return;
    }
    video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    if (driver && driver->getTextureManager())
        m_texture = driver->getTextureManager()->getTexture(name);
    if (!m_texture) {
        sys::println("FlickerImageEffectProxy::CreateFlickerEffect: texture %s does not load",
                     name);
        return;
    }
    setMaterialTexture(m_texture);
}

void FlickerImageEffectProxy::Reset()
{
    m_framesShown = 0;
    m_framesToShow = 0;
    // The material's reference goes first, while m_texture is kept until the texture manager has
    // been told which texture to remove.
    setMaterialTexture(nullptr);
    video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    if (m_texture && driver && driver->getTextureManager())
        driver->getTextureManager()->removeTexture(m_texture);
    m_texture.reset();
}

void FlickerImageEffectProxy::render()
{
    // Counted before the checks, so that an effect whose texture is missing still reaches its
    // target and can be popped.
    ++m_framesShown;
    video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    if (!driver || !m_texture || !m_material)
        return;
    const core::rect<int>& viewport = driver->getViewport();
    int width = kImageSize;
    int height = kImageSize;
    // A 1024 x 768 viewport gives 1092 x 1228 pixels (1092.27 and 1228.8 truncated). Width and
    // height scale separately, so the image is no longer square unless the viewport is 3:2.
    if (viewport.getWidth() >= kWideViewport) {
        width = static_cast<int>(static_cast<float>(viewport.getWidth()) / 480.0f * kImageSize);
        height = static_cast<int>(static_cast<float>(viewport.getHeight()) / 320.0f * kImageSize);
    }
    const core::dimension2d<int> size = m_texture->getOriginalSize();
    static const video::SColor white[4] = {
        video::SColor(255, 255, 255, 255), video::SColor(255, 255, 255, 255),
        video::SColor(255, 255, 255, 255), video::SColor(255, 255, 255, 255)};
    driver->beginScene2D();
    driver->setMaterial(m_material);
    driver->draw2DRectangle(
        core::rect<int>(0, 0, width, height),
        core::rect<float>(0, 0, static_cast<float>(size.Width), static_cast<float>(size.Height)),
        white, nullptr);
    driver->endScene2D();
}

void FlickerImageEffectProxy::update(int)
{
    // With both counters at 0 this resets on every update; the repeated call finds no texture to
    // remove.
    if (m_framesShown >= m_framesToShow)
        Reset();
}
