/*
 * Answers questions about colour formats from one constant table and computes the memory that
 * rows, images, volumes and mip levels need. Queries go through row(), which maps an invalid
 * format to the ECF_UNKNOWN entry. The size functions count whole blocks, multiply in 64 bits with
 * saturation and clamp to 32 bits, so an oversized request gives the largest uint32_t instead of a
 * small wrapped number. The mip functions shrink the dimensions first and then use the same size
 * functions.
 */
#include "talvek/video/pixel_format.h"

#include <limits>

namespace talvek {
namespace video {
namespace pixel_format {

namespace {

constexpr uint32_t A = EPFF_ALPHA;
constexpr uint32_t F = EPFF_FLOATING;
constexpr uint32_t L = EPFF_LUMINANCE;
constexpr uint32_t C = EPFF_COMPRESSED;
constexpr uint32_t D = EPFF_DEPTH;
constexpr uint32_t S = EPFF_STENCIL;

// The table is indexed by the enum value, so its rows must stay in enum order. ECF_COUNT and
// values outside the range get the ECF_UNKNOWN row, whose fields are all zero; callers therefore
// see 0 or false instead of an error.
const SPixelFormatDesc& row(E_COLOR_FORMAT format)
{
    if (format < 0 || format >= ECF_COUNT) {
        return PFDTable[ECF_UNKNOWN];
    }
    return PFDTable[format];
}

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

// The division detects overflow before the product can wrap, and the test for zero protects that
// division. Once saturated, a value stays saturated through further nonzero factors.
uint64_t multiplySaturated(uint64_t a, uint64_t b)
{
    if (a != 0 && b > kSaturated / a) {
        return kSaturated;
    }
    return a * b;
}

// A saturated bit count divided by 8 is still far above 32 bits, so it ends at 4294967295 here
// too.
uint32_t toByteCount(uint64_t bytes)
{
    return bytes > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(bytes);
}

// Rounds up to cover a partial block: 5 pixels in blocks of 4 give (5 + 3) / 4 = 2, and 0 pixels
// give 0. Widening first keeps the addition from wrapping near UINT32_MAX. blockPixels must not be
// 0; the callers check that.
uint64_t wholeBlocks(uint32_t pixels, uint32_t blockPixels)
{
    return (static_cast<uint64_t>(pixels) + blockPixels - 1) / blockPixels;
}

uint32_t mipDimension(uint32_t size, uint8_t level)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the explicit 0. Levels past the
    // smallest stay at 1: size 256 at level 9 shifts to 0 and becomes 1.
    const uint32_t shifted = level >= 32 ? 0 : size >> level;
    return shifted == 0 ? 1 : shifted;
}

}  // namespace

// Fields: flags; masks R, G, B, A; component type; bytes per pixel, bits per pixel, components;
// bits R, G, B, A; shifts R, G, B, A; block width, height, depth; minimum bytes; reserved.
// ECF_R8G8B8A8 and ECF_RGBA32F carry the alpha flag they plainly have; the stencil formats'
// masks cover their stencil bits.
// clang-format off
const SPixelFormatDesc PFDTable[ECF_COUNT] = {
    // ECF_L8
    {L, {0xFF,0,0,0}, 0, 1, 8, 1, {8,0,0,0}, {0,0,0,0}, {1,1,1}, 0, 0},
    // ECF_L16
    {L, {0xFFFF,0,0,0}, 1, 2, 16, 1, {16,0,0,0}, {0,0,0,0}, {1,1,1}, 0, 0},
    // ECF_A8
    {A, {0,0,0,0xFF}, 0, 1, 8, 1, {0,0,0,8}, {0,0,0,0}, {1,1,1}, 0, 0},
    // ECF_L8A8
    {A | L, {0xFF00,0,0,0xFF}, 0, 2, 16, 2, {8,0,0,8}, {8,0,0,0}, {1,1,1}, 0, 0},
    // ECF_R5G6B5
    {0, {0xF800,0x7E0,0x1F,0}, 1, 2, 16, 3, {5,6,5,0}, {11,5,0,0}, {1,1,1}, 0, 0},
    // ECF_A4R4G4B4
    {A, {0xF00,0xF0,0xF,0xF000}, 1, 2, 16, 4, {4,4,4,4}, {8,4,0,12}, {1,1,1}, 0, 0},
    // ECF_R4G4B4A4
    {A, {0xF000,0xF00,0xF0,0xF}, 1, 2, 16, 4, {4,4,4,4}, {12,8,4,0}, {1,1,1}, 0, 0},
    // ECF_A1R5G5B5
    {A, {0x7C00,0x3E0,0x1F,0x8000}, 1, 2, 16, 4, {5,5,5,1}, {10,5,0,15}, {1,1,1}, 0, 0},
    // ECF_R5G5B5A1
    {A, {0xF800,0x7C0,0x3E,0x1}, 1, 2, 16, 4, {5,5,5,1}, {11,6,1,0}, {1,1,1}, 0, 0},
    // ECF_R8G8B8
    {0, {0xFF0000,0xFF00,0xFF,0}, 0, 3, 24, 3, {8,8,8,0}, {16,8,0,0}, {1,1,1}, 0, 0},
    // ECF_A8R8G8B8
    {A, {0xFF0000,0xFF00,0xFF,0xFF000000}, 0, 4, 32, 4, {8,8,8,8}, {16,8,0,24}, {1,1,1}, 0, 0},
    // ECF_R8G8B8A8
    {A, {0xFF000000,0xFF0000,0xFF00,0xFF}, 0, 4, 32, 4, {8,8,8,8}, {24,16,8,0}, {1,1,1}, 0, 0},
    // ECF_A2B10G10R10
    {A, {0x3FF,0xFFC00,0x3FF00000,0xC0000000}, 2, 4, 32, 4,
     {10,10,10,2}, {0,10,20,30}, {1,1,1}, 0, 0},
    // ECF_DXT1
    {C, {0,0,0,0}, 0, 0, 4, 3, {0,0,0,0}, {0,0,0,0}, {4,4,4}, 0, 0},
    // ECF_DXT1A
    {A | C, {0,0,0,0}, 0, 0, 4, 4, {0,0,0,0}, {0,0,0,0}, {4,4,4}, 0, 0},
    // ECF_DXT3
    {A | C, {0,0,0,0}, 0, 0, 8, 4, {0,0,0,0}, {0,0,0,0}, {4,4,4}, 0, 0},
    // ECF_DXT5
    {A | C, {0,0,0,0}, 0, 0, 8, 4, {0,0,0,0}, {0,0,0,0}, {4,4,4}, 0, 0},
    // ECF_ATC
    {C, {0,0,0,0}, 0, 16, 4, 3, {0,0,0,0}, {0,0,0,0}, {4,4,1}, 0, 0},
    // ECF_ATCA
    {A | C, {0,0,0,0}, 0, 16, 8, 4, {0,0,0,0}, {0,0,0,0}, {4,4,1}, 0, 0},
    // ECF_ATCI
    {A | C, {0,0,0,0}, 0, 16, 8, 4, {0,0,0,0}, {0,0,0,0}, {4,4,1}, 0, 0},
    // ECF_PVRTC2_RGB
    {C, {0,0,0,0}, 0, 0, 2, 3, {0,0,0,0}, {0,0,0,0}, {8,4,1}, 32, 0},
    // ECF_PVRTC2_RGBA
    {A | C, {0,0,0,0}, 0, 0, 2, 4, {0,0,0,0}, {0,0,0,0}, {8,4,1}, 32, 0},
    // ECF_PVRTC4_RGB
    {C, {0,0,0,0}, 0, 0, 4, 3, {0,0,0,0}, {0,0,0,0}, {4,4,1}, 32, 0},
    // ECF_PVRTC4_RGBA
    {A | C, {0,0,0,0}, 0, 0, 4, 4, {0,0,0,0}, {0,0,0,0}, {4,4,1}, 32, 0},
    // ECF_RGB16F
    {F, {0,0,0,0}, 3, 6, 48, 3, {16,16,16,0}, {0,0,0,0}, {1,1,1}, 0, 0},
    // ECF_RGBA16F
    {A | F, {0,0,0,0}, 3, 8, 64, 4, {16,16,16,16}, {0,0,0,0}, {1,1,1}, 0, 0},
    // ECF_RGB32F
    {F, {0,0,0,0}, 4, 12, 96, 3, {32,32,32,0}, {0,0,0,0}, {1,1,1}, 0, 0},
    // ECF_RGBA32F
    {A | F, {0,0,0,0}, 4, 16, 128, 4, {32,32,32,32}, {0,0,0,0}, {1,1,1}, 0, 0},
    // ECF_D16
    {D, {0xFFFF,0,0,0}, 1, 2, 16, 1, {16,0,0,0}, {0,0,0,0}, {1,1,1}, 0, 0},
    // ECF_D24
    {D, {0xFFFFFF,0,0,0}, 0, 3, 24, 1, {24,0,0,0}, {0,0,0,0}, {1,1,1}, 0, 0},
    // ECF_D32
    {D, {0xFFFFFFFF,0,0,0}, 2, 4, 32, 1, {32,0,0,0}, {0,0,0,0}, {1,1,1}, 0, 0},
    // ECF_D24S8
    {D | S, {0xFFFFFF00,0xFF,0,0}, 0, 4, 32, 2, {24,8,0,0}, {8,0,0,0}, {1,1,1}, 0, 0},
    // ECF_S1
    {S, {0x1,0,0,0}, 255, 1, 1, 1, {1,0,0,0}, {0,0,0,0}, {1,1,1}, 0, 0},
    // ECF_S4
    {S, {0xF,0,0,0}, 255, 1, 4, 1, {4,0,0,0}, {0,0,0,0}, {1,1,1}, 0, 0},
    // ECF_S8
    {S, {0xFF,0,0,0}, 0, 1, 8, 1, {8,0,0,0}, {0,0,0,0}, {1,1,1}, 0, 0},
    // ECF_UNKNOWN
    {0, {0,0,0,0}, 0, 0, 0, 0, {0,0,0,0}, {0,0,0,0}, {0,0,0}, 0, 0},
};
// clang-format on

bool isCompressed(E_COLOR_FORMAT format)
{
    return (row(format).flags & EPFF_COMPRESSED) != 0;
}

bool isFloating(E_COLOR_FORMAT format)
{
    return (row(format).flags & EPFF_FLOATING) != 0;
}

bool isLuminance(E_COLOR_FORMAT format)
{
    return (row(format).flags & EPFF_LUMINANCE) != 0;
}

// Reads the flag and not the alpha mask, because compressed and floating formats have zero masks:
// ECF_DXT5 has alpha although its mask is 0.
bool hasAlpha(E_COLOR_FORMAT format)
{
    return (row(format).flags & EPFF_ALPHA) != 0;
}

uint32_t getFlags(E_COLOR_FORMAT format)
{
    return row(format).flags;
}

E_PIXEL_COMPONENT_TYPE getComponentType(E_COLOR_FORMAT format)
{
    return static_cast<E_PIXEL_COMPONENT_TYPE>(row(format).componentType);
}

// Not a basis for sizes of compressed formats, whose rows hold 0 or 16 here; the size functions
// use bitsPerPixel instead.
uint32_t getBytesPerPixel(E_COLOR_FORMAT format)
{
    return row(format).bytesPerPixel;
}

// Can be below 8, as with 4 for ECF_DXT1. The 0 for an unknown format is what makes checkImageSize
// refuse it.
uint32_t getBitsPerPixel(E_COLOR_FORMAT format)
{
    return row(format).bitsPerPixel;
}

uint32_t getMask(E_COLOR_FORMAT format, E_COLOR_COMPONENT component)
{
    // Guards the four-entry mask array. Depth and stencil formats reuse the colour slots: for
    // ECF_D24S8 red gives the depth mask and green the stencil mask.
    if (component < ECC_RED || component > ECC_ALPHA) {
        return 0;
    }
    return row(format).masks[component];
}

// Points at three bytes, block width, height and depth, inside the constant table, so the caller
// must not free them. They are all 0 for an unknown format; check before dividing by them.
const uint8_t* getPixelSizeAlignments(E_COLOR_FORMAT format)
{
    return row(format).blockSize;
}

// Bytes in one row, without padding; for the DXT formats, one row of 4x4 blocks. Width 10 covers 3
// blocks, giving 24 bytes for ECF_DXT1 and 48 for ECF_DXT5, while ECF_R8G8B8 gives 10 * 24 / 8 =
// 30.
uint32_t computePitch(E_COLOR_FORMAT format, uint32_t width)
{
    const uint64_t blocksAcross = (static_cast<uint64_t>(width) + 3) / 4;
    switch (format) {
    case ECF_DXT1:
    case ECF_DXT1A:
        return toByteCount(blocksAcross * 8);
    case ECF_DXT3:
    case ECF_DXT5:
        return toByteCount(blocksAcross * 16);
    default:
        return toByteCount(static_cast<uint64_t>(width) * row(format).bitsPerPixel / 8);
    }
}

uint32_t computeSizeInBytes(E_COLOR_FORMAT format, uint32_t width, uint32_t height)
{
    const SPixelFormatDesc& desc = row(format);
    const uint32_t blockWidth = desc.blockSize[0];
    const uint32_t blockHeight = desc.blockSize[1];
    // A zero block size, as in the ECF_UNKNOWN row, would make wholeBlocks divide by zero.
    if (blockWidth == 0 || blockHeight == 0) {
        return 0;
    }
    // Bits of one block, then times the blocks across and down. ECF_DXT1 at 10x10 has 4 * 4 * 4 =
    // 64 bits per block and 3 * 3 blocks, so 576 bits or 72 bytes.
    uint64_t bits = static_cast<uint64_t>(desc.bitsPerPixel) * blockWidth * blockHeight;
    bits = multiplySaturated(bits, wholeBlocks(width, blockWidth));
    bits = multiplySaturated(bits, wholeBlocks(height, blockHeight));
    const uint32_t bytes = toByteCount(bits / 8);
    // The minimum matters for the PVRTC formats: a 4x4 ECF_PVRTC4_RGB image works out at 8 bytes
    // and is raised to 32.
    return bytes < desc.minimumSizeInBytes ? desc.minimumSizeInBytes : bytes;
}

uint32_t computeSizeInBytes(E_COLOR_FORMAT format, uint32_t width, uint32_t height, uint32_t depth)
{
    const SPixelFormatDesc& desc = row(format);
    const uint32_t blockWidth = desc.blockSize[0];
    const uint32_t blockHeight = desc.blockSize[1];
    const uint32_t blockDepth = desc.blockSize[2];
    if (blockWidth == 0 || blockHeight == 0 || blockDepth == 0) {
        return 0;
    }
    // As in the flat overload, with depth also counted in whole blocks: ECF_A8R8G8B8 at 4x4x2
    // takes 32 * 32 = 1024 bits, or 128 bytes.
    uint64_t bits =
        static_cast<uint64_t>(desc.bitsPerPixel) * blockWidth * blockHeight * blockDepth;
    bits = multiplySaturated(bits, wholeBlocks(width, blockWidth));
    bits = multiplySaturated(bits, wholeBlocks(height, blockHeight));
    bits = multiplySaturated(bits, wholeBlocks(depth, blockDepth));
    const uint32_t bytes = toByteCount(bits / 8);
    return bytes < desc.minimumSizeInBytes ? desc.minimumSizeInBytes : bytes;
}

uint32_t computeMipmapSizeInBytes(E_COLOR_FORMAT format, uint32_t width, uint32_t height,
                                  uint8_t level, bool keepWidth)
{
    // Size of this one level, not of the chain up to it. ECF_DXT1 at 256x64, level 3, becomes 32x8
    // and takes 8 * 2 blocks of 8 bytes, 128 in all; with keepWidth it stays 256 wide and takes
    // 1024.
    return computeSizeInBytes(format, mipDimension(width, keepWidth ? 0 : level),
                              mipDimension(height, level));
}

uint32_t computeMipmapSizeInBytes(E_COLOR_FORMAT format, uint32_t width, uint32_t height,
                                  uint32_t depth, uint8_t level, bool keepWidth)
{
    // Depth shrinks with the level as height does; keepWidth holds back only the width.
    // ECF_A8R8G8B8 at 64x64x16, level 2, becomes 16x16x4, or 4096 bytes.
    return computeSizeInBytes(format, mipDimension(width, keepWidth ? 0 : level),
                              mipDimension(height, level), mipDimension(depth, level));
}

}  // namespace pixel_format
}  // namespace video
}  // namespace talvek
