// The particle systems' random generator: Park-Miller's minimal standard (multiplier 48271,
// modulus 2^31 - 1) stepped with Schrage's factorisation, so that a seeded system replays the
// same particles on every machine. One per particle system; not thread-safe.
#pragma once

#include <cmath>
#include <cstdint>

#include "talvek/core/vector3d.h"

namespace talvek {
namespace ps {

class PSRandom {
public:
    explicit PSRandom(std::int32_t state = 123456789) { setState(state); }

    // 0 is a fixed point of the generator, and every multiple of the modulus steps into it: it
    // would never leave it, and rejection draws that wait for a point inside a sphere or a unit
    // disc would never end. Such states become 1.
    void setState(std::int32_t state) { m_state = state % 2147483647 == 0 ? 1 : state; }
    std::int32_t getState() const { return m_state; }

    // Steps the state; the value lies in (0, 1).
    double Rand()
    {
        constexpr std::int32_t a = 48271, m = 2147483647, q = 44488, r = 3399;
        const std::int32_t hi = m_state / q;
        const std::int32_t lo = m_state % q;
        std::int32_t next = a * lo - r * hi;
        if (next < 0)
            next += m;
        m_state = next;
        return m_state / 2147483647.0;
    }

    // Drawn in x, y, z order.
    core::vector3d<float> RandVec()
    {
        const float x = static_cast<float>(Rand());
        const float y = static_cast<float>(Rand());
        const float z = static_cast<float>(Rand());
        return core::vector3d<float>(x, y, z);
    }

    // A normal deviate times s (Marsaglia's polar method).
    float NRandf(float s)
    {
        double a, w;
        polarPair(a, w, nullptr);
        return static_cast<float>(a * polarFactor(w) * s);
    }

    // x and y from one polar pair, z from a second.
    core::vector3d<float> NRandVec(float s)
    {
        double a, b, w;
        polarPair(a, w, &b);
        const double f = polarFactor(w);
        const float x = static_cast<float>(a * f * s);
        const float y = static_cast<float>(b * f * s);
        return core::vector3d<float>(x, y, NRandf(s));
    }

private:
    // Draws a, then b, until the point lies inside the unit disc (the centre excluded).
    void polarPair(double& a, double& w, double* bOut)
    {
        double b;
        do {
            a = 2.0 * Rand() - 1.0;
            b = 2.0 * Rand() - 1.0;
            w = a * a + b * b;
        } while (!(w > 0.0 && w <= 1.0));
        if (bOut)
            *bOut = b;
    }
    static double polarFactor(double w) { return std::sqrt(-2.0 * std::log(w) / w); }

    std::int32_t m_state;
};

}  // namespace ps
}  // namespace talvek
