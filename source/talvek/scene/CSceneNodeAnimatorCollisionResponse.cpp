/*
 * Keeps a node from passing through the triangles of a world and lets it fall. animateNode takes
 * whatever moved the node since the last frame as a velocity, adds gravity, and asks the collision
 * manager where an ellipsoid making that move ends up. The answer becomes the node's position and
 * the starting point for the next frame. setNode and setWorld restart the clocks from os::Timer,
 * so the time given to animateNode must come from the same clock.
 */
#include "talvek/scene/CSceneNodeAnimatorCollisionResponse.h"

#include <cstdint>

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IAttributes.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/scene/ISceneCollisionManager.h"
#include "talvek/scene/ITriangleSelector.h"

namespace talvek {
namespace scene {

CSceneNodeAnimatorCollisionResponse::CSceneNodeAnimatorCollisionResponse(
    CSceneManager* manager, ITriangleSelector* world, ISceneNode* node,
    const core::vector3d<float>& ellipsoidRadius, const core::vector3d<float>& gravityPerSecond,
    const core::vector3d<float>& ellipsoidTranslation, float slidingSpeed)
    : m_radius(ellipsoidRadius), m_gravity(gravityPerSecond * 0.001f),
      m_translation(ellipsoidTranslation), m_world(world), m_manager(manager),
      m_slidingSpeed(slidingSpeed)
{
    if (m_world)
        m_world->grab();
    setNode(node);
}

CSceneNodeAnimatorCollisionResponse::~CSceneNodeAnimatorCollisionResponse()
{
    if (m_world)
        m_world->drop();
}

void CSceneNodeAnimatorCollisionResponse::setWorld(ITriangleSelector* world)
{
    m_falling = false;
    m_lastTime = m_fallStartTime = os::Timer::getTime();
    // Grabbing before dropping keeps the world alive when the one already held is passed in again.
    if (world)
        world->grab();
    if (m_world)
        m_world->drop();
    m_world = world;
}

void CSceneNodeAnimatorCollisionResponse::setNode(ISceneNode* node)
{
    m_node = node;
    if (m_node) {
        // Taking the current position as the last one means the next frame sees no movement.
        // Calling this after placing the node elsewhere avoids a sweep across the gap.
        m_lastPosition = m_node->getPosition();
        m_isCamera = m_node->getType() == ESNT_CAMERA;
    }
    m_lastTime = m_fallStartTime = os::Timer::getTime();
}

void CSceneNodeAnimatorCollisionResponse::animateNode(ISceneNode* node, unsigned timeMs)
{
    // A node seen for the first time is only recorded; collision starts with the next frame.
    if (node != m_node) {
        setNode(node);
        return;
    }
    if (!m_world || !m_node)
        return;
    ISceneCollisionManager* collision = m_manager ? m_manager->getSceneCollisionManager() : nullptr;

    const std::uint32_t dt = timeMs - m_lastTime;
    m_lastTime = timeMs;

    const core::vector3d<float> position = m_node->getPosition();
    const core::vector3d<float> velocity = position - m_lastPosition;

    // A node at rest gets one plain m_gravity per frame, whatever the step, which is enough to
    // notice that the ground is gone.
    core::vector3d<float> gravity = m_gravity;
    if (m_falling) {
        // The gravity grows with the time spent falling and with the step. Taken in 64 bits: the
        // product of the two 32-bit differences must not wrap back to a small pull.
        const std::uint64_t fallen = timeMs - m_fallStartTime;
        // With m_gravity.Y at -0.01, 100 ms of falling and a 16 ms step give -0.01 * 1600 = -16
        // for this frame.
        gravity = m_gravity * static_cast<float>(fallen * dt);
    }

    const core::vector3d<float> way = velocity + gravity;
    if (collision && (way.X != 0 || way.Y != 0 || way.Z != 0)) {
        core::triangle3d<float> triangle = m_refTriangle;
        bool fallingOut = false;
        core::vector3d<float> result = collision->getCollisionResultPosition(
            m_world, m_lastPosition - m_translation, m_radius, velocity, triangle, fallingOut,
            m_slidingSpeed, gravity);
        result += m_translation;
        if (fallingOut) {
            // The start is set only on the change to falling. One 16 ms step later the factor is
            // 16 * 16 = 256.
            if (!m_falling)
                m_fallStartTime = timeMs;
            m_falling = true;
        } else {
            m_falling = false;
        }
        m_node->setPosition(result);
    }

    if (m_animateCameraTarget && m_isCamera) {
        ICameraSceneNode* camera = static_cast<ICameraSceneNode*>(m_node);
        // Leaves out the node's own movement, so the target shifts only by what collision and
        // gravity changed. If a camera went from x = 0 to 5 and was stopped at 3, the target moves
        // by 3 - 0 - 5 = -2.
        const core::vector3d<float> moved = m_node->getPosition() - m_lastPosition - velocity;
        camera->setTarget(camera->getTarget() + moved);
    }

    m_lastPosition = m_node->getPosition();
}

ISceneNodeAnimator* CSceneNodeAnimatorCollisionResponse::createClone()
{
    // The constructor multiplies by 0.001, so the gravity is scaled back up first. The clone
    // starts on the same node and changes over when it is animated with another.
    CSceneNodeAnimatorCollisionResponse* clone = new (memory::EMH_DEFAULT)
        CSceneNodeAnimatorCollisionResponse(m_manager, m_world, m_node, m_radius,
                                            m_gravity * 1000.0f, m_translation, m_slidingSpeed);
    return clone;
}

void CSceneNodeAnimatorCollisionResponse::serializeAttributes(io::IAttributes* out,
                                                              io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addVector3d("Radius", m_radius);
    out->addVector3d("Gravity", m_gravity);
    out->addVector3d("Translation", m_translation);
    out->addBool("AnimateCameraTarget", m_animateCameraTarget);
}

void CSceneNodeAnimatorCollisionResponse::deserializeAttributes(io::IAttributes* in,
                                                                io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    // Gravity is stored per millisecond and read back unscaled, unlike the constructor's argument.
    m_radius = in->getVector3d("Radius");
    m_gravity = in->getVector3d("Gravity");
    m_translation = in->getVector3d("Translation");
    m_animateCameraTarget = in->getBool("AnimateCameraTarget");
}

}  // namespace scene
}  // namespace talvek
