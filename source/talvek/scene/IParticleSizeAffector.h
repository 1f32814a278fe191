// An affector that gives particles a target size, less a random percentage drawn once per
// particle, grown into at the start of life and shrunk out of at its end.
#pragma once

#include "talvek/scene/IParticleAffector.h"

namespace talvek {
namespace scene {

class IParticleSizeAffector : public IParticleAffector {
public:
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_SCALE; }

    virtual void setTargetSize(float targetSize) = 0;
    // Percent: the largest reduction of the target size a particle may draw.
    virtual void setVariation(float variation) = 0;
    // Milliseconds; 0 turns growing off.
    virtual void setGrowForTime(float growForTime) = 0;
    // Milliseconds; 0 turns shrinking off.
    virtual void setFadeForTime(float fadeForTime) = 0;
    virtual float getTargetSize() const = 0;
    virtual float getVariation() const = 0;
    virtual float getGrowForTime() const = 0;
    virtual float getFadeForTime() const = 0;
};

}  // namespace scene
}  // namespace talvek
