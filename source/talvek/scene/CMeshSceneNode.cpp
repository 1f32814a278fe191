/*
 * Puts a static mesh into the scene: it registers the node for the passes its materials need, then
 * draws the matching buffers when the manager calls back for each pass. Registration and render
 * must sort materials by the same test, detail::isBlending, or buffers would be left out of their
 * pass. While the manager is compiling, both drop that split. The mesh may be null throughout, and
 * the node then registers and draws nothing. Attributes store the mesh by its name in the mesh
 * cache, not its data.
 */
#include "talvek/scene/CMeshSceneNode.h"

#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IAttributes.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/IAnimatedMesh.h"
#include "talvek/scene/IMeshCache.h"
#include "talvek/scene/detail/materialBlending.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

namespace {

// Lives at namespace scope because getBoundingBox returns a reference, which must outlast the
// call.
const core::aabbox3d<float> EMPTY_BOX{0, 0, 0, 0, 0, 0};

}  // namespace

CMeshSceneNode::CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, int id,
                               const core::vector3d<float>& position,
                               const core::quaternion& rotation, const core::vector3d<float>& scale)
    : IMeshSceneNode(id, position, rotation, scale), m_mesh(mesh)
{
    setAutomaticCulling(EAC_FRUSTUM_BOX);
}

CMeshSceneNode::~CMeshSceneNode() = default;

bool CMeshSceneNode::onRegisterSceneNode()
{
    CSceneManager* manager = getSceneManager();
    if (!m_mesh || !manager)
        return true;
    const unsigned count = m_mesh->getMeshBufferCount();
    // Compiling draws every buffer in every pass: one entry puts each into the batch once.
    if (manager->isCompiling()) {
        if (count > 0)
            manager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_SOLID);
        return true;
    }
    unsigned solid = 0, transparent = 0;
    // Stops as soon as both kinds have been seen, since only zero or non-zero matters: opaque,
    // blending, opaque ends after two buffers, and the node is registered once for each pass.
    for (unsigned i = 0; i < count && (solid == 0 || transparent == 0); ++i)
        ++(detail::isBlending(m_mesh->getMaterial(i).get()) ? transparent : solid);
    if (solid > 0)
        manager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_SOLID);
    if (transparent > 0)
        manager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_TRANSPARENT);
    return true;
}

void CMeshSceneNode::render(void* renderData)
{
    (void)renderData;
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr;
    // Held for the draw: a material callback may replace the node's mesh.
    const boost::intrusive_ptr<IMesh> mesh = m_mesh;
    if (!mesh || !driver)
        return;
    // Any pass other than the transparent one draws the buffers that do not blend.
    const bool transparentPass = manager->getSceneNodeRenderPass() == ESNRP_TRANSPARENT;
    const bool compiling = manager->isCompiling();
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    for (unsigned i = 0; i < mesh->getMeshBufferCount(); ++i) {
        const boost::intrusive_ptr<CMeshBuffer> buffer = mesh->getMeshBuffer(i);
        if (!buffer)
            continue;
        const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(i);
        // While compiling, the single registered entry has to deliver all buffers, so the pass is
        // not consulted.
        if (!compiling && detail::isBlending(material.get()) != transparentPass)
            continue;
        // The material goes to the driver before the draw call that depends on it.
        driver->setMaterial(material, mesh->getMaterialVertexAttributeMap(i));
        driver->drawMeshBuffer(buffer.get());
    }
}

const core::aabbox3d<float>& CMeshSceneNode::getBoundingBox() const
{
    return m_mesh ? m_mesh->getBoundingBox() : EMPTY_BOX;
}

boost::intrusive_ptr<video::CMaterial> CMeshSceneNode::getMaterial(unsigned i) const
{
    return m_mesh ? m_mesh->getMaterial(i) : nullptr;
}

unsigned CMeshSceneNode::getMaterialCount() const
{
    // Counts mesh buffers, as the material index used throughout this class is the buffer index.
    return m_mesh ? m_mesh->getMeshBufferCount() : 0;
}

ISceneNode* CMeshSceneNode::clone()
{
    // The copy gets its own clone of the mesh, so the two nodes do not share one mesh object.
    // cloneMembers then carries over what the constructor arguments do not cover.
    CMeshSceneNode* copy = new (memory::EMH_DEFAULT) CMeshSceneNode(
        m_mesh ? m_mesh->clone() : nullptr, getID(), getPosition(), getRotation(), getScale());
    copy->cloneMembers(this);
    return copy;
}

void CMeshSceneNode::setMesh(const boost::intrusive_ptr<IMesh>& mesh)
{
    // The intrusive pointer takes the new reference before it lets the old one go.
    m_mesh = mesh;
}

const char* CMeshSceneNode::getMeshName() const
{
    const CSceneManager* manager = getSceneManager();
    const IMeshCache* cache = manager ? manager->getMeshCache() : nullptr;
    // Looks the mesh up by identity, so a mesh that is not in the cache has no name and the result
    // is an empty string, never null.
    const char* name = cache && m_mesh
                           ? cache->getMeshFilename(boost::intrusive_ptr<const IMesh>(m_mesh))
                           : nullptr;
    return name ? name : "";
}

void CMeshSceneNode::serializeAttributes(io::IAttributes* out,
                                         io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (out)
        out->addString("Mesh", getMeshName());
}

void CMeshSceneNode::deserializeAttributes(io::IAttributes* in,
                                           io::SAttributeReadWriteOptions* options)
{
    CSceneManager* manager = getSceneManager();
    if (in && manager) {
        const core::stringc name = in->getString("Mesh");
        // An empty name or the name of the current mesh changes nothing, which avoids a needless
        // load.
        if (!name.empty() && std::strcmp(name.c_str(), getMeshName()) != 0) {
            // If the mesh cannot be obtained, or yields no frame, the node keeps the one it has.
            if (const boost::intrusive_ptr<IAnimatedMesh> loaded = manager->getMesh(name.c_str())) {
                if (const boost::intrusive_ptr<IMesh> frame = loaded->getMesh(0, 255, -1, -1))
                    setMesh(frame);
            }
        }
    }
    // Runs last and unconditionally, so the base class reads its attributes with the new mesh
    // already in place.
    ISceneNode::deserializeAttributes(in, options);
}

}  // namespace scene
}  // namespace talvek
