/*
 * Computes each particle's Movement from its StartMovement, the gravity vector and its age.
 * Nothing is accumulated between calls, so the call rate does not change the result, but a
 * Movement written earlier by other code is overwritten while the affector is enabled.
 */
#include "talvek/scene/CParticleGravityAffector.h"

#include "talvek/scene/detail/particleAffectorSettings.h"

namespace talvek {
namespace scene {

CParticleGravityAffector::CParticleGravityAffector(const core::vector3d<float>& gravity,
                                                   std::uint32_t timeForceLost)
    : m_timeForceLost(static_cast<float>(timeForceLost)), m_gravity(gravity)
{
}

void CParticleGravityAffector::affect(std::uint32_t now, SParticle* particles, std::uint32_t count)
{
    if (!m_enabled)
        return;
    // With no time (0 or NaN) the force is lost at once: the fraction would be 0 / 0 at emission.
    const bool forceLostAtOnce = m_timeForceLost == 0.f || m_timeForceLost != m_timeForceLost;
    for (std::uint32_t i = 0; i < count; ++i) {
        SParticle& particle = particles[i];
        float lost = 1.f;
        if (!forceLostAtOnce) {
            // The subtraction is unsigned: a StartTime 10 milliseconds after now wraps to a huge
            // age, which a positive time force lost of ordinary size turns into a fully lost
            // force.
            lost = static_cast<float>(now - particle.StartTime) / m_timeForceLost;
            // A negative time force lost ends here on every call, so gravity then never wears off.
            if (!(lost > 0.f))
                lost = 0.f;
            else if (lost > 1.f)
                lost = 1.f;
        }
        // With a time of 1000 and an age of 250, kept is 0.75; a start.Y of 0.1 and a gravity.Y of
        // -0.1 then give 0.1 + 0.75 * -0.2 = -0.05.
        const float kept = 1.f - lost;
        const core::vector3d<float>& start = particle.StartMovement;
        particle.Movement.X = start.X + kept * (m_gravity.X - start.X);
        particle.Movement.Y = start.Y + kept * (m_gravity.Y - start.Y);
        particle.Movement.Z = start.Z + kept * (m_gravity.Z - start.Z);
    }
}

void CParticleGravityAffector::serializeAttributes(io::IAttributes* out,
                                                   io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    out->addVector3d("Gravity", m_gravity);
    out->addFloat("TimeForceLost", m_timeForceLost);
}

std::int32_t
CParticleGravityAffector::deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                                io::SAttributeReadWriteOptions* options)
{
    (void)options;
    detail::PositionalAttributeReader reader(in, startIndex);
    std::int32_t index = reader.take("Gravity");
    if (index >= 0)
        m_gravity = in->getVector3d(index);
    index = reader.take("TimeForceLost");
    if (index >= 0)
        m_timeForceLost = in->getFloat(index);
    return reader.next();
}

}  // namespace scene
}  // namespace talvek
