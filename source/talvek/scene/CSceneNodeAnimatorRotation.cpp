/*
 * Adds a stored quaternion step, scaled by the time since the last call, to the rotation the node
 * has at that moment, and brings the sum back to unit length. Turns given to the node from
 * elsewhere are therefore built upon, not overwritten. The last time is the only running state;
 * attributes carry the step alone.
 */
#include "talvek/scene/CSceneNodeAnimatorRotation.h"

#include <cmath>
#include <cstdint>

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IAttributes.h"
#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace scene {

CSceneNodeAnimatorRotation::CSceneNodeAnimatorRotation(unsigned startTime,
                                                       const core::quaternion& rotation)
    : m_rotation(rotation), m_lastTime(startTime)
{
}

void CSceneNodeAnimatorRotation::animateNode(ISceneNode* node, unsigned timeMs)
{
    if (!node || timeMs == m_lastTime)
        return;
    const std::uint32_t elapsed = timeMs - m_lastTime;
    // Taken over before the sum is tested, so time spent on a refused step is not made up later.
    m_lastTime = timeMs;
    // The step is meant per 10 ms, so 25 ms add 2.5 of it.
    const float f = static_cast<float>(elapsed) / 10.0f;
    const core::quaternion& current = node->getRotation();
    const core::quaternion sum(current.X + f * m_rotation.X, current.Y + f * m_rotation.Y,
                               current.Z + f * m_rotation.Z, current.W + f * m_rotation.W);
    // The sum alone grows without bound and would scale and skew the node; only its direction
    // is a rotation. One that has none (zero, or not finite) leaves the node as it was.
    const double lengthSq = static_cast<double>(sum.X) * sum.X +
                            static_cast<double>(sum.Y) * sum.Y +
                            static_cast<double>(sum.Z) * sum.Z + static_cast<double>(sum.W) * sum.W;
    // Written as a negation so that a NaN also returns. In double the squares of finite floats
    // neither overflow nor vanish.
    if (!(lengthSq > 0) || !std::isfinite(lengthSq))
        return;
    const double inverse = 1.0 / std::sqrt(lengthSq);
    node->setRotation(
        core::quaternion(static_cast<float>(sum.X * inverse), static_cast<float>(sum.Y * inverse),
                         static_cast<float>(sum.Z * inverse), static_cast<float>(sum.W * inverse)));
}

ISceneNodeAnimator* CSceneNodeAnimatorRotation::createClone()
{
    // The clone goes on from the last time handled, so its first step does not repeat turns
    // already made.
    return new (memory::EMH_DEFAULT) CSceneNodeAnimatorRotation(m_lastTime, m_rotation);
}

void CSceneNodeAnimatorRotation::serializeAttributes(io::IAttributes* out,
                                                     io::SAttributeReadWriteOptions*) const
{
    if (out)
        out->addQuaternion("Rotation", m_rotation);
}

void CSceneNodeAnimatorRotation::deserializeAttributes(io::IAttributes* in,
                                                       io::SAttributeReadWriteOptions*)
{
    if (in)
        m_rotation = in->getQuaternion("Rotation");
}

}  // namespace scene
}  // namespace talvek
