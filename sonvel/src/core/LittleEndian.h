// Little-endian integers of the audio file formats (RIFF, zip, the native music format), read
// byte by byte so that neither alignment nor the host's byte order matters.
#pragma once

#include <cstdint>

namespace sonvel {

inline uint16_t ReadU16LE(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t ReadU32LE(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace sonvel
