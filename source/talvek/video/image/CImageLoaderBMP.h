// Loads Windows bitmaps: 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed or (8 and 4 bits)
// run-length encoded. 1, 4, 8 and 16-bit files give ECF_A1R5G5B5 images, 24-bit ECF_R8G8B8 and
// 32-bit ECF_A8R8G8B8, all opaque; rows stored bottom up (a positive height) are turned top down.
// See IImageLoader for ownership, threads and failures.
//
// File layout (little-endian): the 14-byte file header and the 40-byte information header, read
// together as SBMPHeader; a larger information header (versions 4 and 5) is skipped, its extra
// fields unused. The palette of 32-bit entries (blue, green, red, reserved) follows the
// information header up to the data offset; the rows follow at the data offset, each padded to a
// multiple of 4 bytes.
#pragma once

#include "talvek/video/image/IImageLoader.h"

namespace talvek {
namespace video {

class CImageLoaderBMP : public IImageLoader {
public:
    // The name contains ".bmp" or ".BMP".
    bool isALoadableFileExtension(const char* fileName) const override;
    // The first two bytes are "BM".
    bool isALoadableFileFormat(io::IReadFile* file) const override;

protected:
    boost::intrusive_ptr<CImage> decodeImage(io::IReadFile* file) const override;
};

}  // namespace video
}  // namespace talvek
