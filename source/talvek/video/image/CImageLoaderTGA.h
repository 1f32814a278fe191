// Loads Truevision TGA files of image types 2 (uncompressed true colour) and 10 (run-length
// encoded true colour) at 16, 24 and 32 bits per pixel: 16-bit files give ECF_A1R5G5B5 images
// (pixels as stored), 24 and 32-bit files ECF_R8G8B8A8 (24-bit ones opaque). Rows stored bottom
// up are turned top down. See IImageLoader for ownership, threads and failures.
//
// File layout (little-endian): the 18-byte header STGAHeader (id length, colour-map type, image
// type, first colour-map entry (2), colour-map length (2), colour-map entry size in bits, x and y
// origin (2 each), width and height (2 each), pixel depth in bits, image descriptor; descriptor
// bit 5 marks rows stored top down), the image id, the colour map (skipped: true-colour images
// do not use it), then the pixels, blue first. Files may end with the 26-byte footer
// STGAFileFooter: extension and developer offsets (4 each) and "TRUEVISION-XFILE." with a zero
// byte.
//
// Run-length packets: a header byte h; h < 128 is followed by h + 1 raw pixels, otherwise one
// pixel follows that is repeated h - 127 times.
#pragma once

#include "talvek/video/image/IImageLoader.h"

namespace talvek {
namespace video {

class CImageLoaderTGA : public IImageLoader {
public:
    // The name contains ".tga" or ".TGA".
    bool isALoadableFileExtension(const char* fileName) const override;
    // The file is longer than 25 bytes and ends with a footer whose signature is
    // "TRUEVISION-XFILE." and a zero byte.
    bool isALoadableFileFormat(io::IReadFile* file) const override;

protected:
    boost::intrusive_ptr<CImage> decodeImage(io::IReadFile* file) const override;
};

}  // namespace video
}  // namespace talvek
