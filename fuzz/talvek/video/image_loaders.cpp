// The image loaders on any file: the first byte picks the loader (BMP, DDS, JPEG, PNG, TGA, by
// its value modulo 5), the rest is the file, in a heap block of exactly its size. Each content
// test and each load must return, without reading past the file; a loaded image must be whole
// (data for its size, in the format the loader makes). Files whose header declares more than a
// million pixels are skipped, as libpng's and libjpeg-turbo's own fuzz targets do: the loaders
// accept images up to 4 GB, and making a large declared image out of a few bytes costs hundreds
// of megabytes and most of the run's time, leaving little for the rest.
// Loader lines are formatted (through a logger whose receiver swallows them) but not printed.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "talvek/CLogger.h"
#include "talvek/IEventReceiver.h"
#include "talvek/core/littleEndian.h"
#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CImage.h"
#include "talvek/video/IImageLoader.h"
#include "talvek/video/JpegCommon.h"
#include "talvek/video/pixel_format.h"

namespace {

using namespace talvek;
using namespace talvek::video;

class CSilentReceiver : public IEventReceiver {
public:
    bool onEvent(const SEvent&) override { return true; }
};

constexpr uint64_t kLargestDeclaredImage = uint64_t(1) << 20;

enum ELoader { BMP, DDS, JPEG, PNG, TGA };

uint32_t readBigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

struct SJpegHeader {
    SJpegErrorManager error;
    jpeg_decompress_struct info;
};

// The frame size libjpeg reads from the header, as the JPEG loader does; 0 when it cannot.
uint64_t jpegPixels(SJpegHeader& jpeg, const uint8_t* data, size_t size)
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
uint64_t declaredPixels(int loader, const uint8_t* file, size_t size)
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

struct SLoaders {
    CSilentReceiver receiver;
    CLogger* logger = new CLogger(&receiver);
    boost::intrusive_ptr<IImageLoader> loaders[5] = {createImageLoaderBMP(), createImageLoaderDDS(),
                                                     createImageLoaderJPG(), createImageLoaderPNG(),
                                                     createImageLoaderTGA()};
    SLoaders() { os::Printer::Logger = logger; }
};

void checkImage(const CImage& image)
{
    const E_COLOR_FORMAT format = image.getColorFormat();
    if (!image.getData() || image.getDimension().Width <= 0 || image.getDimension().Height <= 0)
        std::abort();
    if (pixel_format::isCompressed(format))
        return;
    if (format != ECF_A1R5G5B5 && format != ECF_R8G8B8 && format != ECF_A8R8G8B8 &&
        format != ECF_R8G8B8A8)
        std::abort();
    // Touch the last byte of the pixels: the image really holds its whole size.
    const uint8_t* data = static_cast<const uint8_t*>(image.getData());
    volatile uint8_t last = data[uint64_t(image.getPitch()) * image.getDimension().Height - 1];
    (void)last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SLoaders loaders;
    if (size == 0)
        return 0;
    const int which = data[0] % 5;
    const IImageLoader& loader = *loaders.loaders[which];
    const size_t fileSize = size - 1;
    if (declaredPixels(which, data + 1, fileSize) > kLargestDeclaredImage)
        return 0;
    char* bytes = static_cast<char*>(std::malloc(fileSize ? fileSize : 1));
    std::memcpy(bytes, data + 1, fileSize);

    io::IReadFile* probe = io::createMemoryReadFile(bytes, long(fileSize), "fuzz", false);
    loader.isALoadableFileFormat(probe);
    probe->drop();

    io::IReadFile* file = io::createMemoryReadFile(bytes, long(fileSize), "fuzz", false);
    {
        const boost::intrusive_ptr<CImage> image = loader.loadImage(file);
        if (image)
            checkImage(*image);
    }
    file->drop();
    std::free(bytes);
    return 0;
}
