// The kinds of video driver. The material system asks a driver for its kind to choose the
// fallback shader of the pink wireframe material.
#pragma once

namespace talvek {
namespace video {

enum E_DRIVER_TYPE : unsigned {
    EDT_NULL = 0,
    // OpenGL ES 2.0 where it can be had, else OpenGL ES 1.1: what the device is asked for.
    EDT_OGLES_BEST = 1,
    EDT_OGLES1 = 2,
    EDT_OGLES2 = 8
};

}  // namespace video
}  // namespace talvek
