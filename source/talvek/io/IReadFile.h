// A readable file: what every loader of the engine reads through. Implementations: disk files
// (CReadFile), a block of memory (CMemoryReadFile), a window onto another file (CLimitReadFile) and
// the game's resource files. A file is held by reference counts: whoever creates or opens one holds
// one reference and drops it when done. Renderer thread only.
//
// Failures are results: a read returns how many bytes it moved (0 at or past the end, or when the
// file is not open), a seek that cannot be done returns false.
#pragma once

#include <climits>

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace io {

class IReadFile : public IReferenceCounted {
public:
    // Reads up to sizeToRead bytes into buffer; returns the number of bytes read.
    virtual int read(void* buffer, unsigned int sizeToRead) = 0;

    // Moves to finalPos (from the start, or from the current position when relativeMovement is
    // true); false when the position is not one the file can take.
    virtual bool seek(long finalPos, bool relativeMovement) = 0;

    // A new, independent file on the same data at the same position (one reference to the
    // caller), or null when the data can no longer be opened.
    virtual IReadFile* clone() const = 0;

    virtual long getSize() const = 0;
    virtual long getPos() const = 0;

    // The name the file was opened with, and the full path behind it.
    virtual const char* getFileName() const = 0;
    virtual const char* getFullPath() const = 0;

    // The start of the file's data when it lies in memory (the current position stored through
    // pos when pos is not null); null otherwise.
    virtual const void* getBuffer(long* pos)
    {
        (void)pos;
        return nullptr;
    }

    // A memory block the file offers for another file name; no file of the engine offers one.
    virtual const void* getExternalBuffer(const char* name, long* size)
    {
        (void)name;
        (void)size;
        return nullptr;
    }

    virtual bool isAllInMemory() const { return false; }
};

// Positions and sizes are longs, which stop at 2 GiB where long has 32 bits (armhf): an offset or
// an end read from data is a position only when this holds.
inline bool isFilePosition(unsigned long long offset)
{
    return offset <= static_cast<unsigned long long>(LONG_MAX);
}

// A disk file below the data root, opened for reading; null when it cannot be opened. One
// reference to the caller.
IReadFile* createReadFile(const char* name);

// A file over `length` bytes at memory. With deleteMemoryWhenDropped the file (and its clones) own
// the block, which must come from `new char[]`, and free it when the last of them goes. One
// reference to the caller.
IReadFile* createMemoryReadFile(void* memory, long length, const char* name,
                                bool deleteMemoryWhenDropped);

// A window of areaSize bytes onto file, starting at file's current position. The window reads
// through its own clone of file and keeps no reference on file itself. One reference to the
// caller.
IReadFile* createLimitReadFile(const char* name, IReadFile* file, long areaSize);

}  // namespace io
}  // namespace talvek
