/*
 * Ties a shared light to a scene node: the constructors obtain the light and point its
 * transformation source at the node's world matrix, so a moving node needs no update call.
 * Registration queues the node for the light pass, and render hands the light to the driver.
 * m_lightType remembers the light type last seen, which is how getBoundingBox notices that box and
 * culling mode are out of date.
 */
#include "talvek/scene/CLightSceneNode.h"

#include <cmath>
#include <limits>

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IAttributes.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

// The address of m_transformationSource goes into the allocation, so that member must stay
// declared before m_light: its null initializer would otherwise run afterwards and wipe the
// pointer.
CLightSceneNode::CLightSceneNode(bool flag)
    : ISceneNode(-1, core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1),
                 core::vector3d<float>(1, 1, 1)),
      m_light(video::CLight::allocate(&m_transformationSource))
{
    (void)flag;
    attachLight();
    doLightRecalc();
}

CLightSceneNode::CLightSceneNode(int id, const core::vector3d<float>& position,
                                 const video::SColorf& color, float radius)
    : ISceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3d<float>(1, 1, 1)),
      m_light(video::CLight::allocate(&m_transformationSource))
{
    // The values go in before doLightRecalc below, which derives the box from the radius.
    if (m_light) {
        m_light->Radius = radius;
        m_light->DiffuseColor = color;
        // Lifts dark colours: a channel of 0 gives 0.3, 0.5 gives 0.65 and 1 stays 1.
        m_light->SpecularColor = video::SColorf(0.3f + 0.7f * color.r, 0.3f + 0.7f * color.g,
                                                0.3f + 0.7f * color.b, 0.3f + 0.7f * color.a);
    }
    attachLight();
    doLightRecalc();
}

CLightSceneNode::CLightSceneNode(CLightSceneNode& other)
    // A new object with its own count: nothing of the other's count is copied.
    : IReferenceCounted(),
      ISceneNode(other.getID(), other.getPosition(), other.getRotation(), other.getScale()),
      m_light(other.m_light ? other.m_light->clone(&m_transformationSource) : nullptr),
      m_lightType(other.m_lightType), m_box(other.m_box)
{
    // Points the cloned light at this node's matrix, so that it doesn't follow the node it was
    // copied from.
    attachLight();
    cloneMembers(&other);
}

CLightSceneNode::~CLightSceneNode()
{
    // Whoever else holds the light keeps it where the node last placed it.
    if (m_light && m_light->getReferenceCount() > 1)
        m_transformationSource->detach();
}

void CLightSceneNode::attachLight()
{
    if (!m_light)
        return;
    m_lightType = m_light->Type;
    // The source only reads the matrix; the node rewrites it as it moves.
    m_transformationSource->attach(
        const_cast<core::CMatrix4<float>*>(&ISceneNode::getAbsoluteTransformation()));
}

void CLightSceneNode::doLightRecalc()
{
    // Without a light the box and the culling mode stay as they are.
    if (!m_light)
        return;
    const float radius = m_light->Radius;
    switch (m_light->Type) {
    case video::ELT_POINT:
    case video::ELT_SPOT:
        // A radius that is no number bounds nothing: treated as the unbounded default.
        if (radius == std::numeric_limits<float>::max() || std::isnan(radius)) {
            setAutomaticCulling(EAC_OFF);
        } else {
            // A radius of 10 gives an extent of 50, so the box runs from -50 to 50 on each axis
            // around the node.
            const float extent = radius * radius * 0.5f;
            m_box = core::aabbox3d<float>(-extent, -extent, -extent, extent, extent, extent);
            setAutomaticCulling(EAC_BOX);
        }
        break;
    case video::ELT_DIRECTIONAL:
        m_box = core::aabbox3d<float>(0, 0, 0, 0, 0, 0);
        setAutomaticCulling(EAC_OFF);
        break;
    default:
        break;
    }
    // Recorded for the types that change nothing too, or getBoundingBox would recalculate at each
    // call.
    m_lightType = m_light->Type;
}

bool CLightSceneNode::onRegisterSceneNode()
{
    // A node outside a manager queues nothing but still reports true.
    if (CSceneManager* manager = getSceneManager())
        manager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_LIGHT);
    return true;
}

void CLightSceneNode::render(void* renderData)
{
    (void)renderData;
    video::IVideoDriver* driver =
        getSceneManager() ? getSceneManager()->getRenderDriver() : nullptr;
    if (driver && m_light)
        driver->addDynamicLight(m_light);
}

const core::aabbox3d<float>& CLightSceneNode::getBoundingBox() const
{
    // The box and culling mode are a cache of the light's type and radius.
    if (m_light && m_light->Type != m_lightType)
        const_cast<CLightSceneNode*>(this)->doLightRecalc();
    return m_box;
}

ISceneNode* CLightSceneNode::clone()
{
    return new (memory::EMH_DEFAULT) CLightSceneNode(*this);
}

void CLightSceneNode::serializeAttributes(io::IAttributes* out,
                                          io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    // Returns before the push, so that each push is matched by its pop.
    if (!out || !m_light)
        return;
    out->push("Light");
    m_light->serializeAttributes(out, options);
    out->pop();
}

void CLightSceneNode::deserializeAttributes(io::IAttributes* in,
                                            io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in || !m_light)
        return;
    in->push("Light");
    // May change the type while m_lightType keeps the old one; that difference triggers the
    // recalculation later.
    m_light->deserializeAttributes(in, options);
    in->pop();
}

}  // namespace scene
}  // namespace talvek
