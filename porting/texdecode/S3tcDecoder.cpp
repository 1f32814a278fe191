/*
 * Turns S3TC blocks into RGBA words, one block at a time or for a whole image. Each format has a
 * block function that fills sixteen pixels in row order; the exported functions hand it to
 * oneBlock or decodeBlocks, which place the pixels in the image. The three formats share the
 * colour path, which leaves alpha at 255; DXT3 and DXT5 then overwrite that alpha from the eight
 * bytes ahead of the colours.
 */
#include "porting/texdecode/S3tcDecoder.h"

#include <array>

#include "porting/texdecode/BlockImage.h"

namespace pellam {
namespace texdecode {
namespace {

// Gives v * 255 / (2^Bits - 1), rounded, without dividing by it: adding t >> Bits before the last
// shift makes up for dividing by 2^Bits. For Bits = 5 and v = 16, t is 4096 and (4096 + 128) >> 5
// gives 132, where 16 * 255 / 31 is about 131.6.
template <int Bits> constexpr std::array<uint8_t, (1 << Bits)> roundedExpansion()
{
    std::array<uint8_t, (1 << Bits)> table{};
    for (uint32_t v = 0; v < (1u << Bits); ++v) {
        const uint32_t t = v * 255 + (1u << (Bits - 1));
        table[v] = static_cast<uint8_t>((t + (t >> Bits)) >> Bits);
    }
    return table;
}

constexpr std::array<uint8_t, 32> kExpand5 = roundedExpansion<5>();
constexpr std::array<uint8_t, 64> kExpand6 = roundedExpansion<6>();

struct SRgb {
    uint32_t r, g, b;
};

SRgb expand565(uint32_t c)
{
    return {kExpand5[c >> 11], kExpand6[(c >> 5) & 63], kExpand5[c & 31]};
}

// The colour block's palette, alpha 255; fourColours forces the four-colour rule.
void colourPalette(const uint8_t* block, bool fourColours, uint32_t palette[4])
{
    const uint32_t c0 = block[0] | (block[1] << 8);
    const uint32_t c1 = block[2] | (block[3] << 8);
    const SRgb a = expand565(c0);
    const SRgb b = expand565(c1);
    palette[0] = rgba(a.r, a.g, a.b, 255);
    palette[1] = rgba(b.r, b.g, b.b, 255);
    if (fourColours || c0 > c1) {
        palette[2] = rgba((2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3, 255);
        palette[3] = rgba((a.r + 2 * b.r) / 3, (a.g + 2 * b.g) / 3, (a.b + 2 * b.b) / 3, 255);
    } else {
        palette[2] = rgba((a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, 255);
        palette[3] = rgba(0, 0, 0, 255);
    }
}

void colourBlock(const uint8_t* block, bool fourColours, uint32_t pixels[16])
{
    uint32_t palette[4];
    colourPalette(block, fourColours, palette);
    // The cast keeps the top byte's shift out of the sign bit of int; pixel 0 sits in the lowest
    // two bits.
    uint32_t indices = block[4] | (block[5] << 8) | (block[6] << 16) | (uint32_t(block[7]) << 24);
    for (int k = 0; k < 16; ++k, indices >>= 2)
        pixels[k] = palette[indices & 3];
}

void blockDxt1(const uint8_t* block, uint32_t pixels[16])
{
    colourBlock(block, false, pixels);
}

void blockDxt3(const uint8_t* block, uint32_t pixels[16])
{
    colourBlock(block + 8, true, pixels);
    for (int k = 0; k < 16; ++k) {
        // The low nibble comes first: pixel 5 is the high half of byte 2. Multiplying by 17
        // spreads 0 to 15 exactly over 0 to 255.
        const uint32_t nibble = (block[k / 2] >> (4 * (k & 1))) & 15;
        pixels[k] = (pixels[k] & 0x00FFFFFF) | ((nibble * 17) << 24);
    }
}

void blockDxt5(const uint8_t* block, uint32_t pixels[16])
{
    const uint32_t a0 = block[0];
    const uint32_t a1 = block[1];
    uint32_t alphas[8] = {a0, a1};
    // Equal endpoints take the second branch. With 240 and 100, entries 2 to 7 step from 220 down
    // to 120; with 100 and 200, entries 2 to 5 step from 120 up to 180 and the last two are fixed.
    if (a0 > a1) {
        for (uint32_t L = 2; L < 8; ++L)
            alphas[L] = ((8 - L) * a0 + (L - 1) * a1) / 7;
    } else {
        for (uint32_t L = 2; L < 6; ++L)
            alphas[L] = ((6 - L) * a0 + (L - 1) * a1) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    colourBlock(block + 8, true, pixels);
    // Sixteen 3-bit indices take 48 bits, hence the 64-bit word.
    uint64_t indices = alphaIndexBits(block + 2);
    for (int k = 0; k < 16; ++k, indices >>= 3)
        pixels[k] = (pixels[k] & 0x00FFFFFF) | (alphas[indices & 7] << 24);
}

template <void (*Decode)(const uint8_t*, uint32_t*)>
void oneBlock(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint8_t* block,
              uint32_t* image)
{
    uint32_t pixels[16];
    Decode(block, pixels);
    storeBlock(pixels, x, y, width, height, image);
}

}  // namespace
}  // namespace texdecode
}  // namespace pellam

using namespace pellam::texdecode;

extern "C" {

void DecompressBlockDXT1(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                         const uint8_t* block, uint32_t* image)
{
    oneBlock<blockDxt1>(x, y, width, height, block, image);
}

void DecompressBlockDXT3(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                         const uint8_t* block, uint32_t* image)
{
    oneBlock<blockDxt3>(x, y, width, height, block, image);
}

void DecompressBlockDXT5(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                         const uint8_t* block, uint32_t* image)
{
    oneBlock<blockDxt5>(x, y, width, height, block, image);
}

void BlockDecompressImageDXT1(uint32_t width, uint32_t height, const uint8_t* data, uint32_t* image)
{
    // The 8 is the block size in bytes; DXT3 and DXT5 pass 16 because their alpha comes first.
    decodeBlocks(width, height, data, 8, image, blockDxt1);
}

void BlockDecompressImageDXT3(uint32_t width, uint32_t height, const uint8_t* data, uint32_t* image)
{
    decodeBlocks(width, height, data, 16, image, blockDxt3);
}

void BlockDecompressImageDXT5(uint32_t width, uint32_t height, const uint8_t* data, uint32_t* image)
{
    decodeBlocks(width, height, data, 16, image, blockDxt5);
}
}
