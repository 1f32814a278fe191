// Births: "BirthRate" particles per second, the fraction carried from step to step, up to the
// limit of "MaxParticles" (held to [1, 16384]; see particleLimit). New particles are appended
// after the live ones as default particles for the other models to initialise.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "particlesystem/IParticleContext.h"
#include "particlesystem/PModelValues.h"

namespace talvek {
namespace ps {

template <class P> class PGenerationModel : public virtual IParticleContext<P> {
public:
    PGenerationModel()
    {
        this->registerParameter("BirthRate", &m_birthRate);
        this->registerParameter("MaxParticles", &m_maxParticles);
    }

    void initGenerationModel() override
    {
        m_remainder = 0.0;
        this->m_particles.clear();
        if (isExplicitLimit(m_maxParticles))
            this->m_particles.reserve(static_cast<std::size_t>(m_maxParticles));
    }

    void generateParticles() override
    {
        // In double, so that a large rate keeps its fraction; clamped before the conversion so
        // that no rate or step makes it undefined. A NaN total births nothing.
        const double total = m_remainder + double(this->m_lastStep) * double(m_birthRate);
        if (std::isnan(total)) {
            m_remainder = 0.0;
            return;
        }
        const double whole = std::trunc(total);
        m_remainder = std::isfinite(total) ? total - whole : 0.0;
        const std::int64_t limit = particleLimit(m_maxParticles);
        const double clamped = whole > double(limit) ? double(limit) : whole;
        const std::int64_t n = static_cast<std::int64_t>(clamped < 1.0 ? 0.0 : clamped);
        if (n < 1 || !this->hasEmissionDomain())
            return;
        const std::int64_t count = static_cast<std::int64_t>(this->m_particles.size());
        const std::int64_t wanted = count + n < limit ? count + n : limit;
        if (wanted <= count)
            return;
        this->m_particles.resize(static_cast<std::size_t>(wanted));
    }

private:
    float m_birthRate = 1.f;
    std::int32_t m_maxParticles = 1;
    double m_remainder = 0.0;
};

}  // namespace ps
}  // namespace talvek
