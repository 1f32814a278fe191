// A platform stream with a position: a file opened by the game's file system (FileSystemBase).
#pragma once

#include "generic/io/FileSystem/IStreamBase.h"

class IFileStream : public IStreamBase {
public:
    // Moves to an absolute position; 0 on success, non-zero (as fseek) otherwise.
    virtual int seek(unsigned long long position) = 0;
    // The position; -1 when it cannot be told.
    virtual long long tell() const = 0;
};
