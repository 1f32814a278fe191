#include "generic/io/DataStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "generic/core/SysLog.h"

namespace {
constexpr int kLongestUtf = 0x7FFF;
}

DataStream::DataStream(Stream& stream, Endian endian)
    : m_stream(stream), m_swap(endian == ENDIAN_BIG)
{
}

unsigned DataStream::fromBytes(const unsigned char* bytes, int size) const
{
    unsigned value = 0;
    for (int i = 0; i < size; ++i) {
        const int shift = m_swap ? (size - 1 - i) * 8 : i * 8;
        value |= static_cast<unsigned>(bytes[i]) << shift;
    }
    return value;
}

unsigned DataStream::readValue(int size)
{
    // Bytes the stream does not supply stay 0.
    unsigned char bytes[4] = {};
    m_stream.Read(bytes, size);
    return fromBytes(bytes, size);
}

unsigned DataStream::peekValue(int size)
{
    unsigned char bytes[4] = {};
    return m_stream.Peek(bytes, size) == size ? fromBytes(bytes, size) : 0;
}

void DataStream::writeValue(unsigned value, int size)
{
    unsigned char bytes[4];
    for (int i = 0; i < size; ++i) {
        const int shift = m_swap ? (size - 1 - i) * 8 : i * 8;
        bytes[i] = static_cast<unsigned char>(value >> shift);
    }
    m_stream.Write(bytes, size);
}

bool DataStream::ReadBoolean()
{
    return readValue(1) != 0;
}

int DataStream::ReadByte()
{
    return static_cast<signed char>(readValue(1));
}

int DataStream::ReadUnsignedByte()
{
    return static_cast<int>(readValue(1));
}

int DataStream::ReadShort()
{
    return static_cast<short>(readValue(2));
}

int DataStream::ReadUnsignedShort()
{
    return static_cast<int>(readValue(2));
}

int DataStream::ReadInt()
{
    return static_cast<int>(readValue(4));
}

float DataStream::ReadFloat()
{
    const unsigned bits = readValue(4);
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

int DataStream::Peek1()
{
    return static_cast<int>(peekValue(1));
}

int DataStream::Peek2()
{
    return static_cast<int>(peekValue(2));
}

int DataStream::Peek4()
{
    return static_cast<int>(peekValue(4));
}

void DataStream::WriteBoolean(bool value)
{
    writeValue(value ? 1 : 0, 1);
}

void DataStream::WriteByte(int value)
{
    writeValue(static_cast<unsigned>(value), 1);
}

void DataStream::WriteShort(int value)
{
    writeValue(static_cast<unsigned>(value), 2);
}

void DataStream::WriteInt(int value)
{
    writeValue(static_cast<unsigned>(value), 4);
}

void DataStream::WriteFloat(float value)
{
    unsigned bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeValue(bits, 4);
}

void DataStream::WriteUTF(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    int written = static_cast<int>(std::min<size_t>(length, kLongestUtf));
    if (static_cast<size_t>(written) != length)
        sys::println("DataStream::WriteUTF: text of %zu bytes cut to %d", length, written);
    writeValue(static_cast<unsigned>(written), 2);
    if (written > 0)
        m_stream.Write(text, written);
}
