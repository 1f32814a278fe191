// Makes the textures of a resource file's images through the texture manager: by the file name
// in the document's folder, by the file name alone, or from a memory block the source file offers
// for the name. A game may derive its own. Stateless; renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/stringc.h"

namespace talvek {
namespace io {
class IReadFile;
}
namespace video {
class CTextureManager;
class ITexture;
}  // namespace video

namespace collada {

class CResFile;
struct SImage;
struct SImageIFL;

class CResFactory {
public:
    virtual ~CResFactory() = default;
    // Null when no route finds the image.
    virtual boost::intrusive_ptr<video::ITexture>
    getTexture(CResFile* file, const core::stringc& directory, io::IReadFile* source,
               video::CTextureManager* textures, const SImage* image);
    virtual boost::intrusive_ptr<video::ITexture>
    getTexture(CResFile* file, const core::stringc& directory, io::IReadFile* source,
               video::CTextureManager* textures, const SImageIFL* list, int frame);

protected:
    boost::intrusive_ptr<video::ITexture>
    getTextureImpl(const core::stringc& directory, io::IReadFile* source,
                   video::CTextureManager* textures, const char* fileName, const char* textureName);
};

}  // namespace collada
}  // namespace talvek
