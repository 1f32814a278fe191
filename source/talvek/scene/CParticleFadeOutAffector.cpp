/*
 * Recolours the given particles in place. Each blend starts from the particle's StartColor and not
 * from its current Color, so repeated or skipped calls add up no error. Both settings are read
 * back in the order they are written.
 */
#include "talvek/scene/CParticleFadeOutAffector.h"

#include "talvek/scene/detail/particleAffectorSettings.h"

namespace talvek {
namespace scene {

CParticleFadeOutAffector::CParticleFadeOutAffector(const video::SColor& targetColor,
                                                   std::uint32_t fadeOutTime)
    : m_targetColor(targetColor), m_fadeOutTime(fadeOutTime ? static_cast<float>(fadeOutTime) : 1.f)
{
}

void CParticleFadeOutAffector::affect(std::uint32_t now, SParticle* particles, std::uint32_t count)
{
    if (!m_enabled)
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        SParticle& particle = particles[i];
        // A particle past its end wraps to a long time left and keeps its colour.
        const float left = static_cast<float>(particle.EndTime - now);
        // With a fade-out time of 1000 and 250 milliseconds left, the factor is 0.25. The strict
        // comparison keeps the factor below 1, and it keeps a fade-out time of 0 away from the
        // division, since the time left is not negative.
        if (m_fadeOutTime > left)
            particle.Color =
                particle.StartColor.getInterpolated(m_targetColor, left / m_fadeOutTime);
    }
}

void CParticleFadeOutAffector::serializeAttributes(io::IAttributes* out,
                                                   io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    out->addColor("TargetColor", m_targetColor);
    out->addFloat("FadeOutTime", m_fadeOutTime);
}

std::int32_t
CParticleFadeOutAffector::deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                                io::SAttributeReadWriteOptions* options)
{
    (void)options;
    detail::PositionalAttributeReader reader(in, startIndex);
    // A negative index leaves the setting as it was, and the next name is still tried.
    std::int32_t index = reader.take("TargetColor");
    if (index >= 0)
        m_targetColor = in->getColor(index);
    index = reader.take("FadeOutTime");
    if (index >= 0)
        m_fadeOutTime = in->getFloat(index);
    return reader.next();
}

}  // namespace scene
}  // namespace talvek
