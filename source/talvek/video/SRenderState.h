// The full render-state record that effect data carries for each pass of an effect technique,
// from which the pass block of a material renderer is made (detail::renderpass::SRenderState).
//
// Its 76 bytes are laid out as the effect data stores them (words little-endian). The pass
// block reads only the fields named below; the others belong to the effect data and are kept
// as they come. Plain data: copied and compared as memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "talvek/video/SColor.h"

namespace talvek {
namespace video {

struct SRenderState {
    // Bit positions inside BlendStencilCullBits: blend equation, stencil function and the three
    // stencil operations 3 bits each, cull face 2 bits.
    static constexpr unsigned BlendEquationShift = 12;
    static constexpr unsigned StencilFuncShift = 18;
    static constexpr unsigned StencilOpFailShift = 21;
    static constexpr unsigned StencilOpZFailShift = 24;
    static constexpr unsigned StencilOpZPassShift = 27;
    static constexpr unsigned CullFaceShift = 30;
    // Bit positions inside DepthPolygonFlagBits: depth function 3 bits, polygon modes 2 bits
    // each; then one bit each for blend enable, cull-face enable, front face, depth test and
    // depth mask (bits 19-23), and for polygon offset fill, line and point, alpha to coverage,
    // sample coverage and coverage invert (bits 25-30).
    static constexpr unsigned DepthFuncShift = 12;
    static constexpr unsigned PolygonModeFrontShift = 15;
    static constexpr unsigned PolygonModeBackShift = 17;
    static constexpr unsigned BlendEnableBit = 19;
    static constexpr unsigned PolygonOffsetFillBit = 25;
    // Bit position inside StencilTestBits.
    static constexpr unsigned StencilTestEnableBit = 0;

    // Offset 0: source factor in the low nibble, destination factor in the high nibble.
    std::uint8_t BlendFactors = 0x01;
    std::uint8_t Other1 = 0x01;
    std::uint8_t StencilFuncRef = 0x00;
    std::uint8_t StencilFuncMask = 0xFF;
    std::uint8_t Other4[4] = {0xFF, 0x00, 0xFF, 0xFF};
    // Offset 8: blend equation, stencil function and operations, cull face.
    std::uint32_t BlendStencilCullBits = 0x001C0F00;
    // Offset 12: depth function, polygon modes and the enable flags.
    std::uint32_t DepthPolygonFlagBits = 0x01C03007;
    // Offset 16: the stencil-test enable.
    std::uint32_t StencilTestBits = 0;
    SColor BlendColor;
    std::uint32_t Other24 = 0;
    float Other28 = 1.0f;
    float Other32 = 0.0f;
    float Other36 = 1.0f;
    float LineWidth = 1.0f;
    float PointSize = 1.0f;
    float PolygonOffsetFactor = 0.0f;
    float PolygonOffsetUnits = 1.0f;
    float SampleCoverageValue = 1.0f;
    std::uint32_t Other60[4] = {0, 0, 0, 0};
};

static_assert(sizeof(SRenderState) == 76, "the effect data's render-state record is 76 bytes");
static_assert(offsetof(SRenderState, BlendStencilCullBits) == 8 &&
                  offsetof(SRenderState, DepthPolygonFlagBits) == 12 &&
                  offsetof(SRenderState, StencilTestBits) == 16 &&
                  offsetof(SRenderState, BlendColor) == 20 &&
                  offsetof(SRenderState, LineWidth) == 40 &&
                  offsetof(SRenderState, SampleCoverageValue) == 56 &&
                  offsetof(SRenderState, Other60) == 60,
              "fields at the effect data's offsets");

}  // namespace video
}  // namespace talvek
