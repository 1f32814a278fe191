/*
 * Places particles around a centre in the xz plane, leaving the count, timing and storage to
 * emittInto(). Each placement draws an offset, a side and an angle, in that order and before the
 * draws of startParticle(); adding or moving a draw changes the random values that follow.
 */
#include "talvek/scene/CParticleRingEmitter.h"

namespace talvek {
namespace scene {

CParticleRingEmitter::CParticleRingEmitter(
    const core::vector3d<float>& center, float radius, float ringThickness,
    const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
    std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
    const video::SColor& maxStartColor, std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
    std::int32_t maxAngleDegrees)
    : CParticleTypedEmitter(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                            maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees),
      m_center(center), m_radius(radius), m_ringThickness(ringThickness)
{
}

std::int32_t CParticleRingEmitter::emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                                         SParticle*& outArray)
{
    return emittInto(m_particles, now, timeSinceLastCall, outArray, m_center,
                     [&](core::vector3d<float>& position) {
                         // The offset is drawn in thousandths: a thickness of 4 gives a range of
                         // 2000, so d is at least 0 and below 2.
                         float d = drawParticleOffset(m_ringThickness * 0.5f * 1000.f) * 0.001f;
                         // An odd draw puts the particle inside the ring's middle line.
                         if (drawParticleRandom() % 2 == 1)
                             d = -d;
                         const float r = m_radius + d;
                         position = m_center + core::vector3d<float>(r, 0.f, r);
                         // The angle goes from 0 to 359.9 degrees in steps of 0.1; the height
                         // stays that of the centre.
                         position.rotateXZBy((drawParticleRandom() % 3600) * 0.1, m_center);
                     });
}

}  // namespace scene
}  // namespace talvek
