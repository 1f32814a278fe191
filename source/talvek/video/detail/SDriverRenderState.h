// The render state of a whole driver that passes do not carry: colour mask, dither, scissor,
// stencil write mask and the clear values, with the depth range. getRenderState fills one,
// setRenderState applies one (a save and restore around foreign drawing). Plain data.
#pragma once

#include <cstdint>

#include "talvek/core/rect.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace video {
namespace detail {
namespace driver {

struct SRenderState {
    // Bits of Flags: 0-7 the stencil write mask, 8-15 the clear stencil value, 16-19 the colour
    // mask (red, green, blue, alpha; set when writing is on), 20 dither, 21 scissor test. The
    // other bits are the caller's and kept.
    static constexpr unsigned ClearStencilShift = 8;
    static constexpr unsigned ColorMaskShift = 16;
    static constexpr std::uint32_t DitherBit = 1u << 20;
    static constexpr std::uint32_t ScissorBit = 1u << 21;
    static constexpr std::uint32_t OwnBits = 0x003FFFFFu;

    std::uint32_t Flags = 0;
    SColor ClearColor;
    float ClearDepth = 1.0f;
    float DepthNear = 0.0f;
    float DepthFar = 1.0f;
    core::rect<int> Scissor;
};

}  // namespace driver
}  // namespace detail
}  // namespace video
}  // namespace talvek
