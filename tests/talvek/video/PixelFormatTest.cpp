/*
 * Checks the pixel format table and the functions that read it against a second, hand-written copy
 * of the same rows. The first two tests walk that copy, comparing the raw table fields and then
 * the answers of the query functions, and a third feeds in values that are no format at all. The
 * remaining tests take literal cases for row pitch, image and volume size and mipmap size, with
 * results worked out beforehand rather than computed from the table. The enumerators must run from
 * 0 in the order of the rows, because the row number serves as the format value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "talvek/video/pixel_format.h"

using namespace talvek::video;
namespace pf = talvek::video::pixel_format;

namespace {

// Bits of the flags column, one per property, so that a row combines them with a bitwise or: A | L
// is 5 and D | S is 0x30. The query test masks with A, F, L and C to get the expected yes or no.
constexpr uint32_t A = 1, F = 2, L = 4, C = 8, D = 0x10, S = 0x20;

// Every row of the format table, column by column as the format documentation lists them.
struct SExpectedRow {
    E_COLOR_FORMAT format;
    uint32_t flags;
    // Masks, bits and shifts share one order: red, green, blue, alpha for colour formats, as the
    // getMask checks below rely on. Luminance sits in slot 0 with its alpha still in slot 3, while
    // depth comes first and stencil second, so ECF_D24S8 has 0xFF in slot 1.
    uint32_t masks[4];
    uint32_t componentType;
    // Bytes per pixel cannot be derived from bits per pixel for compressed formats: the DXT and
    // PVRTC rows hold 0 and the ATC rows hold 16, although these formats take between 2 and 8 bits
    // per pixel. Both columns are therefore spelled out.
    unsigned bytesPerPixel, bitsPerPixel, components;
    unsigned bits[4];
    unsigned shifts[4];
    // Width, height and depth of the smallest unit that the size functions round up to.
    // Uncompressed formats have 1, 1, 1, so their dimensions stay as given.
    unsigned block[3];
    // Lower bound for a computed size, 0 where there is none. Only the four PVRTC rows set it, to
    // 32.
    unsigned minimumBytes;
};

// The order matters: row i must describe the format whose value is i, with ECF_UNKNOWN last at 35.
// A new format needs its row at the matching place, and the 36 in the assertion, the loop and the
// out-of-range test has to follow.
const SExpectedRow kRows[] = {
    {ECF_L8, L, {0xFF, 0, 0, 0}, 0, 1, 8, 1, {8, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_L16, L, {0xFFFF, 0, 0, 0}, 1, 2, 16, 1, {16, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_A8, A, {0, 0, 0, 0xFF}, 0, 1, 8, 1, {0, 0, 0, 8}, {0, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_L8A8, A | L, {0xFF00, 0, 0, 0xFF}, 0, 2, 16, 2, {8, 0, 0, 8}, {8, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_R5G6B5,
     0,
     {0xF800, 0x7E0, 0x1F, 0},
     1,
     2,
     16,
     3,
     {5, 6, 5, 0},
     {11, 5, 0, 0},
     {1, 1, 1},
     0},
    {ECF_A4R4G4B4,
     A,
     {0xF00, 0xF0, 0xF, 0xF000},
     1,
     2,
     16,
     4,
     {4, 4, 4, 4},
     {8, 4, 0, 12},
     {1, 1, 1},
     0},
    {ECF_R4G4B4A4,
     A,
     {0xF000, 0xF00, 0xF0, 0xF},
     1,
     2,
     16,
     4,
     {4, 4, 4, 4},
     {12, 8, 4, 0},
     {1, 1, 1},
     0},
    {ECF_A1R5G5B5,
     A,
     {0x7C00, 0x3E0, 0x1F, 0x8000},
     1,
     2,
     16,
     4,
     {5, 5, 5, 1},
     {10, 5, 0, 15},
     {1, 1, 1},
     0},
    {ECF_R5G5B5A1,
     A,
     {0xF800, 0x7C0, 0x3E, 0x1},
     1,
     2,
     16,
     4,
     {5, 5, 5, 1},
     {11, 6, 1, 0},
     {1, 1, 1},
     0},
    {ECF_R8G8B8,
     0,
     {0xFF0000, 0xFF00, 0xFF, 0},
     0,
     3,
     24,
     3,
     {8, 8, 8, 0},
     {16, 8, 0, 0},
     {1, 1, 1},
     0},
    {ECF_A8R8G8B8,
     A,
     {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
     0,
     4,
     32,
     4,
     {8, 8, 8, 8},
     {16, 8, 0, 24},
     {1, 1, 1},
     0},
    {ECF_R8G8B8A8,
     A,
     {0xFF000000, 0xFF0000, 0xFF00, 0xFF},
     0,
     4,
     32,
     4,
     {8, 8, 8, 8},
     {24, 16, 8, 0},
     {1, 1, 1},
     0},
    {ECF_A2B10G10R10,
     A,
     {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
     2,
     4,
     32,
     4,
     {10, 10, 10, 2},
     {0, 10, 20, 30},
     {1, 1, 1},
     0},
    {ECF_DXT1, C, {0, 0, 0, 0}, 0, 0, 4, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {4, 4, 4}, 0},
    {ECF_DXT1A, A | C, {0, 0, 0, 0}, 0, 0, 4, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {4, 4, 4}, 0},
    {ECF_DXT3, A | C, {0, 0, 0, 0}, 0, 0, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {4, 4, 4}, 0},
    {ECF_DXT5, A | C, {0, 0, 0, 0}, 0, 0, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {4, 4, 4}, 0},
    {ECF_ATC, C, {0, 0, 0, 0}, 0, 16, 4, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {4, 4, 1}, 0},
    {ECF_ATCA, A | C, {0, 0, 0, 0}, 0, 16, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {4, 4, 1}, 0},
    {ECF_ATCI, A | C, {0, 0, 0, 0}, 0, 16, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {4, 4, 1}, 0},
    {ECF_PVRTC2_RGB, C, {0, 0, 0, 0}, 0, 0, 2, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {8, 4, 1}, 32},
    {ECF_PVRTC2_RGBA, A | C, {0, 0, 0, 0}, 0, 0, 2, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {8, 4, 1}, 32},
    {ECF_PVRTC4_RGB, C, {0, 0, 0, 0}, 0, 0, 4, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {4, 4, 1}, 32},
    {ECF_PVRTC4_RGBA, A | C, {0, 0, 0, 0}, 0, 0, 4, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {4, 4, 1}, 32},
    {ECF_RGB16F, F, {0, 0, 0, 0}, 3, 6, 48, 3, {16, 16, 16, 0}, {0, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_RGBA16F, A | F, {0, 0, 0, 0}, 3, 8, 64, 4, {16, 16, 16, 16}, {0, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_RGB32F, F, {0, 0, 0, 0}, 4, 12, 96, 3, {32, 32, 32, 0}, {0, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_RGBA32F, A | F, {0, 0, 0, 0}, 4, 16, 128, 4, {32, 32, 32, 32}, {0, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_D16, D, {0xFFFF, 0, 0, 0}, 1, 2, 16, 1, {16, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_D24, D, {0xFFFFFF, 0, 0, 0}, 0, 3, 24, 1, {24, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_D32, D, {0xFFFFFFFF, 0, 0, 0}, 2, 4, 32, 1, {32, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_D24S8,
     D | S,
     {0xFFFFFF00, 0xFF, 0, 0},
     0,
     4,
     32,
     2,
     {24, 8, 0, 0},
     {8, 0, 0, 0},
     {1, 1, 1},
     0},
    {ECF_S1, S, {0x1, 0, 0, 0}, 255, 1, 1, 1, {1, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_S4, S, {0xF, 0, 0, 0}, 255, 1, 4, 1, {4, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_S8, S, {0xFF, 0, 0, 0}, 0, 1, 8, 1, {8, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}, 0},
    {ECF_UNKNOWN, 0, {0, 0, 0, 0}, 0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0}, 0},
};

static_assert(sizeof(kRows) / sizeof(kRows[0]) == 36, "one row per format");

TEST(PixelFormatTable, EveryRowHoldsEveryField)
{
    for (int i = 0; i < 36; ++i) {
        const SExpectedRow& e = kRows[i];
        SCOPED_TRACE(testing::Message() << "format " << e.format);
        // Stops the test when the enumerator and the row number disagree, since every later
        // comparison would then set one format's expectations against another's data.
        ASSERT_EQ(e.format, i);
        const pf::SPixelFormatDesc& row = pf::PFDTable[i];
        EXPECT_EQ(row.flags, e.flags);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(row.masks[k], e.masks[k]) << "mask " << k;
            EXPECT_EQ(row.bits[k], e.bits[k]) << "bits " << k;
            EXPECT_EQ(row.shifts[k], e.shifts[k]) << "shift " << k;
        }
        EXPECT_EQ(row.componentType, e.componentType);
        EXPECT_EQ(row.bytesPerPixel, e.bytesPerPixel);
        EXPECT_EQ(row.bitsPerPixel, e.bitsPerPixel);
        EXPECT_EQ(row.componentCount, e.components);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(row.blockSize[k], e.block[k]) << "block " << k;
        }
        EXPECT_EQ(row.minimumSizeInBytes, e.minimumBytes);
        // The expected rows have no column for this field because it must be 0 in all of them.
        EXPECT_EQ(row.reserved, 0);
    }
}

TEST(PixelFormatTable, QueriesReadTheFormatsRow)
{
    for (const SExpectedRow& e : kRows) {
        SCOPED_TRACE(testing::Message() << "format " << e.format);
        EXPECT_EQ(pf::getFlags(e.format), e.flags);
        // The comparison with 0 turns the masked bit into a bool. Without it, a set flag such as L
        // would be the number 4 and would not equal true.
        EXPECT_EQ(pf::hasAlpha(e.format), (e.flags & A) != 0);
        EXPECT_EQ(pf::isFloating(e.format), (e.flags & F) != 0);
        EXPECT_EQ(pf::isLuminance(e.format), (e.flags & L) != 0);
        EXPECT_EQ(pf::isCompressed(e.format), (e.flags & C) != 0);
        EXPECT_EQ(pf::getComponentType(e.format), e.componentType);
        EXPECT_EQ(pf::getBytesPerPixel(e.format), e.bytesPerPixel);
        EXPECT_EQ(pf::getBitsPerPixel(e.format), e.bitsPerPixel);
        // Goes through the named components, so this also pins which mask slot each name selects:
        // red 0, green 1, blue 2 and alpha 3.
        EXPECT_EQ(pf::getMask(e.format, ECC_RED), e.masks[0]);
        EXPECT_EQ(pf::getMask(e.format, ECC_GREEN), e.masks[1]);
        EXPECT_EQ(pf::getMask(e.format, ECC_BLUE), e.masks[2]);
        EXPECT_EQ(pf::getMask(e.format, ECC_ALPHA), e.masks[3]);
        const uint8_t* block = pf::getPixelSizeAlignments(e.format);
        EXPECT_EQ(block[0], e.block[0]);
        EXPECT_EQ(block[1], e.block[1]);
        EXPECT_EQ(block[2], e.block[2]);
    }
}

TEST(PixelFormatTable, ValuesOutsideTheTableReadAsUnknown)
{
    // Covers both sides of the valid range 0 to 35: 36 is the first value past the end, and the
    // negative values catch a lookup that tests only the upper bound.
    for (int value : {-1, 36, 1000, std::numeric_limits<int>::min()}) {
        const auto format = static_cast<E_COLOR_FORMAT>(value);
        EXPECT_EQ(pf::getFlags(format), 0u);
        EXPECT_EQ(pf::getBitsPerPixel(format), 0u);
        // Both sides are pointers here, so this compares addresses: the function must return the
        // block sizes inside the ECF_UNKNOWN row itself, not merely three equal bytes.
        EXPECT_EQ(pf::getPixelSizeAlignments(format), pf::PFDTable[ECF_UNKNOWN].blockSize);
        // The unknown row has 0 bits per pixel, so any width or area gives 0 bytes.
        EXPECT_EQ(pf::computePitch(format, 64), 0u);
        EXPECT_EQ(pf::computeSizeInBytes(format, 64, 64), 0u);
    }
    // The format is valid this time and only the component is not: a row has four masks, so 4 is
    // the first index past them and must read as 0.
    EXPECT_EQ(pf::getMask(ECF_A8R8G8B8, static_cast<E_COLOR_COMPONENT>(4)), 0u);
}

struct SPitchCase {
    E_COLOR_FORMAT format;
    uint32_t width;
    uint32_t pitch;
};

TEST(PixelFormatSizes, Pitch)
{
    // DXT rows count whole blocks of 4 pixels, at 8 bytes for DXT1 and 16 for DXT3 and DXT5: width
    // 5 takes 2 blocks, so 16 or 32 bytes. The others multiply width by bits and divide by 8, so
    // ECF_ATC at width 5 gives 20 / 8 = 2. The PVRTC minimum does not apply to a pitch, hence the
    // 0 at width 3. For DXT1 at 0xFFFFFFFE even the rounding up leaves 32 bits; wrapped, it would
    // give 0. Width 0x3FFFFFFD is 0x10000000 blocks, whose 0x80000000 bytes still fit.
    const SPitchCase cases[] = {
        {ECF_DXT1, 1, 8},
        {ECF_DXT1, 4, 8},
        {ECF_DXT1, 5, 16},
        {ECF_DXT1A, 0, 0},
        {ECF_DXT1A, 9, 24},
        {ECF_DXT3, 4, 16},
        {ECF_DXT5, 5, 32},
        {ECF_R8G8B8, 3, 9},
        {ECF_A8R8G8B8, 7, 28},
        {ECF_R5G6B5, 3, 6},
        {ECF_L8, 5, 5},
        {ECF_RGBA32F, 3, 48},
        {ECF_RGB16F, 5, 30},
        {ECF_D24, 2, 6},
        // ATC and PVRTC take the bits-per-pixel rule, rounded down.
        {ECF_ATC, 5, 2},
        {ECF_ATCA, 5, 5},
        {ECF_PVRTC2_RGB, 3, 0},
        {ECF_PVRTC2_RGBA, 16, 4},
        {ECF_PVRTC4_RGB, 16, 8},
        {ECF_S1, 15, 1},
        {ECF_S4, 3, 1},
        {ECF_UNKNOWN, 100, 0},
        // Rows wider than 32 bits of bytes are reported as the largest count, not wrapped.
        {ECF_RGBA32F, 0x10000000, 0xFFFFFFFF},
        {ECF_DXT5, 0xFFFFFFFF, 0xFFFFFFFF},
        {ECF_DXT1, 0xFFFFFFFE, 0xFFFFFFFF},
        {ECF_DXT1, 0x3FFFFFFD, 0x80000000},
    };
    for (const SPitchCase& c : cases) {
        EXPECT_EQ(pf::computePitch(c.format, c.width), c.pitch)
            << "format " << c.format << " width " << c.width;
    }
}

struct SSizeCase {
    E_COLOR_FORMAT format;
    uint32_t width, height, depth;  // depth 0: the two-dimensional form
    uint32_t bytes;
};

TEST(PixelFormatSizes, SizeInBytes)
{
    // Each dimension is rounded up to whole blocks, the pixels are multiplied by the bits and
    // divided by 8, and the minimum is applied last. ECF_DXT1 at 5x5 becomes 8x8, so 64 * 4 / 8 =
    // 32. ECF_PVRTC2_RGBA at 8x4 gives 32 * 2 / 8 = 8, raised to 32. As a volume, ECF_DXT1 at
    // 4x4x5 becomes 4x4x8 and takes 64. The largest ECF_RGBA32F cases overflow 64-bit products
    // too, so widening alone does not satisfy them.
    const SSizeCase cases[] = {
        {ECF_PVRTC4_RGBA, 4, 4, 0, 32},  // the minimum
        {ECF_PVRTC4_RGBA, 16, 16, 0, 128},
        {ECF_PVRTC4_RGB, 1, 1, 0, 32},
        {ECF_PVRTC2_RGBA, 8, 4, 0, 32},  // one block is 8 bytes, the minimum 32
        {ECF_PVRTC2_RGB, 32, 16, 0, 128},
        {ECF_PVRTC2_RGB, 0, 0, 0, 32},  // even nothing takes the minimum
        {ECF_DXT1, 1, 1, 0, 8},
        {ECF_DXT1, 5, 5, 0, 32},
        {ECF_DXT3, 4, 8, 0, 32},
        {ECF_DXT5, 1, 1, 0, 16},
        {ECF_ATC, 4, 4, 0, 8},
        {ECF_ATCI, 6, 2, 0, 32},
        {ECF_A8R8G8B8, 3, 5, 0, 60},
        {ECF_R8G8B8, 3, 3, 0, 27},
        {ECF_S1, 3, 3, 0, 1},  // 9 bits, rounded down
        {ECF_S4, 3, 1, 0, 1},
        {ECF_RGB32F, 2, 2, 0, 48},
        {ECF_L8, 0, 7, 0, 0},
        {ECF_UNKNOWN, 64, 64, 0, 0},
        // Volumes: whole blocks in depth too; DXT blocks are 4 deep, ATC and PVRTC 1.
        {ECF_A8R8G8B8, 2, 3, 4, 96},
        {ECF_DXT1, 4, 4, 1, 32},
        {ECF_DXT1, 4, 4, 5, 64},
        {ECF_ATC, 4, 4, 3, 24},
        {ECF_PVRTC4_RGBA, 4, 4, 1, 32},
        {ECF_PVRTC4_RGBA, 8, 8, 2, 64},
        {ECF_R8G8B8, 2, 2, 1, 12},
        {ECF_UNKNOWN, 4, 4, 4, 0},
        // Sizes beyond 32 bits are reported as the largest count, not wrapped.
        {ECF_A8R8G8B8, 65536, 65536, 0, 0xFFFFFFFF},
        {ECF_RGBA32F, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFF},
        {ECF_RGBA32F, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {ECF_L8, 65536, 65535, 0, 0xFFFF0000},
    };
    for (const SSizeCase& c : cases) {
        // The two overloads can differ for the same picture: ECF_DXT1 at 4x4 takes 8 bytes, but 32
        // as a volume of depth 1, because the depth is rounded up to 4. Depth 0 must therefore
        // select the overload without a depth instead of being passed on.
        const uint32_t bytes = c.depth == 0
                                   ? pf::computeSizeInBytes(c.format, c.width, c.height)
                                   : pf::computeSizeInBytes(c.format, c.width, c.height, c.depth);
        EXPECT_EQ(bytes, c.bytes) << "format " << c.format << " " << c.width << "x" << c.height
                                  << "x" << c.depth;
    }
}

struct SMipCase {
    E_COLOR_FORMAT format;
    uint32_t width, height, depth;  // depth 0: the two-dimensional form
    // Wider than the parameter it feeds, so that a failure message prints a number; a uint8_t
    // would be streamed as a character.
    unsigned level;
    // When set, only the height, and the depth of a volume, shrink with the level.
    bool keepWidth;
    uint32_t bytes;
};

TEST(PixelFormatSizes, MipmapSizeInBytes)
{
    // Each dimension is shifted right by the level and never drops below 1: 256x64 at level 7 is
    // 2x1, so 8 bytes, or 256x1 and 1024 bytes with the width kept. Levels of 32 and more need
    // care because shifting a 32-bit value that far is undefined in C++; they must give 1. Block
    // rounding and the minimum follow the shift, so ECF_DXT1 at 64x64, level 6, is 1x1 and still
    // takes a block of 8 bytes.
    const SMipCase cases[] = {
        {ECF_A8R8G8B8, 256, 64, 0, 7, false, 8},    // 2x1
        {ECF_A8R8G8B8, 256, 64, 0, 7, true, 1024},  // 256x1
        {ECF_A8R8G8B8, 256, 64, 0, 40, false, 4},   // 1x1
        {ECF_A8R8G8B8, 256, 64, 0, 31, false, 4},
        {ECF_A8R8G8B8, 0xFFFFFFFF, 2, 0, 31, false, 4},
        {ECF_A8R8G8B8, 0xFFFFFFFF, 2, 0, 32, true, 0xFFFFFFFF},
        {ECF_A8R8G8B8, 256, 64, 0, 0, false, 65536},
        {ECF_R5G6B5, 0, 0, 0, 0, false, 2},  // 0 is taken as 1
        {ECF_R5G6B5, 0, 8, 0, 1, true, 8},
        {ECF_DXT1, 64, 64, 0, 6, false, 8},
        {ECF_DXT5, 64, 32, 0, 3, false, 32},
        {ECF_PVRTC4_RGBA, 64, 64, 0, 3, false, 32},  // 8x8 is the minimum
        {ECF_PVRTC4_RGBA, 64, 64, 0, 1, false, 512},
        {ECF_PVRTC2_RGB, 256, 256, 0, 255, false, 32},
        {ECF_L8, 8, 8, 8, 2, false, 8},
        {ECF_L8, 8, 8, 8, 2, true, 32},
        {ECF_L8, 8, 8, 8, 200, false, 1},
        {ECF_DXT1, 16, 16, 16, 2, false, 32},
        {ECF_UNKNOWN, 8, 8, 0, 1, false, 0},
        {ECF_UNKNOWN, 8, 8, 8, 1, false, 0},
    };
    for (const SMipCase& c : cases) {
        // The levels listed reach at most 255, so the cast loses nothing.
        const auto level = static_cast<uint8_t>(c.level);
        const uint32_t bytes =
            c.depth == 0
                ? pf::computeMipmapSizeInBytes(c.format, c.width, c.height, level, c.keepWidth)
                : pf::computeMipmapSizeInBytes(c.format, c.width, c.height, c.depth, level,
                                               c.keepWidth);
        EXPECT_EQ(bytes, c.bytes) << "format " << c.format << " " << c.width << "x" << c.height
                                  << "x" << c.depth << " level " << c.level
                                  << (c.keepWidth ? " keeping the width" : "");
    }
}

}  // namespace
