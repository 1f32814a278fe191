/*
 * Turns a seek request into an absolute position or -1, without moving any cursor.
 */
#include "streams/StreamSeekTarget.h"

namespace sonvel {

long long StreamSeekTarget(int offset, int origin, long long position, long long size)
{
    long long target;
    switch (origin) {
    case 0:
        target = offset;
        break;
    case 1:
        target = position + offset;
        break;
    case 2:
        // With size 10, offset 0 gives 9; with size 0 it gives -1, a failure.
        target = size - 1 - offset;
        break;
    default:
        target = position;
        break;
    }
    return target < 0 || target > size ? -1 : target;
}

}  // namespace sonvel
