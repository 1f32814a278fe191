/*
 * Converts pixels through two small engines: convertLines walks an image row by row and takes care
 * of input padding and flipping, while convertSpan walks consecutive pixels and hands each one to
 * a small function. The line converters check their arguments with linesValid first, because
 * convertLines checks nothing itself, and some of them run a span conversion on each row. The
 * resizing method stands apart and does its own walk over both images. convert_viaFormat looks up
 * a span converter in a table by its pair of formats. Nothing here returns a result, so rejected
 * arguments leave the output untouched without any sign to the caller.
 */
#include "talvek/video/CColorConverter.h"

#include <cstddef>
#include <cstring>

namespace talvek {
namespace video {

namespace {

// Pixel words are read and written byte-wise: loaders hand in rows at any offset of a file image.
uint32_t read16(const uint8_t* p)
{
    // memcpy instead of a pointer cast, because dereferencing a misaligned uint16_t pointer is
    // undefined behaviour.
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Keeps only the low 16 bits of the value, so the packing must already have put each channel in
// its place.
void write16(uint8_t* p, uint32_t v)
{
    const uint16_t word = static_cast<uint16_t>(v);
    std::memcpy(p, &word, sizeof word);
}

void write32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// 5-bit value to 8 bits with its top bits repeated in the low bits.
uint32_t replicate5(uint32_t v)
{
    // 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132, so full intensity reaches 255, where
    // a plain shift would stop at 248.
    return (v << 3) | (v >> 2);
}

// Channels must be 0 to 255 and alphaBit 0 or 1. Nothing is masked, so a larger value would spill
// into the neighbouring field. Red 255, green 128, blue 8 with alpha bit 1 give 0x8000 | 0x7C00 |
// 0x0200 | 0x0001 = 0xFE01.
uint32_t packA1R5G5B5(uint32_t r, uint32_t g, uint32_t b, uint32_t alphaBit)
{
    return alphaBit << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
}

// Green keeps six bits, hence its shift by 2 rather than 3. Red 255, green 128, blue 8 give 0xF800
// | 0x0400 | 0x0001 = 0xFC01.
uint32_t packR5G6B5(uint32_t r, uint32_t g, uint32_t b)
{
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
}

// Written as a little-endian word, the result lies in memory as blue, green, red, alpha. The
// unsigned type keeps the shift by 24 well defined for alpha values of 128 and more.
uint32_t packA8R8G8B8(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// The alpha byte of the palette entry is ignored and the result is opaque: 0x00FF8008 gives
// 0xFE01.
uint32_t paletteToA1R5G5B5(uint32_t argb)
{
    return packA1R5G5B5(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, 1);
}

// Runs `convertPixel(const uint8_t* source, uint8_t* target)` over `count` pixels.
template <std::size_t InBytes, std::size_t OutBytes, typename ConvertPixel>
void convertSpan(const void* in, int count, void* out, ConvertPixel convertPixel)
{
    // Checked here so that the span converters built on this function need no checks of their own.
    if (in == nullptr || out == nullptr || count <= 0) {
        return;
    }
    const uint8_t* source = static_cast<const uint8_t*>(in);
    uint8_t* target = static_cast<uint8_t*>(out);
    // Pixels go front to back, one at a time. Input and output may therefore start at the same
    // address only if the output pixel is no larger than the input pixel and the function reads
    // what it needs before overwriting it. When 3 bytes grow to 4, the first output pixel would
    // already destroy the first byte of the second input pixel.
    for (int i = 0; i < count; ++i) {
        convertPixel(source, target);
        source += InBytes;
        target += OutBytes;
    }
}

void copySpan(const void* in, int count, void* out, std::size_t pixelBytes)
{
    if (in == nullptr || out == nullptr || count <= 0) {
        return;
    }
    // memmove allows the two spans to overlap. The count is widened before the multiplication so
    // that the product is formed in size_t, not int.
    std::memmove(out, in, static_cast<std::size_t>(count) * pixelBytes);
}

// Walks `height` rows: `convertRow(const uint8_t* sourceRow, uint8_t* targetRow)` converts one.
// Input rows are `inRowBytes` apart plus `inPadding` bytes; output rows are packed,
// `outRowBytes` apart, bottom up when flipped.
template <typename ConvertRow>
void convertLines(const void* in, void* out, int height, std::size_t inRowBytes,
                  std::ptrdiff_t inPadding, std::size_t outRowBytes, bool flip,
                  ConvertRow convertRow)
{
    // Pointers and height must have been checked by the caller.
    const uint8_t* source = static_cast<const uint8_t*>(in);
    uint8_t* target = static_cast<uint8_t*>(out);
    // Row starts are computed, not stepped, so that no pointer is formed past the last row.
    const std::ptrdiff_t inStride = static_cast<std::ptrdiff_t>(inRowBytes) + inPadding;
    for (int y = 0; y < height; ++y) {
        // With a height of 3 and flip set, input rows 0, 1, 2 go to output rows 2, 1, 0. Flipping
        // within one buffer would not work, since the first row written lands on the last input
        // row before that has been read.
        const std::size_t outRow = static_cast<std::size_t>(flip ? height - 1 - y : y);
        convertRow(source + y * inStride, target + outRow * outRowBytes);
    }
}

bool linesValid(const void* in, const void* out, int width, int height)
{
    return in != nullptr && out != nullptr && width > 0 && height > 0;
}

// Shared by the 4-bit and 8-bit palette converters. Indices are not compared with a palette size,
// so the palette must hold 16 entries for 4 bits and 256 for 8 bits.
void convertIndexedTo16Bit(const void* in, void* out, int width, int height, int linePadding,
                           bool flip, const uint32_t* palette, unsigned bitsPerIndex)
{
    if (!linesValid(in, out, width, height) || palette == nullptr) {
        return;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    // Rounds up to whole bytes, as each row starts on a new one: 5 pixels of 4 bits are 20 bits
    // and take (20 + 7) / 8 = 3 bytes.
    const std::size_t rowBytes = (w * bitsPerIndex + 7) / 8;
    convertLines(in, out, height, rowBytes, linePadding, w * 2, flip,
                 [w, palette, bitsPerIndex](const uint8_t* source, uint8_t* target) {
                     for (std::size_t x = 0; x < w; ++x) {
                         uint32_t index;
                         if (bitsPerIndex == 4) {
                             // Even columns take the high nibble and odd ones the low: a byte 0xA3
                             // holds index 10 for x = 0 and index 3 for x = 1.
                             index = (x & 1) == 0 ? source[x / 2] >> 4 : source[x / 2] & 0x0F;
                         } else {
                             // Any bitsPerIndex other than 4 ends up here and reads one whole byte
                             // per pixel.
                             index = source[x];
                         }
                         write16(target + 2 * x, paletteToA1R5G5B5(palette[index]));
                     }
                 });
}

}  // namespace

// --- Line converters ---

void CColorConverter::convert1BitTo16Bit(const void* in, void* out, int width, int height,
                                         int linePadding, bool flip)
{
    if (!linesValid(in, out, width, height)) {
        return;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    // The row size is rounded up to whole bytes, so a row 10 pixels wide takes 2 bytes and the 6
    // spare bits of the second are never read.
    convertLines(in, out, height, (w + 7) / 8, linePadding, w * 2, flip,
                 [w](const uint8_t* source, uint8_t* target) {
                     for (std::size_t x = 0; x < w; ++x) {
                         // Pixel 10 is in byte 10 / 8 = 1 and is moved down by 7 - 2 = 5 bits
                         // before being masked.
                         const bool set = (source[x / 8] >> (7 - x % 8) & 1) != 0;
                         // Both values have bit 15 set, so clear pixels come out as opaque black,
                         // not transparent.
                         write16(target + 2 * x, set ? 0xFFFF : 0x8000);
                     }
                 });
}

void CColorConverter::convert4BitTo16Bit(const void* in, void* out, int width, int height,
                                         int linePadding, bool flip, const uint32_t* palette)
{
    convertIndexedTo16Bit(in, out, width, height, linePadding, flip, palette, 4);
}

void CColorConverter::convert8BitTo16Bit(const void* in, void* out, int width, int height,
                                         int linePadding, bool flip, const uint32_t* palette)
{
    convertIndexedTo16Bit(in, out, width, height, linePadding, flip, palette, 8);
}

void CColorConverter::convert16BitTo16Bit(const void* in, void* out, int width, int height,
                                          int linePadding, bool flip)
{
    if (!linesValid(in, out, width, height)) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 2;
    // The integer division drops an odd padding byte, so a padding of 5 counts as 4 and the row
    // stride remains a whole number of 2-byte pixels.
    convertLines(in, out, height, rowBytes, linePadding / 2 * 2, rowBytes, flip,
                 [rowBytes](const uint8_t* source, uint8_t* target) {
                     std::memmove(target, source, rowBytes);
                 });
}

void CColorConverter::convert24BitTo24Bit(const void* in, void* out, int width, int height,
                                          int linePadding, bool flip, bool swap)
{
    if (!linesValid(in, out, width, height)) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    convertLines(in, out, height, rowBytes, linePadding, rowBytes, flip,
                 [width, swap](const uint8_t* source, uint8_t* target) {
                     convertSpan<3, 3>(source, width, target, [swap](const uint8_t* s, uint8_t* t) {
                         // Both outer bytes are read before anything is written, so the exchange
                         // also works when source and target are the same pixel. Bytes 1, 2, 3
                         // become 3, 2, 1 with swap set.
                         const uint8_t first = s[0];
                         const uint8_t third = s[2];
                         t[0] = swap ? third : first;
                         t[1] = s[1];
                         t[2] = swap ? first : third;
                     });
                 });
}

void CColorConverter::convert32BitTo32Bit(const void* in, void* out, int width, int height,
                                          int linePadding, bool flip)
{
    if (!linesValid(in, out, width, height)) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // The padding counts 4-byte units here, so 2 means 8 bytes. It is widened before the
    // multiplication to do the product in ptrdiff_t.
    convertLines(in, out, height, rowBytes, static_cast<std::ptrdiff_t>(linePadding) * 4, rowBytes,
                 flip, [rowBytes](const uint8_t* source, uint8_t* target) {
                     std::memmove(target, source, rowBytes);
                 });
}

void CColorConverter::convert_R8G8B8toR8G8B8A8(const void* in, void* out, int width, int height,
                                               int linePadding, bool flip, bool swap)
{
    if (!linesValid(in, out, width, height)) {
        return;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    convertLines(in, out, height, w * 3, linePadding, w * 4, flip,
                 [width, swap](const uint8_t* source, uint8_t* target) {
                     // Output pixels are larger than input pixels, so a row cannot be converted in
                     // place.
                     convertSpan<3, 4>(source, width, target, [swap](const uint8_t* s, uint8_t* t) {
                         t[0] = swap ? s[2] : s[0];
                         t[1] = s[1];
                         t[2] = swap ? s[0] : s[2];
                         t[3] = 0xFF;
                     });
                 });
}

void CColorConverter::convert_A8R8G8B8toR8G8B8A8(const void* in, void* out, int width, int height,
                                                 int linePadding, bool flip)
{
    if (!linesValid(in, out, width, height)) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    convertLines(in, out, height, rowBytes, static_cast<std::ptrdiff_t>(linePadding) * 4, rowBytes,
                 flip, [width](const uint8_t* source, uint8_t* target) {
                     // Three arguments select the span overload, so this is not a recursive call.
                     convert_A8R8G8B8toR8G8B8A8(source, width, target);
                 });
}

void CColorConverter::convert_R8G8B8A8toA8R8G8B8(const void* in, void* out, int width, int height,
                                                 int linePadding, bool flip)
{
    // Exchanging red and blue is its own inverse.
    convert_A8R8G8B8toR8G8B8A8(in, out, width, height, linePadding, flip);
}

// Fills the output column by column and copies the nearest source pixel without blending. Input
// and output rows are both taken as packed, with neither padding nor flipping.
void CColorConverter::convert16bitToA8R8G8B8andResize(const void* in, void* out, int newWidth,
                                                      int newHeight, int currentWidth,
                                                      int currentHeight)
{
    if (in == nullptr || out == nullptr || newWidth <= 0 || newHeight <= 0 || currentWidth <= 0 ||
        currentHeight <= 0) {
        return;
    }
    const uint8_t* source = static_cast<const uint8_t*>(in);
    uint8_t* target = static_cast<uint8_t*>(out);
    // Source pixels per output pixel. Going from 4 columns to 2 gives a step of 2 and reads
    // columns 0 and 2; going from 2 to 4 gives 0.5 and reads 0, 0, 1, 1.
    const float xStep = static_cast<float>(currentWidth) / static_cast<float>(newWidth);
    const float yStep = static_cast<float>(currentHeight) / static_cast<float>(newHeight);
    const std::size_t w = static_cast<std::size_t>(newWidth);
    for (int x = 0; x < newWidth; ++x) {
        // Float steps summed over many rows (or a step product over many columns) can round up
        // to the source's own size; the last row and column stand in for that.
        int sourceX = static_cast<int>(static_cast<float>(x) * xStep);
        if (sourceX >= currentWidth) {
            sourceX = currentWidth - 1;
        }
        // Restarted for each column, so that all columns go through the same sequence of rounded
        // sums and pick the same source rows.
        float sy = 0.0f;
        for (int y = 0; y < newHeight; ++y) {
            int sourceY = static_cast<int>(sy);
            if (sourceY >= currentHeight) {
                sourceY = currentHeight - 1;
            }
            // Position in pixels, computed in size_t so that large images do not overflow int; it
            // is doubled below to get a byte offset.
            const std::size_t index =
                static_cast<std::size_t>(sourceY) * static_cast<std::size_t>(currentWidth) +
                static_cast<std::size_t>(sourceX);
            const uint32_t c = read16(source + 2 * index);
            // The channels are shifted but not replicated, and alpha is only its top bit, so
            // 0xFFFF becomes 0x80F8F8F8. The span converter convert_A1R5G5B5toA8R8G8B8 turns the
            // same pixel into 0xFFFFFFFF, so the two are not interchangeable.
            const uint32_t word = ((c & 0x8000) != 0 ? 0x80000000u : 0u) |
                                  ((c >> 10 & 0x1F) << 3) << 16 | ((c >> 5 & 0x1F) << 3) << 8 |
                                  (c & 0x1F) << 3;
            write32(target + 4 * (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)),
                    word);
            sy += yStep;
        }
    }
}

// --- Span converters ---

void CColorConverter::convert_A1R5G5B5toR8G8B8(const void* in, int count, void* out)
{
    convertSpan<2, 3>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        const uint32_t c = read16(s);
        // Red goes to the first byte and the alpha bit is lost. A full channel of 31 gives 248,
        // not 255.
        t[0] = static_cast<uint8_t>((c >> 10 & 0x1F) << 3);
        t[1] = static_cast<uint8_t>((c >> 5 & 0x1F) << 3);
        t[2] = static_cast<uint8_t>((c & 0x1F) << 3);
    });
}

void CColorConverter::convert_A1R5G5B5toB8G8R8(const void* in, int count, void* out)
{
    convertSpan<2, 3>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        const uint32_t c = read16(s);
        // The same values as convert_A1R5G5B5toR8G8B8, but with blue in the first byte.
        t[0] = static_cast<uint8_t>((c & 0x1F) << 3);
        t[1] = static_cast<uint8_t>((c >> 5 & 0x1F) << 3);
        t[2] = static_cast<uint8_t>((c >> 10 & 0x1F) << 3);
    });
}

void CColorConverter::convert_A1R5G5B5toA8R8G8B8(const void* in, int count, void* out)
{
    convertSpan<2, 4>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        const uint32_t c = read16(s);
        // The single alpha bit is widened to the whole byte: 0xFC00 becomes 0xFFFF0000 and 0x7C00
        // becomes 0x00FF0000.
        write32(t, packA8R8G8B8(replicate5(c >> 10 & 0x1F), replicate5(c >> 5 & 0x1F),
                                replicate5(c & 0x1F), (c & 0x8000) != 0 ? 0xFF : 0));
    });
}

void CColorConverter::convert_A1R5G5B5toA1R5G5B5(const void* in, int count, void* out)
{
    copySpan(in, count, out, 2);
}

void CColorConverter::convert_A1R5G5B5toR5G6B5(const void* in, int count, void* out)
{
    convertSpan<2, 2>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        const uint32_t c = read16(s);
        // The mask removes the alpha bit and lifts out red and green together. The shift by one
        // then puts red in bits 11 to 15 and green in bits 6 to 10, leaving bit 5 clear, while
        // blue stays where it is. White 0x7FFF becomes 0xFFC0 | 0x1F = 0xFFDF.
        write16(t, (c & 0x7FE0) << 1 | (c & 0x1F));
    });
}

void CColorConverter::convert_A8R8G8B8toR8G8B8(const void* in, int count, void* out)
{
    convertSpan<4, 3>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        // In memory an ECF_A8R8G8B8 pixel is blue, green, red, alpha.
        const uint8_t blue = s[0];
        const uint8_t green = s[1];
        const uint8_t red = s[2];
        // All three channels were read first because, with one buffer for input and output,
        // writing red would already overwrite the blue of the first pixel.
        t[0] = red;
        t[1] = green;
        t[2] = blue;
    });
}

void CColorConverter::convert_A8R8G8B8toB8G8R8(const void* in, int count, void* out)
{
    convertSpan<4, 3>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        // The source bytes already start with blue, so dropping the fourth byte is enough.
        t[0] = s[0];
        t[1] = s[1];
        t[2] = s[2];
    });
}

void CColorConverter::convert_A8R8G8B8toA8R8G8B8(const void* in, int count, void* out)
{
    copySpan(in, count, out, 4);
}

void CColorConverter::convert_A8R8G8B8toA1R5G5B5(const void* in, int count, void* out)
{
    convertSpan<4, 2>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        // Red is byte 2 and blue byte 0 in memory. The alpha threshold is 128: 127 >> 7 is 0 and
        // 128 >> 7 is 1.
        write16(t, packA1R5G5B5(s[2], s[1], s[0], s[3] >> 7));
    });
}

void CColorConverter::convert_A8R8G8B8toR8G8B8A8(const void* in, int count, void* out)
{
    convertSpan<4, 4>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        // Saved because t[0] overwrites s[0] when converting in place. Green and alpha keep their
        // positions, which is why this exchange also serves the opposite direction.
        const uint8_t first = s[0];
        t[0] = s[2];
        t[1] = s[1];
        t[2] = first;
        t[3] = s[3];
    });
}

void CColorConverter::convert_A8R8G8B8toR5G6B5(const void* in, int count, void* out)
{
    convertSpan<4, 2>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        write16(t, packR5G6B5(s[2], s[1], s[0]));
    });
}

void CColorConverter::convert_A8R8G8B8toR3G3B2(const void* in, int count, void* out)
{
    convertSpan<4, 1>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        // Red 255, green 128 and blue 64 give 0xE0 | 0x10 | 0x01 = 0xF1.
        t[0] = static_cast<uint8_t>((s[2] & 0xE0) | (s[1] & 0xE0) >> 3 | s[0] >> 6);
    });
}

void CColorConverter::convert_R8G8B8toR8G8B8(const void* in, int count, void* out)
{
    copySpan(in, count, out, 3);
}

void CColorConverter::convert_R8G8B8toA8R8G8B8(const void* in, int count, void* out)
{
    convertSpan<3, 4>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        // The first byte is taken as red, so bytes 1, 2, 3 form the word 0xFF010203, which is
        // stored as 3, 2, 1, 255. The channel order in memory is thus reversed.
        write32(t, packA8R8G8B8(s[0], s[1], s[2], 0xFF));
    });
}

void CColorConverter::convert_R8G8B8toA1R5G5B5(const void* in, int count, void* out)
{
    convertSpan<3, 2>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        // The source has no alpha, so the constant 1 marks each pixel opaque.
        write16(t, packA1R5G5B5(s[0], s[1], s[2], 1));
    });
}

void CColorConverter::convert_R8G8B8toR5G6B5(const void* in, int count, void* out)
{
    convertSpan<3, 2>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        write16(t, packR5G6B5(s[0], s[1], s[2]));
    });
}

void CColorConverter::convert_R5G6B5toR5G6B5(const void* in, int count, void* out)
{
    copySpan(in, count, out, 2);
}

void CColorConverter::convert_R5G6B5toR8G8B8(const void* in, int count, void* out)
{
    convertSpan<2, 3>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        const uint32_t c = read16(s);
        // Red needs no mask because read16 returns at most 16 bits, which leaves 5 after the
        // shift. White 0xFFFF comes out as 248, 252, 248.
        t[0] = static_cast<uint8_t>((c >> 11) << 3);
        t[1] = static_cast<uint8_t>((c >> 5 & 0x3F) << 2);
        t[2] = static_cast<uint8_t>((c & 0x1F) << 3);
    });
}

void CColorConverter::convert_R5G6B5toB8G8R8(const void* in, int count, void* out)
{
    convertSpan<2, 3>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        const uint32_t c = read16(s);
        t[0] = static_cast<uint8_t>((c & 0x1F) << 3);
        t[1] = static_cast<uint8_t>((c >> 5 & 0x3F) << 2);
        t[2] = static_cast<uint8_t>((c >> 11) << 3);
    });
}

void CColorConverter::convert_R5G6B5toA8R8G8B8(const void* in, int count, void* out)
{
    convertSpan<2, 4>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        const uint32_t c = read16(s);
        // White becomes 0xFFF8FCF8, slightly below full intensity, unlike the replicated result of
        // convert_A1R5G5B5toA8R8G8B8.
        write32(t, packA8R8G8B8((c >> 11) << 3, (c >> 5 & 0x3F) << 2, (c & 0x1F) << 3, 0xFF));
    });
}

void CColorConverter::convert_R5G6B5toA1R5G5B5(const void* in, int count, void* out)
{
    convertSpan<2, 2>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        const uint32_t c = read16(s);
        // The mask 0xFFC0 clears green's lowest bit before the shift, which would otherwise move
        // it into the top bit of blue. A pixel of 0x0020, green 1 and nothing else, therefore
        // becomes plain opaque black, 0x8000.
        write16(t, 0x8000 | (c & 0xFFC0) >> 1 | (c & 0x1F));
    });
}

void CColorConverter::convert_R8G8B8A8toA1R5G5B5(const void* in, int count, void* out)
{
    convertSpan<4, 2>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        // Here red is byte 0 and blue byte 2, the reverse of the ECF_A8R8G8B8 converters; alpha is
        // again cut at 128.
        write16(t, packA1R5G5B5(s[0], s[1], s[2], s[3] >> 7));
    });
}

void CColorConverter::convert_R8G8B8A8toR5G6B5(const void* in, int count, void* out)
{
    convertSpan<4, 2>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        write16(t, packR5G6B5(s[0], s[1], s[2]));
    });
}

void CColorConverter::convert_R8G8B8A8toA8R8G8B8(const void* in, int count, void* out)
{
    // Exchanging red and blue is its own inverse.
    convert_A8R8G8B8toR8G8B8A8(in, count, out);
}

void CColorConverter::convert_R8G8B8A8toR8G8B8(const void* in, int count, void* out)
{
    // Both formats start with red, so the first three bytes are copied in order.
    convertSpan<4, 3>(in, count, out, [](const uint8_t* s, uint8_t* t) {
        t[0] = s[0];
        t[1] = s[1];
        t[2] = s[2];
    });
}

void CColorConverter::convert_R8G8B8A8toR8G8B8A8(const void* in, int count, void* out)
{
    copySpan(in, count, out, 4);
}

void CColorConverter::convert_viaFormat(const void* in, E_COLOR_FORMAT inFormat, int count,
                                        void* out, E_COLOR_FORMAT outFormat)
{
    using SpanConverter = void (*)(const void*, int, void*);
    constexpr int kFormats = 5;
    // The position of a format in this list is its row and its column in the table below. A new
    // format needs an entry here, a larger kFormats, and a row and a column at the same position.
    // For names with two overloads, the element type of the table selects the span version.
    static const E_COLOR_FORMAT formats[kFormats] = {ECF_R5G6B5, ECF_A1R5G5B5, ECF_R8G8B8,
                                                     ECF_A8R8G8B8, ECF_R8G8B8A8};
    // Rows: input format, columns: output format, both in the order of `formats`.
    static const SpanConverter converters[kFormats][kFormats] = {
        {convert_R5G6B5toR5G6B5, convert_R5G6B5toA1R5G5B5, convert_R5G6B5toR8G8B8,
         convert_R5G6B5toA8R8G8B8, nullptr},
        {convert_A1R5G5B5toR5G6B5, convert_A1R5G5B5toA1R5G5B5, convert_A1R5G5B5toR8G8B8,
         convert_A1R5G5B5toA8R8G8B8, nullptr},
        {convert_R8G8B8toR5G6B5, convert_R8G8B8toA1R5G5B5, convert_R8G8B8toR8G8B8,
         convert_R8G8B8toA8R8G8B8, nullptr},
        {convert_A8R8G8B8toR5G6B5, convert_A8R8G8B8toA1R5G5B5, convert_A8R8G8B8toR8G8B8,
         convert_A8R8G8B8toA8R8G8B8, convert_A8R8G8B8toR8G8B8A8},
        {convert_R8G8B8A8toR5G6B5, convert_R8G8B8A8toA1R5G5B5, convert_R8G8B8A8toR8G8B8,
         convert_R8G8B8A8toA8R8G8B8, convert_R8G8B8A8toR8G8B8A8},
    };
    // -1 stands for a format that is not in the list.
    int row = -1;
    int column = -1;
    // One pass looks for both formats, so it does not stop at the first match; the two may also be
    // the same entry.
    for (int i = 0; i < kFormats; ++i) {
        if (formats[i] == inFormat) {
            row = i;
        }
        if (formats[i] == outFormat) {
            column = i;
        }
    }
    // The indices are tested first, since -1 must not reach the table. The null slots are all in
    // the ECF_R8G8B8A8 column, and a pair that ends here leaves the output as it was.
    if (row < 0 || column < 0 || converters[row][column] == nullptr) {
        return;
    }
    // Null buffers and a count of 0 or less are left to the chosen converter, which ignores them.
    converters[row][column](in, count, out);
}

}  // namespace video
}  // namespace talvek
