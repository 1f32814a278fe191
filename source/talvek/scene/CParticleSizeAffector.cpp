/*
 * Sets each particle's Size from the target size, a variation kept in the particle, and its age
 * and time left. Apart from that variation nothing carries over between calls, so Size is worked
 * out afresh each time.
 */
#include "talvek/scene/CParticleSizeAffector.h"

#include "talvek/scene/detail/particleAffectorSettings.h"

namespace talvek {
namespace scene {

CParticleSizeAffector::CParticleSizeAffector(float targetSize, float variation,
                                             std::uint32_t growForTime, std::uint32_t fadeForTime)
    : m_targetSize(targetSize), m_variation(variation),
      m_growForTime(static_cast<float>(growForTime)), m_fadeForTime(static_cast<float>(fadeForTime))
{
}

void CParticleSizeAffector::affect(std::uint32_t now, SParticle* particles, std::uint32_t count)
{
    if (!m_enabled)
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        SParticle& particle = particles[i];
        // The variation is drawn only when now equals the start time, so the affector has to run
        // in the emitting step with the same clock value; otherwise the particle keeps the
        // SizeVariation it came with.
        if (particle.StartTime == now)
            particle.SizeVariation = detail::drawVariation(m_variation);
        // The variation is a percentage taken off: a target of 10 and a variation of 20 give 8,
        // while a negative variation enlarges.
        const float size = m_targetSize + particle.SizeVariation * m_targetSize / -100.f;
        particle.Size = size;
        const float age = static_cast<float>(now - particle.StartTime);
        // Growth starts from size 0 at age 0; a grow time of 200 and an age of 50 give a quarter.
        if (m_growForTime > 0.f && m_growForTime > age)
            particle.Size = size * age / m_growForTime;
        const float left = static_cast<float>(particle.EndTime - now);
        // This scales the full size, so where growing and fading overlap, the fade replaces the
        // growth result. Past its end, a particle's time left wraps to a large value and it
        // normally shows full size.
        if (m_fadeForTime > 0.f && m_fadeForTime > left)
            particle.Size = size * left / m_fadeForTime;
    }
}

void CParticleSizeAffector::serializeAttributes(io::IAttributes* out,
                                                io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    out->addFloat("TargetSize", m_targetSize);
    out->addFloat("Variation", m_variation);
    out->addFloat("GrowForTime", m_growForTime);
    out->addFloat("FadeForTime", m_fadeForTime);
}

std::int32_t CParticleSizeAffector::deserializeAttributes(std::int32_t startIndex,
                                                          io::IAttributes* in,
                                                          io::SAttributeReadWriteOptions* options)
{
    (void)options;
    detail::PositionalAttributeReader reader(in, startIndex);
    float* const settings[] = {&m_targetSize, &m_variation, &m_growForTime, &m_fadeForTime};
    const char* const names[] = {"TargetSize", "Variation", "GrowForTime", "FadeForTime"};
    // The two arrays pair up by index and follow the order of writing. The first missing name ends
    // the loop, leaving that setting and the later ones unchanged.
    for (unsigned i = 0; i < 4; ++i) {
        const std::int32_t index = reader.take(names[i]);
        if (index < 0)
            break;
        *settings[i] = in->getFloat(index);
    }
    return reader.next();
}

}  // namespace scene
}  // namespace talvek
