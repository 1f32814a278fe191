// One particle system: the context of its models plus the generator and the world matrix, and
// the step that runs the models in their fixed order. Made by PSManager::createParticleSystem,
// destroyed by a plain delete. Renderer thread only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "particlesystem/IParticleContext.h"
#include "particlesystem/PSRandom.h"

namespace talvek {
namespace ps {

template <class P> class IParticleSystem : public virtual IParticleContext<P> {
public:
    static constexpr std::int32_t DEFAULT_SEED = 123456789;

    PSRandom* getPRand() override { return &m_random; }
    const core::CMatrix4<float>* getWorldMatrixPtr() override { return m_worldMatrix; }
    // Null means identity. The matrix must outlive the system (a node's absolute transform).
    void setWorldMatrixPtr(const core::CMatrix4<float>* matrix) { m_worldMatrix = matrix; }
    std::int32_t getSeed() const { return m_seed; }

    ~IParticleSystem() override = default;
    // Restarts: the generator back at its seed, the clock at 0, every model initialised.
    virtual void init();
    // Advances to t seconds; a t before the current time restarts the system first. A NaN time
    // is ignored: it would age every particle to NaN, and such particles never die.
    virtual void update(float t);

protected:
    PSRandom m_random{DEFAULT_SEED};
    std::int32_t m_seed = DEFAULT_SEED;
    const core::CMatrix4<float>* m_worldMatrix = nullptr;
};

template <class P> void IParticleSystem<P>::init()
{
    m_random.setState(m_seed);
    this->m_time = this->m_previousTime = this->m_lastStep = 0.f;
    this->initGenerationModel();
    this->initPSizeModel();
    this->initPColorModel();
    this->initPEmitterModel();
    this->initPMotionModel();
    this->initPForcesModel();
    this->initPSpinModel();
    this->initPLifeModel();
    this->initPRenderDataModel();
}

template <class P> void IParticleSystem<P>::update(float t)
{
    if (std::isnan(t))
        return;
    if (t < this->m_time)
        init();
    this->m_previousTime = this->m_time;
    this->m_time = t;
    this->m_lastStep = t - this->m_previousTime;

    auto& particles = this->m_particles;
    const std::size_t born = particles.size();
    this->generateParticles();
    // Generation may have moved the array: the range is taken after it.
    P* first = particles.data() + born;
    P* last = particles.data() + particles.size();
    this->initPColor(first, last);
    this->initPSize(first, last);
    this->initPPosition(first, last);
    this->initPForces(first, last);
    this->initPMotion(first, last);
    this->initPSpin(first, last);
    this->initPLife(first, last);
    this->initPRenderData(first, last);

    this->applyPLife(particles.data(), particles.data() + particles.size());
    first = particles.data();
    last = first + particles.size();
    this->applyPColor(first, last);
    this->applyPSize(first, last);
    this->applyPForces(first, last);
    this->applyPMotion(first, last);
    this->applyPSpin(first, last);
    this->applyPRenderData(first, last);
}

}  // namespace ps
}  // namespace talvek
