// Kinds of light, stored in 16 bits. Their display names are in detail/ELightTypeStrings.h.
#pragma once

namespace talvek {
namespace video {

enum E_LIGHT_TYPE : unsigned short {
    ELT_POINT = 0,
    ELT_SPOT,
    ELT_DIRECTIONAL,
    ELT_AMBIENT,
    ELT_COUNT
};

}  // namespace video
}  // namespace talvek
