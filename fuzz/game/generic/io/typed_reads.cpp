// Typed reads over any bytes: the first byte picks the byte order, each following byte the next
// read, the rest is the stream. No read leaves the stream's block or the caller's buffer, and
// the position never passes the end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const DataStream::Endian endian =
        (data[0] & 1) ? DataStream::ENDIAN_BIG : DataStream::ENDIAN_LITTLE;
    const size_t operations = std::min<size_t>(data[1], size - 2);
    const uint8_t* program = data + 2;
    // The stream's bytes are a copy of their own, so that reading past them is seen.
    const size_t length = size - 2 - operations;
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(length ? length : 1));
    std::memcpy(bytes, program + operations, length);
    BufferStream buffer(1, static_cast<int>(length), bytes);
    DataStream in(buffer, endian);
    char text[16];
    for (size_t i = 0; i < operations; ++i) {
        switch (program[i] % 14) {
        case 0:
            in.ReadBoolean();
            break;
        case 1:
            in.ReadByte();
            break;
        case 2:
            check(in.ReadUnsignedByte() <= 255);
            break;
        case 3:
            in.ReadShort();
            break;
        case 4:
            check(in.ReadUnsignedShort() <= 65535);
            break;
        case 5:
            in.ReadInt();
            break;
        case 6:
            in.ReadFloat();
            break;
        case 7:
            std::free(in.ReadAndAllocateString());
            break;
        case 8:
            check(std::strlen(in.ReadUTF(text, sizeof text)) < sizeof text);
            break;
        case 9:
            check(std::strlen(in.ReadString(text, 1 + program[i] % 15)) < sizeof text);
            break;
        case 10:
            in.Peek1();
            in.Peek2();
            in.Peek4();
            break;
        case 11:
            in.Skip(static_cast<int8_t>(program[i]));
            break;
        case 12: {
            char* string = nullptr;
            buffer.ReadString(&string);
            std::free(string);
            break;
        }
        default:
            buffer.GetBytes(program[i] >> 4);
            break;
        }
        check(in.Tell() >= 0 && in.Tell() <= in.Size());
    }
    std::free(bytes);
    return 0;
}
