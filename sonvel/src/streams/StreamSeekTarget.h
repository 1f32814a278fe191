// Where a cursor's Seek lands, the same for every stream: origin 0 from the start, 1 from the
// current position, 2 back from the last byte (offset 0 reaches the last byte); an unknown origin
// stays put. The target may be any position from 0 to the size (the end itself).
#pragma once

namespace sonvel {

// The target of a seek from `position` in a stream of `size` bytes, or -1 when it lies outside.
long long StreamSeekTarget(int offset, int origin, long long position, long long size);

}  // namespace sonvel
