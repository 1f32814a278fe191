// The game's byte stream: the base of file, memory and typed streams through which every game
// data record and save file is read and written. Whence values are stdio's (0 start, 1 current,
// 2 end). Streams are used on one thread at a time; failures are short counts, never a crash.
#pragma once

class DataStream;

class Stream {
public:
    virtual ~Stream();
    // Clears the open flag.
    virtual void Close();
    // Bytes read (0 to count).
    virtual int Read(void* buffer, int count) = 0;
    // Bytes written (0 to count).
    virtual int Write(const void* data, int count) = 0;
    virtual void Seek(int offset, int whence) = 0;
    virtual int Tell() const = 0;
    // Copies count bytes from the source, 1024 at a time; stops at the first short read or write.
    // Returns the bytes copied.
    virtual int Write(Stream& source, int count);
    // Reads without moving: the position is restored afterwards.
    virtual int Peek(void* buffer, int count);
    virtual int Size();
    virtual bool IsAtEnd();

    // One byte, sign-extended (-128 to 127); 0 when none is left.
    int Read();
    void Write(char byte);

protected:
    // The read window: the bytes at the position, already taken from where the stream keeps
    // them, which DataStream's typed reads copy in place instead of calling Read per value. The
    // stream's own position stands at the window's end, so Tell is that position less
    // windowLeft(). A stream that fills the window settles it (moves its position back by what
    // is unread and drops it) before anything else touches the position or the bytes.
    const unsigned char* m_windowNext = nullptr;
    const unsigned char* m_windowEnd = nullptr;

    // Fills the window at the position by one call and returns the bytes it then holds (what a
    // stream keeps in memory: all it has left; a file: up to a block). The base has none (0), so
    // typed reads of it go through Read.
    virtual int FillWindow();
    int windowLeft() const { return static_cast<int>(m_windowEnd - m_windowNext); }
    void dropWindow() { m_windowNext = m_windowEnd = nullptr; }

    bool m_isOpen = false;

private:
    // The one reader of other streams' windows.
    friend class DataStream;
};
