/*
 * Finds, loads, names and reloads textures, keeping them in one registry keyed by name. A request
 * looks its key up first; only a miss reads the file, which is unzipped if needed, handed to the
 * driver as a native container or decoded by the image loaders, and then registered with its file
 * names. Those names lead loadTexture back to the file when a GL object has to be made again. The
 * colour key and normal map functions lock a texture, rewrite its pixels in place and unlock it.
 */
#include "talvek/video/CTextureManager.h"

#include <cstring>
#include <vector>

#include "talvek/IDevice.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/core/vector3d.h"
#include "talvek/io/IFileArchive.h"
#include "talvek/io/IReadFile.h"
#include "talvek/io/IWriteFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/gl/CCommonGLDriverBase.h"
#include "talvek/video/gl/CGLTexture.h"
#include "talvek/video/image/IImageLoader.h"
#include "talvek/video/image/IImageWriter.h"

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

// Moves the file position past the bytes, so callers seek back afterwards. A file with fewer than
// count bytes gives false.
bool readMagic(io::IReadFile* file, unsigned char* bytes, unsigned count)
{
    return file->read(bytes, count) == static_cast<int>(count);
}

// The lists hold raw pointers, so each entry needs a reference of its own that outlasts the smart
// pointer passed in; dropAll gives it back. A null item is skipped, so the lists never hold null.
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
    // Without a driver or device no file system is fetched here, which is why the file functions
    // test m_fileSystem before they use it.
    if (driver && driver->getDevice())
        m_fileSystem = driver->getDevice()->getFileSystem();
    // The order of this list is the order in which createImageFromFile asks the loaders; external
    // loaders are appended and so come after these.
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
    // The release above walks the registry, so it has to come before the registry is emptied.
    m_textures.removeAll(true);
    dropAll(m_loaders);
    dropAll(m_writers);
}

// ---- Lookup and loading -----------------------------------------------------------------------

core::stringc CTextureManager::getHashName(const char* name) const
{
    // With hashed names the key is the absolute path, so different spellings of a path to one file
    // find the same texture.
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
    // A given name is the key as it stands; otherwise the key comes from the file name. The lookup
    // comes before the file is opened, so a registered texture is returned without touching the
    // disk, even if it was loaded from another file under that name.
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
    // Same key rule as for a file name. On a hit the open file is not read at all.
    const core::stringc key = name ? core::stringc(name) : getHashName(file->getFileName());
    if (boost::intrusive_ptr<ITexture> texture = findTexture(key.c_str()))
        return texture;
    return getTextureInternal(file, key.c_str(), flag);
}

// Opens the source, loads it and registers the result. A source that cannot be opened and a load
// that fails both leave the texture null, which registerLoaded refuses, so one message covers
// both.
boost::intrusive_ptr<ITexture> CTextureManager::getTextureInternal(io::IReadFile* file,
                                                                   const char* key, bool flag)
{
    boost::intrusive_ptr<ITexture> texture;
    // Owns the unzipped file; source may point to it, so it has to live until the last use of
    // source.
    boost::intrusive_ptr<io::IReadFile> member;
    io::IReadFile* source = openTextureSource(file, member);
    if (source)
        texture = loadTextureFromFile(source, key, flag);
    // For a zipped texture this is the name of the archive member, while the outer file's name is
    // recorded as the source. Reloading opens the outer file and unzips it again.
    const char* fileName = source ? source->getFileName() : file->getFileName();
    if (!registerLoaded(texture, key, fileName, file->getFileName()))
        os::Printer::log("Could not load texture", file->getFileName(), ELL_ERROR);
    return texture;
}

// Returns the file itself, rewound, or the member of a zipped one. The result is a raw pointer:
// for a zipped file it is kept alive by member alone, and it is null if the archive or its member
// cannot be opened.
io::IReadFile* CTextureManager::openTextureSource(io::IReadFile* file,
                                                  boost::intrusive_ptr<io::IReadFile>& member) const
{
    unsigned char magic[4];
    // A file shorter than four bytes counts as not zipped.
    const bool zipped = readMagic(file, magic, 4) && std::memcmp(magic, ZipSignature, 4) == 0;
    // Reading the signature moved the position; both the ZIP reader and the loaders are to start
    // at the first byte.
    if (!file->seek(0, false))
        return nullptr;
    if (!zipped)
        return file;
    // A zipped texture: the archive holds one member named like the archive itself.
    const boost::intrusive_ptr<io::IFileArchive> archive = io::createZipReader(file, true, true);
    if (archive)
        member = adoptReference(archive->openFile(file->getFileName()));
    return member.get();
}

// Two routes lead to a texture: a native container goes to the driver as a file, while other
// formats are decoded to an image first and uploaded from that.
boost::intrusive_ptr<ITexture> CTextureManager::loadTextureFromFile(io::IReadFile* file,
                                                                    const char* key, bool flag)
{
    const long start = file->getPos();
    unsigned char magic[4];
    const bool native = readMagic(file, magic, 4) && std::memcmp(magic, "BTEX", 4) == 0;
    // Goes back to where the check began, so the driver receives the container with its signature
    // still unread.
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

// Gives false for a null texture, so callers may pass on a failed creation unchecked. If the
// insertion yields no id, the file names are not recorded, but the result is still true.
bool CTextureManager::registerLoaded(const boost::intrusive_ptr<ITexture>& texture, const char* key,
                                     const char* fileName, const char* sourceFileName)
{
    if (!texture)
        return false;
    // Only the unbound placeholder itself may carry its name.
    if (texture->getName() == UnboundTextureName && std::strcmp(key, UnboundTextureName) != 0)
        return false;
    const std::uint16_t id = insert(texture);
    if (id != Collection::InvalidId) {
        m_textures.getProperties(id).FileName = fileName;
        m_textures.getProperties(id).SourceFileName = sourceFileName;
    }
    return true;
}

std::uint16_t CTextureManager::insert(const boost::intrusive_ptr<ITexture>& texture)
{
    // The registry key is the texture's own name. The id is stored in the texture because
    // getTextureText later finds the recorded file name through it.
    const std::uint16_t id = m_textures.insert(texture->getName().c_str(), texture, false);
    texture->setID(id);
    return id;
}

// ---- Adding, renaming, removing ---------------------------------------------------------------

core::stringc CTextureManager::createUniqueName(const char* name) const
{
    // A free name is returned unchanged; a taken one gets a suffix of capital letters, counted up
    // until no texture has the result. An empty string means failure: the name is too long, there
    // is no buffer, or the room ran out.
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
    // Both breaks lead to the release of the buffer below. If the room runs out, result is still
    // empty.
    for (;;) {
        if (m_textures.getId(room) == Collection::InvalidId) {
            result = room;
            break;
        }
        // Counting up the last letter covers 25 steps: "woodA" is followed by "woodB" and so on to
        // "woodZ".
        if (room[end - 1] != 'Z') {
            ++room[end - 1];
            continue;
        }
        // Carry: the trailing 'Z's become 'A', the letter before them counts up, and the suffix
        // grows by one letter.
        if (end + 1 >= UNIQUE_NAME_ROOM)
            break;
        // After "woodZ" the Z becomes A, no letter is left to count up, and the added letter gives
        // "woodAA". After "woodAZ" the last letter becomes A, the first becomes B, and the added
        // letter gives "woodBAA". As each carry lengthens the suffix, no candidate is tried twice.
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
    // A null result tells the caller to create its texture under the name left in unique; a
    // texture as the result is to be returned by the caller in place of a new one.
    unique = name;
    boost::intrusive_ptr<ITexture> existing = findTexture(name);
    if (!existing)
        return nullptr;
    if (failIfExists) {
        os::Printer::log("Texture name exists already", name, ELL_INFORMATION);
        return existing;
    }
    unique = createUniqueName(name);
    // With no free name to offer, the texture that already has the name is handed out, just as
    // with failIfExists.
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
    // The file names stay empty because there is no file; getReloadFileName then falls back to the
    // texture's name. A null texture is refused inside.
    registerLoaded(texture, unique.c_str(), "", "");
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
    // The test is needed because insert reads the texture's name and sets its id. No file names
    // are recorded on this path.
    if (texture)
        insert(texture);
    return texture;
}

bool CTextureManager::renameTexture(const boost::intrusive_ptr<ITexture>& texture,
                                    const char* newName)
{
    if (!texture || !newName)
        return false;
    // A copy of the old name is needed twice after setName has replaced it: to find the registry
    // entry, which is still filed under it, and to restore the texture if the registry refuses the
    // new name. Texture and registry thus keep the same name on failure.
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
    // Compared before the removal, which may destroy the texture. The member is a raw pointer and
    // would dangle if it stayed set after a successful removal.
    const bool isMissing = texture == m_missingTexture;
    if (m_textures.remove(id, true) && isMissing)
        m_missingTexture = nullptr;
}

void CTextureManager::removeTexture(boost::intrusive_ptr<ITexture>& texture)
{
    if (!texture)
        return;
    // Keeps the texture alive after the caller's pointer has been cleared, because the removal
    // still reads its name.
    const boost::intrusive_ptr<ITexture> held = texture;
    texture.reset();
    removeTexture(held.get());
}

void CTextureManager::removeUnused()
{
    // The placeholder pointers hold no reference. A count of 1 leaves just the registry's, so the
    // pointer is cleared before removeAll can destroy the texture behind it.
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
    // Once made, the placeholder is returned directly until its pointer is cleared. The one-pixel
    // image is kept separately, so a removed placeholder can be made again from it.
    if (texture)
        return texture;
    const ELOG_LEVEL previous = os::Printer::getLogLevel();
    // Hides messages from the creation below, such as the one for a name that exists already.
    // Nothing returns before the old level is restored.
    os::Printer::setLogLevel(ELL_NONE);
    if (!image) {
        // One pixel of this format takes four bytes, exactly what is copied from the colour as it
        // lies in memory.
        image = createImage(ECF_R8G8B8A8, core::dimension2d<int>(1, 1));
        if (image && image->getData())
            std::memcpy(image->getData(), &pixel, 4);
    }
    // With failIfExists set, a texture already registered under the placeholder's name is used as
    // the placeholder instead of a second one with a suffix. Should creation fail, the pointer
    // stays null and the next call tries again.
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

// Asks the loaders twice: first by content, then by file extension. A file whose content a loader
// recognises is thus decoded whatever it is called, and the extension serves only when no
// recognised content led to an image.
boost::intrusive_ptr<CImage> CTextureManager::createImageFromFile(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    for (const IImageLoader* loader : m_loaders) {
        if (!file->seek(0, false) || !loader->isALoadableFileFormat(file))
            continue;
        // The format check may have moved the position, so the file is rewound again before
        // decoding. A loader that recognises the file but fails to decode it does not end the
        // search.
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
        // The extension is checked before the file is created, so a name that no writer supports
        // leaves no empty file behind.
        if (!writer->isAWriteableFileExtension(fileName))
            continue;
        const boost::intrusive_ptr<io::IWriteFile> file =
            adoptReference(m_fileSystem->createAndWriteFile(fileName, false));
        // On failure the next writer that accepts the extension gets a newly opened file.
        if (file && writer->writeImage(file.get(), image, param))
            return true;
    }
    return false;
}

void CTextureManager::addExternalImageLoader(IImageLoader* loader)
{
    // The list takes its own reference, so the caller keeps the one it has. The loader is asked
    // after those already in the list.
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
    // Textures stay registered and keep their names; only what they hold in the driver is
    // released.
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
    // Counts the entries walked, including those that had nothing to unload.
    unsigned visited = 0;
    for (auto it = m_textures.idBegin(); it != m_textures.idEnd(); ++it, ++visited)
        unloadTexture(m_textures.get(it->second.Id).get());
    return visited;
}

// ---- Reloading after a lost context -----------------------------------------------------------

core::stringc CTextureManager::getReloadFileName(const ITexture* texture) const
{
    // The entry found by name is used only if it is this very texture, since another one may be
    // registered under the same name. Without a recorded source file the texture's name is taken
    // as the path.
    const std::uint16_t id = m_textures.getId(texture->getName().c_str());
    if (id != Collection::InvalidId && m_textures.get(id).get() == texture &&
        !m_textures.getProperties(id).SourceFileName.empty())
        return m_textures.getProperties(id).SourceFileName;
    return texture->getName();
}

// Reloads a container the driver can upload without decoding. True means the file has been dealt
// with, even if no GL object came of it; false asks loadTexture to decode the file with the image
// loaders.
bool CTextureManager::reloadNative(CGLTexture* texture, io::IReadFile* file)
{
    CCommonGLDriverBase* driver = texture->getDriver();
    const long start = file->getPos();
    unsigned char magic[8];
    const int got = file->read(magic, 8);
    // The size and formats start from the texture's present values and are passed by reference, so
    // the driver's loader can replace them.
    core::dimension2d<int> size = texture->getOriginalSize();
    int internalFormat = static_cast<int>(texture->getGLInternalFormat());
    int format = static_cast<int>(texture->getGLFormat());
    int dataType = static_cast<int>(texture->getGLDataType());
    unsigned mipCount = 0;
    std::uint32_t name = 0;
    // All eight bytes are needed here, as the container kind is in the second four. The DDS test
    // below needs only three.
    if (got == 8 && std::memcmp(magic, "BTEX", 4) == 0) {
        // Other containers load nothing: the texture stays without GL object.
        if (std::memcmp(magic + 4, "pvr\0", 4) != 0)
            return true;
        // Uploads go through the last texture unit, whose own binding loadTexture puts back at the
        // end through rebindLastUnitTexture.
        driver->setActiveTexture(driver->getLastTextureUnit());
        // The file is not rewound here, so the loader is told that eight bytes have been read
        // already.
        name = driver->loadPVRTexture(file, size, internalFormat, format, dataType, mipCount, 8);
        texture->setGLName(name);
        texture->setOriginalSize(size);
        texture->setGLFormats(static_cast<std::uint32_t>(internalFormat),
                              static_cast<std::uint32_t>(format),
                              static_cast<std::uint32_t>(dataType));
    } else if (got >= 3 && std::memcmp(magic, "DDS", 3) == 0) {
        // Unlike the branch above, this one hands the file over from its start, with the signature
        // unread.
        if (!file->seek(start, false))
            return false;
        driver->setActiveTexture(driver->getLastTextureUnit());
        name = driver->loadATCTexture(file, size, internalFormat, format, dataType, mipCount, 8);
        // A kind the driver does not upload (DXT4, an uncompressed DDS, ...) is decoded by the
        // image loaders, as it was at the first load.
        if (name == 0)
            return false;
        texture->setGLName(name);
    } else {
        return false;
    }
    // Fewer than two levels cannot serve a mipmap filter, so the flag is cleared. Otherwise the
    // highest level is the count less one, as levels count from 0: 5 levels give a maximum of 4.
    if (name != 0) {
        if (mipCount < 2 && texture->hasState(ITexture::ETS_HAS_MIPMAPS))
            texture->setState(ITexture::ETS_HAS_MIPMAPS, false);
        else if (mipCount >= 1)
            texture->setMaxMipLevel(static_cast<float>(mipCount - 1));
    }
    return true;
}

void CTextureManager::loadTexture(ITexture* texture)
{
    // Only the GL drivers' textures have GL objects to bring back, and only while their driver
    // lives.
    if (!texture || texture->getDriverType() != CGLTexture::DRIVER_TYPE || !m_fileSystem)
        return;
    // The cast relies on the driver type test above, which lets only the GL drivers' textures
    // through.
    CGLTexture* glTexture = static_cast<CGLTexture*>(texture);
    CCommonGLDriverBase* driver = glTexture->getDriver();
    if (!driver || glTexture->isReleased())
        return;
    const core::stringc fileName = getReloadFileName(texture);
    const boost::intrusive_ptr<io::IReadFile> file =
        adoptReference(m_fileSystem->createAndOpenFile(fileName.c_str()));
    // Logged before the file is tested, so the name appears for a missing file too.
    os::Printer::log("Load texture file", fileName.c_str(), ELL_ERROR);
    if (!file)
        return;
    boost::intrusive_ptr<io::IReadFile> member;
    io::IReadFile* source = openTextureSource(file.get(), member);
    if (!source)
        return;
    // The native route has set the GL name itself. This branch decodes the image, attaches it to
    // the texture, makes a GL name and then uploads; the image must be attached before copyTexture
    // runs and is released only after it.
    if (!reloadNative(glTexture, source)) {
        const boost::intrusive_ptr<CImage> image = createImageFromFile(source);
        if (!image)
            return;
        glTexture->takeImage(image);
        // The flag is set from the driver's option, because the texture may have lost it in an
        // earlier reload.
        glTexture->setState(ITexture::ETS_HAS_MIPMAPS, driver->getOption(EDO_MIPMAPS));
        driver->generateTextureName(glTexture);
        driver->copyTexture(glTexture, true);
        if ((m_flags & KEEP_IMAGES) == 0)
            glTexture->releaseImage();
    }
    // Without a GL object there is nothing to set filters on, as for a container kind that
    // reloadNative passes over.
    if (glTexture->getGLName() == CGLTexture::NO_GL_NAME)
        return;
    const bool mipMapped = glTexture->hasState(ITexture::ETS_HAS_MIPMAPS);
    // A new GL object starts with GL's default parameters, whose minifying filter expects mipmaps;
    // a texture without them would be incomplete. The filters are therefore set again and sent to
    // GL.
    glTexture->setMagFilter(ITexture::FILTER_LINEAR);
    glTexture->setMinFilter(mipMapped ? ITexture::FILTER_LINEAR_MIPMAP_LINEAR
                                      : ITexture::FILTER_LINEAR);
    driver->updateTextureParameters(glTexture);
    driver->rebindLastUnitTexture();
}

void CTextureManager::loadAllTexture(int& cursor)
{
    if (cursor < 0)
        return;
    // One texture is loaded per call, so reloading can be spread over many. With 10 textures, the
    // calls with cursor 0 to 9 load one each and the eleventh sets it to -1, the sign for
    // finished. The walk starts anew each time, so textures added or removed between calls can
    // shift the positions.
    auto it = m_textures.idBegin();
    for (int step = 0; step < cursor && it != m_textures.idEnd(); ++step)
        ++it;
    if (it == m_textures.idEnd()) {
        cursor = -1;
        return;
    }
    loadTexture(m_textures.get(it->second.Id).get());
    ++cursor;
}

// ---- Colour keys and normal maps --------------------------------------------------------------

namespace {

// Where a 32-bit format keeps its channels, as byte offsets of a pixel in memory.
struct SChannels32 {
    unsigned Red, Green, Blue, Alpha;
};

// False leaves channels untouched, as for the 16-bit format, whose pixels are handled as whole
// words.
bool channels32(E_COLOR_FORMAT format, SChannels32& channels)
{
    if (format == ECF_A8R8G8B8) {
        // 0xAARRGGBB in a little-endian word: blue first.
        channels = {2, 1, 0, 3};
        return true;
    }
    if (format == ECF_R8G8B8A8) {
        channels = {0, 1, 2, 3};
        return true;
    }
    return false;
}

bool isKeyableFormat(E_COLOR_FORMAT format)
{
    SChannels32 unused;
    return format == ECF_A1R5G5B5 || channels32(format, unused);
}

std::uint16_t to1555(unsigned red, unsigned green, unsigned blue)
{
    // The lower three bits of each channel are lost and the alpha bit is set: red 255, green 128,
    // blue 64 become 31, 16 and 8, packed as 0xFE08.
    return static_cast<std::uint16_t>(0x8000u | (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3);
}

std::uint16_t read16(const unsigned char* pixel)
{
    std::uint16_t value;
    // Copying the bytes avoids any demand on the alignment of the pixel address.
    std::memcpy(&value, pixel, 2);
    return value;
}

void write16(unsigned char* pixel, std::uint16_t value)
{
    std::memcpy(pixel, &value, 2);
}

}  // namespace

// A result other than null means the texture is locked and the caller must unlock it on every
// path. The format is tested before locking, so a refused texture is left unlocked.
unsigned char* CTextureManager::lockPixels(ITexture* texture, const char* unsupportedFormat,
                                           const char* lockFailed)
{
    if (!texture)
        return nullptr;
    if (!isKeyableFormat(texture->getColorFormat())) {
        os::Printer::log(unsupportedFormat, ELL_ERROR);
        return nullptr;
    }
    auto* pixels = static_cast<unsigned char*>(texture->lock(false));
    if (!pixels)
        os::Printer::log(lockFailed, ELL_ERROR);
    return pixels;
}

void CTextureManager::makeColorKeyTexture(ITexture* texture, SColor color)
{
    applyColorKey(texture, &color, nullptr);
}

void CTextureManager::makeColorKeyTexture(ITexture* texture, const core::position2d<int>& position)
{
    applyColorKey(texture, nullptr, &position);
}

// Needs either a colour or a position: without a position the colour is dereferenced. Pixels that
// match the key become all zero, and the others become opaque.
void CTextureManager::applyColorKey(ITexture* texture, const SColor* color,
                                    const core::position2d<int>* position)
{
    unsigned char* pixels =
        lockPixels(texture, "Error: Unsupported texture color format for making color key channel.",
                   "Could not lock texture for making color key channel.");
    if (!pixels)
        return;
    const E_COLOR_FORMAT format = texture->getColorFormat();
    const core::dimension2d<int> size = texture->getSize();
    const unsigned pitch = texture->getPitch();
    const unsigned bytesPerPixel = format == ECF_A1R5G5B5 ? 2 : 4;
    if (position && (position->X < 0 || position->Y < 0 || position->X >= size.Width ||
                     position->Y >= size.Height)) {
        os::logFailure("CTextureManager::makeColorKeyTexture", "key pixel (%d, %d) outside %dx%d",
                       position->X, position->Y, size.Width, size.Height);
        // The texture is locked by now, so leaving early has to unlock it.
        texture->unlock();
        return;
    }
    const unsigned char* keyPixel =
        position ? pixels + (static_cast<std::size_t>(position->X) +
                             static_cast<std::size_t>(position->Y) * size.Width) *
                                bytesPerPixel
                 : nullptr;
    SChannels32 channels{};
    if (format == ECF_A1R5G5B5) {
        // The alpha bit is set in the key and in each pixel, so it has no part in the comparison.
        // Red 255, green 0, blue 255 gives the key 0xFC1F, and a pixel 0x7C1F, the same colour
        // without alpha, matches as well.
        const std::uint16_t key =
            keyPixel ? static_cast<std::uint16_t>(read16(keyPixel) | 0x8000u)
                     : to1555(color->getRed(), color->getGreen(), color->getBlue());
        for (int y = 0; y < size.Height; ++y)
            for (unsigned x = 0; x + 2 <= pitch; x += 2) {
                unsigned char* pixel = pixels + static_cast<std::size_t>(y) * pitch + x;
                const std::uint16_t value = static_cast<std::uint16_t>(read16(pixel) | 0x8000u);
                write16(pixel, value == key ? 0 : value);
            }
    } else {
        channels32(format, channels);
        unsigned char key[3];
        // The key bytes are copied out first, because the loop clears the key pixel too and later
        // comparisons would otherwise see zeros.
        if (keyPixel) {
            key[0] = keyPixel[channels.Red];
            key[1] = keyPixel[channels.Green];
            key[2] = keyPixel[channels.Blue];
        } else {
            key[0] = static_cast<unsigned char>(color->getRed());
            key[1] = static_cast<unsigned char>(color->getGreen());
            key[2] = static_cast<unsigned char>(color->getBlue());
        }
        for (int y = 0; y < size.Height; ++y)
            for (unsigned x = 0; x + 4 <= pitch; x += 4) {
                unsigned char* pixel = pixels + static_cast<std::size_t>(y) * pitch + x;
                // Alpha is left out of the comparison, so a transparent pixel of the key colour is
                // cleared too.
                if (pixel[channels.Red] == key[0] && pixel[channels.Green] == key[1] &&
                    pixel[channels.Blue] == key[2])
                    std::memset(pixel, 0, 4);
                else
                    pixel[channels.Alpha] = 0xFF;
            }
    }
    texture->unlock();
}

void CTextureManager::makeNormalMapTexture(ITexture* texture, float amplitude)
{
    unsigned char* pixels =
        lockPixels(texture, "Error: Unsupported texture color format for making normal map.",
                   "Could not lock texture for making normal map.");
    if (!pixels)
        return;
    const E_COLOR_FORMAT format = texture->getColorFormat();
    const bool is16 = format == ECF_A1R5G5B5;
    const unsigned bytesPerPixel = is16 ? 2 : 4;
    const unsigned pitch = texture->getPitch();
    // The row length comes from the pitch: 256 bytes at 4 per pixel make 64 pixels. Neighbours in
    // x therefore wrap at the end of the stored row.
    const int width = static_cast<int>(pitch / bytesPerPixel);
    const int height = texture->getSize().Height;
    // Zero would divide by zero in the wrapping and in the two ratios below.
    if (width == 0 || height == 0) {
        texture->unlock();
        return;
    }
    SChannels32 channels{};
    channels32(format, channels);
    // The normals overwrite the texture in place while their neighbours still need the old
    // heights, so heights are read from this copy.
    const std::vector<unsigned char> source(pixels,
                                            pixels + static_cast<std::size_t>(pitch) * height);
    const auto pixelAt = [&](int x, int y) {
        // Neighbours wrap around the edges.
        x = (x + width) % width;
        // Adding the height first keeps the remainder from being negative: with 32 rows, -1
        // becomes 31 and 32 becomes 0.
        y = (y + height) % height;
        return source.data() + static_cast<std::size_t>(y) * pitch +
               static_cast<std::size_t>(x) * bytesPerPixel;
    };
    const auto rawHeight = [&](int x, int y) -> float {
        const unsigned char* pixel = pixelAt(x, y);
        // In the 32-bit formats red alone is the height, so a greyscale picture is expected.
        if (!is16)
            return pixel[channels.Red];
        const unsigned value = read16(pixel);
        // Three channels of 5 bits add up to at most 93, and 93 * 8 / 3 is 248, which brings the
        // height close to the 0 to 255 range of the 32-bit formats.
        return static_cast<float>(((value >> 10) & 31) + ((value >> 5) & 31) + (value & 31)) *
               8.0f / 3.0f;
    };
    // A height difference of the full 255 thus counts as amplitude.
    const float scale = amplitude / 255.0f;
    // The ratios stretch the grid by the texture's shape: 64 by 32 pixels give 2 across and 0.5
    // down.
    const float hw = static_cast<float>(width) / static_cast<float>(height);
    const float vh = static_cast<float>(height) / static_cast<float>(width);
    const auto toByte = [](float component) {
        // Maps -1 to 0, 0 to 127 (127.5 cut off) and 1 to 255.
        return static_cast<unsigned>((0.5f + 0.5f * component) * 255.0f);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const core::vector3d<float> h(-2.0f * hw,
                                          (rawHeight(x - 1, y) - rawHeight(x + 1, y)) * scale, 0);
            const core::vector3d<float> v(0, (rawHeight(x, y + 1) - rawHeight(x, y - 1)) * scale,
                                          -2.0f * vh);
            core::vector3d<float> n = h.crossProduct(v);
            n.normalize();
            const unsigned nx = toByte(n.X), ny = toByte(n.Y), nz = toByte(n.Z);
            unsigned char* pixel = pixels + static_cast<std::size_t>(y) * pitch +
                                   static_cast<std::size_t>(x) * bytesPerPixel;
            if (is16) {
                // Z goes to green and Y to blue, in both kinds of format. The single alpha bit has
                // no room for the height and is just set.
                write16(pixel, to1555(nx, nz, ny));
            } else {
                pixel[channels.Red] = static_cast<unsigned char>(nx);
                pixel[channels.Green] = static_cast<unsigned char>(nz);
                pixel[channels.Blue] = static_cast<unsigned char>(ny);
                // Alpha keeps the original height, read from the copy because red has just been
                // overwritten.
                pixel[channels.Alpha] = pixelAt(x, y)[channels.Red];
            }
        }
    texture->unlock();
    // The smaller levels still show the old picture, so they are rebuilt once the pixels are
    // unlocked.
    texture->regenerateMipMapLevels();
}

// ---- Texture text -----------------------------------------------------------------------------

core::stringc CTextureManager::getTextureText(const ITexture* texture) const
{
    if (!texture)
        return core::stringc();
    // The entry is found by the stored id, not by name. The text is the file name, a semicolon and
    // the texture name, such as "wood.tga;wood", or "<null>;wood" without a recorded file.
    const std::uint16_t id = texture->getID();
    core::stringc text;
    if (m_textures.get(id) && !m_textures.getProperties(id).FileName.empty())
        text = m_textures.getProperties(id).FileName;
    else
        text = "<null>";
    text += ";";
    text += texture->getName();
    return text;
}

boost::intrusive_ptr<ITexture> CTextureManager::getTextureFromText(const core::stringc& text)
{
    if (text.empty())
        return nullptr;
    // The first semicolon divides the text, so a texture name may contain more of them but a file
    // name may not. Without any, the whole text serves as both file name and key.
    const std::size_t semicolon = text.find(';');
    if (semicolon == core::stringc::npos)
        return getTexture(text.c_str(), text.c_str());
    const core::stringc file = text.substr(0, semicolon);
    const core::stringc name = text.substr(semicolon + 1);
    // The name is looked up first, so a text with "<null>" as its file still finds a texture that
    // is registered.
    return getTexture(file.c_str(), name.c_str());
}

}  // namespace video
}  // namespace talvek
