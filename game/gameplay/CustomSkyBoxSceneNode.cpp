/*
 * Draws one mesh buffer as a backdrop that follows the active camera. Registration queues the node
 * for the solid pass; render then moves it to the camera, widens the far plane, draws, and puts
 * the far plane back.
 */
#include "gameplay/CustomSkyBoxSceneNode.h"

#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/video/IVideoDriver.h"

using namespace talvek;

namespace {

const core::aabbox3d<float> kUnitBox{-1, -1, -1, 1, 1, 1};

}  // namespace

CustomSkyBoxSceneNode::CustomSkyBoxSceneNode(const boost::intrusive_ptr<scene::IMesh>& mesh)
    : ISceneNode(-1, core::vector3d<float>(0, 0, 0), core::quaternion(),
                 core::vector3d<float>(1, 1, 1)),
      m_mesh(mesh)
{
    // The bounding box is a constant unit cube that says nothing of the mesh's real extent, so
    // culling by it could drop a visible sky.
    setAutomaticCulling(scene::EAC_OFF);
    setRenderingLayer(kRenderingLayer);
}

CustomSkyBoxSceneNode::~CustomSkyBoxSceneNode() = default;

bool CustomSkyBoxSceneNode::onRegisterSceneNode()
{
    if (scene::CSceneManager* manager = getSceneManager())
        manager->registerNodeForRendering(this, nullptr, nullptr, scene::ESNRP_SOLID);
    return true;
}

void CustomSkyBoxSceneNode::render(void*)
{
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr;
    scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : nullptr;
    // Buffer 0 is asked for only when the mesh has one; an empty or null mesh draws nothing.
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer =
        m_mesh && m_mesh->getMeshBufferCount() ? m_mesh->getMeshBuffer(0) : nullptr;
    if (!driver || !camera || !buffer)
        return;
    setPosition(camera->getAbsolutePosition());
    updateAbsolutePosition(false);
    const float far = camera->getFarValue();
    camera->setFarValue(kSkyFar);
    camera->render(nullptr);
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    driver->setMaterial(m_mesh->getMaterial(0), m_mesh->getMaterialVertexAttributeMap(0));
    driver->drawMeshBuffer(buffer.get());
    // Restored before the next node draws, which would otherwise use the sky's far plane.
    camera->setFarValue(far);
    camera->render(nullptr);
}

const core::aabbox3d<float>& CustomSkyBoxSceneNode::getBoundingBox() const
{
    return kUnitBox;
}
