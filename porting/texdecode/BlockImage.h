// What the block decoders share: decoded images are rows of 32-bit words R | G << 8 | B << 16 |
// A << 24 from the top, which in memory are the bytes R, G, B, A (every target is little-endian).
// Compressed images are 4 x 4 blocks in row-major order; pixels of edge blocks that fall outside
// the image are not written.
#pragma once

#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "decoded pixels are stored as little-endian RGBA words");

namespace pellam {
namespace texdecode {

constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

constexpr uint32_t blocksAcross(uint32_t pixels)
{
    return static_cast<uint32_t>((uint64_t(pixels) + 3) / 4);
}

// Writes the decoded 4 x 4 block whose top-left pixel is (x, y) into the image, clipped to it.
inline void storeBlock(const uint32_t block[16], uint32_t x, uint32_t y, uint32_t width,
                       uint32_t height, uint32_t* image)
{
    const uint32_t columns = width - x < 4 ? width - x : 4;
    const uint32_t rows = height - y < 4 ? height - y : 4;
    uint32_t* row = image + static_cast<size_t>(y) * width + x;
    for (uint32_t j = 0; j < rows; ++j, row += width)
        std::memcpy(row, block + 4 * j, columns * sizeof(uint32_t));
}

// Calls decode(block, pixels) for every block of a width x height image, in order, and stores
// its 16 pixels; blockBytes is the size of one compressed block.
template <class Decode>
void decodeBlocks(uint32_t width, uint32_t height, const uint8_t* data, size_t blockBytes,
                  uint32_t* image, Decode decode)
{
    uint32_t pixels[16];
    for (uint32_t y = 0; y < height; y += 4) {
        for (uint32_t x = 0; x < width; x += 4, data += blockBytes) {
            decode(data, pixels);
            storeBlock(pixels, x, y, width, height, image);
        }
    }
}

// The 48 bits of 3-bit alpha indices after the two alpha endpoints, pixel k = 4y + x at bit 3k.
inline uint64_t alphaIndexBits(const uint8_t* bytes)
{
    uint64_t bits = 0;
    for (int i = 5; i >= 0; --i)
        bits = (bits << 8) | bytes[i];
    return bits;
}

}  // namespace texdecode
}  // namespace pellam
