// PNG files through libpng: 8-bit RGB, or RGBA for the formats with alpha. libpng's errors log
// "PNG FATAL ERROR: <message>" and return through a long jump; the writer then fails.
#pragma once

#include "talvek/video/image/IImageWriter.h"

namespace talvek {
namespace video {

class CImageWriterPNG : public IImageWriter {
public:
    bool isAWriteableFileExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image,
                    uint32_t param) const override;
};

}  // namespace video
}  // namespace talvek
