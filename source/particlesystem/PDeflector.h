// The deflector: a rectangle in the node's XY plane that bounces the particles crossing it during
// a step, with bounce variation, friction along the plane, chaos (random turns of the bounced
// velocity) and the velocity of the moving plane passed on. It keeps the node's transformation
// as it was at the end of the previous step to know how the plane moved. The parameters live in
// the force node and are read at every step. Renderer thread only.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>

#include "particlesystem/IParticleContext.h"
#include "particlesystem/PSRandom.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace ps {

struct PDeflectorParameters {
    // The node's absolute transformation; never null.
    const core::CMatrix4<float>* Transformation;
    float Bounce;
    float Variation;
    float Chaos;
    float Friction;
    float InheritVelocity;
    float Width;
    float Length;
};

template <class P> class PDeflector {
public:
    using Iterator = typename IParticleContext<P>::Iterator;
    static constexpr int PRIORITY = 1;

    // The snapshot starts as the identity; takeSnapshot copies the node's placement.
    explicit PDeflector(const PDeflectorParameters* parameters) : m_parameters(parameters)
    {
        assert(parameters && parameters->Transformation);
    }

    void takeSnapshot() { m_previous = *m_parameters->Transformation; }
    const core::CMatrix4<float>& getSnapshot() const { return m_previous; }
    const PDeflectorParameters* getParameters() const { return m_parameters; }

    // The share of the tangential velocity a bounce keeps, for the normal speed rn after the
    // bounce, the tangential speed and the time left in the step. Friction is taken within
    // [0, 1] (NaN as 0): the power of 1 - friction is a logarithm.
    static float GetFrictionCoefficient(float friction, float rn, float tangentialSpeed,
                                        float remainingTime)
    {
        friction = std::isnan(friction) ? 0.f : std::clamp(friction, 0.f, 1.f);
        if (friction == 0.f)
            return 1.f;
        if (friction == 1.f)
            return 0.f;
        const float kept = 1.f - friction;
        if (rn >= 0.07f * tangentialSpeed)
            return kept;
        const float decayed = std::exp(remainingTime * std::log(kept));
        if (rn < 0.035f * tangentialSpeed)
            return decayed;
        const float k = (rn / tangentialSpeed) / 0.035f - 1.f;
        return (1.f - k) * decayed + k * kept;
    }

    void apply(Iterator first, Iterator last, IParticleContext<P>& context)
    {
        const PDeflectorParameters& q = *m_parameters;
        const core::CMatrix4<float>& m = *q.Transformation;
        const float dt = context.getLastStep();
        const core::vector3d<float> x(m[0], m[1], m[2]);
        const core::vector3d<float> y(m[4], m[5], m[6]);
        const core::vector3d<float> t(m[12], m[13], m[14]);
        core::vector3d<float> n(m[8], m[9], m[10]);
        n.normalize();
        const float hl = y.getLength() * q.Length * 0.5f;
        const float hw = x.getLength() * q.Width * 0.5f;
        const float spread = q.Bounce * q.Variation;
        for (Iterator p = first; p != last; ++p) {
            const core::vector3d<float> v = p->Velocity;
            const float d = dt * v.dotProduct(n);
            if (d == 0.f)
                continue;
            const float crossing = (t - p->Position).dotProduct(n) / d;
            // Negated so that NaN skips too.
            if (!(crossing > 0.f && crossing <= 1.f))
                continue;
            const core::vector3d<float> h = p->Position + v * (crossing * dt) - t;
            const float e = (-y).dotProduct(h) / hl;
            const float f = x.dotProduct(h) / hw;
            if (!(e >= -1.f && e <= 1.f && f >= -1.f && f <= 1.f))
                continue;

            PSRandom& random = *context.getPRand();
            const float jitter =
                spread == 0.f ? 0.f : spread * (static_cast<float>(random.Rand()) - 0.5f);
            const float vn = -v.dotProduct(n);
            const core::vector3d<float> vt = v + n * vn;
            const float rn = vn * (q.Bounce + jitter);
            const float c =
                GetFrictionCoefficient(q.Friction, rn, vt.getLength(), (1.f - crossing) * dt);
            core::vector3d<float> bounced = vt * c + n * rn;
            if (q.Chaos > 0.f) {
                const float turn = q.Chaos * 180.f;
                bounced.rotateXYBy(-turn / 2 + turn * static_cast<float>(random.Rand()));
                bounced.rotateYZBy(-turn / 2 + turn * static_cast<float>(random.Rand()));
                bounced.rotateXZBy(-turn / 2 + turn * static_cast<float>(random.Rand()));
                const float back = bounced.dotProduct(n);
                if (back < 0.f)
                    bounced -= n * (2.f * back);
            }
            if (q.InheritVelocity > 0.f) {
                const core::vector3d<float> x0(m_previous[0], m_previous[1], m_previous[2]);
                const core::vector3d<float> y0(m_previous[4], m_previous[5], m_previous[6]);
                const core::vector3d<float> t0(m_previous[12], m_previous[13], m_previous[14]);
                const core::vector3d<float> before =
                    t0 + y0 * y.dotProduct(h) + x0 * x.dotProduct(h);
                bounced += ((t + h) - before) * q.InheritVelocity;
            }
            p->Velocity = bounced;
            p->Position = t + h + n * 0.3f;
        }
        m_previous = m;
    }

private:
    const PDeflectorParameters* m_parameters;
    core::CMatrix4<float> m_previous;
};

}  // namespace ps
}  // namespace talvek
