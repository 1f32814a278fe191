/*
 * Supplies the start positions for an emitter that spreads its particles around a centre, and
 * leaves the rest of the emission to emittInto, which is handed m_particles to fill. A position
 * begins on a diagonal through the centre and is then turned about it by random angles.
 */
#include "talvek/scene/CParticleSphereEmitter.h"

namespace talvek {
namespace scene {

CParticleSphereEmitter::CParticleSphereEmitter(
    const core::vector3d<float>& center, float radius, const core::vector3d<float>& direction,
    std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
    const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
    : CParticleTypedEmitter(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                            maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees),
      m_center(center), m_radius(radius)
{
}

std::int32_t CParticleSphereEmitter::emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                                           SParticle*& outArray)
{
    return emittInto(m_particles, now, timeSinceLastCall, outArray, core::vector3d<float>(),
                     [&](core::vector3d<float>& position) {
                         // Drawn in thousandths of a unit and scaled back: a radius of 2 draws
                         // with 2000.
                         const float d = drawParticleOffset(1000.f * m_radius) * 0.001f;
                         position = m_center + core::vector3d<float>(d, d, d);
                         // Turning about m_center keeps the distance from it; without the three
                         // turns all starts would lie on one diagonal line.
                         position.rotateXYBy(drawParticleRandom() % 360, m_center);
                         position.rotateYZBy(drawParticleRandom() % 360, m_center);
                         position.rotateXZBy(drawParticleRandom() % 360, m_center);
                     });
}

}  // namespace scene
}  // namespace talvek
