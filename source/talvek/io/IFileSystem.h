// The engine's single entry for files: opens files for reading through the archives it was given
// and then from the disk below the data root, opens files for writing on disk, and makes memory
// files and file lists. A file system starts with reference count 0 and is always held through
// boost::intrusive_ptr. Renderer thread only.
//
// Failures are results: null files, false. Missing files are not logged here; names the file
// system refuses to open on disk (outside the data root, too long for the path buffer) are.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/stringc.h"

namespace talvek {
namespace video {
class IVideoDriver;
}
namespace io {

class IAttributes;
class IFileList;
class IReadFile;
class IWriteFile;
class IXMLWriter;
template <class char_type, class super_class> class IXMLReader;

class IFileSystem : public IReferenceCounted {
public:
    // The file of that name from the first archive that has it, else from the disk; one reference
    // to the caller, or null.
    virtual IReadFile* createAndOpenFile(const char* name) = 0;

    // A memory file over length bytes (see createMemoryReadFile in IReadFile.h); null when memory
    // is null.
    virtual IReadFile* createMemoryReadFile(void* memory, int length, const char* name,
                                            bool deleteMemoryWhenDropped) = 0;

    // A disk file for writing (appending when append is true); one reference, or null.
    virtual IWriteFile* createAndWriteFile(const char* name, bool append) = 0;

    // Adds the ZIP archive of that name, opened through createAndOpenFile (so it may itself lie in
    // an archive added before); false when it does not open. ignoreCase: members are found in any
    // ASCII letter case; ignorePaths: by the part of their name after the last folder.
    virtual bool addZipFileArchive(const char* name, bool ignoreCase, bool ignorePaths) = 0;
    // Adds the folder below the data root of that path as a folder archive; always true.
    virtual bool addFolderFileArchive(const char* path, bool ignoreCase, bool ignorePaths) = 0;
    // Adds the PACK archive of that name as addZipFileArchive does.
    virtual bool addPakFileArchive(const char* name, bool ignoreCase, bool ignorePaths) = 0;

    // Reads a scrambled name map (requested name to stored name) that every later disk access of
    // every file system applies; false when the file cannot be read or is no valid map.
    virtual bool addObfuscationFileMap(const char* name, unsigned char key) = 0;

    // Removes the archive added last whose name equals name (see IFileArchive::getArchiveName);
    // false when there is none.
    virtual bool removeFileArchive(const char* name) = 0;

    virtual const char* getWorkingDirectory() = 0;
    virtual bool changeWorkingDirectoryTo(const char* path) = 0;

    virtual core::stringc getAbsolutePath(const core::stringc& path) const = 0;
    // The text before the last '/' or '\', or "." when there is none.
    virtual core::stringc getFileDir(const core::stringc& path) const = 0;
    // The text after the last '/' or '\', without its extension unless keepExtension.
    virtual core::stringc getFileBasename(const core::stringc& path, bool keepExtension) const = 0;

    // One reference to the caller.
    virtual IFileList* createFileList() const = 0;

    virtual bool existFile(const char* name) const = 0;
    // Goes through the virtual const char* form, so that an override of it applies.
    virtual bool existFile(const core::stringc& name) const { return existFile(name.c_str()); }

    // XML readers (16-bit and 8-bit characters) and writers over a named file or an open one;
    // one reference to the caller, or null when the file does not open (or is null).
    virtual IXMLReader<char16_t, IReferenceCounted>* createXMLReader(const char* name) = 0;
    virtual IXMLReader<char16_t, IReferenceCounted>* createXMLReader(IReadFile* file) = 0;
    virtual IXMLReader<char, IReferenceCounted>* createXMLReaderUTF8(const char* name) = 0;
    virtual IXMLReader<char, IReferenceCounted>* createXMLReaderUTF8(IReadFile* file) = 0;
    virtual IXMLWriter* createXMLWriter(const char* name) = 0;
    virtual IXMLWriter* createXMLWriter(IWriteFile* file) = 0;

    // A new empty attribute set that resolves texture texts through driver (may be null).
    virtual IAttributes* createEmptyAttributes(video::IVideoDriver* driver) = 0;

protected:
    // Always held through intrusive pointers: the first one takes the count to 1.
    IFileSystem() : IReferenceCounted(0) {}
};

// A new engine file system (CFileSystem).
boost::intrusive_ptr<IFileSystem> createFileSystem();

}  // namespace io
}  // namespace talvek
