// A stream over memory: either a buffer the caller lends (fixed capacity, never replaced) or one
// the stream owns and grows to exactly what a write or a writable seek needs. Reads and writes
// stay inside the buffer: a read at the end is short, a write that does not fit a lent buffer
// (or a buffer that cannot grow) writes what fits and logs. Its read window is the whole content
// after the position.
#pragma once

#include "generic/io/Stream.h"

class BufferStream : public Stream {
public:
    // Mode bit: a writable owned stream grows when it seeks past its end.
    static constexpr int kModeWritable = 2;

    BufferStream();
    // Owned when data is null (size bytes reserved, content undefined), else lends data.
    BufferStream(int mode, int size, void* data);
    // As above, then the stream owns the buffer when `owned` is set (it frees it on Close).
    BufferStream(int mode, int size, void* data, bool owned);
    ~BufferStream() override;

    void Open(int mode, int size, void* data);
    void Open(int mode, int size, void* data, bool owned);
    void Close() override;

    using Stream::Read;
    using Stream::Write;
    int Read(void* buffer, int count) override;
    int Write(const void* data, int count) override;
    // Reads count bytes of the source in place; the size ends at what the source gave.
    int Write(Stream& source, int count) override;
    void Seek(int offset, int whence) override;
    int Tell() const override { return m_position - windowLeft(); }
    int Size() override { return m_size; }

    // False (logged) when the block cannot be allocated.
    bool ReserveBuffer(int capacity);
    unsigned char* GetPtr() const { return m_buffer + Tell(); }
    // The next count bytes, skipped over; null (position unchanged) when fewer are left.
    unsigned char* GetBytes(int count);
    // A length byte L (signed) and L bytes: a new zero-terminated block of L + 1 bytes through
    // the argument (freed with free()), returns L + 1. L is cut to the bytes left, a negative L
    // reads as 0; with nothing left the block is null and the result 0.
    int ReadString(char** text);

    int GetCapacity() const { return m_capacity; }
    bool IsOwned() const { return m_owned; }

protected:
    int FillWindow() override;

private:
    // Moves the position back to the first unread byte of the window and drops the window.
    void settleWindow();
    // How many of count bytes from the position fit, growing an owned buffer; logs a cut.
    int fitFrom(int count, const char* where);
    void releaseBuffer();

    int m_mode = 0;
    unsigned char* m_buffer = nullptr;
    int m_size = 0;
    int m_capacity = 0;
    int m_position = 0;
    bool m_owned = false;
    unsigned char m_inlineByte = 0;
};
