/*
 * Joins a resource name to the data root after refusing names that would climb out of it, so a
 * caller can open the buffer without checking the name itself.
 */
#include "generic/res/ResourcePath.h"

#include <cstdio>
#include <cstring>

#include "generic/core/SysLog.h"
#include "talvek/AppPath.h"

namespace {

// Compares whole components, so "a/../b" is refused while "a..b/c" passes: its components are
// "a..b" and "c".
bool leavesRoot(const char* relative)
{
    if (relative[0] == '/')
        return true;
    for (const char* component = relative; *component;) {
        const char* end = std::strchr(component, '/');
        const size_t length = end ? static_cast<size_t>(end - component) : std::strlen(component);
        if (length == 2 && component[0] == '.' && component[1] == '.')
            return true;
        if (!end)
            break;
        component = end + 1;
    }
    return false;
}

}  // namespace

bool ResourcePath(const char* relative, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = '\0';
    if (!relative || !relative[0]) {
        sys::println("ResourcePath: no resource name");
        return false;
    }
    if (leavesRoot(relative)) {
        sys::println("ResourcePath: %s leaves the data root", relative);
        return false;
    }
    const int written = std::snprintf(buffer, size, "%s/%s", m_gAppPath, relative);
    // snprintf returns the length it needed without the terminator, so a result equal to size has
    // already lost its last character.
    if (written < 0 || static_cast<size_t>(written) >= size) {
        buffer[0] = '\0';
        sys::println("ResourcePath: the path of %s does not fit %zu bytes", relative, size);
        return false;
    }
    return true;
}
