// Turns image files into CImage objects. One loader per file format (BMP, DDS, JPEG, PNG, TGA);
// the texture manager asks each whether it recognises a file's content, then whether it accepts
// the file's name, and lets the first that does decode it.
//
// Loaders hold no state: any number of files may be decoded with one loader, one after the other,
// on the renderer thread. A loader is handed out in an intrusive pointer that holds its one
// reference.
//
// Failure: loadImage returns null. Every refusal logs one line at the error level (the format's
// own texts where it has them, otherwise "CImageLoaderXXX::loadImage: <what>"), except the few
// files a loader declines silently (a BMP with a wrong Id or bit depth, a DDS with a wrong header
// size, flags or FourCC). Files are untrusted: every size, count and offset is checked against the
// bytes actually read, so a damaged file gives null (or an image), never a read past its data.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/video/image/CImage.h"

namespace talvek {
namespace io {
class IReadFile;
}

namespace video {

class IImageLoader : public IReferenceCounted {
public:
    // True when the name has the format's extension (see each loader).
    virtual bool isALoadableFileExtension(const char* fileName) const = 0;

    // True when the content from the file's current position looks like the format. Reads (and
    // moves) the file; a null file is never loadable.
    virtual bool isALoadableFileFormat(io::IReadFile* file) const = 0;

    // Decodes the file, which starts at offset 0; null on failure. The image is new (reference
    // count 0 until the returned pointer holds it).
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const;

protected:
    // The format's work for loadImage: file is not null. Returns null after logging why, or an
    // image, which may still be empty when its memory could not be had (CImage said so).
    virtual boost::intrusive_ptr<CImage> decodeImage(io::IReadFile* file) const = 0;
};

// The loaders, each in a pointer of its own.
boost::intrusive_ptr<IImageLoader> createImageLoaderBMP();
boost::intrusive_ptr<IImageLoader> createImageLoaderDDS();
boost::intrusive_ptr<IImageLoader> createImageLoaderJPG();
boost::intrusive_ptr<IImageLoader> createImageLoaderPNG();
boost::intrusive_ptr<IImageLoader> createImageLoaderTGA();

}  // namespace video
}  // namespace talvek
