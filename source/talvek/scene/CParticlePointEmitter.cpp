/*
 * Emits from a single point on top of the shared settings: takeDue() decides whether a call emits,
 * and startParticle() fills in the particle. The result lives in a member that the next emitting
 * call overwrites, so a caller must copy it before then.
 */
#include "talvek/scene/CParticlePointEmitter.h"

namespace talvek {
namespace scene {

CParticlePointEmitter::CParticlePointEmitter(
    const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
    std::uint32_t maxParticlesPerSecond, video::SColor minStartColor, video::SColor maxStartColor,
    std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
    : CParticleEmitter(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                       maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees)
{
}

void CParticlePointEmitter::serializeAttributes(io::IAttributes* out,
                                                io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    m_settings.serializeAttributes(out);
}

std::int32_t CParticlePointEmitter::emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                                          SParticle*& outArray)
{
    // However many are due, this kind hands out its one particle.
    std::uint32_t due = 0;
    // A successful takeDue() restarts the time, so with 5 due, one is handed out and the other 4
    // are not carried over.
    if (!m_settings.takeDue(timeSinceLastCall, due))
        return 0;
    // Resetting clears the previous particle's values and gives the position that startParticle()
    // expects to be set already.
    m_particle = SParticle();
    m_settings.startParticle(m_particle, now, core::vector3d<float>());
    outArray = &m_particle;
    return 1;
}

std::int32_t CParticlePointEmitter::deserializeAttributes(std::int32_t startIndex,
                                                          io::IAttributes* in,
                                                          io::SAttributeReadWriteOptions* options)
{
    (void)startIndex;
    (void)options;
    // Settings are found by name, so the start index plays no part.
    return m_settings.deserializeAttributes(in);
}

}  // namespace scene
}  // namespace talvek
