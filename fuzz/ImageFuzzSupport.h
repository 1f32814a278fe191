// What the image fuzz targets share: the pixel count a file's header declares for each image
// loader, so that files declaring huge images can be skipped (making a large declared image out
// of a few bytes costs hundreds of megabytes and most of a run's time).
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdlib>

#include "talvek/core/littleEndian.h"
#include "talvek/video/image/JpegCommon.h"

namespace fuzzsupport {

using namespace talvek;
using namespace talvek::video;

constexpr uint64_t kLargestDeclaredImage = uint64_t(1) << 20;

enum ELoader { BMP, DDS, JPEG, PNG, TGA };

inline uint32_t readBigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

struct SJpegHeader {
    SJpegErrorManager error;
    jpeg_decompress_struct info;
};

// The frame size libjpeg reads from the header, as the JPEG loader does; 0 when it cannot.
inline uint64_t jpegPixels(SJpegHeader& jpeg, const uint8_t* data, size_t size)
{
    jpeg.info.err = initJpegErrorManager(jpeg.error, nullptr);
    if (setjmp(jpeg.error.jump)) {
        jpeg_destroy_decompress(&jpeg.info);
        return 0;
    }
    jpeg_create_decompress(&jpeg.info);
    jpeg_mem_src(&jpeg.info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&jpeg.info, TRUE);
    const uint64_t pixels = uint64_t(jpeg.info.image_width) * jpeg.info.image_height;
    jpeg_destroy_decompress(&jpeg.info);
    return pixels;
}

// The pixel count the file's header declares where the loader reads it; 0 when the file is too
// short to say (the loader then refuses it early).
inline uint64_t declaredPixels(int loader, const uint8_t* file, size_t size)
{
    switch (loader) {
    case BMP:
        if (size < 26)
            return 0;
        return uint64_t(std::abs(int64_t(int32_t(core::readLittleEndian32(file + 18))))) *
               uint64_t(std::abs(int64_t(int32_t(core::readLittleEndian32(file + 22)))));
    case DDS:
        return size < 20 ? 0
                         : uint64_t(core::readLittleEndian32(file + 12)) *
                               core::readLittleEndian32(file + 16);
    case JPEG: {
        SJpegHeader jpeg;
        return size == 0 ? 0 : jpegPixels(jpeg, file, size);
    }
    case PNG:
        // The header chunk follows the 8-byte signature and its own length and type.
        return size < 24 ? 0 : uint64_t(readBigEndian32(file + 16)) * readBigEndian32(file + 20);
    case TGA:
    default:
        return size < 16 ? 0
                         : uint64_t(core::readLittleEndian16(file + 12)) *
                               core::readLittleEndian16(file + 14);
    }
}

// Whether any loader would read an image of more than `largest` pixels from the file.
inline bool declaresHugeImage(const uint8_t* file, size_t size, uint64_t largest)
{
    for (int loader = BMP; loader <= TGA; ++loader)
        if (declaredPixels(loader, file, size) > largest)
            return true;
    return false;
}

}  // namespace fuzzsupport
