// What makes the new particles of a scene particle system node. emitt hands out the particles
// born since the previous call; they stay valid until the next call. Created with one reference
// for the creator; the node holds its own. Renderer thread only.
#pragma once

#include <cstdint>

#include "talvek/core/vector3d.h"
#include "talvek/io/IAttributeExchangingObject.h"
#include "talvek/scene/SParticle.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace scene {

enum E_PARTICLE_EMITTER_TYPE {
    EPET_POINT = 0,
    EPET_ANIMATED_MESH,
    EPET_BOX,
    EPET_CYLINDER,
    EPET_MESH,
    EPET_RING,
    EPET_SPHERE,
    // No emitter: past the end of the names.
    EPET_COUNT
};

// The names of the kinds in attributes, ended by a null entry.
extern const char* const ParticleEmitterTypeNames[];

class IParticleEmitter : public io::IAttributeExchangingObject {
public:
    using io::IAttributeExchangingObject::deserializeAttributes;

    ~IParticleEmitter() override = default;
    // The number of new particles; when not 0, outArray points at the first of them.
    virtual std::int32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                               SParticle*& outArray) = 0;

    virtual void setDirection(const core::vector3d<float>& direction) = 0;
    virtual void setMinParticlesPerSecond(std::uint32_t rate) = 0;
    virtual void setMaxParticlesPerSecond(std::uint32_t rate) = 0;
    virtual void setMinStartColor(const video::SColor& color) = 0;
    virtual void setMaxStartColor(const video::SColor& color) = 0;
    virtual const core::vector3d<float>& getDirection() const = 0;
    virtual std::uint32_t getMinParticlesPerSecond() const = 0;
    virtual std::uint32_t getMaxParticlesPerSecond() const = 0;
    virtual const video::SColor& getMinStartColor() const = 0;
    virtual const video::SColor& getMaxStartColor() const = 0;

    // Reads the settings; the result is the index the caller continues after.
    virtual std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                               io::SAttributeReadWriteOptions* options)
    {
        (void)startIndex;
        (void)in;
        (void)options;
        return 0;
    }
    virtual E_PARTICLE_EMITTER_TYPE getType() const { return EPET_POINT; }
};

}  // namespace scene
}  // namespace talvek
