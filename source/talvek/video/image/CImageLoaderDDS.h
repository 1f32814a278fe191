// Loads DirectDraw surfaces holding block-compressed textures: DXT1, DXT2/DXT3, DXT4/DXT5 and
// the ATC formats. The blocks are kept as stored, level 0 followed by the mip levels, in one data
// block (CImage's back-to-back form). Volume textures, uncompressed surfaces and other FourCCs are
// not read. See IImageLoader for ownership, threads and failures.
//
// File layout (little-endian): the magic "DDS " and the 124-byte header of 32-bit fields, of
// which the loader uses size (header offset 0, must be 124), flags (4; 0x1001 = capabilities and
// pixel format present, 0x800000 = depth), height (8), width (12), depth (20), mip-map count
// (24), pixel-format flags (76; 4 = FourCC present) and FourCC (80). The blocks follow at file
// offset 128, each level max(1, (w + 3) / 4) × max(1, (h + 3) / 4) blocks of 8 bytes (DXT1, ATC)
// or 16 (the others), w and h halving from level to level.
#pragma once

#include "talvek/video/image/IImageLoader.h"

namespace talvek {
namespace video {

class CImageLoaderDDS : public IImageLoader {
public:
    // The name contains ".dds".
    bool isALoadableFileExtension(const char* fileName) const override;
    // The first three bytes are "DDS".
    bool isALoadableFileFormat(io::IReadFile* file) const override;

protected:
    boost::intrusive_ptr<CImage> decodeImage(io::IReadFile* file) const override;
};

}  // namespace video
}  // namespace talvek
