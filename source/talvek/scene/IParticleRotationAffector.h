// An affector that turns particles about a pivot point, in degrees per second about the x, y and
// z axes. Its first affect call only starts its clock.
#pragma once

#include "talvek/core/vector3d.h"
#include "talvek/scene/IParticleAffector.h"

namespace talvek {
namespace scene {

class IParticleRotationAffector : public IParticleAffector {
public:
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_ROTATE; }

    virtual void setPivotPoint(const core::vector3d<float>& point) = 0;
    virtual void setSpeed(const core::vector3d<float>& speed) = 0;
    virtual const core::vector3d<float>& getPivotPoint() const = 0;
    virtual const core::vector3d<float>& getSpeed() const = 0;
};

}  // namespace scene
}  // namespace talvek
