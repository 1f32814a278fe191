// What the image loaders share: scratch memory, bounded reads, the one image size cap and the one
// shape of failure line. For the loaders' own sources.
#pragma once

#include <cstdint>

#include "talvek/core/littleEndian.h"
#include "talvek/video/E_COLOR_FORMAT.h"

namespace talvek {
namespace io {
class IReadFile;
}

namespace video {

// A block of scratch or pixel memory from TalvekAlloc, freed when the holder goes unless
// release() handed it on.
class CLoaderBuffer {
public:
    CLoaderBuffer() = default;
    ~CLoaderBuffer();
    CLoaderBuffer(const CLoaderBuffer&) = delete;
    CLoaderBuffer& operator=(const CLoaderBuffer&) = delete;

    // Replaces the block with one of `size` bytes (a zero-byte block still gets an address);
    // false when the memory cannot be had.
    bool allocate(uint64_t size);
    uint8_t* get() const { return m_data; }
    uint8_t* release();

private:
    uint8_t* m_data = nullptr;
};

// Reads until size bytes are in buffer or the file ends; returns the bytes read.
uint64_t readUpTo(io::IReadFile* file, void* buffer, uint64_t size);

// Bytes from the current position to the end (0 when the position is at or past it).
uint64_t bytesLeft(io::IReadFile* file);

// True when a width × height image of the format is one a CImage can hold: both positive, at
// most INT32_MAX, and its bytes within 32 bits. Otherwise logs
// "<where>: image size WxH not supported" (where: "CImageLoaderXXX::loadImage") and returns false.
bool checkImageSize(const char* where, int64_t width, int64_t height, E_COLOR_FORMAT format);

}  // namespace video
}  // namespace talvek
