// An affector that starts each particle moving along a gravity vector and hands the movement
// back to the particle's own start movement, linearly, over a time in milliseconds.
#pragma once

#include "talvek/core/vector3d.h"
#include "talvek/scene/IParticleAffector.h"

namespace talvek {
namespace scene {

class IParticleGravityAffector : public IParticleAffector {
public:
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_GRAVITY; }

    virtual void setTimeForceLost(float timeForceLost) = 0;
    // Movement per millisecond.
    virtual void setGravity(const core::vector3d<float>& gravity) = 0;
    virtual float getTimeForceLost() const = 0;
    virtual const core::vector3d<float>& getGravity() const = 0;
};

}  // namespace scene
}  // namespace talvek
