// The file system's file list. No directory is scanned: the list is made empty, with an empty
// path. Made with one reference (CFileSystem::createFileList), renderer thread only.
#pragma once

#include <vector>

#include "talvek/core/SAllocator.h"
#include "talvek/core/stringc.h"
#include "talvek/io/IFileList.h"

namespace talvek {
namespace io {

class CFileList : public IFileList {
public:
    struct SFileListEntry {
        core::stringc name;
        // Built on demand by getFullFileName.
        core::stringc fullName;
        unsigned int size = 0;
        bool isDirectory = false;
    };

    unsigned int getFileCount() const override;
    const char* getFileName(unsigned int index) const override;
    // Rebuilds the full name as the path, "/" when the path is longer than 3 characters, and the
    // name, whenever it is shorter than the name.
    const char* getFullFileName(unsigned int index) override;
    bool isDirectory(unsigned int index) const override;

private:
    core::stringc m_path;
    std::vector<SFileListEntry, core::SAllocator<SFileListEntry>> m_files;
};

}  // namespace io
}  // namespace talvek
