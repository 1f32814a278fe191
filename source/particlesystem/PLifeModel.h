// Lives: each particle lives "Life" seconds give or take half of "LifeVariation" seconds; every
// step ages it, and a particle at or past its life (or of negative age) is removed, the others
// keeping their order.
#pragma once

#include "particlesystem/IParticleContext.h"
#include "particlesystem/PSRandom.h"

namespace talvek {
namespace ps {

template <class P> class PLifeModel : public virtual IParticleContext<P> {
public:
    using Iterator = typename IParticleContext<P>::Iterator;

    PLifeModel()
    {
        this->registerParameter("Life", &m_life);
        this->registerParameter("LifeVariation", &m_lifeVariation);
    }

    void initPLifeModel() override {}

    void initPLife(P& p) override
    {
        p.Age = 0.f;
        // The variation is in seconds, not a fraction of the life.
        p.Life = m_life + m_lifeVariation * (static_cast<float>(this->getPRand()->Rand()) - 0.5f);
    }

    void applyPLife(P& p) override { p.Age += this->m_lastStep; }

    void initPLife(Iterator first, Iterator last) override
    {
        for (; first != last; ++first)
            PLifeModel::initPLife(*first);
    }

    // Only over the whole array: the dead are removed from it in one pass.
    void applyPLife(Iterator first, Iterator last) override
    {
        auto& particles = this->m_particles;
        const float step = this->m_lastStep;
        Iterator end = first;
        for (Iterator p = first; p != last; ++p) {
            p->Age += step;
            if (p->Age >= p->Life || p->Age < 0.f)
                continue;
            if (end != p)
                *end = *p;
            ++end;
        }
        particles.erase(particles.begin() + (end - particles.data()),
                        particles.begin() + (last - particles.data()));
    }

private:
    float m_life = 0.f;
    float m_lifeVariation = 0.f;
};

}  // namespace ps
}  // namespace talvek
