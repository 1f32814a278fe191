/*
 * Finds a stream's size by moving its cursor to the last byte and then back.
 */
#include "streams/StreamCursorSize.h"

#include "streams/StreamCursorInterface.h"

namespace sonvel {

int StreamCursorSize(StreamCursorInterface* cursor)
{
    if (!cursor)
        return 0;
    const int position = cursor->Tell();
    if (position < 0)
        return 0;
    // End-relative offset 0 reaches the last byte.
    int size = 0;
    if (cursor->Seek(0, 2) == 0) {
        // Positions count from 0, so a last byte at 9 means size 10.
        const int last = cursor->Tell();
        size = last >= 0 ? last + 1 : 0;
    }
    cursor->Seek(position, 0);
    return size;
}

}  // namespace sonvel
