// A byte source of known size (a file or a block of memory) from which any number of independent
// cursors read. Streams are made by the factory registered under their type id and used only on
// the thread that drives the engine.
#pragma once

namespace sonvel {

class StreamCursorInterface;

// Stream type ids, under which the engine registers the stream factories.
enum StreamType { SONVEL_STREAM_MEMORY_BUFFER = 0, SONVEL_STREAM_CFILE = 1 };

class StreamInterface {
public:
    virtual ~StreamInterface() = default;

    virtual void Init() {}
    virtual void Shutdown() {}
    // Size in bytes; 0 until known.
    virtual int Size() { return m_size; }
    // A new cursor at position 0, owned by the caller until it is handed to DestroyCursor; null
    // when the stream has nothing to read or the cursor could not be allocated.
    virtual StreamCursorInterface* CreateNewCursor() = 0;
    // Destroys and frees a cursor made by this stream; null is ignored.
    virtual void DestroyCursor(StreamCursorInterface* cursor) = 0;
    virtual int GetType() = 0;

protected:
    int m_size = 0;
};

// A stream factory: makes a stream from its type's argument (see each stream kind), or null.
using StreamFactory = StreamInterface* (*)(void* argument);

}  // namespace sonvel
