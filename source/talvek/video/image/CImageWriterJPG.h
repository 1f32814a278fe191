// JPEG files through libjpeg (baseline, 3 components, RGB input). `param` is the quality, 1-100;
// 0 means 75. libjpeg's errors (a short write among them) end the encoding through a long jump;
// the writer then fails without a log line.
#pragma once

#include "talvek/video/image/IImageWriter.h"

namespace talvek {
namespace video {

class CImageWriterJPG : public IImageWriter {
public:
    bool isAWriteableFileExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image,
                    uint32_t param) const override;
};

}  // namespace video
}  // namespace talvek
