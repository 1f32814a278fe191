// The emitter whose particles start within a radius of a centre. The particles of a call live in
// a vector that the next call reuses.
#pragma once

#include <cstdint>

#include "talvek/scene/CParticleEmitter.h"
#include "talvek/scene/IParticleSphereEmitter.h"

namespace talvek {
namespace scene {

class CParticleSphereEmitter : public CParticleTypedEmitter<IParticleSphereEmitter> {
public:
    CParticleSphereEmitter(const core::vector3d<float>& center, float radius,
                           const core::vector3d<float>& direction,
                           std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                           const video::SColor& minStartColor, const video::SColor& maxStartColor,
                           std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                           std::int32_t maxAngleDegrees);

    std::int32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                       SParticle*& outArray) override;
    void setCenter(const core::vector3d<float>& center) override { m_center = center; }
    void setRadius(float radius) override { m_radius = radius; }
    const core::vector3d<float>& getCenter() const override { return m_center; }
    float getRadius() const override { return m_radius; }

private:
    core::vector3d<float> m_center;
    float m_radius;
    ParticleVector m_particles;
};

}  // namespace scene
}  // namespace talvek
