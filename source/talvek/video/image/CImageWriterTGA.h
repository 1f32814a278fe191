// TGA files: uncompressed true colour (image type 2), rows top down, with the version 2 footer.
//
// Layout (little-endian): an 18-byte header (id length 0, colour-map type 0, image type 2,
// colour-map first entry, length and entry size 0, x and y origin 0, width and height as 16-bit
// values, pixel depth, image descriptor: bit 5 = rows top down, bits 0-3 = alpha bits), the rows
// (16-bit ECF_A1R5G5B5 words, 24-bit blue-green-red, or 32-bit blue-green-red-alpha), and the
// 26-byte footer (extension and developer offsets 0, "TRUEVISION-XFILE." and a zero byte).
// Images wider or taller than 65535 pixels cannot be stored and fail without writing.
#pragma once

#include "talvek/video/image/IImageWriter.h"

namespace talvek {
namespace video {

class CImageWriterTGA : public IImageWriter {
public:
    bool isAWriteableFileExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image,
                    uint32_t param) const override;
};

}  // namespace video
}  // namespace talvek
