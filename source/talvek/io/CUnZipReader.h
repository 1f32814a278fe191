// The folder archive: a folder below the data root searched as if it were an archive. It has no
// directory of its own; a name is found when base path + name opens as a disk file. Files open
// through CFileSystem::open like every disk file, so names inside the folder cannot reach outside
// it (a ".." component is refused there). Case and path options have no effect on it.
// Made with one reference; renderer thread only.
#pragma once

#include "talvek/core/stringc.h"
#include "talvek/io/CReadFile.h"
#include "talvek/io/CZipReader.h"

namespace talvek {
namespace io {

class CUnZipReader : public CZipReader {
public:
    // A "/" is appended to a base path that does not end in '/' or '\'.
    CUnZipReader(const char* basePath, bool ignoreCase, bool ignorePaths);

    // The disk file base path + name (one reference), or null.
    IReadFile* openFile(const char* name) override;
    // 1 when the file opens, else -1.
    int findFile(const char* name) override;
    // The base path.
    const char* getArchiveName() const override { return m_basePath.c_str(); }

private:
    core::stringc m_basePath;
};

// A disk file of a folder archive: opened by its full name (base path + name), it reports the
// name without the base path.
class CUnzipReadFile : public CReadFile {
public:
    CUnzipReadFile(const core::stringc& fullName, const char* name);

    // Another file of the same folder archive at the same position; null when it does not open.
    IReadFile* clone() const override;
    const char* getFileName() const override { return m_nameInFolder.c_str(); }

private:
    core::stringc m_nameInFolder;
};

}  // namespace io
}  // namespace talvek
