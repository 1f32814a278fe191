// stb_vorbis's interface as the engine compiles it (inside namespace sonvel, reading stream
// cursors), so that tests can compare with the library's own memory decoding.
#pragma once

#include <alloca.h>
#include <assert.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "streams/StreamCursorInterface.h"

namespace sonvel {
#define STB_VORBIS_HEADER_ONLY
#define FILE StreamCursorInterface
#include <stb/stb_vorbis.h>
#undef FILE
#undef STB_VORBIS_HEADER_ONLY
}  // namespace sonvel
