// One reader's position on a stream. A cursor belongs to whoever created it and is used on the
// thread that drives the engine; cursors of one stream never disturb each other.
//
// Seek origins: 0 from the start, 1 from the current position, 2 from the end, where an
// end-relative offset counts back from the last byte (target = size - 1 - offset, so offset 0
// reaches the last byte, not the position after it); StreamSeekTarget computes it for every
// stream.
#pragma once

namespace sonvel {

class StreamCursorInterface {
public:
    virtual ~StreamCursorInterface() = default;

    virtual void Init() {}
    virtual void Shutdown() {}
    // 0 on success, -1 on failure.
    virtual int Seek(int offset, int origin) = 0;
    virtual bool IsSeekable() = 0;
    // The position, or -1 when it is not known.
    virtual int Tell() = 0;
    // Copies up to len bytes; returns the count copied.
    virtual int Read(unsigned char* dst, int len) = 0;
    // Makes up to len bytes available at `data`: cursors that allow buffer references point it
    // into the stream's own memory; the default reads into the buffer `data` already points to.
    virtual int ReadRef(unsigned char*& data, int len) { return Read(data, len); }
    virtual bool EndOfStream() = 0;
    virtual bool AllowBufferReference() { return false; }
};

}  // namespace sonvel
