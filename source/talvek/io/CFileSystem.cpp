/*
 * Finds files by name, first in the added archives and then on disk, and creates the readers,
 * writers, lists and attribute sets used with them. For disk files, open maps the name, refuses
 * one that leaves the data root and joins the rest to m_gAppPath. Zip, pak and map files are
 * themselves opened through createAndOpenFile, so what was added earlier affects where they are
 * found. The name map and WorkingDirectory are static and shared by all instances.
 */
#include "talvek/io/CFileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "talvek/AppPath.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/io/CAttributes.h"
#include "talvek/io/CFileList.h"
#include "talvek/io/CMemoryReadFile.h"
#include "talvek/io/CPakReader.h"
#include "talvek/io/CUnZipReader.h"
#include "talvek/io/CXMLWriter.h"
#include "talvek/io/CZipReader.h"
#include "talvek/io/DataRootNames.h"
#include "talvek/io/IReadFile.h"
#include "talvek/io/IWriteFile.h"
#include "talvek/io/IXMLReader.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace io {

// Keyed by requested name, with the stored name as value. Each map file adds to it, and a repeated
// requested name takes the newer entry.
CFileSystem::FileNameMap CFileSystem::ObfuscationMap;
// Zero-filled at start, which mapName takes as no directory to strip, until getWorkingDirectory or
// changeWorkingDirectoryTo fills it.
char CFileSystem::WorkingDirectory[CFileSystem::WORKING_DIRECTORY_SIZE];

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The name under which a requested name is stored on disk, through the name map. A leading "./"
// is dropped, and so is a leading working directory (with the separator after it) that callers
// joined to the name.
const char* mapName(const char* name)
{
    if (name[0] == '.' && isSeparator(name[1]))
        name += 2;
    const size_t directoryLength = strlen(CFileSystem::WorkingDirectory);
    if (directoryLength != 0 && strstr(name, CFileSystem::WorkingDirectory) &&
        strlen(name) > directoryLength + 1)
        name += directoryLength + 1;
    const auto found = CFileSystem::ObfuscationMap.find(name);
    // The result points into the map entry or into the caller's text, so it is valid only as long
    // as the one it points into.
    return found != CFileSystem::ObfuscationMap.end() ? found->second.c_str() : name;
}

// Name map files. The file is scrambled byte by byte with a running state that starts at the
// caller's key: plain = scrambled ^ state, then state = state * 31 + scrambled (mod 256). The
// plain text is a list of lines "stored-name:requested-name" separated by '\n' (the last one may
// lack it), followed by the 6 bytes "TVKMAP", which mark a valid map.
const char kNameMapTrailer[] = "TVKMAP";
constexpr size_t kNameMapTrailerSize = sizeof(kNameMapTrailer) - 1;

// The state takes in the scrambled byte, so that byte must be saved before text[i] is overwritten.
// With key 5 and bytes 10 and 200: 10 ^ 5 gives 15, the state becomes 5 * 31 + 10 = 165, and 200 ^
// 165 gives 109.
void unscrambleNameMap(char* text, size_t size, unsigned char key)
{
    unsigned char state = key;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char scrambled = static_cast<unsigned char>(text[i]);
        text[i] = static_cast<char>(scrambled ^ state);
        state = static_cast<unsigned char>(state * 31 + scrambled);
    }
}

// Adds the lines of a map's text; stops at the first line without a ':'.
void addNameMapLines(const char* text, size_t size)
{
    const char* const end = text + size;
    while (text < end) {
        const char* lineEnd = static_cast<const char*>(memchr(text, '\n', end - text));
        if (!lineEnd)
            lineEnd = end;
        // The first colon splits the line: "a.bin:tex/b.png" stores "a.bin" under the key
        // "tex/b.png", so only the requested name may itself contain a colon. An empty line has no
        // colon and ends the reading too.
        const char* colon = static_cast<const char*>(memchr(text, ':', lineEnd - text));
        if (!colon)
            return;
        CFileSystem::ObfuscationMap[core::stringc(colon + 1, lineEnd)] = core::stringc(text, colon);
        text = lineEnd + 1;
    }
}

bool isRegularFile(FILE* handle)
{
    // Asking the open handle rather than the path tests the very file that was opened.
    struct stat status;
    return fstat(fileno(handle), &status) == 0 && S_ISREG(status.st_mode);
}

// Opens an archive file through the file system (the file may lie in an archive added before)
// and adds a Reader over it; the reader keeps the file.
template <class Reader>
bool addArchiveFile(CFileSystem& fileSystem, E_FILE_ARCHIVE_TYPE type, const char* name,
                    bool ignoreCase, bool ignorePaths)
{
    // Passing false adopts the reference the file was created with; adding another would keep the
    // file from ever being released.
    const boost::intrusive_ptr<IReadFile> file(fileSystem.createAndOpenFile(name), false);
    if (!file)
        return false;
    const boost::intrusive_ptr<Reader> reader(new Reader(file.get(), ignoreCase, ignorePaths),
                                              false);
    // The list takes its own reference, so the reader outlives the local pointer. The result
    // depends only on the file having opened.
    fileSystem.addFileArchive(type, reader.get());
    return true;
}

}  // namespace

IReadFile* CFileSystem::createAndOpenFile(const char* name)
{
    // Archives are tried by type value and, within a type, oldest first. The first one that yields
    // the file wins, so an archive hides a disk file of the same name.
    for (ArchiveList& list : m_archives)
        for (const ArchivePtr& archive : list)
            if (IReadFile* file = archive->openFile(name))
                return file;
    return createReadFile(name);
}

IReadFile* CFileSystem::createMemoryReadFile(void* memory, int length, const char* name,
                                             bool deleteMemoryWhenDropped)
{
    if (!memory)
        return nullptr;
    // The io:: is needed: without it the call would find this method itself and recurse.
    return io::createMemoryReadFile(memory, length, name, deleteMemoryWhenDropped);
}

IWriteFile* CFileSystem::createAndWriteFile(const char* name, bool append)
{
    return createWriteFile(name, append);
}

bool CFileSystem::addZipFileArchive(const char* name, bool ignoreCase, bool ignorePaths)
{
    return addArchiveFile<CZipReader>(*this, EFAT_ZIP, name, ignoreCase, ignorePaths);
}

bool CFileSystem::addFolderFileArchive(const char* path, bool ignoreCase, bool ignorePaths)
{
    // Nothing is tested here, so unlike the zip and pak calls this one always returns true.
    const ArchivePtr reader(new CUnZipReader(path, ignoreCase, ignorePaths), false);
    addFileArchive(EFAT_FOLDER, reader.get());
    return true;
}

bool CFileSystem::addPakFileArchive(const char* name, bool ignoreCase, bool ignorePaths)
{
    return addArchiveFile<CPakReader>(*this, EFAT_PAK, name, ignoreCase, ignorePaths);
}

bool CFileSystem::addObfuscationFileMap(const char* name, unsigned char key)
{
    const boost::intrusive_ptr<IReadFile> file(createAndOpenFile(name), false);
    if (!file)
        return false;
    const long size = file->getSize();
    // The limit keeps the size within the int that read returns. An empty file passes, but then
    // fails the trailer test.
    if (size < 0 || size >= INT_MAX) {
        os::Printer::log("CFileSystem::addObfuscationFileMap: bad map file size", name, ELL_ERROR);
        return false;
    }
    char* text = static_cast<char*>(TalvekAlloc(size + 1, memory::EMH_DEFAULT));
    if (!text) {
        os::Printer::log("CFileSystem::addObfuscationFileMap: not enough memory for the map", name,
                         ELL_ERROR);
        return false;
    }
    const int bytesRead = file->read(text, static_cast<unsigned int>(size));
    // A failed read counts as length 0, and a short one cuts off the trailer, so neither adds
    // names to the map.
    const size_t length = bytesRead > 0 ? static_cast<size_t>(bytesRead) : 0;
    text[length] = '\0';
    unscrambleNameMap(text, length, key);
    // The length is tested first, because with fewer than 6 bytes the subtraction would point
    // before the buffer. A wrong key is caught here too: 31 is odd, so two different states never
    // become equal mod 256 and the trailer comes out wrong.
    const bool valid =
        length >= kNameMapTrailerSize &&
        memcmp(text + length - kNameMapTrailerSize, kNameMapTrailer, kNameMapTrailerSize) == 0;
    if (valid)
        addNameMapLines(text, length - kNameMapTrailerSize);
    else
        os::Printer::log("CFileSystem::addObfuscationFileMap: not a valid name map", name,
                         ELL_ERROR);
    TalvekFree(text);
    return valid;
}

bool CFileSystem::removeFileArchive(const char* name)
{
    if (!name)
        return false;
    // Types are searched in order of value, but each list from its end, so of several archives
    // with the same name in one type the newest goes first. One call removes one archive.
    for (ArchiveList& list : m_archives) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (strcmp(name, (*it)->getArchiveName()) == 0) {
                // A reverse iterator's base() is the element after the one it refers to, so it is
                // advanced first to make base() land on the match. The erase invalidates the
                // iterators, hence the immediate return.
                list.erase(std::next(it).base());
                return true;
            }
        }
    }
    return false;
}

// Returns the shared buffer itself, so a later changeWorkingDirectoryTo alters the text behind the
// pointer. The call also sets the prefix that mapName strips.
const char* CFileSystem::getWorkingDirectory()
{
    snprintf(WorkingDirectory, sizeof(WorkingDirectory), "%s", m_gAppPath);
    return WorkingDirectory;
}

bool CFileSystem::changeWorkingDirectoryTo(const char* path)
{
    if (!path)
        return false;
    // Checked before chdir, so that a path the buffer cannot hold changes neither the process
    // directory nor the buffer.
    if (strlen(path) >= sizeof(WorkingDirectory)) {
        os::Printer::log("CFileSystem::changeWorkingDirectoryTo: path too long", path, ELL_ERROR);
        return false;
    }
    if (chdir(path) != 0)
        return false;
    snprintf(WorkingDirectory, sizeof(WorkingDirectory), "%s", path);
    return true;
}

core::stringc CFileSystem::getAbsolutePath(const core::stringc& path) const
{
    return path;
}

// "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives empty text, since the separator itself
// is left out.
core::stringc CFileSystem::getFileDir(const core::stringc& path) const
{
    const core::stringc::size_type separator = path.find_last_of("/\\");
    if (separator == core::stringc::npos)
        return ".";
    return path.substr(0, separator);
}

// Only the last extension is cut: for "dir/a.tar.gz" the cut is 3 of the 8 characters after the
// separator, leaving "a.tar". For "a.b/cde" the cut would be 6 of 3, so "cde" stays whole. A name
// such as ".cfg" becomes empty.
core::stringc CFileSystem::getFileBasename(const core::stringc& path, bool keepExtension) const
{
    core::stringc::size_type extensionLength = 0;
    if (!keepExtension) {
        const core::stringc::size_type dot = path.rfind('.');
        if (dot != core::stringc::npos)
            extensionLength = path.size() - dot;
    }
    const core::stringc::size_type separator = path.find_last_of("/\\");
    if (separator != core::stringc::npos) {
        const core::stringc::size_type nameLength = path.size() - separator - 1;
        // A cut longer than the text after the separator (a dot only in the folder part) leaves
        // that text whole.
        if (extensionLength > nameLength)
            extensionLength = 0;
        return path.substr(separator + 1, nameLength - extensionLength);
    }
    return path.substr(0, path.size() - extensionLength);
}

IFileList* CFileSystem::createFileList() const
{
    return new CFileList();
}

bool CFileSystem::existFile(const char* name) const
{
    for (const ArchiveList& list : m_archives)
        for (const ArchivePtr& archive : list)
            if (archive->findFile(name) != -1)
                return true;
    // The temporary pointer is the file's only holder, so the file is closed again before this
    // returns.
    return open(name, "rb") != nullptr;
}

void CFileSystem::addFileArchive(E_FILE_ARCHIVE_TYPE type, IFileArchive* archive)
{
    if (!archive || type < 0 || type >= EFAT_COUNT)
        return;
    // Storing the raw pointer adds a reference; the caller keeps its own and must still release
    // it.
    m_archives[type].push_back(archive);
}

boost::intrusive_ptr<CFile> CFileSystem::open(const char* name, const char* mode)
{
    if (!name)
        return nullptr;
    // With an empty map the name is used as given, without the prefix stripping in mapName. The
    // data root test comes after the mapping because the mapped name is the one that reaches the
    // disk.
    const char* diskName = ObfuscationMap.empty() ? name : mapName(name);
    if (leavesDataRoot(diskName)) {
        os::Printer::log("CFileSystem::open: name leaves the data root", diskName, ELL_ERROR);
        return nullptr;
    }
    char path[APP_PATH_SIZE] = {};
    const int length = snprintf(path, sizeof(path), "%s/%s", m_gAppPath, diskName);
    // snprintf returns the length the whole path needs, so a value of sizeof(path) or more means
    // it was cut and could name a different file.
    if (length < 0 || static_cast<size_t>(length) >= sizeof(path)) {
        os::Printer::log("CFileSystem::open: name too long for the path buffer", diskName,
                         ELL_ERROR);
        return nullptr;
    }
    FILE* handle = fopen(path, mode);
    if (!handle)
        return nullptr;
    // A folder opens for reading on Linux, with a meaningless size: it is no file.
    if (!isRegularFile(handle)) {
        // No CFile owns the handle yet, so it must be closed here.
        fclose(handle);
        return nullptr;
    }
    // CFile starts with a count of 0, and the returned pointer adds the first reference.
    return new CFile(handle, path);
}

boost::intrusive_ptr<IFileSystem> createFileSystem()
{
    return new CFileSystem();
}

IXMLReader<char16_t, IReferenceCounted>* CFileSystem::createXMLReader(const char* name)
{
    const boost::intrusive_ptr<IReadFile> file(createAndOpenFile(name), false);
    return file ? createXMLReader(file.get()) : nullptr;
}

IXMLReader<char16_t, IReferenceCounted>* CFileSystem::createXMLReader(IReadFile* file)
{
    return file ? createIXMLReader(file) : nullptr;
}

IXMLReader<char, IReferenceCounted>* CFileSystem::createXMLReaderUTF8(const char* name)
{
    const boost::intrusive_ptr<IReadFile> file(createAndOpenFile(name), false);
    return file ? createIXMLReaderUTF8(file.get()) : nullptr;
}

IXMLReader<char, IReferenceCounted>* CFileSystem::createXMLReaderUTF8(IReadFile* file)
{
    return file ? createIXMLReaderUTF8(file) : nullptr;
}

IXMLWriter* CFileSystem::createXMLWriter(const char* name)
{
    // The local pointer drops its reference on return, so the writer can go on using the file only
    // through a reference of its own.
    const boost::intrusive_ptr<IWriteFile> file(createAndWriteFile(name, false), false);
    return file ? createXMLWriter(file.get()) : nullptr;
}

IXMLWriter* CFileSystem::createXMLWriter(IWriteFile* file)
{
    return file ? new CXMLWriter(file) : nullptr;
}

IAttributes* CFileSystem::createEmptyAttributes(video::IVideoDriver* driver)
{
    return new CAttributes(driver);
}

}  // namespace io
}  // namespace talvek
