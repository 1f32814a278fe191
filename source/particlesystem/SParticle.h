// One particle of a Collada particle system. Copied by value when particles are removed or
// sorted, so it holds no pointer.
#pragma once

#include "talvek/core/vector3d.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace ps {

struct SParticle {
    core::vector3d<float> Position;
    // Units per second.
    core::vector3d<float> Velocity;
    video::SColor Color{255, 255, 255, 255};
    // u' = a u + b v + c, v' = d u + e v + f, as {a, b, c, d, e, f}.
    float TextureTransform[6] = {1.f, 0.f, 0.f, 0.f, 1.f, 0.f};
    // Seconds.
    float AnimOffset = 0.f;
    float AnimLength = 0.f;
    float Age = 0.f;
    float Life = 0.f;
    float Size = 0.f;
    float TargetSize = 0.f;
    // Seconds per turn; the angle in radians.
    float SpinTime = 0.f;
    float SpinAngle = 0.f;
    core::vector3d<float> SpinAxis;
    // Squared distance to the viewer, for drawing back to front.
    float SortKey = 0.f;
};

}  // namespace ps
}  // namespace talvek
