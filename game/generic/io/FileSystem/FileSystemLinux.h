// The game's file system on the device: the root, resources and save-files folders are all the
// data root (m_gAppPath, which ends in "/") followed by one more "/". A data root too long for the
// folder buffers leaves them empty (logged), and nothing opens. A name that would leave the data
// root (a ".." component), or whose path does not fit a handle's buffer, is refused with a log
// line. Renderer thread only.
#pragma once

#include <cstdio>

#include "generic/io/FileSystem/FileSystemBase.h"

class FileSystemLinux : public FileSystemBase {
public:
    static constexpr int kPathSize = 255;

    // A stdio file opened by folder and name: writable ones with "w+b" (created or emptied,
    // readable and writable), the others with "rb" (readable only).
    class _FileHandle : public IFileStream {
    public:
        static constexpr int kPathSize = 256;

        // Joins folder and name; a refused name or a file that does not open leaves the handle
        // closed (isOpen false), on which every operation fails.
        _FileHandle(const char* folder, const char* name, bool writable);
        ~_FileHandle() override;
        _FileHandle(const _FileHandle&) = delete;
        _FileHandle& operator=(const _FileHandle&) = delete;

        bool isOpen() const { return m_file != nullptr; }

        long long size() const override;
        bool canRead() const override { return m_canRead; }
        bool canWrite() const override { return m_canWrite; }
        unsigned long long read(unsigned char* buffer, unsigned long long count) override;
        unsigned long long write(const unsigned char* data, unsigned long long count) override;
        int seek(unsigned long long position) override;
        long long tell() const override;

    private:
        FILE* m_file = nullptr;
        bool m_canRead = false;
        bool m_canWrite = false;
    };

    FileSystemLinux();
    FileSystemLinux(const FileSystemLinux&) = delete;
    FileSystemLinux& operator=(const FileSystemLinux&) = delete;

    const char* getRootPath() const override { return m_rootPath; }
    const char* getResourcesPath() const override { return m_resourcesPath; }
    const char* getSaveFilesPath() const override { return m_saveFilesPath; }
    void closeFile(IFileStream*& file) override;
    IFileStream* openFile(const char* name) override;
    IFileStream* openResource(const char* name) override;
    IFileStream* openSavefile(const char* name) override;

private:
    static IFileStream* open(const char* folder, const char* name, bool writable);

    char m_rootPath[kPathSize];
    char m_resourcesPath[kPathSize];
    char m_saveFilesPath[kPathSize];
};
