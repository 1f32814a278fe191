/*
 * Places a node on a line between two points from the elapsed time. recalculate derives the unit
 * direction and the distance per millisecond, which animateNode then only multiplies. It has to
 * run again after a change to the end points or the duration, as the constructor and
 * deserializeAttributes do.
 */
#include "talvek/scene/CSceneNodeAnimatorFlyStraight.h"

#include <cmath>
#include <cstdint>

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IAttributes.h"
#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace scene {

CSceneNodeAnimatorFlyStraight::CSceneNodeAnimatorFlyStraight(const core::vector3d<float>& start,
                                                             const core::vector3d<float>& end,
                                                             unsigned timeForWay, bool loop,
                                                             unsigned startTime)
    : m_start(start), m_end(end), m_startTime(startTime), m_timeForWay(timeForWay), m_loop(loop)
{
    recalculate();
}

void CSceneNodeAnimatorFlyStraight::recalculate()
{
    m_direction = m_end - m_start;
    // The length is taken before normalize, which would lose it. From (0, 0, 0) to (100, 0, 0) in
    // 2000 ms the factor is 0.05 units per millisecond.
    m_wayLength = m_direction.getLength();
    m_direction.normalize();
    m_timeFactor = m_timeForWay ? m_wayLength / static_cast<float>(m_timeForWay) : 0.0f;
}

void CSceneNodeAnimatorFlyStraight::animateNode(ISceneNode* node, unsigned timeMs)
{
    if (!node)
        return;
    // Unsigned, so a start time later than timeMs wraps to a very large value, and a run without
    // loop then goes straight to its end.
    const std::uint32_t elapsed = timeMs - m_startTime;
    // A way of no time is over at once: the node rests at its end, looping or not.
    if (m_timeForWay == 0 || (!m_loop && elapsed >= m_timeForWay)) {
        node->setPosition(m_end);
        return;
    }
    // The duration is not 0 here, for which fmod would give NaN. In a 2000 ms loop, 2500 ms leaves
    // 500, or 25 units at factor 0.05; at exactly 2000 ms the node is back at the start.
    const float along = std::fmod(static_cast<float>(elapsed), static_cast<float>(m_timeForWay));
    node->setPosition(m_start + m_direction * (along * m_timeFactor));
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyStraight::createClone()
{
    return new (memory::EMH_DEFAULT)
        CSceneNodeAnimatorFlyStraight(m_start, m_end, m_timeForWay, m_loop, m_startTime);
}

void CSceneNodeAnimatorFlyStraight::serializeAttributes(io::IAttributes* out,
                                                        io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    // The start time is not written, and reading leaves the current one in place.
    out->addVector3d("Start", m_start);
    out->addVector3d("End", m_end);
    out->addInt("TimeForWay", static_cast<int>(m_timeForWay));
    out->addBool("Loop", m_loop);
}

void CSceneNodeAnimatorFlyStraight::deserializeAttributes(io::IAttributes* in,
                                                          io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    m_start = in->getVector3d("Start");
    m_end = in->getVector3d("End");
    m_timeForWay = static_cast<unsigned>(in->getInt("TimeForWay"));
    m_loop = in->getBool("Loop");
    // Refreshes the direction and factor, which still belong to the old way.
    recalculate();
}

}  // namespace scene
}  // namespace talvek
