// The process-wide cache of loaded ".bdae" resource files, by absolute path in key order. A file
// is loaded on its first request, relocated, and then completed once by the post-load pass:
// version check, animation tracks, image textures, material and effect references, morph targets.
// Later requests hit the cache and register the file in its slot again. Files are unloaded when
// asked, or, with auto-unload set, when the last database handle on them goes.
//
// The device makes one at start-up (it becomes Inst) and drops it at the end; the device is not
// referenced. Reference counted (count 1 at creation). Renderer thread only.
#pragma once

#include <map>
#include <set>

#include <boost/intrusive_ptr.hpp>

#include "ResFile/File.h"
#include "talvek/IReferenceCounted.h"
#include "talvek/collada/CResFactory.h"
#include "talvek/collada/CResFile.h"
#include "talvek/core/SAllocator.h"
#include "talvek/core/stringc.h"

namespace talvek {

class IDevice;

namespace io {
class IFileSystem;
class IReadFile;
}  // namespace io

namespace collada {

struct SCollada;

class CResFileManager : public IReferenceCounted, private res::File::DependencyLoader {
public:
    using FileMap =
        std::map<core::stringc, boost::intrusive_ptr<CResFile>, std::less<core::stringc>,
                 core::SAllocator<std::pair<const core::stringc, boost::intrusive_ptr<CResFile>>>>;
    using LoadCallback = void (*)(const char*, const SCollada*);
    // unload results.
    enum E_UNLOAD_RESULT { EUR_UNLOADED = 0, EUR_FORCED = 1, EUR_IN_USE = 2, EUR_NOT_FOUND = 3 };

    explicit CResFileManager(IDevice* device);
    // Drops every cached file; Inst is cleared only while it is still this manager.
    ~CResFileManager() override;
    CResFileManager(const CResFileManager&) = delete;
    CResFileManager& operator=(const CResFileManager&) = delete;

    static CResFileManager* Inst;
    static CResFactory DefaultResFactory;

    // Neither grabs for the caller. Null when the file is not cached and `load` is false, or when
    // it cannot be loaded.
    CResFile* get(const char* name, bool load);
    CResFile* get(io::IReadFile* file, bool load, bool useMemory);
    // The name relative to the folder of `relativeTo`.
    CResFile* get(CResFile* relativeTo, const char* name, bool load);
    // Null when `async` is true (nothing is loaded then, the callback is never called).
    CResFile* load(const char* name, bool async, LoadCallback callback);
    CResFile* load(io::IReadFile* file, bool async, LoadCallback callback, bool useMemory);

    int unload(const char* name, bool force);
    int unload(const SCollada* root, bool force);
    // The number of files unloaded because nobody else held them.
    int unloadAll();

    // Version checks of files not loaded: nothing is checked, 0.
    int checkVersion(const char* name);
    int checkVersion(io::IReadFile* file);

    // Always 0; completes a new document once (see the class comment).
    int postLoadProcess(CResFile* file, io::IReadFile* source);
    // The image textures again, stored even when null.
    void updateExternalResources(CResFile* file, io::IReadFile* source);

    const FileMap& getLoadedFiles() const { return m_files; }
    IDevice* getDevice() const { return m_device; }
    bool getAutoUnload() const { return m_autoUnload; }
    void setAutoUnload(bool autoUnload) { m_autoUnload = autoUnload; }
    bool getUseImageIdAsTextureName() const { return m_imageIdAsTextureName; }
    void setUseImageIdAsTextureName(bool use) { m_imageIdAsTextureName = use; }
    CResFactory* getResFactory() const { return m_factory; }
    // Null: the default factory.
    void setResFactory(CResFactory* factory) { m_factory = factory ? factory : &DefaultResFactory; }
    // Whether the cache holds this file.
    bool isCached(const CResFile* file) const;

private:
    bool loadDependency(const char* name) override;
    // The cached file of the key, registered again; null when none is.
    CResFile* cached(const core::stringc& key);
    // True (logged) while the key's file is loading: asking for it again is a cycle.
    bool isLoading(const core::stringc& key) const;
    // Loads, caches and completes the file; null when it does not load.
    CResFile* build(const core::stringc& key, io::IReadFile* file, bool useMemory);
    int unload(FileMap::iterator entry, bool force);
    io::IFileSystem* fileSystem() const;
    void loadTextures(CResFile* file, io::IReadFile* source, bool convertLists);

    IDevice* m_device;
    FileMap m_files;
    // Keys being loaded: a dependency among them is a cycle.
    std::set<core::stringc, std::less<core::stringc>, core::SAllocator<core::stringc>> m_loading;
    CResFactory* m_factory = &DefaultResFactory;
    bool m_autoUnload = true;
    bool m_imageIdAsTextureName = false;
};

}  // namespace collada
}  // namespace talvek
