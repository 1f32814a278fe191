// Velocities: a speed about "Speed" ("SpeedVariation" a fraction of it) along "Direction",
// turned at random by up to 180 x "DirectionVariation" degrees and by the world matrix; a zero
// "Direction" gives each particle a random direction instead. Every step moves each particle by
// its velocity.
#pragma once

#include "particlesystem/IParticleContext.h"
#include "particlesystem/PModelValues.h"
#include "particlesystem/PSRandom.h"

namespace talvek {
namespace ps {

template <class P> class PMotionModel : public virtual IParticleContext<P> {
public:
    using Iterator = typename IParticleContext<P>::Iterator;

    PMotionModel()
    {
        this->registerParameter("Direction", &m_direction);
        this->registerParameter("DirectionVariation", &m_directionVariation);
        this->registerParameter("Speed", &m_speed);
        this->registerParameter("SpeedVariation", &m_speedVariation);
    }

    void initPMotionModel() override {}

    void initPMotion(P& p) override
    {
        PSRandom& random = *this->getPRand();
        const float speed = variedIfSpread(m_speed, m_speedVariation, random);
        if (m_direction == core::vector3d<float>(0.f, 0.f, 0.f)) {
            // Random directions are not turned by the world.
            p.Velocity = randomDirection(random) * speed;
            return;
        }
        core::vector3d<float> direction = m_direction;
        if (m_directionVariation > 0.f)
            turnByVariation(direction, 180.f * m_directionVariation, random);
        if (const core::CMatrix4<float>* world = this->getWorldMatrixPtr())
            world->rotateVect(direction);
        p.Velocity = direction.normalize() * speed;
    }

    void applyPMotion(P& p) override { p.Position += p.Velocity * this->m_lastStep; }

    void initPMotion(Iterator first, Iterator last) override
    {
        for (; first != last; ++first)
            PMotionModel::initPMotion(*first);
    }

    void applyPMotion(Iterator first, Iterator last) override
    {
        for (; first != last; ++first)
            PMotionModel::applyPMotion(*first);
    }

private:
    core::vector3d<float> m_direction{0.f, 0.f, 0.f};
    float m_directionVariation = 0.f;
    float m_speed = 0.f;
    float m_speedVariation = 0.f;
};

}  // namespace ps
}  // namespace talvek
