// Gives each particle the target size less its own random percentage (drawn in the update that
// emits it), grown into over the grow-for time after emission and shrunk out of over the
// fade-for time before its end. Saved as "TargetSize", "Variation", "GrowForTime" and
// "FadeForTime".
#pragma once

#include <cstdint>

#include "talvek/scene/IParticleSizeAffector.h"

namespace talvek {
namespace scene {

class CParticleSizeAffector final : public IParticleSizeAffector {
public:
    CParticleSizeAffector(float targetSize, float variation, std::uint32_t growForTime,
                          std::uint32_t fadeForTime);

    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options) override;
    using IParticleSizeAffector::deserializeAttributes;

    void setTargetSize(float targetSize) override { m_targetSize = targetSize; }
    void setVariation(float variation) override { m_variation = variation; }
    void setGrowForTime(float growForTime) override { m_growForTime = growForTime; }
    void setFadeForTime(float fadeForTime) override { m_fadeForTime = fadeForTime; }
    float getTargetSize() const override { return m_targetSize; }
    float getVariation() const override { return m_variation; }
    float getGrowForTime() const override { return m_growForTime; }
    float getFadeForTime() const override { return m_fadeForTime; }

private:
    float m_targetSize;
    // Percent.
    float m_variation;
    // Milliseconds.
    float m_growForTime;
    float m_fadeForTime;
};

}  // namespace scene
}  // namespace talvek
