#include "talvek/scene/CParticleCylinderEmitter.h"

namespace talvek {
namespace scene {

CParticleCylinderEmitter::CParticleCylinderEmitter(
    const core::vector3d<float>& center, float radius, const core::vector3d<float>& normal,
    float length, bool outlineOnly, const core::vector3d<float>& direction,
    std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
    const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
    : CParticleTypedEmitter(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                            maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees),
      m_center(center), m_normal(normal), m_radius(radius), m_length(length),
      m_outlineOnly(outlineOnly)
{
}

std::int32_t CParticleCylinderEmitter::emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                                             SParticle*& outArray)
{
    return emittInto(
        m_particles, now, timeSinceLastCall, outArray, core::vector3d<float>(),
        [&](core::vector3d<float>& position) {
            // The offset (r, 0, r) lies r·√2 from the axis, and the turn is in the XZ plane
            // whatever the normal: both are how this emitter has always placed its particles.
            const float r =
                m_outlineOnly ? m_radius : drawParticleOffset(1000.f * m_radius) * 0.001f;
            position = m_center + core::vector3d<float>(r, 0.f, r);
            position.rotateXZBy(static_cast<double>(drawParticleRandom() % 360), m_center);
            const float along = drawParticleOffset(1000.f * m_length) * 0.001f;
            position += m_normal * along;
        });
}

}  // namespace scene
}  // namespace talvek
