// Stream type 0: a block of memory, kept or copied, read in place by any number of cursors.
#pragma once

#include "streams/StreamCursorInterface.h"
#include "streams/StreamInterface.h"

namespace sonvel {

// The factory argument of StreamMemoryBufferFactory.
struct StreamMemoryBufferParams {
    void* buffer;
    int size;
    // Copy the block into the stream (which then owns the copy).
    bool copy;
    // Without copy: the stream takes the block and frees it with SonvelFree.
    bool takeOwnership;
};

// Owns its block when it copied it or was given it; cursors point into that block, so the stream
// outlives them.
class StreamMemoryBuffer : public StreamInterface {
public:
    // Without params the stream is empty.
    explicit StreamMemoryBuffer(const StreamMemoryBufferParams* params);
    ~StreamMemoryBuffer() override;

    // Null when the stream has no buffer.
    StreamCursorInterface* CreateNewCursor() override;
    void DestroyCursor(StreamCursorInterface* cursor) override;
    int GetType() override { return SONVEL_STREAM_MEMORY_BUFFER; }

    unsigned char* GetBuffer() const { return m_buffer; }

private:
    unsigned char* m_buffer = nullptr;
    bool m_ownsBuffer = true;
};

class StreamMemoryBufferCursor : public StreamCursorInterface {
public:
    explicit StreamMemoryBufferCursor(StreamMemoryBuffer* stream) : m_stream(stream) {}

    // Targets from 0 to the size inclusive are taken; a failed seek keeps the position.
    int Seek(int offset, int origin) override;
    bool IsSeekable() override { return true; }
    int Tell() override { return m_position; }
    int Read(unsigned char* dst, int len) override;
    // Points `data` into the stream's own block, without copying.
    int ReadRef(unsigned char*& data, int len) override;
    // True when the position equals the size.
    bool EndOfStream() override;
    bool AllowBufferReference() override { return true; }

private:
    // Bytes from the position to the end, at most len (0 for len below 1).
    int Available(int len) const;

    StreamMemoryBuffer* m_stream;
    int m_position = 0;
};

// params: a StreamMemoryBufferParams, or null for an empty stream. Null when out of memory.
StreamInterface* StreamMemoryBufferFactory(void* params);

}  // namespace sonvel
