/*
 * Turns a particle's age into a spin angle in radians, afresh at each update, so no angle builds
 * up over time. The only thing kept between updates is the percentage in the particle's
 * SpinVariation.
 */
#include "talvek/scene/CParticleSpinAffector.h"

#include "talvek/scene/detail/particleAffectorSettings.h"

namespace talvek {
namespace scene {

CParticleSpinAffector::CParticleSpinAffector(std::uint32_t spinTime, float variation)
    : m_variation(variation), m_spinTime(spinTime ? spinTime : 1000u)
{
}

void CParticleSpinAffector::setSpinTime(float spinTime)
{
    // A 0 stays 0 here, unlike in the constructor, and affect then leaves the angles at 0.
    m_spinTime = detail::saturatingTruncate<std::uint32_t>(spinTime);
}

void CParticleSpinAffector::affect(std::uint32_t now, SParticle* particles, std::uint32_t count)
{
    if (!m_enabled)
        return;
    const float spinTime = static_cast<float>(m_spinTime);
    for (std::uint32_t i = 0; i < count; ++i) {
        SParticle& particle = particles[i];
        if (particle.StartTime == now)
            particle.SpinVariation = detail::drawVariation(m_variation);
        particle.SpinAngle = 0.f;
        // A spin time of 1000 with a SpinVariation of 25 gives 1000 + 25000 / -100 = 750
        // milliseconds per turn.
        const std::int32_t period = detail::saturatingTruncate<std::int32_t>(
            spinTime + spinTime * particle.SpinVariation / -100.f);
        // A percentage of 100 or more brings the period to 0 or below; the angle then stays 0 and
        // the remainder never divides by 0.
        if (period > 0) {
            const auto age = static_cast<std::int32_t>(now - particle.StartTime);
            particle.SpinAngle =
                static_cast<float>(age % period) / static_cast<float>(period) * 3.1415927f * 2.f;
        }
    }
}

void CParticleSpinAffector::serializeAttributes(io::IAttributes* out,
                                                io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    out->addFloat("SpinTime", getSpinTime());
    out->addFloat("Variation", m_variation);
}

std::int32_t CParticleSpinAffector::deserializeAttributes(std::int32_t startIndex,
                                                          io::IAttributes* in,
                                                          io::SAttributeReadWriteOptions* options)
{
    (void)options;
    detail::PositionalAttributeReader reader(in, startIndex);
    std::int32_t index = reader.take("SpinTime");
    // A negative index leaves the setting as it was.
    if (index >= 0)
        setSpinTime(in->getFloat(index));
    index = reader.take("Variation");
    if (index >= 0)
        m_variation = in->getFloat(index);
    return reader.next();
}

}  // namespace scene
}  // namespace talvek
