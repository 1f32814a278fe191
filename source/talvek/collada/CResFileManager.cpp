/*
 * Answers requests for a resource file, by name or by open file, from a map keyed by absolute
 * path, and builds the file on a miss. Building constructs the CResFile, which may call back
 * through loadDependency, then caches it and runs the post-load pass, which turns stored indices
 * into references, fetches textures and picks animation tracks. That pass can open further files
 * for external effects, so requests nest and share the map, the set of loading keys, the
 * auto-unload flag and the working directory. A file enters the map before its post-load pass, so
 * a nested request for it is a cache hit. Unloading gives up the map's reference, and a file held
 * elsewhere outlives its entry.
 */
#include "talvek/collada/CResFileManager.h"

#include <cstring>

#include "talvek/IDevice.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/io/DataRootNames.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {

namespace {

// Compared as text with the document's version; a mismatch is logged and loading goes on. The
// warning in postLoadProcess spells the number out again, so change both together.
constexpr const char* CURRENT_VERSION = "0,0,0,721";

// Files opened as side effects of a request (dependencies, external effects) must stay loaded
// while it runs, whatever handles come and go.
class SAutoUnloadOff {
public:
    // The old setting is saved instead of assumed, so guards can nest: an inner request restores
    // false, and the outermost one brings back the caller's setting.
    explicit SAutoUnloadOff(CResFileManager& manager)
        : m_manager(manager), m_previous(manager.getAutoUnload())
    {
        manager.setAutoUnload(false);
    }
    ~SAutoUnloadOff() { m_manager.setAutoUnload(m_previous); }
    SAutoUnloadOff(const SAutoUnloadOff&) = delete;
    SAutoUnloadOff& operator=(const SAutoUnloadOff&) = delete;

private:
    CResFileManager& m_manager;
    bool m_previous;
};

// Texture requests log only errors.
class SErrorsOnly {
public:
    // The level belongs to the printer and not to this object, so the guard is kept to the scope
    // of one texture request and puts back the level it found.
    SErrorsOnly() : m_previous(os::Printer::getLogLevel()) { os::Printer::setLogLevel(ELL_ERROR); }
    ~SErrorsOnly() { os::Printer::setLogLevel(m_previous); }
    SErrorsOnly(const SErrorsOnly&) = delete;
    SErrorsOnly& operator=(const SErrorsOnly&) = delete;

private:
    ELOG_LEVEL m_previous;
};

// The post-load pass writes the references that stored indices stand for. Records of other files
// are theirs to complete.
template <typename T> T& writable(const T& record)
{
    return const_cast<T&>(record);
}

// Index -> reference to that record of the library (null outside it, -1 included).
// The field takes a reference resolved where the library's own reference lies, so both must lie
// in the same file; a field elsewhere becomes null.
template <typename T> void toReference(res::Ref<T>& field, const res::vector<T>& library)
{
    // Index and reference share the same field, so the index is read before it is overwritten.
    // With three records, index 2 takes the value of the library's third reference, while 3 and -1
    // (0xFFFFFFFF when unsigned) fail the size test and give 0. A second conversion would mistake
    // the reference for an index.
    const std::uint32_t index = field.Value;
    const bool sameFile = res::File::owning(&field) == res::File::owning(&library);
    field.Value = sameFile && index < library.size() ? library.Data.element(index).Value : 0;
}

// The counts below are copied before the loops: the references written may lie over them in a
// hostile file.

// ElementCount image indices at Value -> image references.
void toImageReferences(const res::Ref<std::uint32_t>& elementCount,
                       const res::Ref<std::uint8_t>& value, const res::vector<SImage>& images)
{
    const std::uint32_t* stored = elementCount.get();
    const std::uint32_t count = stored ? *stored : 0;
    // The bytes at Value are viewed as image references whose fields still hold indices, so each
    // one is converted where it lies.
    const res::Ref<SImage>* references = value.as<res::Ref<SImage>>().get(count);
    if (!references)
        return;
    for (std::uint32_t k = 0; k < count; ++k)
        toReference(writable(references[k]), images);
}

// Sampler indices count within the animation's own Sources, not a library of the document. This
// serves the document's animations and also the one inside an image list.
void toSourceReferences(const SAnimation& animation)
{
    const std::int32_t count = animation.SamplerCount;
    // The count is signed: tested before the cast, -1 means no samplers instead of 4294967295.
    const SAnimationSampler* samplers =
        count > 0 ? animation.Samplers.get(static_cast<std::uint32_t>(count)) : nullptr;
    if (!samplers)
        return;
    for (std::int32_t s = 0; s < count; ++s) {
        SAnimationSampler& sampler = writable(samplers[s]);
        toReference(sampler.Input, animation.Sources);
        toReference(sampler.Output, animation.Sources);
        toReference(sampler.Optional[0], animation.Sources);
        toReference(sampler.Optional[1], animation.Sources);
    }
}

// The track of every animation, chosen once the records are as they stay: the conversions write
// in place, and a file may let records overlap.
void chooseTracks(CResFile* file)
{
    for (const SAnimation& animation : file->getRoot()->Animations)
        file->setTrack(&animation, CColladaDatabase::getAnimationTrackEx(&animation));
}

}  // namespace

CResFileManager* CResFileManager::Inst = nullptr;
CResFactory CResFileManager::DefaultResFactory;

CResFileManager::CResFileManager(IDevice* device) : m_device(device)
{
    // The newest manager takes over Inst; an earlier one is neither dropped nor told.
    Inst = this;
}

CResFileManager::~CResFileManager()
{
    // The files are released while Inst is still set, so whatever their destruction runs can still
    // reach the manager.
    m_files.clear();
    if (Inst == this)
        Inst = nullptr;
}

io::IFileSystem* CResFileManager::fileSystem() const
{
    // Callers accept null: names then serve as keys unchanged, and opening by name fails as not
    // found.
    return m_device ? m_device->getFileSystem().get() : nullptr;
}

bool CResFileManager::isCached(const CResFile* file) const
{
    // The pointer is compared as well as the name, because after a forced unload a new file may be
    // cached under the name that the old, still held one carries.
    const auto found = file ? m_files.find(file->getName()) : m_files.end();
    return found != m_files.end() && found->second.get() == file;
}

CResFile* CResFileManager::get(const char* name, bool load)
{
    if (!name)
        return nullptr;
    const SAutoUnloadOff keepLoaded(*this);
    io::IFileSystem* files = fileSystem();
    // A relative name resolves against the current working directory, which is what the overload
    // taking relativeTo changes before it calls this.
    const core::stringc key = files ? files->getAbsolutePath(name) : core::stringc(name);
    if (CResFile* file = cached(key))
        return file;
    // The cache was tried first, so a file in its post-load pass has already been found; isLoading
    // catches one whose image is still being constructed.
    if (!load || isLoading(key))
        return nullptr;
    io::IReadFile* opened = files ? files->createAndOpenFile(name) : nullptr;
    if (!opened) {
        os::Printer::print("- Error - File not found   -");
        os::Printer::print(name);
        os::Printer::print("----------------------------");
        return nullptr;
    }
    // The image is not used in place, so the CResFile does not hold the source and the reference
    // from opening can be dropped right after.
    CResFile* file = build(key, opened, false);
    opened->drop();
    return file;
}

// On a hit the cached file is returned and neither the content of `file` nor useMemory matters.
// The caller's reference to `file` is left alone.
CResFile* CResFileManager::get(io::IReadFile* file, bool load, bool useMemory)
{
    if (!file)
        return nullptr;
    const SAutoUnloadOff keepLoaded(*this);
    io::IFileSystem* files = fileSystem();
    const char* name = file->getFileName() ? file->getFileName() : "";
    const core::stringc key = files ? files->getAbsolutePath(name) : core::stringc(name);
    if (CResFile* cachedFile = cached(key))
        return cachedFile;
    return load && !isLoading(key) ? build(key, file, useMemory) : nullptr;
}

CResFile* CResFileManager::cached(const core::stringc& key)
{
    const auto found = m_files.find(key);
    if (found == m_files.end())
        return nullptr;
    found->second->getFile().registerInSlot();
    return found->second.get();
}

bool CResFileManager::isLoading(const core::stringc& key) const
{
    if (!m_loading.count(key))
        return false;
    // logFailure yields false, as loadDependency also relies on, so the negation reports that the
    // key is loading.
    return !os::logFailure("CResFileManager::get", "%s is still loading (a dependency cycle)",
                           key.c_str());
}

CResFile* CResFileManager::build(const core::stringc& key, io::IReadFile* file, bool useMemory)
{
    // The key is marked just while the constructor runs. If A depends on B and B on A, building A
    // requests B, whose constructor requests A again; A is not cached yet but is in the set, so
    // that request gets null instead of recursing without end.
    m_loading.insert(key);
    // Passing false adopts the reference the creator already owns. Adding another would keep the
    // count one too high, and unload would report the file as in use for good.
    const boost::intrusive_ptr<CResFile> loaded(new CResFile(key.c_str(), file, useMemory, this),
                                                false);
    m_loading.erase(key);
    if (!loaded->isValid())
        return nullptr;
    m_files[key] = loaded;
    // No source is passed, so the factory's texture requests in this pass receive a null one.
    if (loaded->getFile().getOrigin() == 0)
        postLoadProcess(loaded.get(), nullptr);
    // The local reference ends here and the map's keeps the file alive, so a caller that must
    // outlast an unload has to take its own.
    return loaded.get();
}

CResFile* CResFileManager::get(CResFile* relativeTo, const char* name, bool load)
{
    io::IFileSystem* files = fileSystem();
    if (!relativeTo || !files)
        return get(name, load);
    const core::stringc previous = files->getWorkingDirectory();
    // The directory is shared state, so it is put back after the request whether or not a file was
    // found.
    files->changeWorkingDirectoryTo(files->getFileDir(relativeTo->getName()).c_str());
    CResFile* file = get(name, load);
    files->changeWorkingDirectoryTo(previous.c_str());
    return file;
}

CResFile* CResFileManager::load(const char* name, bool async, LoadCallback)
{
    // An async request gives null even for a cached file, since the cache is not consulted.
    return async ? nullptr : get(name, true);
}

CResFile* CResFileManager::load(io::IReadFile* file, bool async, LoadCallback, bool useMemory)
{
    return async ? nullptr : get(file, true, useMemory);
}

bool CResFileManager::loadDependency(const char* name)
{
    // Refused before the cache or the file system is asked. On success just true is returned; the
    // cache keeps the dependency.
    if (io::leavesDataRoot(name))
        return os::logFailure("CResFileManager::get", "dependency %s leaves the data root", name);
    return get(name, true) != nullptr;
}

int CResFileManager::unload(FileMap::iterator entry, bool force)
{
    if (entry == m_files.end())
        return EUR_NOT_FOUND;
    int result = EUR_UNLOADED;
    // The map itself accounts for one reference, so a count of 2 means somebody else holds the
    // file.
    if (entry->second->getReferenceCount() >= 2) {
        if (!force)
            return EUR_IN_USE;
        // Forcing removes the entry while the other holder keeps the old object; the next request
        // for the path builds a second, separate file.
        result = EUR_FORCED;
    }
    m_files.erase(entry);
    return result;
}

int CResFileManager::unload(const char* name, bool force)
{
    if (!name)
        return EUR_NOT_FOUND;
    io::IFileSystem* files = fileSystem();
    return unload(m_files.find(files ? files->getAbsolutePath(name) : core::stringc(name)), force);
}

int CResFileManager::unload(const SCollada* root, bool force)
{
    // The map is ordered by path, so finding a document means a walk over the entries.
    for (auto entry = m_files.begin(); entry != m_files.end(); ++entry)
        if (entry->second->getRoot() == root)
            return unload(entry, force);
    return EUR_NOT_FOUND;
}

int CResFileManager::unloadAll()
{
    int unloaded = 0;
    for (auto entry = m_files.begin(); entry != m_files.end();) {
        // Erasing invalidates the entry and its key, so the name is copied and the iterator moved
        // on first. There is one pass in key order: a file held by a later entry still counts as
        // in use when visited, even if its holder is unloaded afterwards.
        const core::stringc name = entry->first;
        ++entry;
        if (unload(name.c_str(), false) == EUR_UNLOADED)
            ++unloaded;
    }
    return unloaded;
}

int CResFileManager::checkVersion(const char* name)
{
    io::IFileSystem* files = fileSystem();
    io::IReadFile* file = files && name ? files->createAndOpenFile(name) : nullptr;
    const int result = checkVersion(file);
    if (file)
        file->drop();
    return result;
}

int CResFileManager::checkVersion(io::IReadFile*)
{
    return 0;
}

void CResFileManager::loadTextures(CResFile* file, io::IReadFile* source, bool firstTime)
{
    const SCollada* root = file->getRoot();
    io::IFileSystem* files = fileSystem();
    video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    const core::stringc directory = files ? files->getFileDir(file->getName()) : core::stringc(".");
    for (const SImage& image : root->Images) {
        if (image.IsList == 1) {
            const SImageIFL* list = image.List.get();
            if (!list)
                continue;
            // List samplers hold indices on the first pass only; afterwards they are references
            // and must not be converted again.
            if (firstTime)
                toSourceReferences(list->Animation);
            for (std::uint32_t k = 0; k < list->getFrameCount(); ++k) {
                const SErrorsOnly quiet;
                file->setTexture(list, k,
                                 m_factory->getTexture(file, directory, source, textures, list,
                                                       static_cast<int>(k)));
            }
            continue;
        }
        boost::intrusive_ptr<video::ITexture> texture;
        {
            // The inner block ends the guard before the texture is stored, restoring the log
            // level.
            const SErrorsOnly quiet;
            texture = m_factory->getTexture(file, directory, source, textures, &image);
        }
        // On the first pass an image without a texture leaves its slot as it is. A later update
        // stores null too, so an old texture does not linger. List frames are stored either way.
        if (texture || !firstTime)
            file->setTexture(&image, texture);
    }
}

void CResFileManager::updateExternalResources(CResFile* file, io::IReadFile* source)
{
    if (file && file->getRoot())
        loadTextures(file, source, false);
}

int CResFileManager::postLoadProcess(CResFile* file, io::IReadFile* source)
{
    const SCollada* root = file ? file->getRoot() : nullptr;
    if (!root)
        return 0;
    // The flag lies in the image, so an image can arrive already completed. Its indices are
    // references by then and are left alone, but tracks and textures live in the CResFile and have
    // to be filled for each new one.
    if (root->Processed) {
        chooseTracks(file);
        updateExternalResources(file, source);
        return 0;
    }
    const char* version = root->Version.c_str();
    if (!version || std::strcmp(version, CURRENT_VERSION) != 0) {
        os::Printer::log("- Error - Collada binary version check failed -----", ELL_WARNING);
        os::Printer::log("- Expected versions : 0,0,0,721", ELL_WARNING);
        os::Printer::log(file->getName().c_str(), ELL_WARNING);
        os::Printer::log(version ? version : "", ELL_WARNING);
        os::Printer::log("- The file will be loaded\t\t\t\t\t\t\t -", ELL_WARNING);
        os::Printer::log("- see CColladaDatabase::setVersionCheckBehavior(...) -", ELL_WARNING);
        os::Printer::log("------------------------------------------------------", ELL_WARNING);
    }

    for (const SAnimation& animation : root->Animations)
        toSourceReferences(animation);

    loadTextures(file, source, true);

    for (const SMaterial& material : root->Materials) {
        SInstanceEffect& instance = writable(material.InstanceEffect);
        if (instance.Effect.Value == 0xFFFFFFFFu) {
            // All bits set marks an effect kept in another file. The field is cleared first, so
            // each path below, failures included, leaves a null reference instead of the marker.
            instance.Effect.Value = 0;
            const char* external = instance.ExternalFile.c_str();
            const char* url = instance.Url.c_str();
            if (external && io::leavesDataRoot(external)) {
                os::logFailure("CResFileManager::postLoadProcess",
                               "effect file %s leaves the data root", external);
            } else if (external) {
                const CColladaDatabase other(external, nullptr);
                if (!other.hasData()) {
                    os::Printer::log(("File : [" + core::stringc(external) + "] not found").c_str(),
                                     ELL_ERROR);
                } else if (url && url[0]) {
                    // The effect lies in another image, which a reference in this one cannot
                    // address, so it goes to the side table. The first character of the url is
                    // skipped: "#wood" looks up "wood".
                    file->setExternalEffect(&material, other.getEffect(url + 1));
                    // The database handle ends with this block; holding its file keeps the effect
                    // pointer just stored valid.
                    file->holdFile(other.getResFile().get());
                }
            }
        } else {
            toReference(instance.Effect, root->Effects);
        }
        // Only sampler settings store image indices in their value; the bytes of other kinds are
        // plain values and must stay untouched.
        for (const SParameterSetting& setting : material.InstanceEffect.Settings)
            if (setting.Kind == SParam::ET_SAMPLER2D)
                toImageReferences(setting.ElementCount, setting.Value, root->Images);
        for (const res::Ref<SImage>& image : material.Images)
            toReference(writable(image), root->Images);
    }

    for (const SEffect& effect : root->Effects)
        for (int p = 0; p < SEffect::EP_COUNT; ++p)
            for (const SNewParam& parameter :
                 effect.getProfile(static_cast<SEffect::E_PROFILE>(p)).Parameters)
                if (parameter.Kind == SParam::ET_SAMPLER2D)
                    toImageReferences(parameter.ElementCount, parameter.Value, root->Images);

    for (const SController& controller : root->Controllers) {
        // The record is read as a morph only when the kind says so. For other controllers the
        // count stays 0, the targets stay null and the loop moves on.
        const SMorph* morph = controller.Kind == SController::EK_MORPH
                                  ? controller.Record.as<SMorph>().get()
                                  : nullptr;
        const std::uint32_t count = morph ? morph->TargetCount : 0;
        const res::Ref<SGeometry>* targets = morph ? morph->Targets.get(count) : nullptr;
        if (!targets)
            continue;
        for (std::uint32_t t = 0; t < count; ++t)
            toReference(writable(targets[t]), root->Geometries);
    }

    // Set once the indices are converted, so that a repeated call takes the early branch above and
    // does not convert references as if they were indices.
    writable(*root).Processed = 1;
    chooseTracks(file);
    return 0;
}

}  // namespace collada
}  // namespace talvek
