// Builds particle systems from a particle type and nine models (generation, size, colour,
// emitter, motion, forces, spin, life, render data), each a template over the particle type that
// derives virtually from its context. The system comes with every parameter registered at its
// default; the caller owns it (a plain delete destroys it). Renderer thread only.
#pragma once

#include "particlesystem/IParticleSystem.h"
#include "particlesystem/PSAlloc.h"

namespace talvek {
namespace ps {

template <class P, template <class> class... Models>
class PParticleSystem final : public IParticleSystem<P>, public Models<P>... {
};

class PSManager {
public:
    static PSManager& getInstance()
    {
        static PSManager instance;
        return instance;
    }

    template <class P, template <class> class... Models> IParticleSystem<P>* createParticleSystem()
    {
        return PS_NEW PParticleSystem<P, Models...>();
    }

private:
    PSManager() = default;
};

}  // namespace ps
}  // namespace talvek
