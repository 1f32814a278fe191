/*
 * Opens plain stdio files below one data root and hands them out as streams. The constructor
 * builds the three folder strings once; each public open call picks one of them and a mode, and
 * the private open turns a handle that failed into null. The handle itself does the name checks,
 * the joining and the reading and writing.
 */
#include "generic/io/FileSystem/FileSystemLinux.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "generic/core/SysLog.h"
#include "talvek/AppPath.h"
#include "talvek/io/DataRootNames.h"

FileSystemLinux::_FileHandle::_FileHandle(const char* folder, const char* name, bool writable)
{
    if (!folder || !name) {
        sys::println("FileSystemLinux::_FileHandle: no name");
        return;
    }
    if (talvek::io::leavesDataRoot(name)) {
        sys::println("FileSystemLinux::_FileHandle: name leaves the data root: %s", name);
        return;
    }
    char path[kPathSize] = {};
    const int length = snprintf(path, sizeof path, "%s%s", folder, name);
    // snprintf returns the length the whole path needs, so 256 or more means it was cut. A cut
    // path must not be opened, since it could name a different file.
    if (length < 0 || length >= kPathSize) {
        sys::println("FileSystemLinux::_FileHandle: path too long: %s%s", folder, name);
        return;
    }
    m_file = fopen(path, writable ? "w+b" : "rb");
    if (!m_file)
        return;
    // The flags are set only once the file is open, which is why read and write test them and not
    // m_file.
    m_canRead = true;
    m_canWrite = writable;
}

FileSystemLinux::_FileHandle::~_FileHandle()
{
    if (m_file)
        fclose(m_file);
}

long long FileSystemLinux::_FileHandle::size() const
{
    if (!m_file)
        return -1;
    // The size is found by seeking to the end, so the position is saved first and put back for the
    // next read or write.
    const long position = ftell(m_file);
    fseek(m_file, 0, SEEK_END);
    const long end = ftell(m_file);
    fseek(m_file, position, SEEK_SET);
    return end;
}

unsigned long long FileSystemLinux::_FileHandle::read(unsigned char* buffer,
                                                      unsigned long long count)
{
    if (!canRead() || !buffer)
        return 0;
    // size_t has 32 bits on armhf: never ask for more than it holds.
    if (count > SIZE_MAX)
        count = SIZE_MAX;
    return fread(buffer, 1, static_cast<size_t>(count), m_file);
}

unsigned long long FileSystemLinux::_FileHandle::write(const unsigned char* data,
                                                       unsigned long long count)
{
    if (!canWrite() || !data)
        return 0;
    if (count > SIZE_MAX)
        count = SIZE_MAX;
    return fwrite(data, 1, static_cast<size_t>(count), m_file);
}

int FileSystemLinux::_FileHandle::seek(unsigned long long position)
{
    // fseek takes a long, which has 32 bits on armhf.
    if (!m_file || position > static_cast<unsigned long long>(LONG_MAX))
        return -1;
    return fseek(m_file, static_cast<long>(position), SEEK_SET);
}

long long FileSystemLinux::_FileHandle::tell() const
{
    return m_file ? ftell(m_file) : -1;
}

FileSystemLinux::FileSystemLinux()
{
    memset(m_rootPath, 0, sizeof m_rootPath);
    memset(m_resourcesPath, 0, sizeof m_resourcesPath);
    memset(m_saveFilesPath, 0, sizeof m_saveFilesPath);
    const int length = snprintf(m_rootPath, sizeof m_rootPath, "%s/", m_gAppPath);
    // The limit here is the class's 255, not the handle's 256: with the added slash and the
    // terminator, m_gAppPath may have at most 253 characters.
    if (length < 0 || length >= kPathSize) {
        sys::println("FileSystemLinux: data root too long: %s", m_gAppPath);
        // The buffer holds a cut root at this point. Emptying it, with the other two still zeroed,
        // makes every later open stop at the folder check.
        m_rootPath[0] = '\0';
        return;
    }
    memcpy(m_resourcesPath, m_rootPath, sizeof m_rootPath);
    memcpy(m_saveFilesPath, m_rootPath, sizeof m_rootPath);
}

void FileSystemLinux::closeFile(IFileStream*& file)
{
    delete file;
    file = nullptr;
}

IFileStream* FileSystemLinux::openFile(const char* name)
{
    return open(m_rootPath, name, false);
}

IFileStream* FileSystemLinux::openResource(const char* name)
{
    return open(m_resourcesPath, name, false);
}

IFileStream* FileSystemLinux::openSavefile(const char* name)
{
    return open(m_saveFilesPath, name, true);
}

IFileStream* FileSystemLinux::open(const char* folder, const char* name, bool writable)
{
    // Without a folder the name would open relative to the process's working directory.
    if (!folder[0]) {
        sys::println("FileSystemLinux: no data root to open %s in", name ? name : "(null)");
        return nullptr;
    }
    _FileHandle* file = new _FileHandle(folder, name, writable);
    if (file->isOpen())
        return file;
    delete file;
    return nullptr;
}
