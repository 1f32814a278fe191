// An emitter that starts its particles on a ring of some thickness about a centre.
#pragma once

#include <cstdint>

#include "talvek/core/vector3d.h"
#include "talvek/scene/IParticleEmitter.h"

namespace talvek {
namespace scene {

class IParticleRingEmitter : public IParticleEmitter {
public:
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_RING; }

    virtual void setCenter(const core::vector3d<float>& center) = 0;
    virtual void setRadius(float radius) = 0;
    virtual void setRingThickness(float ringThickness) = 0;
    virtual const core::vector3d<float>& getCenter() const = 0;
    virtual float getRadius() const = 0;
    virtual float getRingThickness() const = 0;
    virtual std::uint32_t getMinLifeTime() const = 0;
    virtual std::uint32_t getMaxLifeTime() const = 0;
    virtual std::int32_t getMaxAngleDegrees() const = 0;
};

}  // namespace scene
}  // namespace talvek
