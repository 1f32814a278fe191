// An affector that blends each particle's colour from its start colour to a target colour over
// the last milliseconds of its life.
#pragma once

#include "talvek/scene/IParticleAffector.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace scene {

class IParticleFadeOutAffector : public IParticleAffector {
public:
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_FADE_OUT; }

    virtual void setTargetColor(const video::SColor& targetColor) = 0;
    // Milliseconds before the end of life at which fading starts.
    virtual void setFadeOutTime(float fadeOutTime) = 0;
    virtual const video::SColor& getTargetColor() const = 0;
    virtual float getFadeOutTime() const = 0;
};

}  // namespace scene
}  // namespace talvek
