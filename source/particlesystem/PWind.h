// Wind: the gravity field (forceField) moving the particles' positions instead of their
// velocities, with optional turbulence drawn from lrand48 (so a test seeds it with srand48). The
// parameters live in the force node and are read at every step. Renderer thread only.
#pragma once

#include <cassert>
#include <cstdlib>

#include "particlesystem/PGravity.h"

namespace talvek {
namespace ps {

struct PWindParameters {
    // The node's absolute transformation; never null.
    const core::CMatrix4<float>* Transformation;
    float Strength;
    float Decay;
    float Turbulence;
    float Frequency;
    // Kept with the others; the wind does not use it.
    float Scale;
    // 0 planar, any other value radial.
    int Type;
};

template <class P> class PWind {
public:
    using Iterator = typename IParticleContext<P>::Iterator;
    static constexpr int PRIORITY = 0;

    explicit PWind(const PWindParameters* parameters) : m_parameters(parameters)
    {
        assert(parameters && parameters->Transformation);
    }

    // w = (a dt) dir, plus turbulence dt frequency r per component (r in [0, 1), drawn for x, y
    // and z in order, only when the turbulence is above 0); position += dt w.
    void apply(Iterator first, Iterator last, IParticleContext<P>& context)
    {
        const PWindParameters& w = *m_parameters;
        const float dt = context.getLastStep();
        const bool turbulent = w.Turbulence > 0.f;
        const float k = w.Turbulence * w.Frequency * dt;
        core::vector3d<float> dir;
        for (Iterator p = first; p != last; ++p) {
            const float a =
                forceField(*w.Transformation, w.Strength, w.Decay, w.Type, p->Position, dir);
            core::vector3d<float> push = dir * (a * dt);
            if (turbulent) {
                push.X += k * draw();
                push.Y += k * draw();
                push.Z += k * draw();
            }
            p->Position += push * dt;
        }
    }

    const PWindParameters* getParameters() const { return m_parameters; }

private:
    // lrand48's 31 bits scaled into [0, 1).
    static float draw() { return static_cast<float>(lrand48() * 4.656613e-10); }

    const PWindParameters* m_parameters;
};

}  // namespace ps
}  // namespace talvek
