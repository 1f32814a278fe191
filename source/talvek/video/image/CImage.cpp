#include "talvek/video/image/CImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CColorConverter.h"
#include "talvek/video/pixel_format.h"

namespace talvek {
namespace video {

namespace {

// Pixels are read and written byte-wise: adopted data and level pointers need not be aligned.
uint16_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void store16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void store32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

uint8_t* allocateBytes(size_t size)
{
    return static_cast<uint8_t*>(TalvekAlloc(size, memory::EMH_DEFAULT));
}

// The 16-bit values of setPixel, fill and lines.
uint16_t toR5G6B5(const SColor& c)
{
    return static_cast<uint16_t>((c.getRed() >> 3) << 11 | (c.getGreen() >> 2) << 5 |
                                 c.getBlue() >> 3);
}

uint16_t toA1R5G5B5(const SColor& c)
{
    return static_cast<uint16_t>((c.getAlpha() != 0 ? 0x8000u : 0u) | (c.getRed() >> 3) << 10 |
                                 (c.getGreen() >> 3) << 5 | c.getBlue() >> 3);
}

// --- Executors. Their colour and pixel words are ECF_A8R8G8B8 words (ECF_R8G8B8A8 words for
// ECF_R8G8B8A8 images: every 32-bit blend treats red and blue alike, so either order works). ---

// The ECF_A1R5G5B5 value of an ECF_A8R8G8B8 word: top five bits of each channel, alpha bit from
// the top bit of alpha.
uint16_t wordToA1R5G5B5(uint32_t argb)
{
    return static_cast<uint16_t>((argb >> 16 & 0x8000u) | (argb >> 9 & 0x7C00u) |
                                 (argb >> 6 & 0x03E0u) | (argb >> 3 & 0x001Fu));
}

// d + (a × (c − d) >> 8) on one 8-bit channel; the shift rounds toward minus infinity.
uint32_t lerpChannel(uint32_t d, uint32_t c, uint32_t a)
{
    const int difference = static_cast<int>(c) - static_cast<int>(d);
    const int scaled = static_cast<int>(a) * difference;
    const int step = scaled >= 0 ? scaled / 256 : -((-scaled + 255) / 256);
    return static_cast<uint32_t>(static_cast<int>(d) + step);
}

// Red-blue pair and green blended by a (0..256), alpha 0xFF.
uint32_t blendWord(uint32_t dst, uint32_t src, uint32_t a)
{
    uint32_t result = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        result |= lerpChannel(dst >> shift & 0xFFu, src >> shift & 0xFFu, a) << shift;
    }
    return result;
}

// Each 5-bit channel d + a5 × (c − d) / 32, alpha bit set.
uint16_t blend16(uint16_t dst, uint16_t color16, uint32_t a5)
{
    uint32_t result = 0x8000u;
    for (int shift = 0; shift < 15; shift += 5) {
        const int d = dst >> shift & 0x1F;
        const int c = color16 >> shift & 0x1F;
        result |= static_cast<uint32_t>(d + static_cast<int>(a5) * (c - d) / 32) << shift;
    }
    return static_cast<uint16_t>(result);
}

uint32_t extendedAlpha(uint32_t a)
{
    return a + (a >> 7);
}

template <class PixelFunction> void forEachPixel(const SBlitJob& job, PixelFunction function)
{
    for (uint32_t y = 0; y < job.height; ++y) {
        const uint8_t* src = job.src ? job.src + static_cast<size_t>(y) * job.srcPitch : nullptr;
        uint8_t* dst = job.dst + static_cast<size_t>(y) * job.dstPitch;
        for (uint32_t x = 0; x < job.width; ++x) {
            function(src ? src + static_cast<size_t>(x) * job.srcPixelMul : nullptr,
                     dst + static_cast<size_t>(x) * job.dstPixelMul);
        }
    }
}

void executeFill32(const SBlitJob& job)
{
    forEachPixel(job, [&](const uint8_t*, uint8_t* d) { store32(d, job.argb); });
}

void executeFill16(const SBlitJob& job)
{
    const uint16_t value = wordToA1R5G5B5(job.argb);
    forEachPixel(job, [&](const uint8_t*, uint8_t* d) { store16(d, value); });
}

void executeBlendColor32(const SBlitJob& job)
{
    const uint32_t a = job.argb >> 24;
    forEachPixel(
        job, [&](const uint8_t*, uint8_t* d) { store32(d, blendWord(load32(d), job.argb, a)); });
}

void executeBlendColor16(const SBlitJob& job)
{
    const uint32_t a5 = extendedAlpha(job.argb >> 24) >> 3;
    const uint16_t color16 = wordToA1R5G5B5(job.argb);
    forEachPixel(job,
                 [&](const uint8_t*, uint8_t* d) { store16(d, blend16(load16(d), color16, a5)); });
}

void executeRowCopy(const SBlitJob& job)
{
    const size_t rowBytes = static_cast<size_t>(job.width) * job.dstPixelMul;
    for (uint32_t y = 0; y < job.height; ++y) {
        // memmove: an image may be copied onto itself.
        std::memmove(job.dst + static_cast<size_t>(y) * job.dstPitch,
                     job.src + static_cast<size_t>(y) * job.srcPitch, rowBytes);
    }
}

void execute32To16(const SBlitJob& job)
{
    forEachPixel(job, [](const uint8_t* s, uint8_t* d) {
        const uint32_t word = load32(s);
        const uint32_t alpha = word >> 24;
        const uint32_t scale = extendedAlpha(alpha);
        // Premultiplied by alpha: transparent pixels turn black.
        const uint32_t opaque = word | 0xFF000000u;
        uint32_t premultiplied = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            premultiplied |= ((opaque >> shift & 0xFFu) * scale >> 8) << shift;
        }
        store16(d, static_cast<uint16_t>((wordToA1R5G5B5(premultiplied) & 0x7FFFu) |
                                         (alpha >= 128 ? 0x8000u : 0u)));
    });
}

void execute24To16(const SBlitJob& job)
{
    forEachPixel(job, [](const uint8_t* s, uint8_t* d) {
        store16(d,
                static_cast<uint16_t>(0x8000u | (s[0] >> 3) << 10 | (s[1] >> 3) << 5 | s[2] >> 3));
    });
}

void execute16To32(const SBlitJob& job)
{
    forEachPixel(job, [](const uint8_t* s, uint8_t* d) {
        CColorConverter::convert_A1R5G5B5toA8R8G8B8(s, 1, d);
    });
}

void execute16ToR8G8B8A8(const SBlitJob& job)
{
    forEachPixel(job, [](const uint8_t* s, uint8_t* d) {
        uint8_t argb[4];
        CColorConverter::convert_A1R5G5B5toA8R8G8B8(s, 1, argb);
        CColorConverter::convert_A8R8G8B8toR8G8B8A8(argb, 1, d);
    });
}

void execute24ToR8G8B8A8(const SBlitJob& job)
{
    forEachPixel(job, [](const uint8_t* s, uint8_t* d) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 0xFF;
    });
}

void execute24To32(const SBlitJob& job)
{
    forEachPixel(job, [](const uint8_t* s, uint8_t* d) {
        store32(d, 0xFF000000u | static_cast<uint32_t>(s[0]) << 16 |
                       static_cast<uint32_t>(s[1]) << 8 | s[2]);
    });
}

void executeSwapRedBlue(const SBlitJob& job)
{
    forEachPixel(job, [](const uint8_t* s, uint8_t* d) {
        CColorConverter::convert_A8R8G8B8toR8G8B8A8(s, 1, d);
    });
}

void executeTextureBlend32(const SBlitJob& job)
{
    forEachPixel(job, [](const uint8_t* s, uint8_t* d) {
        const uint32_t src = load32(s);
        const uint32_t alpha = src >> 24;
        if (alpha == 0) {
            store32(d, load32(d) | 0xFF000000u);
        } else if (alpha == 255) {
            store32(d, src);
        } else {
            store32(d, blendWord(load32(d), src, extendedAlpha(alpha)));
        }
    });
}

// s | (d & m): an opaque source replaces the pixel, a transparent one is ORed into its colour.
uint16_t mergeBy1BitAlpha(uint16_t dst, uint16_t src)
{
    const uint16_t mask = (src & 0x8000u) ? 0x8000u : 0x7FFFu;
    return static_cast<uint16_t>(src | (dst & mask));
}

void executeTextureBlend16(const SBlitJob& job)
{
    forEachPixel(job, [](const uint8_t* s, uint8_t* d) {
        store16(d, mergeBy1BitAlpha(load16(d), load16(s)));
    });
}

void executeTextureBlendColor32(const SBlitJob& job)
{
    forEachPixel(job, [&](const uint8_t* s, uint8_t* d) {
        const uint32_t src = load32(s);
        uint32_t modulated = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            modulated |= ((src >> shift & 0xFFu) * (job.argb >> shift & 0xFFu) >> 8) << shift;
        }
        const uint32_t alpha = modulated >> 24;
        if (alpha == 0) {
            store32(d, load32(d) | 0xFF000000u);
        } else {
            store32(d, blendWord(load32(d), modulated, extendedAlpha(alpha)));
        }
    });
}

void executeTextureBlendColor16(const SBlitJob& job)
{
    const uint16_t color16 = wordToA1R5G5B5(job.argb);
    forEachPixel(job, [&](const uint8_t* s, uint8_t* d) {
        const uint16_t src = load16(s);
        uint32_t modulated = src & color16 & 0x8000u;
        for (int shift = 0; shift < 15; shift += 5) {
            modulated |= ((src >> shift & 0x1Fu) * (color16 >> shift & 0x1Fu) / 32) << shift;
        }
        store16(d, mergeBy1BitAlpha(load16(d), static_cast<uint16_t>(modulated)));
    });
}

using Executor = void (*)(const SBlitJob&);

bool is32Bit(E_COLOR_FORMAT format)
{
    return format == ECF_A8R8G8B8 || format == ECF_R8G8B8A8;
}

Executor selectExecutor(eBlitter operation, E_COLOR_FORMAT d, const CImage* source)
{
    if (operation == EB_COLOR) {
        return d == ECF_A1R5G5B5 ? executeFill16 : is32Bit(d) ? executeFill32 : nullptr;
    }
    if (operation == EB_COLOR_ALPHA) {
        return d == ECF_A1R5G5B5 ? executeBlendColor16 : is32Bit(d) ? executeBlendColor32 : nullptr;
    }
    if (!source) {
        return nullptr;
    }
    const E_COLOR_FORMAT s = source->getColorFormat();
    switch (operation) {
    case EB_TEXTURE_COPY:
        if (s == d) {
            return pixel_format::getBytesPerPixel(d) != 0 ? executeRowCopy : nullptr;
        }
        if (d == ECF_A1R5G5B5 && s == ECF_A8R8G8B8)
            return execute32To16;
        if (d == ECF_A1R5G5B5 && s == ECF_R8G8B8)
            return execute24To16;
        if (d == ECF_A8R8G8B8 && s == ECF_A1R5G5B5)
            return execute16To32;
        if (d == ECF_R8G8B8A8 && s == ECF_A1R5G5B5)
            return execute16ToR8G8B8A8;
        if (d == ECF_R8G8B8A8 && s == ECF_R8G8B8)
            return execute24ToR8G8B8A8;
        if (d == ECF_A8R8G8B8 && s == ECF_R8G8B8)
            return execute24To32;
        if (is32Bit(d) && is32Bit(s))
            return executeSwapRedBlue;
        return nullptr;
    case EB_TEXTURE_BLEND:
        if (s != d)
            return nullptr;
        return d == ECF_A1R5G5B5 ? executeTextureBlend16
               : is32Bit(d)      ? executeTextureBlend32
                                 : nullptr;
    case EB_TEXTURE_BLEND_COLOR:
        if (s != d)
            return nullptr;
        return d == ECF_A1R5G5B5 ? executeTextureBlendColor16
               : is32Bit(d)      ? executeTextureBlendColor32
                                 : nullptr;
    default:
        return nullptr;
    }
}

// Rectangles as 64-bit corners, so that no position or size can overflow while clipping.
struct SArea {
    int64_t x0, y0, x1, y1;
};

SArea toArea(const core::rect<int>& r)
{
    return {r.UpperLeftCorner.X, r.UpperLeftCorner.Y, r.LowerRightCorner.X, r.LowerRightCorner.Y};
}

SArea intersect(const SArea& a, const SArea& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

SArea wholeImage(const CImage& image)
{
    return {0, 0, image.getDimension().Width, image.getDimension().Height};
}

bool isConverterFormat(E_COLOR_FORMAT format)
{
    return format == ECF_R5G6B5 || format == ECF_A1R5G5B5 || format == ECF_R8G8B8 ||
           format == ECF_A8R8G8B8 || format == ECF_R8G8B8A8;
}

// Converts `count` pixels between the five 16-, 24- and 32-bit formats. The converter has no
// direct pair from ECF_R5G6B5, ECF_A1R5G5B5 and ECF_R8G8B8 to ECF_R8G8B8A8; those go through
// ECF_A8R8G8B8 one pixel at a time.
void convertPixels(const uint8_t* in, E_COLOR_FORMAT inFormat, int count, uint8_t* out,
                   E_COLOR_FORMAT outFormat)
{
    const bool viaArgb =
        outFormat == ECF_R8G8B8A8 &&
        (inFormat == ECF_R5G6B5 || inFormat == ECF_A1R5G5B5 || inFormat == ECF_R8G8B8);
    if (!viaArgb) {
        CColorConverter::convert_viaFormat(in, inFormat, count, out, outFormat);
        return;
    }
    const uint32_t inBytes = pixel_format::getBytesPerPixel(inFormat);
    for (int i = 0; i < count; ++i) {
        uint8_t argb[4];
        CColorConverter::convert_viaFormat(in + static_cast<size_t>(i) * inBytes, inFormat, 1, argb,
                                           ECF_A8R8G8B8);
        CColorConverter::convert_A8R8G8B8toR8G8B8A8(argb, 1, out + static_cast<size_t>(i) * 4);
    }
}

// --- Scaling ---

// Target pixels are made a span at a time in one format and converted to the target's format once
// per span, so that no format is looked up per pixel.
constexpr uint32_t kSpan = 64;

// Writes `count` pixels of `format` at out: make(pixels, first, n) makes pixels first ... first +
// n − 1 in the format `made` (at most 4 bytes each), straight into the target when the formats
// agree, else into a span that the colour converter then writes.
template <class Make>
void writeSpans(uint8_t* out, uint32_t count, E_COLOR_FORMAT made, E_COLOR_FORMAT format, Make make)
{
    if (made == format) {
        make(out, 0, count);
        return;
    }
    const uint32_t targetBytes = pixel_format::getBytesPerPixel(format);
    uint8_t span[kSpan * 4];
    for (uint32_t first = 0; first < count; first += kSpan) {
        const uint32_t n = std::min(kSpan, count - first);
        make(span, first, n);
        convertPixels(span, made, static_cast<int>(n),
                      out + static_cast<size_t>(first) * targetBytes, format);
    }
}

// The box-averaged formats, each pixel read as a word of four 8-bit lanes: green in lane 1, alpha
// in lane 3, red in lane 0 and blue in lane 2, or the other way round (kBlueFirst).
struct SPixelR8G8B8 {
    static constexpr uint32_t kBytes = 3;
    static constexpr bool kBlueFirst = false;
    static uint32_t word(const uint8_t* p)
    {
        return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               0xFF000000u;
    }
};

struct SPixelA8R8G8B8 {
    static constexpr uint32_t kBytes = 4;
    static constexpr bool kBlueFirst = true;
    static uint32_t word(const uint8_t* p) { return load32(p); }
};

struct SPixelR8G8B8A8 {
    static constexpr uint32_t kBytes = 4;
    static constexpr bool kBlueFirst = false;
    static uint32_t word(const uint8_t* p)
    {
        return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
};

// Adds one pixel's red, green, blue and alpha to four sums.
template <class Pixel, class Sum> void addPixel(const uint8_t* p, Sum* sums)
{
    const uint32_t word = Pixel::word(p);
    constexpr int red = Pixel::kBlueFirst ? 16 : 0;
    sums[0] += word >> red & 0xFFu;
    sums[1] += word >> 8 & 0xFFu;
    sums[2] += word >> (16 - red) & 0xFFu;
    sums[3] += word >> 24;
}

// Stores a word of four 8-bit lanes, red in lane 0 to alpha in lane 3, as ECF_R8G8B8A8 bytes.
void storeRGBA(uint32_t lanes, uint8_t* out)
{
    out[0] = static_cast<uint8_t>(lanes);
    out[1] = static_cast<uint8_t>(lanes >> 8);
    out[2] = static_cast<uint8_t>(lanes >> 16);
    out[3] = static_cast<uint8_t>(lanes >> 24);
}

bool isBoxAveraged(E_COLOR_FORMAT format)
{
    return format == ECF_R8G8B8 || format == ECF_A8R8G8B8 || format == ECF_R8G8B8A8;
}

// Calls run<Pixel>() with the reader of a box-averaged format.
template <class Run> void withPixelReader(E_COLOR_FORMAT format, Run run)
{
    if (format == ECF_R8G8B8) {
        run(SPixelR8G8B8());
    } else if (format == ECF_A8R8G8B8) {
        run(SPixelA8R8G8B8());
    } else {
        run(SPixelR8G8B8A8());
    }
}

// One scaled copy: target pixel (x, y) starts at source column x × xStep and row y × yStep
// (truncated). Boxes hold the pixels from there while fewer than the step are taken and the pixel
// lies inside the source.
struct SScaling {
    const uint8_t* source;
    uint32_t sourcePitch;
    int sourceWidth, sourceHeight;
    E_COLOR_FORMAT sourceFormat;
    uint8_t* target;
    size_t targetPitch;
    uint32_t width, height;
    E_COLOR_FORMAT format;
    float xStep, yStep;

    int startColumn(uint32_t x) const { return static_cast<int>(static_cast<float>(x) * xStep); }
    int startRow(uint32_t y) const { return static_cast<int>(static_cast<float>(y) * yStep); }
};

// The number of target columns (or rows) whose start lies inside the source: starts grow with the
// index, so those outside (only ever the last ones, from float rounding) form the tail.
uint32_t startsInside(uint32_t count, int sourceSide, int (SScaling::*start)(uint32_t) const,
                      const SScaling& scaling)
{
    while (count > 0 && (scaling.*start)(count - 1) >= sourceSide) {
        --count;
    }
    return count;
}

// How many pixels a box takes along a side: the first count n with n ≥ step, compared in float as
// the box loops compare, which above 2^24 is not always ceil(step).
uint64_t boxSide(float step)
{
    uint64_t n = static_cast<uint64_t>(std::ceil(std::max(step, 0.0f)));
    while (n > 0 && static_cast<float>(n - 1) >= step) {
        --n;
    }
    while (static_cast<float>(n) < step) {
        ++n;
    }
    return n;
}

// The average of each box, summed in Sum and divided by its clipped pixel count.
template <class Pixel, class Sum>
void averageBoxes(const SScaling& s, uint32_t columns, uint32_t rows, uint64_t boxWidth,
                  uint64_t boxHeight)
{
    for (uint32_t y = 0; y < rows; ++y) {
        const int startRow = s.startRow(y);
        const uint32_t rowCount =
            static_cast<uint32_t>(std::min<uint64_t>(boxHeight, s.sourceHeight - startRow));
        const uint8_t* top = s.source + static_cast<size_t>(startRow) * s.sourcePitch;
        writeSpans(
            s.target + y * s.targetPitch, columns, ECF_R8G8B8A8, s.format,
            [&](uint8_t* rgba, uint32_t first, uint32_t n) {
                for (uint32_t x = first; x < first + n; ++x, rgba += 4) {
                    const int startColumn = s.startColumn(x);
                    const uint32_t columnCount = static_cast<uint32_t>(
                        std::min<uint64_t>(boxWidth, s.sourceWidth - startColumn));
                    Sum sums[4] = {0, 0, 0, 0};
                    const uint8_t* row = top + static_cast<size_t>(startColumn) * Pixel::kBytes;
                    for (uint32_t j = 0; j < rowCount; ++j, row += s.sourcePitch) {
                        for (uint32_t i = 0; i < columnCount; ++i) {
                            addPixel<Pixel>(row + static_cast<size_t>(i) * Pixel::kBytes, sums);
                        }
                    }
                    const Sum count = static_cast<Sum>(rowCount) * columnCount;
                    for (int c = 0; c < 4; ++c) {
                        rgba[c] = static_cast<uint8_t>(sums[c] / count);
                    }
                }
            });
    }
}

// Formats without box averaging take the start pixel.
void sampleStartPixels(const SScaling& s, uint32_t columns, uint32_t rows)
{
    const uint32_t sourceBytes = pixel_format::getBytesPerPixel(s.sourceFormat);
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* sourceRow = s.source + static_cast<size_t>(s.startRow(y)) * s.sourcePitch;
        writeSpans(s.target + y * s.targetPitch, columns, s.sourceFormat, s.format,
                   [&](uint8_t* pixels, uint32_t first, uint32_t n) {
                       for (uint32_t x = first; x < first + n; ++x, pixels += sourceBytes) {
                           std::memcpy(pixels,
                                       sourceRow +
                                           static_cast<size_t>(s.startColumn(x)) * sourceBytes,
                                       sourceBytes);
                       }
                   });
    }
}

// The scaled copy of any ratio.
void scaleAnyRatio(const SScaling& s)
{
    const uint32_t columns = startsInside(s.width, s.sourceWidth, &SScaling::startColumn, s);
    const uint32_t rows = startsInside(s.height, s.sourceHeight, &SScaling::startRow, s);
    if (!isBoxAveraged(s.sourceFormat)) {
        sampleStartPixels(s, columns, rows);
        return;
    }
    const uint64_t boxWidth = boxSide(s.xStep);
    const uint64_t boxHeight = boxSide(s.yStep);
    // 32-bit sums (and divisions) whenever a full box cannot overflow them.
    const bool narrow = boxWidth * boxHeight <= UINT32_MAX / 255;
    withPixelReader(s.sourceFormat, [&](auto pixel) {
        using Pixel = decltype(pixel);
        if (narrow) {
            averageBoxes<Pixel, uint32_t>(s, columns, rows, boxWidth, boxHeight);
        } else {
            averageBoxes<Pixel, uint64_t>(s, columns, rows, boxWidth, boxHeight);
        }
    });
}

// --- Mip chains ---

// The levels of a chain: each halves both sides of the one before (a side below 2 stays), down to
// 1 × 1. At most 32 levels follow a 32-bit side.
struct SMipLevels {
    uint32_t count = 0;
    uint32_t width[32];
    uint32_t height[32];
};

SMipLevels mipLevels(uint32_t width, uint32_t height)
{
    SMipLevels levels;
    while (width > 1 || height > 1) {
        width = width < 2 ? width : width / 2;
        height = height < 2 ? height : height / 2;
        levels.width[levels.count] = width;
        levels.height[levels.count] = height;
        ++levels.count;
    }
    return levels;
}

// The exponent e with side × 2^e == sourceSide, or -1 when there is none. Only sides up to 2^24
// qualify: there the scaled copy's float steps and starts are exact.
int powerOfTwoStep(uint32_t side, uint32_t sourceSide)
{
    if (side == 0 || sourceSide > (1u << 24)) {
        return -1;
    }
    for (int e = 0; (side << e) <= sourceSide; ++e) {
        if ((side << e) == sourceSide) {
            return e;
        }
    }
    return -1;
}

// The four sums of a pyramid cell, in 32-bit lanes of two words: red and blue in `even` (bits 0-31
// and 32-63), green and alpha in `odd`. A box of up to 2^24 pixels keeps every lane below 2^32.
struct SCell {
    uint64_t even, odd;
};

// One level of a pyramid of sums. Where a level's boxes are 2^a × 2^b pixels lying edge to edge,
// each box is the union of one, two or four boxes of the level before, so its sums add up theirs
// and its average (sum >> (a + b)) is the scaled copy's, whose count is 2^(a + b).
struct SPyramidLevel {
    uint32_t width, height;
    uint32_t shift;  // a + b
    bool halvesX;    // against the level before; a side of 1 stays 1
    bool halvesY;
    uint8_t* out;     // its next target row
    SCell* sums;      // one row, added up from rows of the level before (level 2 on)
    uint32_t rowsIn;  // rows of the level before in `sums`
};

// Writes one row of cells as averages in the target format.
void writeAverages(const SCell* cells, uint32_t count, uint32_t shift, uint8_t* out,
                   E_COLOR_FORMAT format)
{
    writeSpans(out, count, ECF_R8G8B8A8, format, [&](uint8_t* rgba, uint32_t first, uint32_t n) {
        const SCell* cell = cells + first;
        for (uint32_t i = 0; i < n; ++i, ++cell, rgba += 4) {
            const uint64_t even = cell->even >> shift & 0x000000FF000000FFu;
            const uint64_t odd = cell->odd >> shift & 0x000000FF000000FFu;
            storeRGBA(static_cast<uint32_t>(even | odd << 8 | even >> 16 | odd >> 8), rgba);
        }
    });
}

// Adds cells first ... first + count − 1 of a row of the level before into the level's row of
// sums; the first row of a pair replaces what the sums held.
void addCells(SPyramidLevel& level, const SCell* cells, uint32_t first, uint32_t count)
{
    SCell* sums = level.sums + (level.halvesX ? first / 2 : first);
    const bool replace = level.rowsIn == 0;
    if (!level.halvesX) {
        for (uint32_t i = 0; i < count; ++i) {
            sums[i].even = (replace ? 0 : sums[i].even) + cells[i].even;
            sums[i].odd = (replace ? 0 : sums[i].odd) + cells[i].odd;
        }
        return;
    }
    for (uint32_t i = 0; i < count / 2; ++i, cells += 2) {
        sums[i].even = (replace ? 0 : sums[i].even) + cells[0].even + cells[1].even;
        sums[i].odd = (replace ? 0 : sums[i].odd) + cells[0].odd + cells[1].odd;
    }
}

// Widens two 16-bit lanes to the 32-bit lanes of a cell word.
uint64_t widen(uint32_t lanes)
{
    return (lanes & 0xFFFFu) | static_cast<uint64_t>(lanes >> 16) << 32;
}

// Level 1 from the image: `count` boxes of one, two or four pixels from p on, each summed in 16-bit
// lanes (lanes 0 and 2 of the pixels' words, and 1 and 3), written as their average and kept as a
// cell.
template <class Pixel, bool HalvesX, bool HalvesY>
void sumPixels(const uint8_t* p, uint32_t sourcePitch, uint32_t count, uint32_t shift, SCell* cells,
               uint8_t* rgba)
{
    constexpr uint32_t kLanes = 0x00FF00FFu;
    constexpr size_t step = HalvesX ? 2 * Pixel::kBytes : Pixel::kBytes;
    for (uint32_t i = 0; i < count; ++i, p += step, rgba += 4) {
        uint32_t word = Pixel::word(p);
        uint32_t even = word & kLanes;
        uint32_t odd = word >> 8 & kLanes;
        if (HalvesX) {
            word = Pixel::word(p + Pixel::kBytes);
            even += word & kLanes;
            odd += word >> 8 & kLanes;
        }
        if (HalvesY) {
            word = Pixel::word(p + sourcePitch);
            even += word & kLanes;
            odd += word >> 8 & kLanes;
            if (HalvesX) {
                word = Pixel::word(p + sourcePitch + Pixel::kBytes);
                even += word & kLanes;
                odd += word >> 8 & kLanes;
            }
        }
        if (Pixel::kBlueFirst) {
            even = even >> 16 | even << 16;
        }
        storeRGBA((even >> shift & kLanes) | (odd >> shift & kLanes) << 8, rgba);
        cells[i].even = widen(even);
        cells[i].odd = widen(odd);
    }
}

using FSumPixels = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, SCell*, uint8_t*);

template <class Pixel> FSumPixels pixelSummer(bool halvesX, bool halvesY)
{
    if (halvesX) {
        return halvesY ? sumPixels<Pixel, true, true> : sumPixels<Pixel, true, false>;
    }
    return halvesY ? sumPixels<Pixel, false, true> : sumPixels<Pixel, false, false>;
}

// Streams the image once: two rows (or one) of it make a row of level 1, written at once and added
// into level 2, whose rows, once whole, go on the same way. Only a row of sums a level is kept.
template <class Pixel>
void buildPyramid(const uint8_t* source, uint32_t sourcePitch, SPyramidLevel* levels,
                  uint32_t count, E_COLOR_FORMAT format)
{
    SPyramidLevel& first = levels[0];
    const uint32_t targetBytes = pixel_format::getBytesPerPixel(format);
    const size_t step = first.halvesX ? 2 * Pixel::kBytes : Pixel::kBytes;
    const FSumPixels sum = pixelSummer<Pixel>(first.halvesX, first.halvesY);
    SCell cells[kSpan];
    for (uint32_t y = 0; y < first.height; ++y) {
        const uint8_t* top = source + static_cast<size_t>(first.halvesY ? 2 * y : y) * sourcePitch;
        writeSpans(first.out, first.width, ECF_R8G8B8A8, format,
                   [&](uint8_t* rgba, uint32_t x0, uint32_t n) {
                       for (uint32_t done = 0; done < n; done += kSpan) {
                           const uint32_t m = std::min(kSpan, n - done);
                           sum(top + (x0 + done) * step, sourcePitch, m, first.shift, cells,
                               rgba + done * 4);
                           if (count > 1) {
                               addCells(levels[1], cells, x0 + done, m);
                           }
                       }
                   });
        first.out += static_cast<size_t>(first.width) * targetBytes;
        for (uint32_t k = 1; k < count; ++k) {
            SPyramidLevel& level = levels[k];
            if (++level.rowsIn < (level.halvesY ? 2u : 1u)) {
                break;
            }
            level.rowsIn = 0;
            writeAverages(level.sums, level.width, level.shift, level.out, format);
            level.out += static_cast<size_t>(level.width) * targetBytes;
            if (k + 1 < count) {
                addCells(levels[k + 1], level.sums, 0, level.width);
            }
        }
    }
}

}  // namespace

// --- Construction ---

CImage::CImage(E_COLOR_FORMAT format, const core::dimension2d<int>& size)
    : IReferenceCounted(0), m_size(size), m_format(format)
{
    initData(false);
}

CImage::CImage(E_COLOR_FORMAT format, const core::dimension2d<int>& size, bool hasMipMaps)
    : IReferenceCounted(0), m_size(size), m_format(format), m_hasMipMaps(hasMipMaps)
{
    initData(true);
}

CImage::CImage(E_COLOR_FORMAT format, const core::dimension2d<int>& size, void* data,
               bool takeOwnership, bool ownData)
    : IReferenceCounted(0), m_size(size), m_format(format), m_ownData(ownData)
{
    if (takeOwnership) {
        m_data = static_cast<uint8_t*>(data);
        initData(false);
        return;
    }
    // A copy the image made itself is always its own to free.
    m_ownData = true;
    initData(false);
    if (m_data && data) {
        std::memcpy(m_data, data, static_cast<size_t>(m_pitch) * m_size.Height);
    }
}

CImage::CImage(E_COLOR_FORMAT format, const core::dimension2d<int>& size, void* data,
               uint32_t dataSize, uint32_t mipCount, bool takeOwnership, bool ownData)
    : IReferenceCounted(0), m_size(size), m_dataSize(dataSize), m_format(format),
      m_ownData(takeOwnership ? ownData : true)
{
    if (takeOwnership) {
        m_data = static_cast<uint8_t*>(data);
    }
    initData(false);
    if (!m_data) {
        return;
    }
    if (!takeOwnership && data) {
        std::memcpy(m_data, data, m_dataSize);
    }

    // The offsets of levels 1..mipCount, and the check that every level lies inside the data.
    const uint32_t width = static_cast<uint32_t>(m_size.Width);
    const uint32_t height = static_cast<uint32_t>(m_size.Height);
    uint64_t end = 0;
    for (uint64_t level = 0; level <= mipCount; ++level) {
        // Levels from 32 on are all 1 × 1; the level argument is 8 bits wide.
        const uint8_t shift = static_cast<uint8_t>(std::min<uint64_t>(level, 255));
        const uint32_t levelSize =
            pixel_format::computeMipmapSizeInBytes(m_format, width, height, shift, false);
        end += levelSize;
        if (levelSize == 0 || end > m_dataSize) {
            os::logFailure(
                "CImage", "%u mip levels of a %dx%d image of format %d do not fit in %u bytes",
                mipCount, m_size.Width, m_size.Height, static_cast<int>(m_format), m_dataSize);
            releaseData();
            return;
        }
    }
    if (mipCount == 0) {
        return;
    }
    const uint64_t arrayBytes = (static_cast<uint64_t>(mipCount) + 1) * sizeof(void*);
    m_mipMapsData =
        arrayBytes <= SIZE_MAX
            ? static_cast<void**>(TalvekAlloc(static_cast<size_t>(arrayBytes), memory::EMH_DEFAULT))
            : nullptr;
    if (!m_mipMapsData) {
        os::logFailure("CImage", "out of memory for the mip level table");
        releaseData();
        return;
    }
    size_t offset = 0;
    for (uint32_t level = 1; level <= mipCount; ++level) {
        const uint8_t shift = static_cast<uint8_t>(std::min<uint32_t>(level - 1, 255));
        offset += pixel_format::computeMipmapSizeInBytes(m_format, width, height, shift, false);
        m_mipMapsData[level - 1] = m_data + offset;
    }
    m_mipMapsData[mipCount] = nullptr;
    m_mipMapCount = mipCount;
}

CImage::CImage(E_COLOR_FORMAT format, const core::dimension2d<int>& size, void* data,
               void** mipData, bool takeOwnership, bool ownData)
    : IReferenceCounted(0), m_size(size), m_format(format), m_hasMipMaps(mipData != nullptr),
      m_ownData(takeOwnership ? ownData : true)
{
    if (takeOwnership) {
        m_data = static_cast<uint8_t*>(data);
        m_mipMapsData = mipData;
        while (mipData && mipData[m_mipMapCount]) {
            ++m_mipMapCount;
        }
        initData(false);
        return;
    }
    initData(true);
    if (!m_data) {
        return;
    }
    if (data) {
        std::memcpy(m_data, data, m_dataSize);
    }
    const uint32_t bits = pixel_format::getBitsPerPixel(m_format);
    for (uint32_t level = 1; level <= m_mipMapCount && level < 32 && mipData && mipData[level - 1];
         ++level) {
        // In 64 bits: before the division by 8 a level's bit count can pass 32 bits.
        const size_t bytes = static_cast<size_t>(
            static_cast<uint64_t>(static_cast<uint32_t>(m_size.Width) >> level) *
            (static_cast<uint32_t>(m_size.Height) >> level) * bits / 8);
        std::memcpy(m_mipMapsData[level - 1], mipData[level - 1], bytes);
    }
}

CImage::CImage(E_COLOR_FORMAT format, const boost::intrusive_ptr<CImage>& source)
    : IReferenceCounted(0), m_format(format)
{
    if (!source) {
        return;
    }
    m_size = source->getDimension();
    m_hasMipMaps = source->hasMipMaps();
    initData(true);
    if (!m_data || blit(EB_TEXTURE_COPY, this, nullptr, nullptr, source.get(), nullptr, 0) != 0)
        return;
    // The blitter converts only some pairs (none from ECF_R5G6B5); the colour converter reaches
    // every pair of the 16-, 24- and 32-bit formats. Other pairs start as zeros, not as whatever
    // the memory held.
    const auto* in = static_cast<const uint8_t*>(source->getData());
    if (in && isConverterFormat(source->getColorFormat()) && isConverterFormat(m_format)) {
        for (int y = 0; y < m_size.Height; ++y)
            convertPixels(in + static_cast<size_t>(y) * source->getPitch(),
                          source->getColorFormat(), m_size.Width,
                          static_cast<uint8_t*>(m_data) + static_cast<size_t>(y) * m_pitch,
                          m_format);
        return;
    }
    std::memset(m_data, 0, m_dataSize);
    if (in && m_size.Width > 0 && m_size.Height > 0)
        os::logFailure("CImage", "no conversion from format %d to format %d",
                       static_cast<int>(source->getColorFormat()), static_cast<int>(m_format));
}

CImage::CImage(const boost::intrusive_ptr<CImage>& source, const core::position2d<int>& position,
               const core::dimension2d<int>& size)
    : IReferenceCounted(0), m_format(source ? source->getColorFormat() : ECF_UNKNOWN)
{
    if (!source) {
        return;
    }
    m_size = size;
    m_hasMipMaps = source->hasMipMaps();
    initData(true);
    const core::rect<int> sourceRect(position, size);
    blit(EB_TEXTURE_COPY, this, nullptr, nullptr, source.get(), &sourceRect, 0);
}

CImage::~CImage()
{
    releaseData();
}

void CImage::initData(bool buildMipChain)
{
    const uint64_t width = static_cast<uint64_t>(m_size.Width);
    const uint64_t height = static_cast<uint64_t>(m_size.Height);
    const uint64_t pitch =
        m_size.Width < 0 ? 0 : pixel_format::computePitch(m_format, m_size.Width);
    const uint64_t bytes = m_dataSize != 0 ? m_dataSize : pitch * height;
    if (m_size.Width < 0 || m_size.Height < 0 || pitch >= UINT32_MAX || bytes > UINT32_MAX) {
        os::logFailure("CImage", "a %dx%d image of format %d does not fit in 32-bit sizes",
                       m_size.Width, m_size.Height, static_cast<int>(m_format));
        releaseData();
        return;
    }
    m_pitch = static_cast<uint32_t>(pitch);
    m_dataSize = static_cast<uint32_t>(bytes);
    if (!m_data && m_dataSize != 0) {
        m_data = allocateBytes(m_dataSize);
        m_ownData = true;
        if (!m_data) {
            os::logFailure("CImage", "out of memory for %u bytes of a %dx%d image", m_dataSize,
                           m_size.Width, m_size.Height);
            releaseData();
            return;
        }
    }
    if (!buildMipChain || !m_hasMipMaps || m_mipMapsData) {
        return;
    }

    uint32_t levels = 0;
    for (uint64_t w = width, h = height; w > 1 || h > 1; ++levels) {
        w = std::max<uint64_t>(1, w / 2);
        h = std::max<uint64_t>(1, h / 2);
    }
    m_mipMapsData =
        static_cast<void**>(TalvekAlloc((levels + 1) * sizeof(void*), memory::EMH_DEFAULT));
    if (!m_mipMapsData) {
        os::logFailure("CImage", "out of memory for the mip level table");
        releaseData();
        return;
    }
    std::fill(m_mipMapsData, m_mipMapsData + levels + 1, nullptr);
    const uint32_t bytesPerPixel = pixel_format::getBytesPerPixel(m_format);
    uint64_t w = width;
    uint64_t h = height;
    for (uint32_t level = 1; level <= levels; ++level) {
        w = std::max<uint64_t>(1, w / 2);
        h = std::max<uint64_t>(1, h / 2);
        // At least one byte, so that the level table never ends early.
        const size_t levelBytes = std::max<size_t>(1, bytesPerPixel * w * h);
        uint8_t* levelData = allocateBytes(levelBytes);
        if (!levelData) {
            os::logFailure("CImage", "out of memory for a mip level");
            releaseData();
            return;
        }
        std::memset(levelData, static_cast<int>(((level - 1) * 15) & 0xFF), levelBytes);
        m_mipMapsData[level - 1] = levelData;
        m_mipMapCount = level;
    }
}

// Frees what the image owns and leaves it empty.
void CImage::releaseData()
{
    if (m_mipMapsData) {
        if (m_hasMipMaps) {
            // A separate chain: its levels and table belong to whoever owns the data.
            if (m_ownData) {
                for (void** level = m_mipMapsData; *level; ++level) {
                    TalvekFree(*level);
                }
                TalvekFree(m_mipMapsData);
            }
        } else {
            // Pointers into the data block, in a table the image made.
            TalvekFree(m_mipMapsData);
        }
    }
    if (m_ownData) {
        TalvekFree(m_data);
    }
    m_data = nullptr;
    m_mipMapsData = nullptr;
    m_mipMapCount = 0;
    m_size = core::dimension2d<int>(0, 0);
    m_pitch = 0;
    m_dataSize = 0;
}

// --- Pixels ---

uint32_t CImage::getBytesPerPixel() const
{
    return pixel_format::getBytesPerPixel(m_format);
}

uint32_t CImage::getBitsPerPixel() const
{
    return pixel_format::getBitsPerPixel(m_format);
}

uint8_t* CImage::pixelAddress(int x, int y) const
{
    if (!m_data || x < 0 || y < 0 || x >= m_size.Width || y >= m_size.Height) {
        return nullptr;
    }
    return m_data + static_cast<size_t>(y) * m_pitch + static_cast<size_t>(x) * getBytesPerPixel();
}

void CImage::setPixel(int x, int y, const SColor& color)
{
    uint8_t* p = pixelAddress(x, y);
    if (!p) {
        return;
    }
    switch (m_format) {
    case ECF_A8:
        p[0] = static_cast<uint8_t>(color.getAlpha());
        break;
    case ECF_R5G6B5:
        store16(p, toR5G6B5(color));
        break;
    case ECF_A1R5G5B5:
        store16(p, toA1R5G5B5(color));
        break;
    case ECF_R8G8B8:
        p[0] = static_cast<uint8_t>(color.getRed());
        p[1] = static_cast<uint8_t>(color.getGreen());
        p[2] = static_cast<uint8_t>(color.getBlue());
        break;
    case ECF_A8R8G8B8:
        store32(p, color.toA8R8G8B8());
        break;
    case ECF_R8G8B8A8:
        store32(p, color.color);
        break;
    default:
        break;
    }
}

SColor CImage::getPixel(int x, int y) const
{
    const uint8_t* p = pixelAddress(x, y);
    if (!p) {
        return SColor();
    }
    switch (m_format) {
    case ECF_A8:
        return SColor(0, 0, 0, p[0]);
    case ECF_R5G6B5: {
        const uint32_t v = load16(p);
        return SColor((v >> 11) << 3, (v >> 5 & 0x3Fu) << 2, (v & 0x1Fu) << 3, 255);
    }
    case ECF_A1R5G5B5: {
        const uint32_t v = load16(p);
        auto widen = [](uint32_t c) { return c << 3 | c >> 2; };
        return SColor(widen(v >> 10 & 0x1Fu), widen(v >> 5 & 0x1Fu), widen(v & 0x1Fu),
                      (v & 0x8000u) ? 255 : 0);
    }
    case ECF_R8G8B8:
        return SColor(p[0], p[1], p[2], 255);
    case ECF_A8R8G8B8:
        return SColor::fromA8R8G8B8(load32(p));
    case ECF_R8G8B8A8:
        return SColor(load32(p));
    default:
        return SColor();
    }
}

void CImage::fill(const SColor& color)
{
    uint32_t word;
    switch (m_format) {
    case ECF_R5G6B5:
        word = toR5G6B5(color) * 0x00010001u;
        break;
    case ECF_A1R5G5B5:
        word = toA1R5G5B5(color) * 0x00010001u;
        break;
    case ECF_A8R8G8B8:
        word = color.toA8R8G8B8();
        break;
    default:
        return;
    }
    for (uint32_t i = 0; i < m_dataSize / 4; ++i) {
        store32(m_data + static_cast<size_t>(i) * 4, word);
    }
}

uint32_t CImage::colorWord(const SColor& color) const
{
    // The executors read ECF_A8R8G8B8 words for ECF_A8R8G8B8 and ECF_A1R5G5B5 images.
    return m_format == ECF_A8R8G8B8 || m_format == ECF_A1R5G5B5 ? color.toA8R8G8B8() : color.color;
}

void CImage::drawRectangle(const core::rect<int>& rectangle, const SColor& color)
{
    blit(color.getAlpha() == 255 ? EB_COLOR : EB_COLOR_ALPHA, this, nullptr,
         &rectangle.UpperLeftCorner, nullptr, &rectangle, colorWord(color));
}

void CImage::copyTo(const boost::intrusive_ptr<CImage>& target,
                    const core::position2d<int>& position)
{
    blit(EB_TEXTURE_COPY, target.get(), nullptr, &position, this, nullptr, 0);
}

void CImage::copyTo(const boost::intrusive_ptr<CImage>& target,
                    const core::position2d<int>& position, const core::rect<int>& sourceRect,
                    const core::rect<int>* clipRect)
{
    blit(EB_TEXTURE_COPY, target.get(), clipRect, &position, this, &sourceRect, 0);
}

void CImage::copyToWithAlpha(const boost::intrusive_ptr<CImage>& target,
                             const core::position2d<int>& position,
                             const core::rect<int>& sourceRect, const SColor& color,
                             const core::rect<int>* clipRect)
{
    if (!target) {
        return;
    }
    const eBlitter operation =
        color.color == 0xFFFFFFFFu ? EB_TEXTURE_BLEND : EB_TEXTURE_BLEND_COLOR;
    blit(operation, target.get(), clipRect, &position, this, &sourceRect, target->colorWord(color));
}

// --- Lines ---

void CImage::drawLine(const core::position2d<int>& from, const core::position2d<int>& to,
                      const SColor& color)
{
    if (!m_data || (m_format != ECF_A1R5G5B5 && m_format != ECF_A8R8G8B8) || m_size.Width <= 0 ||
        m_size.Height <= 0) {
        return;
    }
    const int64_t maxX = m_size.Width - 1;
    const int64_t maxY = m_size.Height - 1;
    auto outcode = [&](int64_t x, int64_t y) {
        return (y > maxY ? 1 : 0) | (y < 0 ? 2 : 0) | (x < 0 ? 4 : 0) | (x > maxX ? 8 : 0);
    };
    int64_t x0 = from.X, y0 = from.Y, x1 = to.X, y1 = to.Y;
    for (;;) {
        const int code0 = outcode(x0, y0);
        const int code1 = outcode(x1, y1);
        if (code0 & code1) {
            return;
        }
        if (code0 == 0 && code1 == 0) {
            break;
        }
        const int code = code0 ? code0 : code1;
        int64_t x, y;
        if (code & 1) {
            x = x0 + (x1 - x0) * (maxY - y0) / (y1 - y0);
            y = maxY;
        } else if (code & 2) {
            x = x0 + (x1 - x0) * (0 - y0) / (y1 - y0);
            y = 0;
        } else if (code & 8) {
            y = y0 + (y1 - y0) * (maxX - x0) / (x1 - x0);
            x = maxX;
        } else {
            y = y0 + (y1 - y0) * (0 - x0) / (x1 - x0);
            x = 0;
        }
        if (code == code0) {
            x0 = x;
            y0 = y;
        } else {
            x1 = x;
            y1 = y;
        }
    }

    const bool opaque = color.getAlpha() == 255;
    const uint32_t argb = color.toA8R8G8B8();
    const uint32_t a = color.getAlpha();
    const uint32_t a5 = extendedAlpha(a) >> 3;
    const uint16_t set16 = toA1R5G5B5(color);
    const uint16_t blend16Color = wordToA1R5G5B5(argb);
    auto plot = [&](int64_t x, int64_t y) {
        uint8_t* p = pixelAddress(static_cast<int>(x), static_cast<int>(y));
        if (m_format == ECF_A8R8G8B8) {
            store32(p, opaque ? argb : blendWord(load32(p), argb, a));
        } else {
            store16(p, opaque ? set16 : blend16(load16(p), blend16Color, a5));
        }
    };

    // Bresenham from the first point; the end point itself is not drawn.
    const int64_t dx = x1 - x0 < 0 ? x0 - x1 : x1 - x0;
    const int64_t dy = y1 - y0 < 0 ? y0 - y1 : y1 - y0;
    const int64_t stepX = x1 < x0 ? -1 : 1;
    const int64_t stepY = y1 < y0 ? -1 : 1;
    const bool xMajor = dx >= dy;
    const int64_t major = xMajor ? dx : dy;
    const int64_t minor = xMajor ? dy : dx;
    int64_t error = 2 * minor - major;
    int64_t x = x0;
    int64_t y = y0;
    for (int64_t i = 0; i < major; ++i) {
        plot(x, y);
        if (error > 0) {
            if (xMajor)
                y += stepY;
            else
                x += stepX;
            error -= 2 * major;
        }
        error += 2 * minor;
        if (xMajor)
            x += stepX;
        else
            y += stepY;
    }
}

// --- Scaling ---

void CImage::copyToScaling(void* target, uint32_t width, uint32_t height, E_COLOR_FORMAT format,
                           uint32_t targetPitch) const
{
    if (!target || width == 0 || height == 0 || !m_data) {
        return;
    }
    const uint32_t targetBytesPerPixel = pixel_format::getBytesPerPixel(format);
    const size_t rowBytes = static_cast<size_t>(width) * targetBytesPerPixel;
    const size_t pitch = targetPitch != 0 ? targetPitch : rowBytes;
    uint8_t* out = static_cast<uint8_t*>(target);

    if (format == m_format && static_cast<int64_t>(width) == m_size.Width &&
        static_cast<int64_t>(height) == m_size.Height) {
        if (pitch == m_pitch) {
            std::memcpy(out, m_data, static_cast<size_t>(m_pitch) * height);
            return;
        }
        const size_t copied = std::min(rowBytes, pitch);
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = out + y * pitch;
            std::memcpy(row, m_data + static_cast<size_t>(y) * m_pitch, copied);
            std::memset(row + copied, 0, pitch - copied);
        }
        return;
    }

    if (!canScaleTo(format)) {
        return;
    }
    SScaling scaling;
    scaling.source = m_data;
    scaling.sourcePitch = m_pitch;
    scaling.sourceWidth = m_size.Width;
    scaling.sourceHeight = m_size.Height;
    scaling.sourceFormat = m_format;
    scaling.target = out;
    scaling.targetPitch = pitch;
    scaling.width = width;
    scaling.height = height;
    scaling.format = format;
    scaling.xStep = static_cast<float>(m_size.Width) / static_cast<float>(width);
    scaling.yStep = static_cast<float>(m_size.Height) / static_cast<float>(height);
    scaleAnyRatio(scaling);
}

bool CImage::canScaleTo(E_COLOR_FORMAT format) const
{
    return isConverterFormat(m_format) && isConverterFormat(format);
}

bool CImage::copyToScalingMipChain(void* target, uint32_t targetSize, E_COLOR_FORMAT format) const
{
    if (!target) {
        return os::logFailure("CImage::copyToScalingMipChain", "no target");
    }
    const uint32_t width = static_cast<uint32_t>(std::max(m_size.Width, 0));
    const uint32_t height = static_cast<uint32_t>(std::max(m_size.Height, 0));
    const SMipLevels levels = mipLevels(width, height);
    const uint32_t targetBytes = pixel_format::getBytesPerPixel(format);
    uint64_t offsets[32];
    uint64_t chainBytes = 0;
    for (uint32_t k = 0; k < levels.count; ++k) {
        offsets[k] = chainBytes;
        chainBytes += static_cast<uint64_t>(levels.width[k]) * levels.height[k] * targetBytes;
    }
    if (chainBytes > targetSize) {
        return os::logFailure("CImage::copyToScalingMipChain",
                              "%u bytes cannot hold the %llu bytes of the mip levels of a %dx%d "
                              "image in format %d",
                              targetSize, static_cast<unsigned long long>(chainBytes), m_size.Width,
                              m_size.Height, static_cast<int>(format));
    }
    uint8_t* out[32];
    for (uint32_t k = 0; k < levels.count; ++k) {
        out[k] = static_cast<uint8_t*>(target) + offsets[k];
    }

    // The leading levels whose boxes are powers of two come from one pass over the image.
    uint32_t summed = 0;
    if (m_data && isBoxAveraged(m_format) && isConverterFormat(format)) {
        for (; summed < levels.count; ++summed) {
            const int a = powerOfTwoStep(levels.width[summed], width);
            const int b = powerOfTwoStep(levels.height[summed], height);
            // Sums of up to 2^24 pixels fit in 32 bits.
            if (a < 0 || b < 0 || a + b > 24) {
                break;
            }
        }
    }
    if (summed > 0) {
        size_t cells = 0;
        for (uint32_t k = 1; k < summed; ++k) {
            cells += levels.width[k];
        }
        SCell* rows =
            cells == 0
                ? nullptr
                : static_cast<SCell*>(TalvekAlloc(cells * sizeof(SCell), memory::EMH_DEFAULT));
        if (cells != 0 && !rows) {
            // Without the rows of sums every level is scaled from the image: slower, the same
            // bytes.
            summed = 0;
        } else {
            SPyramidLevel pyramid[32];
            SCell* sums = rows;
            for (uint32_t k = 0; k < summed; ++k) {
                SPyramidLevel& level = pyramid[k];
                const uint32_t before = k == 0 ? width : levels.width[k - 1];
                const uint32_t beforeHeight = k == 0 ? height : levels.height[k - 1];
                level.width = levels.width[k];
                level.height = levels.height[k];
                level.shift = static_cast<uint32_t>(powerOfTwoStep(level.width, width) +
                                                    powerOfTwoStep(level.height, height));
                level.halvesX = before >= 2;
                level.halvesY = beforeHeight >= 2;
                level.out = out[k];
                level.sums = k == 0 ? nullptr : sums;
                level.rowsIn = 0;
                if (k > 0) {
                    sums += level.width;
                }
            }
            withPixelReader(m_format, [&](auto pixel) {
                buildPyramid<decltype(pixel)>(m_data, m_pitch, pyramid, summed, format);
            });
            TalvekFree(rows);
        }
    }
    for (uint32_t k = summed; k < levels.count; ++k) {
        copyToScaling(out[k], levels.width[k], levels.height[k], format, 0);
    }
    return true;
}

void CImage::copyToScaling(const boost::intrusive_ptr<CImage>& target)
{
    if (!target) {
        return;
    }
    if (target->getDimension() == m_size) {
        copyTo(target, core::position2d<int>(0, 0));
        return;
    }
    const core::dimension2d<int>& size = target->getDimension();
    copyToScaling(target->getData(), static_cast<uint32_t>(size.Width),
                  static_cast<uint32_t>(size.Height), target->getColorFormat(), 0);
}

SColor CImage::getPixelBox(int x, int y, int width, int height, int bias) const
{
    int64_t sums[4] = {0, 0, 0, 0};
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const SColor c = getPixel(x + i, y + j);
            sums[0] += c.getRed();
            sums[1] += c.getGreen();
            sums[2] += c.getBlue();
            sums[3] += c.getAlpha();
        }
    }
    int exponent = 0;
    const float area = static_cast<float>(width) * static_cast<float>(height);
    if (area >= 1.0f) {
        int binaryExponent = 0;
        std::frexp(area, &binaryExponent);
        exponent = std::min(binaryExponent - 1, 31);
    }
    uint32_t channels[4];
    for (int c = 0; c < 4; ++c) {
        channels[c] =
            static_cast<uint32_t>(std::clamp<int64_t>((sums[c] >> exponent) + bias, 0, 255));
    }
    return SColor(channels[0], channels[1], channels[2], channels[3]);
}

void CImage::copyToScalingBoxFilter(const boost::intrusive_ptr<CImage>& target, int bias) const
{
    if (!target || target->getDimension().Width <= 0 || target->getDimension().Height <= 0) {
        return;
    }
    const core::dimension2d<int>& size = target->getDimension();
    const float fx = static_cast<float>(m_size.Width) / static_cast<float>(size.Width);
    const float fy = static_cast<float>(m_size.Height) / static_cast<float>(size.Height);
    const int boxWidth = static_cast<int>(std::ceil(fx));
    const int boxHeight = static_cast<int>(std::ceil(fy));
    for (int y = 0; y < size.Height; ++y) {
        const int sy = static_cast<int>(std::floor(static_cast<float>(y) * fy));
        for (int x = 0; x < size.Width; ++x) {
            const int sx = static_cast<int>(std::floor(static_cast<float>(x) * fx));
            target->setPixel(x, y, getPixelBox(sx, sy, boxWidth, boxHeight, bias));
        }
    }
}

// --- Blits ---

int blit(eBlitter operation, CImage* dest, const core::rect<int>* destClip,
         const core::position2d<int>* destPos, const CImage* source,
         const core::rect<int>* sourceRect, uint32_t argb)
{
    if (!dest || !dest->getData()) {
        return 0;
    }
    const Executor executor = selectExecutor(operation, dest->getColorFormat(), source);
    if (!executor) {
        return 0;
    }

    const int64_t posX = destPos ? destPos->X : 0;
    const int64_t posY = destPos ? destPos->Y : 0;
    SArea sourceArea{0, 0, 0, 0};
    int64_t placeX = posX;
    int64_t placeY = posY;
    if (source) {
        if (!source->getData()) {
            return 0;
        }
        const SArea requested = sourceRect ? toArea(*sourceRect) : wholeImage(*source);
        // Only pixels inside the source are read; the placement moves with the clipped corner.
        sourceArea = intersect(requested, wholeImage(*source));
        placeX += sourceArea.x0 - requested.x0;
        placeY += sourceArea.y0 - requested.y0;
    } else if (sourceRect) {
        sourceArea = toArea(*sourceRect);
    }
    const int64_t areaWidth = sourceArea.x1 - sourceArea.x0;
    const int64_t areaHeight = sourceArea.y1 - sourceArea.y0;

    // The clip never reaches outside the destination.
    const SArea clip =
        intersect(destClip ? toArea(*destClip) : wholeImage(*dest), wholeImage(*dest));
    const SArea target =
        intersect(clip, SArea{placeX, placeY, placeX + areaWidth, placeY + areaHeight});
    if (target.x0 >= target.x1 || target.y0 >= target.y1) {
        return 0;
    }

    SBlitJob job;
    job.dest = core::rect<int>(static_cast<int>(target.x0), static_cast<int>(target.y0),
                               static_cast<int>(target.x1), static_cast<int>(target.y1));
    job.width = static_cast<uint32_t>(target.x1 - target.x0);
    job.height = static_cast<uint32_t>(target.y1 - target.y0);
    job.argb = argb;
    job.dstPixelMul = dest->getBytesPerPixel();
    job.dstPitch = dest->getPitch();
    job.dst = static_cast<uint8_t*>(dest->getData()) + target.y0 * job.dstPitch +
              target.x0 * job.dstPixelMul;
    const int64_t sourceX = sourceArea.x0 + (target.x0 - placeX);
    const int64_t sourceY = sourceArea.y0 + (target.y0 - placeY);
    job.source = core::position2d<int>(static_cast<int>(sourceX), static_cast<int>(sourceY));
    if (source) {
        job.srcPixelMul = source->getBytesPerPixel();
        job.srcPitch = source->getPitch();
        job.src = static_cast<const uint8_t*>(source->getData()) + sourceY * job.srcPitch +
                  sourceX * job.srcPixelMul;
    } else {
        job.srcPixelMul = job.dstPixelMul;
        job.srcPitch = static_cast<uint32_t>(areaWidth) * job.dstPixelMul;
    }
    executor(job);
    return 1;
}

}  // namespace video
}  // namespace talvek
