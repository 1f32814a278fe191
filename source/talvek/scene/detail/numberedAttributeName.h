// Names of the entries of list-like animator attributes ("Point1", "Texture12", ...).
//
// The entries are numbered from 1 in decimal. Older attribute sets numbered them with one
// character whose code is the number; such a name cannot be written into a well-formed XML file
// (codes below 32 are not XML characters) and has only 255 values, after which it wraps to the
// terminating zero and a reader that counts on would never stop. Sets numbered that way are still
// read, up to the 255 entries such names can tell apart.
#pragma once

#include <cstdio>
#include <cstring>

#include "talvek/core/stringc.h"
#include "talvek/io/IAttributes.h"

namespace talvek {
namespace scene {
namespace detail {

inline core::stringc numberedAttributeName(const char* prefix, unsigned number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", number);
    return core::stringc(prefix) + digits;
}

// The character-numbered name of entry `number` (1 to 255).
inline core::stringc characterNumberedAttributeName(const char* prefix, unsigned number)
{
    return core::stringc(prefix) + static_cast<char>(static_cast<unsigned char>(number));
}

// Calls take(index) with the attribute index of entries 1, 2, ... as long as one of that name
// exists: the character-numbered names when the first of them exists (a long list of those also
// holds "Point1" to "Point9", as codes 49 to 57), else the decimal ones. Entries written in order
// are found next to each other without a search, so long lists read in linear time.
template <class Take>
void forEachNumberedAttribute(const io::IAttributes& in, const char* prefix, Take&& take)
{
    const auto find = [&](const core::stringc& name, int previous) {
        const char* next = in.getAttributeName(previous + 1);
        if (previous >= 0 && next && name == next)
            return previous + 1;
        return in.findAttribute(name.c_str());
    };
    int index = find(characterNumberedAttributeName(prefix, 1), -1);
    if (index >= 0) {
        for (unsigned number = 2; index >= 0; ++number) {
            take(index);
            index =
                number <= 255 ? find(characterNumberedAttributeName(prefix, number), index) : -1;
        }
        return;
    }
    index = find(numberedAttributeName(prefix, 1), -1);
    for (unsigned number = 2; index >= 0; ++number) {
        take(index);
        index = find(numberedAttributeName(prefix, number), index);
    }
}

}  // namespace detail
}  // namespace scene
}  // namespace talvek
