// The audio file system over the C library's stdio: the only concrete file system.
#pragma once

#include "streams/FileSystemInterface.h"

namespace sonvel {

class FileSystemStdio : public FileSystemInterface {
public:
    // Fills FileSystemInterface::m_IOFunc with the stdio callbacks below.
    FileSystemStdio();
};

int readStdIO(void* buffer, int size, int count, void* handle);
int writeStdIO(const void* data, int size, int count, void* handle);
// Origin 1 is SEEK_CUR, 2 SEEK_END, anything else SEEK_SET.
int seekStdIO(void* handle, int offset, int origin);
int tellStdIO(void* handle);
// mode is a SonvelFileAccessMode; any other value opens nothing.
void* openStdIO(const char* path, int mode);
void closeStdIO(void* handle);

// A new FileSystemStdio, or null when out of memory.
FileSystemInterface* SonvelNewFileSystem();

}  // namespace sonvel
