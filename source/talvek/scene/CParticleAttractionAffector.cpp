/*
 * Shifts particle positions directly, leaving their movement vectors alone, by a distance that
 * depends on the time between calls. Each call measures that time from the previous one, so the
 * affector carries a clock and has to be called regularly with the same time source.
 */
#include "talvek/scene/CParticleAttractionAffector.h"

namespace talvek {
namespace scene {

CParticleAttractionAffector::CParticleAttractionAffector(const core::vector3d<float>& point,
                                                         float speed, bool attract, bool affectX,
                                                         bool affectY, bool affectZ)
    : m_point(point), m_speed(speed), m_attract(attract), m_affectX(affectX), m_affectY(affectY),
      m_affectZ(affectZ)
{
}

void CParticleAttractionAffector::affect(std::uint32_t now, SParticle* particles,
                                         std::uint32_t count)
{
    // The first call has no earlier time to measure from, so it only starts the clock and moves
    // nothing.
    if (m_lastTime == 0) {
        m_lastTime = now;
        return;
    }
    // The clock runs while disabled, so that enabling again does not make up for the pause.
    const float seconds = static_cast<float>(now - m_lastTime) / 1000.f;
    m_lastTime = now;
    if (!m_enabled)
        return;

    // At a speed of 50 and 20 ms between calls the step is 0.02 × 50 = 1 unit.
    const float step = seconds * m_speed;
    for (std::uint32_t i = 0; i < count; ++i) {
        SParticle& particle = particles[i];
        // Normalizing makes the step the same length at any distance from the point. The direction
        // uses all three axes before the flags apply, so a disabled axis shortens the move instead
        // of redirecting it: towards (3, 4, 0) from the origin with step 1 the move is (0.6, 0.8,
        // 0), and with X off only 0.8 along Y remains.
        core::vector3d<float> direction = m_point - particle.Position;
        direction.normalize();
        const core::vector3d<float> move = direction * step;
        if (m_attract) {
            if (m_affectX)
                particle.Position.X += move.X;
            if (m_affectY)
                particle.Position.Y += move.Y;
            if (m_affectZ)
                particle.Position.Z += move.Z;
        } else {
            if (m_affectX)
                particle.Position.X -= move.X;
            if (m_affectY)
                particle.Position.Y -= move.Y;
            if (m_affectZ)
                particle.Position.Z -= move.Z;
        }
    }
}

}  // namespace scene
}  // namespace talvek
