// The emitter whose particles all start at the origin of the particle system. It keeps its one
// particle inside itself and hands out at most that one per call, allocating nothing.
#pragma once

#include <cstdint>

#include "talvek/scene/CParticleEmitter.h"

namespace talvek {
namespace scene {

class CParticlePointEmitter : public CParticleEmitter<IParticleEmitter> {
public:
    using IParticleEmitter::deserializeAttributes;

    CParticlePointEmitter(const core::vector3d<float>& direction,
                          std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                          video::SColor minStartColor, video::SColor maxStartColor,
                          std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                          std::int32_t maxAngleDegrees);

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    std::int32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                       SParticle*& outArray) override;
    std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options) override;

    virtual std::uint32_t getMinLifeTime() const { return m_settings.MinLifeTime; }
    virtual std::uint32_t getMaxLifeTime() const { return m_settings.MaxLifeTime; }
    virtual std::int32_t getMaxAngleDegrees() const { return m_settings.MaxAngleDegrees; }

private:
    SParticle m_particle;
};

}  // namespace scene
}  // namespace talvek
