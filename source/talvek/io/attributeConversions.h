// Conversions shared by the attribute kinds (module-internal).
#pragma once

#include <cmath>
#include <limits>

#include "talvek/core/stringc.h"

namespace talvek {
namespace core {
// TEMPORARY: the math module's widening and narrowing, declared here until its header lands.
stringc stringw2stringc(const char16_t* text);
stringw stringc2stringw(const char* text);
}  // namespace core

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

// "%d"-style integer read with the C library's atoi grammar in the C locale: leading white
// space, an optional sign, decimal digits; the value saturates at the int range. Null reads 0.
int textToInt(const char* text);

// ASCII comparison ignoring case, independent of the process locale.
bool equalsIgnoringCase(const char* a, const char* b);

}  // namespace detail
}  // namespace io
}  // namespace talvek
