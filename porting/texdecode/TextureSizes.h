// How many compressed bytes an image of each format the porting layer decodes must have, so that
// an upload can be checked before a decoder trusts its data.
#pragma once

#include <cstdint>

namespace pellam {
namespace texdecode {

enum class ECompressedFamily { None, S3tc, Atc, Pvrtc };

constexpr uint32_t kDxt1Rgb = 0x83F0;
constexpr uint32_t kDxt1Rgba = 0x83F1;
constexpr uint32_t kDxt3 = 0x83F2;
constexpr uint32_t kDxt5 = 0x83F3;
constexpr uint32_t kPvrtcRgb4 = 0x8C00;
constexpr uint32_t kPvrtcRgb2 = 0x8C01;
constexpr uint32_t kPvrtcRgba4 = 0x8C02;
constexpr uint32_t kPvrtcRgba2 = 0x8C03;

// The decoder family of an internal format (None for formats without a decoder, ETC1 too).
ECompressedFamily compressedFamily(uint32_t internalFormat);

// The bytes a width x height image of a decodable format needs (PVRTC's minimum sizes counted);
// sizes are non-negative here and the result cannot overflow.
uint64_t compressedImageBytes(uint32_t internalFormat, uint32_t width, uint32_t height);

inline bool isPowerOfTwo(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

}  // namespace texdecode
}  // namespace pellam
