// The engine's pixel formats. Every image, texture, loader, writer and driver describes pixels by
// one of these values; pixel_format.h holds the table that describes each one.
//
// A "word" below is a native little-endian 16- or 32-bit value; bit ranges are within the word.
#pragma once

namespace talvek {
namespace video {

enum E_COLOR_FORMAT : int {
    ECF_L8 = 0,            // one luminance byte
    ECF_L16 = 1,           // one 16-bit luminance word
    ECF_A8 = 2,            // one alpha byte
    ECF_L8A8 = 3,          // 16-bit word: luminance 8-15, alpha 0-7
    ECF_R5G6B5 = 4,        // 16-bit word: red 11-15, green 5-10, blue 0-4
    ECF_A4R4G4B4 = 5,      // 16-bit word: alpha 12-15, red 8-11, green 4-7, blue 0-3
    ECF_R4G4B4A4 = 6,      // 16-bit word: red 12-15, green 8-11, blue 4-7, alpha 0-3
    ECF_A1R5G5B5 = 7,      // 16-bit word: alpha 15, red 10-14, green 5-9, blue 0-4
    ECF_R5G5B5A1 = 8,      // 16-bit word: red 11-15, green 6-10, blue 1-5, alpha 0
    ECF_R8G8B8 = 9,        // bytes red, green, blue
    ECF_A8R8G8B8 = 10,     // 32-bit word: alpha 24-31, red 16-23, green 8-15, blue 0-7
    ECF_R8G8B8A8 = 11,     // bytes red, green, blue, alpha (the layout of SColor)
    ECF_A2B10G10R10 = 12,  // 32-bit word: red 0-9, green 10-19, blue 20-29, alpha 30-31
    // Block-compressed formats, stored as their standard block streams.
    ECF_DXT1 = 13,   // S3TC DXT1 without alpha
    ECF_DXT1A = 14,  // DXT1 with 1-bit alpha
    ECF_DXT3 = 15,
    ECF_DXT5 = 16,
    ECF_ATC = 17,   // ATC RGB
    ECF_ATCA = 18,  // ATC with explicit alpha
    ECF_ATCI = 19,  // ATC with interpolated alpha
    ECF_PVRTC2_RGB = 20,
    ECF_PVRTC2_RGBA = 21,
    ECF_PVRTC4_RGB = 22,
    ECF_PVRTC4_RGBA = 23,
    // Floating-point formats, components in the order red, green, blue (, alpha).
    ECF_RGB16F = 24,
    ECF_RGBA16F = 25,
    ECF_RGB32F = 26,
    ECF_RGBA32F = 27,
    // Depth and stencil formats.
    ECF_D16 = 28,
    ECF_D24 = 29,
    ECF_D32 = 30,
    ECF_D24S8 = 31,  // 32-bit word: depth 8-31, stencil 0-7
    ECF_S1 = 32,
    ECF_S4 = 33,
    ECF_S8 = 34,
    // No format (a GL format a driver cannot map); its table row is all zero.
    ECF_UNKNOWN = 35,
    ECF_COUNT = 36
};

// Indexes the four channel masks of a pixel format row.
enum E_COLOR_COMPONENT : int { ECC_RED = 0, ECC_GREEN = 1, ECC_BLUE = 2, ECC_ALPHA = 3 };

}  // namespace video
}  // namespace talvek
