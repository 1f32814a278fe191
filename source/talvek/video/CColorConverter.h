// Conversions of rows and spans of pixels between formats, for the image loaders and writers,
// the software image and the texture manager. All members are static; the class holds no state,
// so any thread may call it on buffers it owns.
//
// Pointers may have any alignment: 16- and 32-bit pixels are native (little-endian) words read
// and written byte-wise. The caller sizes the buffers: nothing here knows their lengths.
//
// Line converters read `height` rows of `width` pixels one after the other, skipping `linePadding`
// after each input row (in bytes or in 4-byte units, as each member says), and write the rows
// packed. With `flip` set the output rows go bottom up (the first input row becomes the last
// output row). A null input, output or palette, or a width or height of 0 or less, does nothing.
//
// Span converters convert `count` consecutive pixels; a count of 0 or less or a null pointer does
// nothing. Expansions to 8 bits shift the value to the top of the byte; where a member says
// "replicated" its top bits also fill the freed low bits (5-bit v becomes v × 8 + v / 4).
// Reductions keep the top bits of each channel.
#pragma once

#include <cstdint>

#include "talvek/video/E_COLOR_FORMAT.h"

namespace talvek {
namespace video {

class CColorConverter {
public:
    CColorConverter() = delete;

    // --- Line converters ---

    // 1 bit per pixel, most significant bit first, each row starting on a new byte, to
    // ECF_A1R5G5B5: a set bit gives 0xFFFF, a clear one 0x8000. Padding in bytes.
    static void convert1BitTo16Bit(const void* in, void* out, int width, int height,
                                   int linePadding, bool flip);
    // 4 bits per pixel, high nibble first, each row starting on a new byte, through a palette of
    // 16 ECF_A8R8G8B8 words to ECF_A1R5G5B5 (top five bits of red, green, blue; alpha bit set).
    // Padding in bytes.
    static void convert4BitTo16Bit(const void* in, void* out, int width, int height,
                                   int linePadding, bool flip, const uint32_t* palette);
    // One index byte per pixel, through a palette of 256 words, as convert4BitTo16Bit.
    static void convert8BitTo16Bit(const void* in, void* out, int width, int height,
                                   int linePadding, bool flip, const uint32_t* palette);
    // Row copies of 16-bit pixels. Padding in bytes, rounded down to an even count.
    static void convert16BitTo16Bit(const void* in, void* out, int width, int height,
                                    int linePadding, bool flip);
    // Row copies of 3-byte pixels; with `swap` the first and third byte of each are exchanged.
    // Padding in bytes.
    static void convert24BitTo24Bit(const void* in, void* out, int width, int height,
                                    int linePadding, bool flip, bool swap);
    // Row copies of 32-bit pixels. Padding in 4-byte units.
    static void convert32BitTo32Bit(const void* in, void* out, int width, int height,
                                    int linePadding, bool flip);
    // 3-byte pixels to 4 bytes: the three bytes in order (first and third exchanged with `swap`)
    // followed by alpha 255. Padding in bytes.
    static void convert_R8G8B8toR8G8B8A8(const void* in, void* out, int width, int height,
                                         int linePadding, bool flip, bool swap);
    // ECF_A8R8G8B8 to ECF_R8G8B8A8 and back (the same exchange of red and blue). Padding in
    // 4-byte units.
    static void convert_A8R8G8B8toR8G8B8A8(const void* in, void* out, int width, int height,
                                           int linePadding, bool flip);
    static void convert_R8G8B8A8toA8R8G8B8(const void* in, void* out, int width, int height,
                                           int linePadding, bool flip);

    // Resamples an ECF_A1R5G5B5 image of currentWidth × currentHeight to newWidth × newHeight
    // 32-bit words by nearest sampling: blue, green and red are the 5-bit values shifted left by
    // 3, alpha is 0x80 when the source alpha bit is set and 0 otherwise. The source column is
    // x × (currentWidth / newWidth) and the source row the running float sum of
    // currentHeight / newHeight, truncated; a position that rounding puts past the source's last
    // row or column reads that last one. Nothing happens for a new or current size of 0 or less.
    static void convert16bitToA8R8G8B8andResize(const void* in, void* out, int newWidth,
                                                int newHeight, int currentWidth, int currentHeight);

    // --- Span converters ---

    static void convert_A1R5G5B5toR8G8B8(const void* in, int count, void* out);
    static void convert_A1R5G5B5toB8G8R8(const void* in, int count, void* out);
    // Channels replicated; alpha 0xFF when bit 15 is set, else 0.
    static void convert_A1R5G5B5toA8R8G8B8(const void* in, int count, void* out);
    static void convert_A1R5G5B5toA1R5G5B5(const void* in, int count, void* out);
    // Blue kept, red and green moved up one bit (green's low bit 0), alpha dropped.
    static void convert_A1R5G5B5toR5G6B5(const void* in, int count, void* out);

    static void convert_A8R8G8B8toR8G8B8(const void* in, int count, void* out);
    static void convert_A8R8G8B8toB8G8R8(const void* in, int count, void* out);
    static void convert_A8R8G8B8toA8R8G8B8(const void* in, int count, void* out);
    // Alpha bit = top bit of alpha.
    static void convert_A8R8G8B8toA1R5G5B5(const void* in, int count, void* out);
    static void convert_A8R8G8B8toR8G8B8A8(const void* in, int count, void* out);
    static void convert_A8R8G8B8toR5G6B5(const void* in, int count, void* out);
    // One byte: red's top 3 bits in bits 5-7, green's in bits 2-4, blue's top 2 in bits 0-1.
    static void convert_A8R8G8B8toR3G3B2(const void* in, int count, void* out);

    static void convert_R8G8B8toR8G8B8(const void* in, int count, void* out);
    // Alpha 0xFF.
    static void convert_R8G8B8toA8R8G8B8(const void* in, int count, void* out);
    // Alpha bit set.
    static void convert_R8G8B8toA1R5G5B5(const void* in, int count, void* out);
    static void convert_R8G8B8toR5G6B5(const void* in, int count, void* out);

    static void convert_R5G6B5toR5G6B5(const void* in, int count, void* out);
    // Red and blue shifted left by 3, green by 2 (not replicated).
    static void convert_R5G6B5toR8G8B8(const void* in, int count, void* out);
    static void convert_R5G6B5toB8G8R8(const void* in, int count, void* out);
    // The same channel values, alpha 0xFF.
    static void convert_R5G6B5toA8R8G8B8(const void* in, int count, void* out);
    // Red and blue kept, green's top 5 bits; alpha bit set.
    static void convert_R5G6B5toA1R5G5B5(const void* in, int count, void* out);

    // Alpha bit = top bit of alpha.
    static void convert_R8G8B8A8toA1R5G5B5(const void* in, int count, void* out);
    static void convert_R8G8B8A8toR5G6B5(const void* in, int count, void* out);
    static void convert_R8G8B8A8toA8R8G8B8(const void* in, int count, void* out);
    // Alpha dropped.
    static void convert_R8G8B8A8toR8G8B8(const void* in, int count, void* out);
    static void convert_R8G8B8A8toR8G8B8A8(const void* in, int count, void* out);

    // Runs the span converter for the pair. Every pair of ECF_R5G6B5, ECF_A1R5G5B5, ECF_R8G8B8,
    // ECF_A8R8G8B8 and ECF_R8G8B8A8 has one except ECF_R5G6B5, ECF_A1R5G5B5 and ECF_R8G8B8 to
    // ECF_R8G8B8A8; for those and every other pair nothing happens.
    static void convert_viaFormat(const void* in, E_COLOR_FORMAT inFormat, int count, void* out,
                                  E_COLOR_FORMAT outFormat);
};

}  // namespace video
}  // namespace talvek
