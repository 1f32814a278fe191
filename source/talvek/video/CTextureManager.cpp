#include "talvek/video/CTextureManager.h"

#include <cstring>

#include "talvek/IDevice.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/io/IFileArchive.h"
#include "talvek/io/IReadFile.h"
#include "talvek/io/IWriteFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/IImageLoader.h"
#include "talvek/video/IImageWriter.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace video {

namespace {

// The first four bytes of a ZIP local file header.
constexpr unsigned char ZipSignature[4] = {0x50, 0x4B, 3, 4};

// Keeps a file (or archive) that came with one reference for the caller.
template <class T> boost::intrusive_ptr<T> adoptReference(T* object)
{
    return boost::intrusive_ptr<T>(object, false);
}

bool readMagic(io::IReadFile* file, unsigned char* bytes, unsigned count)
{
    return file->read(bytes, count) == static_cast<int>(count);
}

template <class T> void appendGrabbed(std::vector<T*>& list, const boost::intrusive_ptr<T>& item)
{
    if (!item)
        return;
    item->grab();
    list.push_back(item.get());
}

template <class T> void dropAll(std::vector<T*>& list)
{
    for (T* item : list)
        item->drop();
    list.clear();
}

}  // namespace

CTextureManager::CTextureManager(IVideoDriver* driver) : m_driver(driver)
{
    if (driver && driver->getDevice())
        m_fileSystem = driver->getDevice()->getFileSystem();
    appendGrabbed(m_loaders, createImageLoaderBMP());
    appendGrabbed(m_loaders, createImageLoaderJPG());
    appendGrabbed(m_loaders, createImageLoaderTGA());
    appendGrabbed(m_loaders, createImageLoaderPNG());
    appendGrabbed(m_loaders, createImageLoaderDDS());
    appendGrabbed(m_writers, createImageWriterJPG());
    appendGrabbed(m_writers, createImageWriterTGA());
    appendGrabbed(m_writers, createImageWriterPNG());
}

CTextureManager::~CTextureManager()
{
    // A texture that outlives its driver must never call back into it.
    clearDriverSpecificResources();
    m_textures.removeAll(true);
    dropAll(m_loaders);
    dropAll(m_writers);
}

// ---- Lookup and loading -----------------------------------------------------------------------

core::stringc CTextureManager::getHashName(const char* name) const
{
    if (m_useHashedNames && m_fileSystem)
        return m_fileSystem->getAbsolutePath(core::stringc(name));
    return core::stringc(name);
}

boost::intrusive_ptr<ITexture> CTextureManager::findTexture(const char* name) const
{
    if (!name)
        return nullptr;
    return m_textures.get(m_textures.getId(name));
}

boost::intrusive_ptr<ITexture> CTextureManager::getTexture(const char* fileName, const char* name)
{
    if (!fileName)
        return nullptr;
    const core::stringc key = name ? core::stringc(name) : getHashName(fileName);
    if (boost::intrusive_ptr<ITexture> texture = findTexture(key.c_str()))
        return texture;
    const boost::intrusive_ptr<io::IReadFile> file =
        m_fileSystem ? adoptReference(m_fileSystem->createAndOpenFile(fileName)) : nullptr;
    if (!file) {
        os::Printer::log("Could not find texture file", fileName, ELL_ERROR);
        return nullptr;
    }
    return getTextureInternal(file.get(), key.c_str(), false);
}

boost::intrusive_ptr<ITexture> CTextureManager::getTexture(io::IReadFile* file, const char* name,
                                                           bool flag)
{
    if (!file)
        return nullptr;
    const core::stringc key = name ? core::stringc(name) : getHashName(file->getFileName());
    if (boost::intrusive_ptr<ITexture> texture = findTexture(key.c_str()))
        return texture;
    return getTextureInternal(file, key.c_str(), flag);
}

boost::intrusive_ptr<ITexture> CTextureManager::getTextureInternal(io::IReadFile* file,
                                                                   const char* key, bool flag)
{
    unsigned char magic[4];
    boost::intrusive_ptr<ITexture> texture;
    boost::intrusive_ptr<io::IReadFile> member;
    io::IReadFile* source = file;
    if (readMagic(file, magic, 4) && std::memcmp(magic, ZipSignature, 4) == 0) {
        // A zipped texture: the archive holds one member named like the archive itself.
        if (file->seek(0, false)) {
            const boost::intrusive_ptr<io::IFileArchive> archive =
                io::createZipReader(file, true, true);
            member = adoptReference(archive->openFile(file->getFileName()));
        }
        source = member.get();
        if (source)
            texture = loadTextureFromFile(source, key, flag);
    } else if (file->seek(0, false)) {
        texture = loadTextureFromFile(file, key, flag);
    }
    const char* fileName = source ? source->getFileName() : file->getFileName();
    if (!registerLoaded(texture, key, fileName))
        os::Printer::log("Could not load texture", file->getFileName(), ELL_ERROR);
    return texture;
}

boost::intrusive_ptr<ITexture> CTextureManager::loadTextureFromFile(io::IReadFile* file,
                                                                    const char* key, bool flag)
{
    const long start = file->getPos();
    unsigned char magic[4];
    const bool native = readMagic(file, magic, 4) && std::memcmp(magic, "BTEX", 4) == 0;
    if (!file->seek(start, false))
        return nullptr;
    if (native)
        return m_driver->createDeviceDependentNativeTextureFromFile(file, key, flag);
    const boost::intrusive_ptr<CImage> image = createImageFromFile(file);
    if (!image)
        return nullptr;
    boost::intrusive_ptr<ITexture> texture =
        m_driver->createTexture(image, key, (m_flags & KEEP_IMAGES) != 0);
    if (texture)
        os::Printer::log("Loaded texture", file->getFileName(), ELL_INFORMATION);
    return texture;
}

bool CTextureManager::registerLoaded(const boost::intrusive_ptr<ITexture>& texture, const char* key,
                                     const char* fileName)
{
    if (!texture)
        return false;
    // Only the unbound placeholder itself may carry its name.
    if (texture->getName() == UnboundTextureName && std::strcmp(key, UnboundTextureName) != 0)
        return false;
    const std::uint16_t id = insert(texture);
    if (id != Collection::InvalidId)
        m_textures.getProperties(id).FileName = fileName;
    return true;
}

std::uint16_t CTextureManager::insert(const boost::intrusive_ptr<ITexture>& texture)
{
    const std::uint16_t id = m_textures.insert(texture->getName().c_str(), texture, false);
    texture->setID(id);
    return id;
}

// ---- Adding, renaming, removing ---------------------------------------------------------------

core::stringc CTextureManager::createUniqueName(const char* name) const
{
    if (m_textures.getId(name) == Collection::InvalidId)
        return core::stringc(name);
    const std::size_t length = std::strlen(name);
    // The room holds the name and its suffix; a name too long for any suffix has none.
    if (length + 2 > UNIQUE_NAME_ROOM)
        return core::stringc();
    char* room = static_cast<char*>(core::allocProcessBuffer(UNIQUE_NAME_ROOM));
    if (!room)
        return core::stringc();
    std::memcpy(room, name, length);
    std::size_t end = length;
    room[end++] = 'A';
    room[end] = '\0';
    core::stringc result;
    for (;;) {
        if (m_textures.getId(room) == Collection::InvalidId) {
            result = room;
            break;
        }
        if (room[end - 1] != 'Z') {
            ++room[end - 1];
            continue;
        }
        // Carry: the trailing 'Z's become 'A', the letter before them counts up, and the suffix
        // grows by one letter.
        if (end + 1 >= UNIQUE_NAME_ROOM)
            break;
        std::size_t i = end;
        while (i > length && room[i - 1] == 'Z')
            room[--i] = 'A';
        if (i > length)
            ++room[i - 1];
        room[end++] = 'A';
        room[end] = '\0';
    }
    core::releaseProcessBuffer(room);
    return result;
}

boost::intrusive_ptr<ITexture> CTextureManager::claimName(const char* name, bool failIfExists,
                                                          core::stringc& unique) const
{
    unique = name;
    boost::intrusive_ptr<ITexture> existing = findTexture(name);
    if (!existing)
        return nullptr;
    if (failIfExists) {
        os::Printer::log("Texture name exists already", name, ELL_INFORMATION);
        return existing;
    }
    unique = createUniqueName(name);
    if (unique.empty()) {
        os::Printer::log("Could not generate a unique name", name, ELL_ERROR);
        return existing;
    }
    return nullptr;
}

boost::intrusive_ptr<ITexture>
CTextureManager::addTexture(const char* name, const boost::intrusive_ptr<CImage>& image,
                            bool failIfExists)
{
    if (!name || !image)
        return nullptr;
    core::stringc unique;
    if (boost::intrusive_ptr<ITexture> existing = claimName(name, failIfExists, unique))
        return existing;
    boost::intrusive_ptr<ITexture> texture =
        m_driver->createTexture(image, unique.c_str(), (m_flags & KEEP_IMAGES) != 0);
    registerLoaded(texture, unique.c_str(), "");
    return texture;
}

boost::intrusive_ptr<ITexture> CTextureManager::addTexture(const core::dimension2d<int>& size,
                                                           const char* name, E_COLOR_FORMAT format,
                                                           bool failIfExists)
{
    if (!name)
        return nullptr;
    core::stringc unique;
    if (boost::intrusive_ptr<ITexture> existing = claimName(name, failIfExists, unique))
        return existing;
    boost::intrusive_ptr<ITexture> texture = m_driver->createTexture(
        createImage(format, size), unique.c_str(), (m_flags & KEEP_IMAGES) != 0);
    if (texture)
        insert(texture);
    return texture;
}

bool CTextureManager::renameTexture(const boost::intrusive_ptr<ITexture>& texture,
                                    const char* newName)
{
    if (!texture || !newName)
        return false;
    const core::stringc oldName = texture->getName();
    texture->setName(newName);
    const std::uint16_t id = m_textures.getId(oldName.c_str());
    if (id == Collection::InvalidId || !m_textures.rename(id, newName, false)) {
        texture->setName(oldName.c_str());
        return false;
    }
    return true;
}

void CTextureManager::removeTexture(ITexture* texture)
{
    if (!texture)
        return;
    const std::uint16_t id = m_textures.getId(texture->getName().c_str());
    const bool isMissing = texture == m_missingTexture;
    if (m_textures.remove(id, true) && isMissing)
        m_missingTexture = nullptr;
}

void CTextureManager::removeTexture(boost::intrusive_ptr<ITexture>& texture)
{
    if (!texture)
        return;
    const boost::intrusive_ptr<ITexture> held = texture;
    texture.reset();
    removeTexture(held.get());
}

void CTextureManager::removeUnused()
{
    if (m_missingTexture && m_missingTexture->getReferenceCount() == 1)
        m_missingTexture = nullptr;
    if (m_unboundTexture && m_unboundTexture->getReferenceCount() == 1)
        m_unboundTexture = nullptr;
    m_textures.removeAll(false);
}

// ---- Placeholders -----------------------------------------------------------------------------

boost::intrusive_ptr<ITexture> CTextureManager::makePlaceHolder(const char* name, SColor pixel,
                                                                boost::intrusive_ptr<CImage>& image,
                                                                ITexture*& texture)
{
    if (texture)
        return texture;
    const ELOG_LEVEL previous = os::Printer::getLogLevel();
    os::Printer::setLogLevel(ELL_NONE);
    if (!image) {
        image = createImage(ECF_R8G8B8A8, core::dimension2d<int>(1, 1));
        if (image && image->getData())
            std::memcpy(image->getData(), &pixel, 4);
    }
    boost::intrusive_ptr<ITexture> made = addTexture(name, image, true);
    texture = made.get();
    os::Printer::setLogLevel(previous);
    return made;
}

boost::intrusive_ptr<ITexture> CTextureManager::getMissingTexturePlaceHolder()
{
    return makePlaceHolder(MissingTextureName, SColor(255, 0, 128, 255), m_missingImage,
                           m_missingTexture);
}

boost::intrusive_ptr<ITexture> CTextureManager::getUnboundTexturePlaceHolder()
{
    return makePlaceHolder(UnboundTextureName, SColor(55, 215, 55, 255), m_unboundImage,
                           m_unboundTexture);
}

// ---- Images -----------------------------------------------------------------------------------

boost::intrusive_ptr<CImage> CTextureManager::createImageFromFile(const char* fileName)
{
    const boost::intrusive_ptr<io::IReadFile> file =
        m_fileSystem && fileName ? adoptReference(m_fileSystem->createAndOpenFile(fileName))
                                 : nullptr;
    if (!file) {
        os::Printer::log("Could not open file of image", fileName ? fileName : "", ELL_WARNING);
        return nullptr;
    }
    return createImageFromFile(file.get());
}

boost::intrusive_ptr<CImage> CTextureManager::createImageFromFile(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    for (const IImageLoader* loader : m_loaders) {
        if (!file->seek(0, false) || !loader->isALoadableFileFormat(file))
            continue;
        if (file->seek(0, false))
            if (boost::intrusive_ptr<CImage> image = loader->loadImage(file))
                return image;
    }
    for (const IImageLoader* loader : m_loaders) {
        if (!loader->isALoadableFileExtension(file->getFileName()) || !file->seek(0, false))
            continue;
        if (boost::intrusive_ptr<CImage> image = loader->loadImage(file))
            return image;
    }
    return nullptr;
}

boost::intrusive_ptr<CImage>
CTextureManager::createImageFromData(E_COLOR_FORMAT format, const core::dimension2d<int>& size,
                                     void* data, bool takeOwnership, bool ownData)
{
    return boost::intrusive_ptr<CImage>(new (memory::EMH_DEFAULT)
                                            CImage(format, size, data, takeOwnership, ownData));
}

boost::intrusive_ptr<CImage> CTextureManager::createImage(E_COLOR_FORMAT format,
                                                          const core::dimension2d<int>& size)
{
    return boost::intrusive_ptr<CImage>(new (memory::EMH_DEFAULT) CImage(format, size));
}

boost::intrusive_ptr<CImage> CTextureManager::createImage(E_COLOR_FORMAT format,
                                                          const boost::intrusive_ptr<CImage>& image)
{
    if (!image)
        return nullptr;
    return boost::intrusive_ptr<CImage>(new (memory::EMH_DEFAULT) CImage(format, image));
}

boost::intrusive_ptr<CImage> CTextureManager::createImage(const boost::intrusive_ptr<CImage>& image,
                                                          const core::position2d<int>& position,
                                                          const core::dimension2d<int>& size)
{
    if (!image)
        return nullptr;
    return boost::intrusive_ptr<CImage>(new (memory::EMH_DEFAULT) CImage(image, position, size));
}

bool CTextureManager::writeImageToFile(const boost::intrusive_ptr<CImage>& image,
                                       const char* fileName, std::uint32_t param)
{
    if (!image || !fileName || !m_fileSystem)
        return false;
    for (const IImageWriter* writer : m_writers) {
        if (!writer->isAWriteableFileExtension(fileName))
            continue;
        const boost::intrusive_ptr<io::IWriteFile> file =
            adoptReference(m_fileSystem->createAndWriteFile(fileName, false));
        if (file && writer->writeImage(file.get(), image, param))
            return true;
    }
    return false;
}

void CTextureManager::addExternalImageLoader(IImageLoader* loader)
{
    if (loader)
        appendGrabbed(m_loaders, boost::intrusive_ptr<IImageLoader>(loader));
}

void CTextureManager::addExternalImageWriter(IImageWriter* writer)
{
    if (writer)
        appendGrabbed(m_writers, boost::intrusive_ptr<IImageWriter>(writer));
}

// ---- Driver resources -------------------------------------------------------------------------

void CTextureManager::clearDriverSpecificResources()
{
    for (auto it = m_textures.idBegin(); it != m_textures.idEnd(); ++it)
        if (const boost::intrusive_ptr<ITexture>& texture = m_textures.get(it->second.Id))
            texture->releaseDriverSpecificResources();
}

void CTextureManager::unloadTexture(ITexture* texture)
{
    if (texture)
        texture->unload();
}

unsigned CTextureManager::unloadAllTexture()
{
    unsigned visited = 0;
    for (auto it = m_textures.idBegin(); it != m_textures.idEnd(); ++it, ++visited)
        unloadTexture(m_textures.get(it->second.Id).get());
    return visited;
}

}  // namespace video
}  // namespace talvek
