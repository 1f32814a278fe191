/*
 * Turns particle positions in place, step by step: each enabled call adds the angle for the time
 * since the call before, and Movement is left alone.
 */
#include "talvek/scene/CParticleRotationAffector.h"

namespace talvek {
namespace scene {

CParticleRotationAffector::CParticleRotationAffector(const core::vector3d<float>& speed,
                                                     const core::vector3d<float>& pivotPoint)
    : m_pivotPoint(pivotPoint), m_speed(speed)
{
}

void CParticleRotationAffector::affect(std::uint32_t now, SParticle* particles, std::uint32_t count)
{
    // The first call has no earlier time to measure from, so it only starts the clock.
    if (m_lastTime == 0) {
        m_lastTime = now;
        return;
    }
    // The clock runs while disabled, so that enabling again does not make up for the pause.
    const float seconds = static_cast<float>(now - m_lastTime) / 1000.f;
    m_lastTime = now;
    if (!m_enabled)
        return;

    for (std::uint32_t i = 0; i < count; ++i) {
        core::vector3d<float>& position = particles[i].Position;
        // A speed of 90 over 500 milliseconds turns by 45 degrees. The axis order matters, as
        // turns about different axes do not commute.
        if (m_speed.X != 0.f)
            position.rotateYZBy(seconds * m_speed.X, m_pivotPoint);
        if (m_speed.Y != 0.f)
            position.rotateXZBy(seconds * m_speed.Y, m_pivotPoint);
        if (m_speed.Z != 0.f)
            position.rotateXYBy(seconds * m_speed.Z, m_pivotPoint);
    }
}

}  // namespace scene
}  // namespace talvek
