/*
 * Draws a mesh in two steps, one entry per mesh buffer. Registration asks the mesh to prepare each
 * buffer and queues the drawable ones with the scene manager, handing over the buffer's index
 * packed into a pointer. That pointer comes back in render(), where bufferOf() turns it into an
 * index again and the buffer is drawn with its material. Without a mesh the node registers and
 * draws nothing and reports an empty box.
 */
#include "talvek/collada/CMeshSceneNode.h"

#include <cstdint>

#include "talvek/collada/SCollada.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/detail/materialBlending.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {

namespace {

// Lives as long as the program because getBoundingBox() hands out a reference to it.
const core::aabbox3d<float> EMPTY_BOX{0, 0, 0, 0, 0, 0};

// Render data is the buffer index + 1, so that null never names a buffer.
void* renderDataOf(unsigned buffer)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(buffer) + 1);
}

}  // namespace

CMeshSceneNode::CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, const SNode* record, int id,
                               const core::vector3d<float>& position,
                               const core::quaternion& rotation, const core::vector3d<float>& scale)
    : IMeshSceneNode(id, position, rotation, scale), m_record(record), m_mesh(mesh)
{
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

CMeshSceneNode::~CMeshSceneNode() = default;

bool CMeshSceneNode::onRegisterSceneNode()
{
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    // Returns true on every path, also when nothing could be queued.
    if (!m_mesh || !driver)
        return true;
    const unsigned count = m_mesh->getMeshBufferCount();
    for (unsigned i = 0; i < count; ++i) {
        if (!m_mesh->getMeshBuffer(i))
            continue;
        const boost::intrusive_ptr<video::CMaterial> material = m_mesh->getMaterial(i);
        const unsigned answer = m_mesh->onPrepareBufferForRendering(EPBS_REGISTER, driver, i);
        if (answer == IMesh::PREPARE_BOX_ONLY) {
            m_mesh->getBoundingBox();
            continue;
        }
        // A buffer without a material has nothing to draw with.
        if ((answer != IMesh::PREPARE_DRAW && answer != IMesh::PREPARE_DRAW_THEN_RELEASE) ||
            !material)
            continue;
        // Blending materials go to the transparent pass and the rest to the solid one; the choice
        // is made anew at each registration, so a changed material moves over then.
        manager->registerNodeForRendering(this, material, renderDataOf(i),
                                          scene::detail::isBlending(material.get())
                                              ? scene::ESNRP_TRANSPARENT
                                              : scene::ESNRP_SOLID);
    }
    return true;
}

void CMeshSceneNode::onAnimate(unsigned timeMs)
{
    // A hidden node skips the base class's animation as well as the mesh's, so neither advances
    // until it is visible again.
    if (!isVisible())
        return;
    IMeshSceneNode::onAnimate(timeMs);
    if (m_mesh)
        m_mesh->onAnimate(timeMs);
}

boost::intrusive_ptr<scene::CMeshBuffer> CMeshSceneNode::bufferOf(void* renderData,
                                                                  unsigned& index) const
{
    const std::uintptr_t data = reinterpret_cast<std::uintptr_t>(renderData);
    // Checked at full pointer width before narrowing. With three buffers, 1 to 3 map to indices 0
    // to 2, while 0 and 4 give null and leave the index untouched.
    if (!m_mesh || data == 0 || data > m_mesh->getMeshBufferCount())
        return nullptr;
    index = static_cast<unsigned>(data - 1);
    return m_mesh->getMeshBuffer(index);
}

void CMeshSceneNode::render(void* renderData)
{
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr;
    // Held for the draw: a material callback may drop the node.
    const boost::intrusive_ptr<IMesh> mesh = m_mesh;
    if (!mesh || !driver)
        return;
    // The node's own transformation: the mesh knows what it draws in (a skinned mesh's node
    // reports the world transform the mesh makes of it).
    mesh->setTransform(driver, scene::ISceneNode::getAbsoluteTransformation());
    unsigned i = 0;
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = bufferOf(renderData, i);
    if (!buffer)
        return;
    // A buffer still prepared from earlier is drawn as it is and not released here. Otherwise it
    // is prepared now, and released after the draw if the mesh's answer carries that flag, so this
    // call gives back just what it took itself.
    const bool release =
        !mesh->isBufferPrepared(i) && (mesh->onPrepareBufferForRendering(EPBS_RENDER, driver, i) &
                                       IMesh::RELEASE_AFTER_DRAW) != 0;
    // The material has to be set before the draw call that uses it.
    driver->setMaterial(mesh->getMaterial(i), mesh->getMaterialVertexAttributeMap(i));
    driver->drawMeshBuffer(buffer.get());
    if (release)
        mesh->releaseProcessBuffer(driver, i);
}

int CMeshSceneNode::getRenderVertexCount(void* renderData) const
{
    unsigned i = 0;
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = bufferOf(renderData, i);
    // Render data that names no buffer, or a buffer without streams, counts as 0 vertices.
    const video::CVertexStreams* streams = buffer ? buffer->getVertexStreams().get() : nullptr;
    return streams ? static_cast<int>(streams->getVertexCount()) : 0;
}

const core::aabbox3d<float>& CMeshSceneNode::getBoundingBox() const
{
    return m_mesh ? m_mesh->getBoundingBox() : EMPTY_BOX;
}

const char* CMeshSceneNode::getUID() const
{
    // A record without an id gives "" and does not fall back to the mesh's name, which serves
    // nodes that have no record.
    if (m_record)
        return m_record->Id.c_str() ? m_record->Id.c_str() : "";
    return m_mesh ? m_mesh->getName() : "";
}

boost::intrusive_ptr<video::CMaterial> CMeshSceneNode::getMaterial(unsigned i) const
{
    return m_mesh ? m_mesh->getMaterial(i) : nullptr;
}

unsigned CMeshSceneNode::getMaterialCount() const
{
    // One material slot per mesh buffer, so the count includes slots whose material is null.
    return m_mesh ? m_mesh->getMeshBufferCount() : 0;
}

// The argument is ignored and the node keeps the mesh it has.
void CMeshSceneNode::setMesh(const boost::intrusive_ptr<scene::IMesh>& mesh)
{
    (void)mesh;
}

}  // namespace collada
}  // namespace talvek
