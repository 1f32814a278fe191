// What changes the live particles of a scene particle system node at every animation step, in
// the order the node holds its affectors. Created with one reference for the creator; the node
// holds its own. Renderer thread only.
#pragma once

#include <cstdint>

#include "talvek/io/IAttributeExchangingObject.h"
#include "talvek/scene/SParticle.h"

namespace talvek {
namespace scene {

enum E_PARTICLE_AFFECTOR_TYPE {
    EPAT_NONE = 0,
    EPAT_ATTRACT,
    EPAT_FADE_OUT,
    EPAT_GRAVITY,
    EPAT_ROTATE,
    EPAT_SCALE,
    EPAT_SPIN,
    EPAT_COUNT
};

// The names of the kinds in attributes, ended by a null entry.
extern const char* const ParticleAffectorTypeNames[];

class IParticleAffector : public io::IAttributeExchangingObject {
public:
    using io::IAttributeExchangingObject::deserializeAttributes;

    ~IParticleAffector() override = default;
    virtual void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) = 0;
    virtual void setEnabled(bool enabled) { m_enabled = enabled; }
    virtual bool getEnabled() const { return m_enabled; }
    // Reads the settings from startIndex on; the result is the index after the last one read.
    virtual std::int32_t deserializeAttributes(std::int32_t startIndex, io::IAttributes* in,
                                               io::SAttributeReadWriteOptions* options)
    {
        (void)startIndex;
        (void)in;
        (void)options;
        return 0;
    }
    virtual E_PARTICLE_AFFECTOR_TYPE getType() const = 0;

protected:
    bool m_enabled = true;
};

}  // namespace scene
}  // namespace talvek
