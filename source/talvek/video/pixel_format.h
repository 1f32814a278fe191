// The table that describes every pixel format, and the pitches and sizes computed from it.
//
// PFDTable has one row per E_COLOR_FORMAT value (ECF_UNKNOWN included, all zero); every query is
// one read of the format's row. The masks and shifts are descriptive only (they name the first
// channel of the format's name in the most significant bits); pixel code reads and writes the
// layouts documented in E_COLOR_FORMAT.h. A value outside 0..35 (say, a format number read from a
// damaged file) is answered from the ECF_UNKNOWN row rather than read past the table.
//
// Sizes are unsigned 32-bit byte counts. A size that would not fit in 32 bits is reported as
// 0xFFFFFFFF rather than wrapped, so that no caller sizes a buffer smaller than its data.
#pragma once

#include <cstdint>

#include "talvek/video/E_COLOR_FORMAT.h"

namespace talvek {
namespace video {
namespace pixel_format {

enum E_PIXEL_FORMAT_FLAG : uint32_t {
    EPFF_ALPHA = 1,
    EPFF_FLOATING = 2,
    EPFF_LUMINANCE = 4,
    EPFF_COMPRESSED = 8,
    EPFF_DEPTH = 0x10,
    EPFF_STENCIL = 0x20
};

// What one component (or, for packed formats, one pixel word) is stored in.
enum E_PIXEL_COMPONENT_TYPE : uint32_t {
    EPCT_UNSIGNED_BYTE = 0,
    EPCT_UNSIGNED_SHORT = 1,
    EPCT_UNSIGNED_INT = 2,
    EPCT_HALF_FLOAT = 3,
    EPCT_FLOAT = 4,
    EPCT_FEWER_THAN_8_BITS = 255
};

// One row of PFDTable.
struct SPixelFormatDesc {
    uint32_t flags;          // E_PIXEL_FORMAT_FLAG bits
    uint32_t masks[4];       // indexed by E_COLOR_COMPONENT
    uint32_t componentType;  // E_PIXEL_COMPONENT_TYPE
    uint8_t bytesPerPixel;
    uint8_t bitsPerPixel;
    uint8_t componentCount;
    uint8_t bits[4];             // indexed by E_COLOR_COMPONENT
    uint8_t shifts[4];           // indexed by E_COLOR_COMPONENT
    uint8_t blockSize[3];        // width, height, depth in pixels (1 when not compressed)
    uint8_t minimumSizeInBytes;  // of any image or mip level; 0 = none
    uint8_t reserved;            // always 0
};

static_assert(sizeof(SPixelFormatDesc) == 40, "the row fields are packed in this order");

extern const SPixelFormatDesc PFDTable[ECF_COUNT];

bool isCompressed(E_COLOR_FORMAT format);
bool isFloating(E_COLOR_FORMAT format);
bool isLuminance(E_COLOR_FORMAT format);
bool hasAlpha(E_COLOR_FORMAT format);
uint32_t getFlags(E_COLOR_FORMAT format);
E_PIXEL_COMPONENT_TYPE getComponentType(E_COLOR_FORMAT format);
uint32_t getBytesPerPixel(E_COLOR_FORMAT format);
uint32_t getBitsPerPixel(E_COLOR_FORMAT format);
uint32_t getMask(E_COLOR_FORMAT format, E_COLOR_COMPONENT component);
// The block width, height and depth of the format's row (three bytes).
const uint8_t* getPixelSizeAlignments(E_COLOR_FORMAT format);

// The bytes of one row of pixels: for DXT1/DXT1A ((width + 3) / 4) × 8, for DXT3/DXT5
// ((width + 3) / 4) × 16 (one row of 4×4 blocks), else width × bits per pixel / 8 rounded down.
uint32_t computePitch(E_COLOR_FORMAT format, uint32_t width);

// bits per pixel × whole blocks × block pixels / 8, and at least the format's minimum.
uint32_t computeSizeInBytes(E_COLOR_FORMAT format, uint32_t width, uint32_t height);
// The same with whole blocks in depth as a further factor.
uint32_t computeSizeInBytes(E_COLOR_FORMAT format, uint32_t width, uint32_t height, uint32_t depth);

// The size of mip level `level`: each dimension shifted right by the level (the width only when
// keepWidth is false), a shift of 32 or more giving 0, and 0 taken as 1.
uint32_t computeMipmapSizeInBytes(E_COLOR_FORMAT format, uint32_t width, uint32_t height,
                                  uint8_t level, bool keepWidth);
uint32_t computeMipmapSizeInBytes(E_COLOR_FORMAT format, uint32_t width, uint32_t height,
                                  uint32_t depth, uint8_t level, bool keepWidth);

}  // namespace pixel_format
}  // namespace video
}  // namespace talvek
