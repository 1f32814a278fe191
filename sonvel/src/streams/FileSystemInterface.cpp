/*
 * Decides where an opened name comes from: the archive, the open callback, or one after the other.
 * A member found in the archive becomes a FileLimited over a new handle on the archive's file;
 * other names become a plain FileInterface. The wrappers do not close their handles, so what
 * OpenFile returns has to go back through CloseFile. The callback table is static and has to be
 * filled, which making the stdio instance does, before files can be opened.
 */
#include "streams/FileSystemInterface.h"

#include <cstring>

#include "core/SonvelAlloc.h"
#include "streams/CZipReader.h"
#include "streams/FileSystemStdio.h"

namespace sonvel {

FileSystemInterface* FileSystemInterface::m_instance = nullptr;
SonvelIOFunctions FileSystemInterface::m_IOFunc = {};

FileSystemInterface::~FileSystemInterface()
{
    Delete(m_archive);
}

FileSystemInterface* FileSystemInterface::GetInstance()
{
    if (!m_instance)
        m_instance = SonvelNewFileSystem();
    return m_instance;
}

void FileSystemInterface::DestroyInstance()
{
    Delete(m_instance);
    // Cleared so that the next GetInstance makes a new instance.
    m_instance = nullptr;
}

FileInterface* FileSystemInterface::Wrap(FileInterface* file, void* handle)
{
    // The caller's New has already run, so null means the wrapper failed while the handle is open,
    // and nothing else would close it.
    if (!file && m_IOFunc.close)
        m_IOFunc.close(handle);
    return file;
}

FileInterface* FileSystemInterface::OpenFromArchive(const char* fullName, SonvelFileAccessMode mode)
{
    int offset = 0;
    int size = 0;
    if (!m_archive->getFileInfo(fullName, offset, size) || !m_IOFunc.open)
        return nullptr;
    void* handle = m_IOFunc.open(m_archive->getPath(), mode);
    if (!handle)
        return nullptr;
    return Wrap(New<FileLimited>(handle, offset, size), handle);
}

FileInterface* FileSystemInterface::OpenFile(char* name, SonvelFileAccessMode mode)
{
    Text fullName;
    // Pushed directories do not add up: after "snd/" and then "fx/", the name "a.wav" opens as
    // "fx/a.wav".
    if (!name || !fullName.Set(m_directories.Empty() ? "" : m_directories.Back().Get()) ||
        !fullName.Append(name))
        return nullptr;

    if (m_archive && m_archiveFirst) {
        if (FileInterface* member = OpenFromArchive(fullName.Get(), mode))
            return member;
    }
    if (m_IOFunc.open) {
        if (void* handle = m_IOFunc.open(fullName.Get(), mode))
            return Wrap(New<FileInterface>(handle), handle);
    }
    if (m_archive && !m_archiveFirst)
        return OpenFromArchive(fullName.Get(), mode);
    return nullptr;
}

int FileSystemInterface::CloseFile(FileInterface* file)
{
    if (!file)
        return -1;
    if (void* handle = file->GetFilePtr()) {
        if (m_IOFunc.close)
            m_IOFunc.close(handle);
    }
    Delete(file);
    return 0;
}

int FileSystemInterface::SetArchive(const char* path, bool ignoreCase, bool ignorePaths,
                                    bool archiveFirst)
{
    Delete(m_archive);
    // Cleared first: the reader opens its file through this file system.
    m_archive = nullptr;
    m_archive = New<CZipReader>(path, ignoreCase, ignorePaths);
    m_archiveFirst = archiveFirst;
    if (!m_archive || !m_archive->isOpen()) {
        // The former archive is already gone, so a failure leaves the file system with the open
        // callback alone.
        Delete(m_archive);
        m_archive = nullptr;
        m_archiveFirst = false;
        return -1;
    }
    return 0;
}

int FileSystemInterface::PushDirectory(char* dir)
{
    if (!dir)
        return -1;
    Text copy;
    if (!copy.Set(dir) || !m_directories.PushBack(std::move(copy)))
        return -1;
    return 0;
}

int FileSystemInterface::PopDirectory()
{
    if (!m_directories.Empty())
        m_directories.PopBack();
    return 0;
}

int FileSystemInterface::GetDirectory(char* dst, int len, char* path)
{
    if (!dst || !path)
        return -1;
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        if (len > 0)
            dst[0] = 0;
        return -1;
    }
    const long n = slash - path + 1;
    // One byte is kept for the terminator: "snd/a.wav" gives n = 4 and needs a len of at least 5.
    if (n >= len)
        return -1;
    std::memcpy(dst, path, static_cast<size_t>(n));
    dst[n] = 0;
    return 0;
}

}  // namespace sonvel
