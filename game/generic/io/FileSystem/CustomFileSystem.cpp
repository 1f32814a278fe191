/*
 * Opens files for the engine by their base name through FileManager, and leaves names it has no id
 * for to CFileSystem.
 */
#include "generic/io/FileSystem/CustomFileSystem.h"

#include <cstring>

#include "generic/core/SysLog.h"
#include "generic/io/FileSystem/CustomReadFile.h"
#include "generic/res/FileManager.h"

talvek::io::IReadFile* CustomFileSystem::createAndOpenFile(const char* name)
{
    if (!name) {
        sys::println("CustomFileSystem::createAndOpenFile: no name");
        return nullptr;
    }
    const char* slash = strrchr(name, '/');
    const char* backslash = strrchr(name, '\\');
    const char* base = slash > backslash ? slash : backslash;
    // Directories play no part in the lookup: data/tree\leaf.png is searched as leaf.png.
    base = base ? base + 1 : name;
    const size_t length = strlen(base);
    // The longest name accepted has kNameSize - 1 characters, which leaves room for the terminator
    // copied below.
    if (length >= kNameSize) {
        sys::println("CustomFileSystem::createAndOpenFile: name too long: %s", base);
        return nullptr;
    }
    char shortName[kNameSize];
    memcpy(shortName, base, length + 1);
    FileManager::StringToShortName(shortName);

    // Without a manager the id is -1 and the engine's own lookup takes over; 0 is a valid id.
    const int id = FileManager::s_mgr ? FileManager::s_mgr->_GetId(shortName) : -1;
    if (id >= 0) {
        CustomReadFile* file = new CustomReadFile(id);
        if (file->hasData())
            return file;
        // The stream has said which file it could not open.
        file->drop();
        // A known id without data ends here, with no second try by path.
        return nullptr;
    }
    talvek::io::IReadFile* file = CFileSystem::createAndOpenFile(name);
    if (!file)
        sys::println("ERROR: Missing file: %s", shortName);
    return file;
}

talvek::core::stringc CustomFileSystem::getAbsolutePath(const talvek::core::stringc& path) const
{
    return getFileBasename(path, true);
}

talvek::core::stringc CustomFileSystem::getFileDir(const talvek::core::stringc&) const
{
    // The result is the same default string whatever the path.
    return talvek::core::stringc();
}
