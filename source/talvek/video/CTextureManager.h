// The registry through which the engine and the game get textures by file name. It opens the
// file, recognises zipped textures, hands native texture files ("BTEX") to the driver, decodes
// other files with the image loaders (content first, then extension) and registers the result;
// it makes the two one-pixel placeholders, writes images with the image writers and unloads every
// texture when the GL context is lost. It calls no GL itself: every GL action goes through the
// driver.
//
// The video driver makes and owns it. Renderer thread only. Failures are null results with the
// log lines below.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/detail/SIDedCollection.h"
#include "talvek/core/dimension2d.h"
#include "talvek/core/position2d.h"
#include "talvek/core/stringc.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/SColor.h"
#include "talvek/video/image/CImage.h"

namespace talvek {
namespace io {
class IReadFile;
}

namespace video {

class CGLTexture;
class IImageLoader;
class IImageWriter;
class IVideoDriver;

class CTextureManager {
public:
    static constexpr const char* MissingTextureName = "talvek:texture-not-found";
    static constexpr const char* UnboundTextureName = "talvek:texture-not-bound";
    // Bit 0 of the flag word: textures keep their image after the upload.
    static constexpr std::uint32_t KEEP_IMAGES = 1;
    // The scratch room of a unique name, suffix included.
    static constexpr unsigned UNIQUE_NAME_ROOM = 1016;

    // Per entry: the file the texture was read from (the member of a zipped texture), and the
    // file that was opened for it, which a reload opens again.
    struct STextureProperties {
        core::stringc FileName;
        core::stringc SourceFileName;
    };
    using Collection = core::detail::SIDedCollection<boost::intrusive_ptr<ITexture>, std::uint16_t,
                                                     false, STextureProperties>;

    // The built-in loaders (BMP, JPEG, TGA, PNG, DDS) and writers (JPEG, TGA, PNG); the file
    // system is the driver's device's (none without a device).
    explicit CTextureManager(IVideoDriver* driver);
    ~CTextureManager();
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // Registered under `name`, or the hashed file name; otherwise loaded from the file.
    boost::intrusive_ptr<ITexture> getTexture(const char* fileName, const char* name = nullptr);
    boost::intrusive_ptr<ITexture> getTexture(io::IReadFile* file, const char* name, bool flag);
    boost::intrusive_ptr<ITexture> findTexture(const char* name) const;
    // The file system's absolute path of the name while hashed names are used, else the name.
    core::stringc getHashName(const char* name) const;
    void setUseHashedNames(bool on) { m_useHashedNames = on; }

    // A driver texture of the image (or of a new image of that size and format), registered. A
    // taken name is made unique unless failIfExists, which returns the existing texture.
    boost::intrusive_ptr<ITexture>
    addTexture(const char* name, const boost::intrusive_ptr<CImage>& image, bool failIfExists);
    boost::intrusive_ptr<ITexture> addTexture(const core::dimension2d<int>& size, const char* name,
                                              E_COLOR_FORMAT format, bool failIfExists);
    // False, with the old name kept, when the registry refuses the new one.
    bool renameTexture(const boost::intrusive_ptr<ITexture>& texture, const char* newName);
    void removeTexture(ITexture* texture);
    // Clears the caller's pointer first.
    void removeTexture(boost::intrusive_ptr<ITexture>& texture);
    // Textures nobody else holds.
    void removeUnused();

    // The same 1×1 texture on every call, made silently.
    boost::intrusive_ptr<ITexture> getMissingTexturePlaceHolder();
    boost::intrusive_ptr<ITexture> getUnboundTexturePlaceHolder();

    boost::intrusive_ptr<CImage> createImageFromFile(const char* fileName);
    // Loaders by content first, then by the file name's extension.
    boost::intrusive_ptr<CImage> createImageFromFile(io::IReadFile* file);
    boost::intrusive_ptr<CImage> createImageFromData(E_COLOR_FORMAT format,
                                                     const core::dimension2d<int>& size, void* data,
                                                     bool takeOwnership, bool ownData);
    boost::intrusive_ptr<CImage> createImage(E_COLOR_FORMAT format,
                                             const core::dimension2d<int>& size);
    boost::intrusive_ptr<CImage> createImage(E_COLOR_FORMAT format,
                                             const boost::intrusive_ptr<CImage>& image);
    boost::intrusive_ptr<CImage> createImage(const boost::intrusive_ptr<CImage>& image,
                                             const core::position2d<int>& position,
                                             const core::dimension2d<int>& size);
    // The first writer for the extension that writes the file.
    bool writeImageToFile(const boost::intrusive_ptr<CImage>& image, const char* fileName,
                          std::uint32_t param = 0);
    // Null is ignored; the others are grabbed and tried after the built-in ones.
    void addExternalImageLoader(IImageLoader* loader);
    void addExternalImageWriter(IImageWriter* writer);

    // The key colour's pixels become transparent black, every other pixel opaque. For 16-bit
    // ECF_A1R5G5B5 and the 32-bit ECF_A8R8G8B8 and ECF_R8G8B8A8 textures.
    void makeColorKeyTexture(ITexture* texture, SColor color);
    // The key is the colour of the pixel at the position.
    void makeColorKeyTexture(ITexture* texture, const core::position2d<int>& position);
    // The pixels become normals of the height field of their red byte (16-bit: of their mean
    // channel), the edges wrapping.
    void makeNormalMapTexture(ITexture* texture, float amplitude);

    // The text form of a texture: its recorded file ("<null>" for none), a semicolon and its
    // name.
    core::stringc getTextureText(const ITexture* texture) const;
    // The texture of a text of that form (without a semicolon the text is both file and name):
    // registered under the name, else loaded from the file.
    boost::intrusive_ptr<ITexture> getTextureFromText(const core::stringc& text);

    // Every texture's driver resources are gone for good (the driver is going).
    void clearDriverSpecificResources();
    void unloadTexture(ITexture* texture);
    // The number of entries visited.
    unsigned unloadAllTexture();
    // Loads a texture of a GL driver again from its file, after the GL context was lost and
    // every texture was unloaded; without the file (or a decodable one) it stays without GL
    // object.
    void loadTexture(ITexture* texture);
    // One texture per call: the entry `cursor` steps along the name index is reloaded and the
    // cursor moves on; past the last entry the cursor becomes -1.
    void loadAllTexture(int& cursor);

    const Collection& getTextures() const { return m_textures; }
    std::uint32_t getFlags() const { return m_flags; }
    void setFlags(std::uint32_t flags) { m_flags = flags; }
    IVideoDriver* getDriver() const { return m_driver; }

private:
    boost::intrusive_ptr<ITexture> getTextureInternal(io::IReadFile* file, const char* key,
                                                      bool flag);
    boost::intrusive_ptr<ITexture> loadTextureFromFile(io::IReadFile* file, const char* key,
                                                       bool flag);
    // Registers under the texture's name, recording the file read and the file opened; the
    // unbound placeholder's name is kept for the placeholder itself.
    bool registerLoaded(const boost::intrusive_ptr<ITexture>& texture, const char* key,
                        const char* fileName, const char* sourceFileName);
    std::uint16_t insert(const boost::intrusive_ptr<ITexture>& texture);
    // The name to register a new texture under (the name itself, else a unique one); or the
    // texture that keeps the name (failIfExists, or no unique name could be made), logged.
    boost::intrusive_ptr<ITexture> claimName(const char* name, bool failIfExists,
                                             core::stringc& unique) const;
    // The name itself when free, else with the next free capital-letter suffix; empty when none
    // fits.
    core::stringc createUniqueName(const char* name) const;
    // The file a reload opens: the recorded source, else the texture's name.
    core::stringc getReloadFileName(const ITexture* texture) const;
    // The member named like the file when the file is a zipped texture, else the file itself;
    // null for a zipped texture without such a member. The member's reference is kept in
    // `member`.
    io::IReadFile* openTextureSource(io::IReadFile* file,
                                     boost::intrusive_ptr<io::IReadFile>& member) const;
    // A native file loaded straight into the texture's GL object; false when the file is not
    // one the driver takes.
    bool reloadNative(CGLTexture* texture, io::IReadFile* file);
    // The pixels of a texture in a format the pixel work knows, locked for writing; null (logged)
    // otherwise.
    unsigned char* lockPixels(ITexture* texture, const char* unsupportedFormat,
                              const char* lockFailed);
    void applyColorKey(ITexture* texture, const SColor* color,
                       const core::position2d<int>* position);
    boost::intrusive_ptr<ITexture> makePlaceHolder(const char* name, SColor pixel,
                                                   boost::intrusive_ptr<CImage>& image,
                                                   ITexture*& texture);

    Collection m_textures;
    IVideoDriver* m_driver;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    std::vector<IImageLoader*> m_loaders;
    std::vector<IImageWriter*> m_writers;
    // Owned by the collection; remembered without a reference.
    ITexture* m_missingTexture = nullptr;
    boost::intrusive_ptr<CImage> m_missingImage;
    ITexture* m_unboundTexture = nullptr;
    boost::intrusive_ptr<CImage> m_unboundImage;
    bool m_useHashedNames = true;
    std::uint32_t m_flags = KEEP_IMAGES;
};

}  // namespace video
}  // namespace talvek
