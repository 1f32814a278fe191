/*
 * Places a node on a circle from the elapsed time alone, so skipped frames cause no drift. init
 * turns the normal into two unit vectors in the circle's plane, and animateNode mixes them by
 * cosine and sine. init must run again whenever the direction changes, as it does after
 * construction and after reading attributes.
 */
#include "talvek/scene/CSceneNodeAnimatorFlyCircle.h"

#include <cmath>
#include <cstdint>

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IAttributes.h"
#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace scene {

CSceneNodeAnimatorFlyCircle::CSceneNodeAnimatorFlyCircle(unsigned startTime,
                                                         const core::vector3d<float>& centre,
                                                         float radius, float speed,
                                                         const core::vector3d<float>& direction)
    : m_centre(centre), m_direction(direction), m_radius(radius), m_speed(speed),
      m_startTime(startTime)
{
    init();
}

// Needs a direction that is not zero. The helper axis is never parallel to the normal: one with a
// y part cannot lie along x, and one without cannot lie along y. For (0, 1, 0) this gives V = (0,
// 0, -1) and U = (-1, 0, 0), so a radius of 10 starts at the centre plus (-10, 0, 0).
void CSceneNodeAnimatorFlyCircle::init()
{
    m_direction.normalize();
    // Any vector off the normal spans the plane with it; x is used unless the normal has no y.
    if (m_direction.Y != 0)
        m_vecV = m_direction.crossProduct(core::vector3d<float>(50, 0, 0));
    else
        m_vecV = m_direction.crossProduct(core::vector3d<float>(0, 50, 0));
    m_vecV.normalize();
    m_vecU = m_direction.crossProduct(m_vecV);
    m_vecU.normalize();
}

void CSceneNodeAnimatorFlyCircle::animateNode(ISceneNode* node, unsigned timeMs)
{
    if (!node)
        return;
    // Unsigned subtraction carries across the clock's 32-bit wrap. At speed 0.001 a full turn
    // takes about 6283 ms.
    const std::uint32_t elapsed = timeMs - m_startTime;
    const float t = static_cast<float>(elapsed) * m_speed;
    node->setPosition(m_centre + (m_vecU * std::cos(t) + m_vecV * std::sin(t)) * m_radius);
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyCircle::createClone()
{
    // Passing the same start time keeps the clone at the same angle as this one.
    return new (memory::EMH_DEFAULT)
        CSceneNodeAnimatorFlyCircle(m_startTime, m_centre, m_radius, m_speed, m_direction);
}

void CSceneNodeAnimatorFlyCircle::serializeAttributes(io::IAttributes* out,
                                                      io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addVector3d("Center", m_centre);
    out->addFloat("Radius", m_radius);
    out->addFloat("Speed", m_speed);
    out->addVector3d("Direction", m_direction);
}

void CSceneNodeAnimatorFlyCircle::deserializeAttributes(io::IAttributes* in,
                                                        io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    m_centre = in->getVector3d("Center");
    m_radius = in->getFloat("Radius");
    m_speed = in->getFloat("Speed");
    m_direction = in->getVector3d("Direction");
    const float epsilon = 1e-6f;
    // Must come before init, which cannot build a plane from a zero normal.
    if (std::fabs(m_direction.X) <= epsilon && std::fabs(m_direction.Y) <= epsilon &&
        std::fabs(m_direction.Z) <= epsilon)
        m_direction.set(0, 1, 0);
    m_startTime = 0;
    init();
}

}  // namespace scene
}  // namespace talvek
