/*
 * Turns archive member names into the keys that the readers sort and search by. Stored and
 * requested names must be treated with the same case and path flags, or the binary search misses.
 */
#include "talvek/io/ArchiveEntryNames.h"

#include <algorithm>

namespace talvek {
namespace io {

void lowerAscii(core::stringc& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

void splitStoredName(const core::stringc& storedName, bool ignorePaths, core::stringc& simpleName,
                     core::stringc& path)
{
    // "a/b/c.png" gives the path "a/b/" and the simple name "c.png"; "/c.png" stays whole.
    const core::stringc::size_type slash = storedName.rfind('/');
    if (slash != core::stringc::npos && slash != 0) {
        simpleName = storedName.substr(slash + 1);
        path = storedName.substr(0, slash + 1);
    } else {
        simpleName = storedName;
        path.clear();
    }
    if (!ignorePaths)
        simpleName = storedName;
}

void deletePathFromFilename(core::stringc& name)
{
    const core::stringc::size_type separator = name.find_last_of("/\\");
    if (separator != core::stringc::npos && separator != 0)
        name.erase(0, separator + 1);
}

// With both flags set, "Data/Sky.PNG" becomes "sky.png".
core::stringc archiveLookupKey(const char* name, bool ignoreCase, bool ignorePaths)
{
    core::stringc key(name);
    if (ignoreCase)
        lowerAscii(key);
    if (ignorePaths)
        deletePathFromFilename(key);
    return key;
}

bool archiveNameLess(const core::stringc& a, const core::stringc& b)
{
    // std::string compares chars as unsigned; the archives keep the signed order.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // As a signed value the byte 0xC3 is -61 and sorts before 'A' (65). Sorting and searching
        // must share this order.
        return static_cast<signed char>(x) < static_cast<signed char>(y);
    });
}

}  // namespace io
}  // namespace talvek
