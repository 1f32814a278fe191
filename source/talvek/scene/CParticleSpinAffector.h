// Sets each particle's spin angle from its age: one turn per spin time, shortened by the
// particle's own random percentage (drawn in the update that emits it). Saved as "SpinTime" and
// "Variation".
#pragma once

#include <cstdint>

#include "talvek/scene/IParticleSpinAffector.h"

namespace talvek {
namespace scene {

class CParticleSpinAffector final : public IParticleSpinAffector {
public:
    // A spin time of 0 becomes 1000.
    CParticleSpinAffector(std::uint32_t spinTime, float variation);

    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options) override;
    using IParticleSpinAffector::deserializeAttributes;

    void setSpinTime(float spinTime) override;
    void setVariation(float variation) override { m_variation = variation; }
    float getSpinTime() const override { return static_cast<float>(m_spinTime); }
    float getVariation() const override { return m_variation; }

private:
    // Percent.
    float m_variation;
    // Milliseconds per turn.
    std::uint32_t m_spinTime;
};

}  // namespace scene
}  // namespace talvek
