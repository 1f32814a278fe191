// The mixin of the light-colour track (see CApplyValueEx): three colour bytes r, g, b a key
// (E = unsigned char), interpolated and blended as colour channels, written as the light's
// diffuse colour.
#pragma once

#include <array>

#include "talvek/collada/animation_track/CApplicator.h"
#include "talvek/collada/animation_track/CBlender.h"
#include "talvek/collada/animation_track/CInterpreter.h"

namespace talvek {
namespace collada {
namespace animation_track {

template <class E> struct CLightColorMixin {
    using Interpreter = CInterpreter<std::array<unsigned char, 3>, E, 3, SUseDefaultLerp<E>>;
    using Blender = CBlender<std::array<unsigned char, 3>, 3, unsigned char>;
    using Setter = CApplicator<SLightColor>;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
