// Spins: each particle turns about its spin axis once per spin time ("SpinTime" about its
// variation), starting at a phase ("SpinPhase" radians). The axis is random ("SpinAxisType" 0),
// "SpinAxis" (1) or the particle's velocity (2), turned at random by up to 180 x
// "SpinAxisVariation" degrees. A spin time of 0 does not turn.
#pragma once

#include <cstdint>

#include "particlesystem/IParticleContext.h"
#include "particlesystem/PModelValues.h"
#include "particlesystem/PSRandom.h"

namespace talvek {
namespace ps {

template <class P> class PSpinModel : public virtual IParticleContext<P> {
public:
    using Iterator = typename IParticleContext<P>::Iterator;

    PSpinModel()
    {
        this->registerParameter("SpinTime", &m_spinTime);
        this->registerParameter("SpinVariation", &m_spinVariation);
        this->registerParameter("SpinPhase", &m_spinPhase);
        this->registerParameter("SpinPhaseVariation", &m_spinPhaseVariation);
        this->registerParameter("SpinAxis", &m_spinAxis);
        this->registerParameter("SpinAxisVariation", &m_spinAxisVariation);
        this->registerParameter("SpinAxisType", &m_spinAxisType);
    }

    void initPSpinModel() override {}

    void initPSpin(P& p) override
    {
        PSRandom& random = *this->getPRand();
        p.SpinTime = variedIfSpread(m_spinTime, m_spinVariation, random);
        p.SpinAngle = variedIfSpread(m_spinPhase, m_spinPhaseVariation, random);
        if (m_spinAxisType == 0) {
            p.SpinAxis = randomDirection(random);
            return;
        }
        core::vector3d<float> axis = m_spinAxisType == 2 ? p.Velocity : m_spinAxis;
        const float h = 180.f * m_spinAxisVariation;
        if (h > 0.f)
            turnByVariation(axis, h, random);
        p.SpinAxis = axis.normalize();
    }

    void applyPSpin(P& p) override
    {
        if (p.SpinTime != 0.f)
            p.SpinAngle += 6.2831855f / p.SpinTime * this->m_lastStep;
    }

    void initPSpin(Iterator first, Iterator last) override
    {
        for (; first != last; ++first)
            PSpinModel::initPSpin(*first);
    }

    void applyPSpin(Iterator first, Iterator last) override
    {
        for (; first != last; ++first)
            PSpinModel::applyPSpin(*first);
    }

private:
    float m_spinTime = 0.f;
    float m_spinVariation = 0.f;
    float m_spinPhase = 0.f;
    float m_spinPhaseVariation = 0.f;
    core::vector3d<float> m_spinAxis{0.f, 0.f, 0.f};
    float m_spinAxisVariation = 0.f;
    std::int32_t m_spinAxisType = 0;
};

}  // namespace ps
}  // namespace talvek
