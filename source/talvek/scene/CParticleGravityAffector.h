// Starts each particle moving along the gravity vector and blends, linearly over the time force
// lost, to its own start movement. Saved as "Gravity" and "TimeForceLost".
#pragma once

#include <cstdint>

#include "talvek/scene/IParticleGravityAffector.h"

namespace talvek {
namespace scene {

class CParticleGravityAffector final : public IParticleGravityAffector {
public:
    CParticleGravityAffector(const core::vector3d<float>& gravity, std::uint32_t timeForceLost);

    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options) override;
    using IParticleGravityAffector::deserializeAttributes;

    void setTimeForceLost(float timeForceLost) override { m_timeForceLost = timeForceLost; }
    void setGravity(const core::vector3d<float>& gravity) override { m_gravity = gravity; }
    float getTimeForceLost() const override { return m_timeForceLost; }
    const core::vector3d<float>& getGravity() const override { return m_gravity; }

private:
    // Milliseconds.
    float m_timeForceLost;
    // Movement per millisecond.
    core::vector3d<float> m_gravity;
};

}  // namespace scene
}  // namespace talvek
