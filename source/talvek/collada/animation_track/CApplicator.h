// Target writers that are not scene-node setters: CApplicator<SLightColor> writes a light's
// diffuse colour from three colour bytes and reads it back. The target is a video::CLight.
#pragma once

#include <array>

#include "talvek/collada/animation_track/TrackValues.h"
#include "talvek/video/CLight.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace collada {
namespace animation_track {

class CApplicatorInfo;

struct SLightColor {};

template <class Target> struct CApplicator;

template <> struct CApplicator<SLightColor> {
    // (r / 255, g / 255, b / 255, 1).
    static void applyValueEx(const std::array<unsigned char, 3>& rgb, void* target,
                             CApplicatorInfo*)
    {
        static_cast<video::CLight*>(target)->DiffuseColor =
            video::SColorf(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f);
    }

    // Each byte from 255 x component, as colour channels convert; alpha is not read.
    static void retrieveValueEx(void* target, void* out)
    {
        const video::SColorf& colour = static_cast<const video::CLight*>(target)->DiffuseColor;
        const std::array<unsigned char, 3> rgb = {detail::toColorByte(255.0f * colour.r),
                                                  detail::toColorByte(255.0f * colour.g),
                                                  detail::toColorByte(255.0f * colour.b)};
        detail::storeValue(out, rgb);
    }
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
