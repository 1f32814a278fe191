// Loads PNG images through libpng: every colour type at every bit depth, interlaced or not.
// Images with an alpha channel or a transparency chunk give ECF_R8G8B8A8, all others ECF_R8G8B8;
// 16-bit samples keep their high byte, low depths are scaled up, grey becomes RGB. See
// IImageLoader for ownership, threads and failures; libpng's errors are caught (through
// png_jmpbuf) and logged as "PNG FATAL ERROR: <libpng's message>".
#pragma once

#include "talvek/video/image/IImageLoader.h"

namespace talvek {
namespace video {

class CImageLoaderPng : public IImageLoader {
public:
    // The text from the name's last '.' is exactly ".png" or ".PNG".
    bool isALoadableFileExtension(const char* fileName) const override;
    // The first 8 bytes are the PNG signature.
    bool isALoadableFileFormat(io::IReadFile* file) const override;

protected:
    boost::intrusive_ptr<CImage> decodeImage(io::IReadFile* file) const override;
};

}  // namespace video
}  // namespace talvek
