/*
 * Gives the decoders owned memory, reads that cope with short results, and a limit on image size.
 * CLoaderBuffer owns one TalvekAlloc block at a time; the free functions keep no state and work
 * from the file's position or from plain numbers.
 */
#include "talvek/video/image/ImageLoaderSupport.h"

#include <climits>

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/pixel_format.h"

namespace talvek {
namespace video {

CLoaderBuffer::~CLoaderBuffer()
{
    TalvekFree(m_data);
}

bool CLoaderBuffer::allocate(uint64_t size)
{
    // The old block goes first, so its contents are lost even when the new allocation fails.
    TalvekFree(m_data);
    m_data = nullptr;
    if (size <= SIZE_MAX)
        m_data = static_cast<uint8_t*>(TalvekAlloc(size ? size : 1, memory::EMH_DEFAULT));
    return m_data != nullptr;
}

// Ownership passes to the caller, who must free the block with TalvekFree.
uint8_t* CLoaderBuffer::release()
{
    uint8_t* data = m_data;
    m_data = nullptr;
    return data;
}

uint64_t readUpTo(io::IReadFile* file, void* buffer, uint64_t size)
{
    // A single read moves at most INT_MAX bytes.
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size) {
        const uint64_t chunk = size - done < INT_MAX ? size - done : INT_MAX;
        const int got = file->read(out + done, static_cast<unsigned int>(chunk));
        // Zero or a negative count ends the loop, so a read error looks like a short file to the
        // caller.
        if (got <= 0)
            break;
        done += static_cast<uint64_t>(got);
    }
    return done;
}

uint64_t bytesLeft(io::IReadFile* file)
{
    const long size = file->getSize();
    const long position = file->getPos();
    return size > position && position >= 0 ? static_cast<uint64_t>(size - position) : 0;
}

bool checkImageSize(const char* where, int64_t width, int64_t height, E_COLOR_FORMAT format)
{
    const uint64_t bits = pixel_format::getBitsPerPixel(format);
    if (width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX && bits > 0) {
        // Both below 2^31, so the pixel count cannot wrap; the byte count is compared by
        // division so that it cannot either.
        const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        // At 32 bits per pixel the limit is 1073741823 pixels, so 32768x32768, one more, is
        // refused.
        if (pixels <= UINT32_MAX * uint64_t(8) / bits)
            return true;
    }
    return os::logFailure(where, "image size %lldx%lld not supported",
                          static_cast<long long>(width), static_cast<long long>(height));
}

}  // namespace video
}  // namespace talvek
