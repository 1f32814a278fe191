// Typed reads and writes over another stream (not owned, not closed by Close): bools, bytes,
// shorts, ints, floats, length-prefixed byte strings. Multi-byte values are little-endian, or
// big-endian when asked; every game file is little-endian. Bytes the stream cannot supply read
// as 0; a stored string length is cut to the bytes left and to the caller's buffer (the rest is
// skipped, so the next field stays in place), and a negative one reads as empty.
// Values are copied straight out of the wrapped stream's read window, which one virtual call
// refills; only a value that the window cannot hold whole (the stream's end) goes through the
// wrapped stream's Read or Peek, so short reads give what that stream gives.
#pragma once

#include <cstdint>
#include <cstring>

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

    bool ReadBoolean() { return load<uint8_t>() != 0; }
    int ReadByte() { return static_cast<int8_t>(load<uint8_t>()); }
    int ReadUnsignedByte() { return load<uint8_t>(); }
    int ReadShort() { return static_cast<int16_t>(load<uint16_t>()); }
    int ReadUnsignedShort() { return load<uint16_t>(); }
    int ReadInt() { return static_cast<int32_t>(load<uint32_t>()); }
    float ReadFloat();
    // A 32-bit length L and L bytes as a new zero-terminated block (freed with free()); null
    // when L is 0 or less.
    char* ReadAndAllocateString();
    // A signed 16-bit length and the bytes, into a buffer of `capacity` bytes, terminated.
    char* ReadUTF(char* buffer, int capacity);
    // A 32-bit length and the bytes, into a buffer of `capacity` bytes, terminated.
    char* ReadString(char* buffer, int capacity);
    // The next 1, 2 or 4 bytes without moving; 0 when the stream has fewer.
    int Peek1() { return peek<uint8_t>(); }
    int Peek2() { return peek<uint16_t>(); }
    int Peek4() { return static_cast<int32_t>(peek<uint32_t>()); }

    void WriteBoolean(bool value) { store<uint8_t>(value ? 1 : 0); }
    void WriteByte(int value) { store(static_cast<uint8_t>(value)); }
    void WriteShort(int value) { store(static_cast<uint16_t>(value)); }
    void WriteInt(int value) { store(static_cast<uint32_t>(value)); }
    void WriteFloat(float value);
    // A 16-bit length and the bytes; texts over 32767 bytes (what a reader can take back) are
    // cut, with a log line.
    void WriteUTF(const char* text);

private:
    static uint8_t swapped(uint8_t value) { return value; }
    static uint16_t swapped(uint16_t value) { return __builtin_bswap16(value); }
    static uint32_t swapped(uint32_t value) { return __builtin_bswap32(value); }

    // The next value in the stream's byte order; the window is refilled once when it holds
    // less than the value.
    template <typename T> T load()
    {
        T value;
        if (m_stream.windowLeft() >= static_cast<int>(sizeof value)) {
            std::memcpy(&value, m_stream.m_windowNext, sizeof value);
            m_stream.m_windowNext += sizeof value;
        } else {
            loadSlowly(&value, sizeof value);
        }
        return m_swap ? swapped(value) : value;
    }
    template <typename T> T peek()
    {
        T value;
        peekBytes(&value, sizeof value);
        return m_swap ? swapped(value) : value;
    }
    template <typename T> void store(T value)
    {
        value = m_swap ? swapped(value) : value;
        m_stream.Write(&value, sizeof value);
    }
    // The bytes of a value in stream order, from a refilled window or else through Read, the
    // bytes the stream does not supply 0. Cold: once a window, so the inline path runs straight.
    __attribute__((cold)) void loadSlowly(void* value, int size);
    // The same without moving; all 0 unless the stream holds the whole value.
    void peekBytes(void* value, int size);
    int bytesLeft();
    // Reads a stored length into the caller's buffer, skipping what does not fit.
    char* readInto(int stored, char* buffer, int capacity);

    Stream& m_stream;
    // Set when the stream's byte order is not the host's, chosen once.
    bool m_swap;
};
