// Gravity: a pull that changes the particles' velocities, along the node's Z axis (planar) or
// towards the node (radial), weakened with the distance when it decays. The field is shared with
// wind (PWind.h). The parameters live in the force node; the force reads them, and the node's
// current placement, at every step. Renderer thread only.
#pragma once

#include <cassert>
#include <cmath>

#include "particlesystem/IParticleContext.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace ps {

struct PGravityParameters {
    // The node's absolute transformation; never null.
    const core::CMatrix4<float>* Transformation;
    float Strength;
    float Decay;
    // 0 planar, any other value radial.
    int Type;
};

// The field of gravity and wind at p: returns the acceleration and sets dir. M's rows 0-2 are the
// node's X, Y and Z axes, row 3 its translation T. Planar: along normalised Z, decaying with the
// distance from the plane through T. Radial: towards T (the zero vector at T itself), decaying
// with the distance to T.
inline float forceField(const core::CMatrix4<float>& m, float strength, float decay, int type,
                        const core::vector3d<float>& p, core::vector3d<float>& dir)
{
    const float s = strength * 1000.f;
    const core::vector3d<float> t(m[12], m[13], m[14]);
    float distance;
    if (type == 0) {
        dir.set(m[8], m[9], m[10]);
        dir.normalize();
        if (!(decay > 0.f))
            return s;
        distance = std::fabs((p - t).dotProduct(dir));
    } else {
        dir = t - p;
        distance = dir.getLength();
        if (distance != 0.f)
            dir.normalize();
        if (!(decay > 0.f))
            return s;
    }
    return s * std::exp(-decay * distance);
}

template <class P> class PGravity {
public:
    using Iterator = typename IParticleContext<P>::Iterator;
    static constexpr int PRIORITY = 0;

    explicit PGravity(const PGravityParameters* parameters) : m_parameters(parameters)
    {
        assert(parameters && parameters->Transformation);
    }

    // velocity += (a dt) dir, dt the context's last step.
    void apply(Iterator first, Iterator last, IParticleContext<P>& context)
    {
        const PGravityParameters& g = *m_parameters;
        const float dt = context.getLastStep();
        core::vector3d<float> dir;
        for (Iterator p = first; p != last; ++p) {
            const float a =
                forceField(*g.Transformation, g.Strength, g.Decay, g.Type, p->Position, dir);
            p->Velocity += dir * (a * dt);
        }
    }

    const PGravityParameters* getParameters() const { return m_parameters; }

private:
    const PGravityParameters* m_parameters;
};

}  // namespace ps
}  // namespace talvek
