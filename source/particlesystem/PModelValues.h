// What several models of a particle system share: a value drawn about its base, the turn of a
// direction by a variation angle, and the particle limit that bounds counts and render buffers.
#pragma once

#include <cstdint>

#include "particlesystem/PSRandom.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace ps {

// 16-bit indices reach 65536 vertices: 16384 quads. A "MaxParticles" outside [1, 16384]
// (0 or negative meaning "no limit") is held to it.
constexpr std::int32_t PARTICLE_LIMIT = 16384;

inline std::int32_t particleLimit(std::int32_t maxParticles)
{
    return maxParticles >= 1 && maxParticles <= PARTICLE_LIMIT ? maxParticles : PARTICLE_LIMIT;
}

// Whether the limit was asked for, so that buffers may be sized for it up front; otherwise they
// grow with the count.
inline bool isExplicitLimit(std::int32_t maxParticles)
{
    return maxParticles >= 1 && maxParticles <= PARTICLE_LIMIT;
}

// base + base x variation x (r - 0.5), with one draw r.
inline float varied(float base, float variation, PSRandom& random)
{
    const float spread = base * variation;
    return base + (spread * -0.5f + spread * static_cast<float>(random.Rand()));
}

// The same, drawing nothing when there is nothing to vary.
inline float variedIfSpread(float base, float variation, PSRandom& random)
{
    return base * variation != 0.f ? varied(base, variation, random) : base;
}

// Turns v in the XY, then the YZ, then the XZ plane, each by a draw in [-h/2, h/2] degrees.
inline void turnByVariation(core::vector3d<float>& v, float h, PSRandom& random)
{
    const float xy = -h * 0.5f + h * static_cast<float>(random.Rand());
    v.rotateXYBy(xy);
    const float yz = -h * 0.5f + h * static_cast<float>(random.Rand());
    v.rotateYZBy(yz);
    const float xz = -h * 0.5f + h * static_cast<float>(random.Rand());
    v.rotateXZBy(xz);
}

// A uniformly turned unit direction: normalise(RandVec() - (0.5, 0.5, 0.5)).
inline core::vector3d<float> randomDirection(PSRandom& random)
{
    core::vector3d<float> d = random.RandVec() - core::vector3d<float>(0.5f, 0.5f, 0.5f);
    return d.normalize();
}

}  // namespace ps
}  // namespace talvek
