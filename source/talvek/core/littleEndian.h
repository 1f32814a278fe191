// Little-endian fields of file headers (archives, images), read byte by byte so that neither the
// host's byte order nor the field's alignment matters.
#pragma once

#include <cstdint>

namespace talvek {
namespace core {

inline uint16_t readLittleEndian16(const unsigned char* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint32_t readLittleEndian32(const unsigned char* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace core
}  // namespace talvek
