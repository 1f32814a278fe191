// A writable file: what every writer of the engine writes through. The engine's implementation is
// the disk file CWriteFile. Held by reference counts like IReadFile. Renderer thread only.
//
// Failures are results: a write returns how many bytes it moved (0 when the file is not open), a
// seek that cannot be done returns false.
#pragma once

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace io {

class IWriteFile : public IReferenceCounted {
public:
    // Writes sizeToWrite bytes from buffer; returns the number of bytes written.
    virtual int write(const void* buffer, unsigned int sizeToWrite) = 0;
    virtual void flush() = 0;

    // Moves to finalPos (from the start, or from the current position when relativeMovement is
    // true); false when the file cannot go there.
    virtual bool seek(long finalPos, bool relativeMovement) = 0;
    virtual long getPos() const = 0;

    // The name the file was opened with, and the full path behind it.
    virtual const char* getFileName() const = 0;
    virtual const char* getFullPath() const = 0;
};

// A disk file below the data root, created (or truncated) for writing, or opened for appending
// when append is true; null when it cannot be opened. One reference to the caller.
IWriteFile* createWriteFile(const char* name, bool append);

}  // namespace io
}  // namespace talvek
