// The audio file system: opens files for the streams through a table of replaceable stdio-style
// callbacks, with an optional directory stack and an optional zip archive whose stored members
// are read in place. One instance per process, made on first use; used on the thread that
// drives the engine, without locks.
#pragma once

#include "core/Array.h"
#include "core/Text.h"
#include "streams/FileInterface.h"

namespace sonvel {

class CZipReader;

// The callbacks every file operation goes through. A file system other than stdio plugs in by
// filling this table.
struct SonvelIOFunctions {
    // Elements read.
    int (*read)(void* buffer, int size, int count, void* handle);
    // Elements written.
    int (*write)(const void* data, int size, int count, void* handle);
    // 0 on success; origin as SonvelFileSeekOrigin.
    int (*seek)(void* handle, int offset, int origin);
    int (*tell)(void* handle);
    // A handle, or null.
    void* (*open)(const char* path, int mode);
    void (*close)(void* handle);
};

class FileSystemInterface {
public:
    virtual ~FileSystemInterface();

    // The singleton, made on first use (a FileSystemStdio); null when out of memory.
    static FileSystemInterface* GetInstance();
    static void DestroyInstance();

    // Opens the last pushed directory followed by name (no separator added), from the archive
    // first when so set; null when neither has it. The result is closed with CloseFile.
    virtual FileInterface* OpenFile(char* name, SonvelFileAccessMode mode);
    // 0, or -1 for null.
    virtual int CloseFile(FileInterface* file);
    // Replaces the archive; -1 (and no archive) when it cannot be opened.
    virtual int SetArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archiveFirst);
    // -1 for null.
    virtual int PushDirectory(char* dir);
    virtual int PopDirectory();

    // Copies the part of path up to and including its last "/" to dst (len bytes); -1 when there
    // is none or it does not fit.
    static int GetDirectory(char* dst, int len, char* path);

    static FileSystemInterface* m_instance;
    static SonvelIOFunctions m_IOFunc;

protected:
    FileSystemInterface() = default;

private:
    // A window on the archive's own file for a stored member, or null.
    FileInterface* OpenFromArchive(const char* fullName, SonvelFileAccessMode mode);
    // Wraps an open handle; closes it and returns null when the wrapper cannot be allocated.
    static FileInterface* Wrap(FileInterface* file, void* handle);

    bool m_archiveFirst = false;
    CZipReader* m_archive = nullptr;
    Array<Text> m_directories;
};

}  // namespace sonvel
