// Birth positions: a box ("Width" x "Height" x "RadiusLength" deep), a sphere (radius
// "RadiusLength") or a vertical cylinder ("Height", radius "RadiusLength"), by "EmitterType"
// 0, 1 or 2, chosen at init. The domain follows the system's world matrix, so particles are born
// in world space. Another type leaves no domain, and the system then emits nothing.
#pragma once

#include <cstdint>

#include "particlesystem/IParticleContext.h"
#include "particlesystem/PDomain.h"
#include "particlesystem/PSAlloc.h"

namespace talvek {
namespace ps {

template <class P> class PEmitterModel : public virtual IParticleContext<P> {
public:
    using Iterator = typename IParticleContext<P>::Iterator;

    PEmitterModel() : m_domain(PS_NEW PDBox(vec3(-1.f, -1.f, -1.f), vec3(1.f, 1.f, 1.f)))
    {
        this->registerParameter("EmitterType", &m_emitterType);
        this->registerParameter("RadiusLength", &m_radiusLength);
        this->registerParameter("Width", &m_width);
        this->registerParameter("Height", &m_height);
    }
    ~PEmitterModel() override { delete m_domain; }
    PEmitterModel(const PEmitterModel&) = delete;
    PEmitterModel& operator=(const PEmitterModel&) = delete;

    void initPEmitterModel() override
    {
        delete m_domain;
        m_domain = nullptr;
        switch (m_emitterType) {
        case 0:
            m_domain = PS_NEW PDBox(m_width, m_height, m_radiusLength);
            break;
        case 1:
            m_domain = PS_NEW PDSphere(vec3(0.f, 0.f, 0.f), m_radiusLength, 0.f);
            break;
        case 2:
            m_domain = PS_NEW PDCylinder(m_height, m_radiusLength);
            break;
        default:
            break;
        }
    }

    bool hasEmissionDomain() override { return m_domain != nullptr; }
    const PDomain* getDomain() const { return m_domain; }

    void initPPosition(P& p) override
    {
        if (m_domain)
            p.Position = m_domain->generate(*this->getPRand());
    }

    void initPPosition(Iterator first, Iterator last) override
    {
        if (!m_domain || first == last)
            return;
        if (const core::CMatrix4<float>* world = this->getWorldMatrixPtr())
            m_domain->transform(*world);
        for (; first != last; ++first)
            PEmitterModel::initPPosition(*first);
    }

private:
    std::int32_t m_emitterType = 0;
    float m_radiusLength = 2.f;
    float m_width = 2.f;
    float m_height = 2.f;
    PDomain* m_domain;
};

}  // namespace ps
}  // namespace talvek
