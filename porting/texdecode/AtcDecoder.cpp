/*
 * Turns ATC blocks into RGBA words. DecompressATITC picks a block size and a block function by
 * format, and decodeBlocks feeds that function one block at a time. The two alpha formats first
 * expand their alpha half into 16 bytes; ColorBlock then joins these to the palette colours. No
 * state is kept between blocks.
 */
#include "porting/texdecode/AtcDecoder.h"

#include "porting/texdecode/BlockImage.h"

namespace pellam {
namespace texdecode {
namespace {

// Maps the 5-bit range onto the full byte range: 31 gives 248 | 7 = 255, and 16 gives 128 | 4 =
// 132. The input must not exceed 31.
uint32_t replicate5(uint32_t v)
{
    return (v << 3) | (v >> 2);
}

uint32_t replicate6(uint32_t v)
{
    return (v << 2) | (v >> 4);
}

// The weights must add up to 8, so that a channel stays within its byte: 255 and 0 mixed 5:3 give
// 1275 >> 3 = 159. The alpha byte stays 0.
uint32_t mix(uint32_t c0, uint32_t c1, uint32_t w0, uint32_t w1)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t a = (c0 >> shift) & 255;
        const uint32_t b = (c1 >> shift) & 255;
        result |= ((w0 * a + w1 * b) >> 3) << shift;
    }
    return result;
}

// The colour block's palette as RGB words (alpha 0).
void GetColors(const uint8_t* block, uint32_t palette[4])
{
    const uint32_t word0 = block[0] | (block[1] << 8);
    const uint32_t word1 = block[2] | (block[3] << 8);
    const uint32_t c0 = rgba(replicate5((word0 >> 10) & 31), replicate5((word0 >> 5) & 31),
                             replicate5(word0 & 31), 0);
    const uint32_t c1 =
        rgba(replicate5(word1 >> 11), replicate6((word1 >> 5) & 63), replicate5(word1 & 31), 0);
    if (word0 & 0x8000) {
        palette[0] = 0;
        palette[1] = c0;
        palette[2] = c0;
    } else {
        palette[0] = c0;
        palette[1] = mix(c0, c1, 5, 3);
        palette[2] = mix(c0, c1, 3, 5);
    }
    palette[3] = c1;
}

// The colour block's pixels with the alpha of `alphas` (one byte per pixel).
void ColorBlock(const uint8_t* block, const uint8_t alphas[16], uint32_t pixels[16])
{
    uint32_t palette[4];
    GetColors(block, palette);
    // The last byte is widened before the shift, because as a promoted int it could run into the
    // sign bit.
    uint32_t indices = block[4] | (block[5] << 8) | (block[6] << 16) | (uint32_t(block[7]) << 24);
    // Pixel 0 uses the lowest two bits. Palette words have alpha 0, so the alpha can simply be
    // ORed in.
    for (int k = 0; k < 16; ++k, indices >>= 2)
        pixels[k] = palette[indices & 3] | (uint32_t(alphas[k]) << 24);
}

void ExplicitAlphaBlock(const uint8_t* block, uint8_t alphas[16])
{
    for (int k = 0; k < 16; ++k)
        alphas[k] = static_cast<uint8_t>(((block[k / 2] >> (4 * (k & 1))) & 15) * 17);
}

// The order of the endpoints selects the ramp. With 255 and 0, entry 2 is (6 * 255 + 3) / 7 = 219.
// Equal endpoints take the second branch, which has four mixes followed by fixed 0 and 255.
void GetCompressedAlphaRamp(uint32_t a0, uint32_t a1, uint32_t ramp[8])
{
    ramp[0] = a0;
    ramp[1] = a1;
    if (a0 > a1) {
        for (uint32_t L = 2; L < 8; ++L)
            ramp[L] = ((8 - L) * a0 + (L - 1) * a1 + 3) / 7;
    } else {
        for (uint32_t L = 2; L < 6; ++L)
            ramp[L] = ((6 - L) * a0 + (L - 1) * a1 + 2) / 5;
        ramp[6] = 0;
        ramp[7] = 255;
    }
}

void InterporatedAlphaBlock(const uint8_t* block, uint8_t alphas[16])
{
    uint32_t ramp[8];
    GetCompressedAlphaRamp(block[0], block[1], ramp);
    // The indices start after the two endpoint bytes, with pixel 0 in the lowest three bits.
    uint64_t indices = alphaIndexBits(block + 2);
    for (int k = 0; k < 16; ++k, indices >>= 3)
        alphas[k] = static_cast<uint8_t>(ramp[indices & 7]);
}

void RgbBlock(const uint8_t* block, uint32_t pixels[16])
{
    static const uint8_t kOpaque[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                        255, 255, 255, 255, 255, 255, 255, 255};
    ColorBlock(block, kOpaque, pixels);
}

void ExplicitBlock(const uint8_t* block, uint32_t pixels[16])
{
    uint8_t alphas[16];
    ExplicitAlphaBlock(block, alphas);
    ColorBlock(block + 8, alphas, pixels);
}

void InterporatedBlock(const uint8_t* block, uint32_t pixels[16])
{
    uint8_t alphas[16];
    InterporatedAlphaBlock(block, alphas);
    ColorBlock(block + 8, alphas, pixels);
}

}  // namespace
}  // namespace texdecode
}  // namespace pellam

using namespace pellam::texdecode;

extern "C" void DecompressATITC(const uint8_t* data, uint32_t* image, uint32_t width,
                                uint32_t height, uint32_t format)
{
    switch (format) {
    case kAtcRgb:
        decodeBlocks(width, height, data, 8, image, RgbBlock);
        break;
    case kAtcExplicitAlpha:
        decodeBlocks(width, height, data, 16, image, ExplicitBlock);
        break;
    case kAtcInterpolatedAlpha:
        decodeBlocks(width, height, data, 16, image, InterporatedBlock);
        break;
    default:
        break;
    }
}
