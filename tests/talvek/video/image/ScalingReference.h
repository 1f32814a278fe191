// The image's scaled copy as it was first written, kept plain as the measure of the faster one:
// each target pixel sums its box pixel by pixel from the image through a format switch, in 64-bit
// sums divided by the box's pixel count, and converts one pixel at a time. Mip levels are each
// scaled straight from the image.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "talvek/video/CColorConverter.h"
#include "talvek/video/image/CImage.h"
#include "talvek/video/pixel_format.h"

namespace scalingreference {

using talvek::video::CColorConverter;
using talvek::video::CImage;
using talvek::video::E_COLOR_FORMAT;

// One pixel between the 16-, 24- and 32-bit formats; the converter reaches ECF_R8G8B8A8 from the
// 16- and 24-bit formats only through ECF_A8R8G8B8. Other pairs write nothing.
inline void convertPixel(const uint8_t* in, E_COLOR_FORMAT inFormat, uint8_t* out,
                         E_COLOR_FORMAT outFormat)
{
    using namespace talvek::video;
    if (outFormat == ECF_R8G8B8A8 &&
        (inFormat == ECF_R5G6B5 || inFormat == ECF_A1R5G5B5 || inFormat == ECF_R8G8B8)) {
        uint8_t argb[4];
        CColorConverter::convert_viaFormat(in, inFormat, 1, argb, ECF_A8R8G8B8);
        CColorConverter::convert_A8R8G8B8toR8G8B8A8(argb, 1, out);
        return;
    }
    CColorConverter::convert_viaFormat(in, inFormat, 1, out, outFormat);
}

// copyToScaling(target, width, height, format, pitch) for sizes other than the image's.
inline void scale(const CImage& image, uint8_t* target, uint32_t width, uint32_t height,
                  E_COLOR_FORMAT format, size_t pitch)
{
    using namespace talvek::video;
    const uint8_t* data = static_cast<const uint8_t*>(image.getData());
    if (!target || width == 0 || height == 0 || !data) {
        return;
    }
    const int sourceWidth = image.getDimension().Width;
    const int sourceHeight = image.getDimension().Height;
    const E_COLOR_FORMAT sourceFormat = image.getColorFormat();
    const uint32_t sourceBytes = image.getBytesPerPixel();
    const uint32_t targetBytes = pixel_format::getBytesPerPixel(format);
    const float xStep = static_cast<float>(sourceWidth) / static_cast<float>(width);
    const float yStep = static_cast<float>(sourceHeight) / static_cast<float>(height);
    const bool averaged =
        sourceFormat == ECF_R8G8B8 || sourceFormat == ECF_A8R8G8B8 || sourceFormat == ECF_R8G8B8A8;
    for (uint32_t y = 0; y < height; ++y) {
        const int startRow = static_cast<int>(static_cast<float>(y) * yStep);
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* out = target + y * pitch + x * targetBytes;
            const int startColumn = static_cast<int>(static_cast<float>(x) * xStep);
            if (startRow >= sourceHeight || startColumn >= sourceWidth) {
                continue;
            }
            const uint8_t* first = data + static_cast<size_t>(startRow) * image.getPitch() +
                                   static_cast<size_t>(startColumn) * sourceBytes;
            if (!averaged) {
                convertPixel(first, sourceFormat, out, format);
                continue;
            }
            uint64_t sums[4] = {0, 0, 0, 0};
            uint64_t count = 0;
            for (int row = startRow, rows = 0; rows < yStep && row < sourceHeight; ++row, ++rows) {
                for (int column = startColumn, columns = 0; columns < xStep && column < sourceWidth;
                     ++column, ++columns) {
                    const uint8_t* p = data + static_cast<size_t>(row) * image.getPitch() +
                                       static_cast<size_t>(column) * sourceBytes;
                    switch (sourceFormat) {
                    case ECF_A8R8G8B8: {
                        uint32_t word;
                        std::memcpy(&word, p, 4);
                        sums[0] += word >> 16 & 0xFFu;
                        sums[1] += word >> 8 & 0xFFu;
                        sums[2] += word & 0xFFu;
                        sums[3] += word >> 24;
                        break;
                    }
                    case ECF_R8G8B8:
                        sums[0] += p[0];
                        sums[1] += p[1];
                        sums[2] += p[2];
                        sums[3] += 0xFFu;
                        break;
                    default:
                        sums[0] += p[0];
                        sums[1] += p[1];
                        sums[2] += p[2];
                        sums[3] += p[3];
                        break;
                    }
                    ++count;
                }
            }
            const uint8_t average[4] = {
                static_cast<uint8_t>(sums[0] / count), static_cast<uint8_t>(sums[1] / count),
                static_cast<uint8_t>(sums[2] / count), static_cast<uint8_t>(sums[3] / count)};
            convertPixel(average, ECF_R8G8B8A8, out, format);
        }
    }
}

struct SLevel {
    uint32_t width, height;
    std::vector<uint8_t> pixels;  // packed rows
};

// Levels 1, 2, ...: each side halved from the level before (a side below 2 stays) down to 1 × 1,
// each scaled from the image into packed rows that start as `fill`.
inline std::vector<SLevel> mipLevels(const CImage& image, E_COLOR_FORMAT format, uint8_t fill)
{
    std::vector<SLevel> levels;
    uint32_t width = static_cast<uint32_t>(image.getDimension().Width);
    uint32_t height = static_cast<uint32_t>(image.getDimension().Height);
    const uint32_t bytes = talvek::video::pixel_format::getBytesPerPixel(format);
    while (width > 1 || height > 1) {
        width = width < 2 ? width : width / 2;
        height = height < 2 ? height : height / 2;
        SLevel level{width, height, std::vector<uint8_t>(size_t(width) * height * bytes, fill)};
        scale(image, level.pixels.data(), width, height, format, size_t(width) * bytes);
        levels.push_back(std::move(level));
    }
    return levels;
}

}  // namespace scalingreference
