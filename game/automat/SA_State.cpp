/*
 * Reads one state record from a stream and owns its name and transition lists. Read empties the
 * object first, so it can be used again, and checks counts against the bytes left before
 * allocating lists. When it fails, no name or lists remain, but type and subAutomat may already
 * hold new values.
 */
#include "automat/SA_State.h"

#include <cstdlib>

#include "generic/io/DataStream.h"

namespace Structs {

namespace {

// Bytes the stream holds past its position.
int bytesLeft(DataStream& stream)
{
    const int left = stream.Size() - stream.Tell();
    return left > 0 ? left : 0;
}

// Whether `count` ints fit the bytes left.
bool intsFit(DataStream& stream, int count)
{
    // Dividing the bytes avoids the overflow that multiplying a huge count could cause; 10 bytes
    // fit 2 ints.
    return count >= 0 && count <= bytesLeft(stream) / 4;
}

}  // namespace

SA_State::~SA_State()
{
    Free();
}

void SA_State::Free()
{
    // The name is released with free, the arrays with delete[].
    std::free(name);
    name = nullptr;
    for (int i = 0; transitions != nullptr && i < transitionCount; ++i) {
        delete[] transitions[i];
    }
    delete[] transitions;
    delete[] transitionLengths;
    transitions = nullptr;
    transitionLengths = nullptr;
    transitionCount = 0;
}

bool SA_State::Read(DataStream& stream)
{
    Free();
    // type, sub-automaton, name length, list count
    if (!intsFit(stream, 4)) {
        return false;
    }
    type = stream.ReadInt();
    subAutomat = stream.ReadInt();
    // Peeked so that the length is still in the stream for ReadAndAllocateString.
    const int nameLength = stream.Peek4();
    if (nameLength < 0 || nameLength > bytesLeft(stream) - 4) {
        return false;
    }
    name = stream.ReadAndAllocateString();
    const int count = stream.ReadInt();
    // Each list takes at least its length.
    if (!intsFit(stream, count)) {
        Free();
        return false;
    }
    // Zeroed entries let Free run after a list fails halfway, as deleting null does nothing.
    transitionLengths = new int[count]();
    transitions = new int*[count]();
    transitionCount = count;
    for (int i = 0; i < count; ++i) {
        if (!intsFit(stream, 1)) {
            Free();
            return false;
        }
        const int length = stream.ReadInt();
        if (!intsFit(stream, length)) {
            Free();
            return false;
        }
        transitionLengths[i] = length;
        // An empty list still gets a non-null array.
        transitions[i] = new int[length > 0 ? length : 1];
        for (int j = 0; j < length; ++j) {
            transitions[i][j] = stream.ReadInt();
        }
    }
    return true;
}

}  // namespace Structs
