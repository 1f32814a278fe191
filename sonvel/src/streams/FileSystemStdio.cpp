/*
 * Backs the callback table with C library streams: making a FileSystemStdio installs the functions
 * below in the static m_IOFunc, and the handles they pass around are FILE pointers.
 */
#include "streams/FileSystemStdio.h"

#include <cstdio>

#include "core/SonvelAlloc.h"

namespace sonvel {

FileSystemStdio::FileSystemStdio()
{
    m_IOFunc = {readStdIO, writeStdIO, seekStdIO, tellStdIO, openStdIO, closeStdIO};
}

int readStdIO(void* buffer, int size, int count, void* handle)
{
    // A negative value would turn into a huge size_t in the casts below.
    if (size < 1 || count < 1)
        return 0;
    return static_cast<int>(std::fread(buffer, static_cast<size_t>(size),
                                       static_cast<size_t>(count), static_cast<FILE*>(handle)));
}

int writeStdIO(const void* data, int size, int count, void* handle)
{
    if (size < 1 || count < 1)
        return 0;
    return static_cast<int>(std::fwrite(data, static_cast<size_t>(size), static_cast<size_t>(count),
                                        static_cast<FILE*>(handle)));
}

int seekStdIO(void* handle, int offset, int origin)
{
    // The C standard does not fix the values of the SEEK_ macros, so the numbers are mapped rather
    // than passed on.
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return std::fseek(static_cast<FILE*>(handle), offset, whence);
}

int tellStdIO(void* handle)
{
    return static_cast<int>(std::ftell(static_cast<FILE*>(handle)));
}

void* openStdIO(const char* path, int mode)
{
    // Indexed by SonvelFileAccessMode, so the order has to match it: 6 gives "rb".
    static const char* const modes[] = {"r",  "w",  "a",  "r+",  "w+",  "a+",
                                        "rb", "wb", "ab", "r+b", "w+b", "a+b"};
    if (!path || mode < 0 || mode >= static_cast<int>(sizeof(modes) / sizeof(modes[0])))
        return nullptr;
    return std::fopen(path, modes[mode]);
}

void closeStdIO(void* handle)
{
    std::fclose(static_cast<FILE*>(handle));
}

FileSystemInterface* SonvelNewFileSystem()
{
    return New<FileSystemStdio>();
}

}  // namespace sonvel
