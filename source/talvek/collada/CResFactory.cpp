/*
 * Finds or makes the texture for an image record or for one frame of an image list. Both overloads
 * only choose the file name and texture name, then pass them to getTextureImpl, which tries its
 * sources in order and returns at the first hit. Nothing is kept between calls, and a failure
 * comes back as null.
 */
#include "talvek/collada/CResFactory.h"

#include "talvek/collada/CResFileManager.h"
#include "talvek/io/CMemoryReadFile.h"
#include "talvek/io/DataRootNames.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/ITexture.h"

namespace talvek {
namespace collada {

boost::intrusive_ptr<video::ITexture>
CResFactory::getTexture(CResFile*, const core::stringc& directory, io::IReadFile* source,
                        video::CTextureManager* textures, const SImage* image)
{
    // Without a manager the texture name stays null, just as when the option is off.
    const CResFileManager* manager = CResFileManager::Inst;
    const char* name =
        manager && manager->getUseImageIdAsTextureName() ? image->Id.c_str() : nullptr;
    return getTextureImpl(directory, source, textures, image->FileName.c_str(), name);
}

boost::intrusive_ptr<video::ITexture>
CResFactory::getTexture(CResFile*, const core::stringc& directory, io::IReadFile* source,
                        video::CTextureManager* textures, const SImageIFL* list, int frame)
{
    return getTextureImpl(directory, source, textures,
                          list->getFrameFileName(static_cast<std::uint32_t>(frame)), nullptr);
}

boost::intrusive_ptr<video::ITexture> CResFactory::getTextureImpl(const core::stringc& directory,
                                                                  io::IReadFile* source,
                                                                  video::CTextureManager* textures,
                                                                  const char* fileName,
                                                                  const char* textureName)
{
    if (!textures || !fileName)
        return nullptr;
    // The name comes from the document, so it is checked before a path is built from it.
    if (io::leavesDataRoot(fileName)) {
        os::logFailure("CResFactory::getTexture", "image name %s leaves the data root", fileName);
        return nullptr;
    }
    // The document's folder goes first: with folder a/b and name c.png, a/b/c.png wins over a bare
    // c.png.
    const core::stringc inFolder = directory + "/" + fileName;
    if (boost::intrusive_ptr<video::ITexture> texture =
            textures->getTexture(inFolder.c_str(), textureName))
        return texture;
    if (boost::intrusive_ptr<video::ITexture> texture = textures->getTexture(fileName, textureName))
        return texture;
    long size = 0;
    const void* block = source ? source->getExternalBuffer(fileName, &size) : nullptr;
    if (!block || size <= 0)
        return nullptr;
    // The memory file is named by the in-folder path; the drop below gives back the creator's
    // reference.
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(const_cast<void*>(block), size, inFolder.c_str(), false);
    boost::intrusive_ptr<video::ITexture> texture = textures->getTexture(file, textureName, false);
    file->drop();
    return texture;
}

}  // namespace collada
}  // namespace talvek
