// A force bound into a particle system's forces model: applied to the live particles every step,
// in ascending priority. The key names what the force reads (its parameter block), so that the
// model can find it again. Owned by the forces model, which deletes it.
#pragma once

#include "particlesystem/IParticleContext.h"

namespace talvek {
namespace ps {

template <class P> class PForce {
public:
    using Iterator = typename IParticleContext<P>::Iterator;

    PForce(const void* key, int priority) : m_key(key), m_priority(priority) {}
    virtual ~PForce() = default;
    virtual void apply(Iterator first, Iterator last, IParticleContext<P>& context) = 0;

    const void* getKey() const { return m_key; }
    int getPriority() const { return m_priority; }

private:
    const void* m_key;
    int m_priority;
};

}  // namespace ps
}  // namespace talvek
