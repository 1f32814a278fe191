// One particle of a scene particle system node, as its emitter makes it and its affectors change
// it. Times are milliseconds of the device timer.
#pragma once

#include <cstdint>

#include "talvek/core/vector3d.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace scene {

struct SParticle {
    core::vector3d<float> Position;
    // Distance moved per millisecond.
    core::vector3d<float> Movement;
    std::uint32_t StartTime = 0;
    // The node removes the particle once the time has passed this.
    std::uint32_t EndTime = 0;
    video::SColor Color;
    video::SColor StartColor;
    core::vector3d<float> StartMovement;
    // Written by the affectors only.
    float Size = 0.f;
    // Percent, drawn once by the size affector.
    float SizeVariation = 0.f;
    // Radians.
    float SpinAngle = 0.f;
    // Percent, drawn once by the spin affector.
    float SpinVariation = 0.f;
};

}  // namespace scene
}  // namespace talvek
