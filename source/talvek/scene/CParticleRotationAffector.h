// Turns particles about a pivot point by speed × seconds since the previous call: first about
// x, then y, then z. Its settings are not saved as attributes.
#pragma once

#include <cstdint>

#include "talvek/scene/IParticleRotationAffector.h"

namespace talvek {
namespace scene {

class CParticleRotationAffector final : public IParticleRotationAffector {
public:
    CParticleRotationAffector(const core::vector3d<float>& speed,
                              const core::vector3d<float>& pivotPoint);

    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override;

    void setPivotPoint(const core::vector3d<float>& point) override { m_pivotPoint = point; }
    void setSpeed(const core::vector3d<float>& speed) override { m_speed = speed; }
    const core::vector3d<float>& getPivotPoint() const override { return m_pivotPoint; }
    const core::vector3d<float>& getSpeed() const override { return m_speed; }

private:
    core::vector3d<float> m_pivotPoint;
    // Degrees per second about each axis.
    core::vector3d<float> m_speed;
    // 0 until the first call.
    std::uint32_t m_lastTime = 0;
};

}  // namespace scene
}  // namespace talvek
