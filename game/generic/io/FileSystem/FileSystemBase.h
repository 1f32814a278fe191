// The game's own platform file system: names the root, resources and save-files folders (each
// ending in "/") and opens plain files there. The application makes one at start-up and keeps it
// for the run. A file it opens belongs to the caller, who gives it back through closeFile. A file
// that does not open gives null.
#pragma once

#include "generic/io/FileSystem/IFileStream.h"

class FileSystemBase {
public:
    virtual ~FileSystemBase() = default;

    virtual const char* getRootPath() const = 0;
    virtual const char* getResourcesPath() const = 0;
    virtual const char* getSaveFilesPath() const = 0;
    // Destroys the file when there is one and clears the reference.
    virtual void closeFile(IFileStream*& file) = 0;
    // Below the root, read-only.
    virtual IFileStream* openFile(const char* name) = 0;
    // Below the resources folder, read-only.
    virtual IFileStream* openResource(const char* name) = 0;
    // Below the save-files folder, for reading and writing, created or emptied first.
    virtual IFileStream* openSavefile(const char* name) = 0;

    // A diagnostics hook of other platforms; nothing here.
    void _trace(const char*) const {}
};
