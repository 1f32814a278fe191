// The game's platform byte stream: what the game's own file system hands out for plain files
// (save files, files below the data root). Sizes, counts and positions are 64-bit; a failed
// read or write moves nothing and answers 0. One thread at a time.
#pragma once

class IStreamBase {
public:
    virtual ~IStreamBase() = default;

    // The size in bytes; -1 when it cannot be told.
    virtual long long size() const = 0;
    virtual bool canRead() const = 0;
    virtual bool canWrite() const = 0;
    // Bytes read (0 when the stream cannot be read).
    virtual unsigned long long read(unsigned char* buffer, unsigned long long count) = 0;
    // Bytes written (0 when the stream cannot be written).
    virtual unsigned long long write(const unsigned char* data, unsigned long long count) = 0;
};
