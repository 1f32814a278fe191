/*
 * Builds a plane, a blending material and the attribute map that joins them, then draws the plane
 * in the colour last set. The constructor makes the map last and only when the other parts exist,
 * so Draw tests the map alone to know that it can draw. SetColor only changes the material, and
 * the colour holds for each later Draw until it is set again.
 */
#include "Video/ScreenOverlay.h"

#include "generic/sys/util.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/vector4d.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"
#include "talvek/video/EMaterialType.h"
#include "talvek/video/IVideoDriver.h"

using namespace talvek;

ScreenOverlay::ScreenOverlay(video::IVideoDriver* driver)
    : m_driver(driver), m_colorId(video::CMaterialRenderer::NO_PARAMETER)
{
    if (!driver)
        return;
    m_plane = util::createPlaneMesh(0, driver, 1.0f, video::SColor(255, 255, 255, 255));
    video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    if (renderers)
        m_material =
            renderers->createMaterialInstance(video::EMT_UNLIT_NON_TEXTURED_BLEND_MATERIAL_COLOR);
    if (!m_plane || !m_material || !m_plane->getMeshBuffer(0))
        return;
    const boost::intrusive_ptr<video::CMaterialRenderer>& renderer =
        m_material->getMaterialRenderer();
    // The id belongs to this material's renderer and is what SetColor uses to find the colour
    // parameter.
    m_colorId = renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0);
    m_attributeMap = video::CMaterialVertexAttributeMap::allocate(
        renderer, m_plane->getMeshBuffer(0)->getVertexStreams().get());
}

ScreenOverlay::~ScreenOverlay() = default;

void ScreenOverlay::SetColor(video::SColor colour)
{
    const video::SShaderParameterDef* def =
        m_material ? m_material->getParameterDef(m_colorId) : nullptr;
    if (!def)
        return;
    // As floats, an alpha of 200 becomes 200 / 255, about 0.784.
    if (def->ValueType == video::ESPVT_FLOAT4)
        m_material->setParameter(
            m_colorId, 0,
            core::vector4d<float>(colour.getRed() / 255.0f, colour.getGreen() / 255.0f,
                                  colour.getBlue() / 255.0f, colour.getAlpha() / 255.0f));
    else
        m_material->setParameterCvt(m_colorId, 0, colour);
}

void ScreenOverlay::Draw()
{
    if (!m_attributeMap)
        return;
    // With all three transforms at identity, the plane's corners at -1 and 1 land on the screen's
    // edges wherever the camera is. The transforms are not put back, so whatever is drawn next
    // must set its own, as the item showcase does.
    const core::CMatrix4<float> identity;
    m_driver->setTransform(video::ETS_PROJECTION, identity);
    m_driver->setTransform(video::ETS_VIEW, identity);
    m_driver->setTransform(video::ETS_WORLD, identity);
    m_driver->setMaterial(m_material, m_attributeMap);
    m_driver->drawMeshBuffer(m_plane->getMeshBuffer(0).get());
}
