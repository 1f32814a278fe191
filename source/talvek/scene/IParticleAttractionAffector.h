// An affector that pulls particles towards a point, or pushes them away, at a speed in distance
// per second, on the axes chosen. Its first affect call only starts its clock.
#pragma once

#include "talvek/core/vector3d.h"
#include "talvek/scene/IParticleAffector.h"

namespace talvek {
namespace scene {

class IParticleAttractionAffector : public IParticleAffector {
public:
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_ATTRACT; }

    virtual void setPoint(const core::vector3d<float>& point) = 0;
    // False repels.
    virtual void setAttract(bool attract) = 0;
    virtual void setAffectX(bool affect) = 0;
    virtual void setAffectY(bool affect) = 0;
    virtual void setAffectZ(bool affect) = 0;
    virtual const core::vector3d<float>& getPoint() const = 0;
    virtual bool getAttract() const = 0;
    virtual bool getAffectX() const = 0;
    virtual bool getAffectY() const = 0;
    virtual bool getAffectZ() const = 0;
    virtual void setSpeed(float speed) = 0;
    virtual float getSpeed() const = 0;
};

}  // namespace scene
}  // namespace talvek
