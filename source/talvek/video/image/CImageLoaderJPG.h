// Loads JPEG images through libjpeg (interface version 62) as ECF_R8G8B8: baseline, progressive
// and arithmetic-coded files, grey or colour, decoded with the integer DCT and without fancy
// upsampling. The whole file is read into memory first. A file that ends early is decoded up to
// where it ends (libjpeg is handed an end marker; the rest of the image is grey) rather than
// refused. See IImageLoader for ownership, threads and failures: libjpeg's errors and warnings
// are logged as "JPEG FATAL ERROR: <libjpeg's message>", and its errors are caught through a long
// jump. libjpeg's memory comes from the engine's allocation hooks (JpegCommon.h).
#pragma once

#include "talvek/video/image/IImageLoader.h"

namespace talvek {
namespace video {

class CImageLoaderJPG : public IImageLoader {
public:
    // The name contains ".jpg" or ".JPG".
    bool isALoadableFileExtension(const char* fileName) const override;
    // The 4 bytes at offset 6 are "JFIF" (or those bytes in reverse order). Files without a JFIF
    // marker (Exif ones, say) are recognised by their extension only.
    bool isALoadableFileFormat(io::IReadFile* file) const override;

protected:
    boost::intrusive_ptr<CImage> decodeImage(io::IReadFile* file) const override;
};

}  // namespace video
}  // namespace talvek
