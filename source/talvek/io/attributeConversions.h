// Conversions shared by the attribute kinds and forms (module-internal). Widening and narrowing
// of text are the core helpers of stringUtils.h.
#pragma once

#include <cmath>
#include <limits>

#include "talvek/core/stringUtils.h"

namespace talvek {
namespace io {
namespace detail {

// Truncates toward zero as the target's float-to-int conversion does: values beyond the int
// range saturate and NaN gives 0, so no conversion is ever undefined.
inline int truncateToInt(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<int>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

// A colour channel byte from a float component: 255 × component converted to an unsigned integer
// toward zero, of which the low 8 bits count. Negative components and NaN give 0, and so do
// products of 2^32 or more, whose low 8 bits are all zero.
inline unsigned int colorChannel(float component)
{
    const float value = 255.0f * component;
    if (!(value > 0.0f) || value >= 4294967296.0f) {
        return 0;
    }
    return static_cast<unsigned int>(value) & 0xFFu;
}

// "%d"-style integer read with the C library's atoi grammar in the C locale: leading white
// space, an optional sign, decimal digits; the value saturates at the int range. Null reads 0.
int textToInt(const char* text);

// ASCII comparison ignoring case, independent of the process locale.
bool equalsIgnoringCase(const char* a, const char* b);

}  // namespace detail
}  // namespace io
}  // namespace talvek
