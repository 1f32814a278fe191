// The PVRTC decoder (PVRTC 1, 2 and 4 bits per pixel) to RGBA words (see BlockImage.h).
//
// Format: 64-bit blocks of 4 x 4 pixels (4 bpp) or 8 x 4 pixels (2 bpp), stored in twiddled order
// (block (x, y): the bits of y and x interleaved, y in the even bits, from the lowest; the larger
// dimension's remaining bits above). A block is a 32-bit modulation word, then a 32-bit colour
// word: bit 0 the modulation mode, bits 15-1 colour A and bits 31-16 colour B. A colour whose top
// bit is set is opaque RGB 555 (colour A: RGB 554); otherwise ARGB 3444 (colour A: ARGB 3443).
// Each pixel's two colours are bilinear mixes of the colours of the four blocks whose centres
// surround it (the image wraps at its edges), and the pixel is A x (8 - m) / 8 + B x m / 8 for its
// modulation weight m:
// - 4 bpp: 2 bits per pixel (pixel k = 4y + x at bit 2k); mode 0 weights 0, 3, 5, 8; mode 1
//   weights 0, 4, 4 with alpha 0 ("punch-through"), 8.
// - 2 bpp, mode 0: 1 bit per pixel (pixel 8y + x), weight 0 or 8.
// - 2 bpp, mode 1: 2-bit values (weights 0, 3, 5, 8) for the pixels with x + y even, in row order;
//   the others average their neighbours: all four, or only the horizontal or only the vertical
//   two when bit 0 of the word is set (bit 20 set: vertical). Where those flag bits sit, the first
//   and the eleventh value take their other bit twice.
// Images below 8 x 8 (4 bpp) or 16 x 8 (2 bpp) are stored at that size and cut.
#pragma once

#include <cstdint>

#include "porting/PellamExport.h"

extern "C" {

// Decodes a width x height image (each a power of two) into `image`. Returns the number of
// compressed bytes it read, or 0 when it could not get its scratch memory (nothing written).
PELLAM_EXPORT uint32_t PVRTDecompressPVRTC(const void* data, int do2bitMode, uint32_t width,
                                           uint32_t height, uint8_t* image);
}

namespace pellam {
namespace texdecode {

// The compressed size of a width x height PVRTC image, the minimum size counted.
uint64_t pvrtcImageBytes(bool twoBits, uint32_t width, uint32_t height);

}  // namespace texdecode
}  // namespace pellam
