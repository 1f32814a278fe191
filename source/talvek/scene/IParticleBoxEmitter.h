// An emitter that starts its particles at random points of an axis-aligned box.
#pragma once

#include <cstdint>

#include "talvek/core/aabbox3d.h"
#include "talvek/scene/IParticleEmitter.h"

namespace talvek {
namespace scene {

class IParticleBoxEmitter : public IParticleEmitter {
public:
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_BOX; }

    virtual void setBox(const core::aabbox3d<float>& box) = 0;
    virtual const core::aabbox3d<float>& getBox() const = 0;
    virtual std::uint32_t getMinLifeTime() const = 0;
    virtual std::uint32_t getMaxLifeTime() const = 0;
    virtual std::int32_t getMaxAngleDegrees() const = 0;
};

}  // namespace scene
}  // namespace talvek
