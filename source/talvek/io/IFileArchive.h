// An archive the file system searches before the disk: ZIP archives, PACK archives and folder
// archives implement it. The file system holds one reference on each archive it was given and
// asks them, list by list, for files by name. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace io {

class IReadFile;

// The file system's three archive lists, searched in this order.
enum E_FILE_ARCHIVE_TYPE { EFAT_ZIP = 0, EFAT_PAK = 1, EFAT_FOLDER = 2, EFAT_COUNT = 3 };

class IFileArchive : public IReferenceCounted {
public:
    // The member of that name as a file holding one reference, or null when the archive has none
    // (or cannot read it).
    virtual IReadFile* openFile(const char* name) = 0;

    // The index of the member of that name, or -1. A folder archive answers by trying to open the
    // file.
    virtual int findFile(const char* name) = 0;

    // What the file system's removeFileArchive compares a name with: the name of the file the
    // archive reads (its getFileName), or a folder archive's base path (ending in '/' or '\').
    virtual const char* getArchiveName() const = 0;
};

// A ZIP archive read from the file's current position (the archive holds a reference on the
// file); no members when the file is not one.
boost::intrusive_ptr<IFileArchive> createZipReader(IReadFile* file, bool ignoreCase,
                                                   bool ignorePaths);

}  // namespace io
}  // namespace talvek
