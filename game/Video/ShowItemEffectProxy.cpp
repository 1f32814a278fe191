/*
 * Draws the scene, darkens it with the overlay and draws a spinning item on top. setItemSceneNode
 * computes the fitting matrix, update combines it with the spin into the item matrix, and drawItem
 * uses that matrix for the meshes of the subtree. An update must therefore run between setting an
 * item and rendering it, or the item is drawn with the former matrix.
 */
#include "Video/ShowItemEffectProxy.h"

#include <algorithm>

#include "talvek/IDevice.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/IMesh.h"
#include "talvek/scene/IMeshSceneNode.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"
#include "talvek/video/IVideoDriver.h"

using namespace talvek;

namespace {

constexpr float kPi = 3.14159265358979f;

video::IVideoDriver* driverOf(IDevice* device)
{
    return device ? device->getVideoDriver() : nullptr;
}

}  // namespace

ShowItemEffectProxy::ShowItemEffectProxy(IDevice* device)
    : m_device(device), m_overlay(driverOf(device))
{
    m_overlay.SetColor(video::SColor(0, 0, 0, kOverlayAlpha));
}

ShowItemEffectProxy::~ShowItemEffectProxy() = default;

void ShowItemEffectProxy::setItemSceneNode(scene::ISceneNode* node)
{
    // The fitting is computed only when the node changes, so a later change of the node's box or
    // of the screen size does not reach it.
    if (!node || node == m_item.get())
        return;
    m_item = node;
    const core::vector3d<float> extent = node->getBoundingBox().getExtent();
    float size = 1.5f * std::max(extent.X, extent.Y);
    // Written as a negated comparison so that a size that is not a number also becomes 1; the
    // divisions below need a size above 0.
    if (!(size > 0.0f))
        size = 1.0f;
    float ratio = 1.0f;
    if (video::IVideoDriver* driver = driverOf(m_device)) {
        const core::dimension2d<int>& screen = driver->getCurrentRenderTargetSizeBase();
        if (screen.Width != 0 && screen.Height != 0)
            ratio = static_cast<float>(screen.Height) / static_cast<float>(screen.Width);
    }
    // A box 2 wide and 4 high gives size 6; on a 480 x 320 target the scales are then 0.167 in x
    // and 0.111 in y. Element 13 is the y translation.
    m_fitting.makeIdentity();
    float* m = m_fitting.pointer();
    m[0] = 1.0f / size;
    m[5] = 1.0f / size * ratio;
    m[10] = -0.01f / size;
    m[13] = 1.0f / 3.0f;
}

void ShowItemEffectProxy::update(int ms)
{
    m_elapsed += ms;
    // 2000 ms make 3.14 radians, so a full turn takes about 4 seconds. reinit does not zero the
    // elapsed time, so the next item goes on from the angle reached.
    m_spin.fromAngleAxis(static_cast<float>(m_elapsed) / 2000.0f * 3.14f, {0, 1, 0});
    m_itemMatrix = m_fitting * m_spin.getMatrix();
    // The screen's turn, as the camera turns the scene for it.
    const video::IVideoDriver* driver = driverOf(m_device);
    const int orientation = driver ? static_cast<int>(driver->getOrientation3D()) : 0;
    // The mask keeps the orientation within 0 to 3 quarter turns; 1 turns the view by -90 degrees
    // about z.
    m_view.fromAngleAxis(-0.5f * kPi * static_cast<float>(orientation & 3), {0, 0, 1});
}

void ShowItemEffectProxy::render()
{
    video::IVideoDriver* driver = driverOf(m_device);
    if (scene::CSceneManager* scenes = m_device ? m_device->getSceneManager() : nullptr)
        scenes->drawAll();
    if (!driver)
        return;
    driver->clearBuffers(2);
    // Drawn after the scene and before the item, so that only the scene is darkened.
    m_overlay.Draw();
    drawItem(m_item.get());
}

void ShowItemEffectProxy::drawItem(scene::ISceneNode* node)
{
    video::IVideoDriver* driver = driverOf(m_device);
    if (!driver)
        return;
    core::CMatrix4<float> stretch;
    stretch.pointer()[5] = 2.5f;
    // Every mesh of the subtree gets this one world matrix; the nodes' own transforms are not
    // used.
    const core::CMatrix4<float> world = m_itemMatrix * stretch;
    const core::CMatrix4<float> view = m_view.getMatrix();
    scene::walkSubtree(node, [&](scene::ISceneNode* each) {
        if (each->getType() != collada::ESNT_COLLADA_MESH)
            return true;
        const boost::intrusive_ptr<scene::IMesh> mesh =
            static_cast<scene::IMeshSceneNode*>(each)->getMesh();
        if (!mesh)
            return true;
        driver->setTransform(video::ETS_PROJECTION, core::CMatrix4<float>());
        driver->setTransform(video::ETS_VIEW, view);
        driver->setTransform(video::ETS_WORLD, world);
        for (unsigned i = 0; i < mesh->getMeshBufferCount(); ++i) {
            const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh->getMeshBuffer(i);
            if (!buffer)
                continue;
            // The buffer's index also selects its material and attribute map.
            driver->setMaterial(mesh->getMaterial(i), mesh->getMaterialVertexAttributeMap(i));
            driver->drawMeshBuffer(buffer.get());
        }
        return true;
    });
}

void ShowItemEffectProxy::reinit()
{
    m_item.reset();
}
