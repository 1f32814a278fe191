// An emitter that starts its particles in a cylinder: at a random distance from the centre (or on
// the outline), turned about the centre, and moved a random part of the length along the normal.
#pragma once

#include <cstdint>

#include "talvek/core/vector3d.h"
#include "talvek/scene/IParticleEmitter.h"

namespace talvek {
namespace scene {

class IParticleCylinderEmitter : public IParticleEmitter {
public:
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_CYLINDER; }

    virtual void setCenter(const core::vector3d<float>& center) = 0;
    virtual void setNormal(const core::vector3d<float>& normal) = 0;
    virtual void setRadius(float radius) = 0;
    virtual void setLength(float length) = 0;
    virtual void setOutlineOnly(bool outlineOnly) = 0;
    virtual const core::vector3d<float>& getCenter() const = 0;
    virtual const core::vector3d<float>& getNormal() const = 0;
    virtual float getRadius() const = 0;
    virtual float getLength() const = 0;
    virtual bool getOutlineOnly() const = 0;
    virtual std::uint32_t getMinLifeTime() const = 0;
    virtual std::uint32_t getMaxLifeTime() const = 0;
    virtual std::int32_t getMaxAngleDegrees() const = 0;
};

}  // namespace scene
}  // namespace talvek
