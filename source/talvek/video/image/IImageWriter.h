// Stores a CImage in a file of one format. The texture manager keeps a list of writers and uses
// the first that accepts a file name's extension and succeeds. Writers hold no state; renderer
// thread only, like every reference-counted object.
//
// Failure: writeImage returns false; the file may then hold part of an image. Every writer
// accepts ECF_R5G6B5, ECF_A1R5G5B5, ECF_R8G8B8, ECF_A8R8G8B8 and ECF_R8G8B8A8 (the format the
// loaders and textures produce), converting to what its file format stores.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/io/IWriteFile.h"
#include "talvek/video/image/CImage.h"

namespace talvek {
namespace video {

class IImageWriter : public IReferenceCounted {
public:
    // True when this writer stores files of the name's extension.
    virtual bool isAWriteableFileExtension(const char* fileName) const = 0;
    // Writes the image to the file; `param` is writer-specific (the JPEG quality).
    virtual bool writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image,
                            uint32_t param) const = 0;
};

// The writers, each in a pointer of its own.
boost::intrusive_ptr<IImageWriter> createImageWriterJPG();
boost::intrusive_ptr<IImageWriter> createImageWriterPNG();
boost::intrusive_ptr<IImageWriter> createImageWriterTGA();

}  // namespace video
}  // namespace talvek
