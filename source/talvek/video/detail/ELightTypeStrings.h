// Display names of the light types ("Point", "Spot", "Directional", "Ambient"), in value order,
// closed by a null entry; the pointer argument only selects the overload.
#pragma once

#include "talvek/video/ELightType.h"

namespace talvek {
namespace video {

const char* const* getStringsInternal(E_LIGHT_TYPE*);

}  // namespace video
}  // namespace talvek
