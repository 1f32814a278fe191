// How the generic tracks move values between their own types and the caller's untyped buffers,
// and how a computed colour channel becomes a byte. Buffers are copied byte-wise: a caller's
// value block need not be aligned for the value type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace talvek {
namespace collada {
namespace detail {

// Value `index` of a contiguous array of values.
template <class V> V loadValue(const void* values, int index)
{
    V value;
    std::memcpy(static_cast<void*>(&value),
                static_cast<const unsigned char*>(values) + std::size_t(index) * sizeof(V),
                sizeof(V));
    return value;
}

template <class V> void storeValue(void* out, const V& value)
{
    std::memcpy(out, static_cast<const void*>(&value), sizeof(V));
}

// Every byte 0: where an apply starts computing (a quaternion's default is the identity).
template <class V> V zeroValue()
{
    V value;
    std::memset(static_cast<void*>(&value), 0, sizeof(V));
    return value;
}

// A colour channel computed in single precision, as a byte: the fraction dropped, the low 8 bits
// of the unsigned conversion kept. Negative values and NaN give 0; values past the 32-bit range
// saturate first, so they give 255.
inline unsigned char toColorByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFF;
    return static_cast<unsigned char>(static_cast<std::uint32_t>(value) & 0xFFu);
}

}  // namespace detail
}  // namespace collada
}  // namespace talvek
