// The process-wide register of loaded ".bdae" resource files, by file name in key order. The
// device makes one at start-up (it becomes Inst) and drops it at the end. Loading files from disk
// comes with the Collada runtime; until then files are added as they are made. Reference counted
// (count 1 at creation). Renderer thread only.
#pragma once

#include <functional>
#include <map>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/collada/CResFile.h"
#include "talvek/core/SAllocator.h"
#include "talvek/core/stringc.h"

namespace talvek {

class IDevice;

namespace collada {

class CResFileManager : public IReferenceCounted {
public:
    using FileMap =
        std::map<core::stringc, boost::intrusive_ptr<CResFile>, std::less<core::stringc>,
                 core::SAllocator<std::pair<const core::stringc, boost::intrusive_ptr<CResFile>>>>;

    // Becomes Inst. The device is not referenced.
    explicit CResFileManager(IDevice* device);
    // Inst is cleared only while it is still this manager.
    ~CResFileManager() override;
    CResFileManager(const CResFileManager&) = delete;
    CResFileManager& operator=(const CResFileManager&) = delete;

    static CResFileManager* Inst;

    const FileMap& getLoadedFiles() const { return m_files; }
    // Registers a loaded file under its name (replacing one of that name).
    void addLoadedFile(const char* name, const boost::intrusive_ptr<CResFile>& file);
    // The loaded file of that name; null when none is loaded.
    boost::intrusive_ptr<CResFile> get(const char* name) const;

    IDevice* getDevice() const { return m_device; }
    bool getAutoUnload() const { return m_autoUnload; }

private:
    IDevice* m_device;
    FileMap m_files;
    bool m_autoUnload = true;
};

}  // namespace collada
}  // namespace talvek
