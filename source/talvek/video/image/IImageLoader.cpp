#include "talvek/video/image/IImageLoader.h"

#include "talvek/os/Printer.h"

namespace talvek {
namespace video {

boost::intrusive_ptr<CImage> IImageLoader::loadImage(io::IReadFile* file) const
{
    if (!file) {
        os::Printer::log("IImageLoader::loadImage: no file", ELL_ERROR);
        return nullptr;
    }
    boost::intrusive_ptr<CImage> image = decodeImage(file);
    // An empty image is one whose memory could not be had; CImage has logged that already.
    if (image && !image->getData())
        return nullptr;
    return image;
}

}  // namespace video
}  // namespace talvek
