// The emitter whose particles start at random points of a box. The particles of a call live in
// a vector that the next call reuses.
#pragma once

#include <cstdint>

#include "talvek/scene/CParticleEmitter.h"
#include "talvek/scene/IParticleBoxEmitter.h"

namespace talvek {
namespace scene {

class CParticleBoxEmitter : public CParticleTypedEmitter<IParticleBoxEmitter> {
public:
    using IParticleEmitter::deserializeAttributes;

    CParticleBoxEmitter(const core::aabbox3d<float>& box, const core::vector3d<float>& direction,
                        std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                        video::SColor minStartColor, video::SColor maxStartColor,
                        std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                        std::int32_t maxAngleDegrees);

    // Writes "Box" (the half size) before the common attributes.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    std::int32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                       SParticle*& outArray) override;
    // The box read becomes one of that half size about the origin.
    std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options) override;
    void setBox(const core::aabbox3d<float>& box) override { m_box = box; }
    const core::aabbox3d<float>& getBox() const override { return m_box; }

private:
    core::aabbox3d<float> m_box;
    ParticleVector m_particles;
};

}  // namespace scene
}  // namespace talvek
