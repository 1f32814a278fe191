// An affector that spins particles one turn per spin time, shortened by a random percentage drawn
// once per particle.
#pragma once

#include "talvek/scene/IParticleAffector.h"

namespace talvek {
namespace scene {

class IParticleSpinAffector : public IParticleAffector {
public:
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_SPIN; }

    // Milliseconds per turn, kept as a whole number: truncated, saturating, NaN as 0.
    virtual void setSpinTime(float spinTime) = 0;
    // Percent.
    virtual void setVariation(float variation) = 0;
    virtual float getSpinTime() const = 0;
    virtual float getVariation() const = 0;
};

}  // namespace scene
}  // namespace talvek
