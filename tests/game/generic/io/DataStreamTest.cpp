/*
 * Checks DataStream's typed reads and writes over a memory or file stream against bytes that
 * Python's struct packs or unpacks, in both byte orders. The wrapped stream holds the position, so
 * two DataStreams can take turns on one buffer, and the order of reads within a test matters.
 * Python stands on the other side of both record tests, so a mistake shared by DataStream's reader
 * and writer cannot cancel itself out. The remaining tests cover input that runs out, string
 * lengths that disagree with the data, and what closing does to the wrapped stream.
 */
#include "generic/io/DataStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "generic/io/BufferStream.h"
#include "generic/io/FileStream.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using testsupport::shellQuote;

// One record of every typed value, written by Python's struct in the given byte order.
std::string pythonRecord(char order)
{
    // With '<' or '>' struct uses standard sizes and no padding, so the seven leading values take
    // 15 bytes (1+1+1+2+2+4+4). The strings follow, each as a length and its bytes: 32-bit for
    // "hello" and "wxyz", 16-bit for "abc", then a bare 32-bit 0. That makes 41 bytes.
    const std::string script = std::string("import struct,sys\n"
                                           "o='") +
                               order +
                               "'\n"
                               "b=struct.pack(o+'?bBhHif',True,-128,255,-2,65534,-123456789,1.5)\n"
                               "b+=struct.pack(o+'i',5)+b'hello'\n"
                               "b+=struct.pack(o+'h',3)+b'abc'\n"
                               "b+=struct.pack(o+'i',4)+b'wxyz'\n"
                               "b+=struct.pack(o+'i',0)\n"
                               "sys.stdout.buffer.write(b)\n";
    // The script contains newlines and single quotes, so it has to be quoted to reach Python as
    // one argument.
    return testsupport::commandOutput(std::string(testsupport::kPython) + " -c " +
                                      shellQuote(script));
}

// Reads the fields in the order pythonRecord packs them. The calls must stay in step with its
// format strings, because one read of the wrong width shifts the fields after it.
void expectRecord(DataStream& in)
{
    EXPECT_TRUE(in.ReadBoolean());
    EXPECT_EQ(in.ReadByte(), -128);
    EXPECT_EQ(in.ReadUnsignedByte(), 255);
    EXPECT_EQ(in.ReadShort(), -2);
    EXPECT_EQ(in.ReadUnsignedShort(), 65534);
    // Peek4 leaves the position alone, so the ReadInt after it sees the same four bytes.
    EXPECT_EQ(in.Peek4(), -123456789);
    EXPECT_EQ(in.ReadInt(), -123456789);
    EXPECT_EQ(in.ReadFloat(), 1.5f);
    char* text = in.ReadAndAllocateString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hello");
    // The string was allocated for the caller, who releases it with free, not delete.
    std::free(text);
    char buffer[16];
    EXPECT_STREQ(in.ReadUTF(buffer, sizeof buffer), "abc");
    EXPECT_STREQ(in.ReadString(buffer, sizeof buffer), "wxyz");
    EXPECT_EQ(in.ReadAndAllocateString(), nullptr) << "a stored length of 0 gives null";
    // Shows that the reads together used up the record exactly, with no byte left over.
    EXPECT_TRUE(in.IsAtEnd());
}

TEST(DataStreamTest, ReadsPythonStructRecordsInBothByteOrders)
{
    for (const auto& [order, endian] :
         {std::pair<char, DataStream::Endian>{'<', DataStream::ENDIAN_LITTLE},
          {'>', DataStream::ENDIAN_BIG}}) {
        SCOPED_TRACE(order);
        std::string bytes = pythonRecord(order);
        BufferStream buffer(1, static_cast<int>(bytes.size()), &bytes[0]);
        DataStream in(buffer, endian);
        expectRecord(in);
    }
}

TEST(DataStreamTest, WritesWhatPythonStructReadsBack)
{
    testsupport::TempDir dir;
    for (const auto& [order, endian] :
         {std::pair<char, DataStream::Endian>{'<', DataStream::ENDIAN_LITTLE},
          {'>', DataStream::ENDIAN_BIG}}) {
        BufferStream buffer(BufferStream::kModeWritable, 0, nullptr);
        DataStream out(buffer, endian);
        out.WriteBoolean(true);
        out.WriteByte(-128);
        // The low byte is what gets stored: 0x1FF becomes 0xFF, which Python reads back as 255.
        out.WriteByte(0x1FF);
        out.WriteShort(-2);
        // Likewise cut to 16 bits: 0x1FFFE becomes 0xFFFE, or 65534 unsigned.
        out.WriteShort(0x1FFFE);
        out.WriteInt(-123456789);
        out.WriteFloat(1.5f);
        out.WriteUTF("abc");
        // GetPtr points at the current position, so taking Tell off it gives the start of the
        // written bytes.
        const std::string written(reinterpret_cast<char*>(buffer.GetPtr() - buffer.Tell()),
                                  static_cast<size_t>(buffer.Size()));
        const std::string path = dir.write(std::string("record") + order, written);
        // unpack demands a buffer of exactly the format's size, here 20 bytes (15 for the numbers,
        // 2 for the length, 3 for the text). A missing or extra byte makes Python fail and leaves
        // the output empty.
        const std::string script = std::string("import struct,sys\n"
                                               "b=open(sys.argv[1],'rb').read()\n"
                                               "print(struct.unpack('") +
                                   order + "?bBhHifh3s',b))";
        EXPECT_EQ(testsupport::commandOutput(std::string(testsupport::kPython) + " -c " +
                                             shellQuote(script) + " " + shellQuote(path)),
                  "(True, -128, 255, -2, 65534, -123456789, 1.5, 3, b'abc')\n")
            << order;
    }
}

TEST(DataStreamTest, ShortsOfTheEdgeCaseBytes)
{
    unsigned char bytes[] = {0xFE, 0xFF, 0x00, 0x01};
    BufferStream buffer(1, 4, bytes);
    // The reads below share the buffer's position. Bytes FE FF give 0xFFFE in little order: 65534
    // unsigned, -2 signed. The second reader starts where the first stopped, at offset 2, where 00
    // 01 in big order is 1.
    DataStream little(buffer, DataStream::ENDIAN_LITTLE);
    EXPECT_EQ(little.Peek2(), 65534);
    EXPECT_EQ(little.ReadShort(), -2);
    buffer.Seek(0, 0);
    EXPECT_EQ(little.ReadUnsignedShort(), 65534);
    DataStream big(buffer, DataStream::ENDIAN_BIG);
    EXPECT_EQ(big.ReadShort(), 1);
}

TEST(DataStreamTest, MissingBytesReadAsZero)
{
    // A memory stream gives the bytes it has: the rest of the value is 0.
    unsigned char bytes[] = {0x11, 0x22, 0x33};
    BufferStream buffer(1, 3, bytes);
    DataStream in(buffer, DataStream::ENDIAN_LITTLE);
    // The failed peek must not move the stream, since the ReadInt after it still finds all three
    // bytes.
    EXPECT_EQ(in.Peek4(), 0) << "a short peek gives 0";
    // Unlike the peek, the read keeps what it got: 11 22 33 fill the low three bytes and the top
    // one stays 0.
    EXPECT_EQ(in.ReadInt(), 0x332211);
    EXPECT_EQ(in.ReadInt(), 0);
    EXPECT_EQ(in.ReadByte(), 0);
    EXPECT_EQ(in.Peek1(), 0);
    EXPECT_EQ(in.Peek2(), 0);
}

TEST(DataStreamTest, HostileStringLengthsStayInsideTheStreamAndTheBuffer)
{
    struct Case {
        const char* name;
        std::string bytes;
        // Size passed to ReadString, terminator included: 3 leaves room for "ab". With 0 the test
        // passes a null buffer as well.
        int capacity;
        const char* text;
        // Expected Tell afterwards. A cut string is still skipped in full (4 + 5 = 9), a length
        // beyond the stream stops at its end (7), and a negative one skips nothing after the
        // length field (4).
        int position;
    };
    // ReadString: a 32-bit length, then the bytes; a trailing "!" shows where the next field is.
    const Case cases[] = {
        {"fits",
         std::string("\x02\0\0\0"
                     "ab!",
                     7),
         8, "ab", 6},
        {"cut to the buffer, rest skipped",
         std::string("\x05\0\0\0"
                     "abcde!",
                     10),
         3, "ab", 9},
        {"longer than the stream",
         std::string("\xFF\xFF\xFF\x7F"
                     "abc",
                     7),
         8, "abc", 7},
        {"negative",
         std::string("\xFE\xFF\xFF\xFF"
                     "ab!",
                     7),
         8, "", 4},
        {"no buffer room",
         std::string("\x02\0\0\0"
                     "ab!",
                     7),
         0, nullptr, 6},
    };
    for (const Case& c : cases) {
        std::string bytes = c.bytes;
        BufferStream buffer(1, static_cast<int>(bytes.size()), &bytes[0]);
        DataStream in(buffer, DataStream::ENDIAN_LITTLE);
        // Filled with dashes so that a missing terminator would show up in the comparison.
        char text[8] = "-------";
        char* result = in.ReadString(c.capacity ? text : nullptr, c.capacity);
        if (c.text)
            EXPECT_STREQ(result, c.text) << c.name;
        else
            EXPECT_EQ(result, nullptr) << c.name;
        EXPECT_EQ(in.Tell(), c.position) << c.name;
    }
}

TEST(DataStreamTest, HostileLengthsOfTheOtherStringReads)
{
    // The literal is split because a hex escape takes in as many hex digits as follow, and 'a' and
    // 'b' are hex digits. FF FF is -1 as a 16-bit length.
    std::string utf("\xFF\xFF"
                    "ab",
                    4);
    BufferStream utfBuffer(1, 4, &utf[0]);
    DataStream utfIn(utfBuffer, DataStream::ENDIAN_LITTLE);
    char text[4] = "---";
    EXPECT_STREQ(utfIn.ReadUTF(text, sizeof text), "") << "a negative length reads as empty";
    EXPECT_EQ(utfIn.Tell(), 2);

    // The length is 0x40000000 in little order, with three bytes behind it.
    std::string allocated("\x00\x00\x00\x40"
                          "abc",
                          7);
    BufferStream allocatedBuffer(1, 7, &allocated[0]);
    DataStream allocatedIn(allocatedBuffer, DataStream::ENDIAN_LITTLE);
    char* cut = allocatedIn.ReadAndAllocateString();
    ASSERT_NE(cut, nullptr);
    EXPECT_STREQ(cut, "abc") << "a length of 1 GiB is cut to what the stream holds";
    std::free(cut);

    std::string negative("\xFF\xFF\xFF\xFF"
                         "abc",
                         7);
    BufferStream negativeBuffer(1, 7, &negative[0]);
    DataStream negativeIn(negativeBuffer, DataStream::ENDIAN_LITTLE);
    EXPECT_EQ(negativeIn.ReadAndAllocateString(), nullptr);
}

TEST(DataStreamTest, WriteUtfCutsWhatAReaderCouldNotTakeBack)
{
    testsupport::LogCapture log;
    BufferStream buffer(BufferStream::kModeWritable, 0, nullptr);
    DataStream out(buffer, DataStream::ENDIAN_LITTLE);
    // Longer than 32767, the largest length a signed 16-bit prefix can hold.
    const std::string text(40000, 't');
    out.WriteUTF(text.c_str());
    EXPECT_EQ(buffer.Size(), 2 + 32767);
    EXPECT_TRUE(log.contains("DataStream::WriteUTF: text of 40000 bytes cut to 32767"));
    // Null text adds two bytes, the size of the length prefix alone.
    out.WriteUTF(nullptr);
    EXPECT_EQ(buffer.Size(), 2 + 32767 + 2);
}

TEST(DataStreamTest, CloseLeavesTheWrappedStreamOpen)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("five", "12345");
    FileStream file(path.c_str(), FileStream::kModeRead);
    {
        // The inner scope ends before the checks, so neither Close nor the destructor may close
        // the file. Skip(1) passes '1', and the file itself then reads on at '2'.
        DataStream in(file, DataStream::ENDIAN_LITTLE);
        in.Skip(1);
        in.Close();
    }
    EXPECT_TRUE(file.IsValid());
    EXPECT_EQ(file.Read(), '2');
}

}  // namespace
