// The emitter whose particles start on a ring of some thickness about a centre; their random
// turn is about that centre too. The particles of a call live in a vector that the next call
// reuses.
#pragma once

#include <cstdint>

#include "talvek/scene/CParticleEmitter.h"
#include "talvek/scene/IParticleRingEmitter.h"

namespace talvek {
namespace scene {

class CParticleRingEmitter : public CParticleTypedEmitter<IParticleRingEmitter> {
public:
    CParticleRingEmitter(const core::vector3d<float>& center, float radius, float ringThickness,
                         const core::vector3d<float>& direction,
                         std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                         const video::SColor& minStartColor, const video::SColor& maxStartColor,
                         std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                         std::int32_t maxAngleDegrees);

    std::int32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                       SParticle*& outArray) override;
    void setCenter(const core::vector3d<float>& center) override { m_center = center; }
    void setRadius(float radius) override { m_radius = radius; }
    void setRingThickness(float ringThickness) override { m_ringThickness = ringThickness; }
    const core::vector3d<float>& getCenter() const override { return m_center; }
    float getRadius() const override { return m_radius; }
    float getRingThickness() const override { return m_ringThickness; }

private:
    core::vector3d<float> m_center;
    float m_radius;
    float m_ringThickness;
    ParticleVector m_particles;
};

}  // namespace scene
}  // namespace talvek
