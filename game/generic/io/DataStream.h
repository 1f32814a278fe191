// Typed reads and writes over another stream (not owned, not closed by Close): bools, bytes,
// shorts, ints, floats, length-prefixed byte strings. Multi-byte values are little-endian, or
// big-endian when asked; every game file is little-endian. Bytes the stream cannot supply read
// as 0; a stored string length is cut to the bytes left and to the caller's buffer (the rest is
// skipped, so the next field stays in place), and a negative one reads as empty.
#pragma once

#include "generic/io/Stream.h"

class DataStream : public Stream {
public:
    enum Endian { ENDIAN_LITTLE = 0, ENDIAN_BIG = 1 };

    DataStream(Stream& stream, Endian endian);

    using Stream::Read;
    using Stream::Write;
    int Read(void* buffer, int count) override { return m_stream.Read(buffer, count); }
    int Write(const void* data, int count) override { return m_stream.Write(data, count); }
    void Seek(int offset, int whence) override { m_stream.Seek(offset, whence); }
    int Tell() const override { return m_stream.Tell(); }
    int Size() override { return m_stream.Size(); }

    void Skip(int count) { Seek(count, 1); }

    bool ReadBoolean();
    int ReadByte();
    int ReadUnsignedByte();
    int ReadShort();
    int ReadUnsignedShort();
    int ReadInt();
    float ReadFloat();
    // A 32-bit length L and L bytes as a new zero-terminated block (freed with free()); null
    // when L is 0 or less.
    char* ReadAndAllocateString();
    // A signed 16-bit length and the bytes, into a buffer of `capacity` bytes, terminated.
    char* ReadUTF(char* buffer, int capacity);
    // A 32-bit length and the bytes, into a buffer of `capacity` bytes, terminated.
    char* ReadString(char* buffer, int capacity);
    // The next 1, 2 or 4 bytes without moving; 0 when the stream has fewer.
    int Peek1();
    int Peek2();
    int Peek4();

    void WriteBoolean(bool value);
    void WriteByte(int value);
    void WriteShort(int value);
    void WriteInt(int value);
    void WriteFloat(float value);
    // A 16-bit length and the bytes; texts over 32767 bytes (what a reader can take back) are
    // cut, with a log line.
    void WriteUTF(const char* text);

private:
    unsigned readValue(int size);
    unsigned peekValue(int size);
    unsigned fromBytes(const unsigned char* bytes, int size) const;
    void writeValue(unsigned value, int size);
    int bytesLeft();
    // Reads a stored length into the caller's buffer, skipping what does not fit.
    char* readInto(int stored, char* buffer, int capacity);

    Stream& m_stream;
    bool m_swap;
};
