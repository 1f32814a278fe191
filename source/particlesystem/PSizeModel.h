// Sizes: each particle draws a target size about "TargetSize" ("SizeVariation" a fraction of
// it), grows to it over "SizeGrowthTime" seconds and shrinks to 0 over the last "SizeFadeTime"
// seconds of its life; the fade wins where both apply.
#pragma once

#include "particlesystem/IParticleContext.h"
#include "particlesystem/PModelValues.h"
#include "particlesystem/PSRandom.h"

namespace talvek {
namespace ps {

template <class P> class PSizeModel : public virtual IParticleContext<P> {
public:
    using Iterator = typename IParticleContext<P>::Iterator;

    PSizeModel()
    {
        this->registerParameter("TargetSize", &m_targetSize);
        this->registerParameter("SizeVariation", &m_sizeVariation);
        this->registerParameter("SizeGrowthTime", &m_growthTime);
        this->registerParameter("SizeFadeTime", &m_fadeTime);
    }

    void initPSizeModel() override {}

    void initPSize(P& p) override
    {
        // One draw per particle, varied or not.
        p.TargetSize = varied(m_targetSize, m_sizeVariation, *this->getPRand());
        p.Size = m_growthTime > 0.f ? 0.f : p.TargetSize;
    }

    void applyPSize(P& p) override
    {
        p.Size = p.TargetSize;
        if (m_growthTime > 0.f && m_growthTime > p.Age)
            p.Size = p.TargetSize * p.Age / m_growthTime;
        const float left = p.Life - p.Age;
        if (m_fadeTime > 0.f && m_fadeTime > left)
            p.Size = p.TargetSize * left / m_fadeTime;
    }

    void initPSize(Iterator first, Iterator last) override
    {
        for (; first != last; ++first)
            PSizeModel::initPSize(*first);
    }

    void applyPSize(Iterator first, Iterator last) override
    {
        for (; first != last; ++first)
            PSizeModel::applyPSize(*first);
    }

private:
    float m_targetSize = 1.f;
    float m_sizeVariation = 0.f;
    float m_growthTime = 0.f;
    float m_fadeTime = 0.f;
};

}  // namespace ps
}  // namespace talvek
