// Blends each particle's colour from its start colour to the target colour over its last
// fade-out-time milliseconds. Saved as "TargetColor" and "FadeOutTime".
#pragma once

#include <cstdint>

#include "talvek/scene/IParticleFadeOutAffector.h"

namespace talvek {
namespace scene {

class CParticleFadeOutAffector final : public IParticleFadeOutAffector {
public:
    // A fade-out time of 0 becomes 1.
    CParticleFadeOutAffector(const video::SColor& targetColor, std::uint32_t fadeOutTime);

    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                       io::SAttributeReadWriteOptions* options) override;
    using IParticleFadeOutAffector::deserializeAttributes;

    void setTargetColor(const video::SColor& targetColor) override { m_targetColor = targetColor; }
    void setFadeOutTime(float fadeOutTime) override { m_fadeOutTime = fadeOutTime; }
    const video::SColor& getTargetColor() const override { return m_targetColor; }
    float getFadeOutTime() const override { return m_fadeOutTime; }

private:
    video::SColor m_targetColor;
    // Milliseconds; 0 (from a setter or attributes) never fades.
    float m_fadeOutTime;
};

}  // namespace scene
}  // namespace talvek
