// The emitter whose particles start in a cylinder about a centre, a random part of its length
// along the normal. The particles of a call live in a vector that the next call reuses.
#pragma once

#include <cstdint>

#include "talvek/scene/CParticleEmitter.h"
#include "talvek/scene/IParticleCylinderEmitter.h"

namespace talvek {
namespace scene {

class CParticleCylinderEmitter : public CParticleTypedEmitter<IParticleCylinderEmitter> {
public:
    CParticleCylinderEmitter(const core::vector3d<float>& center, float radius,
                             const core::vector3d<float>& normal, float length, bool outlineOnly,
                             const core::vector3d<float>& direction,
                             std::uint32_t minParticlesPerSecond,
                             std::uint32_t maxParticlesPerSecond,
                             const video::SColor& minStartColor, const video::SColor& maxStartColor,
                             std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                             std::int32_t maxAngleDegrees);

    std::int32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                       SParticle*& outArray) override;
    void setCenter(const core::vector3d<float>& center) override { m_center = center; }
    void setNormal(const core::vector3d<float>& normal) override { m_normal = normal; }
    void setRadius(float radius) override { m_radius = radius; }
    void setLength(float length) override { m_length = length; }
    void setOutlineOnly(bool outlineOnly) override { m_outlineOnly = outlineOnly; }
    const core::vector3d<float>& getCenter() const override { return m_center; }
    const core::vector3d<float>& getNormal() const override { return m_normal; }
    float getRadius() const override { return m_radius; }
    float getLength() const override { return m_length; }
    bool getOutlineOnly() const override { return m_outlineOnly; }

private:
    core::vector3d<float> m_center;
    core::vector3d<float> m_normal;
    float m_radius;
    float m_length;
    bool m_outlineOnly;
    ParticleVector m_particles;
};

}  // namespace scene
}  // namespace talvek
