// One pass of an effect technique as the effect data describes it, for the OpenGL ES 1.1 and the
// programmable profiles. A material renderer pass is built from it.
//
// So far the record holds what every profile's pass carries: its full render-state record. The
// fixed-function stage states of OpenGL ES 1.1 passes and the program names of programmable
// passes join it with the shaders that use them.
#pragma once

#include "talvek/video/SRenderState.h"

namespace talvek {
namespace collada {

struct SPass {
    video::SRenderState RenderState;
};

}  // namespace collada
}  // namespace talvek
