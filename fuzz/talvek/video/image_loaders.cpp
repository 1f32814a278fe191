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
#include "talvek/video/image/CImage.h"
#include "talvek/video/image/IImageLoader.h"
#include "talvek/video/image/JpegCommon.h"
#include "talvek/video/pixel_format.h"

#include "ImageFuzzSupport.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using namespace fuzzsupport;

class CSilentReceiver : public IEventReceiver {
public:
    bool onEvent(const SEvent&) override { return true; }
};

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
