// ASCII-only case handling of names and file names: only A-Z and a-z change, so that names in
// other encodings compare byte by byte.
#pragma once

#include "talvek/core/stringc.h"

namespace talvek {
namespace scene {
namespace detail {

inline char toLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Null equals nothing.
inline bool equalsIgnoringAsciiCase(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b) {
        if (toLowerAscii(*a) != toLowerAscii(*b))
            return false;
    }
    return *a == *b;
}

inline core::stringc lowerAsciiCopy(const char* text)
{
    core::stringc lower(text ? text : "");
    for (char& c : lower)
        c = toLowerAscii(c);
    return lower;
}

}  // namespace detail
}  // namespace scene
}  // namespace talvek
