// The size of the stream under a cursor, for readers that must check what a file claims against
// what it holds.
#pragma once

namespace sonvel {

class StreamCursorInterface;

// Measured through the cursor (an end-relative seek), which is left where it was; 0 when the
// stream is empty or cannot seek.
int StreamCursorSize(StreamCursorInterface* cursor);

}  // namespace sonvel
