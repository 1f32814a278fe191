// Forces bound into the system: applied every step to all particles in ascending priority (equal
// priorities in the order they were added). The model owns the forces and deletes them.
#pragma once

#include <cstddef>
#include <vector>

#include "particlesystem/IParticleContext.h"
#include "particlesystem/PForce.h"
#include "talvek/core/SAllocator.h"

namespace talvek {
namespace ps {

// Keeps the bound forces in a list that is sorted lazily: adding a force only appends it and marks
// the list unsorted, and the next init or step sorts before going on. A step then hands the whole
// particle range to one force after another, so each force works on what the earlier ones left.
// Indices are positions in the current order, so a sort or a removal can shift them.
template <class P> class PForcesModel : public virtual IParticleContext<P> {
public:
    using Iterator = typename IParticleContext<P>::Iterator;

    PForcesModel() = default;
    ~PForcesModel() override
    {
        for (PForce<P>* force : m_forces)
            delete force;
    }
    // A copy would hold the same pointers and delete each force a second time.
    PForcesModel(const PForcesModel&) = delete;
    PForcesModel& operator=(const PForcesModel&) = delete;

    int addPForce(PForce<P>* force) override
    {
        if (force) {
            m_forces.push_back(force);
            m_sorted = false;
        }
        // A null force leaves the count unchanged.
        return static_cast<int>(m_forces.size());
    }

    void removePForce(PForce<P>* force) override
    {
        if (!force)
            return;
        for (std::size_t i = 0; i < m_forces.size(); ++i) {
            // Matched by key, not by address: `force` may be another object with the same key, and
            // it is then not deleted here. Only the first match goes.
            if (m_forces[i]->getKey() == force->getKey()) {
                delete m_forces[i];
                m_forces.erase(m_forces.begin() + static_cast<std::ptrdiff_t>(i));
                m_sorted = false;
                return;
            }
        }
    }

    void removePForce(int i) override
    {
        if (i < 0 || static_cast<std::size_t>(i) >= m_forces.size())
            return;
        delete m_forces[static_cast<std::size_t>(i)];
        m_forces.erase(m_forces.begin() + i);
    }

    int getPForceCount() const { return static_cast<int>(m_forces.size()); }
    // Unchecked: i must lie in [0, getPForceCount()).
    PForce<P>* getPForce(int i) const { return m_forces[static_cast<std::size_t>(i)]; }

    void initPForcesModel() override { sort(); }
    void initPForces(P&) override {}
    void applyPForces(P&) override {}
    void initPForces(Iterator, Iterator) override {}

    void applyPForces(Iterator first, Iterator last) override
    {
        sort();
        // A force must not add or remove forces from its apply, as that would invalidate this
        // iteration.
        for (PForce<P>* force : m_forces)
            force->apply(first, last, *this);
    }

private:
    // An insertion sort: stable, in place, and the lists are short.
    void sort()
    {
        if (m_sorted)
            return;
        for (std::size_t i = 1; i < m_forces.size(); ++i) {
            PForce<P>* force = m_forces[i];
            std::size_t j = i;
            // The strict comparison keeps equal priorities in order: with 5, 0, 0 the second 0
            // moves past the 5 and stops behind the first 0.
            for (; j > 0 && m_forces[j - 1]->getPriority() > force->getPriority(); --j)
                m_forces[j] = m_forces[j - 1];
            m_forces[j] = force;
        }
        m_sorted = true;
    }

    std::vector<PForce<P>*, core::SAllocator<PForce<P>*>> m_forces;
    bool m_sorted = true;
};

}  // namespace ps
}  // namespace talvek
