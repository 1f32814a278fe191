// The ATC (ATI texture compression) decoder of the porting layer: RGB, explicit alpha and
// interpolated alpha blocks to RGBA words (see BlockImage.h). It trusts the data: the caller has
// checked that it holds every block of the image. Pure, callable from any thread.
//
// A colour block is endpoint 0 as a 16-bit word (bit 15 the mode bit, bits 14-0 RGB 555, red
// highest), endpoint 1 as RGB 565, then 2-bit indices as in S3TC. Endpoints widen by repeating
// their top bits. Mode clear: endpoint 0, 5:3 and 3:5 mixes (>> 3), endpoint 1; mode set: black,
// endpoint 0 twice, endpoint 1. Alpha blocks come first: 4-bit values (x 17), or two endpoints and
// 3-bit indices whose ramp rounds.
#pragma once

#include <cstdint>

#include "porting/PellamExport.h"

namespace pellam {
namespace texdecode {

constexpr uint32_t kAtcRgb = 0x8C92;
constexpr uint32_t kAtcExplicitAlpha = 0x8C93;
constexpr uint32_t kAtcInterpolatedAlpha = 0x87EE;

}  // namespace texdecode
}  // namespace pellam

extern "C" {

// Decodes a width x height image of the given ATC format; another format writes nothing.
PELLAM_EXPORT void DecompressATITC(const uint8_t* data, uint32_t* image, uint32_t width,
                                   uint32_t height, uint32_t format);
}
