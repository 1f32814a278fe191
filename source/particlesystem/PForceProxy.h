// Puts a force object F into a forces model: the proxy is the PForce the model owns and sorts,
// F does the work. F gives its priority (F::PRIORITY), the key is the parameter block F reads.
//
// A proxy made for a scene node holds a reference on that node for as long as the model keeps
// the proxy, so the parameter block inside the node outlives every step that reads it.
// Renderer thread only.
#pragma once

#include <utility>

#include "particlesystem/PForce.h"
#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace ps {

template <class P, class F> class PForceProxy final : public PForce<P> {
public:
    using Iterator = typename PForce<P>::Iterator;

    // `holder` (may be null) owns the memory the key and F point into; it is grabbed here and
    // dropped when the proxy dies.
    PForceProxy(F force, const void* key, const IReferenceCounted* holder = nullptr)
        : PForce<P>(key, F::PRIORITY), m_force(std::move(force)), m_holder(holder)
    {
        if (m_holder)
            m_holder->grab();
    }
    ~PForceProxy() override
    {
        if (m_holder)
            m_holder->drop();
    }
    PForceProxy(const PForceProxy&) = delete;
    PForceProxy& operator=(const PForceProxy&) = delete;

    void apply(Iterator first, Iterator last, IParticleContext<P>& context) override
    {
        m_force.apply(first, last, context);
    }

    F& getForce() { return m_force; }
    const F& getForce() const { return m_force; }

private:
    F m_force;
    const IReferenceCounted* m_holder;
};

}  // namespace ps
}  // namespace talvek
