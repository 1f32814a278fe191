/*
 * Walks the name once and tests each component for exactly two dots where it ends: "a/../b" gives
 * true, "a..b" false. The name must not be null.
 */
#include "talvek/io/DataRootNames.h"

namespace talvek {
namespace io {

bool leavesDataRoot(const char* name)
{
    const char* component = name;
    for (const char* p = name;; ++p) {
        const bool separator = *p == '/' || *p == '\\';
        if (*p == '\0' || separator) {
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return true;
            if (*p == '\0')
                return false;
            component = p + 1;
        }
    }
}

}  // namespace io
}  // namespace talvek
