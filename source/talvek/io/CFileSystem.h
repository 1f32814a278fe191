// The engine's file system. Files for reading come from the archives it was given (the ZIP list,
// then the PACK list, then the folder list, each in the order added) and then from the disk below
// the data root (m_gAppPath); files for writing always go to the disk. Every disk file is opened
// through open(), which applies the process-wide name map and refuses names that would leave the
// data root. Starts with reference count 0 (held through intrusive pointers); holds one reference
// on each archive until it is removed or the file system goes. Renderer thread only.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/core/stringc.h"
#include "talvek/io/CFile.h"
#include "talvek/io/IFileArchive.h"
#include "talvek/io/IFileSystem.h"

namespace talvek {
namespace io {

class CFileSystem : public IFileSystem {
public:
    CFileSystem() = default;

    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    IReadFile* createAndOpenFile(const char* name) override;
    IReadFile* createMemoryReadFile(void* memory, int length, const char* name,
                                    bool deleteMemoryWhenDropped) override;
    IWriteFile* createAndWriteFile(const char* name, bool append) override;
    bool addZipFileArchive(const char* name, bool ignoreCase, bool ignorePaths) override;
    bool addFolderFileArchive(const char* path, bool ignoreCase, bool ignorePaths) override;
    bool addPakFileArchive(const char* name, bool ignoreCase, bool ignorePaths) override;
    bool addObfuscationFileMap(const char* name, unsigned char key) override;
    bool removeFileArchive(const char* name) override;
    // Copies the data root into WorkingDirectory and returns it.
    const char* getWorkingDirectory() override;
    // chdir; on success the path becomes WorkingDirectory. A path too long for WorkingDirectory
    // is refused with a log line.
    bool changeWorkingDirectoryTo(const char* path) override;
    // The path unchanged.
    core::stringc getAbsolutePath(const core::stringc& path) const override;
    core::stringc getFileDir(const core::stringc& path) const override;
    core::stringc getFileBasename(const core::stringc& path, bool keepExtension) const override;
    // An empty list.
    IFileList* createFileList() const override;
    using IFileSystem::existFile;
    bool existFile(const char* name) const override;
    IXMLReader<char16_t, IReferenceCounted>* createXMLReader(const char* name) override;
    IXMLReader<char16_t, IReferenceCounted>* createXMLReader(IReadFile* file) override;
    IXMLReader<char, IReferenceCounted>* createXMLReaderUTF8(const char* name) override;
    IXMLReader<char, IReferenceCounted>* createXMLReaderUTF8(IReadFile* file) override;
    IXMLWriter* createXMLWriter(const char* name) override;
    IXMLWriter* createXMLWriter(IWriteFile* file) override;
    IAttributes* createEmptyAttributes(video::IVideoDriver* driver) override;

    // Appends archive to the list of its type; the file system takes a reference of its own.
    void addFileArchive(E_FILE_ARCHIVE_TYPE type, IFileArchive* archive);

    // The one place where disk files are opened: the name (after the name map) joined to the data
    // root as "%s/%s" in a 512-byte buffer, then fopen with mode. Only regular files open. Null
    // when the file does not open; null with a log line when the name has a ".." component or the
    // path does not fit the buffer. A name that is absolute or contains ':' is still placed under
    // the data root.
    static boost::intrusive_ptr<CFile> open(const char* name, const char* mode);

    using FileNameMap = std::map<core::stringc, core::stringc, std::less<>,
                                 core::SAllocator<std::pair<const core::stringc, core::stringc>>>;
    // Requested name to stored name, shared by every file system of the process; filled by
    // addObfuscationFileMap and never cleared by a file system.
    static FileNameMap ObfuscationMap;

    static constexpr unsigned int WORKING_DIRECTORY_SIZE = 1024;
    static char WorkingDirectory[WORKING_DIRECTORY_SIZE];

private:
    using ArchivePtr = boost::intrusive_ptr<IFileArchive>;
    using ArchiveList = std::vector<ArchivePtr, core::SAllocator<ArchivePtr>>;
    // Indexed by E_FILE_ARCHIVE_TYPE, which is also the search order.
    ArchiveList m_archives[EFAT_COUNT];
};

}  // namespace io
}  // namespace talvek
