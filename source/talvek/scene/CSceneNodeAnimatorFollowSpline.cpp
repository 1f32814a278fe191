/*
 * Places a node on a closed cubic Hermite curve whose tangents come from neighbouring points, and
 * writes or reads the curve's settings as attributes. The position follows from the time since the
 * start alone, not from earlier calls, so skipped or repeated times cause no drift. Reading
 * attributes replaces speed, tightness and points but leaves the start time, so a curve changed in
 * mid-run jumps to where the new settings put it.
 */
#include "talvek/scene/CSceneNodeAnimatorFollowSpline.h"

#include <cmath>
#include <cstdint>

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IAttributes.h"
#include "talvek/io/SAttributeReadWriteOptions.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/scene/detail/numberedAttributeName.h"

namespace talvek {
namespace scene {

namespace {

bool isOrigin(const core::vector3d<float>& v)
{
    return v.X == 0 && v.Y == 0 && v.Z == 0;
}

bool isExtended(const io::SAttributeReadWriteOptions* options)
{
    return options && (options->flags & io::SAttributeReadWriteOptions::EXTENDED) != 0;
}

}  // namespace

CSceneNodeAnimatorFollowSpline::CSceneNodeAnimatorFollowSpline(unsigned startTime,
                                                               const Points& points, float speed,
                                                               float tightness)
    : m_points(points), m_speed(speed), m_tightness(tightness), m_startTime(startTime)
{
}

void CSceneNodeAnimatorFollowSpline::animateNode(ISceneNode* node, unsigned timeMs)
{
    if (!node || m_points.empty())
        return;
    if (m_points.size() == 1) {
        node->setPosition(m_points[0]);
        return;
    }
    const std::int64_t n = static_cast<std::int64_t>(m_points.size());
    // Unsigned subtraction stays right when the clock wraps: a start at 0xFFFFFFF0 and a time of
    // 0x10 give 32 ms.
    const std::uint32_t elapsed = timeMs - m_startTime;
    // The factor turns ms into seconds. At speed 2, 1250 ms give d = 2.5, which is segment 2 at u
    // = 0.5.
    const float d = static_cast<float>(elapsed) * m_speed * 0.001f;
    const float whole = std::floor(d);
    // A segment number only exists for a finite d whose floor fits 64 bits; anything else (a
    // NaN or infinite speed, say) stands at the first point.
    constexpr float INDEX_LIMIT = 9.2233720368547758e18f;
    if (!(whole >= -INDEX_LIMIT && whole < INDEX_LIMIT)) {
        node->setPosition(m_points[0]);
        return;
    }
    // The remainder keeps the sign of a negative d, which a negative speed gives. With 4 points
    // and d = -0.25, whole is -1, i becomes 3 and u is 0.75, so the node runs backwards from the
    // first point towards the last.
    std::int64_t i = static_cast<std::int64_t>(whole) % n;
    if (i < 0)
        i += n;
    const float u = d - whole;

    // Calls pass -1 to n + 1, and n is at least 2 here, so one correction brings k into range.
    // With 2 points, 3 becomes 1.
    const auto at = [&](std::int64_t k) -> const core::vector3d<float>& {
        if (k < 0)
            k += n;
        else if (k >= n)
            k -= n;
        return m_points[static_cast<std::size_t>(k)];
    };
    const core::vector3d<float>& p0 = at(i - 1);
    const core::vector3d<float>& p1 = at(i);
    const core::vector3d<float>& p2 = at(i + 1);
    const core::vector3d<float>& p3 = at(i + 2);

    // Each tangent is the chord between a point's two neighbours, scaled; a tightness of 0.5 makes
    // this a Catmull-Rom spline.
    const core::vector3d<float> t1 = (p2 - p0) * m_tightness;
    const core::vector3d<float> t2 = (p3 - p1) * m_tightness;

    const float u2 = u * u;
    const float u3 = u2 * u;
    // At u = 0 these weights are 1, 0, 0, 0 and at u = 1 they are 0, 1, 0, 0, so the curve passes
    // through p1 and p2 and the segments join.
    const float h1 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const float h2 = -2.0f * u3 + 3.0f * u2;
    const float h3 = u3 - 2.0f * u2 + u;
    const float h4 = u3 - u2;

    node->setPosition(p1 * h1 + p2 * h2 + t1 * h3 + t2 * h4);
}

ISceneNodeAnimator* CSceneNodeAnimatorFollowSpline::createClone()
{
    // The clone takes over the start time and so runs in step with this one.
    return new (memory::EMH_DEFAULT)
        CSceneNodeAnimatorFollowSpline(m_startTime, m_points, m_speed, m_tightness);
}

void CSceneNodeAnimatorFollowSpline::serializeAttributes(
    io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    out->addFloat("Speed", m_speed);
    out->addFloat("Tightness", m_tightness);
    unsigned number = 1;
    for (const core::vector3d<float>& point : m_points)
        out->addVector3d(detail::numberedAttributeName("Point", number++).c_str(), point);
    if (isExtended(options))
        out->addVector3d(detail::numberedAttributeName("Point", number).c_str(),
                         core::vector3d<float>(0, 0, 0));
}

void CSceneNodeAnimatorFollowSpline::deserializeAttributes(io::IAttributes* in,
                                                           io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    m_speed = in->getFloat("Speed");
    m_tightness = in->getFloat("Tightness");
    m_points.clear();
    detail::forEachNumberedAttribute(
        *in, "Point", [&](int index) { m_points.push_back(in->getVector3d(index)); });
    // An editor's set ends in the empty entry it was offered.
    if (isExtended(options)) {
        // The size is tested anew in each round: two points and two zero entries come down to the
        // two points, while one point and one zero entry stay.
        for (int dropped = 0; dropped < 2; ++dropped) {
            if (m_points.size() > 2 && isOrigin(m_points.back()))
                m_points.pop_back();
        }
    }
}

}  // namespace scene
}  // namespace talvek
