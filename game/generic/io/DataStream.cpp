/*
 * Turns typed values into bytes of the wrapped stream and back. Loads copy from that stream's
 * window and come to loadSlowly only when it holds too few bytes; the byte swap follows once the
 * raw bytes are in place. Strings are a length prefix followed by bytes, and readInto keeps the
 * position on the next field even when the caller's buffer is too small.
 */
#include "generic/io/DataStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "generic/core/SysLog.h"

namespace {
// The largest length ReadShort gives back as positive; 0x8000 would return as -32768 and read as
// empty.
constexpr int kLongestUtf = 0x7FFF;
constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
}  // namespace

DataStream::DataStream(Stream& stream, Endian endian)
    : m_stream(stream), m_swap((endian == ENDIAN_BIG) != kHostBigEndian)
{
}

void DataStream::loadSlowly(void* value, int size)
{
    if (m_stream.FillWindow() >= size) {
        std::memcpy(value, m_stream.m_windowNext, static_cast<size_t>(size));
        m_stream.m_windowNext += size;
        return;
    }
    // The end of the stream: it reads as it reads (some streams all or nothing), the rest is 0.
    unsigned char bytes[sizeof(uint32_t)] = {};
    // Two last bytes 34 12 of a BufferStream, read as a little-endian int, become 34 12 00 00,
    // which is 0x1234.
    m_stream.Read(bytes, size);
    std::memcpy(value, bytes, static_cast<size_t>(size));
}

void DataStream::peekBytes(void* value, int size)
{
    if (m_stream.windowLeft() >= size || m_stream.FillWindow() >= size) {
        std::memcpy(value, m_stream.m_windowNext, static_cast<size_t>(size));
        return;
    }
    unsigned char bytes[sizeof(uint32_t)] = {};
    // A partial peek is wiped, unlike a partial load, which keeps the bytes it got.
    if (m_stream.Peek(bytes, size) != size)
        std::memset(bytes, 0, sizeof bytes);
    std::memcpy(value, bytes, static_cast<size_t>(size));
}

float DataStream::ReadFloat()
{
    // The value is swapped as an integer and only then copied into a float, so no float ever holds
    // bytes in the wrong order.
    const uint32_t bits = load<uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int DataStream::bytesLeft()
{
    return std::max(Size() - Tell(), 0);
}

char* DataStream::ReadAndAllocateString()
{
    const int length = std::min(ReadInt(), bytesLeft());
    if (length <= 0)
        return nullptr;
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!text) {
        sys::println("DataStream::ReadAndAllocateString: cannot allocate %d bytes", length + 1);
        // The text is passed over even without memory for it, so the next read starts at the next
        // field.
        Skip(length);
        return nullptr;
    }
    const int got = std::max(Read(text, length), 0);
    text[got] = '\0';
    return text;
}

char* DataStream::readInto(int stored, char* buffer, int capacity)
{
    const int length = std::min(std::max(stored, 0), bytesLeft());
    if (!buffer || capacity <= 0) {
        Skip(length);
        return buffer;
    }
    // One byte is kept for the terminator: a stored length of 10 with a capacity of 4 reads 3
    // bytes and skips 7.
    const int kept = std::min(length, capacity - 1);
    const int got = std::max(Read(buffer, kept), 0);
    buffer[got] = '\0';
    Skip(length - kept);
    return buffer;
}

char* DataStream::ReadUTF(char* buffer, int capacity)
{
    return readInto(ReadShort(), buffer, capacity);
}

char* DataStream::ReadString(char* buffer, int capacity)
{
    return readInto(ReadInt(), buffer, capacity);
}

void DataStream::WriteFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    store(bits);
}

void DataStream::WriteUTF(const char* text)
{
    // A null text is written like an empty one, as a zero length with no bytes.
    const size_t length = text ? std::strlen(text) : 0;
    int written = static_cast<int>(std::min<size_t>(length, kLongestUtf));
    if (static_cast<size_t>(written) != length)
        sys::println("DataStream::WriteUTF: text of %zu bytes cut to %d", length, written);
    store(static_cast<uint16_t>(written));
    if (written > 0)
        m_stream.Write(text, written);
}
